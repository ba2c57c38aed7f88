// Engine start-up and shutdown, in the least form the main loop needs: the
// clock, the store client, the main window (stored in the instance guard) and
// the engine tasks. Mounting, the registry, scripts and the devices proper
// join here as they are built. Main thread.
#pragma once

namespace Velmorand {

void StartEngine();
void ShutdownEngine();

} // namespace Velmorand
