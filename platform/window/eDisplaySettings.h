// Display modes of the desktop, as the screen switches between them.
//
// Nothing here changes the system's resolution: the game's window keeps
// covering the desktop and the device scales its back buffer to it, so a
// crash or a kill always leaves the desktop as it was. A change is accepted
// when the display offers the mode (a refresh rate of 0 takes any), and then
// becomes the current mode that CurrentDisplayRefreshRate reports. Headless
// the display offers 1024 x 768 and up at 60 Hz. Main thread.
#pragma once

#include <cstdint>
#include <deque>

namespace Platform {

// Answers by the numbers of the design's display change call.
enum eDisplayChange : int32_t { DisplayChanged = 0, DisplayFailed = -1, DisplayBadMode = -2 };

struct eDisplaySettings
{
    uint32_t bitsPerPixel = 32;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frequency = 0; // Hz; 0 = any
};

// Null restores the desktop's own mode.
eDisplayChange ChangeDisplaySettings(const eDisplaySettings* settings);
// Refresh rate of the current mode (the desktop's until a change), 60 when unknown.
uint32_t CurrentDisplayRefreshRate();
// Whether the display offers a mode of that size (and refresh, unless 0).
bool DisplayOffersMode(uint32_t width, uint32_t height, uint32_t frequency);

// Tests: the next changes answer these results instead of asking the display.
void SetDisplayChangeResultsForTests(std::deque<eDisplayChange> results);
// Tests: the modes changed to, in order (restores of the desktop as 0 x 0).
const std::deque<eDisplaySettings>& DisplayChangesForTests();
void ResetDisplaySettings();

} // namespace Platform
