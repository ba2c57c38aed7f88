// What the main loop and the engine tasks ask of the GUI desktop.
//
// CreateDesktop makes the desktop that receives the input devices' events
// (eDesktop.h); its dialogs are not built yet, so there is no queued GUI
// input to dispatch and nothing to draw. The calls stand where the loop and
// the tasks make them. Main thread.
#pragma once

#include <string>

namespace GUI {

void CreateDesktop();
void ReleaseDesktop();
bool HasDesktop();
// Sends the GUI input events queued since the last call to the desktop.
void DispatchGuiInput();
// The desktop queues its drawing into the frame's pipeline.
void DrawDesktop();
// Writes the back buffer as a screenshot; false when nothing was written.
bool SaveScreenshot(const std::string& name);

} // namespace GUI
