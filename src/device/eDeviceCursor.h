// The screen device's cursor: the hardware pointer's picture and visibility.
//
// SetCursorProperties takes a picture from a surface: the pixels of the
// rectangle (clipped to the surface), with the hot spot measured from its
// corner, and hands them to the window system's cursor; the same surface,
// rectangle and hot spot again change nothing (the surface is held while it
// is the cursor's). A surface whose pixels cannot be read leaves the cursor
// as it was. ReleaseCursor lets the held surface go (GUI shutdown). Main
// thread.
#pragma once

#include "core/eRectPacker.h"

class eSurface;

namespace Device {

bool SetCursorProperties(int hotX, int hotY, eSurface& surface, const eIntRect& rect);
void ShowCursor(bool show);
void ReleaseCursor();

} // namespace Device
