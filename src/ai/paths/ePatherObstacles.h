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

// The class tables a crush test reads: a pather type's flags (8: it may
// crush obstacles so flagged) and an obstacle class's flags (from its
// entry's children "flag_damage" 1, "flag_human" 2, "flag_crush_in_battle"
// 4, "flag_skip_impregnable" 8) and cost for a pather type (the child named
// after the type). No pather type exists until the path planner does, so
// every type has no flags and every cost is impassable.
inline constexpr uint32_t ProfileBattleCrusher = 8;
inline constexpr uint32_t ObstacleCrushInBattle = 4;
inline constexpr float kImpassableCost = 100000.0f;
uint32_t ProfileFlags(uint8_t type);
// 0 for an id that names no class.
uint32_t ObstacleFlags(uint8_t obstacleClass);
float ObstacleCost(uint8_t obstacleClass, uint8_t type);

} // namespace Pather
