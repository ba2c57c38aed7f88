// Grid, path and cover overlays and the multiplayer cover thinning that
// nothing reads yet. Settable by name, with their defaults.
// Main thread, before the main loop.
#pragma once

namespace Pather {

void RegisterPathSwitches();

} // namespace Pather
