// Streams and double-buffered samples over OpenAL Soft.
//
// A stream is a source with a ring of AL buffers that a decoder refills. The
// engine calls in from the main thread only, but music must go on while the
// main thread is busy (a long load), so a feeder thread of this layer keeps
// every playing stream's queue full, as the original library's service
// thread did. One mutex guards every stream; the feeder makes the stream's
// context current for itself before it touches the stream's source.
//
// A double-buffered sample decodes each buffer's compressed bytes with the
// MP3 feed decoder when it is loaded and queues the PCM behind what plays;
// the caller polls for played-out buffers, so it needs no thread.
#include "platform/audio/eAudioDecoder.h"
#include "platform/audio/eOpenALRecords.h"

#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Platform::Audio {

namespace {

constexpr int kStreamBuffers = 4;
constexpr size_t kStreamFrames = 8192; // about 190 ms at 44100 Hz per buffer
constexpr auto kFeedPeriod = std::chrono::milliseconds(20);

// Fills an AL buffer with decoded frames. OpenAL Soft pans a mono source to
// the middle, so each speaker would get the sound 4.5 dB below its level:
// mono frames go in as two equal channels, played straight to the speakers.
void BufferFrames(ALuint buffer, const int16_t* pcm, size_t frames, int channels, int rate,
                  std::vector<int16_t>& spread)
{
    if (channels == 1) {
        spread.resize(frames * 2);
        for (size_t i = 0; i < frames; ++i)
            spread[i * 2] = spread[i * 2 + 1] = pcm[i];
        pcm = spread.data();
    }
    alBufferData(buffer, AL_FORMAT_STEREO16, pcm, ALsizei(frames * 4), rate);
}

} // namespace

struct eALStream : eAudioStream
{
    eALDriver* driver = nullptr;
    ALuint source = 0;
    ALuint buffers[kStreamBuffers] = {};
    std::unique_ptr<eAudioDecoder> decoder;
    std::vector<ALuint> idle;   // buffers not in the queue
    std::deque<uint64_t> starts; // first file frame of each queued buffer, oldest first
    uint64_t next = 0;           // the next frame the decoder gives
    int loopCount = 1;           // 0: forever
    int passesLeft = 1;
    bool started = false;        // playing, unless it ran out
    bool everStarted = false;
    bool dataEnded = false;      // the last pass is decoded
    std::vector<int16_t> pcm;
    std::vector<int16_t> spread; // mono frames on two channels
};

namespace {

using SetThreadContext = ALCboolean(ALC_APIENTRY*)(ALCcontext*);

class eFeeder
{
public:
    std::mutex mutex;

    static eFeeder& Instance()
    {
        static eFeeder feeder;
        return feeder;
    }

    // Both with the mutex held.
    void Add(eALStream* stream)
    {
        m_streams.insert(stream);
        if (!m_thread.joinable()) {
            m_stop = false;
            m_thread = std::thread([this] { Run(); });
        }
    }
    void Remove(eALStream* stream) { m_streams.erase(stream); }
    void Wake() { m_wake.notify_one(); }

    // Every stream is closed by now; the thread ends with the process's
    // statics otherwise.
    ~eFeeder()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Run();

    std::set<eALStream*> m_streams;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_stop = false;
};

// Moves the played-out buffers back to the idle list and refills the queue;
// a started stream that ran dry plays again. With the mutex held and the
// stream's context current.
void Service(eALStream& s)
{
    ALint processed = 0;
    alGetSourcei(s.source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(s.source, 1, &buffer);
        s.idle.push_back(buffer);
        if (!s.starts.empty())
            s.starts.pop_front();
    }
    const int channels = s.decoder->Channels();
    while (!s.idle.empty() && !s.dataEnded) {
        s.pcm.resize(kStreamFrames * size_t(channels));
        const size_t frames = s.decoder->Read(s.pcm.data(), kStreamFrames);
        if (frames == 0) {
            const bool again = s.decoder->Error().empty() && (s.loopCount == 0 || s.passesLeft > 1);
            // An empty file would loop without end.
            if (!again || s.next == 0 || !s.decoder->Seek(0)) {
                s.dataEnded = true;
                break;
            }
            if (s.loopCount != 0)
                --s.passesLeft;
            s.next = 0;
            continue;
        }
        const ALuint buffer = s.idle.back();
        s.idle.pop_back();
        BufferFrames(buffer, s.pcm.data(), frames, channels, s.decoder->Rate(), s.spread);
        alSourceQueueBuffers(s.source, 1, &buffer);
        s.starts.push_back(s.next);
        s.next += frames;
    }
    if (s.started && !s.starts.empty()) {
        ALint state = AL_STOPPED;
        alGetSourcei(s.source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING)
            alSourcePlay(s.source);
    }
}

void MakeCurrent(eALDriver& driver)
{
    if (alcGetCurrentContext() != driver.context)
        alcMakeContextCurrent(driver.context);
}

void eFeeder::Run()
{
    auto setThreadContext = reinterpret_cast<SetThreadContext>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    std::unique_lock<std::mutex> lock(mutex);
    ALCcontext* current = nullptr;
    while (!m_stop) {
        for (eALStream* stream : m_streams) {
            if (!stream->started)
                continue;
            // Without thread contexts the process-wide one is the only one.
            if (setThreadContext && current != stream->driver->context) {
                setThreadContext(stream->driver->context);
                current = stream->driver->context;
            }
            Service(*stream);
        }
        // No context is held while asleep: a driver may close meanwhile.
        if (current) {
            setThreadContext(nullptr);
            current = nullptr;
        }
        m_wake.wait_for(lock, kFeedPeriod);
    }
}

// Every stream call: the stream's context on the main thread and the mutex.
struct eStreamLock
{
    explicit eStreamLock(eALStream& s) : lock(eFeeder::Instance().mutex) { MakeCurrent(*s.driver); }
    std::lock_guard<std::mutex> lock;
};

// Rounded up: the position in milliseconds, truncated, then reads back as
// the same figure (a frame is shorter than a millisecond).
uint64_t FramesOf(const eALStream& s, int ms)
{
    return (uint64_t(std::max(0, ms)) * uint64_t(s.decoder->Rate()) + 999) / 1000;
}

} // namespace

void MakeSourceTwoDimensional(ALuint source)
{
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    // Stereo data plays straight to the two speakers, as a 2-D sample should.
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
}

// ---- streams -------------------------------------------------------------------------

eAudioStream* OpenALOpenStream(eALDriver& driver, const char* name, std::string& error)
{
    std::unique_ptr<eAudioDecoder> decoder = OpenFileDecoder(driver.files, name, error);
    if (!decoder)
        return nullptr;
    MakeCurrent(driver);
    auto stream = std::make_unique<eALStream>();
    alGetError();
    alGenSources(1, &stream->source);
    if (alGetError() != AL_NO_ERROR) {
        error = "OpenAL Soft has no more sources";
        return nullptr;
    }
    alGenBuffers(kStreamBuffers, stream->buffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &stream->source);
        error = "OpenAL Soft has no room for the stream's buffers";
        return nullptr;
    }
    MakeSourceTwoDimensional(stream->source);
    stream->driver = &driver;
    stream->decoder = std::move(decoder);
    stream->idle.assign(stream->buffers, stream->buffers + kStreamBuffers);
    eALStream* s = stream.release();
    {
        std::lock_guard<std::mutex> lock(eFeeder::Instance().mutex);
        Service(*s); // the first buffers are ready before the first start
        eFeeder::Instance().Add(s);
    }
    driver.streams.insert(s);
    return s;
}

void OpenALCloseStream(eAudioStream* handle)
{
    auto* s = static_cast<eALStream*>(handle);
    if (!s)
        return;
    {
        eStreamLock lock(*s);
        eFeeder::Instance().Remove(s);
        alSourceStop(s->source);
        alSourcei(s->source, AL_BUFFER, 0);
        alDeleteSources(1, &s->source);
        alDeleteBuffers(kStreamBuffers, s->buffers);
    }
    s->driver->streams.erase(s);
    delete s;
}

void OpenALStartStream(eAudioStream* handle)
{
    auto* s = static_cast<eALStream*>(handle);
    if (!s)
        return;
    eStreamLock lock(*s);
    s->started = true;
    s->everStarted = true;
    Service(*s);
    eFeeder::Instance().Wake();
}

void OpenALPauseStream(eAudioStream* handle, bool paused)
{
    auto* s = static_cast<eALStream*>(handle);
    if (!s)
        return;
    if (!paused) {
        OpenALStartStream(s);
        return;
    }
    eStreamLock lock(*s);
    s->started = false;
    alSourcePause(s->source);
}

void OpenALSetStreamLoopCount(eAudioStream* handle, int count)
{
    auto* s = static_cast<eALStream*>(handle);
    if (!s)
        return;
    eStreamLock lock(*s);
    s->loopCount = std::max(0, count);
    s->passesLeft = std::max(1, count);
    // The new count decides again whether the file goes on after its end.
    s->dataEnded = false;
    Service(*s);
}

int OpenALStreamStatus(eAudioStream* handle)
{
    auto* s = static_cast<eALStream*>(handle);
    if (!s)
        return SampleFree;
    eStreamLock lock(*s);
    Service(*s);
    if (s->everStarted && s->dataEnded && s->starts.empty())
        return SampleDone;
    return s->started ? SamplePlaying : SampleStopped;
}

int OpenALStreamPosition(eAudioStream* handle)
{
    auto* s = static_cast<eALStream*>(handle);
    if (!s)
        return 0;
    eStreamLock lock(*s);
    Service(*s);
    uint64_t frame = s->next;
    if (!s->starts.empty()) {
        // The offset counts from the first buffer still in the queue.
        ALint offset = 0;
        alGetSourcei(s->source, AL_SAMPLE_OFFSET, &offset);
        frame = s->starts.front() + uint64_t(std::max(0, offset));
        const uint64_t length = s->decoder->Length();
        if (length > 0 && frame >= length)
            frame %= length;
    }
    return int(frame * 1000 / uint64_t(s->decoder->Rate()));
}

void OpenALSetStreamPosition(eAudioStream* handle, int ms)
{
    auto* s = static_cast<eALStream*>(handle);
    if (!s)
        return;
    eStreamLock lock(*s);
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    s->idle.assign(s->buffers, s->buffers + kStreamBuffers);
    s->starts.clear();
    const uint64_t frame = std::min(FramesOf(*s, ms), s->decoder->Length());
    s->decoder->Seek(frame);
    s->next = frame;
    s->dataEnded = false;
    Service(*s);
}

void OpenALSetStreamVolume(eAudioStream* handle, float gain)
{
    auto* s = static_cast<eALStream*>(handle);
    if (!s)
        return;
    eStreamLock lock(*s);
    alSourcef(s->source, AL_GAIN, gain);
}

// ---- double-buffered samples ---------------------------------------------------------

struct eALQueue
{
    eMp3FeedDecoder decoder;
    ALuint buffers[2] = {};
    bool queued[2] = {false, false};
    int ms[2] = {0, 0};
    int lastLoaded = 1; // so that buffer 0 comes first
    bool ended = false;
    std::vector<int16_t> pcm;
    std::vector<int16_t> spread;
};

namespace {
struct eALMp3Provider : eProvider
{
};
} // namespace

eALSample::eALSample() = default;

eALSample::~eALSample()
{
    if (queue)
        alDeleteBuffers(2, queue->buffers);
}

eProvider* OpenALFindFileProvider(const char* fileName)
{
    static eALMp3Provider mp3;
    const std::string name = fileName ? fileName : "";
    if (name.size() >= 4 && (name.compare(name.size() - 4, 4, ".mp3") == 0 || name.compare(name.size() - 4, 4, ".MP3") == 0))
        return &mp3;
    return nullptr;
}

bool OpenALSetSampleDecoder(eALSample& sample, eProvider* decoder)
{
    if (!decoder || decoder != OpenALFindFileProvider("1.mp3"))
        return false;
    MakeCurrent(*sample.driver);
    alSourceStop(sample.source);
    alSourcei(sample.source, AL_BUFFER, 0);
    sample.info = nullptr;
    if (sample.queue)
        alDeleteBuffers(2, sample.queue->buffers);
    sample.queue = std::make_unique<eALQueue>();
    alGetError();
    alGenBuffers(2, sample.queue->buffers);
    if (alGetError() != AL_NO_ERROR || sample.queue->decoder.Failed()) {
        sample.queue.reset();
        return false;
    }
    alSourcei(sample.source, AL_LOOPING, AL_FALSE);
    alSourcef(sample.source, AL_PITCH, 1.0f);
    MakeSourceTwoDimensional(sample.source);
    return true;
}

int OpenALMinimumBufferSize(eALDriver& driver, int rate, int channels, int bits)
{
    // One mixing period of the device in that format, as a power of two.
    ALCint refresh = 0;
    alcGetIntegerv(driver.device, ALC_REFRESH, 1, &refresh);
    if (refresh <= 0)
        refresh = 50;
    const int bytes = std::max(1, rate / refresh) * std::max(1, channels) * std::max(1, bits / 8);
    int size = 2048;
    while (size < bytes)
        size *= 2;
    return size;
}

int OpenALBufferReady(eALSample& sample)
{
    eALQueue* q = sample.queue.get();
    if (!q)
        return -1;
    MakeCurrent(*sample.driver);
    ALint processed = 0;
    alGetSourcei(sample.source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0; --processed) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(sample.source, 1, &buffer);
        for (int i = 0; i < 2; ++i)
            if (q->buffers[i] == buffer)
                q->queued[i] = false;
    }
    if (q->ended)
        return -1;
    const int preferred = 1 - q->lastLoaded;
    if (!q->queued[preferred])
        return preferred;
    return q->queued[q->lastLoaded] ? -1 : q->lastLoaded;
}

void OpenALLoadBuffer(eALSample& sample, int buffer, const void* data, uint32_t bytes)
{
    eALQueue* q = sample.queue.get();
    if (!q || buffer < 0 || buffer > 1 || q->queued[buffer] || q->ended)
        return;
    q->lastLoaded = buffer;
    q->ms[buffer] = 0;
    if (bytes == 0 || !data) {
        q->ended = true;
        return;
    }
    q->pcm.clear();
    if (!q->decoder.Feed(data, bytes, q->pcm)) {
        q->ended = true; // the rest would not decode either
        return;
    }
    const int channels = q->decoder.Channels();
    if (q->pcm.empty() || channels <= 0)
        return; // not a whole frame yet: the buffer is ready again at once
    MakeCurrent(*sample.driver);
    const size_t frames = q->pcm.size() / size_t(channels);
    BufferFrames(q->buffers[buffer], q->pcm.data(), frames, channels, q->decoder.Rate(), q->spread);
    alSourceQueueBuffers(sample.source, 1, &q->buffers[buffer]);
    q->queued[buffer] = true;
    q->ms[buffer] = int(uint64_t(frames) * 1000 / uint64_t(q->decoder.Rate()));
}

int OpenALBufferMs(eALSample& sample, int buffer)
{
    if (!sample.queue || buffer < 0 || buffer > 1)
        return 0;
    return sample.queue->ms[buffer];
}

void OpenALStartQueue(eALSample& sample)
{
    MakeCurrent(*sample.driver);
    ALint queued = 0, state = AL_STOPPED;
    alGetSourcei(sample.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(sample.source, AL_SOURCE_STATE, &state);
    sample.started = true;
    if (queued > 0 && state != AL_PLAYING)
        alSourcePlay(sample.source);
}

int OpenALQueueStatus(eALSample& sample)
{
    MakeCurrent(*sample.driver);
    ALint state = AL_STOPPED, queued = 0;
    alGetSourcei(sample.source, AL_SOURCE_STATE, &state);
    alGetSourcei(sample.source, AL_BUFFERS_QUEUED, &queued);
    if (state == AL_PLAYING)
        return SamplePlaying;
    if (sample.started && sample.queue->ended && (queued == 0 || state == AL_STOPPED))
        return SampleDone;
    return SampleStopped;
}

} // namespace Platform::Audio
