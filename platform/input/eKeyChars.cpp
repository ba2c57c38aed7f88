#include "platform/input/eKeyChars.h"

#include <array>
#include <cstddef>

namespace Platform::Input {

namespace {

struct eKeyPair
{
    char plain;
    char shifted;
};

constexpr std::array<eKeyPair, 256> BuildLayout()
{
    std::array<eKeyPair, 256> table{};
    const char* rows[][3] = {
        // first code, plain characters, shifted characters
        {"\x02", "1234567890-=", "!@#$%^&*()_+"},
        {"\x10", "qwertyuiop[]", "QWERTYUIOP{}"},
        {"\x1e", "asdfghjkl;'`", "ASDFGHJKL:\"~"},
        {"\x2b", "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    };
    for (const auto& row : rows) {
        int code = (unsigned char)row[0][0];
        for (int i = 0; row[1][i]; ++i, ++code)
            table[std::size_t(code)] = {row[1][i], row[2][i]};
    }
    table[1] = {'\x1b', '\x1b'};  // Escape
    table[14] = {'\b', '\b'};     // Backspace
    table[15] = {'\t', '\t'};     // Tab
    table[28] = {'\r', '\r'};     // Return
    table[57] = {' ', ' '};       // Space
    table[55] = {'*', '*'};       // keypad
    table[74] = {'-', '-'};
    table[78] = {'+', '+'};
    table[86] = {'\\', '|'};      // the ISO key beside left Shift
    return table;
}

constexpr std::array<eKeyPair, 256> kLayout = BuildLayout();

} // namespace

char CharFromKeyCode(int code, uint32_t modifiers)
{
    if (code < 0 || code > 255)
        return 0;
    const eKeyPair& key = kLayout[std::size_t(code)];
    const bool ctrl = (modifiers & kCharCtrl) != 0;
    const bool alt = (modifiers & kCharAlt) != 0;
    if (ctrl && alt)
        return 0;
    if (ctrl) {
        const char c = key.plain;
        if (c >= 'a' && c <= 'z')
            return char(c - 'a' + 1);
        if (c == '[' || c == '\\' || c == ']')
            return char(c & 0x1f);
        if (c == ' ')
            return ' ';
        return 0;
    }
    return (modifiers & kCharShift) ? key.shifted : key.plain;
}

} // namespace Platform::Input
