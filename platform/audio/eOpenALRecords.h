// The records behind the OpenAL Soft sound system's handles, shared by its
// sample code (eOpenALSoundSystem.cpp) and its stream and double-buffer code
// (eOpenALStream.cpp). Internal to platform/audio.
#pragma once

#include "platform/audio/eSoundSystem.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Audio {

struct eALSample;
struct eALQueue;

struct eALDriver : eDriver
{
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<ALCint> attributes; // zero-terminated, reused by the limiter's reset
    float rolloff = 1.0f;
    bool limiterOn = false;
    eFileCallbacks files;
    std::set<eALSample*> samples;
    std::set<eAudioStream*> streams;
    std::unordered_map<const eSoundInfo*, ALuint> buffers;
    std::unordered_map<const eSoundInfo*, ALuint> spreadBuffers; // mono data on both channels
};

struct eALSample : eSample
{
    eALSample();
    ~eALSample() override; // frees the double buffers

    eALDriver* driver = nullptr;
    ALuint source = 0;
    const eSoundInfo* info = nullptr;
    ALuint attached = 0; // the AL buffer of info the source holds
    int playbackRate = 0;
    bool positioned = false;
    bool started = false;
    std::unique_ptr<eALQueue> queue; // set by SetSampleDecoder
};

// A source played without position: straight to the speakers.
void MakeSourceTwoDimensional(ALuint source);

// Streams (eOpenALStream.cpp).
eAudioStream* OpenALOpenStream(eALDriver& driver, const char* name, std::string& error);
void OpenALCloseStream(eAudioStream* stream);
void OpenALStartStream(eAudioStream* stream);
void OpenALPauseStream(eAudioStream* stream, bool paused);
void OpenALSetStreamLoopCount(eAudioStream* stream, int count);
int OpenALStreamStatus(eAudioStream* stream);
int OpenALStreamPosition(eAudioStream* stream);
void OpenALSetStreamPosition(eAudioStream* stream, int ms);
void OpenALSetStreamVolume(eAudioStream* stream, float gain);

// Double-buffered samples (eOpenALStream.cpp).
eProvider* OpenALFindFileProvider(const char* fileName);
bool OpenALSetSampleDecoder(eALSample& sample, eProvider* decoder);
int OpenALMinimumBufferSize(eALDriver& driver, int rate, int channels, int bits);
int OpenALBufferReady(eALSample& sample);
void OpenALLoadBuffer(eALSample& sample, int buffer, const void* data, uint32_t bytes);
int OpenALBufferMs(eALSample& sample, int buffer);
void OpenALStartQueue(eALSample& sample);
int OpenALQueueStatus(eALSample& sample);

} // namespace Platform::Audio
