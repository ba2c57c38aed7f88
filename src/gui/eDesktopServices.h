// What the main loop and the engine tasks ask of the GUI.
//
// CreateDesktop starts the GUI's input side: the modal stack listens, and
// the desktop is made by its registered name without a parent (its overlays
// with it). Every run of the clock and quant tasks first processes the
// posted events (deferred destruction and notifications, hover refresh),
// then polls the input devices, which hand each event to the desktop.
// ReleaseDesktop destroys the dialogs still waiting for deferred destruction
// and then the desktop with everything under it. The dialog tree is not
// drawn yet: the paint context comes with the GUI's drawing. Main thread.
#pragma once

namespace Render {
class ePipeline;
}

namespace GUI {

void CreateDesktop();
void ReleaseDesktop();
bool HasDesktop();
// The posted events of the tick (the tasks' GUI step).
void DispatchGuiInput();
// The frame's drawing into the pipeline's dialog layer; nothing is drawn yet.
void RenderFrame(Render::ePipeline& pipeline);

// Links the GUI's console variables (dbg_keyboardFocus, s_shotType).
void RegisterGuiVariables();

} // namespace GUI
