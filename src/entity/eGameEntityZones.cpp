// The zones of a game entity: their records, the zone blocks of definitions
// and scene blocks, the body box and the obstacle zone measured from the
// volumes, their world shapes kept in step with the placement, their
// entries in the two spatial storages and the path network's obstacles.
#include "entity/eGameEntity.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "data/eSDLReader.h"
#include "entity/extenders/eExtender.h"
#include "entity/eGameEntityServices.h"
#include "entity/physics/ePlacement.h"
#include "entity/terrain/eTerritory.h"
#include "entity/eZoneShapes.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/ePointSet.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Zone storage kind 1 is the scene's main storage, 2 the obstacles'.
eSpatialStorage* StorageForKind(int kind)
{
    // Kinds count from one while the scene's index counts from zero, so kind 2 asks for index 1.
    // Any other kind gives null, which callers take as having no storage.
    return kind == 1 || kind == 2 ? Scene::GetSpatialStorage(kind - 1) : nullptr;
}

// The zone's registration follows the scene's current storage of its kind;
// an entry in a storage that is gone is forgotten.
eSpatialStorage* CurrentStorage(eGameEntity::eZone& zone)
{
    eSpatialArea& area = zone.registration;
    eSpatialStorage* current = StorageForKind(zone.GetStorageKind());
    // The old storage may have been destroyed or emptied in the meantime, so the entry is removed
    // only when that storage is live and still holds it.
    if (area.m_storage != current) {
        if (area.m_id >= 0 && eSpatialStorage::IsLive(area.m_storage) && area.m_storage->Holds(&area))
            area.Remove();
        area.m_id = -1;
        area.m_contacts.clear();
        area.m_storage = current;
    }
    // The storage can be the same one and yet no longer hold the entry. Dropping the stale id
    // makes RefreshZone insert again instead of updating an entry that isn't there.
    if (area.m_id >= 0 && current && !current->Holds(&area)) {
        area.m_id = -1;
        area.m_contacts.clear();
    }
    return current;
}

// The point lists of the measurements, reused between calls.
PointSet& MeasuredPoints()
{
    // Every user in this file leaves the list empty on return. Two measurements must not overlap,
    // since they would mix their points.
    static PointSet points;
    return points;
}
std::vector<Vector3>& VolumePoints()
{
    // This list is separate from MeasuredPoints because BuildObstacleShape needs both at once: one
    // volume's points here, the accepted total there.
    static std::vector<Vector3> points;
    return points;
}

constexpr float kWorldUnitsPerMetre = 20.0f;

const Entity::eGameEntityServices& Services()
{
    return Entity::GameEntityServices();
}

bool SceneBeingMadeOrUnmade()
{
    // In these two states SetPathObstacles returns before it changes anything, its flag included.
    const int state = Scene::GetLifeState();
    return state == Scene::Loading || state == Scene::Destroying;
}

} // namespace

// ---- the zone record

eGameEntity::eZone::~eZone()
{
    // The storage refers to the registration inside this zone, so the entry must go before the
    // memory does. IsLive comes first because the storage may have been destroyed earlier.
    if (registration.m_id >= 0 && eSpatialStorage::IsLive(registration.m_storage) &&
        registration.m_storage->Holds(&registration))
        registration.Remove();
    registration.m_object = nullptr;
}

eGameEntity::eZone& eGameEntity::eZone::SetStorage(int kind)
{
    // The kind is kept in the flags from bit 1 up, so kind 2 is stored as 4. An entry already in a
    // storage isn't moved here; CurrentStorage does that on the next refresh.
    flags = (flags & ~uint32_t(FlagStorageMask)) | ((uint32_t(kind) << 1) & FlagStorageMask);
    return *this;
}

eGameEntity::eZone& eGameEntity::eZone::SetOwnership(bool heap, bool ownedWorld)
{
    // FreeZone acts on both bits: the heap bit lets it delete the zone, the other lets it free the
    // shapes.
    flags = heap ? (flags | FlagHeap) : (flags & ~uint32_t(FlagHeap));
    flags = ownedWorld ? (flags | FlagOwnedWorld) : (flags & ~uint32_t(FlagOwnedWorld));
    return *this;
}

eGameEntity::eZone& eGameEntity::eZone::SetStorageFlags(bool on)
{
    // The choice is only noted here. Attach turns it into registration flags, so this must be
    // called before Attach.
    flags = on ? (flags | FlagStorageFlags) : (flags & ~uint32_t(FlagStorageFlags));
    return *this;
}

eGameEntity::eZone& eGameEntity::eZone::SetMode(int mode)
{
    // The mode is kept from bit 4 up. Set it before SetShape, which reads it to decide whether the
    // zone needs a separate world shape.
    flags = (flags & ~uint32_t(FlagModeMask)) | ((uint32_t(mode) << 4) & FlagModeMask);
    return *this;
}

void eGameEntity::eZone::FreeShapes()
{
    // The entry leaves the storage before the shapes are freed, because m_object points at one of
    // them.
    if (registration.m_id >= 0 && eSpatialStorage::IsLive(registration.m_storage) &&
        registration.m_storage->Holds(&registration))
        registration.Remove();
    registration.m_object = nullptr;
    m_ownedWorld.reset();
    local.reset();
}

eGameEntity::eZone& eGameEntity::eZone::SetShape(std::unique_ptr<eBoundingObject> shape)
{
    // A static zone uses its local shape directly as the world shape. Other modes keep the local
    // shape unchanged and place a clone, so repeated moves start from the same source and don't
    // add up errors.
    m_ownedWorld.reset();
    local = std::move(shape);
    // The flag makes the next RefreshZone update the storage entry even when the entity hasn't
    // moved.
    flags |= FlagShapeSet;
    if (local && GetMode() != ModeStatic) {
        m_ownedWorld = local->Clone();
        flags |= FlagOwnedWorld;
        registration.m_object = m_ownedWorld.get();
    } else {
        registration.m_object = local.get();
    }
    // A storage must never keep an entry without a shape.
    if (!registration.m_object && registration.m_id >= 0 && eSpatialStorage::IsLive(registration.m_storage) &&
        registration.m_storage->Holds(&registration))
        registration.Remove();
    return *this;
}

eGameEntity::eZone& eGameEntity::eZone::SetShapeChecked(std::unique_ptr<eBoundingObject> shape,
                                                        const eSDLReader* reader)
{
    // A zone with a body block may take a null shape, since its shape is measured later. For other
    // zones null keeps the present world shape, and is an error only when there is none.
    if (shape || (flags & FlagBodyBlock))
        return SetShape(std::move(shape));
    if (!GetWorldShape()) {
        if (reader)
            reader->RaiseError("eGameEntityZones", __LINE__, "null volume for area");
        Core::RaiseFatalError("eGameEntityZones", __LINE__, "null volume for area");
    }
    return *this;
}

eGameEntity::eZone& eGameEntity::eZone::SetMasks(uint32_t proper, uint32_t permit)
{
    // The proper kinds go to the type mask and the permitted kinds to the filter mask. EnableZones
    // later picks zones by whether these masks are nonzero.
    registration.m_typeMask = proper;
    registration.m_filterMask = permit;
    return *this;
}

eGameEntity::eZone& eGameEntity::eZone::Attach(eGameEntity* entity)
{
    // Attach reads the storage kind and the storage-flags bit, so both must be set by now. It
    // doesn't insert anything; RefreshZone does that once the entity has a position.
    registration.m_storage = StorageForKind(GetStorageKind());
    flags |= FlagActive;
    // The mask 0x2F clears the low four bits and bit 5 but keeps bit 4 and everything above bit 5.
    registration.m_flags = (registration.m_flags & ~0x2Fu) | ((flags & FlagStorageFlags) ? kAttachedFlags : 0u);
    registration.m_owner = entity;
    return *this;
}

eGameEntity::eZone& eGameEntity::eZone::SetName(const eTag& tag)
{
    name = tag;
    return *this;
}

void eGameEntity::eZone::CopyFrom(const eZone& prototype, eGameEntity* entity)
{
    name = prototype.name;
    flags = prototype.flags;
    tags = prototype.tags;
    registration = prototype.registration;
    // The copied id names the prototype's entry. Without this reset the copy would update or
    // remove an entry that isn't its own.
    registration.m_id = -1;
    m_ownedWorld.reset();
    local.reset();
    registration.m_object = nullptr;
    // Both shapes are cloned from the prototype's local one, so the copy shares no memory with it.
    // The world clone stays unplaced until RefreshZone moves it.
    if (prototype.local) {
        m_ownedWorld = prototype.local->Clone();
        local = prototype.local->Clone();
        registration.m_object = m_ownedWorld.get();
    }
    registration.m_owner = entity;
}

// ---- zone blocks

uint32_t eGameEntity::ReadZoneMask(uint32_t allowed, eSDLReader& reader)
{
    // The mask starts empty, so a block without keywords clears the default that the caller had.
    uint32_t mask = 0;
    while (!reader.Peek(SDL::kBlockEnd)) {
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (id) {
        case 131:
            mask |= KindBody;
            break;
        case 132:
            mask |= KindObstacle;
            break;
        case 133:
            mask |= KindSensible;
            break;
        case 141:
            mask |= KindParticle;
            break;
        default:
            // Something other than a keyword is still unread at this point, so it is consumed
            // before the error is raised.
            if (id == 0)
                reader.ReadToken(0);
            reader.RaiseError("eGameEntityZones", __LINE__, "unexpected token");
        }
        // The test runs after each keyword, so the error comes at the word that caused it. An
        // obstacle's permit block passes 0 as allowed, so any known kind in it raises the error.
        if (mask & ~allowed)
            reader.RaiseError("eGameEntityZones", __LINE__, "This area mask is not enabled");
    }
    return mask;
}

void eGameEntity::ReadZone(int32_t keyword, eSDLReader& reader)
{
    const bool body = keyword == 131, obstacle = keyword == 132;
    // This pointer owns a new zone until PushZone takes it over at the end. A body block leaves it
    // empty and edits m_bodyZone in place.
    std::unique_ptr<eZone> made;
    eZone* zone = &m_bodyZone;
    uint32_t allowedProper = 0, allowedPermit = 0, proper = 0, permit = 0;
    // The body's masks start from their present values, so a mask the block doesn't mention stays
    // as it was. The zone is switched off here and gets its active state again in BuildBodyZone.
    if (body) {
        allowedProper = KindBody | KindSensible | KindParticle;
        allowedPermit = KindBody;
        proper = m_bodyZone.registration.m_typeMask;
        permit = m_bodyZone.registration.m_filterMask;
        m_bodyZone.SetActive(false);
        m_bodyZone.flags |= eZone::FlagBodyBlock;
    } else {
        made = std::make_unique<eZone>();
        zone = made.get();
        // An obstacle is proper KindObstacle from the start and permits nothing. Any other zone
        // has no proper kinds and may only permit body and sensible.
        if (obstacle) {
            allowedProper = KindObstacle;
            proper = KindObstacle;
        } else {
            allowedPermit = KindBody | KindSensible;
        }
    }
    if (reader.Peek(SDL::kString)) {
        const std::string name = reader.ReadString();
        zone->SetName(eTag(name));
        zone->tags.Insert(zone->name);
        // Only the first eight characters count, so "interior_hall" matches too. The permit set
        // here is a default that a later 138 block replaces.
        if (name.compare(0, 8, "interior") == 0) {
            zone->flags |= eZone::FlagInterior;
            permit = KindSensible;
        }
    }
    int mode = eZone::ModeMove;
    std::unique_ptr<eBoundingObject> shape;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (id) {
        case 137:
            proper = ReadZoneMask(allowedProper, reader);
            break;
        case 138:
            permit = ReadZoneMask(allowedPermit, reader);
            break;
        case 139: {
            eTags added;
            added.Parse(reader.ReadString(), ' ');
            zone->tags.AddAll(added);
            break;
        }
        case 140:
            zone->tags.Read(reader);
            break;
        case 142:
            mode = eZone::ModeStatic;
            break;
        case 143:
            mode = eZone::ModeMove;
            break;
        case 144:
            mode = eZone::ModeRotate;
            break;
        default:
            // Any other opening names a shape.
            if (id == 0)
                reader.ReadToken(0);
            // When a block names several shapes, the last one wins. Obstacles read through
            // eBoundingArea, which limits them to area shapes, while other zones take any bounding
            // object.
            shape.reset();
            if (obstacle)
                shape = eBoundingArea::Read(reader);
            else
                shape = eBoundingObject::Read(reader);
            break;
        }
        reader.ReadBlockEnd();
    }
    // Any shape or mode read for a body is dropped here; only its name, tags, flags and masks take
    // effect.
    if (body) {
        // The body's shape comes from the volumes.
        m_bodyZone.SetMasks(proper, permit);
        return;
    }
    // The order matters: the mode has to stand before the shape is set, and the storage kind and
    // flags before Attach uses them.
    zone->SetStorage(obstacle ? 2 : 1).SetOwnership(true, true).SetStorageFlags(!obstacle).SetMode(mode);
    zone->SetShapeChecked(std::move(shape), &reader).SetMasks(proper, permit).Attach(this);
    PushZone(made.release());
}

// ---- keeping zones in step

void eGameEntity::RefreshZone(eZone& zone)
{
    // Before the entity has a position its zones stay out of the storages. Calls made earlier do
    // nothing and leave FlagShapeSet standing for the first real refresh.
    if (!HasFlag(FlagPositionGiven))
        return;
    const int kind = zone.GetStorageKind();
    if (kind != 1 && kind != 2)
        return;
    // The entity keeps one hint per storage, the id its last refreshed zone there had, and passes
    // it to Insert as a starting place.
    int32_t& hint = m_slotHints[kind - 1];
    // This must come before area.m_id is read, since it clears ids that belong to a storage no
    // longer in use.
    eSpatialStorage* storage = CurrentStorage(zone);
    if (!storage || !zone.GetWorldShape() || !zone.local)
        return;
    eSpatialArea& area = zone.registration;
    if (zone.IsActive()) {
        // The matrix is a copy, so the cannon's axes can replace its own without touching the
        // placement.
        Matrix34 matrix = GetPlacement();
        const auto cannonBone = Entity::GameEntityServices().cannonBone;
        // An obstacle zone that follows the cannon takes the bone's axes but keeps the entity's
        // position.
        if (HasGameFlag(FlagCannonObstacles) && zone.IsObstacle() && cannonBone)
            if (Entity::eExtender* cannon = FindExtender(eTag("cannon")))
                if (eBone* bone = cannonBone(*cannon)) {
                    const Matrix34& axes = bone->GetWorldMatrix();
                    matrix.X = axes.X;
                    matrix.Y = axes.Y;
                    matrix.Z = axes.Z;
                }
        // Move shifts the shape by the position alone, while rotate applies the whole matrix. A
        // static zone matches neither branch and keeps its shape where it was given.
        if (zone.GetMode() == eZone::ModeMove)
            MoveBoundingObject(*zone.local, matrix.T, *zone.GetWorldShape());
        else if (zone.GetMode() == eZone::ModeRotate)
            RotateBoundingObject(*zone.local, matrix, *zone.GetWorldShape());
    }
    if (area.m_id >= 0) {
        if (zone.IsActive()) {
            // An update is skipped when neither the placement nor the shape has changed. With both
            // counters at 7 and no new shape, the entry is left alone.
            if (m_zonesCounter != m_placementCounter || (zone.flags & eZone::FlagShapeSet))
                area.Update();
            hint = area.m_id;
            zone.flags &= ~uint32_t(eZone::FlagShapeSet);
        } else {
            // The slot is being given up, so the hint is cleared rather than left pointing at it.
            hint = -1;
            area.Remove();
        }
    } else if (zone.IsActive()) {
        hint = area.Insert(hint);
        zone.flags &= ~uint32_t(eZone::FlagShapeSet);
    }
}

void eGameEntity::RefreshZones()
{
    for (eZone* zone : m_zones)
        RefreshZone(*zone);
    // The counter is stored only after the loop. Stored earlier, it would make the zones still to
    // come look up to date and skip their update.
    m_zonesCounter = m_placementCounter;
}

void eGameEntity::SetZonesActive(bool active)
{
    // Each zone is refreshed at once, which inserts or removes its entry. The path obstacles are
    // rebuilt a single time after the loop.
    for (eZone* zone : m_zones) {
        zone->SetActive(active);
        RefreshZone(*zone);
    }
    RefreshPathObstacles();
}

void eGameEntity::SetZonesActiveByTags(const eTags& tags, bool active)
{
    bool obstacle = false;
    // A zone must carry all the given tags to be switched. The path network is touched only when
    // at least one of the switched zones is an obstacle.
    for (eZone* zone : m_zones)
        if (zone->tags.ContainsAll(tags)) {
            zone->SetActive(active);
            RefreshZone(*zone);
            obstacle = obstacle || zone->IsObstacle();
        }
    if (obstacle)
        RefreshPathObstacles();
}

void eGameEntity::SetObstaclesActive(bool active)
{
    for (eZone* zone : m_zones)
        if (zone->IsObstacle()) {
            zone->SetActive(active);
            RefreshZone(*zone);
        }
    RefreshPathObstacles();
    // The flag is set even when the entity has no obstacle zone at all.
    SetGameFlag(FlagObstaclesOff, !active);
}

void eGameEntity::EnableZones(bool on, bool byProper, bool byPermit)
{
    // This changes the enabled state of the registration, not the zone's active flag, so no
    // refresh follows. A zone that has only a permit mask is reached through byPermit alone.
    for (eZone* zone : m_zones)
        if ((byProper && zone->registration.m_typeMask) || (byPermit && zone->registration.m_filterMask))
            zone->registration.SetEnabled(on);
}

void eGameEntity::EnableObstacleZones(bool on)
{
    for (eZone* zone : m_zones)
        if (zone->IsObstacle())
            zone->registration.SetEnabled(on);
}

void eGameEntity::ApplyObstacleId()
{
    // Only the registrations change here. The path network receives the level when an obstacle is
    // added, so RefreshPathObstacles has to follow for it to take effect there.
    for (eZone* zone : m_zones)
        if (zone->IsObstacle())
            zone->registration.m_level = m_obstacleId;
}

eGameEntity::eZone* eGameEntity::FindObstacleZone() const
{
    // The first obstacle in list order is returned, whether active or not.
    for (eZone* zone : m_zones)
        if (zone->IsObstacle())
            return zone;
    return nullptr;
}

eGameEntity::eZone* eGameEntity::FindZone(const eTag& name) const
{
    for (eZone* zone : m_zones)
        if (zone->name == name)
            return zone;
    return nullptr;
}

float eGameEntity::ObstacleDistance(const std::vector<eZone*>& zones, const eGameEntity& other)
{
    // This value comes back unchanged when no pair can be measured, so callers should read it as
    // "nothing near".
    float best = 1e38f;
    for (const eZone* a : zones) {
        if (!a->IsObstacle() || !a->IsActive() || !a->GetWorldShape())
            continue;
        for (const eZone* b : other.m_zones) {
            if (!b->IsObstacle() || !b->IsActive() || !b->GetWorldShape())
                continue;
            const eBoundingObject* sa = a->GetWorldShape();
            const eBoundingObject* sb = b->GetWorldShape();
            // The casts below hold only for shapes of the area family, so a pair with any other
            // shape is passed over.
            if (BoundingType::Family(sa->GetType()) != BoundingType::AreaFamily ||
                BoundingType::Family(sb->GetType()) != BoundingType::AreaFamily)
                continue;
            best = std::min(best, eBoundingArea::Distance(static_cast<const eBoundingArea&>(*sa),
                                                          static_cast<const eBoundingArea&>(*sb)));
        }
    }
    return best;
}

// ---- obstacle zone

bool eGameEntity::ObstacleHeightTest(const std::vector<Vector3>& points) const
{
    // The property is checked before the empty list, so with it even a volume without points
    // passes.
    if (m_generic && m_generic->props.Contains(eTag("obstacle_ignore_height")))
        return true;
    if (points.empty())
        return false;
    float low = 1e38f, high = -1e38f;
    for (const Vector3& p : points) {
        // Each point is measured against the terrain below that same point, so the test also works
        // on a slope.
        const float d = p.z - Scene::GetTerrainHeight(p);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    // In world units the lowest point may be at most 24 above ground and the highest must reach at
    // least 8. A volume from 0 to 40 passes, one from 30 to 60 hangs too high, and one from 0 to 5
    // is too flat.
    return low <= 1.2f * kWorldUnitsPerMetre && high >= 0.4f * kWorldUnitsPerMetre;
}

bool eGameEntity::IsObstacleByVolumes()
{
    std::vector<Vector3>& one = VolumePoints();
    bool obstacle = false;
    // Volumes are tested one by one and the first that passes decides. Unlike BuildObstacleShape,
    // this doesn't ask for AbleObstacle.
    for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items()) {
        one.clear();
        volume->CollectPoints(one);
        if (ObstacleHeightTest(one)) {
            obstacle = true;
            break;
        }
    }
    one.clear();
    return obstacle;
}

std::unique_ptr<eBoundingObject> eGameEntity::BuildObstacleShape(bool& aligned)
{
    const Matrix34& placement = GetPlacement();
    // With a unit Z axis, 0.5 means a tilt of less than 60 degrees from the vertical, upright or
    // upside down. The caller gives an aligned shape ModeRotate and any other ModeMove.
    aligned = std::fabs(placement.Z.z) > 0.5f && !(m_generic && m_generic->props.Contains(eTag("part")));
    PointSet& set = MeasuredPoints();
    set.points.clear();
    std::vector<Vector3>& one = VolumePoints();
    for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items()) {
        if (!volume->HasFlag(Entity::eVolume::AbleObstacle))
            continue;
        one.clear();
        volume->CollectPoints(one);
        if (ObstacleHeightTest(one))
            set.points.insert(set.points.end(), one.begin(), one.end());
    }
    one.clear();
    if (set.points.empty())
        return nullptr;
    Matrix34 frame;
    frame.T = placement.T;
    if (aligned) {
        const Vector3 up(0.0f, 0.0f, 1.0f);
        // Taking the vertical part out of X leaves only the heading: (0.6, 0, 0.8) becomes (0.6,
        // 0, 0) and then (1, 0, 0). If almost nothing remains, the world's X axis stands in.
        Vector3 x = placement.X - up * Vector3::Dot(placement.X, up);
        if (Vector3::Normalize(x) <= 0.00001f)
            x = Vector3(1.0f, 0.0f, 0.0f);
        frame.X = x;
        frame.Z = up;
        frame.Y = Vector3::Cross(up, x);
    }
    // The points must be in the frame before fitting, because the result becomes the zone's local
    // shape and is placed again on each refresh.
    set.ToLocal(frame);
    auto circle = std::make_unique<eBoundingCircle2>();
    auto box = std::make_unique<eBoundingObb2>();
    const float circleArea = set.FitCircle2(*circle);
    const float boxArea = set.FitObb2(*box, 9);
    set.points.clear();
    // The smaller footprint wins, and on equal areas the circle is kept.
    if (boxArea < circleArea)
        return box;
    return circle;
}

void eGameEntity::CreateObstacleZone()
{
    // The flag is set before the shape is known. An entity that yields no shape now can therefore
    // still get its zone later from UpdateObstacleZone or TakeObstacleShape.
    SetGameFlag(FlagObstacleFromVolumes, true);
    bool aligned = false;
    std::unique_ptr<eBoundingObject> shape = BuildObstacleShape(aligned);
    if (!shape)
        return;
    eZone* zone = new eZone();
    zone->SetStorage(2).SetOwnership(true, true).SetStorageFlags(false);
    zone->SetMode(aligned ? eZone::ModeRotate : eZone::ModeMove).SetShape(std::move(shape));
    zone->SetMasks(KindObstacle, 0).Attach(this);
    // The level is set before the refresh below, so the entry already has it when it is inserted.
    zone->registration.m_level = m_obstacleId;
    PushZone(zone);
    RefreshZone(*zone);
}

void eGameEntity::TakeObstacleShape(std::unique_ptr<eBoundingObject> shape, int mode)
{
    // Without this flag the obstacle doesn't come from the volumes, and the given shape is
    // dropped.
    if (!HasGameFlag(FlagObstacleFromVolumes))
        return;
    eZone* zone = FindObstacleZone();
    if (!zone) {
        if (!shape)
            return;
        zone = new eZone();
        zone->SetStorage(2).SetOwnership(true, true).SetStorageFlags(false);
        zone->SetMode(mode).SetShape(std::move(shape));
        zone->SetMasks(KindObstacle, 0).Attach(this);
        zone->registration.m_level = m_obstacleId;
        PushZone(zone);
    } else if (shape) {
        zone->SetMode(mode);
        zone->SetShape(std::move(shape));
        zone->SetActive(true);
    } else {
        // With no shape the zone is switched off but kept, so the next shape can reuse it.
        zone->SetActive(false);
    }
    RefreshZone(*zone);
    RefreshPathObstacles();
}

void eGameEntity::UpdateObstacleZone(bool force)
{
    // Forcing turns an entity with obstacles from its definition over to measured ones: the old
    // zones are removed and the flag makes later calls measure again.
    if (force && !HasGameFlag(FlagObstacleFromVolumes)) {
        SetGameFlag(FlagObstacleFromVolumes, true);
        RemoveObstacleZones();
        CreateObstacleZone();
    } else if (HasGameFlag(FlagObstacleFromVolumes)) {
        if (eZone* zone = FindObstacleZone()) {
            bool aligned = false;
            std::unique_ptr<eBoundingObject> shape = BuildObstacleShape(aligned);
            if (shape) {
                zone->SetMode(aligned ? eZone::ModeRotate : eZone::ModeMove);
                zone->SetShape(std::move(shape));
                zone->SetActive(true);
            } else {
                zone->SetActive(false);
            }
            RefreshZone(*zone);
        } else {
            RemoveObstacleZones();
            CreateObstacleZone();
        }
    }
    RefreshPathObstacles();
}

void eGameEntity::RemoveObstacleZones()
{
    std::vector<eZone*> kept;
    kept.reserve(m_zones.size());
    std::vector<eZone*> gone;
    for (eZone* zone : m_zones)
        (zone->IsObstacle() ? gone : kept).push_back(zone);
    // The list is swapped before anything is freed, so m_zones never holds a pointer to a deleted
    // zone.
    m_zones.swap(kept);
    for (eZone* zone : gone)
        FreeZone(*zone);
}

// ---- body box and size

void eGameEntity::ComputeBodyBox(eBoundingHandler& box)
{
    // Without any volume points the box stays a single point at the origin.
    box.min = box.max = Vector3();
    PointSet& set = MeasuredPoints();
    m_volumes.CollectPoints(-1, set.points);
    if (set.points.empty())
        return;
    set.ToLocal(GetPlacement());
    set.GetBox(box);
    set.points.clear();
}

void eGameEntity::BuildBodyZone()
{
    eBoundingHandler measured;
    ComputeBodyBox(measured);
    // SetShape takes ownership, so it gets a clone of the local box. The storage entry isn't
    // refreshed here; that is left to the caller.
    m_bodyZone.SetShape(measured.Clone());
    // An entity hidden in a place keeps its body out of the storage: a
    // rebuild after a load must not make it heard or found there.
    m_bodyZone.SetActive(!IsInactive());
}

void eGameEntity::RefreshBodyZone()
{
    // The cast gives null both for a missing shape and for one of another type, and either case
    // builds the zone anew.
    auto* box = dynamic_cast<eBoundingHandler*>(m_bodyZone.local.get());
    if (!box) {
        BuildBodyZone();
    } else {
        ComputeBodyBox(*box);
        // The box was changed in place without SetShape, so the flag must be set by hand or
        // RefreshZone could skip the update.
        m_bodyZone.flags |= eZone::FlagShapeSet;
    }
    RefreshZone(m_bodyZone);
}

void eGameEntity::RestoreLoadedBody()
{
    // Moving the record out means it is applied at most once and is freed on every way out.
    const std::unique_ptr<eLoadedBody> loaded = std::move(m_loadedBody);
    // A body whose type mask is KindBodyBox got its box from SetBodyBox, and the loaded one must
    // not replace it.
    if (!m_checkDeadline.IsArmed() || m_bodyZone.registration.m_typeMask == KindBodyBox)
        return;
    auto* box = dynamic_cast<eBoundingHandler*>(m_bodyZone.local.get());
    if (!box)
        return;
    // None saved: the box stood where the pose has it.
    if (!loaded) {
        ComputeBodyBox(*box);
        m_bodyZone.flags |= eZone::FlagShapeSet;
        RefreshZone(m_bodyZone);
        return;
    }
    box->min = loaded->box.min;
    box->max = loaded->box.max;
    m_bodyZone.flags |= eZone::FlagShapeSet;
    RefreshZone(m_bodyZone);
    // The next beat measures again only when a bone moved since the last.
    bool marked = false;
    for (const std::unique_ptr<Entity::eVolume>& volume : m_volumes.Items()) {
        // Volumes are offered the mark in turn until one reads back as marked, and the rest are
        // cleared. If nothing had moved, all of them are cleared.
        volume->SetBoneMovedSinceCheck(loaded->moved && !marked);
        marked = marked || (loaded->moved && volume->HasBoneMovedSinceCheck());
    }
}

void eGameEntity::SetBodyBox(const Box3& box)
{
    auto* handler = dynamic_cast<eBoundingHandler*>(m_bodyZone.local.get());
    if (!handler) {
        m_bodyZone.SetShape(std::make_unique<eBoundingHandler>(box.min, box.max));
    } else {
        handler->min = box.min;
        handler->max = box.max;
    }
    m_bodyZone.flags |= eZone::FlagShapeSet;
    // This kind marks the box as given from outside, which RestoreLoadedBody checks before it
    // writes its own.
    m_bodyZone.registration.m_typeMask = KindBodyBox;
    RefreshZone(m_bodyZone);
}

void eGameEntity::ComputeSize(bool force)
{
    // The size is kept in m_generic, and a negative value means it hasn't been measured yet. Force
    // measures again regardless.
    if (!m_generic || (!force && m_generic->size >= 0.0f))
        return;
    float size = 10.0f;
    PointSet& set = MeasuredPoints();
    m_volumes.CollectPoints(Entity::eVolume::AbleVisible, set.points);
    // Visible volumes are preferred, with contact volumes as the fallback. If neither has points,
    // the size stays at 10.
    if (set.points.empty())
        m_volumes.CollectPoints(Entity::eVolume::AbleContact, set.points);
    if (!set.points.empty()) {
        set.ToLocal(GetPlacement());
        size = set.MaxRadius2();
    }
    set.points.clear();
    m_generic->size = size;
}

void eGameEntity::RebuildAreas()
{
    ComputeSize(false);
    // An obstacle zone that is already there, such as one copied from a prototype, is kept and
    // none is measured.
    if (!FindObstacleZone())
        CreateObstacleZone();
    BuildBodyZone();
}

bool eGameEntity::CanSimulate()
{
    if (IsInactive())
        return false;
    // A linked entity may simulate only when its link is of kind 6.
    if (IsLinked() && m_placeLink->GetKind() != 6)
        return false;
    return HasGameFlag(FlagGrounded) || HasGameFlag(FlagSimulatorMode);
}

// ---- copies and freeing

void eGameEntity::CopyZonesFrom(const eGameEntity& prototype, bool rebuild)
{
    for (eZone* zone : m_zones)
        if (zone != &m_bodyZone)
            FreeZone(*zone);
    m_zones.clear();
    m_zones.push_back(&m_bodyZone);
    if (!rebuild) {
        m_bodyZone.CopyFrom(prototype.m_bodyZone, this);
        // The body zone must never carry the heap flag, or FreeZone would delete a member.
        m_bodyZone.flags &= ~uint32_t(eZone::FlagHeap);
    }
    for (const eZone* zone : prototype.m_zones) {
        // The heap flag separates the prototype's allocated zones from its body zone, which was
        // dealt with above.
        if (!(zone->flags & eZone::FlagHeap))
            continue;
        eZone* copy = new eZone();
        m_zones.push_back(copy);
        copy->CopyFrom(*zone, this);
    }
    if (rebuild) {
        // The copies are measured and registered first, and the obstacle id is applied before the
        // path obstacles are rebuilt, since they take their level from it.
        RebuildAreas();
        RefreshZones();
        ApplyObstacleId();
        RefreshPathObstacles();
    }
}

void eGameEntity::FreeZone(eZone& zone)
{
    // Switching the zone off and refreshing it takes the entry out of the storage and clears the
    // entity's slot hint.
    if (zone.IsActive() && zone.IsInStorage()) {
        zone.SetActive(false);
        RefreshZone(zone);
    }
    if (zone.flags & eZone::FlagOwnedWorld)
        zone.FreeShapes();
    if (zone.pathObstacle) {
        // While the scene is being destroyed the path network isn't called; only the zone's own
        // clone is released.
        if (Scene::GetLifeState() != Scene::Destroying && zone.pathId >= 0 && Services().removePathObstacle)
            Services().removePathObstacle(zone.pathId);
        zone.pathId = -1;
        zone.pathObstacle.reset();
    }
    // This must come last, because the zone is gone afterwards. The body zone lacks the flag and
    // survives.
    if (zone.flags & eZone::FlagHeap)
        delete &zone;
}

void eGameEntity::FreeZones()
{
    std::vector<eZone*> zones;
    // The entity's list is empty before the first zone is freed, so nothing can reach a freed zone
    // through it.
    zones.swap(m_zones);
    for (eZone* zone : zones)
        FreeZone(*zone);
}

// ---- the path network

void eGameEntity::SetPathObstacles(bool on)
{
    if (HasGameFlag(FlagPathObstaclesIn) == on || SceneBeingMadeOrUnmade())
        return;
    SetGameFlag(FlagPathObstaclesIn, on);
    for (eZone* zone : m_zones) {
        if (on) {
            // Only active obstacles with a world shape go in, and one that already has a clone
            // isn't added twice.
            if (!zone->IsObstacle() || !zone->IsActive() || zone->pathObstacle || !zone->GetWorldShape())
                continue;
            // The network gets a clone, so a later move of the zone doesn't change a shape it
            // already uses. RefreshPathObstacles makes a new clone when needed.
            zone->pathObstacle = zone->GetWorldShape()->Clone();
            zone->pathId = Services().addPathObstacle
                               ? Services().addPathObstacle(*zone->pathObstacle, this, zone->registration.m_level)
                               : -1;
        } else if (zone->pathObstacle) {
            if (zone->pathId >= 0 && Services().removePathObstacle)
                Services().removePathObstacle(zone->pathId);
            zone->pathId = -1;
            zone->pathObstacle.reset();
        }
    }
}

void eGameEntity::RefreshPathObstacles()
{
    if (!HasGameFlag(FlagPathObstaclesIn))
        return;
    // Taking the obstacles out and putting them back picks up the current shapes and levels. If
    // the entity isn't static they stay out, and with the flag now cleared, further refreshes do
    // nothing.
    SetPathObstacles(false);
    if (IsStatic())
        SetPathObstacles(true);
}

void eGameEntity::UpdatePathObstacles(int value)
{
    for (eZone* zone : m_zones)
        if (zone->pathObstacle && zone->pathId >= 0 && Services().updatePathObstacle)
            Services().updatePathObstacle(zone->pathId, value);
}

bool eGameEntity::GetPathObstacle(const eBoundingObject* world, eBoundingObject*& clone, int32_t*& pathId)
{
    for (eZone* zone : m_zones) {
        // The shape is matched by address, so the caller must pass this zone's own world shape,
        // not an equal copy.
        if (zone->GetWorldShape() != world)
            continue;
        if (!zone->pathObstacle) {
            zone->pathObstacle = world->Clone();
            // Setting the flag lets a later SetPathObstacles(false) find and remove the clone made
            // here.
            SetGameFlag(FlagPathObstaclesIn, true);
        }
        // Both results point into the zone, which keeps ownership. They hold only until the path
        // obstacle is reset or the zone is freed.
        clone = zone->pathObstacle.get();
        pathId = &zone->pathId;
        return true;
    }
    return false;
}
