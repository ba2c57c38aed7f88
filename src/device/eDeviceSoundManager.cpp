/*
 * Runs the sound system's life cycle, its tables and its link to the game's files. Startup reads
 * "sound.set", subscribes to engine events and, unless sound is disabled, lets ApplySettings open
 * the driver and fill the handle pool from the options; Restart repeats that last part between
 * closing and reopening the registered streams. Folders and cached buffers are created on first
 * request, and records in the cache point at folders, so the cache is emptied before the folders
 * are. snd_disable is also the failure state: a sound system or driver that does not start sets
 * it, and later calls check it.
 */
#include "device/eDeviceSoundManager.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eLogStream.h"
#include "core/eTag.h"
#include "data/eText.h"
#include "data/eDDAParameter.h"
#include "data/eSDLReader.h"
#include "io/eIOStream.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/resource/eResource.h"
#include "io/eResourceName.h"
#include "render/eCamera.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace Device::Sound {

Core::eConsoleVarInt snd_disable("snd_disable", 0,
                                 "not 0: the sound system is neither started nor configured and nothing plays");
Core::eConsoleVarFloat snd_rolloff("snd_rolloff", 5.0f, "3-D rolloff factor given to the driver when it opens");

namespace {

using Platform::Audio::GetSoundSystem;

int g_outputRate = 44100;
int g_outputBits = 16;
int g_bufferCount = 20;
std::unique_ptr<eManager> g_manager;
std::vector<eRestartHooks> g_restartHooks;
OptionsRecord g_options = nullptr;


constexpr float kUnitsPerMetre = 20.0f;

struct eSpeakerConfig
{
    const char* name;
    int spec;
};
// The first entry doubles as the answer for names that are not in the table.
constexpr eSpeakerConfig kSpeakerConfigs[] = {
    {"use_system_settings", 0x10}, {"headphones", 0x20},  {"stereo_speakers", 2}, {"40_discrete", 0x50},
    {"51_discrete", 0x60},         {"61_discrete", 0x70}, {"71_discrete", 0x80},  {"81_discrete", 0x90},
    {"directsound3d", 0xA0},       {"eax", 0xC0},
};

void CloseRestartHooks()
{
    // The hooks run from a copy, so one that changes the list does not disturb the loop.
    const std::vector<eRestartHooks> hooks = g_restartHooks;
    for (const eRestartHooks& h : hooks)
        if (h.closeStreams)
            h.closeStreams();
}

void DisableWithWarnings(int line, const char* first)
{
    Core::LogWarning("eDeviceSoundManager", line, first);
    Core::LogWarningString("eDeviceSoundManager", line, GetSoundSystem().LastError());
    Core::LogWarning("eDeviceSoundManager", line, "Disabling sound system");
    // From here on ApplySettings and UpdateListener return early, and new cache records get no
    // buffer.
    snd_disable.value = 1;
}

} // namespace

// ---- process-wide settings --------------------------------------------------

int GetOutputRate() { return g_outputRate; }
int GetOutputBits() { return g_outputBits; }
int GetBufferCount() { return g_bufferCount; }
void SetBufferCount(int count) { g_bufferCount = count; }

void SetOptionsRecord(OptionsRecord record)
{
    g_options = record;
}

DDA::eServer& Options()
{
    if (!g_options)
        Core::RaiseFatalError("eDeviceSoundManager", __LINE__, "Sound options are not connected");
    return g_options();
}

// Asking for the driver does not create the manager; null simply means that nothing can be played
// yet.
Platform::Audio::eDriver* GetDigitalDriver()
{
    return g_manager ? g_manager->GetDriver() : nullptr;
}

eManager& GetManager()
{
    if (!g_manager)
        g_manager = std::make_unique<eManager>();
    return *g_manager;
}

// Shutdown has to come before the reset, since the destructor does not close the driver. The hooks
// are cleared last because closing the driver still calls them; whoever needs them must add them
// again.
void ResetManager()
{
    if (g_manager) {
        g_manager->Shutdown();
        g_manager.reset();
    }
    g_outputRate = 44100;
    g_outputBits = 16;
    g_bufferCount = 20;
    g_restartHooks.clear();
}

// The manager object, the output settings and the hooks survive. A later ResetManager may call
// Shutdown again, which then finds no driver and m_started false.
void ReleaseSoundDevice()
{
    if (g_manager)
        g_manager->Shutdown();
}

// ---- life cycle ------------------------------------------------------------------

eManager::~eManager()
{
    // The sound system must be down by now; only the tables go.
    for (eVoice& voice : m_voices)
        voice.buffer.ReleaseSound();
}

void eManager::Startup()
{
    // Presets and event subscriptions are set up even when sound is disabled, so folder settings
    // can still be read.
    ReadSoundSet();
    Subscribe(EventSceneLoaded);
    Subscribe(EventSceneDestroy);
    Subscribe(EventQuant);
    Subscribe(EventPause);
    if (snd_disable.value != 0)
        return;
    if (!GetSoundSystem().Startup()) {
        DisableWithWarnings(146, "Unable to initialize MSS");
        return;
    }
    // Set before the driver is tried, so Shutdown also stops the sound system when no driver could
    // be opened.
    m_started = true;
    ApplySettings();
}

void eManager::Shutdown()
{
    // The order follows who uses what: voices give back their handles, cache records let go of
    // folders, then the folders, the pool, the driver and the sound system go.
    StopAll();
    UnloadBuffers();
    m_folders.clear();
    ReleaseSamplePool();
    CloseDriver();
    if (m_started) {
        GetSoundSystem().Shutdown();
        m_started = false;
    }
}

void eManager::ApplySettings()
{
    if (snd_disable.value != 0)
        return;
    DDA::eServer& options = Options();
    // Read anew from the options each time, because AllocateSamplePool overwrites the count with
    // the number of handles it got.
    g_bufferCount = DDA::eParameter<int>(options, "sound/buffers").GetInt();
    int rate = DDA::eParameter<int>(options, "sound/rate").GetInt();
    if (rate == 0)
        rate = 44100;
    SetOutputFormat(2, rate, 16);
    // Voices must return their handles before the pool is released; a handle still held would stay
    // in a voice after its driver had closed.
    ReleaseAllHandles();
    ReleaseSamplePool();
    CloseDriver();
    OpenDriver();
    // The pool finds the driver through GetDigitalDriver, so this object must be the one
    // GetManager hands out.
    AllocateSamplePool();
    // Checked again because OpenDriver disables sound when it fails.
    if (snd_disable.value != 0)
        return;
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    {
        Core::eLogStream log(1);
        log << "Sound: " << system.DigitalConfiguration(m_driver) << ", " << std::to_string(g_bufferCount)
            << " positioned voices";
        log.EndLine();
    }
    // World units are turned into metres: 20 units are one metre, so the factor is 0.05.
    system.Set3DDistanceFactor(m_driver, 1.0f / kUnitsPerMetre);
    system.Set3DRolloffFactor(m_driver, snd_rolloff.value);
    // Buffers created while no driver was open have read nothing; with the cache emptied, the next
    // request loads them again.
    UnloadBuffers();
    UpdateListener();
    ApplyVolumeOptions();
}

// The values are only recorded; they reach the driver at the next OpenDriver.
void eManager::SetOutputFormat(int channels, int rate, int bits)
{
    (void)channels;
    g_outputRate = rate;
    g_outputBits = bits;
}

// Files and playing flags stay with the voices; 2-D handles are freed and 3-D ones return to the
// pool.
void eManager::ReleaseAllHandles()
{
    for (eVoice& voice : m_voices)
        voice.buffer.ReleaseHandle();
}

void eManager::CloseDriver()
{
    // The music streams belong to the driver: they are closed, keeping their
    // places, before it goes.
    if (m_driver)
        CloseRestartHooks();
    if (m_driver)
        GetSoundSystem().CloseDigitalDriver(m_driver);
    m_driver = nullptr;
    m_speakers = Platform::Audio::SpecSystem;
}

void eManager::OpenDriver()
{
    DDA::eServer& options = Options();
    m_speakers = SpeakerConfigValue(DDA::eParameter<std::string>(options, "sound/speaker_config").GetString());
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    const int bits = std::max(16, g_outputBits);
    m_driver = system.OpenDigitalDriver(g_outputRate, bits, m_speakers);
    // If the configured speakers are refused, plain stereo gets one more try before sound is
    // disabled.
    if (!m_driver) {
        m_speakers = Platform::Audio::SpecStereo;
        m_driver = system.OpenDigitalDriver(g_outputRate, bits, m_speakers);
        if (!m_driver) {
            DisableWithWarnings(908, "Unable to open MSS digital driver");
            return;
        }
        // The options show what was opened.
        DDA::eParameter<std::string>(options, "sound/speaker_config").Set("stereo_speakers");
    }
    // The driver reads its files through these functions, and so from the repository.
    Platform::Audio::eFileCallbacks callbacks;
    callbacks.open = &FileOpen;
    callbacks.close = &FileClose;
    callbacks.seek = &FileSeek;
    callbacks.read = &FileRead;
    system.SetFileCallbacks(m_driver, callbacks);
}

void eManager::ApplyVolumeOptions()
{
    DDA::eServer& options = Options();
    const float effects = DDA::eParameter<float>(options, "sound/volume/effects").GetFloat();
    const float emotions = DDA::eParameter<float>(options, "sound/volume/emotions").GetFloat();
    const float narrator = DDA::eParameter<float>(options, "sound/volume/narrator").GetFloat();
    const float environment = DDA::eParameter<float>(options, "sound/volume/environment").GetFloat();
    // The options are percentages: 80 becomes a volume of 0.8. The indices are those of
    // ChannelFromTag, and channel 4, for any other tag, has no option of its own and follows the
    // environment volume.
    SetChannelVolume(0, effects * 0.01f);
    SetChannelVolume(1, emotions * 0.01f);
    SetChannelVolume(2, narrator * 0.01f);
    SetChannelVolume(3, environment * 0.01f);
    SetChannelVolume(4, environment * 0.01f);
}

// ---- listener --------------------------------------------------------------------

void eManager::SetListenerCamera(const eCamera* camera)
{
    // The camera is kept by pointer and read again at later updates, so it must stay alive until
    // another one or null is set.
    m_camera = camera;
    UpdateListener();
}

void eManager::UpdateListener()
{
    if (snd_disable.value != 0 || !m_camera)
        return;
    // Looking down, the listener moves from near the eye towards the target.
    constexpr float kHalfPi = 1.57079633f;
    const float pitch = std::clamp(m_camera->GetPitch(), 0.0f, kHalfPi);
    // A level or upward view gives 0.1, a pitch of 45 degrees 0.5 and a view straight down 0.9 of
    // the way from eye to target.
    const float blend = 0.1f + 0.8f * (pitch / kHalfPi);
    const Vector3 eye = m_camera->GetEye();
    m_listener = eye + blend * (m_camera->GetTarget() - eye);
    Vector3 forward = m_camera->GetForward();
    // The forward vector is laid flat so that it stands at right angles to the fixed up vector (0,
    // 0, 1).
    forward.z = 0.0f;
    Vector3::Normalize(forward, 1.0f);
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    system.SetListener3DOrientation(m_driver, forward.x, forward.y, forward.z, 0.0f, 0.0f, 1.0f);
    system.SetListener3DPosition(m_driver, m_listener.x, m_listener.y, m_listener.z);
}

// ---- events ------------------------------------------------------------------------

void eManager::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case EventSceneDestroy:
        StopAll();
        break;
    case EventSceneLoaded:
        m_nextAudibilityRefresh = 0;
        break;
    case EventQuant:
        UpdateSignals();
        ScheduleVoices();
        break;
    case EventPause:
        // The event carries the wanted state in b: nonzero pauses.
        Pause(message.b != 0);
        break;
    default:
        break;
    }
}

// ---- "sound.set" -------------------------------------------------------------------

void eManager::ReadSoundSet()
{
    // Voices and cache records point into the folders about to go.
    StopAll();
    UnloadBuffers();
    m_loudnesses.clear();
    m_defaultLoudness = -1;
    // Loaded folders hold distances copied from the old presets; GetFolder reads them again when
    // they are next asked for.
    m_folders.clear();
    // A reading after a mod change owes nothing to the files read before.
    std::fill(std::begin(m_share), std::end(m_share), kInitialShare);
    std::fill(std::begin(m_limit), std::end(m_limit), kInitialLimit);
    eSDLReader reader("/sound/sound.set", "sound");
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string block = reader.ReadIdentifier(true);
        if (block == "percent")
            ReadPercentBlock(reader);
        else if (block == "loudness")
            ReadLoudnessBlock(reader);
        else
            reader.RaiseError("eDeviceSoundManager", 130, "unexpected token");
        reader.ReadBlockEnd();
    }
}

void eManager::ReadPercentBlock(eSDLReader& reader)
{
    // A tag that names none of the four known channels sets the values of channel 4.
    const int channel = ChannelFromTag(eTag(reader.ReadString()));
    // A share written as 30 is stored as 0.3. The limit after it is optional, and without it the
    // channel keeps the limit it had.
    m_share[channel] = reader.ReadFloat() * 0.01f;
    if (reader.Peek(SDL::kNumber))
        m_limit[channel] = reader.ReadInteger();
}

void eManager::ReadLoudnessBlock(eSDLReader& reader)
{
    const std::string name = reader.ReadString();
    eLoudness* loudness = nullptr;
    // A name read before is overwritten in place, ignoring case, so names stay unique and the
    // index of the default preset stays right. A repeated block without a priority keeps the
    // earlier one.
    for (eLoudness& entry : m_loudnesses)
        if (Core::AnsiEqualNoCase(entry.name.c_str(), name.c_str()))
            loudness = &entry;
    if (!loudness) {
        m_loudnesses.push_back(eLoudness());
        loudness = &m_loudnesses.back();
        loudness->name = name;
        if (Core::AnsiEqualNoCase(name.c_str(), "default"))
            m_defaultLoudness = int(m_loudnesses.size()) - 1;
    }
    // Metres become world units here: 5 is stored as 100.
    loudness->minDistance = reader.ReadFloat() * kUnitsPerMetre;
    loudness->maxDistance = reader.ReadFloat() * kUnitsPerMetre;
    if (reader.Peek(SDL::kInteger))
        loudness->priority = reader.ReadInteger();
}

// The pointer leads into the vector and is good only until "sound.set" is read again; callers copy
// the values. With fallback the result is null only if no default preset was read.
const eLoudness* eManager::FindLoudness(const std::string& name, bool fallback) const
{
    for (const eLoudness& entry : m_loudnesses)
        if (Core::AnsiEqualNoCase(entry.name.c_str(), name.c_str()))
            return &entry;
    if (fallback && m_defaultLoudness >= 0)
        return &m_loudnesses[size_t(m_defaultLoudness)];
    return nullptr;
}

// ---- folders and the buffer cache -------------------------------------------------

eSoundFolder& eManager::GetFolder(const std::string& name)
{
    eSoundFolder* parent = nullptr;
    if (!name.empty()) {
        std::string parentName = IO::SplitPath(name, IO::SPLIT_FOLDER);
        if (!parentName.empty() && parentName.back() == '/')
            parentName.pop_back();
        // The parent is loaded first, since Load copies its settings. "steps/wood" asks for
        // "steps", which asks for the empty name, the root, where the recursion ends.
        parent = &GetFolder(parentName);
    }
    auto found = m_folders.find(name);
    if (found != m_folders.end())
        return found->second;
    // The folder is loaded in its place in the map, because its file records store its address;
    // loading a local object and copying it in would leave them pointing at the wrong one.
    eSoundFolder& folder = m_folders[name];
    folder.Load(name, parent);
    return folder;
}

// Callers get an index rather than a pointer, as the vector may move its records when it grows.
// Indices hold until UnloadBuffers.
int eManager::FindOrCreateCachedBuffer(const std::string& path, eSoundFolder& folder)
{
    auto found = m_cacheIndex.find(path);
    if (found != m_cacheIndex.end())
        return found->second;
    eCachedBuffer record;
    record.folder = &folder;
    // The cast relies on the path ending in ".wav", the kind for which MakeBuffer is registered.
    // With sound disabled the record is still made, but without a buffer.
    if (snd_disable.value == 0)
        record.buffer = eRefPtr<eBuffer>::Adopt(static_cast<eBuffer*>(eResource::Create(path)));
    m_cache.push_back(std::move(record));
    const int index = int(m_cache.size()) - 1;
    m_cacheIndex.emplace(path, index);
    return index;
}

void eManager::UnloadBuffers()
{
    for (eCachedBuffer& record : m_cache) {
        // The sound is dropped explicitly, so the buffer is emptied even if someone else still
        // holds a reference to it. Voices keep playing from their own reference to the file.
        if (record.buffer)
            record.buffer->ReleaseSound();
        record.buffer.Reset();
    }
    m_cache.clear();
    m_cacheIndex.clear();
}

// ---- restart, speakers, adapter ------------------------------------------------

void AddRestartHooks(const eRestartHooks& hooks)
{
    // Adding the same pair twice has no effect; two entries are equal only if both functions
    // match.
    for (const eRestartHooks& added : g_restartHooks)
        if (added.closeStreams == hooks.closeStreams && added.reopenStreams == hooks.reopenStreams)
            return;
    g_restartHooks.push_back(hooks);
}

void Restart()
{
    // With a driver open, CloseDriver calls the closing hooks a second time, so they must accept
    // streams that are already closed.
    CloseRestartHooks();
    GetManager().ApplySettings();
    // A copy: what reopens may add its hooks again.
    const std::vector<eRestartHooks> hooks = g_restartHooks;
    // The reopening hooks also run when ApplySettings gave up, so they must cope with having no
    // driver.
    for (const eRestartHooks& h : hooks)
        if (h.reopenStreams)
            h.reopenStreams();
}

int GetSpeakerConfigCount()
{
    return int(std::size(kSpeakerConfigs));
}

const char* GetSpeakerConfigName(int index)
{
    return index >= 0 && index < GetSpeakerConfigCount() ? kSpeakerConfigs[index].name : "";
}

// Case is ignored. An unknown name gives 0, the system's own setting, so SpeakerConfigValue can
// use the result as an index unchecked.
int FindSpeakerConfig(const std::string& name)
{
    for (int i = 0; i < GetSpeakerConfigCount(); ++i)
        if (Core::AnsiEqualNoCase(kSpeakerConfigs[i].name, name.c_str()))
            return i;
    return 0;
}

int SpeakerConfigValue(const std::string& name)
{
    return kSpeakerConfigs[FindSpeakerConfig(name)].spec;
}

std::string GetAdapterDescription()
{
    if (Platform::Audio::eDriver* driver = GetDigitalDriver())
        return GetSoundSystem().DigitalConfiguration(driver);
    return Lang::GetText("options/audio/adapter_failed");
}

// ---- file callbacks ---------------------------------------------------------------

void* FileOpen(const char* name)
{
    std::unique_ptr<IO::eStream> source = IO::Repository::Open(name ? name : "", IO::STREAM_READ | IO::STREAM_THROW);
    if (!source)
        return nullptr;
    auto* memory = new IO::eMemoryStream(256);
    // The whole file is copied into memory, so later seeks and reads no longer need the source,
    // which closes on return. The copy leaves the position at the end, hence the rewind. The
    // stream belongs to the caller until FileClose.
    IO::CopyStream(*memory, *source);
    memory->Seek(0, IO::SEEK_FROM_START);
    return memory;
}

void FileClose(void* file)
{
    delete static_cast<IO::eMemoryStream*>(file);
}

long FileSeek(void* file, long offset, int origin)
{
    // Offsets as fseek takes them (negative before the end); a target outside
    // the file stops at its nearest end instead of failing the stream.
    auto* stream = static_cast<IO::eMemoryStream*>(file);
    const int64_t size = int64_t(stream->Size());
    int64_t target = offset;
    if (origin == IO::SEEK_RELATIVE)
        target += int64_t(stream->Tell());
    else if (origin == IO::SEEK_FROM_END)
        target += size;
    // In a file of 1000 bytes, -100 from the end gives 900, while 50 past the end stops at 1000.
    // The position returned is the one really reached.
    target = std::clamp<int64_t>(target, 0, size);
    stream->Seek(target, IO::SEEK_FROM_START);
    return long(stream->Tell());
}

unsigned long FileRead(void* file, void* buffer, unsigned long bytes)
{
    auto* stream = static_cast<IO::eMemoryStream*>(file);
    // Asking for 512 bytes with 300 left reads and returns 300; at the end the result is 0.
    const unsigned long count = std::min<unsigned long>(bytes, (unsigned long)stream->Remaining());
    stream->Read(buffer, count);
    return count;
}

// ---- registration ------------------------------------------------------------------

void RegisterSoundVariables()
{
    snd_disable.Register();
    snd_rolloff.Register();
    RegisterBufferVariables();
    RegisterPlaybackVariables();
    // Needed before the first folder with a "folder.set" is loaded, as ReadSettings knows its
    // blocks by these keywords.
    RegisterFolderKeywords();
}

void ReleaseSoundModule()
{
    // The manager goes first, so no folder is left that could still be loaded once the keywords
    // are gone.
    ResetManager();
    ReleaseFolderKeywords();
}

} // namespace Device::Sound
