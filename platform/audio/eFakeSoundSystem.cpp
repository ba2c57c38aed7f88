#include "platform/audio/eFakeSoundSystem.h"

#include <algorithm>

namespace Platform::Audio {

namespace {
eFakeSoundSystem::eFakeSample* AsSample(eSample* s) { return static_cast<eFakeSoundSystem::eFakeSample*>(s); }
} // namespace

eFakeSoundSystem::eFakeSoundSystem() : m_compressor(new eFilter()) {}

eFakeSoundSystem::~eFakeSoundSystem()
{
    for (eFakeSample* s : m_samples)
        delete s;
    delete m_driver;
}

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
    openedSpecs.push_back(channelSpec);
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
    if (auto* d = static_cast<eFakeDriver*>(driver))
        d->hasFileCallbacks = callbacks.open && callbacks.close && callbacks.seek && callbacks.read;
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
    if (m_samples.erase(s))
        delete s;
}

bool eFakeSoundSystem::SetSampleInfo(eSample* sample, const eSoundInfo& info)
{
    eFakeSample* s = AsSample(sample);
    if (!s)
        return false;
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
    if (!s || !s->info)
        return;
    s->started = true;
    s->ended = false;
    s->startMs = nowMs;
}

void eFakeSoundSystem::EndSample(eSample* sample)
{
    if (eFakeSample* s = AsSample(sample))
        s->ended = true;
}

int eFakeSoundSystem::DurationMs(const eFakeSample& s) const
{
    if (!s.info || s.info->rate <= 0)
        return 0;
    return int(uint64_t(s.info->samples) * 1000 / uint64_t(s.info->rate));
}

int eFakeSoundSystem::ElapsedMs(const eFakeSample& s) const
{
    const int elapsed = std::max(0, nowMs - s.startMs);
    const int duration = DurationMs(s);
    if (duration <= 0)
        return 0;
    return s.looping ? elapsed % duration : std::min(elapsed, duration);
}

int eFakeSoundSystem::SampleStatus(eSample* sample)
{
    eFakeSample* s = AsSample(sample);
    if (!s)
        return SampleFree;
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
    if (!s || stage != 1)
        return false;
    s->processor = filter;
    return true;
}

bool eFakeSoundSystem::SetSampleStageProperty(eSample* sample, int stage, const char* name, float value)
{
    (void)stage;
    const std::string property = name ? name : "";
    stageProperties.push_back(property + "=" + std::to_string(value));
    if (!sample || property == failingProperty) {
        m_error = errorText;
        return false;
    }
    return true;
}

void eFakeSoundSystem::ForgetSoundInfo(const eSoundInfo& info)
{
    ++m_forgotten;
    for (eFakeSample* s : m_samples) {
        if (s->info == &info) {
            s->info = nullptr;
            s->started = false;
        }
    }
}

} // namespace Platform::Audio
