// Aiming overlays and the weapon-selection trace that nothing reads yet.
// Settable by name, with their defaults.
// Main thread, before the main loop.
#pragma once

namespace Units {

void RegisterWeaponSwitches();

} // namespace Units
