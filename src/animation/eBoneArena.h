// The blocks bones of one tree are made in (eBone's operator new).
//
// While a scope lives on a thread, every bone made there comes from the
// scope's blocks, one after the other: a tree read or copied in one go lies
// in pre-order in one stretch of memory, which the pose of each quant walks.
// Every bone keeps in front of it the block it came from (none: the heap); a
// block goes when its scope has ended and the last bone made in it is
// destroyed, whichever tree that bone hangs in by then. Scopes nest: only the
// outermost opens blocks.
#pragma once

#include <cstddef>

class eBone;

namespace Bone {

class eArenaScope
{
public:
    // A scope for about the bones of the source's subtree (and the source).
    explicit eArenaScope(const eBone* source);
    // A scope of a tree whose size is not known yet (a tree being read).
    eArenaScope();
    ~eArenaScope();
    eArenaScope(const eArenaScope&) = delete;
    eArenaScope& operator=(const eArenaScope&) = delete;
};

// Whether the object at this address is the block bone just made that no
// constructor has claimed yet; claims it. Such a bone is counted as made on
// the heap.
bool TakeArenaMark(const void* object);

// The bones of the open and living blocks on this thread, and those blocks (tests).
size_t ArenaBlockCount();

} // namespace Bone
