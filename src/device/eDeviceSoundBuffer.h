// Sound buffers: the engine's unit of sound, loaded or playing.
//
// A loaded buffer is the resource made from one ".wav" file: it reads the
// whole file into a shared, counted eSoundFile while a digital driver is open
// (without one it stays silent and reads nothing). A playing buffer is a copy
// of a loaded one inside a voice of the sound manager: it shares the file and
// owns one sample handle while it sounds. Non-positional (2-D) buffers take a
// handle of their own from the sound system; positioned (3-D) buffers take
// one from the process-wide pool, last in, first out, so the pool size stays
// constant while the driver is open. A file that is not a sound the engine can
// play is a warning naming it, and the buffer stays silent. Main thread.
#pragma once

#include "core/eVector.h"
#include "io/resource/eResource.h"
#include "platform/audio/eSoundSystem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Device::Sound {

class eBuffer : public eResource
{
public:
    // The whole wave file, RIFF header included, shared by every copy.
    class eSoundFile : public eReferenced
    {
    public:
        ~eSoundFile() override;

        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
        Platform::Audio::eSoundInfo info; // its data points into data
    };

    enum : uint8_t {
        Flag2D = 1,
        FlagPlaying = 4,
        FlagPositionPending = 8,
    };

    eBuffer() = default;
    // A loaded buffer knows its file's name for its warnings.
    explicit eBuffer(std::string name) : m_name(std::move(name)) {}
    eBuffer(const eBuffer&) = delete;
    eBuffer& operator=(const eBuffer&) = delete;
    ~eBuffer() override;

    // Reads the file when a digital driver is open.
    void Read(IO::eStream& stream) override;
    // False (with the warning) when the bytes are no playable wave file.
    bool ReadWave(IO::eStream& stream);

    // Shares the loaded buffer's file (one more reference on it).
    using eResource::CopyFrom;
    void CopyFrom(const eBuffer& loaded, int flags);

    void SetPosition(const Vector3& point);
    // Clamped to [0, 1].
    void SetRawVolume(float volume);
    // max <= 0: unlimited.
    void SetDistances(float minDistance, float maxDistance);
    void Set2D(bool on);

    bool IsPlaying() const;
    uint32_t GetSamplePosition() const;
    int GetMsPosition() const;

    void AcquireHandle();
    // Plays from the beginning; without a handle it is only marked playing.
    void Start(bool loop);
    void Stop();
    void ReleaseHandle();
    // Drops the file and the handle; the buffer is empty afterwards.
    void ReleaseSound();

    Platform::Audio::eSample* GetSample() const { return m_sample; }
    eSoundFile* GetFile() const { return m_file; }
    float GetLevel() const { return m_level; }
    float GetMinDistance() const { return m_minDistance; }
    const Vector3& GetPosition() const { return m_position; }
    uint32_t GetSampleCount() const { return m_sampleCount; }
    uint8_t GetFlags() const { return m_flags; }
    bool Is2D() const { return (m_flags & Flag2D) != 0; }
    bool HasPlayingFlag() const { return (m_flags & FlagPlaying) != 0; }
    void ClearPlayingFlag() { m_flags &= uint8_t(~FlagPlaying); }
    // Its file was read and refused (with a warning): it plays nothing.
    bool IsRefused() const { return m_refused; }

private:
    Platform::Audio::eSample* m_sample = nullptr;
    eSoundFile* m_file = nullptr;
    bool m_refused = false;
    float m_level = 1.0f;
    float m_minDistance = 1.0f;
    Vector3 m_position;
    uint32_t m_sampleCount = 0;
    uint8_t m_flags = 0;
    std::string m_name;
};

// The pool of 3-D sample handles, filled once per driver opening.
void AllocateSamplePool();
void ReleaseSamplePool();
size_t SamplePoolSize();
// The compressor on a 3-D sample, as the snd_compressor variables say.
void ApplyCompressor(Platform::Audio::eSample* sample);

// The maker of ".wav" resources; the release drops it.
void RegisterSoundResources();
void ReleaseSoundResources();
// Links snd_compressorRatio, snd_compressorGain and snd_compressorMix.
void RegisterBufferVariables();

} // namespace Device::Sound
