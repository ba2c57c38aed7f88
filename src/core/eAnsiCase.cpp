/*
 * Folds letter case in byte texts and compares them regardless of case. The Ansi folding and
 * comparison first ask Utf8SequenceLength whether a multi-byte sequence starts at the current
 * byte: if so it is copied or compared whole, otherwise the single byte goes through the table.
 * The Ascii comparisons fold A to Z and nothing else.
 */
#include "core/eAnsiCase.h"

#include <cstdint>
#include <cstring>

namespace Core {

size_t Utf8SequenceLength(const char* text, size_t length)
{
    const auto byte = [text](size_t i) { return (unsigned char)text[i]; };
    if (length < 2)
        return 0;
    const unsigned char lead = byte(0);
    size_t count = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    // C0 and C1 are left out because they could only begin overlong forms. The bytes C3 84 give 2;
    // C4 followed by `r` gives 0, so callers treat that C4 as a single code page letter.
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF, the last code point.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (length < count || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < count; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return count;
}

void AnsiLowerCopy(const char* text, size_t length, char* out)
{
    size_t i = 0;
    // Whole words while they are ASCII: no sequence starts inside one.
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        // Copying allows unaligned text, and the whole word is read before its place is written,
        // so out may be text itself.
        std::memcpy(&word, text + i, 8);
        // i still points at this word's start, so the byte loop below redoes it and handles the
        // rest of the text.
        if (word & kAnsiHighBits)
            break;
        word = AnsiLowerWord(word);
        std::memcpy(out + i, &word, 8);
    }
    while (i < length) {
        // No sequence starts with a byte below 0x80.
        if ((unsigned char)text[i] < 0x80) {
            out[i] = char(kAnsiLower[(unsigned char)text[i]]);
            ++i;
            continue;
        }
        if (const size_t sequence = Utf8SequenceLength(text + i, length - i)) {
            // Source and target are the same bytes when folding in place, which memcpy does not
            // allow.
            std::memmove(out + i, text + i, sequence);
            i += sequence;
            continue;
        }
        out[i] = char(kAnsiLower[(unsigned char)text[i]]);
        ++i;
    }
}

void AnsiLowerInPlace(char* text, size_t length)
{
    AnsiLowerCopy(text, length, text);
}

bool IsAnsiAlphaNumeric(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    // From C0 up, code page 1252 holds only letters, apart from the multiplication and division
    // signs.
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
    // A zero ends each text and is no continuation byte, so the sequence
    // lengths never look past it.
    constexpr size_t kOpen = 4;
    while (*a && *b) {
        const size_t inA = Utf8SequenceLength(a, kOpen);
        const size_t inB = Utf8SequenceLength(b, kOpen);
        if (inA || inB) {
            // Sequences must match byte for byte, so a UTF-8 `Ä` differs from `ä`, although the
            // single bytes C4 and E4 compare equal.
            if (inA != inB || std::memcmp(a, b, inA) != 0)
                return false;
            a += inA;
            b += inB;
            continue;
        }
        if (kAnsiLower[(unsigned char)*a] != kAnsiLower[(unsigned char)*b])
            return false;
        ++a;
        ++b;
    }
    // The loop ends when either text does; they are equal only if both ended, so `ab` and `abc`
    // differ.
    return *a == *b;
}

namespace {
unsigned char AsciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}
} // namespace

bool AsciiEqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = AsciiLower(static_cast<unsigned char>(*a));
        unsigned char cb = AsciiLower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return false;
        // The bytes are known to be equal here, so one zero means both texts ended.
        if (ca == 0)
            return true;
    }
}

bool AsciiEqualNoCase(const std::string& a, const std::string& b)
{
    // Folding keeps the length, so different sizes cannot match. Zeros inside the strings are
    // compared like other bytes.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace Core
