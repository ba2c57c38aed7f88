// The sound library as the engine's sound code calls it.
//
// One process-wide sound system: a digital driver (the output device with its
// 3-D listener), sample handles that play PCM data the caller keeps in memory,
// a filter lookup and the file callbacks through which streams read the
// repository. OpenAL Soft backs it; a scripted fake with its own clock serves
// tests and benchmarks (eFakeSoundSystem.h).
//
// Conventions the layer absorbs: positions are the engine's (z up, screen
// right = up x forward, as in Direct3D) and are mirrored into OpenAL's
// right-handed space here; sample positions count frames, not bytes. Sample
// data is never copied per sample: every sample that plays one eSoundInfo
// shares one driver buffer (a backend may keep a second form of it, such as a
// two-channel copy of mono data heard without position), made on first use
// and dropped by ForgetSoundInfo or when the driver closes. A 2-D sample
// sounds at its left and right levels on the two front speakers, whatever
// its channel count. A sample is non-positional (2-D) until it gets a
// 3-D position or distances; SetSampleInfo makes it 2-D again. Streams
// (music, narration) are one more handle kind on the same driver: a file
// decoded as it plays, read through the driver's file callbacks; the driver
// keeps them fed on its own, as the library's service thread does, and
// closing the driver closes them. A sample can also take compressed data in
// two numbered buffers that the caller refills (the video player's sound).
// Every call is made from the main thread.
#pragma once

#include <cstdint>
#include <string>

namespace Platform::Audio {

// PCM data as a wave file describes it; data points into the caller's bytes.
struct eSoundInfo
{
    int format = 0;     // 1: PCM
    int channels = 0;   // 1 or 2
    int rate = 0;       // frames per second
    int bits = 0;       // 8 (unsigned) or 16 (signed, little-endian)
    int blockAlign = 0; // bytes per frame
    const uint8_t* data = nullptr;
    uint32_t dataBytes = 0;
    uint32_t samples = 0; // frames
};

enum eSampleStatus : int
{
    SampleFree = 1,
    SampleDone = 2,
    SamplePlaying = 4,
    SampleStopped = 8,
};

// Opaque handles; each system hands out its own kinds.
class eDriver
{
public:
    virtual ~eDriver() = default;
};
class eSample
{
public:
    virtual ~eSample() = default;
};
class eFilter
{
public:
    virtual ~eFilter() = default;
};
class eAudioStream
{
public:
    virtual ~eAudioStream() = default;
};
// A decoder of compressed sample data.
class eProvider
{
public:
    virtual ~eProvider() = default;
};

// How the library opens files by name (streams): the repository's callbacks.
struct eFileCallbacks
{
    void* (*open)(const char* name) = nullptr; // null: not found
    void (*close)(void* file) = nullptr;
    long (*seek)(void* file, long offset, int origin) = nullptr; // returns the new position
    unsigned long (*read)(void* file, void* buffer, unsigned long bytes) = nullptr;
};

// Output channel specifications a driver is opened with.
enum eChannelSpec : int
{
    SpecSystem = 0x10,
    SpecHeadphones = 0x20,
    SpecStereo = 2,
};

class eSoundSystem
{
public:
    virtual ~eSoundSystem() = default;

    virtual bool Startup() = 0;
    virtual void Shutdown() = 0;
    // Why the last failing call failed.
    virtual std::string LastError() const = 0;

    // Null on failure (LastError tells why).
    virtual eDriver* OpenDigitalDriver(int rate, int bits, int channelSpec) = 0;
    // Releases every sample and buffer the driver still holds.
    virtual void CloseDigitalDriver(eDriver* driver) = 0;
    virtual std::string DigitalConfiguration(eDriver* driver) = 0;
    virtual void SetFileCallbacks(eDriver* driver, const eFileCallbacks& callbacks) = 0;
    // World units per metre is 1 / factor.
    virtual void Set3DDistanceFactor(eDriver* driver, float factor) = 0;
    virtual void Set3DRolloffFactor(eDriver* driver, float factor) = 0;
    // The driver's "Maximum supported samples"; false when it cannot tell.
    virtual bool MaximumSupportedSamples(eDriver* driver, int& maximum) = 0;
    // A forward parallel to up says nothing of the heading: the listener
    // keeps the orientation it had.
    virtual void SetListener3DOrientation(eDriver* driver, float fx, float fy, float fz, float ux, float uy,
                                          float uz) = 0;
    virtual void SetListener3DPosition(eDriver* driver, float x, float y, float z) = 0;

    // Null when the driver has no more.
    virtual eSample* AllocateSampleHandle(eDriver* driver) = 0;
    virtual void ReleaseSampleHandle(eSample* sample) = 0;
    // Points the sample at the data (stopped, 2-D, played once, at the data's rate).
    virtual bool SetSampleInfo(eSample* sample, const eSoundInfo& info) = 0;
    virtual void SetSamplePlaybackRate(eSample* sample, int rate) = 0;
    virtual void SetSampleVolumeLevels(eSample* sample, float left, float right) = 0;
    virtual void SetSample3DPosition(eSample* sample, float x, float y, float z) = 0;
    virtual void SetSample3DDistances(eSample* sample, float maximum, float minimum, int autoPanning) = 0;
    // 0 loops forever.
    virtual void SetSampleLoopCount(eSample* sample, int count) = 0;
    // Plays from the beginning.
    virtual void StartSample(eSample* sample) = 0;
    virtual void EndSample(eSample* sample) = 0;
    virtual int SampleStatus(eSample* sample) = 0;
    // Frames played of the current pass.
    virtual uint32_t SamplePosition(eSample* sample) = 0;
    virtual int SampleMsPosition(eSample* sample) = 0;

    virtual eFilter* FindFilter(const char* name) = 0;
    virtual bool SetSampleProcessor(eSample* sample, int stage, eFilter* filter) = 0;
    virtual bool SetSampleStageProperty(eSample* sample, int stage, const char* name, float value) = 0;

    // The caller is about to free the info's data.
    virtual void ForgetSoundInfo(const eSoundInfo& info) = 0;

    // Streams. The file is ".mp3" or ".wav" by its name's extension, opened
    // through the driver's file callbacks; null when it cannot be opened or
    // does not decode (LastError tells why). A new stream stands stopped at
    // its beginning, played once, at full volume.
    virtual eAudioStream* OpenStream(eDriver* driver, const char* name) = 0;
    virtual void CloseStream(eAudioStream* stream) = 0;
    // Plays on from the current position.
    virtual void StartStream(eAudioStream* stream) = 0;
    virtual void PauseStream(eAudioStream* stream, bool paused) = 0;
    // 0 repeats forever; n plays the file n times from where it stands.
    virtual void SetStreamLoopCount(eAudioStream* stream, int count) = 0;
    // SamplePlaying while started and not paused; SampleDone once the last
    // pass has played out; else SampleStopped.
    virtual int StreamStatus(eAudioStream* stream) = 0;
    // Milliseconds into the file.
    virtual int StreamPosition(eAudioStream* stream) = 0;
    virtual void SetStreamPosition(eAudioStream* stream, int ms) = 0;
    virtual void SetStreamVolumeLevels(eAudioStream* stream, float left, float right) = 0;

    // Double-buffered samples. The decoder for files of the name's type
    // ("1.mp3"); null when there is none.
    virtual eProvider* FindFileProvider(const char* fileName) = 0;
    // From now on the sample takes its data in the decoder's format through
    // two numbered buffers; StartSample plays what they hold.
    virtual bool SetSampleDecoder(eSample* sample, eProvider* decoder) = 0;
    // Bytes of the smallest buffer worth queuing for that output format.
    virtual int MinimumSampleBufferSize(eDriver* driver, int rate, int channels, int bits) = 0;
    // The buffer (0 or 1) that may be loaded now: one never loaded or played
    // out. -1 while both are queued, or once the data has ended.
    virtual int SampleBufferReady(eSample* sample) = 0;
    // Queues the bytes behind what plays; 0 bytes mark the end of the data.
    virtual void LoadSampleBuffer(eSample* sample, int buffer, const void* data, uint32_t bytes) = 0;
    // Milliseconds of sound the buffer's last load decoded to.
    virtual int SampleBufferMs(eSample* sample, int buffer) = 0;
};

// The installed system, else OpenAL Soft's.
eSoundSystem& GetSoundSystem();
// Null puts OpenAL Soft back (tests, benchmarks).
void SetSoundSystem(eSoundSystem* system);
eSoundSystem& OpenALSoundSystem();

} // namespace Platform::Audio
