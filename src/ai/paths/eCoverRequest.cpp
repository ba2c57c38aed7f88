/*
 * Collects cover places round a point, tests them and ranks them. A request is set up by Reset or
 * one of the Make functions, after which callers may change its flags and weights. Search then
 * runs the enabled passes in a fixed order: outline places from the cache or straight from the
 * obstacle areas, then terrain, bushes and stored covers, all appended to results, which are
 * evaluated and sorted best first. Check puts one known place through the same evaluation, and the
 * Generate functions make outline places without scoring them. The picks return indices into
 * results.
 */
#include "ai/paths/eCoverRequest.h"

#include "ai/paths/eCoverBase.h"
#include "ai/paths/eCoverCache.h"
#include "ai/paths/ePP_Probe.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/eGameEntity.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eCoverProbe.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneQuant.h"
#include "units/actor/eActor.h"
#include "units/actor/eCoverReservations.h"
#include "units/chassis/eChassis.h"

#include <algorithm>
#include <cmath>

namespace Cover {

namespace {

constexpr const char* kSource = "eCoverRequest";
constexpr float kU = LengthUnit;
// The units' areas in the obstacle storage, and how far round a place the
// free-place test looks for them.
constexpr uint32_t kUnitFilter = 8;
constexpr float kUnitReach = 0.6f * kU;
// From this many places on, one walk of the storage's pyramid round them all
// costs less than two walks a place.
constexpr size_t kNearFrom = 4;

// The agent of unit-less requests: the type "human", which must exist.
uint8_t HumanType()
{
    const uint8_t type = Pather::FindProfile("human");
    if (type == Pather::kNoType)
        Core::RaiseFatalError(kSource, __LINE__, "no pather type \"human\" in \"/set/pather.set\"");
    return type;
}

// Without a heightmap, or off its edge, the answer is 0, which IsPlaceFree lets through, so
// missing terrain does not block a place.
int TerrainKindAt(const Vector2& point)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!territory || !territory->HasHeightmap())
        return 0;
    const Terrain::eHeightmap& map = territory->GetHeightmap();
    const Point2i cell = map.WorldToCell(Vector3(point.x, point.y, 0.0f), 0);
    const Terrain::eHeightmap::Level& level = map.GetLevel(0);
    if (cell.x < 0 || cell.y < 0 || cell.x >= level.width || cell.y >= level.height)
        return 0;
    return level.At(cell.x, cell.y).PP();
}

eGameEntity* OwnerOf(const eSpatialArea* area)
{
    return area ? static_cast<eGameEntity*>(area->m_owner) : nullptr;
}

} // namespace

// Places stand 0.35 m off their wall, so the unit's own radius (0.5 m for a
// soldier) would find every walled place blocked by its wall. The spot a
// place needs is what the layout gives it: half the 0.6 m between two places,
// the same 0.3 m the reservations keep apart.
namespace {

// The agent with its profile's radius cut to the place radius; the copy of
// the profile lives in the caller's frame.
Pather::eAgent NarrowAgent(const Pather::eAgent& agent, Pather::eProfile& narrow)
{
    Pather::eAgent out = agent;
    if (agent.profile && agent.profile->radius > kPlaceRadius) {
        narrow = *agent.profile;
        narrow.radius = kPlaceRadius;
        out.profile = &narrow;
    }
    return out;
}

} // namespace

bool IsPlaceBlocked(const Pather::eAgent& agent, const Vector2& point, const SpatialPyramid::eNearAreas* near)
{
    if (!agent.profile)
        return Pather::IsBlocked(agent, point);
    return Pather::IsBlockedWithin(agent, point, std::min(agent.profile->radius, kPlaceRadius), near);
}

bool IsPlaceSegmentBlocked(const Pather::eAgent& agent, const Vector2& from, const Vector2& to)
{
    // narrow has to live until the call returns, since the agent copy points at it.
    Pather::eProfile narrow;
    return Pather::IsSegmentBlocked(NarrowAgent(agent, narrow), from, to);
}

// ---- validators

bool Validator::eDirection::Reject(const ePlace& place)
{
    if (!place.has_wall)
        return false;
    const Vector2 d = UnitDirection(Vector2::Subtract(place.wall_end, place.wall_begin));
    // Unit vectors with a dot product under 0.5 are more than 60 degrees apart. A wall turned by
    // 45 degrees scores 0.71 and stays; the far side of the same obstacle, walked the opposite
    // way, scores -1 and goes.
    return Vector2::Dot(d, direction) < 0.5f;
}

// ---- making requests

eRequest::eRequest(eGameEntity* unit, const Vector2& centre, float radius)
{
    Reset(unit, centre, radius);
}

eActor* eRequest::Unit() const
{
    return eActor::Cast(unit);
}

// Puts the search settings back to their defaults but leaves results alone; Search clears those.
// The agent comes from the unit when it is an actor, otherwise from the human profile, so the unit
// must be set before Unit() is asked.
void eRequest::Reset(eGameEntity* forUnit, const Vector2& at, float within)
{
    unit = forUnit;
    centre = at;
    radius = within;
    agent = Pather::eAgent();
    if (eActor* actor = Unit())
        agent.SetEntity(actor);
    else
        agent.SetType(HumanType());
    use_cache = purge_cache = check_places = evaluate = clear_results = rebuild_network = true;
    ignore_own_reservation = keep_apart = false;
    bush_pass = terrain_pass = obstacle_pass = true;
    stored_pass = allow_off_covers = probe_extra_class = bush_low_first = bush_lying_only = false;
    use_threat_point = false;
    threat_point = Vector3(0.0f, 0.0f, 0.0f);
    target = nullptr;
    reach_factor = 3.0f;
    bounds = eBoundingCircle2();
    validator = nullptr;
    const float defaults[8] = {10.0f, 10.0f, 10.0f, 5.0f, 0.0f, 5.0f, 0.0f, 0.0f};
    std::copy(defaults, defaults + 8, weights);
    slot_entity = -1;
    entity = nullptr;
}

// Half the diagonal as radius makes the circle reach the corners of the box: 60 by 80 gives 50.
// With no unit, IsPlaceFree skips the reservation and unit tests.
eRequest eRequest::MakeWholeMap()
{
    const eBoundingBox2& box = Scene::Clippers().Common().pather;
    const Vector2 middle = Vector2::Scale(Vector2::Add(box.min, box.max), 0.5f);
    eRequest request(nullptr, middle, 0.5f * Vector2::Distance(box.min, box.max));
    request.obstacle_pass = request.allow_off_covers = true;
    request.terrain_pass = request.stored_pass = request.bush_pass = false;
    return request;
}

// The unit decides the box and the agent; the carrier is merely stored, for GenerateForEntity to
// walk.
eRequest eRequest::MakeForEntity(eGameEntity* forUnit, eGameEntity* carrier)
{
    const eBoundingBox2& box = Scene::Clippers().ForEntity(forUnit).pather;
    const Vector2 middle = Vector2::Scale(Vector2::Add(box.min, box.max), 0.5f);
    eRequest request(forUnit, middle, 0.5f * Vector2::Distance(box.min, box.max));
    request.obstacle_pass = request.allow_off_covers = true;
    request.terrain_pass = request.stored_pass = request.bush_pass = false;
    request.entity = carrier;
    return request;
}

// The request keeps a pointer to direction, so that object must live for as long as the request
// searches. With the bush and terrain passes off, MayRejectEarly can drop walls facing the wrong
// way before the free-place test. A place without a wall changes nothing.
void eRequest::SetDirection(eRequest& request, Validator::eDirection& direction, const ePlace& place)
{
    if (!place.has_wall)
        return;
    request.bush_pass = request.terrain_pass = false;
    direction.direction = UnitDirection(Vector2::Subtract(place.wall_end, place.wall_begin));
    request.validator = &direction;
}

// ---- the place test

bool eRequest::IsPlaceFree(const Vector2& point, int32_t pose) const
{
    if (!check_places)
        return true;
    if (bounds.radius > 0.0f && !bounds.ContainsPoint2(point))
        return false;
    if (IsPlaceBlocked(agent, point, m_near))
        return false;
    const int kind = TerrainKindAt(point);
    // Kinds 4 and 5 bar any place, kind 3 only one where the unit would lie.
    if (kind == 4 || kind == 5 || (kind == 3 && pose == PoseLying))
        return false;
    if (!unit)
        return true;
    if (IsReserved(point, ignore_own_reservation ? unit : nullptr))
        return false;
    if (eSpatialStorage* storage = Scene::GetSpatialStorage(1)) {
        // The buffer is kept between calls to spare an allocation for each place; every thread has
        // its own.
        static thread_local std::vector<eSpatialArea*> found;
        found.clear();
        eBoundingCircle2 circle;
        circle.center = point;
        circle.radius = kUnitReach;
        // The gathered copy is asked first; when there is none, or it cannot answer, the storage
        // is walked.
        if (!m_near || !m_near->Query(found, &circle, kUnitFilter)) {
            eSpatialArea query(storage, &circle, 0, kUnitFilter);
            storage->QueryIntersecting(found, &query);
        }
        // Only the unit's own area is allowed here; one without an owner counts as a stranger's
        // and blocks the place.
        for (eSpatialArea* area : found)
            if (OwnerOf(area) != unit)
                return false;
    }
    return true;
}

// Compares squared distances and allows the limit of 0.6 m itself. It sees only what is in results
// so far, so with keep_apart the place found earlier wins.
bool eRequest::IsNearResult(const Vector2& point) const
{
    for (const ePlace& place : results)
        if (Vector2::Subtract(place.position, point).LengthSq() < 0.6f * kU * 0.6f * kU)
            return true;
    return false;
}

bool eRequest::IsClearOfObstacles(const Vector2& point) const
{
    eSpatialStorage* storage = Pather::ObstacleStorage();
    if (!storage)
        return true;
    std::vector<eSpatialArea*> found;
    eBoundingCircle2 circle;
    circle.center = point;
    circle.radius = 1.0f * kU;
    eSpatialArea query(storage, &circle, 128, 64);
    storage->QueryIntersecting(found, &query);
    for (eSpatialArea* area : found)
        if (eGameEntity* owner = OwnerOf(area); owner && owner->HasGameFlag(eGameEntity::FlagStatic))
            return false;
    return true;
}

// ---- gathering

Core::eConsoleVarInt& ScoresView();

// A place the validator turns down on its wall alone is gone after the
// evaluation whatever the free-place test says; it may go before the test
// while nothing else reads it on the way: no spacing between results, no
// later pass that looks at them, no nearness scale over them and no scores
// shown.
bool eRequest::MayRejectEarly() const
{
    return validator && validator->JudgesWallOnly() && evaluate && !keep_apart && !terrain_pass &&
           !bush_pass && weights[WeightNearness] <= 0.0f && ScoresView().value == 0;
}

// Turns cached sectors into results in the order the cache gives them, and two shortcuts lean on
// that order: the carrier is looked up once for a row of equal slots, and the validator is asked
// once for a row of equal walls. A mixed order would mean more lookups and verdicts, not different
// places.
void eRequest::GatherFromCache()
{
    // A rebuild inside Collect runs a search of its own; this one's list is local.
    std::vector<eCache::eSector> sectors;
    eBoundingCircle2 area;
    area.center = centre;
    area.radius = radius;
    eCache::Get().Collect(sectors, area, bounds, purge_cache);
    const bool early = MayRejectEarly();
    // The places' free-place tests read the storage through one copy of its
    // areas round them all; nothing here changes the storage. A search
    // nested in another's tests walks the pyramid as before.
    static thread_local SpatialPyramid::eNearAreas near;
    static thread_local bool nearBusy = false;
    // Takes the borrowed list away again on every way out. The list is shared by the requests of a
    // thread, so an m_near left set would read areas gathered for some other search, and a
    // nearBusy left set would keep later searches from gathering.
    struct eNearScope
    {
        ~eNearScope()
        {
            if (request) {
                request->m_near = nullptr;
                nearBusy = false;
            }
        }
        eRequest* request = nullptr;
    } scope;
    Vector2 lo, hi;
    if (!sectors.empty()) {
        lo = hi = sectors.front().position;
        for (const eCache::eSector& sector : sectors) {
            lo = Vector2(std::min(lo.x, sector.position.x), std::min(lo.y, sector.position.y));
            hi = Vector2(std::max(hi.x, sector.position.x), std::max(hi.y, sector.position.y));
        }
    }
    // A stored cover matched to a place that is turned down later would not
    // match its neighbour: such a place stays to the end. The bound is the
    // matching's own (6 world units squared), so no cover farther than 3
    // off the places' box can hold one back.
    std::vector<Vector2> stored;
    if (early && !sectors.empty())
        for (const eStoredCover& cover : eCoverBase::Get().entries)
            if (!(cover.position.x < lo.x - 3.0f || cover.position.x > hi.x + 3.0f ||
                  cover.position.y < lo.y - 3.0f || cover.position.y > hi.y + 3.0f))
                stored.push_back(cover.position);
    const auto nearStored = [&stored](const Vector2& point) {
        for (const Vector2& at : stored)
            if (Vector2::Subtract(at, point).LengthSq() <= 6.0f)
                return true;
        return false;
    };
    if (check_places && !nearBusy && sectors.size() >= kNearFrom) {
        if (eSpatialStorage* storage = Scene::GetSpatialStorage(1)) {
            // Each test's circle, at either corner, inside the box.
            const float reach = std::max(kUnitReach, kPlaceRadius) + 1.0f;
            // The circles at the two extreme corners span a box that holds the test circle of
            // every sector; a box round the bare positions would miss units standing just outside
            // it.
            Box3 box, corner;
            const eBoundingCircle2 low(lo, reach), high(hi, reach);
            SpatialShapes::GetBox(&low, box);
            SpatialShapes::GetBox(&high, corner);
            box.max = Vector3(std::max(box.max.x, corner.max.x), std::max(box.max.y, corner.max.y),
                              std::max(box.max.z, corner.max.z));
            box.min = Vector3(std::min(box.min.x, corner.min.x), std::min(box.min.y, corner.min.y),
                              std::min(box.min.z, corner.min.z));
            // Both filters are needed, because the list serves the obstacle test in IsPlaceBlocked
            // as well as the unit test in IsPlaceFree.
            storage->GatherNear(near, box, Pather::ObstacleQueryFilter() | kUnitFilter);
            nearBusy = true;
            m_near = &near;
            scope.request = this;
        }
    }
    // What the validator reads of a place before it is made.
    ePlace wall;
    // eDirection passes any place without a wall, so the flag must be set for its verdict to
    // depend on the wall.
    wall.has_wall = true;
    bool judged = false, rejected = false;
    // Differs from the -1 of a sector without carrier, so a first sector of that kind goes through
    // the lookup too.
    int32_t previous = -2;
    eGameEntity* carrier = nullptr;
    results.reserve(results.size() + sectors.size());
    for (const eCache::eSector& sector : sectors) {
        if (sector.slot != previous) {
            previous = sector.slot;
            carrier = sector.slot == -1 ? nullptr : Scene::FindEntityById(uint16_t(sector.slot));
            // The carrier is gone: its sectors are skipped below, and with purge_cache the cache
            // is told to purge the slot. Doing so in mid-loop does not disturb the walk, because
            // sectors is a local list.
            if (!carrier && sector.slot != -1 && purge_cache)
                eCache::Get().Purge(sector.slot);
        }
        if (!carrier && sector.slot != -1)
            continue;
        if (early) {
            // The sectors of one wall come in a row, and the verdict reads the wall alone.
            if (!judged || sector.wall_begin.x != wall.wall_begin.x || sector.wall_begin.y != wall.wall_begin.y ||
                sector.wall_end.x != wall.wall_end.x || sector.wall_end.y != wall.wall_end.y) {
                wall.wall_begin = sector.wall_begin;
                wall.wall_end = sector.wall_end;
                rejected = validator->Reject(wall);
                judged = true;
            }
            if (rejected && !nearStored(sector.position))
                continue;
        }
        if (!IsPlaceFree(sector.position, TypeFirePose(sector.type)) || (keep_apart && IsNearResult(sector.position)))
            continue;
        ePlace place;
        place.slot = carrier ? eSlot::Make(*carrier, sector.position) : eSlot();
        place.Reset();
        place.SetType(sector.type);
        place.position = sector.position;
        place.has_wall = true;
        place.wall_begin = sector.wall_begin;
        place.wall_end = sector.wall_end;
        results.push_back(place);
    }
}

// Walks the whole outline of each static obstacle the circle touches, so places can lie outside
// the radius; it is bounds, tested in IsPlaceFree, that limits them.
void eRequest::GatherFromAreas()
{
    eSpatialStorage* storage = Pather::ObstacleStorage();
    if (!storage)
        return;
    std::vector<eSpatialArea*> found;
    eBoundingCircle2 circle;
    circle.center = centre;
    circle.radius = radius;
    eSpatialArea query(storage, &circle, 128, 64);
    storage->QueryIntersecting(found, &query);
    for (eSpatialArea* area : found)
        if (eGameEntity* owner = OwnerOf(area); owner && owner->HasGameFlag(eGameEntity::FlagStatic))
            GenerateForArea(*area, owner);
}

void eRequest::GatherStored()
{
    for (const eStoredCover& cover : eCoverBase::Get().entries) {
        if (cover.flags & (eStoredCover::FlagOff | eStoredCover::FlagAutomatic))
            continue;
        if (Vector2::Subtract(cover.position, centre).LengthSq() >= radius * radius)
            continue;
        if (!IsPlaceFree(cover.position, TypeFirePose(cover.Type())))
            continue;
        ePlace place;
        place.FromStored(cover);
        // Points into the base's own list, so the result must not be followed once that entry is
        // gone.
        place.stored = &cover;
        results.push_back(place);
    }
}

bool eRequest::Search()
{
    DebugScores().clear();
    // With clear_results off, earlier results stay, go through the evaluation with the new ones
    // and count toward the return value.
    if (clear_results)
        results.clear();
    if (unit && !(unit->GetKind() & eEntity::KindHuman)) {
        Core::LogWarning(kSource, __LINE__, Core::format("unit %1% can't look for covers") % eEntity::GetDebugName(unit));
        return false;
    }
    // The stable sort keeps the order of the passes among equal scores, so outline places come
    // before terrain, bush and stored ones.
    if (obstacle_pass) {
        if (use_cache)
            GatherFromCache();
        else
            GatherFromAreas();
    }
    if (terrain_pass)
        AddTerrainCover();
    if (bush_pass)
        AddBushCover();
    if (stored_pass)
        GatherStored();
    if (evaluate) {
        Evaluate();
        // Scores already in order (as when nothing is weighed) are the
        // stable sort's own answer; a score that is not a number leaves the
        // sort to decide.
        bool ordered = true;
        for (size_t i = 0; i < results.size() && ordered; ++i)
            ordered = !std::isnan(results[i].score) && (i == 0 || !ePlace::IsBetter(results[i], results[i - 1]));
        if (!ordered)
            std::stable_sort(results.begin(), results.end(), &ePlace::IsBetter);
    }
    return !results.empty();
}

// Returns 0 for a usable place, 1 when the evaluation drops it or scores it at practically zero,
// and 2 when the wall or bush does not measure up to the place's type or pose. Places from the
// stored list are not measured. The request's results are overwritten once the measuring is
// passed.
int eRequest::Check(ePlace& place)
{
    if (!place.from_stored) {
        if (place.has_wall) {
            eBoundingBox2 box(Vector2(std::min(place.wall_begin.x, place.wall_end.x) - 1.5f * kU,
                                      std::min(place.wall_begin.y, place.wall_end.y) - 1.5f * kU),
                              Vector2(std::max(place.wall_begin.x, place.wall_end.x) + 1.5f * kU,
                                      std::max(place.wall_begin.y, place.wall_end.y) + 1.5f * kU));
            const eProbe probe(eProbe::kFlags, box, unit);
            const Vector2 d = UnitDirection(Vector2::Subtract(place.wall_end, place.wall_begin));
            const Vector2 to = Vector2::Add(place.position, Vector2::Scale(Vector2::PerpendicularLeft(d), 1.5f * kU));
            const int32_t measured = HeightToType(MeasureCoverHeight(probe, place.position, to));
            // Places with an open side also measure as TypeHideStand, since HeightToType does not
            // look at the sides, so for the vertical class the height alone has to do.
            const bool valid = place.cover_class == ClassVertical ? measured == TypeHideStand : measured == place.type;
            if (!valid)
                return 2;
        } else if (place.cover_class == ClassBush) {
            const float need = place.hide_pose == PoseLying    ? 0.7f * kU
                               : place.hide_pose == PoseSquat  ? 1.31f * kU
                               : place.hide_pose == PoseStanding ? 1.64f * kU
                                                                 : 0.0f;
            // The height is read at the request's centre, so the caller must centre the request on
            // the place, as CheckPlace does.
            if (VegetationHeight(centre) < need)
                return 2;
        }
    }
    results.clear();
    results.push_back(place);
    ePlace& copy = results.back();
    // The old verdict must not mix into the new one, so the sums and the low five bits of exposure
    // start at zero. The upper bits belong to the place and are kept, here and in the copy back.
    copy.density = 0.0f;
    copy.exposure &= ~0x1Fu;
    copy.covered_threat = copy.total_threat = 0.0f;
    Evaluate();
    if (results.empty())
        return 1;
    const ePlace& scored = results.front();
    place.density = scored.density;
    place.exposure = (place.exposure & ~0x1Fu) | (scored.exposure & 0x1Fu);
    place.covered_threat = scored.covered_threat;
    place.total_threat = scored.total_threat;
    std::copy(scored.factors, scored.factors + 8, place.factors);
    place.bonus = scored.bonus;
    place.score = scored.score;
    return std::fabs(place.score) >= 0.00001f ? 0 : 1;
}

// Walks the entity's own obstacle zones instead of asking the storage, so neither centre nor
// radius matters. An entity that is not static gives no places.
bool eRequest::GenerateForEntity()
{
    results.clear();
    if (!entity || !entity->HasGameFlag(eGameEntity::FlagStatic))
        return false;
    for (eGameEntity::eZone* zone : entity->GetZones())
        if (zone && zone->IsObstacle() && zone->GetWorldShape())
            GenerateForArea(zone->registration, entity);
    return !results.empty();
}

bool eRequest::GenerateAll()
{
    results.clear();
    eSpatialStorage* storage = Pather::ObstacleStorage();
    if (!storage)
        return false;
    const eBoundingBox2 box = Scene::Clippers().Common().world;
    std::vector<eSpatialArea*> found;
    eBoundingBox2 shape(box.min, box.max);
    eSpatialArea query(storage, &shape, 128, 64);
    storage->QueryIntersecting(found, &query);
    for (eSpatialArea* area : found)
        if (eGameEntity* owner = OwnerOf(area); owner && owner->HasGameFlag(eGameEntity::FlagStatic))
            GenerateForArea(*area, owner);
    return !results.empty();
}

// ---- picks

size_t eRequest::GetRandomPlace()
{
    // The modulo needs at least one result. An empty list gives 0, which is no valid index, so the
    // caller has to look at results first.
    if (results.empty())
        return results.size();
    return size_t(XRnd::Draw("rnd:cover.rq.r") % uint32_t(results.size()));
}

// Picks index 0 with chance p, index 1 with p times (1 - p) and so on, the last place taking what
// is left. With p 0.5, three results and a draw of 0.6, the sum goes from 0.5 to 0.75 and index 1
// is chosen. This favours good places only while results are sorted best first, and an empty list
// gives 0 here too.
size_t eRequest::GetPlace(float p)
{
    const float u = XRnd::Fraction("rnd:cover.r");
    const size_t last = results.empty() ? 0 : results.size() - 1;
    // The running sum reaches 1 only in the limit: stop at the last place.
    float sum = 0.0f, term = p;
    size_t k = 0;
    for (; k < last; ++k) {
        sum += term;
        if (u <= sum)
            break;
        term *= 1.0f - p;
    }
    return k;
}

bool FindCover(ePlace& out, eGameEntity* unit, const Vector2& point, int option)
{
    eRequest request(unit, point, 0.8f * kU);
    request.use_cache = true;
    request.purge_cache = option == 0;
    request.ignore_own_reservation = true;
    std::fill(request.weights, request.weights + 8, 0.0f);
    request.probe_extra_class = option != 0;
    request.terrain_pass = false;
    if (eActor* actor = eActor::Cast(unit); actor && actor->GetChassis().IsPresent() && actor->GetChassis().movementType == 1) {
        request.terrain_pass = true;
        request.bush_lying_only = true;
    }
    if (!request.Search())
        return false;
    // Search returned true, so there is at least one result and best gets set; of equal distances
    // the first one stays.
    const ePlace* best = nullptr;
    float bestDistance = 0.0f;
    for (const ePlace& place : request.results) {
        const float d = Vector2::Subtract(place.position, point).LengthSq();
        if (!best || d < bestDistance) {
            best = &place;
            bestDistance = d;
        }
    }
    // Has to be a copy, since the results die with the request.
    out = *best;
    return true;
}

std::vector<eDebugPoint>& DebugScores()
{
    static std::vector<eDebugPoint> list;
    return list;
}

std::vector<eDebugPoint>& DebugRanges()
{
    static std::vector<eDebugPoint> list;
    return list;
}

} // namespace Cover
