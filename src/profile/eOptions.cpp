/*
 * Describes the options record as one tree and passes its live flag, source name and validation
 * down to the four embedded records, since each of them has these of its own and nothing else here
 * updates them.
 */
#include "profile/eOptions.h"

#include "data/eDDABinders.h"

namespace User {

namespace {
const DDA::eAttributes kNotSaved(DDA::eAttributes::Saved, false);

void Follow(eOptionsServer& embedded, bool live)
{
    // An embedded record that already agrees is not told again, so its OnLiveChanged runs only on
    // a real change.
    if (embedded.live == live)
        return;
    embedded.live = live;
    embedded.OnLiveChanged();
}
} // namespace

void eOptions::Describe()
{
    eOptionsServer::Describe();
    DDA::PropertyServerAttr("server_video", video, kNotSaved);
    DDA::PropertyServerAttr("server_sound", sound, kNotSaved);
    DDA::PropertyServerAttr("server_game", game, kNotSaved);
    DDA::PropertyServerAttr("server_mp", multiplayer, kNotSaved);
    if (DDA::eSectionScope section{"video"})
        video.Describe();
    if (DDA::eSectionScope section{"sound"})
        sound.Describe();
    if (DDA::eSectionScope section{"game"})
        game.Describe();
    if (DDA::eSectionScope section{"multiplayer"})
        multiplayer.Describe();
    DDA::PropertyTextList("mods", mods);
}

void eOptions::OnLiveChanged()
{
    Follow(video, live);
    Follow(sound, live);
    Follow(game, live);
    Follow(multiplayer, live);
}

void eOptions::OnFileLoad(bool begin)
{
    // LoadOptionsFile sets the source after the reading, just before the closing call, so there is
    // nothing to hand down at the beginning.
    if (begin)
        return;
    video.source = source;
    sound.source = source;
    game.source = source;
    multiplayer.source = source;
}

void eOptions::Validate()
{
    video.Validate();
    sound.Validate();
    game.Validate();
    multiplayer.Validate();
}

} // namespace User
