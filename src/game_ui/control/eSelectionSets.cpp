/*
 * Holds a set of entities as soft links and changes it by screen box, by screen point or one
 * entity at a time. CanSelect filters the candidates, SelectEntity may replace a structure's part
 * with its owner, and Select edits the member list and reports through OnChanged. Operations on
 * many members switch m_notify off while they work, so that listeners get one event instead of one
 * per entity. Links can empty at any time, so readers test them, and Purge, run on every quant
 * event, removes the dead ones. Members are addressed by index, and an index holds only until the
 * next removal.
 */
#include "game_ui/control/eSelectionSets.h"
#include "scene/eSceneState.h"

#include "core/eEventMessage.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "entity/extenders/eStructureExtenders.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eCommandUnits.h"
#include "geometry/eBox.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "scene/battle/eSceneQueries.h"
#include "units/actor/eActor.h"
#include "visuals/eShapeMesh.h"

#include <algorithm>
#include <cmath>

namespace SceneEditor {

namespace {

constexpr int32_t kEventSceneReset = 1013;
constexpr int32_t kEventQuant = 1023;
constexpr uint32_t kFogKindBit = 0x200000;
constexpr int32_t kMessageMoved = 9;
// Trace mask of the point selection: entity areas of the pick class.
constexpr uint32_t kPickMask = 8194;
constexpr int kDebugLayer = 4;
constexpr uint32_t kDebugColour1 = 0xff00ff00u;
constexpr uint32_t kDebugColour2 = 0xffffff00u;

// The low two bits of the flags give a kind from 0 to 3, which CanSelect and Purge compare with
// their filters.
int EntityKind(const eEntity& entity)
{
    return int(entity.GetFlags() & 0x3u);
}

// This is an equality, not the bit test used elsewhere in the file: a kind with further bits set
// is not plain.
bool IsPlainGameEntity(const eEntity& entity)
{
    return entity.GetKind() == eEntity::KindGameEntity;
}

// The bounds are strict, so a point exactly on an edge is outside. Depth counts too: a point
// within the rectangle but outside the box's z range is refused.
bool InsideBox(const Vector3& p, const eScreenBox& box)
{
    return p.x > box.min.x && p.x < box.max.x && p.y > box.min.y && p.y < box.max.y && p.z > box.min.z &&
           p.z < box.max.z;
}

// Position and radius around it that holds the skeleton's box.
float BoundingRadius(eEntity& entity)
{
    Box3 box;
    eSkeleton* skeleton = entity.GetSkeleton();
    // Without a skeleton or a box the radius is 0, and callers have to cope with that: Paint
    // raises it, while the ray test then needs a hit on the position itself.
    if (!skeleton || !skeleton->GetBoundingBox(box, false))
        return 0.0f;
    const Vector3 centre = entity.GetPosition();
    float radius = 0.0f;
    // Bits 0, 1 and 2 of the counter pick the maximum of x, y and z, so corner 5 is max x, min y,
    // max z. The distance runs from the entity's position, not the box's middle, so an off-centre
    // box gives a larger radius.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 at((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                         (corner & 4) ? box.max.z : box.min.z);
        radius = std::max(radius, (at - centre).Length());
    }
    return radius;
}

// Finds the point of the segment nearest to the centre and compares squared distances. For a
// segment from (0,0,0) to (10,0,0) and a centre at (12,1,0), t is 1.2 and is clamped to 1; the
// nearest point is the end, the squared distance 5, so radius 3 meets and radius 2 does not.
bool RayMeetsSphere(const Vector3& start, const Vector3& end, const Vector3& centre, float radius)
{
    const Vector3 d = end - start;
    const float length2 = Vector3::Dot(d, d);
    // A segment of no length would divide by zero; t = 0 makes it a test of the start point.
    float t = length2 > 0.0f ? Vector3::Dot(centre - start, d) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vector3 nearest = start + d * t;
    return (centre - nearest).LengthSq() <= radius * radius;
}

} // namespace

// Climbs from carrier to carrier until an entity is not linked, is linked with kind 5 or has no
// carrier. An entity that rides on nothing is returned itself, and null gives null. The chain must
// not loop back on itself, or the climb would not end.
eGameEntity* TopCarrier(eGameEntity* entity)
{
    while (entity && entity->IsLinked() && entity->GetPlaceLink().GetKind() != 5) {
        eGameEntity* carrier = entity->GetCarrier();
        if (!carrier)
            break;
        entity = carrier;
    }
    return entity;
}

// The result is in the space of the view-projection matrix, with depth in z. Boxes passed to
// CollectInBox must be given in that same space.
Vector3 ProjectToScreen(const Vector3& world)
{
    const eCamera* camera = Render::CurrentCamera ? Render::CurrentCamera : &Render::PerspectiveCamera;
    return Matrix44::TransformCoord(world, camera->GetViewProjection());
}

// The reverse of ProjectToScreen: the same x and y at depths 0 and 1 give the two ends of the
// segment that SelectAt traces.
void ScreenRay(float x, float y, Vector3& start, Vector3& end)
{
    const eCamera* camera = Render::CurrentCamera ? Render::CurrentCamera : &Render::PerspectiveCamera;
    start = Matrix44::TransformCoord(Vector3(x, y, 0.0f), camera->GetInverseViewProjection());
    end = Matrix44::TransformCoord(Vector3(x, y, 1.0f), camera->GetInverseViewProjection());
}

eSelectionEntity::eSelectionEntity()
{
    Subscribe(kEventSceneReset);
    Subscribe(kEventQuant);
}

eSelectionEntity::~eSelectionEntity()
{
    m_notify = false;
    m_members.clear();
}

// Returns true only when the set really changed: adding null or a present member, or removing an
// absent one, gives false and sends nothing. New members go to the end, so the indices follow the
// order of selection.
bool eSelectionEntity::Select(eEntity* entity, bool on)
{
    auto it = std::find_if(m_members.begin(), m_members.end(),
                           [entity](const SoftLink<eEntity>& link) { return link.Get() == entity; });
    if (on) {
        if (!entity || it != m_members.end())
            return false;
        m_members.emplace_back(entity);
        m_lastChanged = entity;
    } else {
        if (it == m_members.end())
            return false;
        m_lastChanged = entity;
        m_members.erase(it);
    }
    OnChanged(on);
    // m_lastChanged is meaningful only while OnChanged runs.
    m_lastChanged = nullptr;
    return true;
}

bool eSelectionEntity::Contains(const eEntity* entity) const
{
    // Null is refused first because an emptied link also compares equal to null.
    return entity && std::any_of(m_members.begin(), m_members.end(),
                                 [entity](const SoftLink<eEntity>& link) { return link.Get() == entity; });
}

void eSelectionEntity::OnChanged(bool on)
{
    m_changed = true;
    // On a removal the entity is forgotten before the event goes out, so through m_lastChanged a
    // listener can see only an added one.
    if (!on)
        m_lastChanged = nullptr;
    if (m_notify)
        Notify();
}

void eSelectionEntity::Notify()
{
    eEventMessage(kEventChanged).Send();
}

// An entity passes in three stages: it must be active, then satisfy the category rules unless
// SelectAnyGameEntity lifts them, then match a kind flag. Flags without any kind bit therefore
// select nothing.
bool eSelectionEntity::CanSelect(eEntity* entity, uint32_t flags) const
{
    if (!entity || !entity->HasFlag(eEntity::FlagActive) || entity->HasFlag(eEntity::FlagInactive))
        return false;
    eGameEntity* game = (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
    if (!(flags & SelectAnyGameEntity)) {
        if (game) {
            const bool landscape = Interface::HasTag(*game, "landscape");
            // With the invert flag only game entities tagged as landscape pass, without it only
            // those not tagged.
            if (landscape != ((flags & SelectInvertLandscape) != 0))
                return false;
            if (IsPlainGameEntity(*game))
                return false;
            // A patch that has cut or refitted the terrain's mesh is ground now.
            if (Entity::eLandPatchExtender::IsMeshApplied(game))
                return false;
        }
        if (eActor* actor = eActor::Cast(entity)) {
            const bool tagged = actor->HasFlag(Actor::AbleSelect);
            // The two flags admit tagged and untagged actors separately. With both set every actor
            // passes this step, with neither none does; entities that are not actors are not
            // touched by it.
            if (!(flags & SelectWithSelectFlag) && tagged)
                return false;
            if (!(flags & SelectWithoutSelectFlag) && !tagged)
                return false;
        }
    } else if (!game) {
        return false;
    }
    const int kind = EntityKind(*entity);
    // Kind 0 needs the extra flag bit as well, and kind 3 is never accepted.
    return ((flags & SelectKind1) && kind == 1) || ((flags & SelectKind2) && kind == 2) ||
           ((flags & SelectKind0Fog) && kind == 0 && entity->HasFlag(kFogKindBit));
}

bool eSelectionEntity::SelectEntity(eEntity* entity, bool on, uint32_t flags)
{
    if ((flags & SelectStructureOwner) && entity && (entity->GetKind() & eEntity::KindGameEntity))
        if (Entity::eStructureBone* part = Entity::eStructureBone::OfEntity(entity))
            if (eGameEntity* owner = part->GetRoot()) {
                // Only a replacement owner is checked here; any other entity must have been
                // filtered by the caller. A refused owner ends the call, with no falling back to
                // the part.
                if (!CanSelect(owner, flags))
                    return false;
                entity = owner;
            }
    return Select(entity, on);
}

// Tests each entity by its own points but collects the carrier it stands on, so a box around a
// passenger yields the vehicle.
void eSelectionEntity::CollectInBox(std::vector<eEntity*>& out, const eScreenBox& box, uint32_t flags) const
{
    std::vector<eEntity*> entities;
    if (Entity::EntityServices().sceneEntities)
        Entity::EntityServices().sceneEntities(entities);
    std::vector<Vector3> points;
    for (eEntity* entity : entities) {
        if (!CanSelect(entity, flags))
            continue;
        eEntity* standing = entity;
        if (entity->GetKind() & eEntity::KindGameEntity) {
            eGameEntity* top = TopCarrier(static_cast<eGameEntity*>(entity));
            // The carrier must pass the filter too; otherwise the passenger is left out instead of
            // being collected alone.
            if (top != entity && !CanSelect(top, flags))
                continue;
            standing = top;
        }
        // Several passengers share one carrier, which must appear once. Checking before the
        // projections also saves their cost.
        if (std::find(out.begin(), out.end(), standing) != out.end())
            continue;
        bool inside = false;
        if (entity->GetKind() & eEntity::KindGameEntity) {
            static_cast<eGameEntity*>(entity)->GetVolumes().CollectPoints(-1, points);
            // One volume point inside is enough, so an entity that is only partly in the box
            // counts.
            for (const Vector3& point : points)
                if (InsideBox(ProjectToScreen(point), box)) {
                    inside = true;
                    break;
                }
        }
        // The position decides for entities that are not game entities and for those with no
        // volume point in the box.
        if (!inside)
            inside = InsideBox(ProjectToScreen(entity->GetPosition()), box);
        points.clear();
        if (inside)
            out.push_back(standing);
    }
}

// Adds to the present selection without clearing it. The event is sent once at the end, even if
// nothing was found.
void eSelectionEntity::SelectInBox(const eScreenBox& box, uint32_t flags)
{
    const bool notify = m_notify;
    m_notify = false;
    std::vector<eEntity*> found;
    CollectInBox(found, box, flags);
    for (eEntity* entity : found)
        SelectEntity(entity, true, flags);
    m_notify = notify;
    Notify();
    Update();
}

void eSelectionEntity::SelectAt(float x, float y, uint32_t flags)
{
    Vector3 start, end;
    ScreenRay(x, y, start, end);
    eEntity* found = nullptr;
    std::vector<Scene::eTraceHit> hits;
    // Only the first hit is considered. If the filter refuses it, the search goes on with the
    // bounding spheres, not with the hits behind it.
    if (Scene::TestSegment(start, end, kPickMask, &hits, nullptr) && !hits.empty() && hits.front().entity &&
        CanSelect(hits.front().entity, flags))
        found = hits.front().entity;
    if (!found) {
        std::vector<eEntity*> entities;
        if (Entity::EntityServices().sceneEntities)
            Entity::EntityServices().sceneEntities(entities);
        // The first match in scene order wins, not the one nearest to the camera.
        for (eEntity* entity : entities)
            if (CanSelect(entity, flags) && RayMeetsSphere(start, end, entity->GetPosition(), BoundingRadius(*entity))) {
                found = entity;
                break;
            }
    }
    if (found)
        SelectEntity(found, !Contains(found), flags);
    Update();
}

void eSelectionEntity::Clear()
{
    const bool had = !m_members.empty();
    const bool notify = m_notify;
    m_notify = false;
    // Each round removes one entry, so the loop ends. Live members go through Select so that
    // OnChanged runs for them; an emptied link has no entity to report and is simply popped.
    // Working from the back avoids shifting the rest.
    while (!m_members.empty()) {
        const SoftLink<eEntity>& last = m_members.back();
        if (last.Get())
            Select(last.Get(), false);
        else
            m_members.pop_back();
    }
    m_notify = notify;
    if (had && m_notify) {
        Notify();
        Update();
    }
}

// Rebuilds the list from a swapped-out copy, keeping the order of the survivors. OnChanged is not
// called for the dropped ones; a single event covers them all.
void eSelectionEntity::Purge()
{
    m_purge = false;
    m_changed = false;
    std::vector<SoftLink<eEntity>> scratch;
    scratch.swap(m_members);
    bool dropped = false;
    for (SoftLink<eEntity>& link : scratch) {
        eEntity* entity = link.Get();
        const int filter = Scene::GetEntityKindFilter();
        const int kind = entity ? EntityKind(*entity) : 0;
        // A filter of 1 or 2 drops members of another kind but spares kind 0: with filter 1, kind
        // 2 goes while kinds 0 and 1 stay. Other filter values drop nobody by kind.
        if (!entity || !entity->HasFlag(eEntity::FlagActive) ||
            ((filter == 1 || filter == 2) && kind != 0 && kind != filter)) {
            dropped = true;
            continue;
        }
        m_members.push_back(std::move(link));
    }
    if (dropped)
        Notify();
}

void eSelectionEntity::Update()
{
    Purge();
}

void eSelectionEntity::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneReset)
        Clear();
    else if (message.id == kEventQuant)
        Update();
}

void eSelectionEntity::Paint(Render::ePipeline* context)
{
    if (m_purge)
        Update();
    for (const SoftLink<eEntity>& link : m_members) {
        eEntity* entity = link.Get();
        if (!entity)
            continue;
        eActor* actor = eActor::Cast(entity);
        const bool tagged = actor && actor->HasFlag(Actor::AbleSelect);
        float radius = BoundingRadius(*entity);
        // Keeps a visible ring around untagged entities whose radius is small or 0.
        if (!tagged)
            radius = std::max(radius, 20.0f);
        const Vector3 centre = entity->GetPosition() + Vector3(0.0f, 0.0f, 5.0f);
        const uint32_t colour = tagged ? kDebugColour1 : kDebugColour2;
        constexpr int kSegments = 24;
        // Each of the 24 segments spans 15 degrees, and the last one ends at the full turn, which
        // closes the ring.
        for (int i = 0; i < kSegments; ++i) {
            const float a0 = 6.2831853f * float(i) / kSegments, a1 = 6.2831853f * float(i + 1) / kSegments;
            eShapeMesh::DrawLine(context, centre + Vector3(std::cos(a0), std::sin(a0), 0.0f) * radius,
                                 centre + Vector3(std::cos(a1), std::sin(a1), 0.0f) * radius, colour, kDebugLayer);
        }
        // Shows the heading along the placement's X axis. At twice the radius, the line reaches
        // beyond the ring when the axis has unit length.
        eShapeMesh::DrawLine(context, centre, centre + entity->GetPlacement().X * (2.0f * radius), colour, kDebugLayer);
    }
}

void eSelectionEntity::DeleteSelected()
{
    const bool notify = m_notify;
    m_notify = false;
    // Works on a copy, because destroying an entity or handling its message may change m_members
    // during the loop.
    std::vector<SoftLink<eEntity>> members = m_members;
    for (const SoftLink<eEntity>& link : members) {
        eEntity* entity = link.Get();
        if (!entity)
            continue;
        // The message carries the actor's bare address, so it must be sent while the actor still
        // exists.
        if (eActor* actor = eActor::Cast(entity))
            eEventMessage(1066, reinterpret_cast<intptr_t>(actor)).Send();
        // The link is read again because a handler of the message may already have removed the
        // entity.
        if (link.Get())
            link.Get()->Destroy(1);
    }
    m_members.clear();
    m_notify = notify;
    Notify();
    Update();
}

void eSelectionEntity::SetTransform(size_t index, int flag)
{
    (void)flag;
    eEntity* entity = Get(index);
    if (!entity)
        return;
    Matrix34 placement;
    // Transforms pair with members by index, so both lists must be in the same order. Without a
    // matching entry the default-constructed matrix is applied.
    if (m_transforms && index < m_transforms->size())
        placement = (*m_transforms)[index];
    entity->Placement() = placement;
    entity->UpdatePlacementAll();
    entity->SendMessage(kMessageMoved);
}

Vector3 eSelectionEntity::GetPosition(size_t index) const
{
    eEntity* entity = Get(index);
    return entity ? entity->GetPosition() : Vector3{0.0f, 0.0f, 0.0f};
}

// Turns the three axes about the world's vertical by an angle in radians and leaves the position
// alone. At a quarter turn, c is 0 and s is 1, so an axis (1,0,0) becomes (0,1,0).
void eSelectionEntity::Rotate(size_t index, float angle)
{
    eEntity* entity = Get(index);
    if (!entity)
        return;
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix34& m = entity->Placement();
    for (Vector3* axis : {&m.X, &m.Y, &m.Z}) {
        // Both results are computed from the old x and y before either is stored; writing x first
        // would spoil y.
        const float x = axis->x * c - axis->y * s;
        const float y = axis->x * s + axis->y * c;
        axis->x = x;
        axis->y = y;
    }
    entity->UpdatePlacement(2, 0);
    entity->SendMessage(kMessageMoved);
}

SoftLinkable* eSelectionEntity::GetLinkable(size_t index) const
{
    return Get(index);
}

// An index past the end and an emptied link both give null, so callers need only one test.
eEntity* eSelectionEntity::Get(size_t index) const
{
    return index < m_members.size() ? m_members[index].Get() : nullptr;
}

eGameEntity* eSelectionEntity::GetGameEntity(size_t index) const
{
    eEntity* entity = Get(index);
    return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

eActor* eSelectionEntity::GetActor(size_t index) const
{
    // Get may return null here, so Cast has to accept it.
    return eActor::Cast(Get(index));
}

// Skips CanSelect: any game entity is taken whatever its state or tags, and anything else is
// ignored silently.
void eSelectionEntity::SelectObject(eEntity* object, bool on)
{
    if (object && (object->GetKind() & eEntity::KindGameEntity))
        Select(object, on);
}

} // namespace SceneEditor
