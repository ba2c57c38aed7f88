#include "data/eSDLText.h"

#include <cstring>

namespace SDL {

namespace {

struct EscapeRow
{
    const char* escaped;
    const char* plain;
};

// Order matters: the backslash row first, so decoding "\\n" gives a line feed.
constexpr EscapeRow kEscapes[] = {
    {"\\\\", "\\"}, {"\\\"", "\""}, {"\\n", "\n"}, {"\\r", "\r"}, {"\\t", "\t"},
};

void ReplaceAll(std::string& text, const char* from, const char* to)
{
    const size_t fromLen = std::strlen(from);
    const size_t toLen = std::strlen(to);
    size_t pos = 0;
    while ((pos = text.find(from, pos, fromLen)) != std::string::npos) {
        text.replace(pos, fromLen, to, toLen);
        pos += toLen;
    }
}

unsigned char AsciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

} // namespace

void EscapeString(std::string& text)
{
    if (text.find_first_of("\\\"\n\r\t") == std::string::npos)
        return;
    for (const EscapeRow& row : kEscapes)
        ReplaceAll(text, row.plain, row.escaped);
}

void UnescapeString(std::string& text)
{
    if (text.find('\\') == std::string::npos)
        return;
    for (const EscapeRow& row : kEscapes)
        ReplaceAll(text, row.escaped, row.plain);
}

char LowerAnsi(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z')
        return char(u + 32);
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7)
        return char(u + 32);
    switch (u) {
    case 0x8A: return char(0x9A);
    case 0x8C: return char(0x9C);
    case 0x8E: return char(0x9E);
    case 0x9F: return char(0xFF);
    default: return c;
    }
}

void LowerAnsi(std::string& text)
{
    for (char& c : text)
        c = LowerAnsi(c);
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = AsciiLower(static_cast<unsigned char>(*a));
        unsigned char cb = AsciiLower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return false;
        if (ca == 0)
            return true;
    }
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string NormalisePath(std::string path)
{
    for (char& c : path)
        c = (c == '\\') ? '/' : LowerAnsi(c);
    return path;
}

} // namespace SDL
