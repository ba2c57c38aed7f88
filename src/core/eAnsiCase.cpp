#include "core/eAnsiCase.h"

#include <array>

namespace Core {

namespace {

constexpr std::array<unsigned char, 256> BuildLowerTable()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = (unsigned char)i;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[size_t(c)] = (unsigned char)(c + 32);
    // Capitals of the Latin-1 block, except the multiplication sign.
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            table[size_t(c)] = (unsigned char)(c + 32);
    // The capitals code page 1252 places in 0x80-0x9F.
    table[0x8A] = 0x9A;
    table[0x8C] = 0x9C;
    table[0x8E] = 0x9E;
    table[0x9F] = 0xFF;
    return table;
}

constexpr std::array<unsigned char, 256> s_lower = BuildLowerTable();

} // namespace

unsigned char AnsiToLower(unsigned char c)
{
    return s_lower[c];
}

void AnsiLowerInPlace(char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        text[i] = char(s_lower[(unsigned char)text[i]]);
}

bool IsAnsiAlphaNumeric(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    if (c >= 0xC0)
        return c != 0xD7 && c != 0xF7;
    switch (c) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
        return true;
    default:
        return false;
    }
}

bool AnsiEqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (s_lower[(unsigned char)*a] != s_lower[(unsigned char)*b])
            return false;
    return *a == *b;
}

} // namespace Core
