/*
 * Answers the battle's spatial questions: what a segment meets among entities, their volumes, the
 * ground and the water, and whether it is blocked inside a fixed area. A trace picks candidate
 * bodies from the spatial storage, narrows them by box, filters them by flags and then tests boxes
 * or single volumes, with holes cut out of walls. The same file links entities to places, drapes
 * meshes, projects decals and fades sounds under fog. InstallSceneQueries hands these functions to
 * other modules as hooks, and RemoveSceneQueries takes them back. The scratch lists are static and
 * shared between queries, so the code suits one thread and a nested query overwrites its caller's
 * lists.
 */
#include "units/weapons/eWeaponTrace.h"
#include "entity/eEntityFunctions.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eCoverProbe.h"

#include "units/damage/eBlastwave.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/eGameEntityServices.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "entity/eVolume.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "geometry/trace/eConvexQueries.h"
#include "geometry/trace/eTraceShapes.h"
#include "render/eFogOfWar.h"
#include "render/eVideoMesh.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneAudibility.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "visuals/eDecalTargets.h"
#include "visuals/eMultiMesh.h"
#include "visuals/eViewServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Scene {

namespace {

// Converts the metre offsets of DrapeOnGround; positions and trace distances here stay in world
// units.
constexpr float kWorldUnitsPerMetre = 20.0f;
constexpr uint8_t kEntry = Entity::eTraceHit::FlagEntry;
// Set by CutHoles on the crossings of a wall that a hole swallows, and skipped by AddVolumeHits.
// It has to stay distinct from the entry bit, as both live in one flags field.
constexpr uint8_t kMasked = 0x2;

// In world units, so 20 is one metre. It is read at the start of each thick trace, and a change
// therefore takes effect with the next run.
float g_thickRadius = 20.0f;

using Crossings = std::vector<Entity::eTraceHit>;

// Refilled by each QueryBodies call. A caller that may trigger another query has to copy what it
// needs first.
std::vector<eSpatialArea*>& Candidates()
{
    static std::vector<eSpatialArea*> list;
    return list;
}
// Carries one entity's crossings to AddVolumeHits, which reads this list instead of taking a
// parameter. Whoever calls that method must clear and fill the list for the entity beforehand.
Crossings& MainCrossings()
{
    static Crossings list;
    return list;
}
Crossings& HoleCrossings()
{
    static Crossings list;
    return list;
}
std::vector<std::pair<float, float>>& HoleSpans()
{
    static std::vector<std::pair<float, float>> list;
    return list;
}

// The body zones of the main storage that the shape meets (a body box by
// its own box, not by its cell's); with a reach, none of whose box the
// segment passes farther than the reach's margin.
void QueryBodies(const eBoundingObject& shape, const SpatialPyramid::eSegmentReach* reach = nullptr)
{
    std::vector<eSpatialArea*>& out = Candidates();
    // Cleared before the storage is checked, so that without a storage the caller sees no
    // candidates instead of those of the previous query.
    out.clear();
    eSpatialStorage* storage = GetSpatialStorage(0);
    if (!storage)
        return;
    eSpatialArea probe(storage, const_cast<eBoundingObject*>(&shape), 0, eGameEntity::KindBody);
    storage->QueryIntersecting(out, &probe, reach);
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const eSpatialArea* area) { return !SpatialShapes::Meet(area->m_object, &shape); }),
              out.end());
}

eGameEntity* OwnerOf(const eSpatialArea* area)
{
    return area ? static_cast<eGameEntity*>(area->m_owner) : nullptr;
}

bool WorldBox(eGameEntity& entity, Box3& box)
{
    // Without a world shape the box is left untouched, so callers have to test the result before
    // using it.
    const eBoundingObject* shape = entity.GetBodyZone().GetWorldShape();
    if (!shape)
        return false;
    eBoundingBox3 out;
    shape->GetBox3(out);
    box = out;
    return true;
}

// The squared distance from the segment from a to a + d to the box. Along the
// segment it is convex and quadratic between the slab crossings: its least
// value lies at an end, a crossing or a piece's stationary point.
float SegmentBoxDistanceSq(const Vector3& a, const Vector3& d, const Box3& box)
{
    // Eight is the most that can occur: the two ends plus two slab crossings on each of three
    // axes.
    float ts[8];
    int n = 0;
    ts[n++] = 0.0f;
    ts[n++] = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float da = (&d.x)[axis];
        // A segment that does not move along this axis crosses neither bound, and the division
        // below would fail.
        if (da == 0.0f)
            continue;
        for (const float bound : {(&box.min.x)[axis], (&box.max.x)[axis]}) {
            const float t = (bound - (&a.x)[axis]) / da;
            if (t > 0.0f && t < 1.0f)
                ts[n++] = t;
        }
    }
    // At most eight values: sorted in place.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && ts[j] < ts[j - 1]; --j)
            std::swap(ts[j], ts[j - 1]);
    float best = box.DistanceSquared(a);
    for (int i = 0; i + 1 < n; ++i) {
        // Between neighbouring crossings the segment stays on one side of every bound, so the
        // midpoint tells which bound is nearest for the whole piece. An axis on which it lies
        // inside the box adds no distance.
        const float mid = (ts[i] + ts[i + 1]) * 0.5f;
        float slope = 0.0f, offset = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float pa = (&a.x)[axis], da = (&d.x)[axis], lo = (&box.min.x)[axis], hi = (&box.max.x)[axis];
            const float at = pa + mid * da;
            const float bound = at < lo ? lo : at > hi ? hi : at;
            if (bound == at)
                continue;
            slope += da * da;
            offset += da * (pa - bound);
        }
        // The piece's squared distance has its zero slope at -offset / slope, clamped to the
        // piece. Take a start at x 0 with a step of 10 and a box from x 4 to 6: the first piece
        // ends at t 0.4, slope is 100, offset is 10 * (0 - 4) = -40, and t becomes 0.4. With a
        // zero slope the distance is constant, so any point of the piece serves.
        const float t = slope > 0.0f ? std::clamp(-offset / slope, ts[i], ts[i + 1]) : ts[i];
        best = std::min({best, box.DistanceSquared(a + d * t), box.DistanceSquared(a + d * ts[i + 1])});
    }
    return best;
}

// Gives a signed distance, negative behind the origin. It is a length in world units only while
// the direction has length 1.
float Project(const Vector3& point, const Vector3& origin, const Vector3& direction)
{
    return Vector3::Dot(point - origin, direction);
}

// A frame whose Z axis is the direction, at the point.
Matrix34 AlongDirection(const Vector3& direction, const Vector3& at)
{
    Vector3 z = direction;
    // The helper must not be nearly parallel to the direction, or the cross product would shrink
    // towards zero. For a direction straight up the X axis is taken instead of Z.
    Vector3 helper = std::fabs(z.z) < 0.9f ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(1.0f, 0.0f, 0.0f);
    Vector3 x = Vector3::Cross(helper, z);
    Vector3::Normalize(x, 1.0f);
    // Needs no normalizing: z and x are perpendicular, and both have length 1 when the caller
    // passes a unit direction.
    const Vector3 y = Vector3::Cross(z, x);
    return Matrix34(x, y, z, at);
}

bool NameBeginsExterior(const eBone* bone)
{
    // The walk goes up to the root, so a bone counts as exterior when it or one of its ancestors
    // has such a name.
    for (; bone; bone = bone->GetParent())
        if (bone->GetNameTag().Str().compare(0, 8, "exterior") == 0)
            return true;
    return false;
}

bool HasEntityTag(const eGameEntity& entity, const char* name)
{
    return Entity::HasKindTag(&entity, eTag(name));
}

// The next crossing of the same volume after position i, or -1.
int NextOfVolume(const Crossings& list, size_t i)
{
    // With the list sorted by distance, the next crossing of the same volume after an entry is
    // taken as its exit.
    for (size_t j = i + 1; j < list.size(); ++j)
        if (list[j].volume == list[i].volume)
            return int(j);
    return -1;
}

void SortByDistance(Crossings& list)
{
    // The stable sort keeps crossings at equal distances in the order they were found, so the
    // pairing of entries and exits does not vary between runs.
    std::stable_sort(list.begin(), list.end(),
                     [](const Entity::eTraceHit& a, const Entity::eTraceHit& b) { return a.distance < b.distance; });
}

// Holes let a trace pass through the walls that carry them.
void CutHoles(const Vector3& origin, const Vector3& direction, eGameEntity& entity, Crossings& crossings)
{
    Crossings& holes = HoleCrossings();
    holes.clear();
    for (const auto& volume : entity.GetVolumes().Items())
        if (volume->HasFlag(Entity::eVolume::AbleHole))
            volume->TraceRay(origin, direction, holes);
    // Needed for NextOfVolume's pairing. It also lets a wall entry that one hole has moved forward
    // be moved again by a later, overlapping hole.
    SortByDistance(holes);
    for (size_t h = 0; h < holes.size(); ++h) {
        if (!(holes[h].flags & kEntry))
            continue;
        // A hole that is entered but has no later crossing gives no closed span, so it opens
        // nothing.
        const int exitIndex = NextOfVolume(holes, h);
        if (exitIndex < 0)
            continue;
        const Entity::eTraceHit& holeExit = holes[size_t(exitIndex)];
        // With a hole from 10 to 20, a wall from 12 to 15 vanishes, while a wall from 12 to 30 is
        // first met at 20. An entry at exactly 20 is outside the span and stays as it is.
        const float lo = holes[h].distance, hi = holeExit.distance;
        for (size_t i = 0; i < crossings.size(); ++i) {
            Entity::eTraceHit& crossing = crossings[i];
            if (!(crossing.flags & kEntry) || (crossing.flags & kMasked) || crossing.distance < lo ||
                crossing.distance >= hi)
                continue;
            if (!crossing.volume || !crossing.volume->HasFlag(Entity::eVolume::AbleHoled))
                continue;
            // The index pairing still works after an entry's distance was moved, because the list
            // itself is not reordered here.
            const int own = NextOfVolume(crossings, i);
            if (own < 0 || crossings[size_t(own)].distance > hi) {
                // The ray meets the wall's material where the hole ends.
                crossing.distance = hi;
                // The hole's exit face looks along the ray, whereas the material behind it faces
                // the ray, hence the reversed sign.
                crossing.normal = -holeExit.normal;
            } else {
                crossing.flags |= kMasked;
                crossings[size_t(own)].flags |= kMasked;
            }
        }
    }
}

// ---- the default ground

bool TerritoryIntersect(const Vector3& from, const Vector3& to, Vector3& hit)
{
    // Without a territory or a heightmap there is no ground, and the trace simply reports no
    // terrain hit.
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    return territory && territory->HasHeightmap() && territory->IntersectRay(from, to, hit);
}

bool TerritoryWater(float& level)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!territory)
        return false;
    level = territory->waterLevel;
    return true;
}

// terrain_pp: the water kinds the traces look for are its numbers.
int TerritoryType(const Vector3& point)
{
    return GetTerrainType(point) & 0xFF;
}

} // namespace

// The table can be changed entry by entry; eTrace::Run checks each function before calling it, so
// a null entry switches off that part of the ground test.
eGroundQueries& GroundQueries()
{
    static eGroundQueries queries{&TerritoryIntersect, &TerritoryWater, &TerritoryType};
    return queries;
}

void ResetGroundQueries()
{
    GroundQueries() = eGroundQueries{&TerritoryIntersect, &TerritoryWater, &TerritoryType};
}

float GetThickTraceRadius()
{
    return g_thickRadius;
}

void SetThickTraceRadius(float radius)
{
    g_thickRadius = radius;
}

// ---- the trace

eTrace::eTrace(uint32_t traceFlags, eGameEntity* ignoredEntity) : flags(traceFlags), ignored(ignoredEntity)
{
}

void eTrace::SetSegment(const Vector3& from, const Vector3& to)
{
    // Both forms of the segment are kept: the end points for box and ground tests, the origin with
    // a unit direction and the length for ray tests. It has to be called before Run, and the same
    // trace can be set and run again.
    start = from;
    end = to;
    origin = from;
    direction = to - from;
    length = Vector3::Normalize(direction, 1.0f);
    result = false;
}

void eTrace::Append(const eTraceHit& hit)
{
    // The result is set even when no list was given, which is how a caller gets a plain yes or no.
    result = true;
    if (hits)
        hits->push_back(hit);
}

bool eTrace::Run(std::vector<eTraceHit>* out)
{
    result = false;
    hits = out;
    // New hits are appended to the caller's list. Remembering the old size confines the sorting
    // and the point calculation to this run's hits.
    const size_t first = hits ? hits->size() : 0;
    if (flags & TraceTestEntities)
        TraceEntities();
    if (flags & TraceGround) {
        const eGroundQueries& ground = GroundQueries();
        Vector3 point;
        if (ground.intersect && ground.intersect(start, end, point)) {
            eTraceHit hit;
            hit.kind = eTraceHit::KindTerrain;
            hit.distance = Project(point, origin, direction);
            Append(hit);
        }
        float level = 0.0f;
        // Water counts only when the segment starts at or above the level and ends at or below it,
        // so a segment rising out of the water gets no water hit.
        if (ground.waterLevel && ground.waterLevel(level) && start.z >= level && level >= end.z) {
            const float dz = start.z - end.z;
            // From height 30 to -10 with the level at 10, dz is 40 and t is 0.5. A segment lying
            // flat on the surface would divide by zero, so its start is taken.
            const float t = dz < 0.00001f ? 0.0f : (start.z - level) / dz;
            const Vector3 at = start + (end - start) * t;
            // The level alone does not mean water, as it applies to the whole territory. The
            // terrain type at the crossing decides, and without a type function there is no water
            // hit.
            const int type = ground.terrainType ? ground.terrainType(at) : 0;
            if (type == 4 || type == 5) {
                eTraceHit hit;
                hit.kind = eTraceHit::KindWater;
                hit.distance = Project(at, origin, direction);
                Append(hit);
            }
        }
    }
    if (hits && hits->size() > first) {
        std::stable_sort(hits->begin() + long(first), hits->end(),
                         [](const eTraceHit& a, const eTraceHit& b) { return a.distance < b.distance; });
        // Points are derived from the final distances, which holes may have moved. Box hits get
        // none: their distance tells where the ray enters the box or, in a thick trace, where the
        // box's centre projects.
        for (size_t i = first; i < hits->size(); ++i)
            if ((*hits)[i].kind != eTraceHit::KindBox)
                (*hits)[i].point = origin + direction * (*hits)[i].distance;
    }
    return result;
}

// The flags combine: each one set can only reject further entities, and an entity has to pass all
// of them. A null entity and the ignored one are turned away before any flag is read.
bool eTrace::AcceptEntity(eGameEntity* entity) const
{
    if (!entity || entity == ignored)
        return false;
    if ((flags & TraceStuff) && !Entity::HoldsItem(*entity))
        return false;
    if ((flags & TraceTargets) && !HasEntityTag(*entity, "creature") && !HasEntityTag(*entity, "target"))
        return false;
    if (flags & TraceDownedActors) {
        if (!(entity->GetKind() & eEntity::KindActor))
            return false;
        // An actor without vitality, or a missing state function, is rejected here, since its
        // state cannot be established.
        const Entity::eExtender* vitality = Entity::GetVitality(entity);
        const auto state = Entity::GameEntityServices().vitalityState;
        if (!vitality || !state || !(state(*vitality) & 3u))
            return false;
    }
    if ((flags & TraceSkipNoCover) && HasEntityTag(*entity, "nocover"))
        return false;
    if ((flags & TraceSkipCreatures) && HasEntityTag(*entity, "creature"))
        return false;
    if ((flags & TraceSkipIgnoredsPlaces) && ignored && entity->GetPlaceLink().GetCarrier() == ignored)
        return false;
    if ((flags & TraceSkipBoneLinked) && entity->GetPlaceLink().GetKind() == Entity::ePlaceLink::KindBone)
        return false;
    if ((flags & TraceFogShown) && !entity->HasFlag(eEntity::FlagFogState))
        return false;
    if ((flags & TraceActiveOnly) && !entity->IsActive())
        return false;
    if ((flags & TraceActorsOnly) && !(entity->GetKind() & eEntity::KindActor))
        return false;
    return true;
}

bool eTrace::AcceptVolume(Entity::eVolume& volume) const
{
    using V = Entity::eVolume;
    if ((flags & TraceSkipWindows) && volume.HasFlag(V::AbleWindow))
        return false;
    // Besides leaving hole volumes out of the hits, this flag stops AddVolumeHits from cutting
    // holes into walls.
    if ((flags & TraceNoHoles) && volume.HasFlag(V::AbleHole))
        return false;
    // The first matching flag decides which ability a volume needs; later ones are not looked at.
    // With both the contact and the bullet flag set, only the contact ability is tested. With none
    // of the four, the volume must be visible.
    if (flags & TraceTouchVolumes) {
        if (!volume.HasFlag(V::AbleTouch))
            return false;
    } else if (flags & TraceContactVolumes) {
        if (!volume.HasFlag(V::AbleContact))
            return false;
    } else if (flags & TraceBulletVolumes) {
        if (!volume.HasFlag(V::AbleBullet))
            return false;
    } else if (flags & TraceStuff) {
        if (!volume.HasFlag(V::AbleSelect))
            return false;
    } else if (!volume.HasFlag(V::AbleVisible)) {
        return false;
    }
    if (flags & TraceMarkedBones) {
        const eBone* bone = volume.GetBone();
        // Both bits are required, so a bone with just one of them set is refused.
        if (!bone || (bone->GetFlags() & 0x6) != 0x6)
            return false;
    }
    if ((flags & TraceSkipExterior) && NameBeginsExterior(volume.GetBone()))
        return false;
    return true;
}

void eTrace::TraceEntities()
{
    const bool thick = (flags & TraceThick) != 0;
    // A plain trace still gets a radius of 1 for gathering candidates, which lets near misses
    // through; the exact ray tests further down drop them.
    const float radius = thick ? g_thickRadius : 1.0f;
    const eBoundingCapsule3 capsule(start, end, radius);
    const Vector3 span = end - start;
    // An axis along which the segment does not move gets 0 instead of a division by zero.
    const Vector3 inverse(span.x != 0.0f ? 1.0f / span.x : 0.0f, span.y != 0.0f ? 1.0f / span.y : 0.0f,
                          span.z != 0.0f ? 1.0f / span.z : 0.0f);
    // The body box meets every shape in the storage, which only sorts out
    // what lies far from the capsule's box: a zone the capsule misses (on a
    // slanted or short segment, beyond its ends) is no candidate. The
    // storage leaves out at once the groups of zones whose box fails the
    // first of the two tests below.
    const SpatialPyramid::eSegmentReach reach{start, span, inverse, radius};
    QueryBodies(capsule, &reach);
    std::vector<eSpatialArea*>& candidates = Candidates();
    // The distance is compared squared, sparing a root. As the test is written negated, a distance
    // that is not a number also drops the zone.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const eSpatialArea* area) {
                                        Box3 box;
                                        SpatialShapes::GetBox(area->m_object, box);
                                        // The box grown by the radius first: most fall out at that cost.
                                        return !SegmentMeetsGrownBox(start, span, inverse, box, radius) ||
                                               !(SegmentBoxDistanceSq(start, span, box) <= radius * radius);
                                    }),
                     candidates.end());
    // The candidates are copied: volume refreshes may query again.
    static std::vector<eGameEntity*> entities;
    // Static so that its memory is reused between traces; it must be cleared here, as it still
    // holds the previous trace's entities.
    entities.clear();
    // An entity's own body zone comes once; its other body-kind zones may repeat it.
    bool others = false;
    for (eSpatialArea* area : Candidates())
        if (eGameEntity* entity = OwnerOf(area)) {
            // An entity found through its own body zone needs no search for duplicates. Only if
            // other zones turn up does the second loop run, and that one checks the list before
            // adding.
            if (area == &entity->GetBodyZone().registration)
                entities.push_back(entity);
            else
                others = true;
        }
    if (others)
        for (eSpatialArea* area : Candidates())
            if (eGameEntity* entity = OwnerOf(area))
                if (area != &entity->GetBodyZone().registration &&
                    std::find(entities.begin(), entities.end(), entity) == entities.end())
                    entities.push_back(entity);

    if (entities.empty())
        return;
    // In id order: the storage hands them out in its registration order,
    // which a loaded game does not share, and hits at one distance (two
    // soldiers on one spot) keep the order they were found in.
    std::sort(entities.begin(), entities.end(), [](const eGameEntity* a, const eGameEntity* b) {
        return uint16_t(a->GetSlotId()) < uint16_t(b->GetSlotId());
    });
    Matrix34 cylinderWorld;
    std::unique_ptr<TraceVolume::eCylinder> cylinder;
    if (thick) {
        // The cylinder is made to span the boxes of all accepted entities along the direction, not
        // just the segment. One cylinder then serves every entity in the loop below.
        float tmin = 1e30f, tmax = -1e30f;
        bool any = false;
        for (eGameEntity* entity : entities) {
            Box3 box;
            if (!AcceptEntity(entity) || !WorldBox(*entity, box))
                continue;
            any = true;
            const Vector3 half = box.HalfSize();
            // The box's half size is projected onto the direction. With half sizes 10, 10 and 40,
            // a direction along X and a centre at 100, the box covers 90 to 110.
            const float centre = Project(box.Center(), origin, direction);
            const float reach = std::fabs(half.x * direction.x) + std::fabs(half.y * direction.y) +
                                std::fabs(half.z * direction.z);
            tmin = std::min(tmin, centre - reach);
            tmax = std::max(tmax, centre + reach);
        }
        // If nothing was accepted, the limits still hold their starting extremes, which would give
        // a senseless height and centre.
        if (!any || tmin > tmax) {
            tmin = 0.0f;
            tmax = 1.0f;
        }
        const float height = std::max(tmax - tmin, 0.0f);
        cylinder = std::make_unique<TraceVolume::eCylinder>(radius, height);
        // The frame lies at the middle of the span, with the cylinder's axis along the trace.
        cylinderWorld = AlongDirection(direction, origin + direction * ((tmin + tmax) * 0.5f));
        // Set before the entity loop so that AcceptVolume refuses hole volumes. It stays set on
        // this trace object after the run.
        flags |= TraceNoHoles;
    }

    for (eGameEntity* entity : entities) {
        if (!AcceptEntity(entity))
            continue;
        Box3 box;
        if (!WorldBox(*entity, box))
            continue;
        bool boxHit = false;
        float distance = 0.0f;
        if (thick) {
            const Vector3 size = box.max - box.min;
            // A box with practically no size on all three axes is passed over in a thick trace.
            if (size.x < 0.00001f && size.y < 0.00001f && size.z < 0.00001f)
                continue;
            const TraceVolume::eBox shape(size);
            const Matrix34 boxWorld(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), box.Center());
            boxHit = TraceVolume::Intersect(&shape, cylinder.get(), boxWorld, cylinderWorld);
            distance = Project(box.Center(), origin, direction);
        } else {
            float entry = 0.0f, exit = 0.0f;
            // The ray starts at the origin but is not limited by the segment's end. A box wholly
            // behind the start has no positive exit and is refused; a start inside the box gives
            // distance 0.
            boxHit = RayBox(origin, direction, box, entry, exit) && exit > 0.0f;
            distance = entry > 0.0f ? entry : 0.0f;
        }
        if (!boxHit)
            continue;
        // Without volume testing the box itself is the answer, and no hole, volume or bone filter
        // plays a part.
        if (!(flags & TraceTestVolumes)) {
            eTraceHit hit;
            hit.kind = eTraceHit::KindBox;
            hit.distance = distance;
            hit.entity = entity;
            Append(hit);
            continue;
        }
        if (thick) {
            Crossings& crossings = MainCrossings();
            crossings.clear();
            for (const auto& volume : entity->GetVolumes().Items()) {
                if (!AcceptVolume(*volume) || !volume->GetShape())
                    continue;
                // The world matrix is read right after, so it has to be brought up to date first.
                volume->Refresh();
                if (!TraceVolume::Intersect(volume->GetShape(), cylinder.get(), volume->GetWorldMatrix(), cylinderWorld))
                    continue;
                Entity::eTraceHit crossing;
                crossing.volume = volume.get();
                // The overlap test yields no surface point or normal. The trace direction stands
                // for the normal and the projected origin of the volume for the distance, so a
                // volume whose origin lies behind the start gets a negative distance.
                crossing.normal = direction;
                crossing.distance = Project(volume->GetWorldMatrix().T, origin, direction);
                // Marked as an entry because AddVolumeHits turns only entries into hits.
                crossing.flags = kEntry;
                crossings.push_back(crossing);
            }
            AddVolumeHits(*entity, false);
        } else {
            TraceVolumes(*entity, false);
        }
    }
}

void eTrace::TraceVolumes(eGameEntity& entity, bool)
{
    Crossings& crossings = MainCrossings();
    crossings.clear();
    // Becomes true only when the ray really crosses a volume that can be holed; otherwise the
    // extra sorting and hole tracing are skipped.
    bool holedSeen = false;
    for (const auto& volume : entity.GetVolumes().Items()) {
        if (!AcceptVolume(*volume) || !volume->GetShape())
            continue;
        volume->Refresh();
        if (volume->TraceRay(origin, direction, crossings) && volume->HasFlag(Entity::eVolume::AbleHoled))
            holedSeen = true;
    }
    AddVolumeHits(entity, holedSeen);
}

void eTrace::AddVolumeHits(eGameEntity& entity, bool holedSeen)
{
    Crossings& crossings = MainCrossings();
    if (holedSeen && !(flags & TraceNoHoles)) {
        // CutHoles finds a wall's exit by looking further down the list, so the crossings must be
        // in order of distance first.
        SortByDistance(crossings);
        CutHoles(origin, direction, entity, crossings);
    }
    for (const Entity::eTraceHit& crossing : crossings) {
        // Exits serve only to pair the crossings. Leaving them out gives one hit per entry that no
        // hole has swallowed.
        if (!(crossing.flags & kEntry) || (crossing.flags & kMasked))
            continue;
        // The ray runs on past the segment's end, so a volume of a nearby entity can be met beyond
        // it. With a length of 100, a crossing at 120 is kept unless this flag is set.
        if ((flags & TraceWithinLength) && crossing.distance > length)
            continue;
        eTraceHit hit;
        hit.kind = eTraceHit::KindVolume;
        hit.distance = crossing.distance;
        hit.entity = &entity;
        hit.volume = crossing.volume;
        hit.normal = crossing.normal;
        hit.face = crossing.face;
        Append(hit);
    }
}

bool TestSegment(const Vector3& start, const Vector3& end, uint32_t flags, std::vector<eTraceHit>* hits,
                 eGameEntity* ignored)
{
    // The trace lives for this one call. Without a list the return value still tells whether
    // anything was hit.
    eTrace trace(flags, ignored);
    trace.SetSegment(start, end);
    return trace.Run(hits);
}

// ---- the volume query

eVolumeQuery::eVolumeQuery(uint32_t flags, const eBoundingObject& shape, eGameEntity* ignored) : m_trace(flags, ignored)
{
    // The costly search is done once here, and IsSegmentBlocked then tests just the records. They
    // hold bare pointers, so the entities and volumes must outlive the query, and every segment
    // tested should lie inside the shape.
    QueryBodies(shape);
    eBoundingBox3 shapeBox;
    shape.GetBox3(shapeBox);
    static std::vector<Vector3> points;
    for (eSpatialArea* area : Candidates()) {
        eGameEntity* entity = OwnerOf(area);
        if (!m_trace.AcceptEntity(entity))
            continue;
        // An entity can own several zones among the candidates; a second record would only repeat
        // its tests.
        if (std::any_of(m_records.begin(), m_records.end(), [&](const eRecord& r) { return r.entity == entity; }))
            continue;
        eRecord record;
        record.entity = entity;
        for (const auto& volume : entity->GetVolumes().Items()) {
            if (!volume->GetShape())
                continue;
            // Holes are kept whatever the volume filter says, because they are not obstacles
            // themselves but are needed to open the walls that carry them.
            const bool hole = volume->HasFlag(Entity::eVolume::AbleHole);
            if (!hole && !m_trace.AcceptVolume(*volume))
                continue;
            // Transforms are updated here and not again per segment, so the query describes the
            // moment it was made.
            volume->UpdateWorldTransform();
            points.clear();
            volume->GetShape()->GetSurfacePoints(volume->GetWorldMatrix(), points);
            // A shape that yields no surface points is treated as a single point at the volume's
            // position.
            Box3 box(points.empty() ? volume->GetWorldMatrix().T : points[0],
                     points.empty() ? volume->GetWorldMatrix().T : points[0]);
            for (const Vector3& p : points)
                box.AddPoint(p);
            if (!box.Intersects(shapeBox))
                continue;
            (hole ? record.holes : record.volumes).push_back(volume.get());
        }
        // Holes alone block nothing, so an entity without an accepted volume gets no record.
        if (!record.volumes.empty())
            m_records.push_back(std::move(record));
    }
}

bool eVolumeQuery::IsSegmentBlocked(const Vector3& start, const Vector3& end)
{
    m_trace.SetSegment(start, end);
    if (m_records.empty())
        return false;
    const Vector3& origin = m_trace.origin;
    const Vector3& direction = m_trace.direction;
    const float length = m_trace.length;
    std::vector<std::pair<float, float>>& spans = HoleSpans();
    for (eRecord& record : m_records) {
        // Spans are gathered afresh for each record: a hole opens walls of its own entity, not
        // those of another.
        spans.clear();
        TraceVolume::TraceResult crossing;
        for (Entity::eVolume* hole : record.holes)
            if (hole->TestSegment(origin, direction, crossing) && crossing.entry <= length)
                spans.emplace_back(crossing.entry, crossing.exit);
        for (size_t i = 0; i < record.volumes.size(); ++i) {
            Entity::eVolume* volume = record.volumes[i];
            if (!volume->TestSegment(origin, direction, crossing) || crossing.entry > length)
                continue;
            // The wall's span is cut at the segment's end, since material beyond it cannot block.
            // The wall lets the segment pass only if the holes together cover all that remains.
            if (volume->HasFlag(Entity::eVolume::AbleHoled) && !spans.empty() &&
                !IsSpanUncovered(crossing.entry, std::min(crossing.exit, length), spans))
                continue;
            // The blocking volume is moved to the front, so the next segment tries it first. The
            // order has no influence on the answer, only on how soon it is found.
            std::swap(record.volumes[0], record.volumes[i]);
            return true;
        }
    }
    return false;
}

bool IsSpanUncovered(float lo, float hi, const std::vector<std::pair<float, float>>& spans, size_t first)
{
    // Trims the span by one hole after another, which need not be sorted. With 0 to 10 and holes 2
    // to 4, 0 to 3 and 3 to 10, the first hole leaves 0 to 2 and 4 to 10. The second covers the
    // former, the third the latter, and the result is false.
    for (size_t i = first; i < spans.size(); ++i) {
        const float a = spans[i].first, b = spans[i].second;
        if (a <= lo && b >= hi)
            return false;
        // A hole that merely touches an end of the span takes nothing away from it.
        if (b <= lo || a >= hi)
            continue;
        if (a <= lo) {
            lo = b;
        } else if (b >= hi) {
            hi = a;
        } else {
            // A hole strictly inside splits the span, and each part goes on with the remaining
            // holes. One part left open is enough.
            return IsSpanUncovered(lo, a, spans, i + 1) || IsSpanUncovered(b, hi, spans, i + 1);
        }
    }
    return true;
}

// ---- links

bool LinkToPlace(eGameEntity& entity, eGameEntity& carrier, int& place)
{
    Entity::ePlacer& placer = carrier.GetPlacer();
    const std::vector<Entity::ePlacer::ePlace>& places = placer.GetPlaces();
    int index = place;
    // A negative place asks for the first free one. If none is free, the index stays -1 and the
    // link fails below.
    if (index < 0) {
        index = -1;
        for (size_t i = 0; i < places.size(); ++i)
            if (places[i].IsFree()) {
                index = int(i);
                break;
            }
    }
    bool linked = false;
    // A carrier carried by the entity would close a loop, stored or not.
    if (index >= 0 && size_t(index) < places.size() && !Entity::WouldCloseLoop(entity, carrier)) {
        // The caller learns the chosen index even if the placer then refuses, so the return value
        // has to be checked and not the place.
        place = index;
        if (carrier.IsSpawned()) {
            // The placer's own answer: a place it refuses is no link.
            linked = placer.LinkToPlace(&entity, index);
        } else {
            // For a carrier not yet spawned just the occupant's slot id is noted in the place,
            // without going through the placer.
            placer.Places()[size_t(index)].occupantId = entity.GetSlotId();
            linked = true;
        }
    }
    if (!linked)
        Core::LogWarning("eSceneQueries", __LINE__,
                         Core::format("Link failed: %s to %s") % eEntity::GetDebugName(&entity).c_str() %
                             eEntity::GetDebugName(&carrier).c_str());
    return linked;
}

// ---- the ground under a mesh

void DrapeOnGround(ePolyMesh& mesh, const Matrix34& matrix, float offsetMetres)
{
    // Gives access to the vertex data while in scope; without data the mesh is left alone.
    eVideoMesh::eLocker locker(mesh);
    if (!locker.data)
        return;
    for (int32_t i = 0; i < locker.vertexCount; ++i) {
        float* position = locker.Position(i);
        if (!position)
            return;
        // The vertices are written back in world coordinates. Draping the same mesh again with the
        // same matrix would therefore transform them twice.
        Vector3 p;
        Matrix34::TransformPoint(p, Vector3(position[0], position[1], position[2]), matrix);
        Vector3 surface(p.x, p.y, GetTerrainHeight(p));
        Visuals::WaterSurface(surface);
        position[0] = p.x;
        position[1] = p.y;
        // The vertex's own height is replaced, not added to. An offset of 0.1 metres lifts it 2
        // units above the surface.
        position[2] = surface.z + offsetMetres * kWorldUnitsPerMetre;
    }
}

// ---- decals

void ProjectDecalOnReceivers(eDecalTargets& targets)
{
    eScene* scene = GetScene();
    if (!scene)
        return;
    for (const eRefPtr<eEntity>& entity : scene->GetEntities()) {
        eSkeleton* skeleton = entity->GetSkeleton();
        // Only skeletons marked as receivers take part; an entity without a skeleton is passed
        // over.
        if (skeleton && skeleton->HasFlagBits(eSkeleton::FlagDecalReceiver))
            skeleton->ProjectOntoPolyViews(targets);
    }
}

// ---- sounds under the fog of war

namespace {

bool FogHidesSounds()
{
    // All three are needed, the fog option, the fog mode and a scene. Otherwise sounds are treated
    // as if there were no fog.
    return GetFogOption() != 0 && GetFogMode() && GetScene();
}

// The squared distance to the current player's nearest actor (1e38 without
// one); the walk stops once it is below the bound.
float NearestOwnActorSq(const Vector3& point, float enough)
{
    const uint8_t player = GetCurrentPlayer();
    float nearest = 1e38f;
    for (const auto& [id, actor] : ActorsById()) {
        (void)id;
        if (!actor || actor->GetPlayer() != player)
            continue;
        nearest = std::min(nearest, (actor->GetPosition() - point).LengthSq());
        // Stopping early leaves a value that is below the bound but not necessarily the least. A
        // bound of 0 forces the full walk, as no square is below it.
        if (nearest < enough)
            break;
    }
    return nearest;
}

} // namespace

float FogSoundFactor(const Vector3& point, float inner, float outer)
{
    if (!FogHidesSounds())
        return 1.0f;
    const float nearest = NearestOwnActorSq(point, inner * inner);
    if (nearest < inner * inner)
        return 1.0f;
    // Fades in a straight line between the two radii: with 100 and 300, an actor at 200 gives t
    // 0.5 and a factor of 0.5. With no actor of the player the distance is huge, so t is capped at
    // 1 and the sound is silent.
    const float t = (std::sqrt(nearest) - inner) / (outer - inner);
    // If the radii are equal, 0 / 0 can arise here; that fails the comparison and gives full
    // loudness, as does a negative t.
    return t >= 0.0f ? 1.0f - std::min(t, 1.0f) : 1.0f;
}

namespace {

// ---- the hooks

class eFogAudibility final : public eAudibilitySource
{
public:
    bool IsFogOfWarOn() const override { return FogHidesSounds(); }
    float NearestOwnUnitDistance(const Vector3& point) const override
    {
        const float nearest = NearestOwnActorSq(point, 0.0f);
        // The marker for no actor is turned into its root, 1e19, so callers get a very large
        // distance.
        return nearest >= 1e38f ? 1e19f : std::sqrt(nearest);
    }
};
// Registered by address in InstallSceneQueries, so it has to be an object that outlasts the
// registration.
eFogAudibility g_audibility;

// The views' segment test: the fractions of every hit along the segment.
void SegmentFractions(const Vector3& from, const Vector3& to, uint32_t mask, std::vector<float>& fractions)
{
    static std::vector<eTraceHit> hits;
    hits.clear();
    eTrace trace(mask, nullptr);
    trace.SetSegment(from, to);
    trace.Run(&hits);
    // A hit at 150 on a segment of 300 gives 0.5. Values are added to the caller's list without
    // clearing it, may exceed 1 if the mask does not limit hits to the length, and are 0 for a
    // segment without length.
    for (const eTraceHit& hit : hits)
        fractions.push_back(trace.length > 0.0f ? hit.distance / trace.length : 0.0f);
}

bool FogOfWarSetForDraw()
{
    return (Bone::DrawState().passFlags & 0x40) != 0;
}

// The visors pass their lift in world units.
void DrapeMesh(ePolyMesh& mesh, const Matrix34& placement, float offset)
{
    // DrapeOnGround multiplies by the same scale again, so a lift of 10 units passes through as
    // 0.5 metres and comes out as 10.
    DrapeOnGround(mesh, placement, offset / kWorldUnitsPerMetre);
}

void LinkFromFile(eGameEntity& entity, eGameEntity& carrier, int place)
{
    // The place is a copy here, so a place chosen for a negative index is not reported back, and a
    // failure shows only in the log.
    LinkToPlace(entity, carrier, place);
}

bool LinkFromPlacer(eGameEntity& entity, eGameEntity& carrier, int place)
{
    return LinkToPlace(entity, carrier, place);
}

} // namespace

namespace {

// The grenade's trace along the segment it moved this quant.
bool TraceForSimulator(const Vector3& start, const Vector3& end, uint32_t flags, eGameEntity* own,
                       std::vector<Physics::eSimulatorServices::eHit>& out)
{
    static std::vector<eTraceHit> hits;
    hits.clear();
    eTrace trace(flags, own);
    trace.SetSegment(start, end);
    const bool any = trace.Run(&hits);
    for (const eTraceHit& hit : hits)
        out.push_back({hit.kind, hit.point, hit.entity});
    // Emptied again after copying, so the static list keeps no entity pointers between calls.
    hits.clear();
    return any;
}

} // namespace

namespace {

// A blast wave's line of sight: only the ground and the water stop it.
bool BlastGroundBlocks(const Vector3& from, const Vector3& to)
{
    // No list is passed, as the yes or no is enough. Without the entity flag no body or volume is
    // looked at.
    return TestSegment(from, to, TraceGround, nullptr, nullptr);
}

// The weapons' trace: the scene's hits in the weapons' own record.
bool TraceForWeapons(const Vector3& start, const Vector3& end, uint32_t flags, eGameEntity* own,
                     std::vector<Actor::Weapon::eTraceRecord>& out)
{
    static std::vector<eTraceHit> hits;
    hits.clear();
    eTrace trace(flags, own);
    trace.SetSegment(start, end);
    const bool any = trace.Run(&hits);
    // The hits arrive sorted by distance, and the records keep that order after whatever the
    // caller's list already held.
    for (const eTraceHit& hit : hits) {
        Actor::Weapon::eTraceRecord record;
        record.kind = hit.kind;
        record.distance = hit.distance;
        record.point = hit.point;
        record.entity = hit.entity;
        record.volume = hit.volume;
        record.normal = hit.normal;
        out.push_back(record);
    }
    hits.clear();
    return any;
}

} // namespace

// The cover probe: one volume query per probe.
static void* MakeCoverQuery(uint32_t flags, const eBoundingObject& area, eGameEntity* excluded)
{
    // The probe owns the query behind this bare pointer and has to give it back through
    // DestroyCoverQuery, which knows its type.
    return new eVolumeQuery(flags, area, excluded);
}

static bool CoverQueryHits(void* query, const Vector3& from, const Vector3& to)
{
    return static_cast<eVolumeQuery*>(query)->IsSegmentBlocked(from, to);
}

static void DestroyCoverQuery(void* query)
{
    delete static_cast<eVolumeQuery*>(query);
}

static float CoverGroundHeight(const Vector2& point)
{
    return GetTerrainHeight(Vector3(point.x, point.y, 0.0f));
}

// Has to run before the modules above rely on their hooks. It only assigns pointers, so running it
// again changes nothing; each hook set here needs its counterpart in RemoveSceneQueries.
void InstallSceneQueries()
{
    Cover::ProbeServices().make = &MakeCoverQuery;
    Cover::ProbeServices().hits = &CoverQueryHits;
    Cover::ProbeServices().destroy = &DestroyCoverQuery;
    Cover::ProbeServices().groundHeight = &CoverGroundHeight;
    Actor::Weapon::TraceServices().trace = &TraceForWeapons;
    Damage::BlastServices().groundBlocks = &BlastGroundBlocks;
    Physics::SimulatorServices().traceSegment = &TraceForSimulator;
    Visuals::ViewServices().testSegment = &SegmentFractions;
    Visuals::ViewServices().collectDecalTargets = &ProjectDecalOnReceivers;
    Visuals::ViewServices().fogOfWarSet = &FogOfWarSetForDraw;
    Render::Fog::FogServices().drapeMesh = &DrapeMesh;
    LinkServices().linkToPlace = &LinkFromFile;
    Entity::PlacerServices().linkToPlace = &LinkFromPlacer;
    SetAudibilitySource(&g_audibility);
}

void RemoveSceneQueries()
{
    Cover::ProbeServices() = Cover::eProbeServices();
    Actor::Weapon::TraceServices().trace = nullptr;
    Damage::BlastServices().groundBlocks = nullptr;
    Physics::SimulatorServices().traceSegment = nullptr;
    SetAudibilitySource(nullptr);
    LinkServices().linkToPlace = nullptr;
    Entity::PlacerServices().linkToPlace = nullptr;
    Render::Fog::FogServices().drapeMesh = nullptr;
    Visuals::ViewServices().fogOfWarSet = nullptr;
    Visuals::ViewServices().collectDecalTargets = nullptr;
    Visuals::ViewServices().testSegment = nullptr;
    // The ground functions and the thick radius can be changed from outside, so they return to
    // their starting values here and do not carry over into the next installation.
    ResetGroundQueries();
    g_thickRadius = 20.0f;
}

} // namespace Scene
