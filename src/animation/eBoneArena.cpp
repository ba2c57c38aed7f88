#include "animation/eBoneArena.h"

#include "animation/eBone.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define BONE_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define BONE_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define BONE_POISON(at, size) ((void)(at), (void)(size))
#define BONE_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

namespace {

// Every bone is preceded by one line naming its block, so that bones keep
// their line alignment and a pose's lines stay a fixed step apart.
constexpr size_t kLine = 64;
constexpr size_t kFront = kLine;
constexpr std::align_val_t kAlignment{kLine};
// A block for a tree of unknown size, and the least one made.
constexpr size_t kDefaultBytes = 16 * 1024;
constexpr size_t kMinimumBytes = 4 * 1024;

struct eBlock
{
    size_t live = 0;  // bones made here and not destroyed yet
    size_t used = 0;  // bytes of the data handed out
    size_t capacity = 0;
    bool open = true; // its scope may still make bones here

    unsigned char* Data() { return reinterpret_cast<unsigned char*>(this) + kLine; }
};
static_assert(sizeof(eBlock) <= kLine);

struct eFront
{
    eBlock* block; // null: made on the heap
    size_t step;   // the front and the bone, in the block
};

struct eArena
{
    int depth = 0;
    eBlock* current = nullptr;
    size_t expectedBytes = kDefaultBytes; // what the scope's tree may still need
    // Block bones made whose constructors have not claimed them yet, newest
    // last (a constructor's arguments might make bones of their own first).
    struct eMade
    {
        const unsigned char* at;
        size_t size;
    };
    eMade made[8];
    size_t madeCount = 0;
    size_t blocks = 0; // living blocks
};
thread_local eArena t_arena;

void Forget(size_t i)
{
    eArena& arena = t_arena;
    for (; i + 1 < arena.madeCount; ++i)
        arena.made[i] = arena.made[i + 1];
    --arena.madeCount;
}

// The entry of a bone a constructor has not claimed; madeCount when none.
size_t FindMade(const unsigned char* at)
{
    const eArena& arena = t_arena;
    for (size_t i = arena.madeCount; i-- > 0;)
        if (at >= arena.made[i].at && at < arena.made[i].at + arena.made[i].size)
            return i;
    return arena.madeCount;
}

size_t RoundUp(size_t size)
{
    return (size + kLine - 1) & ~(kLine - 1);
}

void FreeBlock(eBlock* block)
{
    BONE_UNPOISON(block->Data(), block->capacity);
    --t_arena.blocks;
    block->~eBlock();
    ::operator delete(static_cast<void*>(block), kAlignment);
}

// The scope makes no more bones in the block; it goes now if none lives.
void CloseBlock(eBlock* block)
{
    block->open = false;
    if (block->live == 0)
        FreeBlock(block);
}

eBlock* OpenBlock(size_t needed)
{
    const size_t capacity = std::max({needed, RoundUp(t_arena.expectedBytes), kMinimumBytes});
    eBlock* block = new (::operator new(kLine + capacity, kAlignment)) eBlock();
    block->capacity = capacity;
    ++t_arena.blocks;
    BONE_POISON(block->Data(), capacity);
    return block;
}

void* MakeOnHeap(size_t size)
{
    unsigned char* memory = static_cast<unsigned char*>(eReferenced::operator new(kFront + size, kAlignment));
    reinterpret_cast<eFront*>(memory)->block = nullptr;
    return memory + kFront;
}

void* MakeInBlock(size_t size)
{
    eArena& arena = t_arena;
    const size_t step = kFront + RoundUp(size);
    eBlock* block = arena.current;
    if (!block || block->used + step > block->capacity) {
        if (block)
            CloseBlock(block);
        block = arena.current = OpenBlock(step);
    }
    unsigned char* front = block->Data() + block->used;
    BONE_UNPOISON(front, step);
    block->used += step;
    arena.expectedBytes = arena.expectedBytes > step ? arena.expectedBytes - step : 0;
    ++block->live;
    *reinterpret_cast<eFront*>(front) = {block, step};
    // Past this many unclaimed bones the oldest stays uncounted: never deleted.
    if (arena.madeCount == std::size(arena.made))
        Forget(0);
    arena.made[arena.madeCount++] = {front + kFront, size};
    return front + kFront;
}

void* Make(size_t size, std::align_val_t alignment)
{
    // Nothing asks for more than a line today; such a class would take the heap.
    if (t_arena.depth > 0 && alignment <= kAlignment)
        return MakeInBlock(size);
    return MakeOnHeap(size);
}

void Unmake(void* memory) noexcept
{
    if (!memory)
        return;
    unsigned char* front = static_cast<unsigned char*>(memory) - kFront;
    eBlock* block = reinterpret_cast<eFront*>(front)->block;
    if (!block) {
        eReferenced::operator delete(front, kAlignment);
        return;
    }
    // A constructor that threw leaves no claim behind.
    if (const size_t i = FindMade(static_cast<unsigned char*>(memory)); i < t_arena.madeCount)
        Forget(i);
    // A bone of a block that is gone stays unreadable (under the address sanitizer).
    BONE_POISON(front, reinterpret_cast<eFront*>(front)->step);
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

void eBone::operator delete(void* memory) noexcept
{
    Unmake(memory);
}

void eBone::operator delete(void* memory, std::align_val_t) noexcept
{
    Unmake(memory);
}

namespace Bone {

namespace {

size_t CountBones(const eBone& bone)
{
    size_t count = 1;
    for (const eBone* child : bone.GetChildren())
        count += CountBones(*child);
    return count;
}

void Enter(size_t expectedBytes)
{
    if (t_arena.depth++ == 0)
        t_arena.expectedBytes = expectedBytes;
}

} // namespace

eArenaScope::eArenaScope(const eBone* source)
{
    // The source's own size is the best guess for a bone of unknown class.
    Enter(t_arena.depth == 0 && source ? CountBones(*source) * (kFront + sizeof(eBone)) : 0);
}

eArenaScope::eArenaScope()
{
    Enter(kDefaultBytes);
}

eArenaScope::~eArenaScope()
{
    if (--t_arena.depth > 0)
        return;
    if (eBlock* block = t_arena.current) {
        t_arena.current = nullptr;
        CloseBlock(block);
    }
}

bool TakeArenaMark(const void* object)
{
    const size_t i = FindMade(static_cast<const unsigned char*>(object));
    if (i == t_arena.madeCount)
        return false;
    Forget(i);
    return true;
}

size_t ArenaBlockCount()
{
    return t_arena.blocks;
}

} // namespace Bone
