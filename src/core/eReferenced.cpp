#include "core/eReferenced.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

#include <new>

namespace {

thread_local bool t_nextIsHeapMade = false;

} // namespace

void* eReferenced::operator new(size_t size)
{
    void* memory = ::operator new(size);
    t_nextIsHeapMade = true;
    return memory;
}

void eReferenced::operator delete(void* memory) noexcept
{
    ::operator delete(memory);
}

eReferenced::eReferenced()
    : m_count(t_nextIsHeapMade ? 1 : 0)
    , m_flags(t_nextIsHeapMade ? FlagHeapMade : 0)
{
    t_nextIsHeapMade = false;
}

void eReferenced::OverflowError()
{
    RAISE_FATAL("Reference count overflow");
}

void eReferenced::Destroy()
{
    delete this;
}
