// The network game's tunables and the statistics switch. This build runs no
// network game, so nothing reads them; they are kept settable by name so that
// consoles and scripts written for them still run.
// Main thread, before the main loop.
#pragma once

namespace Core {

void RegisterNetworkVariables();

} // namespace Core
