// The queue of animation updates committed once per frame.
//
// Animated objects queue themselves when their pose changed; the render task
// applies every queued update in queue order before it draws (and on skipped
// or inactive frames), then empties the queue. The queue holds a reference on
// each queued object and releases it after the update, so an object whose
// last other reference went meanwhile dies then. An object queued twice is
// applied twice. Main thread.
#pragma once

#include "core/eReferenced.h"

namespace Animation {

class eAnimationUpdate : public eReferenced
{
public:
    virtual void ApplyAnimationUpdate() = 0;
};

void QueueAnimationUpdate(eAnimationUpdate* update);
void CommitAnimationUpdates();
int QueuedAnimationUpdates();
void ResetAnimationQueue();

} // namespace Animation
