// The blocks the bones of trees being read or copied are made in (eBone's
// operator new).
//
// While a scope lives on a thread, every bone made there comes from the
// current block, one after the other: a tree read or copied in one go lies
// in pre-order in one stretch of memory, which the pose of each quant walks,
// and trees made one after another lie one after another. A block goes when
// it is full and the last bone made in it is destroyed, whichever tree that
// bone hangs in by then. Blocks are carved from large slabs the system may
// back with huge pages. Scopes nest.
#pragma once

#include <cstddef>

namespace Bone {

class eArenaScope
{
public:
    eArenaScope();
    ~eArenaScope();
    eArenaScope(const eArenaScope&) = delete;
    eArenaScope& operator=(const eArenaScope&) = delete;
};

// Whether the object at this address is a block bone just made that no
// constructor has claimed yet; claims it. Such a bone is counted as made on
// the heap.
bool TakeArenaMark(const void* object);

// The living blocks, the current one included (tests).
size_t ArenaBlockCount();
// The block a bone lies in, by its start; null for a bone made on the heap (tests).
const void* ArenaBlockOf(const void* object);

} // namespace Bone
