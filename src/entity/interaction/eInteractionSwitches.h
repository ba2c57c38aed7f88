// The interaction trace's break-on-flag switch; nothing reads it yet.
// Settable by name, with its default.
// Main thread, before the main loop.
#pragma once

namespace Interaction {

void RegisterInteractionSwitches();

} // namespace Interaction
