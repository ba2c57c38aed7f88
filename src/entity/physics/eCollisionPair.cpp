#include "entity/physics/eCollisionPair.h"

#include "core/eReferenced.h"
#include "core/eWorldScale.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eMaterials.h"
#include "entity/physics/ePlacement.h"
#include "entity/physics/eRigidBody.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/eStatsCause.h"
#include "entity/eVolume.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/trace/eConvexQueries.h"
#include "geometry/trace/eTraceShapes.h"
#include "geometry/trace/eTraceVolume.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Physics {

namespace {

constexpr uint16_t kReportTouch = 1u << Entity::eVolume::AbleOverlap; // 0x4
constexpr uint16_t kSolid = 1u << Entity::eVolume::AbleContact;       // 0x10
constexpr uint16_t kPairFlags = kReportTouch | kSolid;                // 0x14
constexpr uint16_t kHole = 1u << Entity::eVolume::AbleHole;           // 0x100
constexpr uint16_t kHoled = 1u << Entity::eVolume::AbleHoled;         // 0x200
// Units per millisecond of a km/h, and world units of a metre.
constexpr float kKmhToUnits = 0.0055556f;
using Core::kMetre;
// The largest depth one pair hands the solver: half a metre.
constexpr float kDepthCap = kMetre * 0.5f;
// Moving apart faster than this (0.025 m/s): no volume tests.
constexpr float kSeparating = -0.0005f;

// Scene-wide working lists (the pair is not re-entrant).
std::vector<Entity::eVolume*>& Holes(int side)
{
    static std::vector<Entity::eVolume*> holes[2];
    return holes[side];
}
std::vector<Vector3>& Points()
{
    static std::vector<Vector3> points;
    return points;
}

const Entity::eColliderProfile& Profile(const eGameEntity& entity)
{
    return entity.HasGeneric() ? entity.GetGeneric().collider.Get() : Entity::GetDefaultColliderProfile();
}

bool IsActor(const eGameEntity& entity)
{
    return (entity.GetKind() & eEntity::KindActor) != 0;
}

bool HasTypeTag(const eGameEntity& entity, const char* tag)
{
    return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag(tag));
}

uint32_t ActorFlags(const eGameEntity& actor)
{
    const Entity::ePlacerServices& services = Entity::PlacerServices();
    return IsActor(actor) && services.actorFlags ? services.actorFlags(actor) : 0u;
}

int Relation(const eGameEntity& a, const eGameEntity& b)
{
    return CollisionServices().relation ? CollisionServices().relation(a, b) : 0;
}

// The tag "destroyed", or a broken "body" or "turret" component.
bool CountsAsBroken(const eGameEntity& actor)
{
    if (HasTypeTag(actor, "destroyed"))
        return true;
    for (const char* component : {"body", "turret"}) {
        bool partless = false;
        if (Entity::ComponentState(actor, component, partless) >= 1)
            return true;
    }
    return false;
}

float Mass(const eGameEntity& entity)
{
    return entity.GetOwnMass() + entity.GetInventoryMass();
}

// The volume's material, its entity's default, the default; null: none at all.
const Entity::eMaterial* MaterialOf(const Entity::eVolume& volume)
{
    const Entity::eMaterial* material = nullptr;
    if (const Entity::eVolumeGeneric* description = volume.GetDescription())
        material = description->material.Get();
    if (!material && volume.GetOwner())
        material = volume.GetOwner()->GetVolumes().GetDefaultMaterial().Get();
    if (!material)
        material = Entity::eMaterialRef::Default().Get();
    return material;
}

eRigidBody* BodyOf(eGameEntity& entity)
{
    eBodySimulator* simulator = entity.GetSimulator();
    return entity.IsSimulating() && simulator ? &simulator->GetBody() : nullptr;
}

// The point's depth inside the volume (> 0 inside) and the way out.
bool PointInside(Entity::eVolume& volume, const Vector3& point, TraceVolume::SurfaceResult& result)
{
    TraceVolume::eConvex* shape = volume.GetShape();
    if (!shape)
        return false;
    volume.Refresh();
    return shape->NearestSurface(volume.GetPlacement(), point, result) == 1;
}

} // namespace

eCollisionServices& CollisionServices()
{
    static eCollisionServices services;
    return services;
}

} // namespace Physics

bool Physics::IsBrokenActor(const eGameEntity& actor)
{
    return CountsAsBroken(actor);
}

// ---- the game entity's rules

bool eGameEntity::IgnoresContactWith(const eGameEntity& other) const
{
    const Entity::eColliderProfile& own = Physics::Profile(*this);
    if (own.noContactsAtAll)
        return true;
    const uint8_t id = Physics::Profile(other).colliderId;
    if (id == 255)
        return false;
    if (own.noContactWith.Test(id))
        return true;
    if (own.canPush.Test(id)) {
        const bool otherActor = Physics::IsActor(other);
        if (otherActor && !(Physics::ActorFlags(other) & 0x100u))
            return true;
        // The relation to an actor with flag 0x100; to anything else there is none.
        if (Physics::IsActor(*this) && otherActor && Physics::Relation(*this, other) == 1)
            return true;
    }
    return own.canPushBroken.Test(id) && Physics::IsActor(other) && Physics::CountsAsBroken(other);
}

namespace Physics {

// ---- the pair

eCollisionPair::eCollisionPair(eGameEntity& a, eGameEntity& b) : m_entity{&a, &b}
{
    m_ignores[0] = a.IgnoresContactWith(b);
    m_ignores[1] = b.IgnoresContactWith(a);
}

bool eCollisionPair::Admits(eGameEntity& a, eGameEntity& b, bool marked)
{
    if (&a == &b)
        return false;
    // The other record of the pair runs from B's own collision step.
    if (marked && b.HasFlag(eEntity::FlagQuantWanted))
        return false;
    if (!((!a.IsStatic() && a.CollidesWith(b)) || (!b.IsStatic() && b.CollidesWith(a))))
        return false;
    return !Entity::WouldCloseLoop(a, b) && !Entity::WouldCloseLoop(b, a);
}

bool eCollisionPair::Gone() const
{
    for (const eGameEntity* entity : m_entity)
        if (entity->IsDead() || entity->HasFlag(eEntity::FlagFinalized))
            return true;
    return false;
}

void eCollisionPair::Run()
{
    eGameEntity& a = *m_entity[0];
    eGameEntity& b = *m_entity[1];
    const Entity::eColliderProfile& pa = Profile(a);
    const Entity::eColliderProfile& pb = Profile(b);
    m_byVolume = pa.byVolume && pb.byVolume;
    m_pointCollider = pa.pointCollider || pb.pointCollider;
    Vector3 direction = b.GetPosition() - a.GetPosition();
    if (Vector3::Normalize(direction) > 0.0f)
        m_direction = direction;
    m_relativeVelocity = b.GetVelocity() - a.GetVelocity();
    m_pushes[0] = m_pushes[1] = false;
    if (m_byVolume && !a.IsSimulating() && !b.IsSimulating() &&
        Vector3::Dot(m_direction, m_relativeVelocity) > kSeparating)
        return;
    for (int i = 0; i < 2; ++i)
        if (m_entity[i]->HasGameFlag(eGameEntity::FlagHasRamVolume))
            UpdateRamVolume(i);

    eRigidBody::ContactReducer reducer(4);
    for (int i = 0; i < 2; ++i) {
        eBoundingBox3 box;
        if (const eBoundingObject* shape = m_entity[i]->GetBodyZone().GetWorldShape()) {
            shape->GetBox3(box);
            m_centre[i] = box.Center();
            m_radius[i] = box.HalfSize().Length();
        } else {
            m_centre[i] = m_entity[i]->GetPosition();
            m_radius[i] = 0.0f;
        }
    }
    FindHoleCandidates(0);
    FindHoleCandidates(1);

    // Events may change either list: walk by index and re-check.
    const std::vector<std::unique_ptr<Entity::eVolume>>& va = a.GetVolumes().Items();
    const std::vector<std::unique_ptr<Entity::eVolume>>& vb = b.GetVolumes().Items();
    for (size_t i = 0; i < va.size() && !Gone(); ++i) {
        if (!(va[i]->GetFlags() & kPairFlags))
            continue;
        for (size_t j = 0; j < vb.size() && i < va.size() && !Gone(); ++j) {
            Entity::eVolume& first = *va[i];
            Entity::eVolume& second = *vb[j];
            if (!(second.GetFlags() & kPairFlags))
                continue;
            TraceVolume::ContactResult contact;
            if (!Entity::eVolume::CommonPoint(first, second, contact))
                continue;
            m_point = contact.point;
            m_normal = contact.direction;
            m_depth = contact.distance;
            Collide(first, second);
            if (i >= va.size() || !(va[i]->GetFlags() & kPairFlags))
                break;
        }
    }
    Holes(0).clear();
    Holes(1).clear();
    if (Gone()) {
        // A side destroyed by an event leaves no contact naming it.
        for (eGameEntity* entity : m_entity)
            if (entity->GetSimulator() && (entity->IsDead() || entity->HasFlag(eEntity::FlagFinalized)))
                eRigidBody::RemoveContactsOf(&entity->GetSimulator()->GetBody());
    }
    if (!Gone() && CollisionServices().chassisPushes)
        for (int i = 0; i < 2; ++i)
            if (m_pushes[i])
                CollisionServices().chassisPushes(*m_entity[i], Mass(*m_entity[1 - i]));
    if (m_touched || m_crushed) {
        a.AddCarriedLoad(Mass(b));
        b.AddCarriedLoad(Mass(a));
        if (m_crushed) {
            SlowOnCrush(0);
            SlowOnCrush(1);
        }
    }
    reducer.Reduce();
}

void eCollisionPair::UpdateRamVolume(int i)
{
    eGameEntity& entity = *m_entity[i];
    Entity::eVolume* ram = entity.GetVolumes().FindByName(eTag("ram"));
    if (!ram)
        return;
    const uint8_t other = Profile(*m_entity[1 - i]).colliderId;
    const bool on = !entity.IsStatic() && !entity.IsSimulating() && m_ignores[i] && other != 255 &&
                    Profile(entity).useRamVolume.Test(other);
    ram->SetFlags(on ? kSolid : 0);
}

void eCollisionPair::FindHoleCandidates(int i)
{
    std::vector<Entity::eVolume*>& holes = Holes(i);
    holes.clear();
    const int j = 1 - i;
    for (const std::unique_ptr<Entity::eVolume>& volume : m_entity[i]->GetVolumes().Items()) {
        if (!(volume->GetFlags() & kHole))
            continue;
        TraceVolume::SurfaceResult nearest;
        const bool inside = PointInside(*volume, m_centre[j], nearest);
        if (inside || -nearest.depth <= m_radius[j])
            holes.push_back(volume.get());
    }
}

bool eCollisionPair::InHole(int i, Entity::eVolume& other)
{
    const std::vector<Entity::eVolume*>& holes = Holes(i);
    if (holes.empty())
        return false;
    std::vector<Vector3>& points = Points();
    points.clear();
    other.CollectPoints(points);
    for (const Vector3& point : points) {
        Entity::eVolume* container = nullptr;
        for (Entity::eVolume* hole : holes) {
            TraceVolume::SurfaceResult result;
            if (PointInside(*hole, point, result)) {
                container = hole;
                break;
            }
        }
        if (!container) {
            points.clear();
            return false;
        }
        m_container[i] = container;
    }
    points.clear();
    return true;
}

void eCollisionPair::Collide(Entity::eVolume& a, Entity::eVolume& b)
{
    Entity::eVolume* volume[2] = {&a, &b};
    m_volume[0] = &a;
    m_volume[1] = &b;
    for (int i = 0; i < 2; ++i) {
        m_container[i] = nullptr;
        Entity::eVolume& other = *volume[1 - i];
        if ((volume[i]->GetFlags() & kHoled) && InHole(i, other)) {
            Interaction::eInfo info(m_entity[1 - i]);
            info.SetVolume(&other);
            info.SetEffector(m_entity[i]);
            info.RaiseMappedEvent(eTag("in_hole"));
            if (Gone())
                return;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (!(volume[i]->GetFlags() & kReportTouch))
            continue;
        volume[i]->Overlap(m_entity[1 - i]);
        if (m_entity[i]->HasGameFlag(eGameEntity::FlagTouchReports))
            m_entity[i]->SendMessage(eGameEntity::MsgVolumeTouched, reinterpret_cast<intptr_t>(volume[i]),
                                     reinterpret_cast<intptr_t>(volume[1 - i]));
        if (Gone())
            return;
    }
    if (!(a.GetFlags() & kSolid) || !(b.GetFlags() & kSolid) || IsIgnoredPair(0, 1) || IsIgnoredPair(1, 0))
        return;
    const float speed = Vector3::Dot(m_relativeVelocity, m_normal);
    SendContactEvent(0, speed);
    if (!Gone())
        SendContactEvent(1, speed);
    if (Gone() || !(a.GetFlags() & kSolid) || !(b.GetFlags() & kSolid)) {
        m_crushed = true;
        return;
    }
    if (m_byVolume && Vector3::Dot(m_normal, m_direction) >= 0.0f)
        return;
    if (!m_entity[0]->IsSimulating() && !m_entity[1]->IsSimulating()) {
        const bool blocked0 = IsBlocking(0);
        const bool blocked1 = IsBlocking(1);
        if (blocked0 || blocked1)
            return;
    }
    bool takes[2];
    const bool was[2] = {m_entity[0]->IsSimulating(), m_entity[1]->IsSimulating()};
    for (int i = 0; i < 2; ++i) {
        takes[i] = !m_ignores[i] && m_entity[i]->StartSimulation(false, "Collide");
        // Starting may have run the entity's reactions: a side gone leaves no contact.
        if (Gone())
            return;
    }
    if (!takes[0] && !takes[1])
        return;
    // A driven actor that stays out of the simulation pushes the body it
    // woke: the body's mass slows its drive.
    for (int i = 0; i < 2; ++i)
        if (!takes[i] && takes[1 - i] && IsActor(*m_entity[i]))
            m_pushes[i] = true;
    // A side woken by a simulating one checks for rest when that one does:
    // out of step, each would wake the other as it stops, and a crate
    // dropped on a resting one would never come to rest.
    for (int i = 0; i < 2; ++i) {
        eRigidBody* woken = BodyOf(*m_entity[i]);
        const eRigidBody* waker = BodyOf(*m_entity[1 - i]);
        if (takes[i] && !was[i] && was[1 - i] && woken && waker)
            woken->FollowRestPhase(*waker);
    }
    m_touched = true;
    RegisterContacts(takes[0], takes[1]);
    for (int i = 0; i < 2; ++i) {
        eGameEntity& still = *m_entity[i];
        eGameEntity& resting = *m_entity[1 - i];
        eRigidBody* body = BodyOf(resting);
        if (!still.IsSimulating() && body && body->IsRestCheckArmed())
            still.AddRestingEntity(resting);
    }
}

void eCollisionPair::SendContactEvent(int i, float speed)
{
    Scene::Stats::eCause cause;
    const Scene::Stats::eCause* thrown =
        CollisionServices().throwableCause ? CollisionServices().throwableCause(*m_entity[i]) : nullptr;
    if (thrown) {
        // A thrown item strikes: the blow is its thrower's, made with it.
        cause.Assign(*thrown);
        cause.kind = Scene::Stats::DamageBlow;
    } else {
        cause.FromEntity(m_entity[i]);
        cause.kind = Scene::Stats::DamageCrush;
    }
    // Cleared afterwards, or back to the cause of an event this one runs in.
    const Scene::Stats::eCauseScope scope(cause);
    const int r = 1 - i;
    Interaction::eInfo info(m_entity[r]);
    info.SetVolume(m_volume[r]);
    info.SetEffector(m_entity[i]);
    info.SetData(speed);
    info.SetPosition(m_point);
    info.SetDirection(r == 1 ? -m_normal : m_normal);
    info.SetNormal(r == 1 ? m_normal : -m_normal);
    info.RaiseFixedEvent(Interaction::FixedContact);
}

bool eCollisionPair::IsBlocking(int i) const
{
    eGameEntity& entity = *m_entity[i];
    const Entity::eColliderProfile& profile = Profile(entity);
    if (!profile.blocking || entity.IsStatic() || !(profile.penetration * kMetre > m_depth) || m_ignores[i])
        return false;
    if (!(entity.GetVelocity().Length() < profile.speed * kKmhToUnits) || !IsActor(entity))
        return false;
    if (CollisionServices().chassisBlocked)
        CollisionServices().chassisBlocked(entity);
    return true;
}

bool eCollisionPair::IsIgnoredPair(int p, int q) const
{
    const eGameEntity& first = *m_entity[p];
    const eGameEntity& second = *m_entity[q];
    if (!IsActor(first) || !IsActor(second) || !HasTypeTag(second, "human"))
        return false;
    if (second.IsLinked())
        return true;
    // Own infantry is met only by a unit the player drives himself or one
    // thrown about by the simulation. A unit walking or driving on its
    // orders is not: its move steers round friends and waits for vehicles,
    // and a touch would throw both into the simulation, ending their orders.
    const bool driven = CollisionServices().directlyDriven && CollisionServices().directlyDriven(first);
    return !driven && !first.IsSimulating() && Relation(first, second) == 2;
}

void eCollisionPair::RegisterContacts(bool p0, bool p1)
{
    // Friction and restitution as on the ground: the larger friction and the
    // smaller restitution of the two materials (a volume without one takes
    // its entity's or the default material's).
    const Entity::eMaterial* ma = MaterialOf(*m_volume[0]);
    const Entity::eMaterial* mb = MaterialOf(*m_volume[1]);
    const float friction = std::max(ma ? ma->friction : 0.0f, mb ? mb->friction : 0.0f);
    const float restitution = std::min(ma ? ma->restitution : 0.0f, mb ? mb->restitution : 0.0f);
    eRigidBody* body[2] = {p0 ? BodyOf(*m_entity[0]) : nullptr, p1 ? BodyOf(*m_entity[1]) : nullptr};
    const bool takes[2] = {p0, p1};
    for (int k = 0; k < 2; ++k) {
        if (!takes[k] || !Profile(*m_entity[k]).pointCollider)
            continue;
        const int o = 1 - k;
        Entity::eVolume* against = m_volume[o];
        const bool inHole = (m_volume[o]->GetFlags() & kHoled) && m_container[k];
        if (inHole)
            against = m_container[k];
        std::vector<Vector3>& points = Points();
        points.clear();
        m_volume[k]->CollectPoints(points);
        // The approach of this side toward the other: a point collider at
        // rest under a falling body is met as well.
        const Vector3 velocity = k == 0 ? m_relativeVelocity * -1.0f : m_relativeVelocity;
        for (const Vector3& point : points) {
            TraceVolume::SurfaceResult result;
            const bool inside = PointInside(*against, point, result);
            if (inside == inHole)
                continue;
            const float depth = inHole ? -result.depth : result.depth;
            if (!(Vector3::Dot(velocity, result.direction) < 0.0f) || !body[k])
                continue;
            eRigidBody::AddContact(eRigidBody::Contact(body[k], body[o], point, result.direction, depth, friction,
                                                       restitution));
        }
        points.clear();
        if (inHole)
            return;
    }
    // The pair's own contact, its normal from B toward A. Two boxes meeting
    // face on face touch along the whole face: one point at the common point
    // would let the upper one tip over it, so each clipped corner is a
    // contact. A side that does not take part is the static world, which the
    // solver keeps second.
    TraceVolume::ManifoldPoint manifold[8];
    Vector3 normal = m_normal;
    int count = 0;
    const TraceVolume::eConvex* shapes[2] = {m_volume[0]->GetShape(), m_volume[1]->GetShape()};
    if (shapes[0] && shapes[1] && shapes[0]->GetKind() == TraceVolume::KindBox &&
        shapes[1]->GetKind() == TraceVolume::KindBox)
        count = TraceVolume::BoxManifold(*static_cast<const TraceVolume::eBox*>(shapes[0]),
                                         *static_cast<const TraceVolume::eBox*>(shapes[1]),
                                         m_volume[0]->GetWorldMatrix(), m_volume[1]->GetWorldMatrix(), m_normal,
                                         normal, manifold);
    if (count == 0) {
        manifold[0] = {m_point, m_depth};
        normal = m_normal;
        count = 1;
    }
    for (int i = 0; i < count; ++i) {
        const float depth = std::min(manifold[i].depth, kDepthCap);
        if (body[0])
            eRigidBody::AddContact(
                eRigidBody::Contact(body[0], body[1], manifold[i].point, normal, depth, friction, restitution));
        else if (body[1])
            eRigidBody::AddContact(
                eRigidBody::Contact(body[1], nullptr, manifold[i].point, normal * -1.0f, depth, friction, restitution));
    }
}

void eCollisionPair::SlowOnCrush(int i)
{
    eGameEntity& other = *m_entity[1 - i];
    if (HasTypeTag(*m_entity[i], "slow_on_crush") && IsActor(other) && CollisionServices().notifyChassis)
        CollisionServices().notifyChassis(other, 38);
}

// ---- the collision step's pair part

namespace {

// Entities without an id come last, as 0xffff.
uint16_t PairKey(const eGameEntity& entity)
{
    return uint16_t(entity.GetSlotId());
}

bool ListsPartner(const eSpatialArea& area, const eSpatialArea& partner)
{
    return std::any_of(area.m_contacts.begin(), area.m_contacts.end(),
                       [&partner](const eSpatialArea::Contact& c) { return c.partner == &partner; });
}

} // namespace

void CollideWithNeighbours(eGameEntity& entity)
{
    struct eNeighbour
    {
        eRefPtr<eGameEntity> entity;
        bool marked;
    };
    // Held: an event of one pair may destroy a neighbour or the entity itself.
    std::vector<eNeighbour> neighbours;
    eRefPtr<eGameEntity> self(&entity);
    const eSpatialArea& own = entity.GetBodyZone().registration;
    const uint16_t ownKey = PairKey(entity);
    for (const eSpatialArea::Contact& contact : own.m_contacts) {
        if (!contact.partner || !contact.partner->m_owner)
            continue;
        eGameEntity* other = static_cast<eGameEntity*>(contact.partner->m_owner);
        const bool known = std::any_of(neighbours.begin(), neighbours.end(),
                                       [other](const eNeighbour& n) { return n.entity.Get() == other; });
        if (known)
            continue;
        // Which of two entities that list each other runs their pair goes by
        // their ids, not by the storage's order of the contact (a loaded
        // game registers the areas in another order): the lower id's step
        // runs it. A contact listed on one side only is run from that side.
        const uint16_t otherKey = PairKey(*other);
        bool marked = contact.reportedToPartner != 0;
        if (otherKey != ownKey)
            marked = ListsPartner(*contact.partner, own) && otherKey < ownKey;
        neighbours.push_back({eRefPtr<eGameEntity>(other), marked});
    }
    // The storage lists the contacts in the order they began, which a
    // loaded game does not keep: the pairs run in the order of the ids.
    std::stable_sort(neighbours.begin(), neighbours.end(), [](const eNeighbour& a, const eNeighbour& b) {
        return PairKey(*a.entity) < PairKey(*b.entity);
    });
    for (const eNeighbour& neighbour : neighbours) {
        if (entity.IsDead() || entity.HasFlag(eEntity::FlagFinalized))
            return;
        eGameEntity& other = *neighbour.entity;
        if (!eCollisionPair::Admits(entity, other, neighbour.marked))
            continue;
        eCollisionPair pair(entity, other);
        pair.Run();
    }
}

} // namespace Physics
