// The lookup tables behind the keyword lists: each list's names folded (A-Z
// only, as the comparison folds them) into an open hash table, built per
// thread on its first lookup in the list and renewed after any registration
// or release. Names of up to kLongestHashed bytes are in it, the first node
// of a name winning as in the walk; a longer text walks the list. The build
// tries a few multipliers and sizes for one that puts every name in the
// slot it hashes to, so that a keyword is found with one probe. Internal to
// the structured text format: the keyword lists and the lexer use it, loaders
// call eSDLKeyword::FindId.
#pragma once

#include "core/eAnsiCase.h"
#include "core/eTextChunks.h"
#include "data/eSDLKeyword.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace SDL::Keywords {

constexpr size_t kLongestHashed = 16;

// Bumped by every registration and release, so no table outlives a change of
// any list.
extern std::atomic<uint64_t> g_generation;

struct eEntry
{
    uint64_t first = 0, second = 0; // the name's chunks, folded
    uint32_t length = 0;            // 0: a free entry
    int32_t id = 0;
};

struct eTable
{
    const eSDLKeyword* list = nullptr;
    uint64_t generation = 0;
    std::vector<eEntry> entries;
    size_t mask = 0;
    uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    uint32_t shift = 64;
};

// A table of no list, never current.
extern const eTable g_noTable;

// The calling thread's table of the list at this generation. The reference
// stays readable while the thread lives, but is the table of another list
// once list or generation no longer match: check both before each use.
const eTable& TableOf(const eSDLKeyword* list, uint64_t generation);

// Tables the calling thread has built so far.
uint64_t TablesBuilt();

// The first node whose name equals the text ignoring case, by walking.
int32_t Walk(const eSDLKeyword* list, const char* text, size_t length);

struct eKey
{
    uint64_t first, second;
};

// The text's chunks, zero above its end; loads stay inside the text.
[[gnu::always_inline]] inline eKey Chunks(const char* text, size_t length)
{
    return {Core::TextChunk(text, length, 0), length > 8 ? Core::TextChunk(text, length, 8) : 0};
}

// Masks of a text's bytes of each length in its first and second chunk.
inline constexpr uint64_t kAllBytes = ~uint64_t(0);
inline constexpr uint64_t kLowBytes[kLongestHashed + 1] = {
    0,         0xFF,      0xFFFF,    0xFFFFFF,  0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, kAllBytes,
    kAllBytes, kAllBytes, kAllBytes, kAllBytes, kAllBytes,  kAllBytes,    kAllBytes,      kAllBytes};
inline constexpr uint64_t kHighBytes[kLongestHashed + 1] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF,
    kAllBytes};

// The same for a text with 16 readable bytes from its start.
[[gnu::always_inline]] inline eKey PaddedChunks(const char* text, size_t length)
{
    return {Core::LoadWord(text) & kLowBytes[length], Core::LoadWord(text + 8) & kHighBytes[length]};
}

[[gnu::always_inline]] inline eKey Folded(const eKey& key)
{
    return {Core::AsciiLowerWord(key.first), Core::AsciiLowerWord(key.second)};
}

// Out of line: a text in lower case never folds.
[[gnu::noinline]] inline bool MatchesFolded(const eEntry& entry, const eKey& key)
{
    const eKey folded = Folded(key);
    return entry.first == folded.first && entry.second == folded.second;
}

// Texts that are equal once folded have equal bits 0x20 set in every byte:
// the slot is found without folding. The first eight bytes choose it (names
// that share them share a run of slots).
[[gnu::always_inline]] inline size_t Slot(const eKey& key, const eTable& table)
{
    constexpr uint64_t kCase = 0x2020202020202020ull;
    return size_t(((key.first | kCase) * table.multiplier) >> table.shift);
}

// The id of a text of 1 to kLongestHashed bytes by its chunks, folded or
// not; 0 if none. A text already in lower case matches without folding.
[[gnu::always_inline]] inline int32_t Find(const eTable& table, const eKey& key, size_t length)
{
    const eEntry* entries = table.entries.data();
    for (size_t i = Slot(key, table);; i = (i + 1) & table.mask) {
        const eEntry& entry = entries[i];
        if (entry.length == length) {
            if (entry.first == key.first && entry.second == key.second)
                return entry.id;
            if (MatchesFolded(entry, key))
                return entry.id;
        }
        if (entry.length == 0)
            return 0;
    }
}

} // namespace SDL::Keywords
