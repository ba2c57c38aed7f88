// Overlays of the brains that nothing draws yet (access, attackers, attack
// rate, air attack, recon, retreat, holdback, squads, locator zones,
// capture points). Settable by name, with their defaults.
// Main thread, before the main loop.
#pragma once

namespace Actor {

void RegisterBrainSwitches();

} // namespace Actor
