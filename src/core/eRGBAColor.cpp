/*
 * Converts colours to and from text and turns a ratio into a status colour. ColorToText searches
 * the name table by value and falls back to eight hex digits; ColorFromText searches the same
 * table by name, then chooses between hex and decimal channels. Hex text written by the first
 * reads back as the same colour. The ratio functions use none of this and return opaque colours.
 */
#include "core/eRGBAColor.h"

#include "core/eTextHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct NamedColor
{
    const char* name;
    eRGBAColor color;
};

// Table order decides which name a value prints as.
const NamedColor kNamedColors[] = {
    {"black", eRGBAColor::Black},     {"dblue", eRGBAColor::DBlue},       {"dgred", eRGBAColor::DGRed},
    {"dgreen", eRGBAColor::DGreen},   {"dcyan", eRGBAColor::DCyan},       {"dmagenta", eRGBAColor::DMagenta},
    {"dyellow", eRGBAColor::DYellow}, {"dgray", eRGBAColor::DGray},       {"gray", eRGBAColor::Gray},
    {"blue", eRGBAColor::Blue},       {"red", eRGBAColor::Red},           {"green", eRGBAColor::Green},
    {"cyan", eRGBAColor::Cyan},       {"magenta", eRGBAColor::Magenta},   {"yellow", eRGBAColor::Yellow},
    {"white", eRGBAColor::White},
};

bool EqualsNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

// A character that is no hex digit counts 0, so malformed text still gives a colour.
unsigned HexDigit(char c)
{
    if (c >= '0' && c <= '9') return unsigned(c - '0');
    if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return unsigned(c - 'A' + 10);
    return 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Linear from v at x0 to w at x1, constant outside. The early returns also keep equal limits from
// reaching the division.
float Ramp(float x, float x0, float x1, float v, float w)
{
    if (x <= x0)
        return v;
    if (x >= x1)
        return w;
    return v + (x - x0) * (w - v) / (x1 - x0);
}

} // namespace

// Alpha is scaled like the colour channels. With factor 1.5 a channel of 200 gives 300 and is
// stored as 255.
void eRGBAColor::Scale(float factor)
{
    uint8_t* channels[] = {&r, &g, &b, &a};
    for (uint8_t* c : channels) {
        // Compared as unsigned: a negative product saturates too.
        unsigned v = unsigned(int(float(*c) * factor));
        *c = uint8_t(v > 255u ? 255u : v);
    }
}

const char* ColorToText(eRGBAColor color)
{
    // Equality includes alpha: pure red with alpha 128 matches no name and prints as ff000080.
    for (const NamedColor& named : kNamedColors)
        if (named.color == color)
            return named.name;
    // Per thread, like every number text: two threads may convert at once.
    thread_local char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x%02x", color.r, color.g, color.b, color.a);
    return buffer;
}

eRGBAColor ColorFromText(const char* text)
{
    // Null gives alpha 0 too, while parsed text without an alpha is opaque.
    if (!text)
        return eRGBAColor::FromWord(0);
    if (Core::IsIdentifier(text))
        for (const NamedColor& named : kNamedColors)
            if (EqualsNoCase(named.name, text))
                return named.color;

    const char* digits = text;
    bool hex = false;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        digits = text + 2;
        hex = true;
    } else {
        const char* p = text;
        for (; *p; ++p) {
            if (IsBlank(*p))
                break;
            // A non-digit before the first blank means hex: ff8000 is hex, while 255 128 0 stops
            // at its blank and stays decimal.
            if (*p < '0' || *p > '9') {
                hex = true;
                break;
            }
        }
        // ColorToText writes eight digits; all-decimal ones must read back as hex.
        if (!hex && !*p && p - text == 8)
            hex = true;
    }

    eRGBAColor color(0, 0, 0, 255);
    if (!hex) {
        uint8_t* channels[] = {&color.r, &color.g, &color.b, &color.a};
        const char* p = text;
        for (uint8_t* channel : channels) {
            while (IsBlank(*p))
                ++p;
            // Channels the text does not reach keep their defaults: 10 20 gives red 10, green 20,
            // blue 0, alpha 255.
            if (!*p)
                break;
            *channel = uint8_t(std::atoi(p));
            while (*p && !IsBlank(*p))
                ++p;
        }
        return color;
    }
    // Digits past the end of the text count 0; nothing is read beyond it.
    const size_t length = std::strlen(digits);
    auto digit = [&](size_t i) { return i < length ? HexDigit(digits[i]) : 0u; };
    color.r = uint8_t(digit(0) << 4 | digit(1));
    color.g = uint8_t(digit(2) << 4 | digit(3));
    color.b = uint8_t(digit(4) << 4 | digit(5));
    // Only exactly eight digits carry alpha; ff8 reads as red 255, green 128, blue 0 and stays
    // opaque.
    if (length == 8)
        color.a = uint8_t(digit(6) << 4 | digit(7));
    return color;
}

eRGBAColor RatioToBandColor(float ratio)
{
    if (ratio > 0.6666667f)
        return eRGBAColor(131, 31, 31, 255);
    if (ratio > 0.33333334f)
        return eRGBAColor(178, 178, 0, 255);
    return eRGBAColor(0, 153, 0, 255);
}

// Each third starts near 255 and falls to about 127, so the colour jumps at the limits: from dim
// green to bright yellow just above one third.
eRGBAColor RatioToRampColor(float ratio)
{
    eRGBAColor color(0, 0, 0, 255);
    if (ratio <= 0.33333334f) {
        color.g = uint8_t(int(Ramp(ratio, 0.0f, 0.33333334f, 255.0f, 127.0f)));
    } else if (ratio <= 0.6666667f) {
        color.r = color.g = uint8_t(int(Ramp(ratio, 0.33333334f, 0.6666667f, 255.0f, 127.0f)));
    } else if (ratio < 1.0f) {
        // The slope is 128 over one third, so red nears 127 as the ratio nears 1, where the last
        // branch holds it.
        color.r = uint8_t(int(255.0f - (ratio - 0.6666667f) * 384.00003f));
    } else {
        color.r = 127;
    }
    return color;
}
