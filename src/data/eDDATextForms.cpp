/*
 * Converts numbers, number lists and flags to and from plain text, and tests whether a text is an
 * identifier or a digit string. The functions keep no state and report no errors: a parser given
 * null or unreadable text yields false or 0.
 */
#include "data/eDDATextForms.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace DDA::Text {

// Only the first character counts: "0.5" is false, while "no" is true.
bool ParseBool(const char* text)
{
    return text && text[0] && text[0] != '0';
}

int ParseInt(const char* text)
{
    if (!text)
        return 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t value = 0;
        for (const char* p = text + 2; *p; ++p) {
            unsigned digit = 0;
            if (*p >= '0' && *p <= '9') digit = unsigned(*p - '0');
            else if (*p >= 'a' && *p <= 'f') digit = unsigned(*p - 'a' + 10);
            else if (*p >= 'A' && *p <= 'F') digit = unsigned(*p - 'A' + 10);
            // An invalid digit still shifts, so "0x1g" gives 16. Beyond eight digits the upper
            // ones are shifted out and the last eight remain.
            value = (value << 4) | digit;
        }
        return int(value);
    }
    return int(std::strtol(text, nullptr, 10));
}

float ParseFloat(const char* text)
{
    return text ? std::strtof(text, nullptr) : 0.0f;
}

void ParseInts(const char* text, int* out, int count)
{
    const char* p = text ? text : "";
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        // The position stays where it is when no number can be read, so all later numbers become 0
        // too: "1 x 3" gives 1, 0, 0.
        if (end == p) {
            out[i] = 0;
            continue;
        }
        out[i] = int(v);
        p = end;
    }
}

void ParseFloats(const char* text, float* out, int count)
{
    const char* p = text ? text : "";
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        float v = std::strtof(p, &end);
        if (end == p) {
            out[i] = 0.0f;
            continue;
        }
        out[i] = v;
        p = end;
    }
}

const char* BoolToText(bool value)
{
    return value ? "1" : "0";
}

std::string FloatToTextRounded(float value, int decimals)
{
    static const double powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    double x = value;
    // The range check also protects the table index; other decimals leave the value unrounded. For
    // -1.25 and one decimal, -12.5 becomes -13 and the result is -1.3.
    if (decimals >= 1 && decimals <= 6) {
        double scaled = x * powers[decimals];
        scaled = scaled >= 0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5);
        x = scaled / powers[decimals];
    }
    char buffer[64];
    // "%g" keeps six significant digits, so 12345.678 with two decimals still prints as 12345.7.
    std::snprintf(buffer, sizeof buffer, "%g", x);
    return buffer;
}

std::string IntToText(int value, bool hexadecimal)
{
    char buffer[32];
    if (hexadecimal)
        std::snprintf(buffer, sizeof buffer, "0x%x", unsigned(value));
    else
        std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

std::string FloatsToText(const float* values, int count)
{
    std::string text;
    char buffer[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, i ? " %g" : "%g", double(values[i]));
        text += buffer;
    }
    return text;
}

bool IsIdentifier(const char* text)
{
    if (!text || !*text)
        return false;
    // The cast is needed because the character tests are undefined for negative char values, which
    // bytes above 127 can be.
    if (!std::isalpha(static_cast<unsigned char>(*text)) && *text != '_')
        return false;
    for (const char* p = text + 1; *p; ++p) {
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_')
            return false;
    }
    return true;
}

// A sign or a blank fails the test, so "-5" is not digits.
bool IsDigits(const char* text)
{
    if (!text || !*text)
        return false;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

} // namespace DDA::Text
