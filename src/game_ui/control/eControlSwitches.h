// Camera follow settings and the selection overlay that nothing reads yet.
// Settable by name, with their defaults.
// Main thread, before the main loop.
#pragma once

namespace GameControl {

void RegisterControlSwitches();
// The picking's variables (g_autoTargetingRange); part of the above.
void RegisterPickingSwitches();

} // namespace GameControl
