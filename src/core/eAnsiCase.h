// Lower-casing of byte texts by the fixed Windows-1252 table.
//
// Names (tags, resource names) are folded the way the game's data was made:
// A-Z and the accented capitals of code page 1252 map to their small letters;
// every other byte is left as it is, and so is every well-formed UTF-8
// sequence (a player's "Ärger" or "Иван" keeps its letters instead of
// becoming bytes no text has). Pure functions, callable from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Core {

namespace Detail {
constexpr std::array<unsigned char, 256> BuildAnsiLowerTable()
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
} // namespace Detail

// The folding table, in the header so the word folds below inline whole.
inline constexpr std::array<unsigned char, 256> kAnsiLower = Detail::BuildAnsiLowerTable();

// One byte on its own, outside any UTF-8 sequence.
inline unsigned char AnsiToLower(unsigned char c)
{
    return kAnsiLower[c];
}
// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts the text, or 0 when none does (the text ends at length or a zero).
size_t Utf8SequenceLength(const char* text, size_t length);
void AnsiLowerInPlace(char* text, size_t length);
// Writes the folded text to out (length bytes; out may be text itself).
void AnsiLowerCopy(const char* text, size_t length, char* out);
inline void AnsiLowerInPlace(std::string& text) { AnsiLowerInPlace(text.data(), text.size()); }
// A letter or digit of code page 1252 (accented letters included).
bool IsAnsiAlphaNumeric(unsigned char c);
constexpr uint64_t kAnsiHighBits = 0x8080808080808080ull;
// Folds the eight bytes of a word (byte order is irrelevant): A-Z by
// arithmetic while all bytes are ASCII, else byte by byte from the table.
// Byte by byte knows no UTF-8 sequence: a word with a byte of 0x80 or more
// (kAnsiHighBits) belongs to AnsiLowerCopy unless it is known to hold none.
inline uint64_t AnsiLowerWideWord(uint64_t word)
{
    uint64_t out = 0;
    for (int shift = 0; shift < 64; shift += 8)
        out |= uint64_t(kAnsiLower[(word >> shift) & 0xFF]) << shift;
    return out;
}
inline uint64_t AnsiLowerWord(uint64_t word)
{
    // A byte from 'A' to 'Z' gains 0x20. The sums stay below 0x100 for bytes
    // below 0x80, so no byte carries into the next.
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = kAnsiHighBits;
    if (word & kHighs) [[unlikely]]
        return AnsiLowerWideWord(word);
    const uint64_t fromA = word + kOnes * (0x80 - 'A');
    const uint64_t pastZ = word + kOnes * (0x80 - 'Z' - 1);
    return word | (((fromA ^ pastZ) & kHighs) >> 2);
}

// Folds A-Z only, as the C library's case-insensitive comparison does: every
// other byte, those from 0x80 included, is left as it is.
inline uint64_t AsciiLowerWord(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const uint64_t low = word & ~kHighs;
    const uint64_t fromA = low + kOnes * (0x80 - 'A');
    const uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);
    return word | (((fromA ^ pastZ) & kHighs & ~word) >> 2);
}

// Equal after folding both texts by the same table.
bool AnsiEqualNoCase(const char* a, const char* b);
// Equal after folding A-Z only, as the C run time's comparison makes it.
bool AsciiEqualNoCase(const char* a, const char* b);
bool AsciiEqualNoCase(const std::string& a, const std::string& b);

} // namespace Core
