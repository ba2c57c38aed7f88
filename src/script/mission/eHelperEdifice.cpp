/*
 * Switches the named bones of grouped buildings according to whether a unit stands inside. Entity
 * ids read while the scene loads wait in the pending list until the load-phases event links them.
 * On the quant event each edifice runs Update, which on its timer compares a fresh occupancy check
 * with the stored answer and touches the skeletons only on a change. Both the check and the switch
 * take their entities from CollectParts, which refills one static vector, so a returned list holds
 * only until the next call.
 */
#include "script/mission/eHelperEdifice.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAServer.h"
#include "data/eDDAContext.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/extenders/eStructureExtenders.h"
#include "entity/physics/ePlacement.h"
#include "geometry/eBoundingObject.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <cstring>

namespace Helper {

namespace {

// At 0 IsOccupied answers false, so an edifice showing its interior turns back to the exterior at
// its next check.
Core::eConsoleVarInt g_interior("v_interior", 1);

std::vector<eEntity*>& PartBuffer()
{
    static std::vector<eEntity*> parts;
    return parts;
}

// Parent before children: a named child overrides what its parent set.
void SwitchBones(eBone& bone, bool occupied)
{
    const char* name = bone.GetNameTag().CStr();
    // Only the first 8 characters count, and case matters: "interior_02" fits, "Interior" does
    // not. A bone that fits neither prefix keeps its state, but its children are still visited.
    if (name && std::strncmp(name, "interior", 8) == 0)
        bone.SetVisibilityRecursive(occupied);
    else if (name && std::strncmp(name, "exterior", 8) == 0)
        bone.SetVisibilityRecursive(!occupied);
    for (eBone* child : bone.GetChildren())
        if (child)
            SwitchBones(*child, occupied);
}

// FNV-1a hash of the name: edifices with different names mostly check at different moments, and
// the same name gives the same phase on every run. A null or empty name returns the start value.
uint32_t PhaseKey(const eTag& name)
{
    uint32_t key = 2166136261u;
    for (const char* c = name.CStr(); c && *c; ++c)
        key = (key ^ uint8_t(*c)) * 16777619u;
    return key;
}

} // namespace

void eEdifice::Describe()
{
    switch (DDA::Custom("entities", !entities.empty())) {
    case DDA::eContext::KindTextLoad: {
        eSDLReader& reader = *DDA::CurrentContext()->Reader();
        entities.clear();
        pending.clear();
        // Read once, so all ids of one section take the same path.
        const bool loading = Scene::GetLifeState() == Scene::Loading;
        while (reader.Peek(SDL::kInteger)) {
            uint16_t id = uint16_t(reader.ReadInteger());
            // Remapped before the branch, so ResolvePending can look the waiting ids up as they
            // are.
            Scene::RemapEntityId(id);
            // During the load even an id that could be found already waits, which keeps the
            // entities in file order.
            if (loading) {
                pending.push_back(id);
            } else if (eGameEntity* entity = Scene::FindEntityById(id)) {
                entities.emplace_back(entity);
            } else {
                Core::LogWarning("ehelperedifice", __LINE__,
                                 Core::format("Edifice item failed: entity 0x%x not found") % int32_t(id));
            }
        }
        break;
    }
    case DDA::eContext::KindTextSave: {
        eSDLWriter& writer = *DDA::CurrentContext()->Writer();
        // A link whose entity is gone is left out of the save. The cast through uint16_t keeps a
        // high id such as 0xFFFF from being written as a negative number.
        for (const SoftLink<eEntity>& link : entities)
            if (const eEntity* entity = link.Get())
                writer.WriteInteger(int32_t(uint16_t(entity->GetSlotId())));
        break;
    }
    default:
        break;
    }
}

void eEdifice::ResolvePending()
{
    for (uint16_t id : pending) {
        if (eGameEntity* entity = Scene::FindEntityById(id))
            entities.emplace_back(entity);
        else
            Core::LogWarning("ehelperedifice", __LINE__,
                             Core::format("Edifice item failed: entity 0x%x not found") % int32_t(id));
    }
    // Emptied so that a second load-phases event cannot link the same entities again.
    pending.clear();
}

const std::vector<eEntity*>& eEdifice::CollectParts() const
{
    std::vector<eEntity*>& parts = PartBuffer();
    parts.clear();
    for (const SoftLink<eEntity>& link : entities) {
        eEntity* entity = link.Get();
        if (!entity)
            continue;
        auto* game = (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
        // A structure root is replaced by the structure bones standing in its places and is not
        // listed itself; without such occupants it adds nothing.
        if (game && Entity::eStructureRoot::OfEntity(game)) {
            for (const Entity::ePlacer::ePlace& place : game->GetPlacer().GetPlaces())
                if (eGameEntity* part = place.occupant.Get())
                    if (Entity::eStructureBone::OfEntity(part))
                        parts.push_back(part);
        } else {
            // Entities that are not game entities land here too, so callers must test the kind
            // before casting.
            parts.push_back(entity);
        }
    }
    return parts;
}

bool eEdifice::IsOccupied() const
{
    if (g_interior.value == 0)
        return false;
    const bool started = Scene::IsStarted();
    // Reused from check to check, as the part list is.
    static std::vector<eSpatialArea*> found;
    for (eEntity* entity : CollectParts()) {
        if (!(entity->GetKind() & eEntity::KindGameEntity))
            continue;
        for (eGameEntity::eZone* zone : static_cast<eGameEntity*>(entity)->GetZones()) {
            if (!zone || !(zone->flags & eGameEntity::eZone::FlagInterior) || !zone->GetWorldShape())
                continue;
            if (!zone->registration.IsRegistered())
                continue;
            // Emptied for each zone, so partners of the previous zone are not tested against this
            // shape.
            found.clear();
            zone->registration.QueryIntersecting(found);
            for (const eSpatialArea* partner : found) {
                auto* other = partner ? static_cast<eGameEntity*>(partner->m_owner) : nullptr;
                if (!other || !(other->GetKind() & eEntity::KindActor))
                    continue;
                auto* actor = static_cast<eActor*>(other);
                // Intersecting areas are only a first sieve: a unit whose area overlaps the zone
                // from outside does not count until its position is within the shape.
                if (!zone->GetWorldShape()->ContainsPoint(actor->GetPosition()))
                    continue;
                // The operatable flag is needed before and after the start; only the side test is
                // waived before it.
                if ((eActor::IsPlayerSide(actor) || !started) && (actor->GetActorFlags() & eActor::FlagOperatable))
                    return true;
            }
        }
    }
    return false;
}

void eEdifice::ApplyInterior()
{
    for (eEntity* entity : CollectParts())
        if (eSkeleton* skeleton = entity->GetSkeleton())
            SwitchBones(*skeleton, occupied);
}

void eEdifice::Update()
{
    // Only what is drawn follows the check, so its phase comes from the
    // name, never from the synchronised generator.
    if (!checkTimer.TickPeriodic(0.5f, PhaseKey(name)))
        return;
    const bool now = IsOccupied();
    if (now == occupied)
        return;
    // Stored before the switch because ApplyInterior reads the member. It starts false, so Update
    // leaves the bones alone until the first unit is found inside.
    occupied = now;
    ApplyInterior();
}

void eEdifice::AddEntity(eEntity* entity)
{
    if (!entity)
        return;
    // An expired link yields null and so cannot match the entity, which is not null here.
    for (const SoftLink<eEntity>& link : entities)
        if (link.Get() == entity)
            return;
    entities.emplace_back(entity);
}

void eEdifice::RemoveEntityAt(size_t index)
{
    // An index past the end is ignored. Erasing moves later entries down by one, so indices taken
    // earlier no longer fit.
    if (index < entities.size())
        entities.erase(entities.begin() + std::ptrdiff_t(index));
}

eEdifices::eEdifices()
{
    options = DescribeItems | NamedItems;
    Subscribe(kEventSceneDestroyed);
    Subscribe(kEventLoadPhasesDone);
    Subscribe(kEventQuant);
}

void eEdifices::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSceneDestroyed) {
        Clear();
    } else if (message.id == kEventLoadPhasesDone) {
        for (size_t i = 0; i < Size(); ++i)
            Item(i)->ResolvePending();
    } else if (message.id == kEventQuant) {
        for (size_t i = 0; i < Size(); ++i)
            Item(i)->Update();
    }
}

void RegisterEdificeModule()
{
    g_interior.Register();
}

} // namespace Helper
