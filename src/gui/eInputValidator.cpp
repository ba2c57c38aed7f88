/*
 * Turns key codes into characters and decides, one character at a time, which of them a text may
 * hold. TranslateKey gets a character from CharFromKey and passes it to the virtual Accept, as
 * Filter does for a whole string, so a variant changes both by overriding Accept alone. Each
 * variant first asks the base Accept and then narrows the answer to its own set.
 */
#include "gui/eInputValidator.h"

#include "core/eAnsiCase.h"
#include "device/eKeyNames.h"
#include "io/eResourceName.h"
#include "platform/input/eKeyChars.h"

#include <algorithm>
#include <cstring>

namespace GUI {

namespace {

bool InSet(char c, const char* set)
{
    // strchr also finds the terminating zero, so without the first test a zero character would
    // count as a member of the set.
    return c != 0 && std::strchr(set, c) != nullptr;
}

bool IsLetterOrDigit(char c)
{
    // The cast keeps characters above 127 from arriving as negative numbers where char is signed.
    return Core::IsAnsiAlphaNumeric((unsigned char)c);
}

struct eKeypadChar
{
    int32_t code;
    char c;
};

// The keypad keys give no character of their own (they are the arrows and
// Home/End without Num Lock); the line types their digits.
const eKeypadChar kKeypad[] = {
    {71, '7'}, {72, '8'}, {73, '9'}, {75, '4'}, {76, '5'}, {77, '6'},
    {79, '1'}, {80, '2'}, {81, '3'}, {82, '0'}, {83, '.'}, {181, '/'},
};

constexpr int32_t kBackKey = 14;

eInputValidator g_default;
eInputNumberValidator g_number;
eInputIdentValidator g_ident;
eInputFileNameValidator g_fileName;
eInputOnlineNameValidator g_onlineName;

} // namespace

eInputValidator* const g_defaultValidator = &g_default;
eInputValidator* const g_numberValidator = &g_number;
eInputValidator* const g_identValidator = &g_ident;
eInputValidator* const g_fileNameValidator = &g_fileName;
eInputValidator* const g_onlineNameValidator = &g_onlineName;

char CharFromKey(int32_t code, int32_t modifiers)
{
    uint32_t held = 0;
    if (modifiers & Input::kShift)
        held |= Platform::Input::kCharShift;
    if (modifiers & Input::kCtrl)
        held |= Platform::Input::kCharCtrl;
    if (modifiers & Input::kAlt)
        held |= Platform::Input::kCharAlt;
    const char c = Platform::Input::CharFromKeyCode(code & Input::kKeyBits, held);
    if (c != 0)
        return c;
    // The table is reached only when the layout gave nothing: code 71 yields '7' only if the
    // platform layer has no character for it.
    for (const eKeypadChar& key : kKeypad)
        if (key.code == (code & Input::kKeyBits))
            return key.c;
    return 0;
}

void eInputValidator::Filter(std::string& text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [this](char c) { return !Accept(c); }), text.end());
}

bool eInputValidator::TranslateKey(int32_t code, int32_t modifiers, char& out)
{
    // out is written before the tests, so it can hold a refused character; callers must go by the
    // return value.
    out = CharFromKey(code, modifiers);
    if ((code & Input::kKeyBits) == kBackKey)
        return false;
    return out != 0 && Accept(out);
}

bool eInputValidator::Accept(char c)
{
    return (unsigned char)c >= 32 && c != '<' && c != '>';
}

int eInputValidator::MaxLength()
{
    return kDefaultMaxLength;
}

bool eInputNumberValidator::Accept(char c)
{
    return eInputValidator::Accept(c) && ((c >= '0' && c <= '9') || c == '.');
}

bool eInputIdentValidator::Accept(char c)
{
    return eInputValidator::Accept(c) && (IsLetterOrDigit(c) || InSet(c, "[](){}@$%^|-,.*+?_ !"));
}

bool eInputFileNameValidator::Accept(char c)
{
    return eInputValidator::Accept(c) && IO::IsNameChar(c);
}

bool eInputOnlineNameValidator::Accept(char c)
{
    return eInputValidator::Accept(c) && (IsLetterOrDigit(c) || InSet(c, "()[]{}|-=_^."));
}

} // namespace GUI
