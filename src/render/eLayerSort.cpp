/*
 * Orders draw entries by 64-bit key and numbers surfaces by first appearance. The sort counts all
 * eight key bytes up front, then scatters entries between the caller's array and a scratch buffer,
 * one pass per byte that varies. The ranks come from an open-addressed hash table whose slots
 * count as filled only when stamped with the current generation, so starting a new queue seldom
 * has to clear it.
 */
#include "render/eLayerSort.h"

#include <algorithm>
#include <cstring>

namespace Render {

namespace {
// Fibonacci hashing of the address; the low bits of an allocation carry nothing.
size_t HomeSlot(const void* surface, size_t mask)
{
    // The product's upper half is taken because every address bit has mixed into it; the mask
    // needs a power-of-two table size.
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(surface)) >> 4) * 0x9E3779B97F4A7C15ull >> 32) & mask;
}
} // namespace

void eKeySort::Sort(eSortEntry* entries, size_t count)
{
    if (count < 2)
        return;
    // One pass counts every byte of every key.
    size_t histogram[8][256];
    std::memset(histogram, 0, sizeof histogram);
    for (size_t i = 0; i < count; ++i) {
        uint64_t key = entries[i].key;
        for (int digit = 0; digit < 8; ++digit, key >>= 8)
            ++histogram[digit][key & 0xFF];
    }
    if (m_scratch.size() < count)
        m_scratch.resize(count);
    eSortEntry* from = entries;
    eSortEntry* to = m_scratch.data();
    for (int digit = 0; digit < 8; ++digit) {
        const size_t* counts = histogram[digit];
        // A byte shared by every key orders nothing.
        const unsigned first = unsigned(entries[0].key >> (digit * 8) & 0xFF);
        if (counts[first] == count)
            continue;
        size_t offsets[256];
        size_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            offsets[b] = sum;
            sum += counts[b];
        }
        const int shift = digit * 8;
        // Walking forwards keeps entries with equal bytes in their earlier order, which later
        // passes rely on.
        for (size_t i = 0; i < count; ++i)
            to[offsets[from[i].key >> shift & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in the scratch buffer.
    if (from != entries)
        std::copy(from, from + count, entries);
}

void eTextureRanks::Begin(size_t expected)
{
    size_t size = 64;
    // Keeps the table at most half full: 100 expected surfaces give 256 slots.
    while (size < expected * 2)
        size *= 2;
    if (m_slots.size() < size) {
        m_slots.assign(size, eSlot{nullptr, 0, 0});
        m_generation = 0;
    }
    ++m_generation;
    if (m_generation == 0) {
        // The generation wrapped: stale slots could look current.
        std::fill(m_slots.begin(), m_slots.end(), eSlot{nullptr, 0, 0});
        m_generation = 1;
    }
    m_used = 0;
}

uint16_t eTextureRanks::Rank(const void* surface)
{
    if (m_slots.empty())
        Begin(0);
    // Growing at half load leaves free slots, so the probe below always ends.
    if ((m_used + 1) * 2 > m_slots.size())
        Grow();
    const size_t mask = m_slots.size() - 1;
    size_t index = HomeSlot(surface, mask);
    for (;; index = (index + 1) & mask) {
        eSlot& slot = m_slots[index];
        if (slot.generation != m_generation) {
            slot = {surface, m_generation, uint16_t(std::min<uint32_t>(m_used, 65535))};
            ++m_used;
            return slot.rank;
        }
        if (slot.surface == surface)
            return slot.rank;
    }
}

void eTextureRanks::Grow()
{
    std::vector<eSlot> old;
    old.swap(m_slots);
    m_slots.assign(old.size() * 2, eSlot{nullptr, 0, 0});
    const size_t mask = m_slots.size() - 1;
    for (const eSlot& slot : old) {
        // Slots of earlier generations are dropped; live ones keep their rank and only change
        // place.
        if (slot.generation != m_generation)
            continue;
        size_t index = HomeSlot(slot.surface, mask);
        while (m_slots[index].generation == m_generation)
            index = (index + 1) & mask;
        m_slots[index] = slot;
    }
}

} // namespace Render
