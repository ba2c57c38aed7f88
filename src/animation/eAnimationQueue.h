// The queue of animation updates committed once per frame.
//
// Animated objects queue themselves when their pose changed; the render task
// applies every queued update in queue order before it draws (and on skipped
// or inactive frames), then empties the queue. An object queued twice is
// applied twice. Main thread.
#pragma once

namespace Animation {

class eAnimationUpdate
{
public:
    virtual ~eAnimationUpdate() = default;
    virtual void ApplyAnimationUpdate() = 0;
};

void QueueAnimationUpdate(eAnimationUpdate* update);
void CommitAnimationUpdates();
int QueuedAnimationUpdates();
void ResetAnimationQueue();

} // namespace Animation
