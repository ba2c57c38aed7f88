// The path planners' obstacle settings in the configuration tree: the key
// "obstacles", whose children are read by index (names may repeat). The
// pather types interpret the entries; a missing key gives no entries.
//
// Until the path network exists, its obstacle side is what game entities
// need of it: the class id of an obstacle class name (its position among
// the entries, 255 when missing) and the obstacles entered by entities,
// which get path ids and give them back; nothing plans around them yet.
// Main thread only.
#pragma once

#include "core/eRegistry.h"
#include "core/eTag.h"

#include <cstdint>
#include <vector>

namespace AI {

inline constexpr const char* kObstaclesKey = "obstacles";

// Every child of "obstacles" as an indexed key, in file order.
std::vector<eRegistryKey> ObstacleEntries();

} // namespace AI

namespace Pather {

// The position of the class name (without case) among the obstacle entries; 255 when missing.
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
