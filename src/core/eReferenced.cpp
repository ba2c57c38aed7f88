#include "core/eReferenced.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

#include <cstdint>
#include <new>

namespace {

// The blocks the class allocator handed out on this thread whose objects are
// not built yet, newest last. Only an object built inside one of them is
// heap-made. Arguments of a constructor are evaluated after the allocation,
// so counted objects made for them (temporaries, or other new objects with
// blocks of their own) run first: each finds its own block, or none, and the
// outer block keeps its mark until its own constructor runs.
struct ePendingBlock
{
    uintptr_t start;
    size_t size;
};
// A fixed, trivially destructible list: usable from static destructors and
// free of allocation. Argument expressions never nest news this deep; should
// one, the oldest block is dropped (its object is counted, never deleted).
constexpr size_t kMaxPending = 64;
struct ePendingBlocks
{
    ePendingBlock blocks[kMaxPending];
    size_t count;
};
thread_local ePendingBlocks t_pending = {};

void Forget(size_t i)
{
    for (; i + 1 < t_pending.count; ++i)
        t_pending.blocks[i] = t_pending.blocks[i + 1];
    --t_pending.count;
}

bool TakeHeapMark(const void* object)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(object);
    for (size_t i = t_pending.count; i-- > 0;) {
        const ePendingBlock& block = t_pending.blocks[i];
        if (at >= block.start && at - block.start < block.size) {
            Forget(i);
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

void* Remember(void* memory, size_t size)
{
    if (t_pending.count == kMaxPending)
        Forget(0);
    t_pending.blocks[t_pending.count++] = {reinterpret_cast<uintptr_t>(memory), size};
    return memory;
}

// A construction that threw before taking the mark leaves none behind.
void ForgetBlock(void* memory)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(memory);
    for (size_t i = t_pending.count; i-- > 0;)
        if (t_pending.blocks[i].start == at) {
            Forget(i);
            break;
        }
}

} // namespace

void* eReferenced::operator new(size_t size)
{
    return Remember(::operator new(size), size);
}

void eReferenced::operator delete(void* memory) noexcept
{
    ForgetBlock(memory);
    ::operator delete(memory);
}

void* eReferenced::operator new(size_t size, std::align_val_t alignment)
{
    return Remember(::operator new(size, alignment), size);
}

void eReferenced::operator delete(void* memory, std::align_val_t alignment) noexcept
{
    ForgetBlock(memory);
    ::operator delete(memory, alignment);
}

eReferenced::eReferenced()
{
    const bool heapMade = TakeHeapMark(this);
    m_count = heapMade ? 1 : 0;
    m_flags = heapMade ? FlagHeapMade : 0;
}

void eReferenced::OverflowError()
{
    Core::RaiseFatalError("eReferenced", 64, "Reference count overflow");
}

void eReferenced::UnderflowError()
{
    Core::RaiseFatalError("eReferenced", __LINE__, "Reference count underflow");
}

void eReferenced::Destroy()
{
    delete this;
}
