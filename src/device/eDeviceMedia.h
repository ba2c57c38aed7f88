// Music and narration: long sound files played as streams of the sound driver.
//
// One process-wide manager holds a record per stream; a record whose name is
// empty is free and is reused. Each stream plays on one of three channels
// (0 game music, 1 narrator, 2 interface) whose volumes come from the sound
// options, fades in and out by a speed per millisecond stepped once a quant
// (event 1024), may loop, is written to and read back from a saved game's
// "Music" block (positions in milliseconds), and reports its end as engine
// event 114 with its index in parameter B (-1 when a play could not start).
// The streams belong to the sound driver: the sound manager's restart closes
// them (SuspendAll) and opens them again where they stood (ResumeAll). With
// s_mediaDisabled set, nothing is subscribed and the free Play and Stop do
// nothing. Main thread only.
#pragma once

#include "core/eConsoleVar.h"
#include "core/eEventable.h"

#include <cstdint>
#include <string>
#include <vector>

class eSDLReader;
class eSDLWriter;
namespace Platform::Audio {
class eAudioStream;
} // namespace Platform::Audio

namespace Device::Media {

extern Core::eConsoleVarInt s_mediaDisabled;

constexpr int ChannelCount = 3;
constexpr int EventMediaFinished = 114;

class eManager;

class eStream
{
public:
    int32_t index = 0;
    Platform::Audio::eAudioStream* stream = nullptr;
    int32_t savedPosition = 0; // milliseconds, kept while the stream is closed
    bool resumePending = false;
    std::string name;          // repository file; empty: a free record
    float volume = 0.0f;       // 0..1, before the channel volume
    float fadeSpeed = 0.0f;    // volume per millisecond: > 0 in, < 0 out
    uint8_t loop = 0;
    uint8_t playing = 0;
    int32_t channel = 0;

    bool IsFading() const { return fadeSpeed != 0.0f; }

    bool Open(const std::string& file);
    void Start(int channel, bool loop, float fadeTime);
    void SetVolume(float value);
    void FadeOut(float time);
    void Rewind();
    // One quant; true when the stream ended or faded out (event 114 is due).
    bool Update();
    void Suspend();
    // False when the file could not be opened again (the record is closed).
    bool Resume();
    void Close();
    // Milliseconds: the live position when open, else the saved one.
    int32_t Position() const;
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;

private:
    friend class eManager;
    eManager* m_owner = nullptr;
};

class eManager : public eEventable
{
public:
    static constexpr int EventSceneDestroyLate = 1010;
    static constexpr int EventSceneLoaded = 1011;
    static constexpr int EventSceneDestroyEarly = 1013;
    static constexpr int EventQuantStart = 1024;

    eManager() = default;
    eManager(const eManager&) = delete;
    eManager& operator=(const eManager&) = delete;
    ~eManager() override;

    void OnEvent(eEventMessage& message) override;

    void Init();
    void Shutdown();
    void ReadVolumes();
    void SetChannelVolume(int channel, float value);
    float GetChannelVolume(int channel) const;

    // The record's index, or -1 when the file is not found or cannot play.
    int Play(const std::string& name, int channel, float fadeTime, bool loop);
    void Stop(const std::string& name, float fadeTime);
    // The ".mp3" or ".wav" file of a media name (the ".wav" one when both
    // exist); empty, after a warning, when there is none.
    std::string FindMediaFile(const std::string& name) const;
    int FindByName(const std::string& file) const;
    // The first free record, else a new one, opened on the file; -1 when the
    // file cannot be opened (the record stays free).
    int OpenFree(const std::string& file);

    void UpdateAll();
    void SuspendAll();
    void ResumeAll();
    void CloseIdle();
    void CloseAll();

    void SaveAll(eSDLWriter& writer) const;
    void LoadAll(eSDLReader& reader);

    size_t GetStreamCount() const { return m_streams.size(); }
    eStream& GetStream(size_t index) { return m_streams[index]; }
    bool IsInitialised() const { return m_initialised; }

private:
    std::vector<eStream> m_streams;
    float m_volume[ChannelCount] = {0.5f, 0.5f, 0.5f};
    bool m_initialised = false;
};

// The one manager of the process; made on first use.
eManager& GetManager();
// Shuts the manager down and destroys it (tests, and the release at exit).
void ResetManager();

// Plays a media name; -1, after event 114 with -1, when media is disabled or
// the stream cannot start.
int Play(const std::string& name, int channel, float fadeTime, bool loop);
// Fades the media out (all of it for an empty name); an empty name then
// tells the front end that everything stopped, at once when the time is 0.
void Stop(const std::string& name, float fadeTime);

// The front end's media clips hear of a stop of everything; the front end
// lies above the devices, so the application connects it.
using StopAllListener = void (*)(bool atOnce);
void SetStopAllListener(StopAllListener listener);

// Links s_mediaDisabled, the sound restart hooks and the scene's "Music" block.
void RegisterMediaModule();
void ReleaseMediaModule();

} // namespace Device::Media
