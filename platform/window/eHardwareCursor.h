// The pointer's picture: the system's hardware cursor over the main window.
//
// SetHardwareCursor makes a colour cursor from 32-bit ARGB pixels (rows top
// first) with its hot spot and makes it the window's cursor; ShowHardwareCursor
// shows or hides it. The same picture set again is not made anew. On a
// display the cursor is SDL's; headless (or before the window system starts)
// every call is only recorded, so tests read back what the game would show.
// The last cursor made is freed by ReleaseHardwareCursor (window-system
// shutdown). Main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace Platform {

// False when the system refused the picture (the previous cursor stays).
bool SetHardwareCursor(const uint32_t* pixels, int width, int height, int pitchPixels, int hotX, int hotY);
void ShowHardwareCursor(bool show);
void ReleaseHardwareCursor();

struct eRecordedCursor
{
    int width = 0, height = 0;
    int hotX = 0, hotY = 0;
    std::vector<uint32_t> pixels; // width x height, rows top first
    bool shown = false;
    int pictures = 0; // cursors made so far
};
const eRecordedCursor& RecordedCursor();
void ResetRecordedCursor();

} // namespace Platform
