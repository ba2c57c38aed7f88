// The fixed US layout: the character of a scan code under Shift, Ctrl and Alt.
#include "platform/input/eKeyChars.h"

#include <gtest/gtest.h>

namespace {

using namespace Platform::Input;

TEST(KeyChars, TheUsLayoutUnderTheHeldModifiers)
{
    struct eCase
    {
        int code;
        uint32_t modifiers;
        char expected;
    };
    // Shift picks the upper sign of a key and Ctrl gives its control code, so 30 yields 'a', 'A'
    // or 0x01. Ctrl on the digit 1, or Ctrl together with Alt, yields 0, while Alt alone leaves
    // 'a' as it is. Codes without a character, such as -1 or 300, yield 0 too.
    const eCase cases[] = {
        {30, 0, 'a'},           {30, kCharShift, 'A'},  {2, 0, '1'},           {2, kCharShift, '!'},
        {12, kCharShift, '_'},  {41, 0, '`'},           {41, kCharShift, '~'}, {43, 0, '\\'},
        {51, kCharShift, '<'},  {53, kCharShift, '?'},  {57, 0, ' '},          {28, 0, '\r'},
        {14, 0, '\b'},          {30, kCharCtrl, '\x01'}, {44, kCharCtrl, '\x1a'}, {26, kCharCtrl, '\x1b'},
        {2, kCharCtrl, 0},      {30, kCharCtrl | kCharAlt, 0}, {30, kCharAlt, 'a'}, {55, 0, '*'},
        {71, 0, 0},             {200, 0, 0},            {-1, 0, 0},            {300, 0, 0},
    };
    for (const eCase& c : cases)
        EXPECT_EQ(CharFromKeyCode(c.code, c.modifiers), c.expected) << "code " << c.code << " modifiers " << c.modifiers;
}

} // namespace
