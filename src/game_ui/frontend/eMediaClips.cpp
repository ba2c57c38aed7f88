/*
 * Keeps one list of registered clips for the whole program and passes the stop of all streams on
 * to them; the list owns none of its pointers.
 */
#include "game_ui/frontend/eMediaClips.h"

#include <algorithm>
#include <vector>

namespace Media {

namespace {
std::vector<eClip*>& Clips()
{
    static std::vector<eClip*> clips;
    return clips;
}
} // namespace

void AddClip(eClip* clip)
{
    std::vector<eClip*>& clips = Clips();
    if (clip && std::find(clips.begin(), clips.end(), clip) == clips.end())
        clips.push_back(clip);
}

void RemoveClip(eClip* clip)
{
    std::vector<eClip*>& clips = Clips();
    clips.erase(std::remove(clips.begin(), clips.end(), clip), clips.end());
}

void NotifyStopAll(bool atOnce)
{
    // A clip may remove itself while it is told.
    const std::vector<eClip*> clips = Clips();
    // Searching the live list before each call skips a clip that an earlier handler removed.
    for (eClip* clip : clips)
        if (std::find(Clips().begin(), Clips().end(), clip) != Clips().end())
            clip->OnAllStopped(atOnce);
}

} // namespace Media
