#include "animation/eAnimationQueue.h"

#include "core/eDebugStack.h"

#include <vector>

namespace Animation {

namespace {
std::vector<eAnimationUpdate*>& Queue()
{
    static std::vector<eAnimationUpdate*> queue;
    return queue;
}
} // namespace

void QueueAnimationUpdate(eAnimationUpdate* update)
{
    if (!update)
        return;
    update->AddRef();
    Queue().push_back(update);
}

void DropAnimationUpdates(eUpdateFilter filter, const void* context)
{
    std::vector<eAnimationUpdate*>& queue = Queue();
    std::vector<eAnimationUpdate*> kept;
    std::vector<eAnimationUpdate*> dropped;
    for (eAnimationUpdate* update : queue)
        (filter(*update, context) ? dropped : kept).push_back(update);
    queue.swap(kept);
    // Released after the queue is whole again: a release may queue or drop more.
    for (eAnimationUpdate* update : dropped)
        update->Release();
}

void CommitAnimationUpdates()
{
    Core::eDebugFrame frame("commit.anm");
    // Applying may queue more; those wait for the next frame.
    std::vector<eAnimationUpdate*> pending;
    pending.swap(Queue());
    for (eAnimationUpdate* update : pending) {
        update->ApplyAnimationUpdate();
        update->Release();
    }
}

int QueuedAnimationUpdates()
{
    return int(Queue().size());
}

void ResetAnimationQueue()
{
    std::vector<eAnimationUpdate*> pending;
    pending.swap(Queue());
    for (eAnimationUpdate* update : pending)
        update->Release();
}

} // namespace Animation
