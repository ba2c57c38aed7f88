// The window check switch; nothing reads it yet. Settable by name, with its default.
// Main thread, before the main loop.
#pragma once

namespace GUI {

void RegisterGuiSwitches();

} // namespace GUI
