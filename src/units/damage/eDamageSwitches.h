// Armour and damage overlays and the piercing trace; nothing reads them yet.
// Settable by name, with their defaults.
// Main thread, before the main loop.
#pragma once

namespace Damage {

void RegisterDamageSwitches();

} // namespace Damage
