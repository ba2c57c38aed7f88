#include "render/ePrimitivePool.h"

#include "render/ePrimitive.h"

#include <algorithm>
#include <new>

namespace Render {

namespace {
constexpr size_t kPrefetchDistance = 4;
} // namespace

struct ePrimitivePool::eBlock
{
    static constexpr size_t kSlotSize = sizeof(ePrimitive);

    alignas(ePrimitive) unsigned char slots[kBlockSlots][kSlotSize];
    uint32_t count = 0;
    uint64_t live[kBlockSlots / 64] = {};

    bool IsLive(uint32_t index) const { return (live[index / 64] >> (index % 64)) & 1; }
    void SetLive(uint32_t index, bool on)
    {
        const uint64_t bit = uint64_t(1) << (index % 64);
        live[index / 64] = on ? live[index / 64] | bit : live[index / 64] & ~bit;
    }
};

ePrimitivePool::ePrimitivePool()
{
    Reset();
}

ePrimitivePool::~ePrimitivePool()
{
    FreeBlocks();
}

ePrimitivePool::eBlock* ePrimitivePool::NewBlock()
{
    eBlock* block = new eBlock;
    const eBlockStart start{reinterpret_cast<uintptr_t>(block->slots[0]), uint32_t(m_blocks.size())};
    m_blocks.push_back(block);
    m_byAddress.insert(std::upper_bound(m_byAddress.begin(), m_byAddress.end(), start,
                                        [](const eBlockStart& a, const eBlockStart& b) { return a.start < b.start; }),
                       start);
    return block;
}

void ePrimitivePool::FreeBlocks()
{
    for (eBlock* block : m_blocks)
        delete block;
    m_blocks.clear();
    m_byAddress.clear();
    m_free.clear();
}

void ePrimitivePool::Reset()
{
    FreeBlocks();
    NewBlock();
}

void ePrimitivePool::Clear()
{
    FreeBlocks();
}

void* ePrimitivePool::Allocate()
{
    if (!m_free.empty()) {
        const eSlotRef ref = m_free.back();
        m_free.pop_back();
        // Freed slots come back in any order: fetch the ones a few allocations
        // ahead while this one is filled.
        if (m_free.size() > kPrefetchDistance) {
            const eSlotRef ahead = m_free[m_free.size() - 1 - kPrefetchDistance];
            __builtin_prefetch(m_blocks[ahead.block]->slots[ahead.slot], 1);
        }
        eBlock* block = m_blocks[ref.block];
        block->SetLive(ref.slot, true);
        return block->slots[ref.slot];
    }
    eBlock* block = m_blocks.empty() || m_blocks.back()->count == kBlockSlots ? NewBlock() : m_blocks.back();
    const uint32_t index = block->count++;
    block->SetLive(index, true);
    return block->slots[index];
}

void ePrimitivePool::Release(void* slot)
{
    // The last block starting at or below the address is the only one that can hold it.
    const uintptr_t address = reinterpret_cast<uintptr_t>(slot);
    const auto after = std::upper_bound(m_byAddress.begin(), m_byAddress.end(), address,
                                        [](uintptr_t a, const eBlockStart& b) { return a < b.start; });
    if (after == m_byAddress.begin())
        return;
    const eBlockStart& start = *(after - 1);
    const uintptr_t offset = address - start.start;
    if (offset >= sizeof(eBlock::slots) || offset % eBlock::kSlotSize != 0)
        return;
    eBlock* block = m_blocks[start.block];
    const uint32_t index = uint32_t(offset / eBlock::kSlotSize);
    if (!block->IsLive(index))
        return;
    block->SetLive(index, false);
    m_free.push_back({start.block, index});
}

size_t ePrimitivePool::LiveCount() const
{
    size_t handedOut = 0;
    for (const eBlock* block : m_blocks)
        handedOut += block->count;
    return handedOut - m_free.size();
}

ePrimitivePool& ePrimitivePool::Global()
{
    static ePrimitivePool* pool = new ePrimitivePool;
    return *pool;
}

void ReleasePrimitivePool()
{
    ePrimitivePool::Global().Clear();
}

} // namespace Render
