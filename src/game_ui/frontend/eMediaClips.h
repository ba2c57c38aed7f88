// The front end's media clips as the devices see them.
//
// A clip that plays music or narration (a page's sound, a video's
// narration) registers here while it lives; when the media manager stops
// every stream, each clip hears of it, with whether the streams stopped at
// once or fade out, and drops its playing state. Main thread.
#pragma once

namespace Media {

class eClip
{
public:
    virtual ~eClip() = default;
    virtual void OnAllStopped(bool atOnce) = 0;
};

// A clip registered twice is told once.
void AddClip(eClip* clip);
void RemoveClip(eClip* clip);

// Every media stream was stopped (the media manager calls it).
void NotifyStopAll(bool atOnce);

} // namespace Media
