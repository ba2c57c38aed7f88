// What the main loop and the engine tasks ask of the GUI desktop.
//
// CreateDesktop makes the desktop that receives the input devices' events
// (eDesktop.h); its dialogs are not built yet, so there is no queued GUI
// input to dispatch and nothing to draw. The calls stand where the loop and
// the tasks make them. Main thread.
#pragma once

#include <string>

namespace Render {
class ePipeline;
}

namespace GUI {

void CreateDesktop();
void ReleaseDesktop();
bool HasDesktop();
// Sends the GUI input events queued since the last call to the desktop.
void DispatchGuiInput();
// The frame's drawing into the pipeline: the desktop's dialogs (the scene
// through the scene view) and the mouse cursor into the dialog layer. No
// dialog or cursor exists yet, so the layer stays empty.
void RenderFrame(Render::ePipeline& pipeline);
// Writes the back buffer as a screenshot; false when nothing was written.
bool SaveScreenshot(const std::string& name);

} // namespace GUI
