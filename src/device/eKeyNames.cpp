/*
 * Translates between packed key codes and text, and decides whether an input event fits a binding.
 * One name table serves both directions: ParseKeyNames looks names up in it, KeyComboToString
 * searches it by value. On the event side, EventKeyCode packs key and modifiers into one code,
 * which MatchKeyCode compares with the binding.
 */
#include "device/eKeyNames.h"

#include "data/eText.h"

namespace Input {

namespace {

struct eName
{
    const char* name;
    int32_t code;
};

// In the order the table is filled: keys, second names, mouse, pseudo-keys, modifiers.
const eName kNames[] = {
    {"KEY_ESCAPE", 1}, {"KEY_1", 2}, {"KEY_2", 3}, {"KEY_3", 4}, {"KEY_4", 5}, {"KEY_5", 6},
    {"KEY_6", 7}, {"KEY_7", 8}, {"KEY_8", 9}, {"KEY_9", 10}, {"KEY_0", 11}, {"KEY_MINUS", 12},
    {"KEY_EQUALS", 13}, {"KEY_BACK", 14}, {"KEY_TAB", 15}, {"KEY_Q", 16}, {"KEY_W", 17}, {"KEY_E", 18},
    {"KEY_R", 19}, {"KEY_T", 20}, {"KEY_Y", 21}, {"KEY_U", 22}, {"KEY_I", 23}, {"KEY_O", 24},
    {"KEY_P", 25}, {"KEY_LBRACKET", 26}, {"KEY_RBRACKET", 27}, {"KEY_RETURN", 28}, {"KEY_LCONTROL", 29},
    {"KEY_A", 30}, {"KEY_S", 31}, {"KEY_D", 32}, {"KEY_F", 33}, {"KEY_G", 34}, {"KEY_H", 35},
    {"KEY_J", 36}, {"KEY_K", 37}, {"KEY_L", 38}, {"KEY_SEMICOLON", 39}, {"KEY_APOSTROPHE", 40},
    {"KEY_GRAVE", 41}, {"KEY_LSHIFT", 42}, {"KEY_BACKSLASH", 43}, {"KEY_Z", 44}, {"KEY_X", 45},
    {"KEY_C", 46}, {"KEY_V", 47}, {"KEY_B", 48}, {"KEY_N", 49}, {"KEY_M", 50}, {"KEY_COMMA", 51},
    {"KEY_PERIOD", 52}, {"KEY_SLASH", 53}, {"KEY_RSHIFT", 54}, {"KEY_MULTIPLY", 55}, {"KEY_LALT", 56},
    {"KEY_SPACE", 57}, {"KEY_CAPSLOCK", 58}, {"KEY_F1", 59}, {"KEY_F2", 60}, {"KEY_F3", 61},
    {"KEY_F4", 62}, {"KEY_F5", 63}, {"KEY_F6", 64}, {"KEY_F7", 65}, {"KEY_F8", 66}, {"KEY_F9", 67},
    {"KEY_F10", 68}, {"KEY_NUMLOCK", 69}, {"KEY_SCROLL", 70}, {"KEY_NUMPAD7", 71}, {"KEY_NUMPAD8", 72},
    {"KEY_NUMPAD9", 73}, {"KEY_SUBTRACT", 74}, {"KEY_NUMPAD4", 75}, {"KEY_NUMPAD5", 76},
    {"KEY_NUMPAD6", 77}, {"KEY_ADD", 78}, {"KEY_NUMPAD1", 79}, {"KEY_NUMPAD2", 80}, {"KEY_NUMPAD3", 81},
    {"KEY_NUMPAD0", 82}, {"KEY_DECIMAL", 83}, {"KEY_F11", 87}, {"KEY_F12", 88}, {"KEY_F13", 100},
    {"KEY_F14", 101}, {"KEY_F15", 102}, {"KEY_KANA", 112}, {"KEY_CONVERT", 121}, {"KEY_NOCONVERT", 123},
    {"KEY_YEN", 125}, {"KEY_NUMPADEQUALS", 141}, {"KEY_CIRCUMFLEX", 144}, {"KEY_AT", 145},
    {"KEY_COLON", 146}, {"KEY_UNDERLINE", 147}, {"KEY_KANJI", 148}, {"KEY_STOP", 149}, {"KEY_AX", 150},
    {"KEY_UNLABELED", 151}, {"KEY_NUMPADENTER", 156}, {"KEY_RCONTROL", 157}, {"KEY_NUMPADCOMMA", 179},
    {"KEY_DIVIDE", 181}, {"KEY_SYSRQ", 183}, {"KEY_RALT", 184}, {"KEY_PAUSE", 197}, {"KEY_HOME", 199},
    {"KEY_UP", 200}, {"KEY_PRIOR", 201}, {"KEY_LEFT", 203}, {"KEY_RIGHT", 205}, {"KEY_END", 207},
    {"KEY_DOWN", 208}, {"KEY_NEXT", 209}, {"KEY_INSERT", 210}, {"KEY_DELETE", 211}, {"KEY_LWIN", 219},
    {"KEY_RWIN", 220}, {"KEY_APPS", 221},

    {"KEY_ESC", 1}, {"KEY_ENTER", 28}, {"KEY_BACKSPACE", 14}, {"KEY_NUMPADSTAR", 55},
    {"KEY_NUMPADMINUS", 74}, {"KEY_NUMPADPLUS", 78}, {"KEY_NUMPADPERIOD", 83}, {"KEY_NUMPADSLASH", 181},
    {"KEY_UPARROW", 200}, {"KEY_PGUP", 201}, {"KEY_LEFTARROW", 203}, {"KEY_RIGHTARROW", 205},
    {"KEY_DOWNARROW", 208}, {"KEY_PGDN", 209},

    {"MOUSE0", 256}, {"MOUSE1", 512}, {"MOUSE2", 1024}, {"MOUSE3", 2048}, {"MOUSE4", 4096},
    {"MOUSE5", 8192}, {"MOUSE6", 16384}, {"MOUSE7", 32768}, {"MOUSE_LEFT", 256}, {"MOUSE_RIGHT", 512},
    {"MOUSE_MIDLE", 1024},

    {"KEY_CONTROL", kPseudoControl}, {"KEY_ALT", kPseudoAlt}, {"KEY_SHIFT", kPseudoShift},

    {"ALT", kAlt}, {"CTRL", kCtrl}, {"SHIFT", kShift}, {"DOUBLE", kDouble}, {"~ALT", kIgnoreAlt},
    {"~CTRL", kIgnoreCtrl}, {"~SHIFT", kIgnoreShift}, {"~DOUBLE", kIgnoreDouble},
};

// The modifier pieces of the text form, in their order.
const eName kModifierPieces[] = {
    {"ALT", kAlt}, {"CTRL", kCtrl}, {"SHIFT", kShift}, {"DOUBLE", kDouble},
    {"~ALT", kIgnoreAlt}, {"~CTRL", kIgnoreCtrl}, {"~SHIFT", kIgnoreShift}, {"~DOUBLE", kIgnoreDouble},
};

// A tab is no delimiter: it stays in the token and makes the name unknown.
bool IsDelimiter(char c)
{
    return c == '+' || c == ' ';
}

// Every name is ASCII, so upper-casing ASCII letters matches exactly what
// the code page's upper-casing would.
char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool Matches(uint32_t eventCode, uint32_t bindingCode)
{
    const uint32_t ignore = 0xF0000000u;
    // Each ignore bit lies four above its modifier, so the shift turns it into a mask for the
    // event. Binding 0x20000039 (~CTRL, space) gives 0x02000000; event 0x02000039 then loses its
    // CTRL bit and equals 0x39. Modifiers that are not ignored must agree exactly.
    const uint32_t ignored = (bindingCode & ignore) >> 4;
    return (eventCode & ~ignored & ~ignore) == (bindingCode & ~ignore);
}

} // namespace

void BuildKeyNames(eKeyNames& names)
{
    // Adds to whatever the map holds, and emplace leaves a name already present unchanged.
    for (const eName& entry : kNames)
        names.emplace(entry.name, entry.code);
}

const eKeyNames& KeyNames()
{
    // A function-local static is initialised once even when several threads make the first call.
    static const eKeyNames table = [] {
        eKeyNames names;
        BuildKeyNames(names);
        return names;
    }();
    return table;
}

int32_t FindKeyName(std::string_view name)
{
    const eKeyNames& names = KeyNames();
    // The map compares std::string keys only, hence the temporary. Case is not folded here;
    // ParseKeyNames does that beforehand.
    const auto it = names.find(std::string(name));
    return it == names.end() ? -1 : it->second;
}

void AppendKeyName(std::string& text, const char* name, bool localise)
{
    // CTRL, for example, is looked up as "options/keys/keymap/CTRL". The string is a named local
    // so that it outlives the use of piece.
    const std::string key = localise ? std::string(kKeyMapTextPrefix) + name : std::string();
    const char* piece = localise ? Lang::GetText(key.c_str()) : name;
    if (!text.empty())
        text += " + ";
    text += piece;
}

std::string KeyComboToString(int32_t code, bool localise)
{
    std::string text;
    for (const eName& piece : kModifierPieces) {
        if (code & piece.code)
            AppendKeyName(text, piece.name, localise);
    }
    // Drops the modifier bits, which were written above. No name has code 0, so a code of
    // modifiers alone gets no key piece.
    const int32_t key = code & kKeyBits;
    // The map is ordered by name, so finding a value takes a scan, and the first hit decides
    // between synonyms: 0x200001C gives "CTRL + KEY_ENTER", as KEY_ENTER sorts before KEY_RETURN.
    for (const auto& [name, value] : KeyNames()) {
        if (value == key) {
            AppendKeyName(text, name.c_str(), localise);
            break;
        }
    }
    return text;
}

int32_t ParseKeyNames(std::string_view text, std::string* firstUnknown)
{
    int32_t code = 0;
    size_t i = 0;
    std::string token;
    while (i < text.size()) {
        while (i < text.size() && IsDelimiter(text[i]))
            ++i;
        token.clear();
        while (i < text.size() && !IsDelimiter(text[i]))
            token += Upper(text[i++]);
        // Happens when the text ends in delimiters; the outer loop then stops.
        if (token.empty())
            continue;
        const int32_t value = FindKeyName(token);
        // Compared with -1 rather than tested for a negative value, because ~DOUBLE is the sign
        // bit and a valid code. Codes are or-ed, so "ctrl+key_a" gives 0x200001E, but two keys
        // would blend into one number.
        if (value != -1)
            code |= value;
        else if (firstUnknown && firstUnknown->empty())
            *firstUnknown = token;
    }
    return code;
}

int32_t EventKeyCode(int32_t code, int32_t modifiers, bool isDouble)
{
    int32_t result = code | (isDouble ? kDouble : 0);
    // With left Ctrl down the modifiers may already contain CTRL; removing it leaves plain 29,
    // which a binding to that key matches. Other modifiers stay, so Shift held as well gives
    // 0x100001D.
    if (code == 29 || code == 157 || code == kPseudoControl)
        modifiers &= ~(kCtrl | kIgnoreCtrl);
    if (code == 42 || code == 54 || code == kPseudoShift)
        modifiers &= ~(kShift | kIgnoreShift);
    if (code == 56 || code == 184 || code == kPseudoAlt)
        modifiers &= ~(kAlt | kIgnoreAlt);
    return result | modifiers;
}

bool MatchKeyCode(int32_t eventCode, int32_t bindingCode)
{
    const uint32_t event = uint32_t(eventCode);
    // A pseudo-key stands for the left or the right key, and events are tried against both scan
    // codes: 157 matches kPseudoControl through the second test. The other modifiers still count,
    // so 0x100001D does not match it.
    switch (bindingCode) {
    case kPseudoControl: return Matches(event, 29) || Matches(event, 157);
    case kPseudoAlt: return Matches(event, 56) || Matches(event, 184);
    case kPseudoShift: return Matches(event, 42) || Matches(event, 54);
    default: return Matches(event, uint32_t(bindingCode));
    }
}

} // namespace Input

int32_t ParseFlagNames(std::string_view text)
{
    // Without a place for unknown names they are dropped silently; a text made only of them gives
    // 0, just like an empty one.
    return Input::ParseKeyNames(text, nullptr);
}
