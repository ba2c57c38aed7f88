// The queue of animation updates committed once per frame.
//
// Animated objects queue themselves when their pose changed; the render task
// applies every queued update in queue order before it draws (and on skipped
// or inactive frames), then empties the queue. The queue holds a reference on
// each queued object and releases it after the update, so an object whose
// last other reference went meanwhile dies then. An object queued twice is
// applied twice. Updates can be taken out unapplied by a filter (a view that
// loses its bone drops its pending mesh changes). Main thread.
#pragma once

#include "core/eReferenced.h"

namespace Animation {

class eAnimationUpdate : public eReferenced
{
public:
    virtual void ApplyAnimationUpdate() = 0;
};

// Whether an update is one to drop, given the caller's context.
using eUpdateFilter = bool (*)(const eAnimationUpdate& update, const void* context);

void QueueAnimationUpdate(eAnimationUpdate* update);
// Releases, unapplied, every queued update the filter picks.
void DropAnimationUpdates(eUpdateFilter filter, const void* context);
void CommitAnimationUpdates();
int QueuedAnimationUpdates();
void ResetAnimationQueue();

} // namespace Animation
