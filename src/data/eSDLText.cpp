/*
 * Converts strings between raw and escaped form by running one replacement pass per row of a
 * shared table, and folds case for names and paths. The escape functions edit the caller's string
 * in place and return early when there is nothing to replace.
 */
#include "data/eSDLText.h"

#include "core/eAnsiCase.h"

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
    // The search resumes after the inserted text; otherwise doubling a backslash would find its
    // own output forever. An empty pattern would never end either.
    while ((pos = text.find(from, pos, fromLen)) != std::string::npos) {
        text.replace(pos, fromLen, to, toLen);
        pos += toLen;
    }
}

} // namespace

void EscapeString(std::string& text)
{
    // This set must name each plain character of the table, or a string holding just the missing
    // one stays unescaped.
    if (text.find_first_of("\\\"\n\r\t") == std::string::npos)
        return;
    // Backslashes go first, so those added by later rows are not doubled.
    for (const EscapeRow& row : kEscapes)
        ReplaceAll(text, row.plain, row.escaped);
}

void UnescapeString(std::string& text)
{
    // Most strings hold no backslash: short ones are looked over by hand.
    const char* p = text.data();
    const size_t n = text.size();
    if (n <= 32) {
        size_t i = 0;
        while (i < n && p[i] != '\\')
            ++i;
        if (i == n)
            return;
    } else if (!std::memchr(p, '\\', n)) {
        return;
    }
    for (const EscapeRow& row : kEscapes)
        ReplaceAll(text, row.escaped, row.plain);
}

char LowerAnsi(char c)
{
    return char(Core::AnsiToLower((unsigned char)c));
}

void LowerAnsi(std::string& text)
{
    Core::AnsiLowerInPlace(text);
}

bool EqualsNoCase(const char* a, const char* b)
{
    return Core::AsciiEqualNoCase(a, b);
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return Core::AsciiEqualNoCase(a, b);
}

std::string NormalisePath(std::string path)
{
    Core::AnsiLowerInPlace(path);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

} // namespace SDL
