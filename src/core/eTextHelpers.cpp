/*
 * Turns numbers into text and text into numbers, and tests, splits and escapes strings. The
 * formatting functions share one buffer per thread, so a result must be copied before the next one
 * is made. The parsers take null as empty text and report no errors: unreadable input simply
 * yields a value, mostly 0.
 */
#include "core/eTextHelpers.h"

#include "core/eTokenizer.h"

#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Core {

namespace {
char* NumberBuffer()
{
    // Roomy enough for the longest result: three "%g" floats take at most 12 characters each, plus
    // blanks.
    thread_local char buffer[128];
    return buffer;
}

// Backslash stands first so that escaping does not double the backslashes which the later pairs
// put in.
const char* const kEscapes[5][2] = {
    {"\\", "\\\\"}, {"\"", "\\\""}, {"\n", "\\n"}, {"\r", "\\r"}, {"\t", "\\t"},
};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text; otherwise replacing one backslash by two would
    // match its own output forever. The searched text must not be empty.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace

const char* BoolToText(bool value)
{
    return value ? "1" : "0";
}

const char* IntToText(int32_t value, bool hex)
{
    // "%d" and "0x%x" by hand: every positional number goes through here.
    char digits[16];
    // Digits come out lowest first, so they are written backwards from the end. The longest form,
    // "-2147483648", has 11 characters.
    char* end = digits + sizeof digits;
    char* p = end;
    if (hex) {
        uint32_t v = uint32_t(value);
        // The body runs once even for zero, which gives "0x0".
        do {
            *--p = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v);
        *--p = 'x';
        *--p = '0';
    } else {
        // Negating as unsigned avoids signed overflow for the lowest value: -2147483648 becomes
        // 2147483648.
        uint32_t v = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
        do {
            *--p = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (value < 0)
            *--p = '-';
    }
    char* buffer = NumberBuffer();
    std::memcpy(buffer, p, size_t(end - p));
    buffer[end - p] = 0;
    return buffer;
}

const char* FloatToText(float value)
{
    // "%g" keeps six significant digits: 12345.68 is written as 12345.7, also after rounding to
    // decimals.
    std::snprintf(NumberBuffer(), 128, "%g", double(value));
    return NumberBuffer();
}

const char* FloatToTextRounded(float value, int decimals)
{
    static const float kPowers[7] = {1.f, 10.f, 100.f, 1000.f, 10000.f, 100000.f, 1000000.f};
    // From 2^23 on every float is a whole number, already rounded; scaling
    // it could only overflow.
    if (decimals >= 1 && decimals <= 6 && std::fabs(value) < 8388608.f) {
        // 1.25 to one decimal: 12.5 + 0.5 floors to 13, giving 1.3; -1.25 goes through ceil to
        // -1.3. NaN and infinity fail the range test above and are formatted as they are.
        const float scaled = value * kPowers[decimals];
        const float rounded = scaled >= 0 ? std::floor(scaled + 0.5f) : std::ceil(scaled - 0.5f);
        value = rounded / kPowers[decimals];
    }
    return FloatToText(value);
}

const char* PointToText(int x, int y)
{
    std::snprintf(NumberBuffer(), 128, "%d %d", x, y);
    return NumberBuffer();
}

const char* Vector2ToText(float x, float y)
{
    std::snprintf(NumberBuffer(), 128, "%g %g", double(x), double(y));
    return NumberBuffer();
}

const char* Vector3ToText(float x, float y, float z)
{
    std::snprintf(NumberBuffer(), 128, "%g %g %g", double(x), double(y), double(z));
    return NumberBuffer();
}

bool ParseBool(const char* text)
{
    // Only the first character decides: "0.5" is false, "false" is true.
    return text && text[0] && text[0] != '0';
}

uint32_t ParseHex(const char* text)
{
    uint32_t value = 0;
    for (; text && *text; ++text) {
        const char c = *text;
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        // The unsigned value drops high digits on overflow. A foreign character still takes up a
        // place: "1g" gives 16.
        value = value * 16 + digit;
    }
    return value;
}

namespace {
// The C library's decimal reading into 32 bits: out of range saturates.
int32_t ReadDecimal32(const char* text)
{
    // Read in 64 bits first, so that the clamps can see the excess: "3000000000" gives 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}
} // namespace

int32_t ParseInt(const char* text)
{
    if (!text)
        return 0;
    // The prefix must stand at the very start; "-0x10" takes the decimal path and gives 0.
    // Hexadecimal wraps instead of saturating: "0xffffffff" is -1, matching IntToText's hex form.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return int32_t(ParseHex(text + 2));
    return ReadDecimal32(text);
}

float ParseFloat(const char* text)
{
    return text ? float(std::strtod(text, nullptr)) : 0.f;
}

const char* ParseText(const char* text)
{
    return text ? text : "";
}

std::string ParseString(const char* text)
{
    return text ? std::string(text) : std::string();
}

void ParsePoint(const char* text, int& x, int& y)
{
    x = 0;
    y = 0;
    eTokenizer tokens(text ? text : "", " ");
    if (!*tokens.Token())
        return;
    // Decimal only, unlike ParseInt: "0x10 5" gives 0 and 5.
    x = ReadDecimal32(tokens.Token());
    tokens.Next();
    if (*tokens.Token())
        y = ReadDecimal32(tokens.Token());
}

namespace {
void ParseFloats(const char* text, float* values, int count)
{
    // Zeroed first, so "1 2" read as three values gives 1, 2, 0. Tokens beyond count are ignored.
    for (int i = 0; i < count; ++i)
        values[i] = 0.f;
    eTokenizer tokens(text ? text : "", " ");
    for (int i = 0; i < count && *tokens.Token(); ++i, tokens.Next())
        values[i] = float(std::strtod(tokens.Token(), nullptr));
}
} // namespace

void ParseVector2(const char* text, float& x, float& y)
{
    float values[2];
    ParseFloats(text, values, 2);
    x = values[0];
    y = values[1];
}

void ParseVector3(const char* text, float& x, float& y, float& z)
{
    float values[3];
    ParseFloats(text, values, 3);
    x = values[0];
    y = values[1];
    z = values[2];
}

bool IsIdentifier(const char* text)
{
    if (!text || !*text)
        return false;
    // The cast matters: the character tests are undefined for negative char values, which bytes
    // above 127 can be.
    if (!std::isalpha((unsigned char)text[0]) && text[0] != '_')
        return false;
    for (const char* c = text + 1; *c; ++c) {
        if (!std::isalnum((unsigned char)*c) && *c != '_')
            return false;
    }
    return true;
}

bool IsDigits(const char* text)
{
    if (!text || !*text)
        return false;
    // A sign is refused, and the length is not limited, so a text accepted here can still saturate
    // in ParseInt.
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

bool IsNumberText(const char* text)
{
    if (!text || !*text)
        return false;
    for (; *text; ++text) {
        // Digits and dots in any arrangement; signs and exponents are refused.
        if ((*text < '0' || *text > '9') && *text != '.')
            return false;
    }
    return true;
}

bool SplitAtChar(const std::string& text, std::string& head, std::string& tail, char separator)
{
    const size_t at = text.find(separator);
    if (at == std::string::npos) {
        head = text;
        return false;
    }
    // The head is copied out and the tail assigned before head is written, so either output may be
    // the same string as text. "a=b=c" splits at '=' into "a" and "b=c".
    const std::string before = text.substr(0, at);
    tail = text.substr(at + 1);
    head = before;
    return true;
}

void EscapeText(std::string& text, eEscape direction)
{
    // Each pair makes its own pass over the whole text, in table order.
    for (const auto& pair : kEscapes) {
        if (direction == eEscape::Escape)
            ReplaceAll(text, pair[0], pair[1]);
        else
            ReplaceAll(text, pair[1], pair[0]);
    }
}

} // namespace Core
