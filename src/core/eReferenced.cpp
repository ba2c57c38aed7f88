#include "core/eReferenced.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

#include <new>

namespace {

// The block the class allocator handed out last on this thread. Only an
// object built inside it is heap-made: a counted temporary made for the
// constructor's arguments runs first and must not take the mark.
thread_local uintptr_t t_heapBlock = 0;
thread_local size_t t_heapBlockSize = 0;

bool TakeHeapMark(const void* object)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(object);
    if (t_heapBlock == 0 || at < t_heapBlock || at - t_heapBlock >= t_heapBlockSize)
        return false;
    t_heapBlock = 0;
    t_heapBlockSize = 0;
    return true;
}

} // namespace

void* eReferenced::operator new(size_t size)
{
    void* memory = ::operator new(size);
    t_heapBlock = reinterpret_cast<uintptr_t>(memory);
    t_heapBlockSize = size;
    return memory;
}

void eReferenced::operator delete(void* memory) noexcept
{
    // A construction that threw before taking the mark leaves none behind.
    if (reinterpret_cast<uintptr_t>(memory) == t_heapBlock) {
        t_heapBlock = 0;
        t_heapBlockSize = 0;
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
