#include "core/eAnsiCase.h"

#include <cstdint>
#include <cstring>

namespace Core {

void AnsiLowerCopy(const char* text, size_t length, char* out)
{
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        word = AnsiLowerWord(word);
        std::memcpy(out + i, &word, 8);
    }
    for (; i < length; ++i)
        out[i] = char(kAnsiLower[(unsigned char)text[i]]);
}

void AnsiLowerInPlace(char* text, size_t length)
{
    AnsiLowerCopy(text, length, text);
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
        if (kAnsiLower[(unsigned char)*a] != kAnsiLower[(unsigned char)*b])
            return false;
    return *a == *b;
}

} // namespace Core
