// The mouse cursor: the hardware pointer showing a sprite.
//
// Four slots hold the standard cursors (0 default, 1 busy, 2 hold, 3 free);
// any code may make its own sprite the current cursor instead. Each frame
// DrawCursor decides: a forced slot id wins (the busy cursor while something
// loads); else the drag payload, or else the dialog under the pointer, may
// set its own cursor; else the default slot applies. The device cursor is
// touched only while the application is active; a sprite with several
// frames steps through them each time the cursor is applied. A slot id
// outside 0..3 when loading is the fatal "Invalid _id of cursor";
// SelectCursor clamps instead. The slots and the current cursor hold one
// reference each. Main thread.
#pragma once

#include <string>

class eSprite;

namespace GUI {

class ePaintContext;

inline constexpr int kCursorSlots = 4;

// GUI start-up: "/interface/cursor/" default (0), hold (2) and busy (1).
void LoadCursors();
void ReleaseCursors();
void SetCursorSlot(int id, const std::string& path);
eSprite* GetCursorSlot(int id);
// An interface picture (kind 145, flags 0x90, unfiltered); the caller's reference.
eSprite* LoadSprite(const std::string& path);

// The device follows at the next ApplyCursor.
void SetCursor(eSprite* sprite);
eSprite* GetCursor();
// Slot 0 below 0, slot 3 above 3.
void SelectCursor(int id);
void SetCursorId(int id);
void ResetCursorId();
// -1 when none is forced.
int GetCursorId();
void ApplyCursor(bool reselect);
// Once per frame, by the desktop's drawing.
void DrawCursor(ePaintContext& context);
void ResetCursorAnimations();

} // namespace GUI
