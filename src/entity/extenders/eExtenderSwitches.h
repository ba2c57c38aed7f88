// The map-point overlay; nothing draws it yet. Settable by name, with its default.
// Main thread, before the main loop.
#pragma once

namespace Entity {

void RegisterExtenderSwitches();

} // namespace Entity
