// The start video switch; nothing reads it yet. Settable by name, with its default.
// Main thread, before the main loop.
#pragma once

namespace FrontEnd {

void RegisterFrontEndSwitches();

} // namespace FrontEnd
