// Where the soldiers' ability parameters live in the configuration tree: the
// keys "hitpoints" and "attackrate", each with the children "human" and
// "tank". The ability code reads its values through these keys; absence is
// not an error (the caller keeps its default). Main thread only.
#pragma once

#include "core/eRegistry.h"

namespace Units {

inline constexpr const char* kHitpointsKey = "hitpoints";
inline constexpr const char* kAttackRateKey = "attackrate";
inline constexpr const char* kHumanKey = "human";
inline constexpr const char* kTankKey = "tank";

// The key parameter/unitKind, or the empty key when the parameter is missing.
eRegistryKey AbilityKey(const char* parameter, const char* unitKind);

} // namespace Units
