/*
 * Hands out primitive-sized slots from large blocks and takes them back knowing only their
 * address. Allocate prefers the stack of freed slots and otherwise advances the count of the last
 * block; Release turns the address into a span number, looks up the blocks there and pushes the
 * slot on the stack. A live bit per slot, set by the one and cleared by the other, decides whether
 * a release counts. The stack and the span table name blocks by their index in m_blocks, so blocks
 * are dropped all together and never singly.
 */
#include "render/ePrimitivePool.h"

#include "render/ePrimitive.h"

#include <algorithm>
#include <new>

namespace Render {

namespace {
constexpr size_t kPrefetchDistance = 4;
constexpr int kSpanShift = 16;

// The multiplication scatters neighbouring span numbers over the table. Masking needs a
// power-of-two table size, which AddToSpan keeps by starting at 64 and doubling.
size_t SpanHome(uintptr_t span, size_t mask)
{
    return size_t(uint64_t(span) * 0x9E3779B97F4A7C15ull >> 40) & mask;
}
} // namespace

struct ePrimitivePool::eBlock
{
    static constexpr size_t kSlotSize = sizeof(ePrimitive);

    alignas(ePrimitive) unsigned char slots[kBlockSlots][kSlotSize];
    // Slots ever handed out, not slots in use: a release leaves it unchanged.
    uint32_t count = 0;
    uint64_t live[kBlockSlots / 64] = {};

    // Slot 70 is bit 6 of word 1.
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
    static_assert(sizeof(eBlock::slots) > (size_t(1) << kSpanShift), "a span touches at most two blocks");
    eBlock* block = new eBlock;
    const uint32_t index = uint32_t(m_blocks.size());
    // Goes in before the spans are added, because the growth test in AddToSpan counts this block
    // as well.
    m_blocks.push_back(block);
    const uintptr_t first = reinterpret_cast<uintptr_t>(block->slots[0]);
    // The last byte, not the end, so that no span beyond the block is entered. Slots from 0x1F000
    // to 0x3A000 would enter spans 1, 2 and 3.
    const uintptr_t last = first + sizeof(block->slots) - 1;
    for (uintptr_t span = first >> kSpanShift; span <= last >> kSpanShift; ++span)
        AddToSpan(span, index);
    return block;
}

// Slots are raw bytes here and no primitive's destructor runs, so the primitives must be gone
// first or their references stay counted.
void ePrimitivePool::FreeBlocks()
{
    for (eBlock* block : m_blocks)
        delete block;
    m_blocks.clear();
    m_spans.clear();
    m_free.clear();
}

ePrimitivePool::eSpan* ePrimitivePool::FindSpan(uintptr_t span)
{
    if (m_spans.empty())
        return nullptr;
    const size_t mask = m_spans.size() - 1;
    // Entries are never removed one by one, so the first free entry on the way proves the span
    // absent.
    for (size_t i = SpanHome(span, mask);; i = (i + 1) & mask) {
        if (m_spans[i].span == span)
            return &m_spans[i];
        if (m_spans[i].span == 0)
            return nullptr;
    }
}

ePrimitivePool::eSpan* ePrimitivePool::Place(uintptr_t span)
{
    const size_t mask = m_spans.size() - 1;
    size_t i = SpanHome(span, mask);
    while (m_spans[i].span != 0)
        i = (i + 1) & mask;
    return &m_spans[i];
}

void ePrimitivePool::AddToSpan(uintptr_t span, uint32_t block)
{
    if (eSpan* found = FindSpan(span)) {
        // The second block in a span takes the second place; the assertion in NewBlock rules out a
        // third.
        found->blocks[found->blocks[0] < 0 ? 0 : 1] = int32_t(block);
        return;
    }
    // At most half full (a block touches up to three spans): every search meets a free entry.
    if (m_spans.size() / 2 <= m_blocks.size() * 3) {
        // An entry's home depends on the table size, so growing places each one anew. A table of
        // 64 grows at the 11th block, when 32 <= 33.
        std::vector<eSpan> old;
        old.swap(m_spans);
        m_spans.assign(std::max<size_t>(64, old.size() * 2), eSpan{0, {-1, -1}});
        for (const eSpan& entry : old)
            if (entry.span != 0)
                *Place(entry.span) = entry;
    }
    *Place(span) = eSpan{span, {int32_t(block), -1}};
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
            // With 10 slots left this is index 5, the fifth allocation from now if nothing is
            // released in between.
            const eSlotRef ahead = m_free[m_free.size() - 1 - kPrefetchDistance];
            __builtin_prefetch(m_blocks[ahead.block]->slots[ahead.slot], 1);
        }
        eBlock* block = m_blocks[ref.block];
        block->SetLive(ref.slot, true);
        return block->slots[ref.slot];
    }
    // Only the last block can have slots never handed out, so no other needs checking.
    eBlock* block = m_blocks.empty() || m_blocks.back()->count == kBlockSlots ? NewBlock() : m_blocks.back();
    const uint32_t index = block->count++;
    block->SetLive(index, true);
    return block->slots[index];
}

void ePrimitivePool::Release(void* slot)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(slot);
    const eSpan* span = FindSpan(address >> kSpanShift);
    if (!span)
        return;
    for (int32_t b : span->blocks) {
        if (b < 0)
            continue;
        eBlock* block = m_blocks[size_t(b)];
        // An address below the block wraps to a huge offset, so the one comparison that follows
        // rejects both sides.
        const uintptr_t offset = address - reinterpret_cast<uintptr_t>(block->slots[0]);
        if (offset >= sizeof(eBlock::slots))
            continue;
        // A pointer into the middle of a slot is ignored.
        if (offset % eBlock::kSlotSize != 0)
            return;
        const uint32_t index = uint32_t(offset / eBlock::kSlotSize);
        if (!block->IsLive(index))
            return;
        block->SetLive(index, false);
        m_free.push_back({uint32_t(b), index});
        return;
    }
}

size_t ePrimitivePool::LiveCount() const
{
    size_t handedOut = 0;
    for (const eBlock* block : m_blocks)
        handedOut += block->count;
    // Freed slots are still in the counts: 532 handed out with 30 on the stack leaves 502 live.
    return handedOut - m_free.size();
}

ePrimitivePool& ePrimitivePool::Global()
{
    static ePrimitivePool* pool = new ePrimitivePool;
    return *pool;
}

void ReleasePrimitivePool()
{
    // The pool object itself stays, so a release arriving later finds an empty span table and
    // returns.
    ePrimitivePool::Global().Clear();
}

} // namespace Render
