// The path planners' obstacle settings in the configuration tree: the key
// "obstacles", whose children are read by index (names may repeat). The
// pather types interpret the entries; a missing key gives no entries.
// Main thread only.
#pragma once

#include "core/eRegistry.h"

#include <vector>

namespace AI {

inline constexpr const char* kObstaclesKey = "obstacles";

// Every child of "obstacles" as an indexed key, in file order.
std::vector<eRegistryKey> ObstacleEntries();

} // namespace AI
