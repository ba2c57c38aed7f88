// Sensor and fog overlays and the reveal times that nothing reads yet.
// Settable by name, with their defaults.
// Main thread, before the main loop.
#pragma once

namespace Visibility {

void RegisterSensingSwitches();

} // namespace Visibility
