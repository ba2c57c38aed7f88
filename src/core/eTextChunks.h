// Texts read eight bytes at a time: the helpers behind the name table's and
// the keyword lists' fast lookups.
//
// A chunk is the eight bytes of a text from a position, the last one padded
// with zero bytes above the text's end. Loads stay inside the text: the last
// chunk is read with a few overlapping loads. Pure functions, inline: each
// is a few instructions on the path of every name read from a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Core {

[[gnu::always_inline]] inline uint64_t LoadWord(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

[[gnu::always_inline]] inline uint32_t LoadWord32(const char* p)
{
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// The chunk of a text that starts at i (i below the length).
[[gnu::always_inline]] inline uint64_t TextChunk(const char* text, size_t length, size_t i)
{
    const size_t n = length - i;
    if (n >= 8)
        return LoadWord(text + i);
    if (length >= 8)
        return LoadWord(text + length - 8) >> (8 * (8 - n));
    if (n >= 4)
        return uint64_t(LoadWord32(text + i)) | uint64_t(LoadWord32(text + length - 4)) << (8 * (n - 4));
    return uint64_t((unsigned char)text[i]) | uint64_t((unsigned char)text[i + n / 2]) << (8 * (n / 2)) |
           uint64_t((unsigned char)text[length - 1]) << (8 * (n - 1));
}

} // namespace Core
