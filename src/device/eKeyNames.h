// Key codes, their names and their text form.
//
// Every key binding is one 32-bit code: a keyboard scan code (bits 0-7), a
// mouse button bit 0x100 << n (bits 8-15) or a pseudo-key for either Ctrl,
// Alt or Shift key (0x10000..0x10002), with modifier bits SHIFT, CTRL, ALT,
// DOUBLE (24-27) and their "ignored when matching" forms (28-31). The
// name table (157 upper-case names, ordered byte-wise) is built on first use
// and never changes. Text forms join names with " + "; where two names share
// a code the first in byte order is written. Parsing splits at '+' and
// blanks, ignores case and unknown names, and reads nothing past its text.
// Pure functions; the table may be read from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Input {

constexpr int32_t kShift = 0x1000000;
constexpr int32_t kCtrl = 0x2000000;
constexpr int32_t kAlt = 0x4000000;
constexpr int32_t kDouble = 0x8000000;
constexpr int32_t kIgnoreShift = 0x10000000;
constexpr int32_t kIgnoreCtrl = 0x20000000;
constexpr int32_t kIgnoreAlt = 0x40000000;
constexpr int32_t kIgnoreDouble = int32_t(0x80000000u);
constexpr int32_t kModifierBits = kShift | kCtrl | kAlt;

constexpr int32_t kPseudoControl = 0x10000;
constexpr int32_t kPseudoAlt = 0x10001;
constexpr int32_t kPseudoShift = 0x10002;

// The bits of a code that name the key: scan code, mouse button or pseudo-key.
constexpr int32_t kKeyBits = 0xFFFFFF;
// The first mouse button code; lower codes are keyboard scan codes.
constexpr int32_t kFirstMouseCode = 0x100;

// The language key prefix of a name's shown text.
inline constexpr const char* kKeyMapTextPrefix = "options/keys/keymap/";

using eKeyNames = std::map<std::string, int32_t>;

// Fills the table with the 157 names in their fixed order.
void BuildKeyNames(eKeyNames& names);
const eKeyNames& KeyNames();
// The code of one name as written (upper case), or -1.
int32_t FindKeyName(std::string_view name);

// The text form: modifier pieces, then the key's name when it has one.
std::string KeyComboToString(int32_t code, bool localise);
// Appends one piece, translated when localising, after " + " unless first.
void AppendKeyName(std::string& text, const char* name, bool localise);

// The or of every known name's code; the first unknown name, if any, goes
// into firstUnknown.
int32_t ParseKeyNames(std::string_view text, std::string* firstUnknown);

// An input event's code: a modifier key never carries its own modifier.
int32_t EventKeyCode(int32_t code, int32_t modifiers, bool isDouble);
bool MatchKeyCode(int32_t eventCode, int32_t bindingCode);

} // namespace Input

// A key combination text to its code (unknown names add nothing).
int32_t ParseFlagNames(std::string_view text);
