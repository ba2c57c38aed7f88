// Camera follow settings and the selection overlay that nothing reads yet.
// Settable by name, with their defaults.
// Main thread, before the main loop.
#pragma once

namespace GameControl {

void RegisterControlSwitches();

} // namespace GameControl
