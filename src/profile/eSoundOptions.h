// The sound section of the player's options ("sound/...").
//
// Speaker configuration, output rate and buffer count take effect when the
// sound manager next starts (it reads them by path); setting one of them on
// the live record raises User::SoundDeviceChanged for the option pages. The
// six volumes (0 to 100) go to the engine at once when set on the live
// record, as a share (volume x 0.01): effects, emotions and environment to
// the sound manager's volume groups, interface, game music and narrator to
// the music and narration channels. The record reaches the sound side only
// through the link the devices install; without one nothing is pushed and
// the speaker configuration is not checked. Main thread only.
#pragma once

#include "profile/eOptionsServer.h"

#include <string>

namespace User {

// What the sound options need of the sound manager and of the music and
// narration manager; any entry may be null.
struct eSoundLink
{
    int (*speakerConfigCount)() = nullptr;
    const char* (*speakerConfigName)(int index) = nullptr;
    // The open driver's description, or the translated failure text.
    std::string (*adapterText)() = nullptr;
    void (*setVolumeGroup)(int group, float volume) = nullptr;
    void (*setMediaChannel)(int channel, float volume) = nullptr;
};
void SetSoundLink(const eSoundLink& link);
const eSoundLink& GetSoundLink();

class eSound : public eOptionsServer
{
public:
    enum Volume { Effects, Emotions, Environment, Interface, GameMusic, Narrator, VolumeCount };

    const char* GetClassName() const override { return "User::eSound"; }
    void Describe() override;
    void Validate() override;
    virtual void OnRateChanged();
    virtual void OnBuffersChanged();
    virtual void OnSpeakerConfigChanged();

    std::string speakerConfig = "use_system_settings";
    int rate = 44100;
    int buffers = 16;
    float volume[VolumeCount] = {50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f};

private:
    void ApplyVolume(int which) const;
};

} // namespace User
