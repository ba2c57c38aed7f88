// The pool that frame primitives come from.
//
// Blocks of 512 primitive slots, each with the count of slots handed out
// from it, and a stack of freed slots: the last freed slot is the first
// reused, and a new block is added only when the stack is empty and the last
// block is used up. Blocks are freed only by Clear (at exit, after the last
// primitive went). A released slot's block is found through a table of the
// address spans the blocks cover, without reading the slot. A slot that is
// not live (never handed out, already released, or not in any block) is
// ignored by Release, so a double release can never hand one slot out twice.
// Drawing thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Render {

class ePrimitivePool
{
public:
    static constexpr uint32_t kBlockSlots = 512;

    // Starts with one fresh block.
    ePrimitivePool();
    ~ePrimitivePool();
    ePrimitivePool(const ePrimitivePool&) = delete;
    ePrimitivePool& operator=(const ePrimitivePool&) = delete;

    // Memory for one primitive.
    void* Allocate();
    void Release(void* slot);
    // Frees every block and starts over with one fresh block.
    void Reset();
    // Frees every block; the pool is then empty until the next Allocate.
    void Clear();

    size_t BlockCount() const { return m_blocks.size(); }
    size_t FreeSlotCount() const { return m_free.size(); }
    // Slots handed out and not released.
    size_t LiveCount() const;

    // The frame pool: built on first use, never destroyed (a primitive
    // outliving static destruction must still find it).
    static ePrimitivePool& Global();

private:
    struct eBlock;
    struct eSlotRef
    {
        uint32_t block;
        uint32_t slot;
    };
    // The blocks touching one 64 KiB span of addresses: a block is larger, so
    // no span holds parts of more than two.
    struct eSpan
    {
        uintptr_t span;
        int32_t blocks[2];
    };

    eBlock* NewBlock();
    void FreeBlocks();
    void AddToSpan(uintptr_t span, uint32_t block);
    eSpan* FindSpan(uintptr_t span);
    // The free entry where a new span goes.
    eSpan* Place(uintptr_t span);

    std::vector<eBlock*> m_blocks;
    std::vector<eSpan> m_spans; // open addressing by span number; span 0 is free
    std::vector<eSlotRef> m_free;
};

// The exit step of the release table: clears the frame pool.
void ReleasePrimitivePool();

} // namespace Render
