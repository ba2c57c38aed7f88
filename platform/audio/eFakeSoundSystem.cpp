/*
 * Simulates playback with plain records and the millisecond counter nowMs; no device is opened. A
 * plain sample keeps its start time, and its status and position are worked out from that when
 * asked. Streams and double-buffered samples carry running state instead, so the calls that start,
 * query or change them first run Settle or SettleQueue to fold in the time since the last look.
 * One driver can be open at a time, and closing it frees its samples and streams. Several of the
 * calls that can fail leave their reason in m_error for LastError.
 */
#include "platform/audio/eFakeSoundSystem.h"

#include <algorithm>

namespace Platform::Audio {

namespace {
// The cast is unchecked, so the handle must come from AllocateSampleHandle of this class; null
// stays null, which is what the callers test for.
eFakeSoundSystem::eFakeSample* AsSample(eSample* s) { return static_cast<eFakeSoundSystem::eFakeSample*>(s); }
} // namespace

// Both objects are mere tokens: callers get their addresses, and SetSampleDecoder recognises the
// MP3 provider by comparing pointers.
eFakeSoundSystem::eFakeSoundSystem() : m_compressor(new eFilter()), m_mp3(new eProvider()) {}

eFakeSoundSystem::~eFakeSoundSystem()
{
    for (eFakeStream* s : m_streams)
        delete s;
    for (eFakeSample* s : m_samples)
        delete s;
    delete m_driver;
}

// Asks SampleStatus for each handle, which retires played-out buffers on the way; that is why this
// query is not const.
int eFakeSoundSystem::PlayingSamples()
{
    int playing = 0;
    for (eFakeSample* s : m_samples)
        if (SampleStatus(s) == SamplePlaying)
            ++playing;
    return playing;
}

bool eFakeSoundSystem::Startup()
{
    // Counted before the failure check, so refused attempts show up too.
    ++startups;
    if (failStartup) {
        m_error = errorText;
        return false;
    }
    return true;
}

void eFakeSoundSystem::Shutdown()
{
    ++shutdowns;
}

eDriver* eFakeSoundSystem::OpenDigitalDriver(int rate, int bits, int channelSpec)
{
    // Recorded before any refusal, so a test can see the whole sequence of specifications that
    // were tried.
    openedSpecs.push_back(channelSpec);
    // A second open fails while a driver exists; CloseDigitalDriver has to come first.
    if (m_driver || refuseEveryDriver || refusedSpecs.count(channelSpec)) {
        m_error = errorText;
        return nullptr;
    }
    m_driver = new eFakeDriver();
    m_driver->rate = rate;
    m_driver->bits = bits;
    m_driver->spec = channelSpec;
    return m_driver;
}

void eFakeSoundSystem::CloseDigitalDriver(eDriver* driver)
{
    if (!driver || driver != m_driver)
        return;
    // CloseStream erases from m_streams, so the loop takes the first element afresh each time
    // instead of holding an iterator. Streams closed here also count in streamsClosed.
    while (!m_streams.empty())
        CloseStream(*m_streams.begin());
    for (eFakeSample* s : m_samples)
        delete s;
    m_samples.clear();
    delete m_driver;
    m_driver = nullptr;
}

std::string eFakeSoundSystem::DigitalConfiguration(eDriver* driver)
{
    auto* d = static_cast<eFakeDriver*>(driver);
    return d ? "fake device, " + std::to_string(d->rate) + " Hz" : std::string();
}

void eFakeSoundSystem::SetFileCallbacks(eDriver* driver, const eFileCallbacks& callbacks)
{
    if (auto* d = static_cast<eFakeDriver*>(driver)) {
        // True just when all four callbacks are set; one missing callback makes it false.
        d->hasFileCallbacks = callbacks.open && callbacks.close && callbacks.seek && callbacks.read;
        d->files = callbacks;
    }
}

void eFakeSoundSystem::Set3DDistanceFactor(eDriver* driver, float factor)
{
    if (auto* d = static_cast<eFakeDriver*>(driver))
        d->distanceFactor = factor;
}

void eFakeSoundSystem::Set3DRolloffFactor(eDriver* driver, float factor)
{
    if (auto* d = static_cast<eFakeDriver*>(driver))
        d->rolloff = factor;
}

bool eFakeSoundSystem::MaximumSupportedSamples(eDriver* driver, int& maximum)
{
    // On failure maximum keeps the value the caller put there.
    if (!driver || !maximumKnown)
        return false;
    maximum = maximumSamples;
    return true;
}

void eFakeSoundSystem::SetListener3DOrientation(eDriver* driver, float fx, float fy, float fz, float ux, float uy,
                                                float uz)
{
    auto* d = static_cast<eFakeDriver*>(driver);
    if (!d)
        return;
    d->forward[0] = fx, d->forward[1] = fy, d->forward[2] = fz;
    d->up[0] = ux, d->up[1] = uy, d->up[2] = uz;
}

void eFakeSoundSystem::SetListener3DPosition(eDriver* driver, float x, float y, float z)
{
    auto* d = static_cast<eFakeDriver*>(driver);
    if (!d)
        return;
    d->listener[0] = x, d->listener[1] = y, d->listener[2] = z;
}

eSample* eFakeSoundSystem::AllocateSampleHandle(eDriver* driver)
{
    // The limit counts living handles: with handleLimit 2 a third request fails, and releasing one
    // makes room again.
    if (!driver || int(m_samples.size()) >= handleLimit) {
        m_error = errorText;
        return nullptr;
    }
    auto* s = new eFakeSample();
    m_samples.insert(s);
    return s;
}

void eFakeSoundSystem::ReleaseSampleHandle(eSample* sample)
{
    auto* s = AsSample(sample);
    // The pointer is looked up before it is used, so null or an already released handle does
    // nothing.
    if (m_samples.erase(s))
        delete s;
}

// Puts the sample back to a stopped, non-positional, single-pass state. Loop count and 3-D
// settings therefore have to be set after this call; the volume levels survive it.
bool eFakeSoundSystem::SetSampleInfo(eSample* sample, const eSoundInfo& info)
{
    eFakeSample* s = AsSample(sample);
    if (!s)
        return false;
    // The address is kept, not a copy: info must stay alive until ForgetSoundInfo or the next
    // SetSampleInfo.
    s->info = &info;
    s->playbackRate = info.rate;
    s->positioned = false;
    s->looping = false;
    s->started = false;
    s->ended = false;
    return true;
}

void eFakeSoundSystem::SetSamplePlaybackRate(eSample* sample, int rate)
{
    if (eFakeSample* s = AsSample(sample))
        s->playbackRate = rate;
}

void eFakeSoundSystem::SetSampleVolumeLevels(eSample* sample, float left, float right)
{
    if (eFakeSample* s = AsSample(sample))
        s->left = left, s->right = right;
}

void eFakeSoundSystem::SetSample3DPosition(eSample* sample, float x, float y, float z)
{
    eFakeSample* s = AsSample(sample);
    if (!s)
        return;
    s->positioned = true;
    s->x = x, s->y = y, s->z = z;
    ++s->positionsSet;
}

void eFakeSoundSystem::SetSample3DDistances(eSample* sample, float maximum, float minimum, int autoPanning)
{
    (void)autoPanning;
    eFakeSample* s = AsSample(sample);
    if (!s)
        return;
    s->positioned = true;
    s->maximum = maximum;
    s->minimum = minimum;
}

void eFakeSoundSystem::SetSampleLoopCount(eSample* sample, int count)
{
    if (eFakeSample* s = AsSample(sample))
        s->looping = count == 0;
}

void eFakeSoundSystem::StartSample(eSample* sample)
{
    eFakeSample* s = AsSample(sample);
    if (s && s->decoder) {
        SettleQueue(*s);
        // The front buffer's clock begins at the first start, not at the load. Starting again
        // while buffers are queued leaves that clock alone, so the playing buffer does not begin
        // anew.
        if (!s->started || s->order.empty())
            s->frontStartMs = nowMs;
        s->started = true;
        return;
    }
    if (!s || !s->info)
        return;
    ++samplesStarted;
    s->started = true;
    s->ended = false;
    // Starting a sample that already plays moves its start time, so it begins again from zero.
    s->startMs = nowMs;
}

void eFakeSoundSystem::EndSample(eSample* sample)
{
    if (eFakeSample* s = AsSample(sample))
        s->ended = true;
}

// Uses the data's own rate, not playbackRate: 11025 frames at 22050 Hz last 500 ms. The product is
// widened to 64 bits so that long sounds do not overflow. Without data the duration is 0.
int eFakeSoundSystem::DurationMs(const eFakeSample& s) const
{
    if (!s.info || s.info->rate <= 0)
        return 0;
    return int(uint64_t(s.info->samples) * 1000 / uint64_t(s.info->rate));
}

int eFakeSoundSystem::ElapsedMs(const eFakeSample& s) const
{
    // nowMs is public and may be set back; the elapsed time then stays at 0.
    const int elapsed = std::max(0, nowMs - s.startMs);
    const int duration = DurationMs(s);
    if (duration <= 0)
        return 0;
    // After 2500 ms a 1000 ms sound stands at 500 when looping and at 1000 when not. The check
    // above keeps the modulo from dividing by zero.
    return s.looping ? elapsed % duration : std::min(elapsed, duration);
}

int eFakeSoundSystem::SampleStatus(eSample* sample)
{
    eFakeSample* s = AsSample(sample);
    if (!s)
        return SampleFree;
    if (s->decoder) {
        SettleQueue(*s);
        if (!s->started)
            return SampleStopped;
        if (!s->order.empty())
            return SamplePlaying;
        // An empty queue means done once the end of the data was announced; before that the sample
        // has merely run dry and a further load lets it play on.
        return s->dataEnded ? SampleDone : SampleStopped;
    }
    // Never started reads as stopped, started and then ended as done.
    if (!s->started || s->ended)
        return s->started ? SampleDone : SampleStopped;
    if (!s->looping && nowMs - s->startMs >= DurationMs(*s))
        return SampleDone;
    return SamplePlaying;
}

uint32_t eFakeSoundSystem::SamplePosition(eSample* sample)
{
    eFakeSample* s = AsSample(sample);
    if (!s || !s->info || SampleStatus(s) != SamplePlaying)
        return 0;
    // 500 ms at 22050 Hz gives frame 11025. A double-buffered sample has no info and reports 0.
    return uint32_t(uint64_t(ElapsedMs(*s)) * uint64_t(s->info->rate) / 1000);
}

int eFakeSoundSystem::SampleMsPosition(eSample* sample)
{
    eFakeSample* s = AsSample(sample);
    if (!s || SampleStatus(s) != SamplePlaying)
        return 0;
    return ElapsedMs(*s);
}

eFilter* eFakeSoundSystem::FindFilter(const char* name)
{
    if (!hasCompressor || std::string(name ? name : "") != "Compressor Filter")
        return nullptr;
    return m_compressor.get();
}

bool eFakeSoundSystem::SetSampleProcessor(eSample* sample, int stage, eFilter* filter)
{
    eFakeSample* s = AsSample(sample);
    // Stage 1 is the one stage accepted here. A null filter is allowed and clears the processor.
    if (!s || stage != 1)
        return false;
    s->processor = filter;
    return true;
}

bool eFakeSoundSystem::SetSampleStageProperty(eSample* sample, int stage, const char* name, float value)
{
    (void)stage;
    const std::string property = name ? name : "";
    // Recorded even when the call then fails; std::to_string writes six decimals, so 0.5 appears
    // as "=0.500000".
    stageProperties.push_back(property + "=" + std::to_string(value));
    if (!sample || property == failingProperty) {
        m_error = errorText;
        return false;
    }
    return true;
}

void eFakeSoundSystem::ForgetSoundInfo(const eSoundInfo& info)
{
    // Counts calls, whether or not a sample was using the data.
    ++m_forgotten;
    for (eFakeSample* s : m_samples) {
        // Matched by address, so samples on other data play on.
        if (s->info == &info) {
            s->info = nullptr;
            s->started = false;
        }
    }
}

// ---- streams ---------------------------------------------------------------------------

eAudioStream* eFakeSoundSystem::OpenStream(eDriver* driver, const char* name)
{
    auto* d = static_cast<eFakeDriver*>(driver);
    if (!d || d != m_driver) {
        m_error = "no digital driver is open";
        return nullptr;
    }
    std::string error;
    std::unique_ptr<eAudioDecoder> decoder = OpenFileDecoder(d->files, name, error);
    if (!decoder) {
        m_error = error;
        return nullptr;
    }
    auto* s = new eFakeStream();
    s->name = name ? name : "";
    s->rate = decoder->Rate();
    s->channels = decoder->Channels();
    // The decoder is dropped when this function returns; the stream keeps its length, rate and
    // channel count and plays against the clock alone.
    s->lengthMs = int(decoder->Length() * 1000 / uint64_t(decoder->Rate()));
    s->anchorMs = nowMs;
    m_streams.insert(s);
    ++streamsOpened;
    return s;
}

void eFakeSoundSystem::CloseStream(eAudioStream* stream)
{
    auto* s = static_cast<eFakeStream*>(stream);
    if (m_streams.erase(s)) {
        delete s;
        ++streamsClosed;
    }
}

eFakeSoundSystem::eFakeStream* eFakeSoundSystem::FindStream(const std::string& name) const
{
    // The set is ordered by address, so with several streams of one name it is not the opening
    // order that decides which is returned.
    for (eFakeStream* s : m_streams)
        if (s->name == name)
            return s;
    return nullptr;
}

// Example: length 1000, position 300, 3 passes left, 2500 ms gone by. The total is 2800, which is
// 2 wraps, so 1 pass is left and the position is 800. Another 300 ms gives 1100, one wrap, and the
// stream is done at 1000.
void eFakeSoundSystem::Settle(eFakeStream& s) const
{
    if (!s.playing) {
        // Moving the anchor drops the time spent paused, which would otherwise be added on
        // resuming.
        s.anchorMs = nowMs;
        return;
    }
    const int total = s.positionMs + std::max(0, nowMs - s.anchorMs);
    s.anchorMs = nowMs;
    // A stream without length ends at once, before the division below.
    if (s.lengthMs <= 0) {
        s.positionMs = 0;
        s.playing = false;
        s.done = true;
        return;
    }
    const int wraps = total / s.lengthMs;
    if (s.loopCount != 0 && wraps >= s.passesLeft) {
        s.positionMs = s.lengthMs;
        // Leaves one pass, so a stream that is repositioned and started after its end plays
        // through once more.
        s.passesLeft = 1;
        s.playing = false;
        s.done = true;
        return;
    }
    if (s.loopCount != 0)
        s.passesLeft -= wraps;
    s.positionMs = total % s.lengthMs;
}

void eFakeSoundSystem::StartStream(eAudioStream* stream)
{
    auto* s = static_cast<eFakeStream*>(stream);
    if (!s)
        return;
    Settle(*s);
    // A finished stream stays finished until SetStreamPosition clears done.
    if (s->done && s->positionMs >= s->lengthMs)
        return; // nothing is left to play
    s->done = false;
    s->playing = true;
    s->everStarted = true;
}

void eFakeSoundSystem::PauseStream(eAudioStream* stream, bool paused)
{
    auto* s = static_cast<eFakeStream*>(stream);
    if (!s)
        return;
    // Resuming is the same as starting, also for a stream that was never started.
    if (!paused) {
        StartStream(s);
        return;
    }
    Settle(*s);
    s->playing = false;
}

void eFakeSoundSystem::SetStreamLoopCount(eAudioStream* stream, int count)
{
    auto* s = static_cast<eFakeStream*>(stream);
    if (!s)
        return;
    // Time already played is settled under the old loop count before the new one applies.
    Settle(*s);
    s->loopCount = std::max(0, count);
    // A count of 0 or less loops forever; passesLeft still gets 1 but is not consulted then.
    s->passesLeft = std::max(1, count);
}

int eFakeSoundSystem::StreamStatus(eAudioStream* stream)
{
    auto* s = static_cast<eFakeStream*>(stream);
    if (!s)
        return SampleFree;
    Settle(*s);
    if (s->done)
        return SampleDone;
    return s->playing ? SamplePlaying : SampleStopped;
}

int eFakeSoundSystem::StreamPosition(eAudioStream* stream)
{
    auto* s = static_cast<eFakeStream*>(stream);
    if (!s)
        return 0;
    Settle(*s);
    return s->positionMs;
}

void eFakeSoundSystem::SetStreamPosition(eAudioStream* stream, int ms)
{
    auto* s = static_cast<eFakeStream*>(stream);
    if (!s)
        return;
    Settle(*s);
    s->positionMs = std::clamp(ms, 0, s->lengthMs);
    s->done = false;
}

void eFakeSoundSystem::SetStreamVolumeLevels(eAudioStream* stream, float left, float right)
{
    if (auto* s = static_cast<eFakeStream*>(stream))
        s->left = left, s->right = right;
}

// ---- double buffers ----------------------------------------------------------------------

eProvider* eFakeSoundSystem::FindFileProvider(const char* fileName)
{
    const std::string name = fileName ? fileName : "";
    // The size test comes first because size() - 4 would wrap around on shorter names. The
    // comparison is case-sensitive.
    if (!hasMp3Provider || name.size() < 4 || name.compare(name.size() - 4, 4, ".mp3") != 0)
        return nullptr;
    return m_mp3.get();
}

bool eFakeSoundSystem::SetSampleDecoder(eSample* sample, eProvider* decoder)
{
    eFakeSample* s = AsSample(sample);
    if (!s || !decoder || decoder != m_mp3.get()) {
        m_error = errorText;
        return false;
    }
    // From here on the sample works from its queue: StartSample and SampleStatus test decoder
    // before info.
    s->info = nullptr;
    s->started = false;
    s->decoder = std::make_unique<eMp3FeedDecoder>();
    return true;
}

int eFakeSoundSystem::MinimumSampleBufferSize(eDriver* driver, int rate, int channels, int bits)
{
    (void)rate, (void)channels, (void)bits;
    return driver ? minimumBufferSize : 0;
}

// Example: buffers of 100 and 80 ms, started at 0, now 150. The first is retired and the front
// start moves to 100; 50 ms is less than 80, so the second still plays.
void eFakeSoundSystem::SettleQueue(eFakeSample& s) const
{
    if (!s.started)
        return;
    while (!s.order.empty() && nowMs - s.frontStartMs >= s.bufferMs[s.order.front()]) {
        // Advances by the buffer's length, not to nowMs, so the overshoot counts towards the next
        // buffer. It has to read the front before pop_front.
        s.frontStartMs += s.bufferMs[s.order.front()];
        s.inQueue[s.order.front()] = false;
        s.order.pop_front();
    }
}

int eFakeSoundSystem::SampleBufferReady(eSample* sample)
{
    eFakeSample* s = AsSample(sample);
    if (!s || !s->decoder)
        return -1;
    SettleQueue(*s);
    if (s->dataEnded)
        return -1;
    // Buffers alternate; lastLoaded begins at 1, so the first answer is 0.
    const int preferred = 1 - s->lastLoaded;
    if (!s->inQueue[preferred])
        return preferred;
    return s->inQueue[s->lastLoaded] ? -1 : s->lastLoaded;
}

void eFakeSoundSystem::LoadSampleBuffer(eSample* sample, int buffer, const void* data, uint32_t bytes)
{
    eFakeSample* s = AsSample(sample);
    if (!s || !s->decoder || buffer < 0 || buffer > 1 || s->inQueue[buffer] || s->dataEnded)
        return;
    SettleQueue(*s);
    s->loadedBytes.push_back(bytes);
    s->lastLoaded = buffer;
    s->bufferMs[buffer] = 0;
    // An empty load announces the end of the data. What is queued still plays out, and later loads
    // are ignored.
    if (bytes == 0 || !data) {
        s->dataEnded = true;
        return;
    }
    std::vector<int16_t> pcm;
    if (!s->decoder->Feed(data, bytes, pcm)) {
        s->dataEnded = true;
        return;
    }
    // The bytes completed no frame yet. The decoder keeps them, and the buffer stays out of the
    // queue and can be loaded again.
    if (pcm.empty() || s->decoder->Channels() <= 0)
        return;
    const uint64_t frames = pcm.size() / size_t(s->decoder->Channels());
    // 1152 frames at 44100 Hz come to 26 ms, rounded down.
    s->bufferMs[buffer] = int(frames * 1000 / uint64_t(s->decoder->Rate()));
    // Nothing was playing, so this buffer's time starts now and the gap before it is not charged
    // to it.
    if (s->order.empty())
        s->frontStartMs = nowMs;
    s->order.push_back(buffer);
    s->inQueue[buffer] = true;
}

int eFakeSoundSystem::SampleBufferMs(eSample* sample, int buffer)
{
    eFakeSample* s = AsSample(sample);
    if (!s || !s->decoder || buffer < 0 || buffer > 1)
        return 0;
    return s->bufferMs[buffer];
}

} // namespace Platform::Audio
