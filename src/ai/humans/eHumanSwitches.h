// The head altitude overlay; nothing draws it yet. Settable by name, with its default.
// Main thread, before the main loop.
#pragma once

namespace Human {

void RegisterHumanSwitches();

} // namespace Human
