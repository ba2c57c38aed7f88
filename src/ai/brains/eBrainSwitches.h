// Overlays of the brains that nothing draws yet (access, attackers, attack
// rate, air attack, recon, retreat, holdback, squads, locator zones,
// capture points) and the attack-position search's markers. Settable by
// name, with their defaults.
// Main thread, before the main loop.
#pragma once

#include "core/eConsoleVar.h"

namespace Actor {

void RegisterBrainSwitches();
// v_locatorPoint: non-zero spawns a marker at each tested place.
Core::eConsoleVarInt& LocatorPointView();

} // namespace Actor
