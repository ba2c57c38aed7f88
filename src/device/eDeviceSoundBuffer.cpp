/*
 * Plays wave data through sample handles of the sound system. Read turns a resource stream into a
 * counted eSoundFile, CopyFrom shares it with another buffer, AcquireHandle ties it to a handle,
 * and Start, Stop and ReleaseHandle carry the buffer through one playing. Level, minimum distance
 * and position are kept in the buffer, so they can be set before a handle exists and are passed on
 * once there is one. Positioned buffers borrow from g_pool, which AllocateSamplePool fills for an
 * open driver; borrowed handles must be back before ReleaseSamplePool empties it.
 */
#include "device/eDeviceSoundBuffer.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "device/eDeviceSoundManager.h"
#include "io/eIOStream.h"
#include "io/resource/eResourceMakers.h"
#include "platform/audio/eWaveFile.h"

#include <cmath>
#include <vector>

namespace Device::Sound {

namespace {

Core::eConsoleVarFloat snd_compressorRatio("snd_compressorRatio", 3.0f, "value of the compressor's \"Compressor Ratio\"");
Core::eConsoleVarFloat snd_compressorGain("snd_compressorGain", 1.0f, "value of the compressor's \"Compressor Mix\"");
Core::eConsoleVarFloat snd_compressorMix("snd_compressorMix", 1.0f,
                                         "value of the compressor's \"Mix\"; 0 leaves the compressor off");

using Platform::Audio::GetSoundSystem;

// 3-D sample handles, used last in, first out.
std::vector<Platform::Audio::eSample*> g_pool;

eResource* MakeBuffer(const std::string& name, int)
{
    return new eBuffer(name);
}

} // namespace

eBuffer::eSoundFile::~eSoundFile()
{
    // A destructor's body runs before the members are destroyed, so data still exists while the
    // sound system forgets the info that points into it.
    if (info.data)
        GetSoundSystem().ForgetSoundInfo(info);
}

eBuffer::~eBuffer()
{
    ReleaseSound();
}

void eBuffer::Read(IO::eStream& stream)
{
    // Without a driver the stream stays unread and m_file unchanged; a buffer with no file never
    // gets a handle.
    if (GetDigitalDriver())
        ReadWave(stream);
}

// The file is built apart from the buffer and reaches m_file only after it has parsed, so a
// refused stream leaves m_file and m_sampleCount as they were and sets m_refused.
bool eBuffer::ReadWave(IO::eStream& stream)
{
    eRefPtr<eSoundFile> file = eRefPtr<eSoundFile>::Adopt(new eSoundFile());
    const uint64_t length = stream.Remaining();
    file->data.reset(new uint8_t[size_t(length)]);
    file->size = size_t(length);
    stream.Read(file->data.get(), file->size);
    std::string error;
    if (stream.HasError())
        error = "the file could not be read whole";
    else if (!Platform::Audio::ReadWaveInfo(file->data.get(), file->size, file->info, error))
        file->info = Platform::Audio::eSoundInfo();
    if (!error.empty()) {
        Core::LogWarning("eDeviceSoundBuffer", __LINE__,
                         Core::format("Sound file '%1%' plays nothing: %2%") % m_name % error);
        m_refused = true;
        return false;
    }
    m_refused = false;
    eRefPtr<eSoundFile>::Assign(m_file, file.Get());
    m_sampleCount = m_file->info.samples;
    return true;
}

// Level, position, flags and handle stay the copy's own; only the file and what was learned from
// it are shared.
void eBuffer::CopyFrom(const eBuffer& loaded, int flags)
{
    eResource::CopyFrom(loaded, flags);
    m_sampleCount = loaded.m_sampleCount;
    m_refused = loaded.m_refused;
    eRefPtr<eSoundFile>::Assign(m_file, loaded.m_file);
}

// The point is always remembered, but goes to the driver only while the buffer is marked playing
// and has a handle; otherwise the pending flag makes Start send it.
void eBuffer::SetPosition(const Vector3& point)
{
    m_flags &= uint8_t(~FlagPositionPending);
    m_position = point;
    if (Is2D())
        return;
    if (HasPlayingFlag() && m_sample)
        GetSoundSystem().SetSample3DPosition(m_sample, point.x, point.y, point.z);
    else
        m_flags |= FlagPositionPending;
}

void eBuffer::SetRawVolume(float volume)
{
    // A volume of 1.7 becomes 1 and -0.2 becomes 0; NaN also ends as 0, because fmax returns its
    // other operand.
    m_level = std::fmin(1.0f, std::fmax(0.0f, volume));
    if (m_sample)
        GetSoundSystem().SetSampleVolumeLevels(m_sample, m_level, m_level);
}

void eBuffer::SetDistances(float minDistance, float maxDistance)
{
    // Only the minimum is remembered. The maximum is lost with the handle, and AcquireHandle
    // passes 0, so a fresh handle starts unlimited.
    m_minDistance = minDistance;
    if (m_sample)
        GetSoundSystem().SetSample3DDistances(m_sample, maxDistance <= 0.0f ? 1e38f : maxDistance,
                                              minDistance <= 0.0f ? 1.0f : minDistance, 1);
}

// Change this only while no handle is held: ReleaseHandle reads the flag to decide whether the
// handle is freed or goes back to the pool.
void eBuffer::Set2D(bool on)
{
    m_flags = uint8_t(on ? m_flags | Flag2D : m_flags & ~Flag2D);
}

bool eBuffer::IsPlaying() const
{
    return m_sample && (GetSoundSystem().SampleStatus(m_sample) & Platform::Audio::SamplePlaying) != 0;
}

uint32_t eBuffer::GetSamplePosition() const
{
    return m_sample ? GetSoundSystem().SamplePosition(m_sample) : 0;
}

int eBuffer::GetMsPosition() const
{
    return m_sample ? GetSoundSystem().SampleMsPosition(m_sample) : 0;
}

void eBuffer::AcquireHandle()
{
    if (m_sample || !m_file)
        return;
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    if (Is2D()) {
        m_sample = system.AllocateSampleHandle(GetDigitalDriver());
        if (!m_sample) {
            Core::LogWarning("eDeviceSoundBuffer", 184, "No more MSS 2D sample handles available");
            return;
        }
        system.SetSampleInfo(m_sample, m_file->info);
        SetRawVolume(m_level);
        return;
    }
    // An empty pool is no error: the buffer stays without a handle and Start merely marks it
    // playing.
    if (g_pool.empty())
        return;
    m_sample = g_pool.back();
    g_pool.pop_back();
    system.SetSampleInfo(m_sample, m_file->info);
    ApplyCompressor(m_sample);
    SetRawVolume(m_level);
    SetDistances(m_minDistance, 0.0f);
    // A pooled handle may still carry its last user's position, so Start has to send this buffer's
    // own.
    m_flags |= FlagPositionPending;
}

void eBuffer::Start(bool loop)
{
    if (HasPlayingFlag())
        return;
    if (!m_sample)
        AcquireHandle();
    // Set before the position is sent, because SetPosition reaches the driver only when it sees
    // this flag.
    m_flags |= FlagPlaying;
    if (!m_sample)
        return;
    if (m_flags & FlagPositionPending) {
        SetPosition(m_position);
        m_flags &= uint8_t(~FlagPositionPending);
    }
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    // In the Miles convention a loop count of 0 repeats until stopped and 1 plays once.
    system.SetSampleLoopCount(m_sample, loop ? 0 : 1);
    system.StartSample(m_sample);
}

void eBuffer::Stop()
{
    if (!HasPlayingFlag())
        return;
    // The sample must be ended before its handle returns to the pool, where the next buffer may
    // take it at once.
    if (m_sample)
        GetSoundSystem().EndSample(m_sample);
    ReleaseHandle();
    ClearPlayingFlag();
}

void eBuffer::ReleaseHandle()
{
    if (!m_sample)
        return;
    if (Is2D())
        GetSoundSystem().ReleaseSampleHandle(m_sample);
    else
        g_pool.push_back(m_sample);
    m_sample = nullptr;
}

void eBuffer::ReleaseSound()
{
    eRefPtr<eSoundFile>::Assign(m_file, nullptr);
    // The handle goes while Flag2D is still set; clearing the flag first would put a 2-D handle
    // into the 3-D pool.
    ReleaseHandle();
    m_flags &= uint8_t(~(Flag2D | FlagPlaying));
}

void AllocateSamplePool()
{
    Platform::Audio::eDriver* driver = GetDigitalDriver();
    if (!driver)
        return;
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    int wanted = GetBufferCount();
    int maximum = 0;
    if (system.MaximumSupportedSamples(driver, maximum) && maximum > 0) {
        if (wanted < 0)
            wanted = 0;
        // Four handles stay out of the pool: with a maximum of 32, a wish for 40 gives 28. A
        // maximum below 4 makes the count negative and the loop does not run.
        if (wanted > maximum - 4)
            wanted = maximum - 4;
    }
    for (int i = 0; i < wanted; ++i) {
        Platform::Audio::eSample* sample = system.AllocateSampleHandle(driver);
        if (!sample)
            continue;
        system.SetSamplePlaybackRate(sample, GetOutputRate());
        g_pool.push_back(sample);
    }
    // The count becomes what was really allocated, since single allocations may fail.
    SetBufferCount(int(g_pool.size()));
}

void ReleaseSamplePool()
{
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    for (Platform::Audio::eSample* sample : g_pool)
        system.ReleaseSampleHandle(sample);
    g_pool.clear();
}

size_t SamplePoolSize()
{
    return g_pool.size();
}

void ApplyCompressor(Platform::Audio::eSample* sample)
{
    // A mix of practically 0 leaves the sample without the processor.
    if (std::fabs(snd_compressorMix.value) < 0.00001f)
        return;
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    Platform::Audio::eFilter* filter = system.FindFilter("Compressor Filter");
    if (!filter)
        return;
    system.SetSampleProcessor(sample, 1, filter);
    const struct
    {
        const char* property;
        float value;
        const char* logName;
    } settings[] = {
        {"Compressor Ratio", snd_compressorRatio.value, "Sound:CompressorRatio: "},
        // The gain goes to the property named "Compressor Mix".
        {"Compressor Mix", snd_compressorGain.value, "Sound:CompressorGain: "},
        {"Mix", snd_compressorMix.value, "Sound:CompressorMix: "},
    };
    for (const auto& setting : settings) {
        // A refused property is logged and the remaining ones are still tried.
        if (system.SetSampleStageProperty(sample, 1, setting.property, setting.value))
            continue;
        Core::eLogStream log(3);
        log << setting.logName << system.LastError();
        log.EndLine();
    }
}

void RegisterSoundResources()
{
    IO::SetResourceMaker(IO::eResourceObject::SoundBuffer, &MakeBuffer);
}

void ReleaseSoundResources()
{
    IO::SetResourceMaker(IO::eResourceObject::SoundBuffer, nullptr);
}

void RegisterBufferVariables()
{
    snd_compressorRatio.Register();
    snd_compressorGain.Register();
    snd_compressorMix.Register();
}

} // namespace Device::Sound
