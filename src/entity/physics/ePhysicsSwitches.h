// Overlays of the bodies that no drawing code reads yet: body contacts,
// body particles and props. Settable by name, with their defaults.
// Main thread, before the main loop.
#pragma once

namespace Physics {

void RegisterPhysicsSwitches();

} // namespace Physics
