// Playing sounds by name: voices and their handles.
//
// Every playing sound is a voice of the sound manager's voice table, found by
// a handle: the voice's index in the low 16 bits and the generation stamped
// when it was allocated in the high 16 bits, so a handle of a freed and
// reused voice, or one kept across a scene change, finds nothing. 2-D sounds
// start at once; 3-D sounds wait for the next quant's scheduling pass, which
// admits them by closeness, priority and age within per-channel quotas, at
// most two voices of one file and never two in step (an echo). Stop, moves
// and handles of no voice (-1, stale, out of the table) are harmless. Main
// thread only.
#pragma once

#include "device/eDeviceSoundBuffer.h"
#include "device/eDeviceSoundChannel.h"
#include "core/eVector.h"

#include <cstdint>
#include <string>

class SoftLinkable;

namespace Device::Sound {

using SoundHandle = int32_t;
constexpr SoundHandle NoSound = -1;

enum ePlayFlags : int {
    PlayStart = 1,
    PlayLoop = 2,
    Play2DFlag = 4,
    // Started again by a loaded game: no signal of its start, which the
    // saved game sent long ago.
    PlayResumed = 8,
};

class eVoice
{
public:
    enum : uint8_t {
        Active = 1,
        Loop = 2,
        Pending = 4,
        Paused = 8,
        InUse = 16,
    };

    explicit eVoice(int index) : m_index(index) {}
    eVoice(const eVoice&) = delete;
    eVoice& operator=(const eVoice&) = delete;

    // The volume before the audibility factor; a 3-D voice is heard by the
    // scene's audibility of its position.
    void SetVolume(float volume);
    void RefreshVolume() { SetVolume(nominalVolume); }
    void Deactivate();
    void Clear();

    int Index() const { return m_index; }

    eBuffer buffer;
    eSoundFolder::eFile* file = nullptr;
    SoundHandle handle = NoSound;
    float nominalVolume = 0.0f;
    uint8_t bits = 0;

private:
    int m_index;
};

// The game's calls. Owner is the entity making the sound, extra a second
// entity handed on with the signal; both may be none.
SoundHandle Play3D(const std::string& name, const Vector3& position, SoftLinkable* owner = nullptr,
                   SoftLinkable* extra = nullptr);
SoundHandle Play3DLooped(const std::string& name, const Vector3& position, SoftLinkable* owner = nullptr,
                         SoftLinkable* extra = nullptr);
// A looped 3-D sound a loaded game starts again: it sends no signal of its
// start, and its periodic signal first comes at game time signalAt (the saved
// beat); a signalAt of 0 waits a whole period.
SoundHandle Resume3DLooped(const std::string& name, const Vector3& position, SoftLinkable* owner,
                           int32_t signalAt);
// The game time of the next periodic signal of a playing sound, 0 for none.
int32_t NextSignalAt(SoundHandle handle);
// Whether the handle's voice plays (or waits to play) in a loop.
bool IsLooping(SoundHandle handle);
SoundHandle Play2D(const std::string& name);
SoundHandle Play2DLooped(const std::string& name);
void Stop(SoundHandle handle);
void SetPosition(SoundHandle handle, const Vector3& position);
void Preload(const std::string& name);

// Links snd_cutoffPart, snd_keepTime and snd_antiReverbThreshold.
void RegisterPlaybackVariables();

} // namespace Device::Sound
