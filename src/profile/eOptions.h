// The options record: the "options" file of a profile.
//
// It embeds the video, sound, game and multiplayer records by value, each
// with its own `live` flag that follows the record's, and the list of the
// player's enabled mods ("mods": texts "name:patches", in the order they are
// applied). "server_video", "server_sound", "server_game" and "server_mp"
// hand out the embedded records themselves (a page binds to one and edits
// it); they are not saved. The sections "video", "sound", "game" and
// "multiplayer" reach the embedded records' properties by path and are the
// nested blocks of the file. Main thread only.
#pragma once

#include "profile/eGameOptions.h"
#include "profile/eSoundOptions.h"
#include "profile/eVideoOptions.h"

#include <string>
#include <vector>

namespace User {

class eOptions : public eOptionsServer
{
public:
    static constexpr const char* kFileName = "options";

    const char* GetClassName() const override { return "User::eOptions"; }
    void Describe() override;
    // The embedded records take the record's `live` when theirs differs.
    void OnLiveChanged() override;
    void Validate() override;
    // The embedded records name the same file in their repair warnings.
    void OnFileLoad(bool begin) override;

    eVideo video;
    eSound sound;
    eGame game;
    eMultiplayer multiplayer;
    std::vector<std::string> mods;
};

// The live options (defaults, not live, until the first load).
eOptions& LiveOptions();

} // namespace User
