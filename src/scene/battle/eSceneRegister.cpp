/*
 * Hands out entity and actor ids and keeps the id maps, scene lists and decal receivers in step
 * with them. RegisterEntity does the whole job for one entity and calls RegisterActor for the
 * actor half, so an actor holds two ids from two separate registrators. Adding takes ids first and
 * enters lists last, so a refusal has little to undo; removal leaves the lists first and gives the
 * entity id back last. The maps and lists hold plain pointers, so an entity must be unregistered
 * before it is destroyed.
 */
#include "scene/battle/eSceneRegister.h"

#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eTextHelpers.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"

#include <algorithm>

namespace Scene {

namespace {

constexpr int kRemapChannel = 4;

std::vector<eEntity*>& Receivers()
{
    static std::vector<eEntity*> receivers;
    return receivers;
}

bool ReceivesDecals(const eEntity& entity)
{
    const eSkeleton* skeleton = entity.GetSkeleton();
    return skeleton && (skeleton->GetSkeletonFlags() & eSkeleton::FlagDecalReceiver);
}

std::string Place(const std::string& where)
{
    // Brings its own leading space because the warning's format sets %3% and %4% side by side:
    // "a:12" becomes " (a:12)", and an empty place adds nothing.
    return where.empty() ? std::string() : " (" + where + ")";
}

} // namespace

bool RegisterActor(eActor& actor, bool add, const std::string& where)
{
    eActorRegistrator* registrator = ActorRegistrator();
    if (!add) {
        // An actor that is not the one registered under its id (never
        // registered, or refused) takes out and gives back nothing: the id
        // belongs to another.
        if (FindActorById(actor.GetActorId()) != &actor)
            return true;
        EraseActorById(actor.GetActorId());
        // The map entry goes in either case; without the release mark the id is not given back
        // here.
        if (registrator && actor.HasActorFlag(eActor::FlagReleaseMark))
            registrator->Release(actor.GetActorId());
        return true;
    }
    if (!registrator)
        return false;
    const uint16_t stored = actor.GetActorId();
    // An actor that took its id while its own text was read (a component
    // block marks it dirty) holds it already: taking it again would renumber
    // it and leave the first id in the map, pointing at it after it is gone.
    if (stored != kNoActorId && FindActorById(stored) == &actor)
        return true;
    uint16_t id = kNoActorId;
    // The stored id is only a wish. The id to use comes back in the last argument, and every
    // result except IdRangeFull goes on to enter the actor under it.
    switch (registrator->Take(stored, actor.GetManager() == 1, id)) {
    case IdRangeFull:
        Core::LogWarning("eSceneRegister", __LINE__,
                         Core::format("No actor id left for %1%: not registered") % eEntity::GetDebugName(&actor));
        return false;
    case IdOutside:
        Core::LogWarning("eSceneRegister", __LINE__,
                         Core::format("Actor id %1% of %2% lies outside every range, given %3%%4%") % int(stored) %
                             eEntity::GetDebugName(&actor) % int(id) % Place(where));
        break;
    case IdRenumbered: {
        Core::eLogStream line(kRemapChannel);
        line << "Remap actor_id " << eEntity::GetDebugName(&actor) << "to " << std::to_string(id);
        line.EndLine();
        break;
    }
    default:
        break;
    }
    actor.SetActorId(id);
    SetActorById(id, &actor);
    return true;
}

bool RegisterEntity(eEntity& entity, bool add, const std::string& where)
{
    Core::eDebugFrame frame("register:entity");
    // The kind bits decide the casts. An entity that is neither actor nor game entity leaves both
    // pointers null: it still takes an entity id and joins the scene's list, but enters no id map.
    eActor* actor = (entity.GetKind() & eEntity::KindActor) ? static_cast<eActor*>(&entity) : nullptr;
    eGameEntity* game = (entity.GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(&entity) : nullptr;
    eEntityRegistrator* registrator = EntityRegistrator();
    if (!add) {
        if (actor)
            RegisterActor(*actor, false);
        // This and the active list come before the id check below, so an entity that does not own
        // its id still leaves both lists.
        if (ReceivesDecals(entity))
            AddDecalReceiver(entity, false);
        if (entity.HasFlag(eEntity::FlagInActiveList))
            if (eScene* scene = GetScene())
                scene->RemoveActive(&entity);
        // A game entity that is not the one under its id gives back nothing.
        const uint16_t id = uint16_t(entity.GetSlotId());
        if (game && FindEntityById(id) != game)
            return true;
        if (game)
            EraseEntityById(id);
        // Other kinds are in no map to check against, so their id is released without that test.
        if (registrator)
            registrator->Release(id);
        return true;
    }
    if (!registrator)
        return false;
    const uint16_t stored = uint16_t(entity.GetSlotId());
    uint16_t id = kNoEntityId;
    const eIdResult result = registrator->Take(stored, entity.GetManager() == 1, id);
    if (result == IdRangeFull) {
        Core::LogWarning("eSceneRegister", __LINE__,
                         Core::format("No entity id left for %1%: not registered") % eEntity::GetDebugName(&entity));
        return false;
    }
    if (actor && !RegisterActor(*actor, true, where)) {
        // The entity id is already taken when the actor is refused, so it has to go back. The
        // entity itself still carries its stored id, since SetSlotId comes later.
        registrator->Release(id, 0);
        return false;
    }
    if (ReceivesDecals(entity))
        AddDecalReceiver(entity, true);
    if (result == IdRenumbered) {
        Core::eLogStream line(kRemapChannel);
        line << "Remap entity_id " << eEntity::GetDebugName(&entity) << "to " << Core::IntToText(id, true);
        line.EndLine();
    }
    // The slot id is signed while the maps use unsigned ids: 36864 is stored as -28672, and the
    // uint16_t casts on reading turn it back into 36864.
    entity.SetSlotId(int16_t(id));
    if (game && stored == kNoEntityId)
        eGameEntity::RenumberRestored(int16_t(stored), int16_t(id));
    if (game)
        SetEntityById(id, game);
    // Without a scene the registration still succeeds; the entity just joins no list.
    if (eScene* scene = GetScene())
        scene->AppendEntity(&entity);
    return true;
}

void AddActiveEntity(eEntity& entity)
{
    if (entity.HasFlag(eEntity::FlagInActiveList))
        return;
    entity.SetQueuedBit(true);
    if (eScene* scene = GetScene())
        scene->AppendActive(&entity);
}

void AddDecalReceiver(eEntity& entity, bool add)
{
    // Adding does not look for an existing entry. Removal erases each entry of the entity, keeps
    // the others in order and does nothing for one that is not there.
    std::vector<eEntity*>& receivers = Receivers();
    if (add)
        receivers.push_back(&entity);
    else
        receivers.erase(std::remove(receivers.begin(), receivers.end(), &entity), receivers.end());
}

const std::vector<eEntity*>& DecalReceivers()
{
    // This is the live list, not a copy: registering or unregistering a receiver while walking it
    // can invalidate the iterators.
    return Receivers();
}

} // namespace Scene
