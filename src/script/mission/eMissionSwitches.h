// The mine field overlay; nothing draws it yet. Settable by name, with its default.
// Main thread, before the main loop.
#pragma once

namespace Helper {

void RegisterMissionSwitches();

} // namespace Helper
