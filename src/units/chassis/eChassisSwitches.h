// Slow-down terms of the chassis that nothing reads yet. Settable by name,
// with their defaults.
// Main thread, before the main loop.
#pragma once

namespace Actor {

void RegisterChassisSwitches();

} // namespace Actor
