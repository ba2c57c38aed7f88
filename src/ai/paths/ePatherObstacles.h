// The obstacle side of the path network that game entities need until the
// network exists: the class id of an obstacle kind name (the kind's index
// in the obstacle table, 255 when missing) and the obstacles entered by
// entities, which get path ids and give them back; nothing plans around
// them yet. Main thread only.
#pragma once

#include "core/eTag.h"

#include <cstdint>

namespace Pather {

// The obstacle kind of the name; 255 when none. Entity definitions hand
// names over as tags, so the kind's name is compared as a tag.
uint8_t ObstacleClassId(const eTag& name);

// An entered obstacle's path id, never -1; removed by it.
int32_t AddObstacle(const void* owner, uint8_t obstacleClass);
void RemoveObstacle(int32_t pathId);
void UpdateObstacle(int32_t pathId, int value);
size_t ObstacleCount();
// The class of an entered obstacle, 255 when the id names none.
uint8_t ObstacleClassOf(int32_t pathId);
void ResetObstacles();

} // namespace Pather
