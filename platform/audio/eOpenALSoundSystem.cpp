// The sound system over OpenAL Soft.
//
// One driver is one device with one context, made current while it is open.
// A sample handle is a source; sound data becomes one AL buffer per eSoundInfo
// and driver, made when a sample first plays it. OpenAL Soft pans every mono
// source, so a non-positional mono sample would come out of each speaker
// quieter than its level: it plays a two-channel copy of its data instead,
// made the first time a mono sound is started non-positional. Distances
// follow the inverse clamped model. Headless runs with no ALSOFT_DRIVERS of their own get the
// "null" backend; no device at all is a failed open. What OpenAL Soft has no
// counterpart for (speaker layouts chosen per context, the compressor's
// settings) is logged once and otherwise left to its own configuration.
#include "platform/audio/eOpenALRecords.h"

#include "platform/system/eDebugOutput.h"
#include "platform/system/eDesktop.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace Platform::Audio {

namespace {

constexpr float kSpeedOfSound = 343.3f; // metres per second

// Carries no state: FindFilter hands out its address to show that a compressor is there.
struct eALFilter : eFilter
{
};

// The text itself is the key and the set lives as long as the process, so two messages that differ
// in a number are both reported.
void LogOnce(const std::string& text)
{
    static std::set<std::string> logged;
    if (!logged.insert(text).second)
        return;
    Platform::ReportMessage(text.c_str());
}

// Two channels give a stereo format and any other count mono; likewise 8 bits is taken as such and
// any other depth as 16.
ALenum BufferFormat(const eSoundInfo& info)
{
    if (info.channels == 2)
        return info.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    return info.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
}

// OpenAL Soft leaves sources of more than one channel out of the 3-D
// placement unless told: a positioned stereo sound would be heard in full
// at any distance.
void SetSpatialized(ALuint source, ALint mode)
{
    // The library's, not the device's: asked once, with the first context.
    static const bool known = alIsExtensionPresent("AL_SOFT_source_spatialize");
    if (known)
        alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, mode);
}

// AL_AUTO_SOFT returns the choice to OpenAL Soft, which places mono sources and leaves stereo ones
// alone. Clearing positioned matters to StartSample, which picks the spread copy of mono data by
// it.
void MakeTwoDimensional(eALSample& s)
{
    s.positioned = false;
    MakeSourceTwoDimensional(s.source);
    SetSpatialized(s.source, AL_AUTO_SOFT);
}

// Undoes each setting that would keep the position from being heard: coordinates relative to the
// listener, automatic spatialization, and direct channels, which send a stereo source past the
// panning. The rolloff is per source in OpenAL, so the driver's current factor is copied in here.
void MakePositioned(eALSample& s)
{
    s.positioned = true;
    alSourcei(s.source, AL_SOURCE_RELATIVE, AL_FALSE);
    SetSpatialized(s.source, AL_TRUE);
    alSourcef(s.source, AL_ROLLOFF_FACTOR, s.driver->rolloff);
    alSourcei(s.source, AL_DIRECT_CHANNELS_SOFT, AL_FALSE);
}

// The pitch is the wanted rate over the data's rate: 22050 on 44100 Hz data gives 0.5, an octave
// down. With no data or a rate of 0 or less it stays at 1, so there is no division by zero. Both
// SetSampleInfo and SetSamplePlaybackRate have to call it, as each changes one side of the ratio.
void ApplyPitch(eALSample& s)
{
    float pitch = 1.0f;
    if (s.info && s.playbackRate > 0 && s.info->rate > 0)
        pitch = float(s.playbackRate) / float(s.info->rate);
    alSourcef(s.source, AL_PITCH, pitch);
}

class eOpenALSoundSystem final : public eSoundSystem
{
public:
    // Has to run before the first device is opened, because OpenAL Soft reads the variable when it
    // initialises. Opening the device is left to OpenDigitalDriver, so this does not fail.
    bool Startup() override
    {
        // Without a display nobody listens: stay silent unless told otherwise.
        if (Platform::IsHeadless() && !std::getenv("ALSOFT_DRIVERS"))
            setenv("ALSOFT_DRIVERS", "null", 0);
        m_error.clear();
        return true;
    }

    void Shutdown() override {}

    std::string LastError() const override { return m_error; }

    eDriver* OpenDigitalDriver(int rate, int bits, int channelSpec) override
    {
        (void)bits; // the sample type is OpenAL Soft's own setting
        ALCdevice* device = alcOpenDevice(nullptr);
        if (!device) {
            const char* drivers = std::getenv("ALSOFT_DRIVERS");
            m_error = std::string("no OpenAL output device could be opened (ALSOFT_DRIVERS=") +
                      (drivers ? drivers : "") + ")";
            return nullptr;
        }
        auto* driver = new eALDriver();
        driver->device = device;
        // The list is key and value pairs closed by a single 0. SetSampleProcessor walks it in
        // steps of two and passes it to the device again, so whatever is added here must keep to
        // pairs.
        driver->attributes = {ALC_FREQUENCY, rate};
        const bool hasHrtf = alcIsExtensionPresent(device, "ALC_SOFT_HRTF");
        if (channelSpec == SpecHeadphones || channelSpec == SpecStereo) {
            if (hasHrtf) {
                // HRTF is stated both ways: on for headphones and off for stereo. SpecSystem adds
                // nothing and leaves the choice to OpenAL Soft's configuration.
                driver->attributes.push_back(ALC_HRTF_SOFT);
                driver->attributes.push_back(channelSpec == SpecHeadphones ? ALC_TRUE : ALC_FALSE);
            }
        } else if (channelSpec != SpecSystem) {
            LogOnce("Sound: speaker configuration " + std::to_string(channelSpec) +
                    " has no OpenAL Soft counterpart; its own channel setting applies");
        }
        if (alcIsExtensionPresent(device, "ALC_SOFT_output_limiter")) {
            // The limiter is listed as off from the start, which also gives SetSampleProcessor an
            // entry to switch on later.
            driver->attributes.push_back(ALC_OUTPUT_LIMITER_SOFT);
            driver->attributes.push_back(ALC_FALSE);
        }
        driver->attributes.push_back(0);
        driver->context = alcCreateContext(device, driver->attributes.data());
        if (!driver->context || !alcMakeContextCurrent(driver->context)) {
            // The error is read before the clean-up calls, which could replace it. The context has
            // to go before its device can be closed.
            m_error = "OpenAL Soft refused the output format (context error " +
                      std::to_string(alcGetError(device)) + ")";
            if (driver->context)
                alcDestroyContext(driver->context);
            alcCloseDevice(device);
            delete driver;
            return nullptr;
        }
        // The distance model belongs to the context, so it can be set no earlier than when the new
        // context is current.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        m_drivers.insert(driver);
        return driver;
    }

    // The order matters. AL calls act on the current context, so this driver's is made current
    // first. Sources go before buffers, because OpenAL refuses to delete a buffer that a source
    // still holds. The context is released before it is destroyed, and the device is closed last.
    void CloseDigitalDriver(eDriver* handle) override
    {
        auto* driver = static_cast<eALDriver*>(handle);
        if (!driver)
            return;
        alcMakeContextCurrent(driver->context);
        // Relies on OpenALCloseStream taking the stream out of driver->streams; otherwise the loop
        // would not end.
        while (!driver->streams.empty())
            OpenALCloseStream(*driver->streams.begin());
        for (eALSample* sample : driver->samples) {
            alSourceStop(sample->source);
            alDeleteSources(1, &sample->source);
            // The destructor frees the sample's double buffers, so it runs after the source that
            // may hold them is gone.
            delete sample;
        }
        driver->samples.clear();
        for (auto* buffers : {&driver->buffers, &driver->spreadBuffers}) {
            for (auto& entry : *buffers)
                alDeleteBuffers(1, &entry.second);
            buffers->clear();
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(driver->context);
        alcCloseDevice(driver->device);
        m_drivers.erase(driver);
        delete driver;
        // With another driver still open, its context becomes current again so that AL calls have
        // one to act on.
        if (!m_drivers.empty())
            alcMakeContextCurrent((*m_drivers.begin())->context);
    }

    std::string DigitalConfiguration(eDriver* handle) override
    {
        auto* driver = static_cast<eALDriver*>(handle);
        if (!driver)
            return std::string();
        const char* name = alcGetString(driver->device, ALC_ALL_DEVICES_SPECIFIER);
        // The first name comes from an extension; the older specifier serves where that one yields
        // nothing.
        if (!name)
            name = alcGetString(driver->device, ALC_DEVICE_SPECIFIER);
        // Asked from the device, as the rate it runs at may differ from the one requested in
        // OpenDigitalDriver.
        ALCint frequency = 0;
        alcGetIntegerv(driver->device, ALC_FREQUENCY, 1, &frequency);
        return std::string(name ? name : "OpenAL Soft") + ", " + std::to_string(frequency) + " Hz";
    }

    void SetFileCallbacks(eDriver* handle, const eFileCallbacks& callbacks) override
    {
        if (auto* driver = static_cast<eALDriver*>(handle))
            driver->files = callbacks;
    }

    void Set3DDistanceFactor(eDriver* handle, float factor) override
    {
        // Only the speed of sound is in metres; distances stay world units.
        if (handle && factor > 0.0f)
            alSpeedOfSound(kSpeedOfSound / factor);
    }

    // Sources that MakePositioned has placed are not relative and take the factor at once. Those
    // placed later read it from driver->rolloff, so both the stored value and the loop are needed.
    void Set3DRolloffFactor(eDriver* handle, float factor) override
    {
        auto* driver = static_cast<eALDriver*>(handle);
        if (!driver)
            return;
        driver->rolloff = factor;
        for (eALSample* sample : driver->samples) {
            // Starts as true so that a source whose state cannot be read is left alone.
            ALint relative = AL_TRUE;
            alGetSourcei(sample->source, AL_SOURCE_RELATIVE, &relative);
            if (!relative)
                alSourcef(sample->source, AL_ROLLOFF_FACTOR, factor);
        }
    }

    bool MaximumSupportedSamples(eDriver* handle, int& maximum) override
    {
        auto* driver = static_cast<eALDriver*>(handle);
        if (!driver)
            return false;
        ALCint mono = 0;
        alcGetIntegerv(driver->device, ALC_MONO_SOURCES, 1, &mono);
        // On an error maximum is left as the caller set it.
        if (alcGetError(driver->device) != ALC_NO_ERROR)
            return false;
        maximum = mono;
        return true;
    }

    void SetListener3DOrientation(eDriver* handle, float fx, float fy, float fz, float ux, float uy,
                                  float uz) override
    {
        if (!handle)
            return;
        // A forward along the up direction (a camera looking straight down)
        // has no heading: OpenAL Soft would lose every position and distance,
        // so the listener keeps the heading it had.
        const float cx = fy * uz - fz * uy, cy = fz * ux - fx * uz, cz = fx * uy - fy * ux;
        const float forward = fx * fx + fy * fy + fz * fz, up = ux * ux + uy * uy + uz * uz;
        // Compares the squared cross product with the squared lengths, so the test depends on the
        // angle and not on the vectors' lengths: it passes when the sine of the angle exceeds
        // 0.00001. Written as a negated greater-than, it also turns away zero vectors and NaN, for
        // which the comparison is false.
        if (!(cx * cx + cy * cy + cz * cz > 1e-10f * forward * up))
            return;
        // X is negated for both vectors, as it is for the listener and sample positions. The
        // mirroring must be the same in all of them; changing one alone would swap left and right.
        const ALfloat orientation[6] = {-fx, fy, fz, -ux, uy, uz};
        alListenerfv(AL_ORIENTATION, orientation);
    }

    void SetListener3DPosition(eDriver* handle, float x, float y, float z) override
    {
        if (handle)
            alListener3f(AL_POSITION, -x, y, z);
    }

    eSample* AllocateSampleHandle(eDriver* handle) override
    {
        auto* driver = static_cast<eALDriver*>(handle);
        if (!driver)
            return nullptr;
        // Clears an error left by an earlier call, so the check below speaks for alGenSources
        // alone.
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) {
            m_error = "OpenAL Soft has no more sources";
            return nullptr;
        }
        auto* sample = new eALSample();
        sample->driver = driver;
        sample->source = source;
        // A fresh source counts as non-positional until a 3-D call places it.
        MakeTwoDimensional(*sample);
        driver->samples.insert(sample);
        return sample;
    }

    void ReleaseSampleHandle(eSample* handle) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        if (!sample)
            return;
        // The source lets go of its buffer and is deleted before the record, whose destructor
        // frees the double buffers. Buffers made for an eSoundInfo stay with the driver for other
        // samples.
        alSourceStop(sample->source);
        alSourcei(sample->source, AL_BUFFER, 0);
        alDeleteSources(1, &sample->source);
        sample->driver->samples.erase(sample);
        delete sample;
    }

    // Loads the sample and resets it: looping off, non-positional, at the data's own rate. Loop
    // count, 3-D settings and playback rate must therefore be set afterwards. A sample with a
    // decoder queue is refused, as are empty data, and then the sample keeps what it had.
    bool SetSampleInfo(eSample* handle, const eSoundInfo& info) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        if (!sample || !info.data || info.samples == 0 || sample->queue)
            return false;
        ALuint buffer = BufferFor(*sample->driver, info);
        if (!buffer)
            return false;
        // OpenAL rejects a new buffer on a playing source, so it is stopped first.
        alSourceStop(sample->source);
        alSourcei(sample->source, AL_BUFFER, ALint(buffer));
        alSourcei(sample->source, AL_LOOPING, AL_FALSE);
        // This is the data as stored; StartSample compares with attached to see whether a mono
        // sound needs its spread copy instead.
        sample->attached = buffer;
        sample->info = &info;
        sample->playbackRate = info.rate;
        // The stop above can leave the source in AL_STOPPED, which SampleStatus would report as
        // done if started were still set.
        sample->started = false;
        ApplyPitch(*sample);
        MakeTwoDimensional(*sample);
        return true;
    }

    void SetSamplePlaybackRate(eSample* handle, int rate) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        if (!sample)
            return;
        sample->playbackRate = rate;
        ApplyPitch(*sample);
    }

    void SetSampleVolumeLevels(eSample* handle, float left, float right) override
    {
        // One gain per source; the engine only ever sends equal levels.
        if (auto* sample = static_cast<eALSample*>(handle))
            alSourcef(sample->source, AL_GAIN, left > right ? left : right);
    }

    void SetSample3DPosition(eSample* handle, float x, float y, float z) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        if (!sample)
            return;
        // Marks the sample positioned before it starts, so StartSample takes the mono data that
        // OpenAL can place. Called after the start, it does not change the buffer already playing.
        MakePositioned(*sample);
        alSource3f(sample->source, AL_POSITION, -x, y, z);
    }

    void SetSample3DDistances(eSample* handle, float maximum, float minimum, int autoPanning) override
    {
        (void)autoPanning;
        auto* sample = static_cast<eALSample*>(handle);
        if (!sample)
            return;
        MakePositioned(*sample);
        // Under the inverse clamped model the gain is minimum / (minimum + rolloff * (distance -
        // minimum)): with minimum 10 and rolloff 1, a sound 20 units away plays at half gain. Past
        // the maximum it gets no quieter, but it does not fall silent either.
        alSourcef(sample->source, AL_REFERENCE_DISTANCE, minimum);
        // Infinity and NaN fail the comparison and become FLT_MAX, so the source gets a finite
        // distance.
        alSourcef(sample->source, AL_MAX_DISTANCE, maximum < FLT_MAX ? maximum : FLT_MAX);
    }

    void SetSampleLoopCount(eSample* handle, int count) override
    {
        // Count 0 loops without end; every other count plays the data once.
        if (auto* sample = static_cast<eALSample*>(handle))
            alSourcei(sample->source, AL_LOOPING, count == 0 ? AL_TRUE : AL_FALSE);
    }

    void StartSample(eSample* handle) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        if (sample && sample->queue) {
            OpenALStartQueue(*sample);
            return;
        }
        if (!sample || !sample->info)
            return;
        // Rewinding puts the source into its initial state, where the buffer can be exchanged, and
        // makes a sample that is already playing begin again.
        alSourceRewind(sample->source);
        // Rewound, the source may change its buffer: a spread copy for a
        // non-positional mono sound, the data as stored otherwise.
        const bool spread = sample->info->channels == 1 && !sample->positioned;
        const ALuint buffer = spread ? SpreadBufferFor(*sample->driver, *sample->info)
                                     : BufferFor(*sample->driver, *sample->info);
        // If the copy could not be made, buffer is 0 and the sample plays what is attached. The
        // comparison saves setting the same buffer again on each start.
        if (buffer && buffer != sample->attached) {
            alSourcei(sample->source, AL_BUFFER, ALint(buffer));
            sample->attached = buffer;
        }
        alSourcePlay(sample->source);
        sample->started = true;
    }

    void EndSample(eSample* handle) override
    {
        // Leaves the source in AL_STOPPED, so a sample that was started and had not been reloaded
        // then reads as done.
        if (auto* sample = static_cast<eALSample*>(handle))
            alSourceStop(sample->source);
    }

    int SampleStatus(eSample* handle) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        if (!sample)
            return SampleFree;
        if (sample->queue)
            return OpenALQueueStatus(*sample);
        ALint state = AL_INITIAL;
        alGetSourcei(sample->source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING)
            return SamplePlaying;
        // Started tells a sample that ran out or was ended from one that was merely loaded. A
        // source that never played is in AL_INITIAL and falls through to stopped.
        if (state == AL_STOPPED && sample->started)
            return SampleDone;
        return SampleStopped;
    }

    uint32_t SamplePosition(eSample* handle) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        if (!sample)
            return 0;
        ALint offset = 0;
        alGetSourcei(sample->source, AL_SAMPLE_OFFSET, &offset);
        return offset > 0 ? uint32_t(offset) : 0;
    }

    int SampleMsPosition(eSample* handle) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        if (!sample || !sample->info || sample->info->rate <= 0)
            return 0;
        // 22050 frames at 44100 Hz give 500 ms. In 32 bits the product would overflow after
        // 4294967 frames, about 97 seconds at that rate.
        return int(uint64_t(SamplePosition(handle)) * 1000 / uint64_t(sample->info->rate));
    }

    eFilter* FindFilter(const char* name) override
    {
        // The output limiter is OpenAL Soft's only compressor.
        static eALFilter compressor;
        if (std::string(name ? name : "") != "Compressor Filter")
            return nullptr;
        // Looks at the current context, so the filter cannot be found before a driver is open.
        ALCcontext* context = alcGetCurrentContext();
        ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
        // The HRTF extension is required as well because it is the one that defines
        // alcResetDeviceSOFT, which SetSampleProcessor needs to switch the limiter on.
        if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_output_limiter") ||
            !alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
            return nullptr;
        return &compressor;
    }

    // The limiter works on the device's whole output, so the first sample that asks switches it on
    // for all, and later calls return true without another reset.
    bool SetSampleProcessor(eSample* handle, int stage, eFilter* filter) override
    {
        (void)stage;
        auto* sample = static_cast<eALSample*>(handle);
        if (!sample || !filter)
            return false;
        eALDriver& driver = *sample->driver;
        if (driver.limiterOn)
            return true;
        // With a list such as frequency, rate, HRTF, value, limiter, value, 0 the size is 7 and i
        // takes 0, 2 and 4; the bound keeps the closing 0 from being read as a key.
        for (size_t i = 0; i + 1 < driver.attributes.size(); i += 2)
            if (driver.attributes[i] == ALC_OUTPUT_LIMITER_SOFT)
                driver.attributes[i + 1] = ALC_TRUE;
        auto reset = reinterpret_cast<LPALCRESETDEVICESOFT>(alcGetProcAddress(driver.device, "alcResetDeviceSOFT"));
        // The whole list is passed again, not just the limiter, so that the rate and HRTF choices
        // are asked for once more.
        if (!reset || !reset(driver.device, driver.attributes.data())) {
            m_error = "OpenAL Soft could not switch its output limiter on";
            return false;
        }
        driver.limiterOn = true;
        LogOnce("Sound: the compressor runs as OpenAL Soft's output limiter; ratio, gain and mix have no counterpart");
        return true;
    }

    bool SetSampleStageProperty(eSample* handle, int stage, const char* name, float value) override
    {
        (void)stage;
        (void)name;
        (void)value;
        // Values are accepted and dropped, so setting up a compressor succeeds for any sample that
        // exists.
        return handle != nullptr;
    }

    // Must be called before an eSoundInfo is destroyed or its data changes. Buffers are looked up
    // by its address, so a new object at the same place would otherwise play the old sound.
    void ForgetSoundInfo(const eSoundInfo& info) override
    {
        for (eALDriver* driver : m_drivers) {
            auto found = driver->buffers.find(&info);
            // Skipping here misses no spread copy: StartSample makes one only for a sample whose
            // SetSampleInfo has already put the plain buffer into this map.
            if (found == driver->buffers.end())
                continue;
            MakeCurrent(*driver);
            for (eALSample* sample : driver->samples) {
                if (sample->info != &info)
                    continue;
                // Each source holding the data must let go first, or OpenAL would refuse to delete
                // the buffer. With info null, StartSample ignores the sample until it is loaded
                // again.
                alSourceStop(sample->source);
                alSourcei(sample->source, AL_BUFFER, 0);
                sample->info = nullptr;
                sample->attached = 0;
            }
            alDeleteBuffers(1, &found->second);
            driver->buffers.erase(found);
            auto spread = driver->spreadBuffers.find(&info);
            if (spread != driver->spreadBuffers.end()) {
                alDeleteBuffers(1, &spread->second);
                driver->spreadBuffers.erase(spread);
            }
        }
    }

    eAudioStream* OpenStream(eDriver* handle, const char* name) override
    {
        auto* driver = static_cast<eALDriver*>(handle);
        if (!driver) {
            m_error = "no digital driver is open";
            return nullptr;
        }
        std::string error;
        eAudioStream* stream = OpenALOpenStream(*driver, name, error);
        // A success leaves m_error alone, so LastError has meaning only right after a failed call.
        if (!stream)
            m_error = error;
        return stream;
    }

    void CloseStream(eAudioStream* stream) override { OpenALCloseStream(stream); }
    void StartStream(eAudioStream* stream) override { OpenALStartStream(stream); }
    void PauseStream(eAudioStream* stream, bool paused) override { OpenALPauseStream(stream, paused); }
    void SetStreamLoopCount(eAudioStream* stream, int count) override
    {
        OpenALSetStreamLoopCount(stream, count);
    }
    int StreamStatus(eAudioStream* stream) override { return OpenALStreamStatus(stream); }
    int StreamPosition(eAudioStream* stream) override { return OpenALStreamPosition(stream); }
    void SetStreamPosition(eAudioStream* stream, int ms) override { OpenALSetStreamPosition(stream, ms); }
    void SetStreamVolumeLevels(eAudioStream* stream, float left, float right) override
    {
        // One gain per source, as for samples.
        OpenALSetStreamVolume(stream, left > right ? left : right);
    }

    eProvider* FindFileProvider(const char* fileName) override { return OpenALFindFileProvider(fileName); }

    bool SetSampleDecoder(eSample* handle, eProvider* decoder) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        // OpenALSetSampleDecoder gives the sample its queue, after which SetSampleInfo refuses it
        // and StartSample and SampleStatus go through the queue functions.
        if (!sample || !OpenALSetSampleDecoder(*sample, decoder)) {
            m_error = "the sample cannot take that decoder's data";
            return false;
        }
        return true;
    }

    int MinimumSampleBufferSize(eDriver* handle, int rate, int channels, int bits) override
    {
        auto* driver = static_cast<eALDriver*>(handle);
        return driver ? OpenALMinimumBufferSize(*driver, rate, channels, bits) : 0;
    }

    int SampleBufferReady(eSample* handle) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        // A missing sample answers -1, which is no valid buffer index.
        return sample ? OpenALBufferReady(*sample) : -1;
    }

    void LoadSampleBuffer(eSample* handle, int buffer, const void* data, uint32_t bytes) override
    {
        if (auto* sample = static_cast<eALSample*>(handle))
            OpenALLoadBuffer(*sample, buffer, data, bytes);
    }

    int SampleBufferMs(eSample* handle, int buffer) override
    {
        auto* sample = static_cast<eALSample*>(handle);
        return sample ? OpenALBufferMs(*sample, buffer) : 0;
    }

private:
    // Returns the driver's buffer for this data, making it on first use, so samples that play the
    // same sound share one. Returns 0 with m_error set when OpenAL refuses; nothing is cached then
    // and the next call tries again.
    ALuint BufferFor(eALDriver& driver, const eSoundInfo& info)
    {
        auto found = driver.buffers.find(&info);
        if (found != driver.buffers.end())
            return found->second;
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        // The size is frames times blockAlign: 1000 frames of 16-bit stereo at 4 bytes each are
        // 4000 bytes. OpenAL copies the data during the call.
        alBufferData(buffer, BufferFormat(info), info.data,
                     ALsizei(info.samples * uint32_t(info.blockAlign)), info.rate);
        // OpenAL keeps the first error until it is read, so one check covers both the creation and
        // the upload.
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            m_error = "OpenAL Soft refused the sound data";
            return 0;
        }
        driver.buffers.emplace(&info, buffer);
        return buffer;
    }

    // Mono data with each frame on both channels, played straight to the
    // speakers at the sample's level.
    ALuint SpreadBufferFor(eALDriver& driver, const eSoundInfo& info)
    {
        auto found = driver.spreadBuffers.find(&info);
        if (found != driver.spreadBuffers.end())
            return found->second;
        const size_t width = size_t(info.bits / 8);
        std::vector<uint8_t> frames(size_t(info.samples) * width * 2);
        for (size_t i = 0; i < info.samples; ++i) {
            // With 16-bit data width is 2, so frame i is written at bytes 4i and 4i + 2: samples
            // A, B become A, A, B, B.
            std::memcpy(&frames[i * width * 2], info.data + i * width, width);
            std::memcpy(&frames[i * width * 2 + width], info.data + i * width, width);
        }
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, info.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16, frames.data(),
                     ALsizei(frames.size()), info.rate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            m_error = "OpenAL Soft refused the sound data";
            return 0;
        }
        driver.spreadBuffers.emplace(&info, buffer);
        return buffer;
    }

    // Needed where several drivers are visited in turn, since AL calls reach only the current
    // context.
    static void MakeCurrent(eALDriver& driver)
    {
        if (alcGetCurrentContext() != driver.context)
            alcMakeContextCurrent(driver.context);
    }

    // The open drivers, owned here from OpenDigitalDriver to CloseDigitalDriver; ForgetSoundInfo
    // goes through them all.
    std::set<eALDriver*> m_drivers;
    std::string m_error;
};

} // namespace

eSoundSystem& OpenALSoundSystem()
{
    // Built on the first call and shared by every caller from then on.
    static eOpenALSoundSystem system;
    return system;
}

} // namespace Platform::Audio
