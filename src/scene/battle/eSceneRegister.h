// Registering entities and actors with the scene: their ids, the id maps,
// the scene's entity and active lists and the decal receivers.
//
// Registration gives an entity its entity id (and an actor its actor id)
// from the pools of its origin, keeps a free stored id, renumbers a clashing
// one (logged on channel 4: "Remap entity_id ...", "Remap actor_id ...")
// and enters game entities and actors into the id maps and the entity into
// the scene's list. A stored id outside every pool is a warning naming the
// entity and the place it was read from, and the object gets a fresh id; a
// pool with no id left refuses the registration with a warning naming the
// entity (false, nothing entered). Unregistration takes an entity out of
// the maps and the active list and gives its ids back (an actor's only
// with its release mark); the scene removes it from its list itself.
// Main thread.
#pragma once

#include <string>
#include <vector>

class eActor;
class eEntity;

namespace Scene {

// where: the file and line the entity was read from, empty for none.
bool RegisterEntity(eEntity& entity, bool add, const std::string& where = std::string());
bool RegisterActor(eActor& actor, bool add, const std::string& where = std::string());
void AddActiveEntity(eEntity& entity);
void AddDecalReceiver(eEntity& entity, bool add);
const std::vector<eEntity*>& DecalReceivers();

} // namespace Scene
