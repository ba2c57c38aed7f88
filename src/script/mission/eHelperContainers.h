// What the mission helper containers share: the waypoints' numeric names.
// Main thread only.
#pragma once

#include "script/mission/eHelper.h"
#include "script/mission/eHelperPointed.h"

#include <map>
#include <string>
#include <vector>

class eUIDManager;

namespace Helper {

// The waypoints' numbers, 0 to 8191.
constexpr int kWaypointIds = 8192;

// Whether a name is made of decimal digits alone (and is not empty).
bool IsNumericName(const std::string& name);

} // namespace Helper
