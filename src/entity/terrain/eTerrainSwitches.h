// The territory overlay; nothing draws it yet. Settable by name, with its default.
// Main thread, before the main loop.
#pragma once

namespace Terrain {

void RegisterTerrainSwitches();

} // namespace Terrain
