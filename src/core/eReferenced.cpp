#include "core/eReferenced.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

#include <new>
#include <vector>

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
thread_local std::vector<ePendingBlock> t_pendingBlocks;

bool TakeHeapMark(const void* object)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(object);
    for (size_t i = t_pendingBlocks.size(); i-- > 0;) {
        const ePendingBlock& block = t_pendingBlocks[i];
        if (at >= block.start && at - block.start < block.size) {
            t_pendingBlocks.erase(t_pendingBlocks.begin() + std::ptrdiff_t(i));
            return true;
        }
    }
    return false;
}

} // namespace

void* eReferenced::operator new(size_t size)
{
    void* memory = ::operator new(size);
    t_pendingBlocks.push_back({reinterpret_cast<uintptr_t>(memory), size});
    return memory;
}

void eReferenced::operator delete(void* memory) noexcept
{
    // A construction that threw before taking the mark leaves none behind.
    const uintptr_t at = reinterpret_cast<uintptr_t>(memory);
    for (size_t i = t_pendingBlocks.size(); i-- > 0;)
        if (t_pendingBlocks[i].start == at) {
            t_pendingBlocks.erase(t_pendingBlocks.begin() + std::ptrdiff_t(i));
            break;
        }
    ::operator delete(memory);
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

void eReferenced::Destroy()
{
    delete this;
}
