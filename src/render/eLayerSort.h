// Ordering a layer's queue by precomputed keys.
//
// eKeySort is a stable sort of (key, operation) entries, ascending by a
// 64-bit key: a least-significant-digit radix sort by bytes that skips
// every byte in which all keys agree, so a layer whose keys differ in a few
// bytes pays a few linear passes. Equal keys keep their submission order,
// so two runs with the same submissions draw in the same order.
// eTextureRanks numbers the surfaces of one queue in the order they first
// appear, an order that does not depend on where the surfaces lie in
// memory. Both keep scratch memory between uses; drawing thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Render {

class eOperation;

struct eSortEntry
{
    uint64_t key;
    eOperation* operation;
};

class eKeySort
{
public:
    void Sort(eSortEntry* entries, size_t count);

private:
    std::vector<eSortEntry> m_scratch;
};

class eTextureRanks
{
public:
    // Forgets every rank; the table holds at least `expected` surfaces without growing.
    void Begin(size_t expected);
    // 0 for the first distinct surface seen since Begin, 1 for the next...;
    // capped at 65535.
    uint16_t Rank(const void* surface);

private:
    struct eSlot
    {
        const void* surface;
        uint32_t generation;
        uint16_t rank;
    };
    void Grow();

    std::vector<eSlot> m_slots;
    uint32_t m_generation = 0;
    uint32_t m_used = 0;
};

// The key of the material sorts: pass key, then texture rank, then depth.
constexpr uint64_t MaterialSortKey(uint32_t passKey, uint16_t textureRank, uint16_t depth)
{
    return uint64_t(passKey) << 32 | uint64_t(textureRank) << 16 | depth;
}

} // namespace Render
