#include "animation/eBoneArena.h"

#include "animation/eBone.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>

#if !defined(__SANITIZE_ADDRESS__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define BONE_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define BONE_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define BONE_POISON(at, size) ((void)(at), (void)(size))
#define BONE_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace {

// Blocks are carved from large aligned slabs on huge pages where the system
// gives them: a battle's bones then take few translation entries, and a bone
// finds its block by its address alone (no word in front of it).
constexpr size_t kLine = 64;
constexpr std::align_val_t kAlignment{kLine};
constexpr size_t kSlabBytes = size_t(2) << 20;
constexpr size_t kBlockBytes = size_t(32) << 10;
constexpr size_t kBlocksPerSlab = kSlabBytes / kBlockBytes;
static_assert(kBlocksPerSlab == 64);

struct eSlab;

// The first line of a block; bones follow.
struct eBlock
{
    eSlab* slab;
    uint32_t live; // bones made here and not destroyed yet
    uint32_t used; // bytes handed out, this line included
    bool open;     // the current block: more bones may come

    unsigned char* Start() { return reinterpret_cast<unsigned char*>(this); }
};
static_assert(sizeof(eBlock) <= kLine);

struct eSlab
{
    unsigned char* base;
    uint64_t taken = 0; // one bit per block
};

// Blocks serve whichever tree is being made: trees made one after another
// lie one after another. Bones of any thread share them, under the lock.
struct eArena
{
    std::mutex lock;
    std::vector<eSlab*> slabs; // by base address
    eBlock* current = nullptr;
    size_t blocks = 0; // living blocks
};
eArena& Arena()
{
    // Never destroyed: bones of static trees may go after it would.
    static eArena* arena = new eArena();
    return *arena;
}

// The scopes open on this thread, and the block bones whose constructors
// have not claimed them yet, newest last (a constructor's arguments might
// make bones of their own first).
struct eMade
{
    const unsigned char* at;
    size_t size;
};
struct eThreadState
{
    int depth = 0;
    eMade made[8];
    size_t madeCount = 0;
};
thread_local eThreadState t_state;

void Forget(size_t i)
{
    eThreadState& state = t_state;
    for (; i + 1 < state.madeCount; ++i)
        state.made[i] = state.made[i + 1];
    --state.madeCount;
}

// The entry of a bone a constructor has not claimed; madeCount when none.
size_t FindMade(const unsigned char* at)
{
    const eThreadState& state = t_state;
    for (size_t i = state.madeCount; i-- > 0;)
        if (at >= state.made[i].at && at < state.made[i].at + state.made[i].size)
            return i;
    return state.madeCount;
}

size_t RoundUp(size_t size)
{
    return (size + kLine - 1) & ~(kLine - 1);
}

// The slab holding the address, or null (a bone made on the heap). Under the lock.
eSlab* FindSlab(const void* memory)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(memory) & ~uintptr_t(kSlabBytes - 1);
    const std::vector<eSlab*>& slabs = Arena().slabs;
    const auto found = std::lower_bound(slabs.begin(), slabs.end(), at, [](const eSlab* slab, uintptr_t base) {
        return reinterpret_cast<uintptr_t>(slab->base) < base;
    });
    return found != slabs.end() && reinterpret_cast<uintptr_t>((*found)->base) == at ? *found : nullptr;
}

eSlab* MapSlab()
{
    // Twice the size, trimmed to an aligned slab.
    void* mapped = mmap(nullptr, 2 * kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t base = (start + kSlabBytes - 1) & ~uintptr_t(kSlabBytes - 1);
    if (base > start)
        munmap(mapped, base - start);
    if (base + kSlabBytes < start + 2 * kSlabBytes)
        munmap(reinterpret_cast<void*>(base + kSlabBytes), start + 2 * kSlabBytes - base - kSlabBytes);
    madvise(reinterpret_cast<void*>(base), kSlabBytes, MADV_HUGEPAGE);
    eSlab* slab = new eSlab{reinterpret_cast<unsigned char*>(base)};
    BONE_POISON(slab->base, kSlabBytes);
    std::vector<eSlab*>& slabs = Arena().slabs;
    slabs.insert(std::upper_bound(slabs.begin(), slabs.end(), slab,
                                  [](const eSlab* a, const eSlab* b) { return a->base < b->base; }),
                 slab);
    return slab;
}

eBlock* OpenBlock()
{
    eArena& arena = Arena();
    eSlab* slab = nullptr;
    for (eSlab* candidate : arena.slabs)
        if (~candidate->taken != 0) {
            slab = candidate;
            break;
        }
    if (!slab)
        slab = MapSlab();
    const unsigned index = unsigned(__builtin_ctzll(~slab->taken));
    slab->taken |= uint64_t(1) << index;
    unsigned char* start = slab->base + index * kBlockBytes;
    BONE_UNPOISON(start, kLine);
    eBlock* block = new (start) eBlock{slab, 0, uint32_t(kLine), true};
    ++arena.blocks;
    return block;
}

void FreeBlock(eBlock* block)
{
    eArena& arena = Arena();
    eSlab* slab = block->slab;
    const size_t index = size_t(block->Start() - slab->base) / kBlockBytes;
    BONE_POISON(block->Start(), kBlockBytes);
    slab->taken &= ~(uint64_t(1) << index);
    --arena.blocks;
    if (slab->taken != 0)
        return;
    // An empty slab goes back unless it is the only one.
    if (arena.slabs.size() > 1) {
        arena.slabs.erase(std::find(arena.slabs.begin(), arena.slabs.end(), slab));
        BONE_UNPOISON(slab->base, kSlabBytes);
        munmap(slab->base, kSlabBytes);
        delete slab;
    }
}

void* MakeInBlock(size_t size)
{
    const size_t step = RoundUp(size);
    if (step > kBlockBytes - kLine)
        return eReferenced::operator new(size, kAlignment);
    eArena& arena = Arena();
    unsigned char* at;
    {
        std::lock_guard<std::mutex> hold(arena.lock);
        eBlock* block = arena.current;
        if (!block || block->used + step > kBlockBytes) {
            if (block) {
                block->open = false;
                if (block->live == 0)
                    FreeBlock(block);
            }
            block = arena.current = OpenBlock();
        }
        at = block->Start() + block->used;
        block->used += uint32_t(step);
        ++block->live;
    }
    BONE_UNPOISON(at, size);
    eThreadState& state = t_state;
    // Past this many unclaimed bones the oldest stays uncounted: never deleted.
    if (state.madeCount == std::size(state.made))
        Forget(0);
    state.made[state.madeCount++] = {at, size};
    return at;
}

void* Make(size_t size, std::align_val_t alignment)
{
    // Nothing asks for more than a line today; such a class takes the heap.
    if (t_state.depth > 0 && alignment <= kAlignment)
        return MakeInBlock(size);
    return eReferenced::operator new(size, std::max(alignment, kAlignment));
}

void Unmake(void* memory, size_t size, std::align_val_t alignment) noexcept
{
    if (!memory)
        return;
    eArena& arena = Arena();
    std::unique_lock<std::mutex> hold(arena.lock);
    eSlab* slab = FindSlab(memory);
    if (!slab) {
        hold.unlock();
        eReferenced::operator delete(memory, std::max(alignment, kAlignment));
        return;
    }
    // A constructor that threw leaves no claim behind.
    if (const size_t i = FindMade(static_cast<unsigned char*>(memory)); i < t_state.madeCount)
        Forget(i);
    // A bone that is gone stays unreadable (under the address sanitizer).
    BONE_POISON(memory, size);
    eBlock* block = reinterpret_cast<eBlock*>(reinterpret_cast<uintptr_t>(memory) & ~uintptr_t(kBlockBytes - 1));
    if (--block->live == 0 && !block->open)
        FreeBlock(block);
}

} // namespace

void* eBone::operator new(size_t size)
{
    return Make(size, kAlignment);
}

void* eBone::operator new(size_t size, std::align_val_t alignment)
{
    return Make(size, alignment);
}

void eBone::operator delete(void* memory, size_t size) noexcept
{
    Unmake(memory, size, kAlignment);
}

void eBone::operator delete(void* memory, size_t size, std::align_val_t alignment) noexcept
{
    Unmake(memory, size, alignment);
}

namespace Bone {

eArenaScope::eArenaScope()
{
    ++t_state.depth;
}

eArenaScope::~eArenaScope()
{
    --t_state.depth;
}

bool TakeArenaMark(const void* object)
{
    const size_t i = FindMade(static_cast<const unsigned char*>(object));
    if (i == t_state.madeCount)
        return false;
    Forget(i);
    return true;
}

const void* ArenaBlockOf(const void* object)
{
    std::lock_guard<std::mutex> hold(Arena().lock);
    if (!FindSlab(object))
        return nullptr;
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(object) & ~uintptr_t(kBlockBytes - 1));
}

size_t ArenaBlockCount()
{
    eArena& arena = Arena();
    std::lock_guard<std::mutex> hold(arena.lock);
    return arena.blocks;
}

} // namespace Bone
