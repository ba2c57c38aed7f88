// The GUI's services to the engine: start-up and shutdown, the frame's
// drawing, skins, the clipboard, the display mode and frames on demand.
//
// Startup loads the mouse cursors and the page scripts, has the front end
// read its page locations, makes the desktop by its registered name without
// a parent (its overlays with it) and has the front end show the first
// page; Shutdown destroys the dialogs still waiting for their deferred
// destruction, then the desktop with everything under it (the pages too),
// and lets the page registry, the page locations, the cursors and the
// shared hit masks go.
// Draw paints the desktop's tree onto the "dialog" layer (20) of the frame's
// pipeline and then the mouse cursor. Every run of the clock and quant tasks
// first processes the posted events (ePostedEvents.h). Applying a skin that
// is not installed under "interfaceskin" is the fatal "Can't apply desired
// skin" naming the skin. Clipboard failures are warnings and change nothing.
// Main thread.
#pragma once

#include <string>

namespace DDA {
class eServer;
}
namespace Render {
class ePipeline;
}

namespace GUI {

void Startup();
void Shutdown();
// The steps of Startup and Shutdown that need no device: the desktop alone
// (tests and benchmarks build a desktop without cursors).
void CreateDesktop();
void ReleaseDesktop();
bool HasDesktop();
// ui_testPage: the front end starts with the page "test".
bool IsTestPageAsked();
// The desktop's dialogs onto the pipeline's dialog layer, then the cursor.
void Draw(Render::ePipeline& pipeline);
// One frame at once, when the desktop exists and the application is active.
void RenderNow();

// The current skin becomes the child of "interfaceskin" with the name (compared exactly).
void ApplySkin(const std::string& name);
void ApplyDefaultSkin();
// Dialogs made between the two take the selected skin.
void SelectSkin(int& holder, const std::string& name);
void RestoreSkin(int holder);
// The node's text below the current skin, read at each call; empty when missing.
std::string GetCurrentSkinText(const std::string& path);

// CF_TEXT on Windows; here the window system's clipboard text.
void CopyToClipboard(const std::string& text);
std::string PasteFromClipboard();

// Keeps the display's screen saver and power saving away while the game is active.
void KeepAwake();

// Bit 0 the mode of the video options, bit 1 a frame at once afterwards,
// bit 2 passed to the screen's mode change.
void SetResolution(int flags);

// What the GUI reads of layers above it: the player's options record.
struct eGuiServices
{
    DDA::eServer* (*userOptions)() = nullptr;
};
eGuiServices& GuiServices();

// Links the GUI's console variables.
void RegisterGuiVariables();

} // namespace GUI
