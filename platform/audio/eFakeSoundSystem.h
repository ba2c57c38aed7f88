// A scripted sound system for tests and benchmarks: nothing is heard.
//
// Samples play against the fake's own millisecond clock (Advance): a started
// sample is playing until its data has run out once (forever when looping),
// and reports its position in frames and milliseconds from that clock.
// Streams decode their file's header through the driver's file callbacks, as
// the real system does, and then play its length against the same clock;
// double-buffered samples decode each loaded buffer to learn how long it
// plays and play the buffers one after the other. The
// public knobs make the library fail where the real one can (start-up, a
// driver refused for some channel specifications, no more handles, the
// maximum-samples query, a compressor property) and the records say what the
// engine asked for. Main thread only.
#pragma once

#include "platform/audio/eAudioDecoder.h"
#include "platform/audio/eSoundSystem.h"

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Platform::Audio {

class eFakeSoundSystem final : public eSoundSystem
{
public:
    struct eFakeSample : eSample
    {
        const eSoundInfo* info = nullptr;
        int playbackRate = 0;
        float left = 1.0f, right = 1.0f;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float minimum = 0.0f, maximum = 0.0f;
        bool positioned = false;
        bool looping = false;
        bool started = false;
        bool ended = false;
        int startMs = 0;
        int positionsSet = 0; // 3-D position calls received
        eFilter* processor = nullptr;
        // Double buffers.
        std::unique_ptr<eMp3FeedDecoder> decoder;
        int bufferMs[2] = {0, 0};
        bool inQueue[2] = {false, false};
        std::deque<int> order; // queued buffers, the playing one first
        int frontStartMs = 0;
        int lastLoaded = 1;
        bool dataEnded = false;
        std::vector<uint32_t> loadedBytes; // every load, in order
    };
    struct eFakeStream : eAudioStream
    {
        std::string name;
        int lengthMs = 0;
        int rate = 0, channels = 0;
        int positionMs = 0; // where it stood at anchorMs
        int anchorMs = 0;
        int loopCount = 1;  // 0: forever
        int passesLeft = 1;
        bool playing = false;
        bool everStarted = false;
        bool done = false;
        float left = 1.0f, right = 1.0f;
    };
    struct eFakeDriver : eDriver
    {
        int rate = 0, bits = 0, spec = 0;
        float distanceFactor = 0.0f, rolloff = 0.0f;
        float listener[3] = {0, 0, 0};
        float forward[3] = {0, 0, 0}, up[3] = {0, 0, 0};
        bool hasFileCallbacks = false;
        eFileCallbacks files;
    };

    eFakeSoundSystem();
    ~eFakeSoundSystem() override;

    // Knobs.
    bool failStartup = false;
    std::set<int> refusedSpecs;     // channel specifications the driver refuses
    bool refuseEveryDriver = false;
    bool maximumKnown = true;
    int maximumSamples = 64;
    int handleLimit = 1 << 20;      // sample handles that may exist at once
    bool hasCompressor = true;
    std::string failingProperty;    // stage property that reports failure
    std::string errorText = "the fake refused";
    bool hasMp3Provider = true;
    int minimumBufferSize = 4096;

    // The clock.
    int nowMs = 0;
    void Advance(int ms) { nowMs += ms; }

    // Records.
    int startups = 0, shutdowns = 0;
    int samplesStarted = 0;         // StartSample calls on a sample with data
    std::vector<int> openedSpecs;   // every open attempt, in order
    std::vector<std::string> stageProperties; // "name=value" in call order
    eFakeDriver* OpenDriver() const { return m_driver; }
    const std::set<eFakeSample*>& Samples() const { return m_samples; }
    int PlayingSamples();
    int ForgottenInfos() const { return m_forgotten; }
    const std::set<eFakeStream*>& Streams() const { return m_streams; }
    // The open stream of that file name, or null.
    eFakeStream* FindStream(const std::string& name) const;
    int streamsOpened = 0, streamsClosed = 0;

    bool Startup() override;
    void Shutdown() override;
    std::string LastError() const override { return m_error; }
    eDriver* OpenDigitalDriver(int rate, int bits, int channelSpec) override;
    void CloseDigitalDriver(eDriver* driver) override;
    std::string DigitalConfiguration(eDriver* driver) override;
    void SetFileCallbacks(eDriver* driver, const eFileCallbacks& callbacks) override;
    void Set3DDistanceFactor(eDriver* driver, float factor) override;
    void Set3DRolloffFactor(eDriver* driver, float factor) override;
    bool MaximumSupportedSamples(eDriver* driver, int& maximum) override;
    void SetListener3DOrientation(eDriver* driver, float fx, float fy, float fz, float ux, float uy,
                                  float uz) override;
    void SetListener3DPosition(eDriver* driver, float x, float y, float z) override;
    eSample* AllocateSampleHandle(eDriver* driver) override;
    void ReleaseSampleHandle(eSample* sample) override;
    bool SetSampleInfo(eSample* sample, const eSoundInfo& info) override;
    void SetSamplePlaybackRate(eSample* sample, int rate) override;
    void SetSampleVolumeLevels(eSample* sample, float left, float right) override;
    void SetSample3DPosition(eSample* sample, float x, float y, float z) override;
    void SetSample3DDistances(eSample* sample, float maximum, float minimum, int autoPanning) override;
    void SetSampleLoopCount(eSample* sample, int count) override;
    void StartSample(eSample* sample) override;
    void EndSample(eSample* sample) override;
    int SampleStatus(eSample* sample) override;
    uint32_t SamplePosition(eSample* sample) override;
    int SampleMsPosition(eSample* sample) override;
    eFilter* FindFilter(const char* name) override;
    bool SetSampleProcessor(eSample* sample, int stage, eFilter* filter) override;
    bool SetSampleStageProperty(eSample* sample, int stage, const char* name, float value) override;
    void ForgetSoundInfo(const eSoundInfo& info) override;

    eAudioStream* OpenStream(eDriver* driver, const char* name) override;
    void CloseStream(eAudioStream* stream) override;
    void StartStream(eAudioStream* stream) override;
    void PauseStream(eAudioStream* stream, bool paused) override;
    void SetStreamLoopCount(eAudioStream* stream, int count) override;
    int StreamStatus(eAudioStream* stream) override;
    int StreamPosition(eAudioStream* stream) override;
    void SetStreamPosition(eAudioStream* stream, int ms) override;
    void SetStreamVolumeLevels(eAudioStream* stream, float left, float right) override;

    eProvider* FindFileProvider(const char* fileName) override;
    bool SetSampleDecoder(eSample* sample, eProvider* decoder) override;
    int MinimumSampleBufferSize(eDriver* driver, int rate, int channels, int bits) override;
    int SampleBufferReady(eSample* sample) override;
    void LoadSampleBuffer(eSample* sample, int buffer, const void* data, uint32_t bytes) override;
    int SampleBufferMs(eSample* sample, int buffer) override;

private:
    // Folds the time since the anchor into the stream's position and passes.
    void Settle(eFakeStream& s) const;
    // Retires the buffers that have played out by now.
    void SettleQueue(eFakeSample& s) const;

    int DurationMs(const eFakeSample& s) const;
    int ElapsedMs(const eFakeSample& s) const;

    eFakeDriver* m_driver = nullptr;
    std::set<eFakeSample*> m_samples;
    std::set<eFakeStream*> m_streams;
    std::unique_ptr<eFilter> m_compressor;
    std::unique_ptr<eProvider> m_mp3;
    std::string m_error;
    int m_forgotten = 0;
};

} // namespace Platform::Audio
