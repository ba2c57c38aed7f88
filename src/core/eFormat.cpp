#include "core/eFormat.h"

#include "core/eTextHelpers.h"
#include "core/eThreadStorage.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Core {

namespace {
struct eBuf
{
    char data[format::kFmtBufSize];
};

eThreadStorage<eBuf>& BufferStorage()
{
    static eThreadStorage<eBuf> storage;
    return storage;
}

enum class DirectiveClass { Invalid, Integer, Floating, Text };

// A width or precision beyond this is taken for a broken directive, not a request
// for megabytes of blanks.
const long kLargestField = 65536;

// A directive as parsed: its flags, width, precision and conversion. Its
// text for the C library, rebuilt without its length modifiers, is made only
// when the C library is called. The argument's own kind sets how wide it is
// read, except "h" and "hh", which narrow an integer to short or char as the
// C library does.
struct eForm
{
    // Longest directive text: '%', flags, width, precision and conversion.
    static constexpr size_t kLongest = 45;

    size_t prefixLength = 0; // '%', flags, width and precision as written
    int narrow = 0;          // 1 for "h", 2 for "hh"
    bool left = false, zero = false, plus = false, space = false, other = false; // other: '#' or '\''
    long width = 0;
    long precision = -1;
    char conversion = 0;

    // The text handed to snprintf, "ll" before the conversion when asked.
    void Build(const char* directive, bool longLong, char* out) const
    {
        std::memcpy(out, directive, prefixLength);
        size_t n = prefixLength;
        if (longLong) {
            out[n++] = 'l';
            out[n++] = 'l';
        }
        out[n++] = conversion;
        out[n] = 0;
    }
};

// Messages are a few dozen bytes, where a library search costs more in
// set-up than in scanning: eight bytes a step, by hand.
size_t FindByte(const char* p, size_t from, size_t n, char c)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const uint64_t pattern = kOnes * (unsigned char)c;
    size_t i = from;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        const uint64_t x = word ^ pattern;
        // A byte of x is zero where the byte matches; the lowest such byte is
        // flagged exactly (bytes above it may be flagged falsely).
        const uint64_t found = (x - kOnes) & ~x & kHighs;
        if (found)
            return i + size_t(__builtin_ctzll(found) / 8);
    }
    for (; i < n; ++i)
        if (p[i] == c)
            return i;
    return std::string::npos;
}

size_t FindPercent(const std::string& text, size_t from)
{
    return FindByte(text.data(), from, text.size(), '%');
}

// A placeholder "%N%": its first byte is the only '%' a hit can start at.
size_t FindPlaceholder(const std::string& text, size_t from, const char* key, size_t keyLength)
{
    const char* p = text.data();
    const size_t n = text.size();
    for (size_t at = FindByte(p, from, n, '%'); at != std::string::npos; at = FindByte(p, at + 1, n, '%')) {
        if (at + keyLength > n)
            return std::string::npos;
        size_t i = 1;
        while (i < keyLength && p[at + i] == key[i])
            ++i;
        if (i == keyLength)
            return at;
    }
    return std::string::npos;
}

bool IsModifier(char c)
{
    return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't';
}

// Parses the directive at text[at] ('%'); on success fills conversionForm
// and returns the directive's class and end. A directive never reaches past
// the next '%', which no part of it accepts.
DirectiveClass ParseDirective(const std::string& text, size_t at, eForm& conversionForm, size_t& directiveEnd)
{
    const size_t end = text.size();
    size_t i = at + 1;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c == '-')
            conversionForm.left = true;
        else if (c == '0')
            conversionForm.zero = true;
        else if (c == '+')
            conversionForm.plus = true;
        else if (c == ' ')
            conversionForm.space = true;
        else if (c == '#' || c == '\'')
            conversionForm.other = true;
        else
            break;
    }
    long field = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i)
        if ((field = field * 10 + (text[i] - '0')) > kLargestField)
            return DirectiveClass::Invalid;
    conversionForm.width = field;
    if (i < end && text[i] == '.') {
        field = 0;
        for (++i; i < end && text[i] >= '0' && text[i] <= '9'; ++i)
            if ((field = field * 10 + (text[i] - '0')) > kLargestField)
                return DirectiveClass::Invalid;
        conversionForm.precision = field;
    }
    conversionForm.prefixLength = i - at;
    const size_t modifiers = i;
    bool onlyH = true;
    for (; i < end && IsModifier(text[i]); ++i)
        onlyH = onlyH && text[i] == 'h';
    if (i - modifiers <= 2 && onlyH)
        conversionForm.narrow = int(i - modifiers);
    if (i >= end || !text[i])
        return DirectiveClass::Invalid;
    const char conversion = text[i];
    directiveEnd = i + 1;
    DirectiveClass kind = DirectiveClass::Invalid;
    switch (conversion) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c':
        kind = DirectiveClass::Integer;
        break;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        kind = DirectiveClass::Floating;
        break;
    case 's':
        kind = DirectiveClass::Text;
        break;
    default:
        break;
    }
    if (conversionForm.prefixLength + 1 > eForm::kLongest)
        return DirectiveClass::Invalid;
    conversionForm.conversion = conversion;
    return kind;
}

// The common directives are converted here, exactly as the C library does,
// without its per-call set-up; the rest go to snprintf. The text lands in
// out (kDirectOut bytes at most) and its length is returned, or -1 when the
// directive is not one of them.
constexpr size_t kDirectOut = 400;

char* UnsignedDigits(uint64_t value, char* end, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        *--end = digits[value % base];
        value /= base;
    } while (value);
    return end;
}

// Sign, then the body, padded to the width: blanks before, zeros after the
// sign, or blanks after with '-'.
int Pad(const eForm& form, char sign, const char* body, size_t bodyLength, bool zeroPad, char* out)
{
    const size_t length = bodyLength + (sign ? 1 : 0);
    const size_t width = size_t(form.width) > length ? size_t(form.width) : length;
    if (width > kDirectOut)
        return -1;
    char* p = out;
    if (!form.left && !zeroPad)
        for (size_t i = length; i < width; ++i)
            *p++ = ' ';
    if (sign)
        *p++ = sign;
    if (!form.left && zeroPad)
        for (size_t i = length; i < width; ++i)
            *p++ = '0';
    std::memcpy(p, body, bodyLength);
    p += bodyLength;
    if (form.left)
        for (size_t i = length; i < width; ++i)
            *p++ = ' ';
    return int(p - out);
}

int ConvertInteger(const eForm& form, bool negative, uint64_t magnitude, char* out)
{
    // Precision, '#' and the character conversion keep their fine print in snprintf.
    if (form.other || form.precision >= 0)
        return -1;
    unsigned base = 10;
    bool upper = false;
    char sign = 0;
    switch (form.conversion) {
    case 'd':
    case 'i':
        sign = negative ? '-' : form.plus ? '+' : form.space ? ' ' : 0;
        break;
    case 'u': break;
    case 'x': base = 16; break;
    case 'X': base = 16; upper = true; break;
    case 'o': base = 8; break;
    default: return -1;
    }
    char digits[24];
    char* end = digits + sizeof digits;
    const char* first = UnsignedDigits(magnitude, end, base, upper);
    return Pad(form, sign, first, size_t(end - first), form.zero, out);
}

// "%.Nf" of a moderate value, N up to 9, in integer arithmetic: the value
// times 10^N is rounded to the nearest whole number, which is the exact
// decimal rounding unless that product lies within 2^-10 of a half (the
// product's own error is below 2^-13 under 2^40). Such near-ties, and every
// other case, return 0 and are left to the exact conversion.
int FixedDigits(double magnitude, int precision, char* out)
{
    static constexpr double kPowers[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (precision > 9)
        return 0;
    const double scaled = magnitude * kPowers[precision];
    if (!(scaled < 1099511627776.0)) // 2^40
        return 0;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) <= 1.0 / 1024)
        return 0;
    uint64_t digits = uint64_t(whole) + (fraction > 0.5 ? 1 : 0);
    char text[32];
    char* end = text + sizeof text;
    char* p = end;
    for (int i = 0; i < precision; ++i) {
        *--p = char('0' + digits % 10);
        digits /= 10;
    }
    if (precision > 0)
        *--p = '.';
    p = UnsignedDigits(digits, p, 10, false);
    std::memcpy(out, p, size_t(end - p));
    return int(end - p);
}

int ConvertFloating(const eForm& form, double value, char* out)
{
    if (form.other || !std::isfinite(value))
        return -1;
    std::chars_format style;
    switch (form.conversion) {
    case 'f': style = std::chars_format::fixed; break;
    case 'e': style = std::chars_format::scientific; break;
    case 'g': style = std::chars_format::general; break;
    default: return -1;
    }
    const int precision = form.precision < 0 ? 6 : int(form.precision);
    // Fixed notation of a large value or a long precision: leave it to snprintf.
    if (precision > 100 || (style == std::chars_format::fixed && std::fabs(value) >= 1e100))
        return -1;
    char body[kDirectOut];
    // The magnitude is printed and the sign put in front, so that a zero pad
    // goes between them; a negative zero keeps its sign as in the C library.
    const bool negative = std::signbit(value);
    const double magnitude = negative ? -value : value;
    const char sign = negative ? '-' : form.plus ? '+' : form.space ? ' ' : 0;
    if (style == std::chars_format::fixed)
        if (const int length = FixedDigits(magnitude, precision, body); length > 0)
            return Pad(form, sign, body, size_t(length), form.zero, out);
    const auto result = std::to_chars(body, body + sizeof body, magnitude, style, precision);
    if (result.ec != std::errc())
        return -1;
    return Pad(form, sign, body, size_t(result.ptr - body), form.zero, out);
}

int ConvertText(const eForm& form, const char* value, char* out, const char*& direct)
{
    if (form.zero || form.plus || form.space || form.other)
        return -1;
    size_t length = form.precision < 0 ? std::strlen(value) : strnlen(value, size_t(form.precision));
    if (size_t(form.width) <= length) {
        // The text itself is the result: no copy.
        direct = value;
        return int(length);
    }
    return Pad(form, 0, value, length, false, out);
}

// Decimal digits of n, for the placeholders "%n%".
size_t PlaceholderText(int n, char* out)
{
    char digits[12];
    char* end = digits + sizeof digits;
    const char* first = UnsignedDigits(uint32_t(n), end, 10, false);
    out[0] = '%';
    const size_t count = size_t(end - first);
    std::memcpy(out + 1, first, count);
    out[count + 1] = '%';
    return count + 2;
}

// Room for the arguments a message usually takes, so filling it rarely
// moves the text.
constexpr size_t kGrowthRoom = 48;
} // namespace

format::format(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    m_text.reserve(length + kGrowthRoom);
    m_text.assign(text ? text : "", length);
    m_positional = FindPlaceholder(m_text, 0, "%1%", 3) != std::string::npos;
}

format::format(const std::string& text)
{
    m_text.reserve(text.size() + kGrowthRoom);
    m_text.assign(text);
    m_positional = FindPlaceholder(m_text, 0, "%1%", 3) != std::string::npos;
}

char* format::FmtBuf()
{
    return BufferStorage().Get()->data;
}

void format::FillPositional(const char* text)
{
    ++m_argumentCounter;
    char placeholder[16];
    const size_t placeholderLength = PlaceholderText(m_argumentCounter, placeholder);
    // Hits are found left to right in the text as it stands: the search goes
    // on after each inserted text, so none starts inside one. Up to kHits of
    // them are replaced in one pass over the text.
    constexpr size_t kHits = 16;
    size_t hits[kHits];
    size_t count = 0;
    for (size_t at = FindPlaceholder(m_text, 0, placeholder, placeholderLength);
         at != std::string::npos && count < kHits;
         at = FindPlaceholder(m_text, at + placeholderLength, placeholder, placeholderLength))
        hits[count++] = at;
    if (count == 0)
        return;
    const size_t length = std::strlen(text);
    if (count == kHits || (text >= m_text.data() && text <= m_text.data() + m_text.capacity())) {
        // Many hits, or the argument is this text itself: one by one.
        const std::string argument(text, length);
        for (size_t at = hits[0]; at != std::string::npos;
             at = FindPlaceholder(m_text, at + length, placeholder, placeholderLength))
            m_text.replace(at, placeholderLength, argument);
        return;
    }
    const size_t oldSize = m_text.size();
    if (length >= placeholderLength) {
        // Growing: from the last hit back, each piece moves once.
        const size_t grow = length - placeholderLength;
        m_text.resize(oldSize + count * grow);
        char* p = m_text.data();
        size_t end = oldSize;
        for (size_t h = count; h-- > 0;) {
            const size_t from = hits[h] + placeholderLength;
            std::memmove(p + from + (h + 1) * grow, p + from, end - from);
            std::memcpy(p + hits[h] + h * grow, text, length);
            end = hits[h];
        }
    } else {
        // Shrinking: from the first hit on.
        const size_t shrink = placeholderLength - length;
        char* p = m_text.data();
        for (size_t h = 0; h < count; ++h) {
            const size_t from = hits[h] + placeholderLength;
            const size_t end = h + 1 < count ? hits[h + 1] : oldSize;
            std::memcpy(p + hits[h] - h * shrink, text, length);
            std::memmove(p + from - (h + 1) * shrink, p + from, end - from);
        }
        m_text.resize(oldSize - count * shrink);
    }
}

void format::FillPrintf(Kind kind, Value value)
{
    size_t at = size_t(m_scanPosition + 1);
    for (;;) {
        at = FindPercent(m_text, at);
        if (at == std::string::npos || at + 1 >= m_text.size())
            return;
        if (m_text[at + 1] == '%') {
            at += 2;
            continue;
        }
        break;
    }

    eForm conversionForm;
    size_t directiveEnd = at;
    const DirectiveClass directive = ParseDirective(m_text, at, conversionForm, directiveEnd);
    const bool integer = kind == Kind::Int32 || kind == Kind::Int64 || kind == Kind::UInt64;
    const bool fits = (directive == DirectiveClass::Integer && integer) ||
                      (directive == DirectiveClass::Floating && kind == Kind::Double) ||
                      (directive == DirectiveClass::Text && kind == Kind::Text);
    if (!fits) {
        // Left as written; the argument is used up so the next one takes the next directive.
        m_scanPosition = int((directive == DirectiveClass::Invalid ? at + 1 : directiveEnd)) - 1;
        return;
    }
    const char conversion = conversionForm.conversion;
    if (integer && conversionForm.narrow && conversion != 'c') {
        const int32_t low = kind == Kind::Int32 ? value.i32 : int32_t(kind == Kind::Int64 ? value.i64 : int64_t(value.u64));
        const bool isSigned = conversion == 'd' || conversion == 'i';
        if (conversionForm.narrow == 1)
            value.i32 = isSigned ? int32_t(int16_t(low)) : int32_t(uint16_t(low));
        else
            value.i32 = isSigned ? int32_t(int8_t(low)) : int32_t(uint8_t(low));
        kind = Kind::Int32;
    } else if ((kind == Kind::Int64 || kind == Kind::UInt64) && conversion == 'c') {
        // "%llc" is no conversion: a character takes the low 32 bits.
        value.i32 = int32_t(kind == Kind::Int64 ? value.i64 : int64_t(value.u64));
        kind = Kind::Int32;
    }

    char direct[kDirectOut];
    const char* result = direct;
    int written = -1;
    switch (kind) {
    case Kind::Int32:
    case Kind::Int64:
    case Kind::UInt64: {
        // The bits the C library would read for this conversion.
        const bool isSigned = conversion == 'd' || conversion == 'i';
        int64_t bits = kind == Kind::Int32 ? (isSigned ? int64_t(value.i32) : int64_t(uint32_t(value.i32)))
                       : kind == Kind::Int64 ? value.i64
                                             : int64_t(value.u64);
        const bool negative = isSigned && bits < 0;
        written = ConvertInteger(conversionForm, negative, negative ? 0 - uint64_t(bits) : uint64_t(bits), direct);
        break;
    }
    case Kind::Double: written = ConvertFloating(conversionForm, value.d, direct); break;
    case Kind::Text: written = ConvertText(conversionForm, value.s ? value.s : "", direct, result); break;
    }

    std::string grown;
    if (written < 0) {
        char form[eForm::kLongest + 3];
        conversionForm.Build(m_text.data() + at, kind == Kind::Int64 || kind == Kind::UInt64, form);
        auto print = [&](char* out, size_t size) {
            switch (kind) {
            case Kind::Int32: return std::snprintf(out, size, form, value.i32);
            case Kind::Int64: return std::snprintf(out, size, form, (long long)value.i64);
            case Kind::UInt64: return std::snprintf(out, size, form, (unsigned long long)value.u64);
            case Kind::Double: return std::snprintf(out, size, form, value.d);
            case Kind::Text: return std::snprintf(out, size, form, value.s ? value.s : "");
            }
            return -1;
        };
        char* buffer = FmtBuf();
        written = print(buffer, kFmtBufSize);
        if (written < 0) {
            m_scanPosition = int(directiveEnd) - 1;
            return;
        }
        result = buffer;
        if (written >= kFmtBufSize) {
            grown.resize(size_t(written) + 1);
            print(grown.data(), grown.size());
            result = grown.c_str();
        }
    }
    m_text.replace(at, directiveEnd - at, result, size_t(written));
    m_scanPosition = int(at) + written - 1;
}

format& format::Arg(int32_t value)
{
    if (m_positional) {
        FillPositional(IntToText(value, false));
    } else {
        Value v;
        v.i32 = value;
        FillPrintf(Kind::Int32, v);
    }
    return *this;
}

format& format::Arg(uint32_t value)
{
    return Arg(int32_t(value));
}

format& format::Arg(int64_t value)
{
    if (m_positional) {
        char text[24];
        char* end = text + sizeof text - 1;
        *end = 0;
        const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
        char* first = UnsignedDigits(magnitude, end, 10, false);
        if (value < 0)
            *--first = '-';
        FillPositional(first);
    } else {
        Value v;
        v.i64 = value;
        FillPrintf(Kind::Int64, v);
    }
    return *this;
}

format& format::Arg(uint64_t value)
{
    if (m_positional) {
        char text[24];
        char* end = text + sizeof text - 1;
        *end = 0;
        FillPositional(UnsignedDigits(value, end, 10, false));
    } else {
        Value v;
        v.u64 = value;
        FillPrintf(Kind::UInt64, v);
    }
    return *this;
}

format& format::Arg(double value)
{
    if (m_positional) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", value);
        FillPositional(text);
    } else {
        Value v;
        v.d = value;
        FillPrintf(Kind::Double, v);
    }
    return *this;
}

format& format::Arg(const char* value)
{
    if (m_positional) {
        FillPositional(value ? value : "");
    } else {
        Value v;
        v.s = value;
        FillPrintf(Kind::Text, v);
    }
    return *this;
}

} // namespace Core
