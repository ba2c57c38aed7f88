/*
 * Operates on whole entities from outside their class: searches for free ground, tests tags and
 * links, attaches and switches views, starts physics, clones, refits decals and swaps skeletons.
 * Clones go through a spawn request and are then completed with occupants, actor state and texture
 * modifications. A skeleton swap detaches what hangs on the old skeleton, replaces it and attaches
 * the same things again. Spatial queries fill static lists that are reused from call to call, so
 * those functions must not run inside themselves. Registration installs four callbacks through
 * which other modules reach this code.
 */
#include "entity/eEntityFunctions.h"

#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eView.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eLogStream.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPropertyPath.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "entity/physics/ePhysics.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/eZoneShapes.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eBox.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "geometry/spatial/eViewPyramid.h"
#include "io/eResourceName.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneState.h"
#include "visuals/eDecalView.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMeshServices.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Entity {

namespace {

// What the free-place search tests at each point.
struct eFreePlaceTest
{
    // The exclusion circle: a place whose box comes closer to center than radius is refused.
    Vector3 center;
    float radius = 0.0f;
    // The entity being placed; its own zones never block it.
    eGameEntity* entity = nullptr;
    bool actor = false;
    bool obstacle = false;
    // Borrowed from the entity's zone. The world shape next to it is an owned copy that each test
    // moves, so the zone's own world shape stays untouched.
    const eBoundingObject* local = nullptr;
    std::unique_ptr<eBoundingObject> world;
    // Distance between neighbouring points of the search grid.
    float step = 0.0f;
};

std::vector<eSpatialArea*>& Found()
{
    // Kept between calls to reuse its memory. Blocked clears it before each query, and the
    // pointers left in it afterwards must not be used.
    static std::vector<eSpatialArea*> list;
    return list;
}

float EnclosingRadius(const eBoundingObject& shape, bool sphere)
{
    // The result is half the diagonal of the shape's box, with the height counted only for a
    // sphere. A box of 6 by 8 by 24 has halves 3, 4 and 12, which gives 5 flat and 13 as a sphere.
    eBoundingBox3 box;
    shape.GetBox3(box);
    const Vector3 half = (box.max - box.min) * 0.5f;
    return std::sqrt(half.x * half.x + half.y * half.y + (sphere ? half.z * half.z : 0.0f));
}

// Another entity's zone meets the footprint in the storage. The storage
// lists a body box by its cell, so each listed zone's own box decides.
bool Blocked(eSpatialStorage* storage, eBoundingObject& shape, uint32_t type, uint32_t filter, const eGameEntity* self)
{
    // Without a storage nothing can be in the way, so the place counts as free.
    if (!storage)
        return false;
    std::vector<eSpatialArea*>& found = Found();
    found.clear();
    eSpatialArea probe(storage, &shape, type, filter);
    probe.QueryIntersecting(found);
    for (const eSpatialArea* area : found)
        if (area->m_owner != self && SpatialShapes::Meet(area->m_object, &shape))
            return true;
    return false;
}

bool IsFree(eFreePlaceTest& test, const Vector3& point)
{
    // Every test below reads the world shape, so it has to be moved to the point first.
    MoveBoundingObject(*test.local, point, *test.world);
    // Measures from the centre to the nearest edge of the box, with 0 on an axis where the centre
    // lies within the box. For centre (0, 0), radius 5 and a box from x 3 to 7 and y -1 to 1, dx
    // is 3 and dy is 0; 9 is below 25, so the place is refused. A distance of exactly 5 would
    // pass.
    if (test.radius > 0.00001f) {
        eBoundingBox3 box;
        test.world->GetBox3(box);
        const float dx = std::fmax(std::fmax(box.min.x - test.center.x, test.center.x - box.max.x), 0.0f);
        const float dy = std::fmax(std::fmax(box.min.y - test.center.y, test.center.y - box.max.y), 0.0f);
        if (dx * dx + dy * dy < test.radius * test.radius)
            return false;
    }
    // An entity with an obstacle zone is tested against storage 1, and an actor among them also
    // needs its chassis to accept the point. Everything else is tested against the bodies in
    // storage 0.
    if (test.obstacle) {
        if (Blocked(Scene::GetSpatialStorage(1), *test.world, 128, 64, test.entity))
            return false;
        return !test.actor || ChassisAccepts(*test.entity, point);
    }
    return !Blocked(Scene::GetSpatialStorage(0), *test.world, 0, eGameEntity::KindBody, test.entity);
}

} // namespace

bool FindFreePlace(eEntity& entity, Vector3& point, float exclusionRadius)
{
    // The given point is tried first, then 50 square rings around it, nearest ring first, and the
    // first free point wins. The caller's point changes only when a ring point is taken; a given
    // point that is already free keeps its height as well.
    if (!(entity.GetKind() & eEntity::KindGameEntity))
        return false;
    eGameEntity& game = static_cast<eGameEntity&>(entity);
    eFreePlaceTest test;
    test.center = point;
    test.radius = exclusionRadius;
    test.entity = &game;
    test.actor = (entity.GetKind() & eEntity::KindActor) != 0;
    eGameEntity::eZone* obstacle = game.FindObstacleZone();
    const bool vehicle = EntityServices().isVehicle && EntityServices().isVehicle(entity);
    // A vehicle uses its body shape even when it has an obstacle zone. It is still tested as an
    // obstacle, because that flag depends on the zone alone.
    eGameEntity::eZone& zone = (obstacle && !vehicle) ? *obstacle : game.GetBodyZone();
    test.obstacle = obstacle != nullptr;
    test.local = zone.GetLocalShape();
    if (!test.local)
        return false;
    const eBoundingObject* world = zone.GetWorldShape();
    // The clone only provides a shape object to move; IsFree sets its place before each test.
    test.world = world ? world->Clone() : test.local->Clone();
    test.step = EnclosingRadius(*test.local, !obstacle || vehicle);

    if (IsFree(test, point))
        return true;
    const float x0 = point.x, y0 = point.y, s = test.step;
    // With no step every ring would fall on the starting point, which has just failed.
    if (s <= 0.0f)
        return false;
    // Ring n takes the two sides at x0 - n*s and x0 + n*s without their corners, then the two
    // sides in y with them, so no point is tried twice. Ring 1 has 2 + 6 = 8 points and ring n has
    // 8n, which makes 10200 tests when all 50 rings fail.
    for (int n = 1; n <= 50; ++n) {
        for (int i = -(n - 1); i <= n - 1; ++i) {
            const float y = y0 + float(i) * s;
            for (float x : {x0 - float(n) * s, x0 + float(n) * s}) {
                if (IsFree(test, Vector3(x, y, 0.0f))) {
                    // A ring point is returned with height 0, whatever height came in.
                    point = Vector3(x, y, 0.0f);
                    return true;
                }
            }
        }
        for (int i = -n; i <= n; ++i) {
            const float x = x0 + float(i) * s;
            for (float y : {y0 - float(n) * s, y0 + float(n) * s}) {
                if (IsFree(test, Vector3(x, y, 0.0f))) {
                    point = Vector3(x, y, 0.0f);
                    return true;
                }
            }
        }
    }
    return false;
}

bool HasKindTag(const eEntity* entity, const eTag& tag)
{
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return false;
    const eGameEntity& game = *static_cast<const eGameEntity*>(entity);
    // A tag counts whether the entity carries it itself or its generic lists it among the props.
    // The generic is read only after HasGeneric has confirmed there is one.
    return game.GetTags().Contains(tag) || (game.HasGeneric() && game.GetGeneric().props.Contains(tag));
}

bool IsDestroyed(const eEntity* entity)
{
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return false;
    static const eTag destroyed("destroyed");
    if (static_cast<const eGameEntity*>(entity)->GetTags().Contains(destroyed))
        return true;
    if (!(entity->GetKind() & eEntity::KindActor))
        return false;
    // An actor without the tag is still destroyed when either component says so: state 2 is enough
    // alone, state 1 only together with the partless flag. The flag starts as false for each
    // component, so one cannot affect the other.
    for (const char* name : {"body", "turret"}) {
        bool partless = false;
        const int state = ComponentState(*entity, name, partless);
        if (state == 2 || (state == 1 && partless))
            return true;
    }
    return false;
}


// ---- bones and views

void SetBoneVisible(eEntity* entity, const eTag& name, bool visible)
{
    // A null entity, a missing skeleton and an unknown bone name all end without a message.
    eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
    eBone* bone = skeleton ? skeleton->FindBone(name) : nullptr;
    if (bone)
        bone->SetVisibilityRecursive(visible);
}

bool AreLinked(const eEntity* a, const eEntity* b)
{
    if (!a || !b)
        return false;
    // Climbs the carrier chain, so a link through several carriers counts. Two entities on the
    // same carrier are not linked by this test, and neither is an entity with itself.
    auto carries = [](const eEntity* carrier, const eEntity* entity) {
        if (!(entity->GetKind() & eEntity::KindGameEntity))
            return false;
        for (const eGameEntity* up = static_cast<const eGameEntity*>(entity)->GetCarrier(); up; up = up->GetCarrier())
            if (up == carrier)
                return true;
        return false;
    };
    return carries(a, b) || carries(b, a);
}

void AddView(eEntity* entity, const std::string& definition, const eTag& viewName, const eTag& boneName)
{
    eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
    eBone* bone = skeleton ? skeleton->FindBone(boneName) : nullptr;
    if (!bone)
        return;
    std::string name = definition;
    IO::NormalizePath(name);
    const eEntity* prototype = FindRawEntity(name);
    // The raw prototype's skeleton only serves as the source; the entity receives copies of its
    // views, and the prototype keeps its own.
    eSkeleton* source = prototype ? prototype->GetSkeleton() : nullptr;
    if (!source)
        return;
    // Gathered first: the source tree is never the one being attached to, but
    // the entity's own definition may be the source.
    std::vector<eView*> views;
    source->ForEachView(-1, [&views](eView& view) {
        switch (view.GetType()) {
        case eView::TypeSprite:
        case eView::TypeParticle:
        case eView::TypeLight:
        case eView::TypePoly:
            views.push_back(&view);
            break;
        default:
            break;
        }
    });
    for (eView* view : views) {
        eView* instance = static_cast<eView*>(view->Acquire(eResource::AcquireCopy));
        if (!instance)
            continue;
        // Each copy gets the same name, so a later ProcessView with that name addresses them as
        // one group.
        instance->SetName(viewName);
        bone->AttachView(instance, 0, 1);
    }
}

void ProcessView(eEntity* entity, int action, const eTag& viewName, const eTag& boneName)
{
    eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
    if (!skeleton)
        return;
    // The skeleton is itself the root bone, so an empty bone name selects the whole tree.
    eBone* bone = boneName.IsEmpty() ? skeleton : skeleton->FindBone(boneName);
    if (!bone) {
        Core::LogWarning("eEntityFunctions", __LINE__,
                         Core::format("bone %1% not present in entity %2%") % boneName.CStr() %
                             eEntity::GetDebugName(entity));
        return;
    }
    // Rejected before the walk, so a bad action is reported once and not for each view. The range
    // test relies on ViewStart being the lowest action and ViewHide the highest.
    if (action < ViewStart || action > ViewHide) {
        Core::LogWarning("eEntityFunctions", __LINE__,
                         Core::format("Unimplemented ProcessView() action = %1%") % action);
        return;
    }
    eSkeleton::ForEachViewBelow(*bone, -1, [&](eView& view) {
        // An empty view name matches every view below the bone.
        if (!viewName.IsEmpty() && view.GetName() != viewName)
            return;
        switch (action) {
        case ViewStart:
            view.SetShown(eView::RequestShow | eView::RequestRestart);
            break;
        case ViewStopRestart:
            view.SetShown(eView::RequestHide | eView::RequestRestart);
            break;
        case ViewStop:
            view.SetShown(eView::RequestHide);
            break;
        case ViewShow:
        case ViewHide:
            // Hiding is a flag separate from the start and stop requests. The look is marked as
            // changed only when the flag really flips, so repeated calls cost nothing further.
            if (view.HasFlag(eView::FlagHidden) != (action == ViewHide)) {
                view.SetFlag(eView::FlagHidden, action == ViewHide);
                view.MarkLookChanged();
            }
            break;
        }
    });
}

// ---- forces

bool ImpulsiveForce(eEntity* entity, const Vector3& point, const Vector3& impulse)
{
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return false;
    eGameEntity& game = static_cast<eGameEntity&>(*entity);
    if (!game.StartSimulation(false, "API:ImpulsiveForce"))
        return false;
    // A point at the origin is reported, but the impulse is still applied.
    if (std::fabs(point.x) <= 0.00001f && std::fabs(point.y) <= 0.00001f && std::fabs(point.z) <= 0.00001f) {
        Core::eLogStream log(1);
        log << "impulse point for " << eEntity::GetDebugName(entity) << " is zero";
        log.EndLine();
    }
    // 20 world units a metre over 1000 milliseconds a second.
    if (Physics::eBodySimulator* body = game.GetSimulator())
        body->ApplyImpulse(point, impulse * 0.02f);
    // True says that the simulation started, even if there was no simulator to take the impulse.
    return true;
}

void Falldown(eEntity* entity)
{
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return;
    eGameEntity& game = static_cast<eGameEntity&>(*entity);
    // A body already in motion keeps its motion, and a linked entity stays with its carrier.
    if (game.IsSimulating() || game.IsLinked())
        return;
    if ((entity->GetKind() & eEntity::KindActor) && ChassisRefusesFall(*entity))
        return;
    // Humans never enter the simulation here. Bit 0 of the vitality state selects a new placement;
    // otherwise the interaction tables answer the "falldown" event. Without vitality or its
    // service the state is 0, which leads to the event.
    if (entity->GetKind() & eEntity::KindHuman) {
        const eExtender* vitality = GetVitality(&game);
        const uint32_t state =
            vitality && GameEntityServices().vitalityState ? GameEntityServices().vitalityState(*vitality) : 0;
        if (state & 1u) {
            entity->SetTransform(nullptr, nullptr);
            entity->UpdatePlacement(3, 0);
        } else {
            Interaction::eInfo(&game).RaiseMappedEvent("falldown");
        }
        return;
    }
    if (!game.StartSimulation(false, "Entity::Falldown"))
        return;
    // The three draws are separate statements in a fixed order: y, x, then speed. As arguments of
    // one call their order would be up to the compiler, and the same random sequence could give a
    // different spin.
    const float y = XRnd::Symmetric("rnd:e.falld.sim");
    const float x = XRnd::Symmetric("rnd:e.falld.sim");
    // Scales the draw to degrees a second: 8388608 would give 15, and 4194304 gives 7.5.
    const float speed = float(XRnd::Draw("rnd:e.falld.sim")) * 15.0f / 8388608.0f;
    Vector3 axis(x, y, 0.0f);
    // The axis lies flat in the ground plane and is stretched to the drawn speed. If both draws
    // are zero it stays zero, which avoids a division by zero and gives no spin.
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y);
    if (length > 0.0f)
        axis = axis * (speed / length);
    // Degrees a second to radians a millisecond.
    const float toRadiansPerMs = 3.14159265358979f / 180.0f / 1000.0f;
    // A speed of 7.5 degrees a second arrives here as about 0.00013 radians a millisecond.
    if (Physics::eBodySimulator* body = game.GetSimulator())
        body->SetAngularVelocity(axis * toRadiansPerMs);
}

// ---- cloning

eEntity* Clone(eEntity& entity, const Vector3& position)
{
    // The live entity serves as both prototype and source, and the X axis of its placement gives
    // the copy's direction.
    eEntitySpawn request;
    request.SetPrototype(&entity)
        .SetSource(&entity, true)
        .SetPosition(position)
        .SetDirection(entity.GetPlacement().X);
    // The request carries the entity's own definition name for reports.
    request.SetDefinition(entity.GetDefinitionName());
    eEntity* copy = request.Spawn();
    if (!copy)
        return nullptr;
    if ((entity.GetKind() & eEntity::KindGameEntity) && (copy->GetKind() & eEntity::KindGameEntity)) {
        eGameEntity& original = static_cast<eGameEntity&>(entity);
        eGameEntity& clone = static_cast<eGameEntity&>(*copy);
        // Read by index: the clone's own links never touch the original's list.
        const size_t places = original.GetPlacer().GetPlaces().size();
        for (size_t i = 0; i < places; ++i) {
            eGameEntity* occupant = original.GetPlacer().GetPlaces()[i].occupant;
            // An entity listed as its own occupant has to be skipped, or the recursion below would
            // never end.
            if (!occupant || occupant == &original)
                continue;
            // The occupant is cloned with its own occupants where it stands, then linked into the
            // place with the same index, so nested loads are repeated level by level.
            eEntity* occupantCopy = Clone(*occupant, occupant->GetPosition());
            if (occupantCopy && (occupantCopy->GetKind() & eEntity::KindGameEntity) &&
                i < clone.GetPlacer().GetPlaces().size())
                clone.GetPlacer().LinkToPlace(static_cast<eGameEntity*>(occupantCopy), int(i));
        }
    }
    if ((entity.GetKind() & eEntity::KindActor) && EntityServices().cloneActorState)
        EntityServices().cloneActorState(entity, *copy);
    if (entity.GetSkeleton() && copy->GetSkeleton())
        copy->GetSkeleton()->ApplyTexModList(entity.GetSkeleton()->GetAppliedTexMods());
    // An occupant that could not be cloned does not fail the whole: the copy is returned all the
    // same.
    return copy;
}

eEntity* CloneNearby(eEntity& entity)
{
    Vector3 point = entity.GetPosition();
    // The search accepts only game entities, so any other kind gives null here.
    if (!FindFreePlace(entity, point, 0.0f))
        return nullptr;
    eEntity* copy = Clone(entity, point);
    return copy && (copy->GetKind() & eEntity::KindGameEntity) ? copy : nullptr;
}

// ---- decals

namespace {

// This list and the next serve RefitViewsInArea, which empties them before use and again when
// done, so no pointer to an entity or view object is kept between calls.
std::vector<eEntity*>& Collected()
{
    static std::vector<eEntity*> list;
    return list;
}

std::vector<SpatialPyramid::eViewObject*>& FiledInArea()
{
    static std::vector<SpatialPyramid::eViewObject*> list;
    return list;
}

bool ViewBoxMeets(eEntity& entity, const eBoundingArea& area)
{
    eSkeleton* skeleton = entity.GetSkeleton();
    if (!skeleton)
        return false;
    const Box3& box = skeleton->GetViewBox();
    // A minimum above the maximum marks an empty box, which meets no area.
    if (box.min.x > box.max.x || box.min.y > box.max.y)
        return false;
    // Height is dropped: an entity far above the area still meets it if its outline does.
    const eBoundingBox2 flat(Vector2(box.min.x, box.min.y), Vector2(box.max.x, box.max.y));
    return eBoundingArea::Intersect(flat.GetType(), flat, area.GetType(), area);
}

void RefitFromMeshes(const Box3& box)
{
    // Adapts the box handed over by the mesh service to the flat area that the refit works on.
    RefitViewsInArea(Box2(Vector2(box.min.x, box.min.y), Vector2(box.max.x, box.max.y)));
}

} // namespace

int RefitViewsInArea(const Box2& area)
{
    // Outside a loaded scene nothing is refitted and the count is 0.
    if (Scene::GetLifeState() != Scene::Loaded)
        return 0;
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    // Has to come before the query, which would otherwise read the pyramid without its pending
    // changes.
    pyramid.UpdateChanged(false);
    // The pyramid takes a volume, so the flat area is stretched from -10000 to 10000 in height.
    const Box3 tall(Vector3(area.min.x, area.min.y, -10000.0f), Vector3(area.max.x, area.max.y, 10000.0f));
    std::vector<SpatialPyramid::eViewObject*>& found = FiledInArea();
    found.clear();
    pyramid.Query(tall, found);
    std::vector<eEntity*>& collected = Collected();
    collected.clear();
    const eBoundingBox2 flat(area);
    for (SpatialPyramid::eViewObject* object : found) {
        const eSkeleton* skeleton = dynamic_cast<const eSkeleton*>(object);
        // A skeleton without an owner is dropped. The comparison below also drops one that its
        // owner has since replaced, which keeps an entity from being collected through an old
        // skeleton.
        eEntity* entity = skeleton ? skeleton->GetOwner() : nullptr;
        // The pyramid keeps every filed skeleton; only active entities take a refit.
        if (entity && entity->IsActive() && entity->GetSkeleton() == skeleton && ViewBoxMeets(*entity, flat))
            collected.push_back(entity);
    }
    found.clear();
    // Counts entities, not decals; one without any decal view is counted too.
    int refitted = 0;
    for (eEntity* entity : collected) {
        if (entity->HasFlag(eEntity::FlagFinalized))
            continue;
        eSkeleton* skeleton = entity->GetSkeleton();
        // The skeleton's decal mark is set only once the scene has started, while the decal views
        // are invalidated in either case.
        if (Scene::IsStarted())
            skeleton->SetDecal(true);
        skeleton->ForEachView(eView::TypeSprite, [](eView& view) {
            // The sprite type alone does not prove a decal view, hence the cast.
            if (eDecalView* decal = dynamic_cast<eDecalView*>(&view))
                decal->Invalidate();
        });
        ++refitted;
    }
    collected.clear();
    return refitted;
}

// ---- skeletons

void SetSkeleton(eEntity* entity, const std::string& definition, bool keepPose)
{
    // Everything that can fail comes before the first change, so a failed call leaves the entity
    // as it was. After that the order matters: land, decal receiver and pooled meshes come off the
    // old skeleton, the new one goes in, volumes and zones follow it, and then the receiver and
    // the land return.
    if (!entity)
        return;
    std::string name = definition;
    IO::NormalizePath(name);
    eEntity* prototype = FindRawEntity(name);
    eSkeleton* source = prototype ? prototype->GetSkeleton() : nullptr;
    if (!source) {
        Core::LogWarning("eEntityFunctions", __LINE__, Core::format("SetSkeleton() failed: entity '%1%'") % definition);
        return;
    }
    // This counted reference keeps the copy alive until the function ends, throughout the swap.
    eRefPtr<eSkeleton> fresh =
        eRefPtr<eSkeleton>::Adopt(static_cast<eSkeleton*>(source->Acquire(eResource::AcquireCopy)));
    if (!fresh)
        return;
    eSkeleton* current = entity->GetSkeleton();
    // The root's local matrix is carried over, so the new skeleton stands where the old one stood.
    if (current)
        fresh->SetLocalMatrix(current->GetLocalMatrix());

    if (keepPose && current) {
        // A named bone found in the current skeleton passes its world matrix on. One that the
        // current skeleton lacks although the entity's definition has it was lost on the way and
        // is hidden. For example, if the definition has a bone "wheel" and the current skeleton no
        // longer does, the new "wheel" is hidden; a bone unknown to both stays visible.
        const eEntity* own = FindRawEntity(entity->GetDefinitionName());
        eSkeleton* ownSkeleton = own ? own->GetSkeleton() : nullptr;
        // A bone leaves the stack before its children do, so a child's world matrix is written
        // after anything its parent's new matrix does to it.
        std::vector<eBone*> pending{fresh.Get()};
        while (!pending.empty()) {
            eBone* bone = pending.back();
            pending.pop_back();
            for (eBone* child : bone->GetChildren())
                pending.push_back(child);
            if (bone == fresh.Get() || bone->GetNameTag().IsEmpty())
                continue;
            if (eBone* match = current->FindBone(bone->GetNameTag()))
                bone->SetWorldMatrix(match->GetWorldMatrix());
            else if (ownSkeleton && ownSkeleton->FindBone(bone->GetNameTag()))
                bone->SetVisibility(false);
        }
    }

    eLandExtender* land = eLandExtender::OfEntity(entity);
    // Remembered so that only a land that was on and applied is switched back on at the end.
    const bool landWasOn = land && land->IsOn() && land->IsApplied();
    if (landWasOn) {
        land->SetOn(false);
        land->Refresh();
    }
    // Read now, because the old skeleton may be gone after the replacement. Only a spawned entity
    // is taken out of the receivers and later put back.
    const bool receiver = current && current->HasFlagBits(eSkeleton::FlagDecalReceiver) && entity->IsSpawned();
    if (receiver)
        AddDecalReceiver(*entity, false);

    // Copied by value: the list belongs to the old skeleton, which may not survive the swap.
    std::vector<eTexModEntry> texMods;
    if (current) {
        texMods = current->GetAppliedTexMods();
        // The old bones' meshes leave the pool while their skeleton still exists.
        eGroupMesh::PoolBoneMeshes(*current, eGroupMesh::ModeRemove);
    }
    // Passing the present source path back in keeps the recorded source, even though the skeleton
    // comes from another definition.
    entity->ReplaceSkeleton(fresh.Get(), entity->GetSkeletonSource());
    eSkeleton* swapped = entity->GetSkeleton();
    swapped->ApplyTexModList(texMods);
    if (Scene::GetLifeState() == Scene::Loaded)
        swapped->RefreshViews();

    // Volumes and zones exist only for game entities. If either side is another kind, the message
    // alone is sent.
    if ((entity->GetKind() & eEntity::KindGameEntity) && (prototype->GetKind() & eEntity::KindGameEntity)) {
        eGameEntity& game = static_cast<eGameEntity&>(*entity);
        const eGameEntity& from = static_cast<const eGameEntity&>(*prototype);
        // A prototype without volumes leaves the entity's own volumes in place.
        if (!from.GetVolumes().Items().empty()) {
            // Taken before the copy overwrites it. It is restored only if the copied volumes bring
            // just the default material and the entity had a specific one; a specific material
            // from the new definition wins.
            const eMaterialRef previous = game.GetVolumes().GetDefaultMaterial();
            game.GetVolumes().CopyFrom(from.GetVolumes());
            if (game.GetVolumes().GetDefaultMaterial().IsDefault() && previous.IsSet() && !previous.IsDefault()) {
                // The copies share the definition's descriptions: resolving the
                // kept material into them would hand it to every entity of
                // that definition.
                game.GetVolumes().OwnDescriptions();
                game.GetVolumes().SetDefaultMaterial(previous);
            }
            game.GetVolumes().AttachAndResolveMaterials(game);
        }
        entity->SendMessage(eEntity::MsgVisualStateRebuilt);
        game.CopyZonesFrom(from, entity->IsSpawned());
        game.ApplyObstacleId();
        if (GameEntityServices().coverChanged)
            GameEntityServices().coverChanged(game);
    } else {
        entity->SendMessage(eEntity::MsgVisualStateRebuilt);
    }

    // The reverse of the removal: the land went first and the receiver second, so the receiver
    // returns first.
    if (receiver)
        AddDecalReceiver(*entity, true);
    if (landWasOn) {
        land->SetOn(true);
        land->Refresh();
    }
    // A patch that changed the terrain's drawn mesh fits it to the new
    // skeleton, once the land is back on: the mesh then follows the ground
    // the new skeleton makes.
    if (eLandExtender* patched = eLandExtender::OfEntity(entity); patched && eLandPatchExtender::IsMeshApplied(entity))
        DDA::CallWithValues(*patched, DDA::ePropertyPath("Patch"), nullptr, nullptr, nullptr);
    // The counterpart of the removal above, now for the new skeleton's meshes; an entity barred
    // from group meshes stays out.
    if (!entity->HasFlag(eEntity::FlagNoGroupMesh) && entity->GetSkeleton())
        eGroupMesh::PoolBoneMeshes(*entity->GetSkeleton(), eGroupMesh::ModeStale);
}

// ---- standing entities

namespace {
// Counts the Restore calls running inside one another, over all instances.
int g_restoreDepth = 0;
// Eight calls may nest; the ninth finds the depth at 8 and gives up.
constexpr int kDeepestRestore = 8;
}

eStandingEntities::eStandingEntities(const eBoundingArea& area, const eEntity* skip)
{
    // Takes a snapshot of the active entities whose flat view box meets the area. It has to be
    // made before the ground moves, since Restore can only bring back what was recorded here.
    std::vector<eEntity*> active;
    ActiveEntities(active);
    for (eEntity* entity : active)
        if (entity != skip && ViewBoxMeets(*entity, area))
            Add(entity);
}

void eStandingEntities::Add(eEntity* entity)
{
    // Lands are left out, and so are linked entities, whose place depends on their carrier.
    if (!entity || eLandExtender::OfEntity(entity))
        return;
    if ((entity->GetKind() & eEntity::KindGameEntity) && static_cast<eGameEntity*>(entity)->IsLinked())
        return;
    Matrix34 relative;
    entity->GetRelativePlacement(relative);
    // The two lists run in parallel: the same index in both is one entity, so they must grow and
    // empty together. The soft link lets an entity be deleted before Restore without leaving a bad
    // pointer.
    m_entities.emplace_back(entity);
    m_relative.push_back(relative);
}

void eStandingEntities::Restore()
{
    // A land a restore moves puts its own entities back at once, in the order
    // its revert and apply record them; only a chain of lands moving each
    // other deeper than the bound stops (and says so).
    if (g_restoreDepth >= kDeepestRestore) {
        if (!m_entities.empty())
            Core::LogWarning("eEntityFunctions", __LINE__,
                             "Land moves nested too deep; entities on the innermost land left where they stand");
        // Emptied even when giving up, so a later Restore does not apply outdated placements.
        m_entities.clear();
        m_relative.clear();
        return;
    }
    // Raised by the constructor and lowered by the destructor, so the depth is right again on
    // every way out.
    struct eDepth
    {
        eDepth() { ++g_restoreDepth; }
        ~eDepth() { --g_restoreDepth; }
    } depth;
    // Taken out first, leaving both lists empty: a nested restore of the same
    // land may refill them, and a put-back entity may delete the land that
    // holds them, so nothing here touches them after the first placement.
    std::vector<SoftLink<eEntity>> entities;
    std::vector<Matrix34> relative;
    entities.swap(m_entities);
    relative.swap(m_relative);
    // A deleted entity yields null and is passed over. The others keep the position they have at
    // this moment and get back the placement recorded relative to it.
    for (size_t i = 0; i < entities.size(); ++i)
        if (eEntity* entity = entities[i].Get())
            entity->SetRelativePlacement(relative[i], entity->GetPosition());
}

// ---- registration

namespace {
void SetSkeletonSource(eEntity& entity, const std::string& definition)
{
    // Through this service the pose is not kept, so the new skeleton comes with its definition's
    // pose.
    SetSkeleton(&entity, definition, false);
}
// An animation started with a listener ended: message 5 to the skeleton's entity.
void SendAnimationFinished(eBone& root, uint32_t listener, const eTag& name)
{
    // A root that is a plain bone, or a skeleton without an owner, has nobody to notify.
    auto* skeleton = dynamic_cast<eSkeleton*>(&root);
    // The message carries the address of the name, not a copy, so a handler that needs the name
    // later has to copy it.
    if (eEntity* owner = skeleton ? skeleton->GetOwner() : nullptr)
        owner->SendMessage(eEntity::MsgAnimationFinished, intptr_t(listener), reinterpret_cast<intptr_t>(&name));
}
std::string AnimationEntityName(eBone& root)
{
    auto* skeleton = dynamic_cast<eSkeleton*>(&root);
    return eEntity::GetDebugName(skeleton ? skeleton->GetOwner() : nullptr);
}
} // namespace

void RegisterEntityFunctions()
{
    EntityServices().setSkeleton = &SetSkeletonSource;
    Visuals::MeshServices().refitViewsInArea = &RefitFromMeshes;
    Bone::AnimationServices().sendFinished = &SendAnimationFinished;
    Bone::AnimationServices().entityName = &AnimationEntityName;
}

void ReleaseEntityFunctions()
{
    // Each pointer is cleared only if it is still the one installed here, so a replacement set by
    // someone else in the meantime stays in force.
    if (EntityServices().setSkeleton == &SetSkeletonSource)
        EntityServices().setSkeleton = nullptr;
    if (Visuals::MeshServices().refitViewsInArea == &RefitFromMeshes)
        Visuals::MeshServices().refitViewsInArea = nullptr;
    if (Bone::AnimationServices().sendFinished == &SendAnimationFinished)
        Bone::AnimationServices().sendFinished = nullptr;
    if (Bone::AnimationServices().entityName == &AnimationEntityName)
        Bone::AnimationServices().entityName = nullptr;
}

} // namespace Entity
