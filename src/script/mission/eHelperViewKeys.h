// The editor's view settings that the mission helpers read from the
// configuration tree: "editor/view/waypoint" and "editor/view/zone". The
// helpers interpret the values; a missing key is not an error.
// Main thread only.
#pragma once

#include "core/eRegistry.h"

namespace Helper {

inline constexpr const char* kWaypointViewKey = "editor/view/waypoint";
inline constexpr const char* kZoneViewKey = "editor/view/zone";

// The key's text, or the fallback when the key does not exist.
std::string ReadViewSetting(const char* key, const std::string& fallback);

} // namespace Helper
