// The obstacle side of the path networks that game entities and fires use:
// the class id of an obstacle kind name (the kind's index in the obstacle
// table, 255 when missing) and path ids. A path id stands for one obstacle
// copy entered into every network, and keeps that copy's own index in each
// network: networks number their obstacles independently, so one index
// applied to all of them would hit foreign slots. Ids are never reused
// within a run, so a stale id from an unloaded map names nothing. Main
// thread only.
#pragma once

#include "core/eTag.h"

#include <cstddef>
#include <cstdint>

class eBoundingObject;
class eGameEntity;

namespace Pather {

// The obstacle kind of the name; 255 when none. Entity definitions hand
// names over as tags, so the kind's name is compared as a tag.
uint8_t ObstacleClassId(const eTag& name);

// Enters the shape into every built network; -1 when none took it.
int32_t AddObstacle(const eBoundingObject& shape, eGameEntity* entity, uint8_t obstacleClass);
// Takes it out of every network; an unknown id does nothing.
void RemoveObstacle(int32_t pathId);
// A value other than 0 disables the obstacle in every network (a unit
// searching its own way), 0 enables it again.
void UpdateObstacle(int32_t pathId, int value);
// The obstacle index behind the id in the network of a type; -1 none.
int32_t ObstacleIndexIn(int32_t pathId, uint8_t type);
size_t PathIdCount();

// A network build entering an entity's copy: the slot's id (made when the
// slot holds none) keeps the index for that network.
void BindPathId(int32_t& slot, int32_t network, int32_t index);
// The networks are gone: every id is forgotten.
void ForgetPathIds();
void ResetObstacles();

} // namespace Pather
