/*
 * Drives a loose entity's rigid body against terrain and water, and keeps the registry that makes
 * such simulators by name. Setup derives centre, mass and inertia from the entity's volumes.
 * DetectContacts samples points of those volumes into shared lists, lets HandleWater and then
 * HandleImpact raise events from what the trackers found, and passes the ground contacts to
 * OnContact. SimulateMovement steps the body and copies its transform to the entity. Events and
 * placement updates can end the simulation midway, so both passes check again before going on.
 */
#include "entity/physics/eBodySimulator.h"

#include "animation/eBone.h"
#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/eMaterials.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "entity/eVolume.h"
#include "scene/eSceneClippers.h"

#include <algorithm>
#include <cmath>

namespace Physics {

namespace {

constexpr int kGroundContactBit = Entity::eVolume::AbleContactGround; // 0x20
// Speeds are taken along the surface normal, so moving into the surface is negative: -0.08 is a
// hard hit, -0.03 is not.
constexpr float kHardImpact = -0.05f; // -2.5 m/s in units per ms

// Here point is the sample itself, below the surface, and depth is positive, measured along the
// normal.
struct eGroundContact
{
    Entity::eVolume* volume = nullptr;
    Vector3 point;
    Vector3 normal;
    float depth = 0.0f;
};

// The scene-wide working lists, reused from pass to pass.
std::vector<eBodySimulator::eSamplePoint> g_samples;
std::vector<eGroundContact> g_ground;

eSimulatorServices g_services;

// Head of a list linked through the records' own next fields. The list owns nothing, so a record
// must outlive its time in it.
eSimulatorRecord* g_first = nullptr;

// A volume whose bone moved since its world transform was made gets a new one.
void RefreshVolume(Entity::eVolume& volume)
{
    if (volume.GetBone() && volume.GetBone()->IsWorldDirty())
        volume.UpdateWorldTransform();
    else
        volume.Refresh();
}

const Entity::eMaterial* MaterialOf(const Entity::eVolume* volume)
{
    const Entity::eVolumeGeneric* description = volume ? volume->GetDescription() : nullptr;
    const Entity::eMaterial* material = description ? description->material.Get() : nullptr;
    return material ? material : Entity::eMaterials::GetDefault();
}

// The material of the terrain's physics name at a point, or the default.
const Entity::eMaterial* TerrainMaterial(const Vector3& point)
{
    // The terrain type packs two bytes: bits 8 to 15 select the physics name here, and the low
    // byte is what DetectContacts tests for water. A type of 0x0312 gives fx 3.
    const int fx = (Scene::GetTerrainType(point) >> 8) & 0xFF;
    return Entity::eMaterials::FindOrDefault(Scene::GetFxPhysics(fx));
}

} // namespace

eSimulatorServices& SimulatorServices()
{
    return g_services;
}

// ---- trackers

void eBodySimulator::ImpactTracker::Feed(const eRigidBody& body, Entity::eVolume* v, const Vector3& surface,
                                         const Vector3& normal)
{
    // Set even when the point is moving away, since touching decides the grounded flag while only
    // the speed decides a hit. The lowest speed starts at 1e38, so the first point fed replaces
    // it; on a tie the earlier point stays.
    touching = true;
    const float speed = Vector3::Dot(body.PointVelocity(surface), normal);
    if (speed < lowest) {
        lowest = speed;
        point = surface;
        volume = v;
    }
}

// ---- the simulator

eBodySimulator::~eBodySimulator()
{
    eRigidBody::RemoveContactsOf(&m_body);
}

bool eBodySimulator::StillRuns() const
{
    return m_entity->GetSimulator() == this && m_entity->IsSimulating() && !m_entity->IsDead();
}

void eBodySimulator::SetEntity(eGameEntity& entity)
{
    // Must be set before OnAttach, whose overrides may use the entity.
    m_entity = &entity;
    OnAttach();
}

void eBodySimulator::SetMode(bool water)
{
    // Water gives a damping time of 200 ms and half gravity, otherwise 2000 ms and full gravity.
    m_body.SetWaterMode(water);
    m_body.SetDamping(ModeDamping(water), ModeDamping(water));
    m_body.SetGravity(ModeGravity(water));
}

void eBodySimulator::OnContact(const Vector3& point, const Vector3& normal, float depth, const Entity::eMaterial* a,
                               const Entity::eMaterial* b)
{
    // The null second body stands for the ground. The rougher material sets the friction and the
    // duller one the bounce: frictions 0.3 and 0.8 give 0.8, restitutions 0.5 and 0.1 give 0.1.
    // Both materials are read without a check, so neither may be null.
    eRigidBody::AddContact(eRigidBody::Contact(&m_body, nullptr, point, normal, depth,
                                               std::max(a->friction, b->friction),
                                               std::min(a->restitution, b->restitution)));
}

void eBodySimulator::SamplePoints(eGameEntity& entity, int bit, std::vector<eSamplePoint>& out)
{
    static std::vector<Vector3> points;
    for (const std::unique_ptr<Entity::eVolume>& volume : entity.GetVolumes().Items()) {
        if (!volume->HasFlag(bit))
            continue;
        // Emptied for each volume so that a point is paired only with the volume it came from. The
        // caller's list is not emptied, and its volume pointers are borrowed from the entity.
        points.clear();
        RefreshVolume(*volume);
        volume->CollectPoints(points);
        for (const Vector3& p : points)
            out.push_back({p, volume.get()});
    }
    points.clear();
}

void eBodySimulator::PlaceBody(const Matrix34& placement)
{
    m_body.SetEntityTransform(placement);
    m_body.RefreshGuarded();
}

void eBodySimulator::Setup()
{
    // Works in two passes, because the moments need the centre that the first pass finds. Density
    // times volume only tells how the mass is spread; the entity's own mass plus its inventory
    // sets the real amount.
    eGameEntity& entity = *m_entity;
    const float mass = entity.GetOwnMass() + entity.GetInventoryMass();
    const std::vector<std::unique_ptr<Entity::eVolume>>& volumes = entity.GetVolumes().Items();
    float total = 0.0f;
    Vector3 centre;
    for (const std::unique_ptr<Entity::eVolume>& volume : volumes) {
        const TraceVolume::eConvex* shape = volume->GetShape();
        // The second pass must skip the same volumes, or its moments would not match the total
        // gathered here.
        if (!shape || !volume->GetDescription())
            continue;
        RefreshVolume(*volume);
        const float m = volume->GetDescription()->density * shape->GetVolume();
        total += m;
        // Each box centre is weighted by its volume's mass: 30 at x = 0 and 10 at x = 4 give a sum
        // of 40, which divided by the total of 40 puts the centre at x = 1.
        centre += volume->GetWorldMatrix().TransformPoint(shape->GetBoundingBox().Center()) * m;
    }
    const Matrix34& placement = entity.GetPlacement();
    // A density so large that the masses overflow gives no centre: the body
    // is then point-like rather than placed at NaN.
    if (total > 0.0f && std::isfinite(total) && centre.IsFinite()) {
        centre = centre * (1.0f / total);
        m_body.SetComOffset(centre, placement);
        Matrix34 inverse;
        if (!Matrix34::Invert(inverse, placement))
            inverse = Matrix34::Identity;
        const Vector3 local = inverse.TransformPoint(centre);
        Vector3 inertia, low, high;
        bool first = true;
        for (const std::unique_ptr<Entity::eVolume>& volume : volumes) {
            const TraceVolume::eConvex* shape = volume->GetShape();
            if (!shape || !volume->GetDescription())
                continue;
            const float m = volume->GetDescription()->density * shape->GetVolume();
            const std::vector<Vector3>& inner = shape->GetInnerPoints();
            if (inner.empty())
                continue;
            Matrix34 toEntity;
            Matrix34::Multiply(toEntity, volume->GetWorldMatrix(), inverse);
            // The volume's mass is shared evenly among its inner points, each then treated as a
            // point mass. With mass 12 and 4 points each carries 3, and one at r = (1, 2, 0) adds
            // (4, 1, 5) * 3 = (12, 3, 15) to the moments.
            const float each = m / float(inner.size());
            for (const Vector3& p : inner) {
                const Vector3 r = toEntity.TransformPoint(p) - local;
                inertia += Vector3(r.y * r.y + r.z * r.z, r.x * r.x + r.z * r.z, r.x * r.x + r.y * r.y) * each;
                if (first) {
                    low = high = r;
                    first = false;
                } else {
                    low = {std::min(low.x, r.x), std::min(low.y, r.y), std::min(low.z, r.z)};
                    high = {std::max(high.x, r.x), std::max(high.y, r.y), std::max(high.z, r.z)};
                }
            }
        }
        // Moments that are refused (overflowing ones) leave the entity's own
        // mass on a point-like body; a mass that is not positive is refused
        // and the body keeps its own.
        if (!m_body.SetMass(inertia * (mass / total), mass))
            m_body.SetMass(BoxInertia(mass, 1.0f, 1.0f, 1.0f), mass);
        // The farthest reach from the centre on each axis, to either side: low.x = -3 and high.x =
        // 2 give 3.
        m_body.SetRestWeights({std::max(std::fabs(low.x), std::fabs(high.x)),
                               std::max(std::fabs(low.y), std::fabs(high.y)),
                               std::max(std::fabs(low.z), std::fabs(high.z))});
    } else {
        // Volumes that exist but yield no usable mass also end up in this branch, without the
        // warning.
        if (volumes.empty())
            Core::LogWarning("eBodySimulator", __LINE__,
                             Core::format("Simulating entity without volumes : %1%") % eEntity::GetDebugName(&entity));
        m_body.SetComOffset(placement.T, placement);
        m_body.SetMass(BoxInertia(mass, 1.0f, 1.0f, 1.0f), mass);
    }
    PlaceBody(placement);
}

void eBodySimulator::WriteBackPlacement()
{
    m_entity->Placement() = m_body.GetEntityTransform();
    m_entity->UpdatePlacement(3, 2);
}

void eBodySimulator::SimulateMovement()
{
    Core::eDebugFrame frame("SimulateMovement");
    eGameEntity& entity = *m_entity;
    m_body.Step(float(eQuantControl::Instance().GetQuantPeriod()));
    entity.Placement() = m_body.GetEntityTransform();
    Vector3 position = entity.GetPosition();
    // When the clipper moves the point, the entity and the body must both take the new position;
    // otherwise the next step would start from the unclamped one.
    if (Scene::Clippers().ForEntity(&entity).ClampPoint(position, entity.GetSize())) {
        entity.Placement().T = position;
        m_body.SetEntityTransform(entity.GetPlacement());
        m_body.RefreshGuarded();
    }
    // The placement update may end the simulation (a rest contact, a link):
    // nothing of this simulator is used after it unless the entity still runs it.
    entity.UpdatePlacement(3, 2);
    if (entity.GetSimulator() == this && m_body.IsAtRest())
        entity.StopSimulation();
}

void eBodySimulator::HandleWater(const WaterTracker& water, int points, bool tick)
{
    eGameEntity& entity = *m_entity;
    // More than a fifth of the points must be wet: of 10 points 2 are not enough and 3 are. With
    // no points the result is dry.
    const bool inWater = float(water.count) > 0.2f * float(points);
    const bool changed = inWater != entity.IsInWater();
    if (changed)
        entity.SetInWater(inWater);
    // A single wet point is enough here, unlike for the in-water flag. DetectContacts calls
    // HandleImpact after this, so the grounded flag read here does not yet reflect the current
    // pass.
    entity.SetTouching(entity.IsGrounded() || water.count > 0);
    // Without a wet point the lowest speed stays at 1e38 and nothing is raised. A change of state
    // reports at once; a body that dips in too few points to count as in water reports only on the
    // periodic tick, which keeps the event from firing every pass.
    if (water.lowest < kHardImpact && (changed || (!entity.IsInWater() && tick))) {
        Interaction::eInfo info(&entity);
        info.SetData(-water.lowest);
        info.SetName(eTag("water"));
        info.RaiseFixedEvent(Interaction::FixedGroundHit);
        Interaction::eInfo effect(nullptr);
        effect.SetPosition(water.point);
        effect.SetEffector(&entity);
        Interaction::SpawnTerrainEffect(Interaction::EffectHit, effect);
    }
}

void eBodySimulator::HandleImpact(const ImpactTracker& impact)
{
    eGameEntity& entity = *m_entity;
    if (impact.lowest < kHardImpact) {
        Interaction::eInfo info(&entity);
        info.SetVolume(impact.volume);
        info.SetData(-impact.lowest);
        info.RaiseFixedEvent(Interaction::FixedGroundHit);
        Interaction::eInfo effect(nullptr);
        effect.SetPosition(impact.point);
        effect.SetEffector(&entity);
        Interaction::SpawnTerrainEffect(Interaction::EffectHit, effect);
    }
    // Follows touch alone, whatever the speed: a body lying still raises no hit but stays
    // grounded, and a pass without a touching point clears the flag.
    entity.SetGrounded(impact.touching);
}

void eBodySimulator::DetectContacts()
{
    eGameEntity& entity = *m_entity;
    ImpactTracker impact;
    WaterTracker water;
    g_samples.clear();
    g_ground.clear();
    SamplePoints(entity, kGroundContactBit, g_samples);
    const int n = int(g_samples.size());
    float level = 0.0f;
    const bool hasWater = Terrain::GetWaterLevel(level);
    for (const eSamplePoint& sample : g_samples) {
        const Vector3& p = sample.point;
        // Points up to one unit above the surface count as wet: at level 10, z = 10.5 does and z =
        // 11 does not.
        if (hasWater && Scene::IsWaterPP(Scene::GetTerrainType(p) & 0xFF) && p.z < level + 1.0f) {
            ++water.count;
            const float up = m_body.PointVelocity(p).z;
            if (up < water.lowest) {
                water.lowest = up;
                water.point = p;
            }
        }
        const float h = Scene::GetTerrainHeight(p);
        const Vector3 normal = Scene::GetTerrainNormal(p);
        // Signed distance to the plane through the terrain point straight below or above the
        // sample, negative when under ground. With normal (0, 0.6, 0.8) and a sample 2 units under
        // the terrain height, s = 0.8 * -2 = -1.6, so the depth is 1.6 and the surface point is p
        // + normal * 1.6.
        const float s = Vector3::Dot(normal, p) - Vector3::Dot(normal, Vector3(p.x, p.y, h));
        if (s < 0.0f) {
            impact.Feed(m_body, sample.volume, p - normal * s, normal);
            g_ground.push_back({sample.volume, p, normal, -s});
        }
    }
    // The first check fires at once and arms at a random phase; then every 80 ms.
    const bool tick = m_waterCheck.TickPeriodic(0.08f);
    HandleWater(water, n, tick);
    // A ground_hit reaction may have ended the simulation or the entity.
    if (!StillRuns())
        return;
    HandleImpact(impact);
    // The impact's event can end the simulation just as the water's can, so this is asked again
    // before contacts naming the body are added.
    if (!StillRuns() || g_ground.empty())
        return;
    eRigidBody::ContactReducer reducer(4);
    for (const eGroundContact& contact : g_ground)
        if (contact.volume->HasFlag(kGroundContactBit))
            OnContact(contact.point, contact.normal, contact.depth, TerrainMaterial(contact.point),
                      MaterialOf(contact.volume));
    g_ground.clear();
    reducer.Reduce();
}

// ---- the registry

namespace {

// Gives each class a plain function of the same signature, which a record can hold as its create
// pointer.
template <class T> std::unique_ptr<eBodySimulator> Make(eGameEntity& entity)
{
    return std::make_unique<T>(entity);
}

eSimulatorRecord g_generic{"generic", &Make<eBodySimulator>};
eSimulatorRecord g_grenade{"grenade", &Make<eGrenadeSimulator>};
eSimulatorRecord g_pillar{"pillar", &Make<ePillarSimulator>};

} // namespace

void RegisterSimulator(eSimulatorRecord& record)
{
    // A record already listed stays where it is, with the records behind it.
    eSimulatorRecord** tail = &g_first;
    while (*tail) {
        // Linking the same record twice would reset its next field and cut off what follows it.
        if (*tail == &record)
            return;
        tail = &(*tail)->next;
    }
    record.next = nullptr;
    *tail = &record;
}

void RegisterSimulators()
{
    RegisterSimulator(g_generic);
    RegisterSimulator(g_grenade);
    RegisterSimulator(g_pillar);
}

void ReleaseSimulators()
{
    // Only unlinks, freeing nothing. The next link is read before it is cleared, and clearing it
    // lets the record be registered afresh.
    for (eSimulatorRecord* record = g_first; record;) {
        eSimulatorRecord* next = record->next;
        record->next = nullptr;
        record = next;
    }
    g_first = nullptr;
}

const eSimulatorRecord* FindSimulator(const eTag& name)
{
    // Tests and tools that never ran the start-up table still know the three.
    if (!g_first)
        RegisterSimulators();
    for (const eSimulatorRecord* record = g_first; record; record = record->next)
        if (eTag(record->name) == name)
            return record;
    return nullptr;
}

std::unique_ptr<eBodySimulator> CreateSimulator(const eTag& name, eGameEntity& entity)
{
    const eSimulatorRecord* record = FindSimulator(name);
    // The fatal error must not return, as the record is used right after.
    if (!record)
        Core::RaiseFatalErrorFormat("eBodySimulator", __LINE__, Core::format("unknown simulator '%1%'") % name);
    std::unique_ptr<eBodySimulator> simulator = record->create(entity);
    // Done after construction so that OnAttach reaches the derived class's override. Setup is not
    // called here, so the body's mass and placement are still to be set.
    simulator->SetEntity(entity);
    return simulator;
}

} // namespace Physics
