// Memory for a benchmark's outside reference placed as the engine places
// its bones: 2 MB-aligned slabs the system may back with huge pages (bones
// come from such slabs, eBoneArena.cpp). A reference array of megabytes on
// small pages pays translation misses the engine's side does not, and its
// cache sets depend on where the system put each small page, which differs
// from run to run; on a slab both sides get the same treatment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace Bench {

template <class T>
struct HugePageAllocator
{
    using value_type = T;
    static constexpr size_t kSlab = size_t(2) << 20;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    static size_t Span(size_t n) { return (n * sizeof(T) + kSlab - 1) & ~(kSlab - 1); }

    T* allocate(size_t n)
    {
        const size_t span = Span(n);
        // Twice the span, trimmed to an aligned one.
        void* mapped = mmap(nullptr, span + kSlab, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
        const uintptr_t base = (start + kSlab - 1) & ~uintptr_t(kSlab - 1);
        if (base > start)
            munmap(mapped, base - start);
        if (base + span < start + span + kSlab)
            munmap(reinterpret_cast<void*>(base + span), start + kSlab - base);
        madvise(reinterpret_cast<void*>(base), span, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(base);
    }
    void deallocate(T* p, size_t n) noexcept { munmap(p, Span(n)); }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace Bench
