#include "render/ePrimitivePool.h"

#include "render/ePrimitive.h"

#include <new>

namespace Render {

struct ePrimitivePool::eBlock
{
    static constexpr size_t kSlotSize = sizeof(ePrimitive);

    alignas(ePrimitive) unsigned char slots[kBlockSlots][kSlotSize];
    uint32_t count = 0;
    uint64_t live[kBlockSlots / 64] = {};

    bool Holds(const void* slot) const
    {
        const auto* p = static_cast<const unsigned char*>(slot);
        return p >= slots[0] && p < slots[0] + sizeof slots;
    }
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
    m_blocks.push_back(block);
    return block;
}

void ePrimitivePool::FreeBlocks()
{
    for (eBlock* block : m_blocks)
        delete block;
    m_blocks.clear();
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
    for (uint32_t b = 0; b < m_blocks.size(); ++b) {
        eBlock* block = m_blocks[b];
        if (!block->Holds(slot))
            continue;
        const size_t offset = static_cast<unsigned char*>(slot) - block->slots[0];
        if (offset % eBlock::kSlotSize != 0)
            return;
        const uint32_t index = uint32_t(offset / eBlock::kSlotSize);
        if (!block->IsLive(index))
            return;
        block->SetLive(index, false);
        m_free.push_back({b, index});
        return;
    }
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
