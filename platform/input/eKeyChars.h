// The character a key gives, from a fixed US keyboard layout of the
// project's own, so typing does not depend on the machine's layout.
//
// Codes are the key-name table's scan codes. Shift picks the upper row;
// Ctrl alone turns letters into control characters 1..26 ('[', '\', ']'
// into 27..29) and gives nothing else but the space; Ctrl with Alt (the
// AltGr chord) and keys without a character give 0, and so do the keypad's
// digit keys (they move the caret when Num Lock is off; the GUI maps them
// itself). Pure functions, any thread.
#pragma once

#include <cstdint>

namespace Platform::Input {

constexpr uint32_t kCharShift = 0x1, kCharCtrl = 0x2, kCharAlt = 0x4;

// 0 when the key gives no single character under the held modifiers.
char CharFromKeyCode(int code, uint32_t modifiers);

} // namespace Platform::Input
