// The sound manager: the one owner of the sound device and its tables.
//
// It starts the sound system and opens its digital driver with the player's
// sound options (falling back to stereo when the chosen speakers are refused;
// without any device the game runs silent with snd_disable 1), holds the
// loudness presets and channel shares of "/sound/sound.set", the folder map,
// the buffer cache and the voice table, places the 3-D listener from the
// scene camera, and reacts to the engine events that destroy (1010) and load
// (1011) a scene, mark a quant (1023) and pause the game (1047). Startup
// reads "sound.set" even with sound disabled, so its errors stay fatal.
// Shutdown leaves the loudness list to the next Startup. Main thread only.
#pragma once

#include "core/eConsoleVar.h"
#include "core/eEventable.h"
#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "device/eDeviceSoundBuffer.h"
#include "device/eDeviceSoundChannel.h"
#include "device/eDeviceSoundPlayback.h"
#include "core/eVector.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

class eCamera;
namespace DDA {
class eServer;
}

namespace Device::Sound {

extern Core::eConsoleVarInt snd_disable;
extern Core::eConsoleVarFloat snd_rolloff;

class eManager : public eEventable
{
public:
    struct eCachedBuffer
    {
        eRefPtr<eBuffer> buffer; // none while sound is disabled
        eSoundFolder* folder = nullptr;
    };
    // A looping sound that repeats its folder's signal.
    struct ePeriodicSignal
    {
        SoundHandle handle = NoSound;
        SoftLink<SoftLinkable> owner; // a destroyed owner reads as none
        int32_t nextTime = 0;         // game milliseconds
    };

    static constexpr int EventSceneDestroy = 1010;
    static constexpr int EventSceneLoaded = 1011;
    static constexpr int EventQuant = 1023;
    static constexpr int EventPause = 1047;

    eManager() = default;
    eManager(const eManager&) = delete;
    eManager& operator=(const eManager&) = delete;
    ~eManager() override;

    void OnEvent(eEventMessage& message) override;

    // Life cycle.
    void Startup();
    void Shutdown();
    void ApplySettings();
    void SetOutputFormat(int channels, int rate, int bits);
    void ReleaseAllHandles();
    void OpenDriver();
    void CloseDriver();
    void ApplyVolumeOptions();

    // Listener: placed between the camera's eye and target by its pitch.
    void SetListenerCamera(const eCamera* camera);
    void UpdateListener();
    const Vector3& GetListener() const { return m_listener; }

    // Channels, loudnesses, folders and the buffer cache.
    void ReadSoundSet();
    // By name ignoring case; else the default loudness when fallback is set.
    const eLoudness* FindLoudness(const std::string& name, bool fallback) const;
    // Never fails: a folder that does not exist is an empty one.
    eSoundFolder& GetFolder(const std::string& name);
    int FindOrCreateCachedBuffer(const std::string& path, eSoundFolder& folder);
    void UnloadBuffers();

    // Playback and scheduling.
    // With PlayResumed a periodic signal first comes at signalAt (0: a period on).
    SoundHandle Play(const std::string& name, SoftLinkable* owner, int flags, const Vector3& position,
                     SoftLinkable* extra = nullptr, int32_t signalAt = 0);
    // The game time of the handle's next periodic signal, 0 for none.
    int32_t NextSignalAt(SoundHandle handle) const;
    eVoice* AllocateVoice();
    eVoice* FindVoice(SoundHandle handle);
    void FreeVoice(eVoice& voice);
    void FreeVoiceByHandle(SoundHandle handle);
    void RemoveSignal(eVoice& voice);
    void Stop(SoundHandle handle);
    void SetPosition(SoundHandle handle, const Vector3& position);
    void Preload(const std::string& name);
    void StopAll();
    void Pause(bool on);
    void UpdateSignals();
    void ScheduleVoices();
    void SetChannelVolume(int channel, float volume);

    Platform::Audio::eDriver* GetDriver() const { return m_driver; }
    int GetSpeakers() const { return m_speakers; }
    bool IsPaused() const { return m_paused; }
    float GetChannelVolume(int channel) const { return m_volume[channel]; }
    float GetChannelShare(int channel) const { return m_share[channel]; }
    int GetChannelLimit(int channel) const { return m_limit[channel]; }
    const std::deque<eLoudness>& GetLoudnesses() const { return m_loudnesses; }
    const std::map<std::string, eSoundFolder>& GetFolders() const { return m_folders; }
    const std::vector<eCachedBuffer>& GetCache() const { return m_cache; }
    const std::vector<ePeriodicSignal>& GetSignals() const { return m_signals; }
    size_t GetVoiceCount() const { return m_voices.size(); }
    eVoice& GetVoiceAt(size_t index) { return m_voices[index]; }
    int32_t GetNextAudibilityRefresh() const { return m_nextAudibilityRefresh; }

private:
    // The FIFO of freed voice indices; grows by doubling, allocates nothing
    // while it has room.
    class eIndexRing
    {
    public:
        bool IsEmpty() const { return m_count == 0; }
        void Push(int index);
        int Pop();
        void Clear() { m_head = m_count = 0; }

    private:
        std::vector<int> m_items = std::vector<int>(8);
        size_t m_head = 0;
        size_t m_count = 0;
    };

    struct eCandidate
    {
        SoundHandle handle;
        float distance;
        float factor;
        float age;
        int priority;
        bool loop;
    };

    void ReadPercentBlock(eSDLReader& reader);
    void ReadLoudnessBlock(eSDLReader& reader);
    void EmitSignal(const eSoundFolder& folder, const Vector3& position, SoftLinkable* owner,
                    SoftLinkable* extra) const;

    std::deque<eLoudness> m_loudnesses;
    std::map<std::string, eSoundFolder> m_folders;
    std::map<std::string, int> m_cacheIndex;
    std::vector<eCachedBuffer> m_cache;
    std::vector<ePeriodicSignal> m_signals;
    std::deque<eVoice> m_voices;
    eIndexRing m_freeVoices;
    uint16_t m_generation = 0;
    const eCamera* m_camera = nullptr;
    Vector3 m_listener;
    Platform::Audio::eDriver* m_driver = nullptr;
    int m_speakers = Platform::Audio::SpecSystem;
    bool m_paused = false;
    int32_t m_nextAudibilityRefresh = 0;
    float m_volume[ChannelCount] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    static constexpr float kInitialShare = 20.0f;
    static constexpr int kInitialLimit = 1000;
    float m_share[ChannelCount] = {kInitialShare, kInitialShare, kInitialShare, kInitialShare, kInitialShare};
    int m_limit[ChannelCount] = {kInitialLimit, kInitialLimit, kInitialLimit, kInitialLimit, kInitialLimit};
    int m_defaultLoudness = -1; // index into the loudness list
    bool m_started = false;     // the sound system was started
    std::vector<eCandidate> m_candidates; // reused every pass
};

// The one manager of the process; made on first use.
eManager& GetManager();
// Shuts the manager down and destroys it; the next GetManager makes a new
// one (tests, and the release table at exit).
void ResetManager();
// The device path of an ending process: the manager shuts down, when one exists.
void ReleaseSoundDevice();

// Process-wide settings next to the manager.
int GetOutputRate();
int GetOutputBits();
// Wanted 3-D handles until the settings are applied, then the pool's size.
int GetBufferCount();
void SetBufferCount(int count);
// The open digital driver, or none.
Platform::Audio::eDriver* GetDigitalDriver();

// The live options record the sound options are read from by path
// ("sound/rate", "sound/volume/effects"). The profiles lie above the devices,
// so the application connects it; reading options unconnected is fatal.
using OptionsRecord = DDA::eServer& (*)();
void SetOptionsRecord(OptionsRecord record);
// The connected record; fatal when none is.
DDA::eServer& Options();

// What belongs to the driver outside the sound manager (the music and
// narration streams, a playing video's sound) is closed before the driver
// closes and opened again after a restart. Each owner adds its pair once it
// holds something of the driver; a pair already added is not added twice.
struct eRestartHooks
{
    void (*closeStreams)() = nullptr;
    void (*reopenStreams)() = nullptr;
};
void AddRestartHooks(const eRestartHooks& hooks);
// The audio options page after device changes: streams closed, settings
// applied, streams reopened.
void Restart();

// Speaker configurations of the option "sound/speaker_config".
int GetSpeakerConfigCount();
const char* GetSpeakerConfigName(int index);
// Case-insensitive; 0 for none or a name not in the table.
int FindSpeakerConfig(const std::string& name);
// The channel specification; 16 for none or a name not in the table.
int SpeakerConfigValue(const std::string& name);
std::string GetAdapterDescription();

// The file callbacks through which the sound system reads the repository:
// a file is opened whole into memory; seeks take fseek's offsets.
void* FileOpen(const char* name);
void FileClose(void* file);
long FileSeek(void* file, long offset, int origin);
unsigned long FileRead(void* file, void* buffer, unsigned long bytes);

// Links the sound console variables (manager, buffers, scheduling).
void RegisterSoundVariables();
// At exit: the manager and the keyword list of "folder.set".
void ReleaseSoundModule();

} // namespace Device::Sound
