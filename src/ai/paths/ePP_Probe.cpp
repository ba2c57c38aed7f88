/*
 * Answers what it costs an agent to stand at a point or move along a line or trajectory, and
 * whether the way is blocked. Terrain cost is length times a factor taken from the ground cell,
 * and obstacle cost comes from the areas found under the agent's circle or capsule; a sum that
 * reaches kImpassable means blocked and ends the walk. The path methods use the same probe to
 * judge shortcuts. Most random sampling draws from the current generator, so the number and order
 * of draws are part of the result. The last part installs these tests as function pointers for
 * other modules and removes them again.
 */
#include "ai/paths/ePP_Probe.h"

#include "units/actor/eCoverReservations.h"
#include "ai/paths/eGridSearch.h"
#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePP_Prediction.h"
#include "core/XRnd.h"
#include "core/eWorldScale.h"
#include "entity/eColliderProfiles.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/eCollisionPair.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingObject.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneQuant.h"
#include "units/actor/eActor.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/chassis/eTrajectory.h"

#include <algorithm>
#include <cmath>

namespace Pather {

namespace {

constexpr uint32_t kQueryType = 128;
constexpr uint32_t kQueryFilter = 64;
constexpr float kSampleStep = 16.0f;
// Moving actors this far off (10 m) do not block.
constexpr float kMovingReach = 200.0f;
using Core::kPi;

bool IsFinite(const Vector2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The 24-bit draw of the current generator as a fraction of 1; the caller
// records one tag for the whole search, not one per draw.
float DrawFraction()
{
    return float(XRnd::Current().Step()) / 16777216.0f;
}

// Only draws from the synced generator are recorded.
void RecordTag(const char* tag)
{
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(tag);
}

// Entities without generic data share the default profile, so callers always get one.
const Entity::eColliderProfile& ColliderOf(const eGameEntity& entity)
{
    return entity.HasGeneric() ? entity.GetGeneric().collider.Get() : Entity::GetDefaultColliderProfile();
}

bool IsActor(const eGameEntity* entity)
{
    return entity && (entity->GetKind() & eEntity::KindActor) != 0;
}

// Its chassis's synchronised path state; none until chassis keep it.
int PatherState(const eActor& actor)
{
    (void)actor;
    return 0;
}

// Walks up through nested carriers, so cargo inside a carried vehicle counts too. An entity is not
// placed in itself.
bool IsPlacedIn(const eGameEntity& entity, const eGameEntity& carrier)
{
    for (const eGameEntity* level = entity.GetCarrier(); level; level = level->GetCarrier())
        if (level == &carrier)
            return true;
    return false;
}

// A null report is allowed; many callers only want the cost.
void Fill(eBlocker* report, int kind, eGameEntity* entity)
{
    if (report) {
        report->kind = kind;
        report->entity = entity;
    }
}

} // namespace

eSpatialStorage* ObstacleStorage()
{
    return Scene::GetSpatialStorage(1);
}

uint32_t ObstacleQueryFilter()
{
    return kQueryFilter;
}

void QueryObstacles(const eBoundingArea& shape, std::vector<eSpatialArea*>& out, const SpatialPyramid::eNearAreas* near)
{
    // The storage is searched only when the near set is absent or cannot answer.
    if (near && near->Query(out, &shape, kQueryFilter))
        return;
    eSpatialStorage* storage = ObstacleStorage();
    // Without a storage nothing is found, so the space counts as free of obstacles.
    if (!storage)
        return;
    eSpatialArea query(storage, const_cast<eBoundingArea*>(&shape), kQueryType, kQueryFilter);
    storage->QueryIntersecting(out, &query);
}

// ---- path

void ePath::Clear()
{
    points.clear();
    cost = 0.0f;
    done = false;
    agent.SetType(0);
}

// Points run from the target back to the start, with the cost from the start in z. The
// continuation begins where this path ends, so its points go in front, raised by this path's cost:
// 100 followed by 40 gives 140 at the new front. Both paths must be done and have at least two
// points.
void ePath::Chain(const ePath& continuation)
{
    if (!done || !continuation.done || points.size() < 2 || continuation.points.size() < 2)
        return;
    const float x = points.front().z;
    std::vector<Vector3> joined;
    joined.reserve(points.size() + continuation.points.size() - 1);
    // The continuation's last point is its start, which this path's front already supplies.
    for (size_t i = 0; i + 1 < continuation.points.size(); ++i) {
        const Vector3& p = continuation.points[i];
        joined.push_back(Vector3(p.x, p.y, p.z + x));
    }
    joined.insert(joined.end(), points.begin(), points.end());
    points = std::move(joined);
    cost = points.front().z;
}

// Only neighbours at exactly the same place are merged, and the one nearer the target stays.
void ePath::DropDuplicates()
{
    if (!done || points.size() < 2)
        return;
    std::vector<Vector3> kept;
    kept.reserve(points.size());
    kept.push_back(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].x != points[i - 1].x || points[i].y != points[i - 1].y)
            kept.push_back(points[i]);
    // A path needs two points, so one that would shrink to a single point is left as it was.
    if (kept.size() > 1)
        points = std::move(kept);
}

float ePath::Length() const
{
    if (!done || points.size() < 2)
        return 0.0f;
    float sum = 0.0f;
    for (size_t i = 1; i < points.size(); ++i)
        sum += Vector2::Distance(points[i - 1].XY(), points[i].XY());
    return sum;
}

// Distance is measured from the last point, which is the start of the walk. With stretches of 10
// and 20 and a distance of 15, the point lies a quarter along the second. A path no longer than
// the distance gives false.
bool ePath::PointFromEnd(float distance, Vector2& out) const
{
    if (!done || points.size() < 2)
        return false;
    float sum = 0.0f;
    for (size_t i = points.size() - 1; i > 0; --i) {
        const Vector2 later = points[i].XY(), earlier = points[i - 1].XY();
        const float length = Vector2::Distance(later, earlier);
        // Skipped because the length is a divisor below.
        if (length <= 0.0f)
            continue;
        if (sum + length > distance) {
            const float t = std::min((distance - sum) / length, 1.0f);
            out = Vector2(later.x + (earlier.x - later.x) * t, later.y + (earlier.y - later.y) * t);
            return true;
        }
        sum += length;
    }
    return false;
}

// a is the point nearer the start, so b.z - a.z is the cost of the stretch to be replaced. If that
// is 100, the straight line must cost less than 130.
bool ePath::IsShortcutGood(const Vector3& a, const Vector3& b) const
{
    eLineProbe probe(agent, a.XY(), b.XY());
    return probe.Cost() < (b.z - a.z) * 1.3f;
}

// Moves inner points to the middle between their neighbours. It works in place, so each point
// already sees its moved predecessor; the costs in z and both end points stay unchanged.
void ePath::Smooth()
{
    if (!done || points.size() < 3)
        return;
    for (size_t i = 1; i + 1 < points.size(); ++i)
        if (IsShortcutGood(points[i + 1], points[i - 1])) {
            points[i].x = (points[i - 1].x + points[i + 1].x) * 0.5f;
            points[i].y = (points[i - 1].y + points[i + 1].y) * 0.5f;
        }
}

// Goes from the start toward the target and keeps a point only where the straight line from the
// last kept point fails. With five points, if 4 to 2 is good but 4 to 1 is not, point 2 is kept
// and becomes the new anchor.
void ePath::Optimize()
{
    // This also protects n - 2 below, which is unsigned.
    if (!done || points.size() < 2)
        return;
    const size_t n = points.size();
    std::vector<Vector3> kept;
    kept.push_back(points[n - 1]);
    Vector3 anchor = points[n - 1];
    for (size_t q = n - 2; q >= 1; --q) {
        if (!IsShortcutGood(anchor, points[q - 1])) {
            kept.push_back(points[q]);
            anchor = points[q];
        }
    }
    kept.push_back(points[0]);
    // Points were collected from the start, while a path is stored target first.
    std::reverse(kept.begin(), kept.end());
    points = std::move(kept);
}

// ---- integrators

namespace {

float FactorOfClasses(const eAgent& agent, int terrainClass, int heightClass)
{
    const eProfile& profile = *agent.profile;
    if (agent.Has(StrictTerrain) && !profile.terrainAllowed[terrainClass])
        return kImpassable;
    // Class 15 has no height cost: the height table holds 15 classes.
    const float height = heightClass < 15 ? profile.heightCost[heightClass] : 0.0f;
    if (profile.terrainCost[terrainClass] < 0.0f || height < 0.0f)
        return kImpassable;
    return profile.terrainCost[terrainClass] + height + 1.0f;
}

// As Vector2::Distance, inline: the probes' most frequent call.
inline float StepLength(const Vector2& a, const Vector2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

float TerrainFactor(const eAgent& agent, const Terrain::eTerritory* territory, const Vector2& point)
{
    int terrainClass = 0, heightClass = 0;
    if (territory && territory->HasHeightmap()) {
        const Terrain::eHeightmap& map = territory->GetHeightmap();
        const Terrain::eHeightmap::Level& level = map.GetLevel(0);
        if (!level.cells.empty()) {
            const Point2i cell = map.WorldToCell(Vector3(point.x, point.y, 0.0f), 0);
            // Points off the map take the class of the nearest border cell.
            const int x = std::clamp(cell.x, 0, level.width - 1), y = std::clamp(cell.y, 0, level.height - 1);
            // The low four bits hold the terrain class and bits 11 to 14 the height class: 0x1805
            // gives terrain 5 and height 3.
            const uint16_t word = level.At(x, y).word;
            terrainClass = word & 0xF;
            heightClass = (word >> 11) & 0xF;
        }
    }
    return FactorOfClasses(agent, terrainClass, heightClass);
}

eCostIntegrator::eCostIntegrator(const eAgent& agent, const Vector2& first)
    : m_agent(agent), m_previous(first), m_territory(Terrain::GetTerritory())
{
    const Terrain::eTerritory* territory = m_territory.Get();
    m_hasGround = territory && territory->HasHeightmap() && !territory->GetHeightmap().GetLevel(0).cells.empty();
    // Without ground every point has class 0, so the factor is worked out once here.
    if (!m_hasGround)
        m_flatFactor = FactorOfClasses(m_agent, 0, 0);
}

float eCostIntegrator::FactorAt(const Vector2& point) const
{
    return m_hasGround ? TerrainFactor(m_agent, m_territory.Get(), point) : m_flatFactor;
}

float eCostIntegrator::Step(const Vector2& point)
{
    const Vector2 previous = m_previous;
    // Moved on before the blocked test, so a following step measures from this point even if it
    // was refused.
    m_previous = point;
    const float factor = FactorAt(point);
    if (factor >= kImpassable)
        return kImpassable;
    // The factor at the new point stands for the whole step: 16 units at 1.5 cost 24.
    return StepLength(point, previous) * factor;
}

eAreaCostIntegrator::eAreaCostIntegrator(const eAgent& agent, const Vector2& first, eBlocker* report)
    : eCostIntegrator(agent, first), m_report(report), m_capsule(first, first, agent.profile->radius)
{
    // The query keeps the address of m_capsule, and Step only writes new values into it, so the
    // query need not be built again.
    m_query.Init(ObstacleStorage(), &m_capsule, kQueryType, kQueryFilter);
}

float eAreaCostIntegrator::Step(const Vector2& point)
{
    // Saved first because the base Step overwrites it. Terrain is tested before obstacles, which
    // spares the query on forbidden ground.
    const Vector2 previous = m_previous;
    const float terrain = eCostIntegrator::Step(point);
    if (terrain >= kImpassable) {
        Fill(m_report, eBlocker::Terrain, nullptr);
        return terrain;
    }
    m_capsule = eBoundingCapsule2(previous, point, m_agent.profile->radius);
    m_found.clear();
    if (eSpatialStorage* storage = ObstacleStorage())
        storage->QueryIntersecting(m_found, &m_query);
    if (m_found.empty())
        return terrain;
    // Obstacles are charged on every step whose capsule touches them, so one that spans several
    // steps counts several times.
    const float obstacles = ObstacleListCost(m_agent, m_found, m_report);
    return obstacles >= kImpassable ? kImpassable : terrain + obstacles;
}

// ---- obstacles

float ObstacleCost(const eAgent& agent, const eSpatialArea& found)
{
    eGameEntity* owner = static_cast<eGameEntity*>(found.m_owner);
    const uint8_t kind = found.m_level;
    eActor* actor = agent.entity;
    if ((actor && owner == actor) || kind == kNoObstacle)
        return 0.0f;
    const eObstacle* obstacle = GetObstacle(kind);
    // A kind byte past the table names nothing to cost.
    if (!obstacle)
        return 0.0f;
    if (actor && owner) {
        if (IsPlacedIn(*owner, *actor))
            return 0.0f;
        if (IsActor(owner)) {
            const eActor& other = static_cast<const eActor&>(*owner);
            if (PatherState(other) == 2 && Vector3::Distance(other.GetPosition(), actor->GetPosition()) > kMovingReach)
                return 0.0f;
            const Entity::eColliderProfile& own = ColliderOf(*actor);
            const uint8_t id = ColliderOf(*owner).colliderId;
            // The id 255 takes no part in pushing, so such an owner is judged by the obstacle
            // rules alone.
            if (id != 255) {
                if (own.canPush.Test(id) && Scene::GetPlayerRelation(other.GetPlayer(), actor->GetPlayer()) == 1)
                    return 0.0f;
                if (own.canPushBroken.Test(id) && Physics::IsBrokenActor(*owner))
                    return 0.0f;
            }
        }
    }
    if (agent.Has(IgnoreDamaging) && (obstacle->flags & ObstacleDamage))
        return 0.0f;
    if (agent.Has(AvoidHumans) && (obstacle->flags & ObstacleHuman))
        return kImpassable;
    if (agent.Has(CrushInBattle) && (obstacle->flags & ObstacleCrushInBattle))
        return 0.0f;
    // The table's cost applies when impregnability does not matter or is zero. Any other owner
    // blocks completely, whatever the table says.
    if ((obstacle->flags & ObstacleSkipImpregnable) || !owner || agent.Has(SkipImpregnable) ||
        owner->GetImpregnability() == 0)
        return obstacle->CostFor(agent.type);
    return kImpassable;
}

float ObstacleListCost(const eAgent& agent, const std::vector<eSpatialArea*>& found, eBlocker* report)
{
    float sum = 0.0f;
    for (size_t i = found.size(); i-- > 0;) {
        sum += ObstacleCost(agent, *found[i]);
        if (sum >= kImpassable) {
            // The reported entity is the one that tipped the sum, which need not be the most
            // expensive.
            Fill(report, eBlocker::Obstacle, static_cast<eGameEntity*>(found[i]->m_owner));
            return kImpassable;
        }
    }
    return sum;
}

// ---- probe

eLineProbe::eLineProbe(const eAgent& agent, const Vector2& start, const Vector2& end)
    : m_agent(agent), m_start(start), m_end(end)
{
    // Judged before the end is clamped. A start that is no number is replaced by the end so that
    // later geometry has a usable point, but Cost still answers blocked.
    m_finite = IsFinite(start) && IsFinite(end);
    m_clamped = m_agent.ClampToPatherBounds(m_end);
    if (!IsFinite(m_start))
        m_start = m_end;
}

// Obstacles are summed once for the whole line, then terrain is sampled along it. Both go into one
// sum, so costly obstacles leave less room for costly ground.
float eLineProbe::Cost(eBlocker* report)
{
    // A target that is no number (a damaged save, a lost entity) is blocked.
    if (!m_finite) {
        Fill(report, eBlocker::Terrain, nullptr);
        return kImpassable;
    }
    // This exit leaves the report as the caller passed it.
    if (m_clamped && m_agent.MustRespectPatherBounds())
        return kImpassable;
    const float radius = m_agent.profile->radius;
    float sum = 0.0f;
    {
        // Kept between calls to reuse its memory, so Cost must not be entered again while the list
        // is in use.
        static std::vector<eSpatialArea*> found;
        found.clear();
        if (m_start.x == m_end.x && m_start.y == m_end.y)
            QueryObstacles(eBoundingCircle2(m_start, radius), found);
        else
            QueryObstacles(eBoundingCapsule2(m_start, m_end, radius), found);
        if (!found.empty()) {
            sum = ObstacleListCost(m_agent, found, report);
            if (sum >= kImpassable)
                return kImpassable;
        }
    }
    eCostIntegrator terrain(m_agent, m_start);
    const Vector2 d = m_end - m_start;
    const float length = d.Length();
    // Every unit of length costs at least 1, so a line this long (from a
    // start far off the map) is blocked; its sample count would not fit.
    if (!(length < kImpassable)) {
        RecordTag("rnd:pather.linear_p.ec");
        Fill(report, eBlocker::Terrain, nullptr);
        return kImpassable;
    }
    // A length of 40 gives 1 + 2 = 3 samples, about 13.3 apart.
    const int count = 1 + int(std::floor(length / kSampleStep));
    for (int i = 1; i <= count; ++i) {
        float t = float(i) / float(count);
        // The last sample is exactly the end and draws nothing, so a line takes count - 1 draws
        // and a single point none.
        if (i < count) {
            const float r = float(XRnd::Current().Step());
            // Shifts the sample by less than half a spacing either way. With four samples the
            // first falls between 0.125 and 0.375, so the samples stay in order.
            t += (r - 8388608.0f + 0.5f) * (0.5f / float(count)) / 8388608.0f;
        }
        sum += terrain.Step(m_start + d * t);
        if (sum >= kImpassable) {
            RecordTag("rnd:pather.linear_p.ec");
            Fill(report, eBlocker::Terrain, nullptr);
            return kImpassable;
        }
    }
    return sum;
}

// Stores the end first with the full cost and the start last with zero, the order the path methods
// rely on. Nothing is probed: the path is marked done with whatever cost is given.
void eLineProbe::MakePath(float cost, ePath& path) const
{
    path.Clear();
    path.AddPoint(Vector3(m_end.x, m_end.y, cost));
    path.AddPoint(Vector3(m_start.x, m_start.y, 0.0f));
    // Set after Clear, which resets the agent's type.
    path.agent = m_agent;
    path.cost = cost;
    path.done = true;
}

// Pulls the end back until the agent's capsule no longer touches the given entity; other obstacles
// are ignored. If the entity is not touched at all, the end stays.
void eLineProbe::FreeFraction(const eGameEntity* entity)
{
    const float radius = m_agent.profile->radius;
    static std::vector<eSpatialArea*> found;
    found.clear();
    QueryObstacles(eBoundingCapsule2(m_start, m_end, radius), found);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [entity](const eSpatialArea* a) { return a->m_owner != entity; }),
                found.end());
    if (found.empty())
        return;
    float f = 0.0f;
    // Halving works because a longer capsule covers all of a shorter one. Six rounds run, from 0.5
    // down to 0.015625. If contact begins at 0.6, f goes to 0.5, then 0.5625, then 0.59375.
    // Contact at the start leaves f at 0, so the line shrinks to a point.
    for (float d = 0.5f; d > 0.01f; d *= 0.5f) {
        const eBoundingCapsule2 capsule(m_start, m_start + (m_end - m_start) * (f + d), radius);
        bool touches = false;
        for (const eSpatialArea* area : found)
            if (eBoundingObject::Intersect(capsule.GetType(), capsule, area->m_object->GetType(), *area->m_object)) {
                touches = true;
                break;
            }
        if (!touches)
            f += d;
    }
    m_end = m_start + (m_end - m_start) * f;
}

// ---- point tests

bool IsBlocked(const eAgent& agent, const Vector2& point)
{
    if (!agent.profile) {
        eLineProbe probe(agent, point, point);
        return probe.Cost() >= kImpassable;
    }
    return IsBlockedWithin(agent, point, agent.profile->radius);
}

bool IsBlockedWithin(const eAgent& agent, const Vector2& point, float radius, const SpatialPyramid::eNearAreas* near)
{
    // The network can only add a block: when it finds the point free, obstacles and terrain are
    // still tested.
    if (agent.Has(UseNetwork) && agent.profile && (agent.profile->flags & ProfileNetwork))
        if (const eNetwork* network = GetNetwork(agent.type); network && network->IsPointBlocked(agent, point))
            return true;
    // The line probe from the point to itself, without its set-up: the
    // obstacles under the agent's circle and one terrain sample at the
    // point, which draws nothing.
    if (!IsFinite(point))
        return true;
    if (Vector2 end = point; agent.ClampToPatherBounds(end)) {
        // Off the bounds the probe runs to the clamped point.
        eProfile narrow;
        eAgent within = agent;
        if (radius != agent.profile->radius) {
            narrow = *agent.profile;
            narrow.radius = radius;
            within.profile = &narrow;
        }
        eLineProbe probe(within, point, point);
        return probe.Cost() >= kImpassable;
    }
    // Separate from the probe's own list, with the same limit: one call at a time.
    static std::vector<eSpatialArea*> found;
    found.clear();
    QueryObstacles(eBoundingCircle2(point, radius), found, near);
    float sum = found.empty() ? 0.0f : ObstacleListCost(agent, found);
    if (sum >= kImpassable)
        return true;
    if (TerrainFactor(agent, Terrain::GetTerritory(), point) >= kImpassable) {
        sum += kImpassable;
        if (sum >= kImpassable) {
            RecordTag("rnd:pather.linear_p.ec");
            return true;
        }
    }
    return false;
}

bool IsSegmentBlocked(const eAgent& agent, const Vector2& start, const Vector2& end)
{
    eLineProbe probe(agent, start, end);
    return probe.Cost() >= kImpassable;
}

// Tries random points in the half circle ahead, up to 90 degrees to each side of the direction.
// One free point proves the sector open, while blocked only means that every try failed; zero
// tries also count as blocked.
bool IsSectorBlocked(const eAgent& agent, const Vector2& centre, const Vector2& direction, float radius, int tries)
{
    const float heading = std::atan2(direction.y, direction.x);
    for (int i = 0; i < tries; ++i) {
        // Drawn in two statements so that the order of the draws is fixed.
        const float u1 = DrawFraction();
        const float u2 = DrawFraction();
        const float distance = radius * u1;
        const float angle = heading + (u2 - 0.5f) * kPi;
        const Vector2 candidate = centre + Vector2(std::cos(angle), std::sin(angle)) * distance;
        if (!IsBlocked(agent, candidate)) {
            RecordTag("rnd:pather.issb");
            return false;
        }
    }
    return true;
}

bool FindFreePoint(const eAgent& agent, int exponent, int tries, Vector2& out)
{
    float scale = 1.0f, base = exponent < 0 ? 1.0f / 1.3f : 1.3f;
    // Raises 1.3 to the exponent by repeated squaring. For 3, scale becomes 1.3, base 1.69 and
    // scale then 2.197, so a radius of 20 is searched out to about 44. Negative exponents start
    // from 1 / 1.3 and shrink the circle.
    for (unsigned e = unsigned(exponent < 0 ? -exponent : exponent); e; e >>= 1) {
        if (e & 1)
            scale *= base;
        base *= base;
    }
    const float radius = agent.profile->radius * scale;
    const Vector2 origin = agent.entity ? agent.entity->GetPosition().XY() : Vector2();
    for (int i = 0; i < tries; ++i) {
        const float u1 = DrawFraction();
        const float u2 = DrawFraction();
        const float angle = 2.0f * kPi * u2;
        const Vector2 candidate = origin + Vector2(std::cos(angle), std::sin(angle)) * (radius * u1);
        if (!IsBlocked(agent, candidate)) {
            out = candidate;
            RecordTag("rnd:pather.fap");
            return true;
        }
    }
    // The output is left unchanged when every try failed.
    return false;
}

// The cost is the plain length and no obstacle is tested, so the path is marked done even if the
// way is blocked.
void MakeDirectPath(const eAgent& agent, const Vector2& target, ePath& path)
{
    const Vector2 start = agent.entity ? agent.entity->GetPosition().XY() : Vector2();
    eLineProbe probe(agent, start, target);
    probe.MakePath(probe.Length(), path);
}

// Walks evenly spaced samples without random draws and returns the cost of the part it could pass.
// The output is the last good sample, or the start if the first one fails.
float ReachableCost(const eAgent& agent, const Vector2& start, const Vector2& end, Vector2& out)
{
    out = start;
    // Nothing is reachable toward a point that is no number.
    if (!IsFinite(start) || !IsFinite(end))
        return 0.0f;
    // Measured and counted in double (a float distance overflows for ends
    // far off the map): each sample costs at least its 8 to 16 units, so
    // the walk stops within some 12500 samples however far the end lies.
    const double distance = std::hypot(double(end.x) - double(start.x), double(end.y) - double(start.y));
    const double count = 1.0 + std::floor(distance / kSampleStep);
    eAreaCostIntegrator integrator(agent, start);
    float sum = 0.0f;
    for (int i = 1; double(i) <= count; ++i) {
        // The last sample is the end itself, not a rounding of it.
        const Vector2 sample = double(i) == count ? end : start + (end - start) * (float(i) / float(count));
        const float step = integrator.Step(sample);
        // The refused step is left out of the sum, so the returned cost stays below kImpassable.
        if (sum + step >= kImpassable)
            break;
        sum += step;
        out = sample;
    }
    return sum;
}

// Any area found counts, whatever its obstacle kind or its cost to an agent; only the excluded one
// is ignored.
bool IsAreaOccupied(const eBoundingArea& area, const eSpatialArea* excluded)
{
    std::vector<eSpatialArea*> found;
    QueryObstacles(area, found);
    for (const eSpatialArea* a : found)
        if (a != excluded)
            return true;
    return false;
}

// ---- trajectories

float TrajectoryElementCost(const eAgent& agent, const Trajectory::Basic& element, float from, float to,
                            eBlocker* report)
{
    // Parameters come from GetParameter, which may lie a rounding past the
    // ends: the walk's t never leaves 0..1, so a bound outside it would never
    // be reached.
    from = std::clamp(from, 0.0f, 1.0f);
    to = std::clamp(to, 0.0f, 1.0f);
    // An empty or reversed stretch costs nothing and draws nothing.
    if (!(to > from))
        return 0.0f;
    // The length is a divisor below, so a piece of zero length is raised to a tiny value and
    // finishes in one step.
    const float length = std::max(element.GetLength(), 0.00001f);
    eAreaCostIntegrator integrator(agent, element.Point(from), report);
    float t = from, sum = 0.0f;
    for (;;) {
        const float u = DrawFraction();
        // Steps are 8 to 24 units long, so on a piece of 160 units t grows by 0.05 to 0.15. The
        // last sample may pass the asked end, but not the end of the piece.
        t = std::clamp(t + (u + 0.5f) * kSampleStep / length, 0.0f, 1.0f);
        sum += integrator.Step(element.Point(t));
        if (sum >= kImpassable) {
            RecordTag("rnd:pather.psc");
            return sum;
        }
        // A piece ends at 1 even when asked to go past it.
        if (t >= to || t >= 1.0f)
            return sum;
    }
}

float TrajectoryCost(const eAgent& agent, const std::vector<const Trajectory::Basic*>& pieces, int& count)
{
    float sum = 0.0f;
    for (size_t i = 0; i < pieces.size(); ++i) {
        sum += TrajectoryElementCost(agent, *pieces[i], 0.0f, 1.0f);
        if (sum >= kImpassable) {
            // The count is the number of pieces passed before the sum became impassable: if the
            // third of five is blocked, it is 2.
            count = int(i);
            return kImpassable;
        }
    }
    count = int(pieces.size());
    return sum;
}

// Advances the caller's cursor in random steps of 5 to 15 units, so the cursor ends where the walk
// stopped. The covered distance includes the step that ran into a block.
float TrajectoryCostAhead(const eAgent& agent, Locomotion::PathCursor& cursor, float distance, float& covered,
                          eBlocker* report)
{
    Vector2 at;
    if (!cursor.GetPoint(at)) {
        covered = 0.0f;
        return 0.0f;
    }
    eAreaCostIntegrator integrator(agent, at, report);
    float remaining = distance, sum = 0.0f;
    while (!cursor.IsAtEnd() && sum < kImpassable && remaining > 0.00001f) {
        const float u = DrawFraction();
        const float step = std::min(remaining, (u + 0.5f) * 10.0f);
        const float before = cursor.travelled;
        cursor.Advance(step);
        // Measured on the cursor because it can move less than asked near its end. Asked for 100
        // on a path with 60 left, covered comes out as 60.
        const float moved = cursor.travelled - before;
        remaining -= moved;
        cursor.GetPoint(at);
        sum += integrator.Step(at);
        // A cursor that cannot move (past its tasks) ends the walk.
        if (!(moved > 0.0f))
            break;
    }
    covered = distance - remaining;
    return sum;
}

// ---- hook-ups

namespace {

// The squads' spots: the last sample of the line the actor can reach.
Vector2 ProbeForActor(const eActor& actor, const Vector2& start, const Vector2& end)
{
    eAgent agent;
    agent.SetEntity(const_cast<eActor*>(&actor));
    // The probe is not costed here; it only supplies ends that are inside the bounds and a start
    // that is a number.
    eLineProbe probe(agent, start, end);
    Vector2 reached = probe.Start();
    ReachableCost(agent, probe.Start(), probe.End(), reached);
    return reached;
}

float LineCostForActor(const eActor& actor, const Vector2& start, const Vector2& end)
{
    eAgent agent;
    agent.SetEntity(const_cast<eActor*>(&actor));
    return eLineProbe(agent, start, end).Cost();
}

float PieceCostForActor(const eActor& actor, const Trajectory::Basic& piece, float from, float to)
{
    eAgent agent;
    agent.SetEntity(const_cast<eActor*>(&actor));
    return TrajectoryElementCost(agent, piece, from, to);
}

// A negative answer also marks forbidden terrain in the profile's table, so callers cannot tell it
// from a missing profile or a type outside 0 to 15.
float TerrainCostForActor(const eActor& actor, int terrainType)
{
    eAgent agent;
    agent.SetEntity(const_cast<eActor*>(&actor));
    if (!agent.profile || terrainType < 0 || terrainType >= 16)
        return -1.0f;
    return agent.profile->terrainCost[terrainType];
}

void AddPredictionForActor(const eActor& actor, int32_t timeStep, const std::vector<Vector2>& points, float radius,
                           float speed)
{
    // The registry keeps the pather type's radius; the chassis's own only
    // sizes the track it sampled.
    (void)radius, (void)speed;
    ePrediction record(const_cast<eActor&>(actor), timeStep, false);
    // The points must be in place before Register, which computes the bounding box from them.
    record.points = points;
    ePredictionRegistry::Get().Register(record);
}

void RemovePredictionForActor(const eActor& actor)
{
    ePredictionRegistry::Get().Unregister(actor);
}

// An entity that goes takes its fixed entries and, as an actor, its
// prediction with it.
void LeaveMovingRegistry(eGameEntity& entity)
{
    ePredictionRegistry::Get().RemoveEntity(entity);
}

// A door's exit spot, that many agent radii outward, is free for the actor.
bool ExitSpotPassable(eGameEntity& entity, const Vector3& position, const Vector3& direction, float radii)
{
    // Only actors are tested; any other entity may always be let out.
    if (!IsActor(&entity))
        return true;
    eAgent agent;
    agent.SetEntity(static_cast<eActor*>(&entity));
    Vector2 outward(direction.x, direction.y);
    outward.Normalize();
    // Two radii with an agent radius of 20 put the spot 40 units out from the door.
    const Vector2 spot = position.XY() + outward * (radii * agent.profile->radius);
    if (IsBlocked(agent, spot))
        return false;
    // A soldier standing there blocks it whatever his side: the agent walks
    // through friends (they step aside), but one let out onto him would
    // stand inside him.
    std::vector<eSpatialArea*> found;
    QueryObstacles(eBoundingCircle2(spot, agent.profile->radius), found);
    for (const eSpatialArea* area : found) {
        const eGameEntity* owner = static_cast<const eGameEntity*>(area->m_owner);
        if (area->m_level == kNoObstacle || !owner || owner == &entity || !(owner->GetKind() & eEntity::KindHuman))
            continue;
        // Humans who are carried or inactive do not take up the spot.
        if (!owner->GetCarrier() && !owner->IsInactive())
            return false;
    }
    return true;
}

} // namespace

// Until these pointers are set, the services reach none of the tests in this module. They take
// actors, and each wrapper builds the agent from the actor it is given.
void InstallPatherServices()
{
    eProbeServices& probe = ProbeServices();
    probe.findType = &FindProfile;
    probe.probe = &ProbeForActor;
    probe.lineCost = &LineCostForActor;
    probe.pieceCost = &PieceCostForActor;
    probe.terrainCost = &TerrainCostForActor;
    probe.addPrediction = &AddPredictionForActor;
    probe.removePrediction = &RemovePredictionForActor;
    Entity::BoarderServices().exitSpotPassable = &ExitSpotPassable;
    Entity::GameEntityServices().leaveMovingRegistry = &LeaveMovingRegistry;
}

void RemovePatherServices()
{
    ProbeServices() = eProbeServices();
    // Dropping the records here leaves no actor pointers behind once the removal hook below is
    // gone.
    ePredictionRegistry::Get().Reset();
    Entity::BoarderServices().exitSpotPassable = nullptr;
    Entity::GameEntityServices().leaveMovingRegistry = nullptr;
}

void RegisterPatherModule()
{
    // The services go in last, after types and variables are registered, so no call arrives before
    // those exist.
    RegisterTypesModule();
    RegisterGridSearchVariables();
    RegisterNetworkVariables();
    InstallPatherServices();
}

void ReleasePatherModule()
{
    // The services are removed first, so nothing reaches the networks or types through them while
    // these are destroyed. The types go last, the reverse of registration.
    RemovePatherServices();
    DestroyNetworks();
    Cover::DestroyReservations();
    ReleaseTypesModule();
}

} // namespace Pather
