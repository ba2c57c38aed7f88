// Renderer switches that no drawing code reads yet: the light switches, the
// water opacity range, the light and shadow-caster overlays and the matrix
// load trace. Settable by name, with their defaults.
// Main thread, before the main loop.
#pragma once

namespace Render {

void RegisterRenderSwitches();

} // namespace Render
