/*
 * Plays music and narration as named streams held in the reusable slots of one manager. Play
 * resolves a name to a repository file, takes the slot already holding it or opens a free one, and
 * starts it; the quant-start event then advances fades and reports streams that ended. An empty
 * name marks a slot as free. Saving writes the playing records, and loading opens them but leaves
 * them waiting until the scene-loaded event resumes them. A restart of the sound system goes
 * through the same resume step, after closing the streams and noting their positions.
 */
#include "device/eDeviceMedia.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eDDAParameter.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "device/eDeviceSoundManager.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/audio/eSoundSystem.h"
#include "scene/eSceneMusic.h"
#include "scene/eSceneState.h"

#include <cmath>
#include <memory>

namespace Device::Media {

Core::eConsoleVarInt s_mediaDisabled("s_mediaDisabled", 0,
                                     "not 0: music and narration neither play nor stop nor update");

namespace {

using Platform::Audio::GetSoundSystem;

std::unique_ptr<eManager> g_manager;
StopAllListener g_stopAllListener = nullptr;

// The receiver finds the slot index in b; -1 stands for a play that did not come about.
void SendFinished(int index)
{
    eEventMessage message(EventMediaFinished);
    message.b = index;
    message.Send();
}

bool IsMediaExtension(const std::string& extension)
{
    // The comparison is exact: lower case, with the dot.
    return extension == ".mp3" || extension == ".wav";
}

// A channel from a script or a saved game outside 0..2 would index past the
// volumes: it is told and played on the game music channel.
int CheckedChannel(int channel)
{
    if (channel >= 0 && channel < ChannelCount)
        return channel;
    Core::LogWarning("eDeviceMedia", __LINE__,
                     Core::format("MediaManager: channel %1% is not 0, 1 or 2; channel 0 plays it") % channel);
    return 0;
}

void CloseStreamsForRestart()
{
    if (g_manager)
        g_manager->SuspendAll();
}

void ReopenStreamsAfterRestart()
{
    if (g_manager)
        g_manager->ResumeAll();
}

void InstallRestartHooks()
{
    Sound::eRestartHooks hooks;
    hooks.closeStreams = &CloseStreamsForRestart;
    hooks.reopenStreams = &ReopenStreamsAfterRestart;
    Sound::AddRestartHooks(hooks);
}

void SaveMusicBlock(eSDLWriter& writer)
{
    GetManager().SaveAll(writer);
}

void LoadMusicBlock(eSDLReader& reader)
{
    GetManager().LoadAll(reader);
}

} // namespace

// ---- one stream ------------------------------------------------------------------------

bool eStream::Open(const std::string& file)
{
    if (!IO::Repository::Exists(file)) {
        Core::LogWarning("eDeviceMedia", 92, Core::format("MediaManager: file not exist \"%1%\"") % file);
        return false;
    }
    // The name is set before the remaining tests and cleared again when they fail, because
    // OpenFree takes a record with an empty name for a free one.
    name = file;
    if (!IsMediaExtension(IO::SplitPath(file, IO::SPLIT_EXTENSION))) {
        name.clear();
        return false;
    }
    Platform::Audio::eDriver* driver = Sound::GetDigitalDriver();
    // Without a driver the open fails silently; the warning is for a driver that refuses the file.
    if (driver) {
        InstallRestartHooks();
        stream = GetSoundSystem().OpenStream(driver, file.c_str());
        if (!stream)
            Core::LogWarning("eDeviceMedia", __LINE__,
                             Core::format("MediaManager: cannot play \"%1%\": %2%") % file %
                                 GetSoundSystem().LastError());
    }
    // A record that did not open stays free, so the next play of the same
    // file tries again instead of finding a record that can never end.
    if (!stream)
        name.clear();
    return stream != nullptr;
}

void eStream::Rewind()
{
    if (stream)
        GetSoundSystem().SetStreamPosition(stream, 0);
}

void eStream::Start(int newChannel, bool newLoop, float fadeTime)
{
    channel = CheckedChannel(newChannel);
    loop = newLoop ? 1 : 0;
    // Only an unlooped play begins again at the start and from silence. A looped one keeps its
    // position and volume, so music asked for again while fading out at 0.4 rises from 0.4.
    if (!loop) {
        Rewind();
        volume = 0.0f;
    }
    if (!stream)
        return;
    // A record already playing or fading is running, so it is not started a second time.
    if (!playing && !IsFading()) {
        GetSoundSystem().SetStreamLoopCount(stream, loop ? 0 : 1);
        GetSoundSystem().StartStream(stream);
    }
    if (fadeTime == 0.0f) {
        SetVolume(1.0f);
        fadeSpeed = 0.0f;
    } else {
        // Fade times are seconds, the speed is volume per millisecond: 2 seconds give 1/2000, so a
        // quant of 20 ms would add 0.01.
        fadeSpeed = 1.0f / (fadeTime * 1000.0f);
        // Sends the current volume out again, since the channel, and with it the channel volume,
        // may have changed.
        SetVolume(volume);
    }
    playing = 1;
}

void eStream::SetVolume(float value)
{
    // The stored volume is free of the channel's factor, which enters only the level sent out: 0.5
    // on a channel at 0.8 sounds at 0.4. That lets SetChannelVolume recompute the level from the
    // record.
    volume = value;
    if (stream) {
        const float level = value * m_owner->GetChannelVolume(channel);
        GetSoundSystem().SetStreamVolumeLevels(stream, level, level);
    }
}

void eStream::FadeOut(float time)
{
    // Cleared at once, even for a slow fade: from here on the record is no longer saved and counts
    // as idle for CloseIdle, though it can still be heard.
    playing = 0;
    loop = 0;
    if (time == 0.0f) {
        fadeSpeed = 0.0f;
        if (stream) {
            // Paused, not closed: the record keeps its name and stream, so a later play of the
            // file finds it through FindByName.
            GetSoundSystem().PauseStream(stream, true);
            SetVolume(0.0f);
        }
    } else {
        fadeSpeed = -1.0f / (time * 1000.0f);
    }
}

// True means the record has just ended and UpdateAll must report it; a finished fade-in returns
// false.
bool eStream::Update()
{
    if (!stream || (!playing && !IsFading()))
        return false;
    // Checked before the fade, so a file that runs out during one ends here. FadeOut(0) clears
    // playing and the fade speed, which keeps the next update from reporting the same end again.
    if (!loop && GetSoundSystem().StreamStatus(stream) == Platform::Audio::SampleDone) {
        FadeOut(0.0f);
        return true;
    }
    if (!IsFading())
        return false;
    // Single precision throughout: a two-second fade reaches 1 on its 101st quant.
    const float next = volume + float(eQuantControl::Instance().GetQuantPeriod()) * fadeSpeed;
    if (fadeSpeed > 0.0f && next >= 1.0f) {
        fadeSpeed = 0.0f;
        SetVolume(1.0f);
        return false;
    }
    // With volume 0.005, speed -0.0005 and a 20 ms period, next is -0.005: the fade is over and
    // the record ends instead of taking a negative volume.
    if (fadeSpeed < 0.0f && next <= 0.0f) {
        volume = 0.0f;
        fadeSpeed = 0.0f;
        FadeOut(0.0f);
        return true;
    }
    SetVolume(next);
    return false;
}

void eStream::Suspend()
{
    if (!stream)
        return;
    // The position has to be read while the stream is open; Resume and Position use the saved
    // value afterwards.
    savedPosition = GetSoundSystem().StreamPosition(stream);
    resumePending = true;
    GetSoundSystem().CloseStream(stream);
    stream = nullptr;
}

bool eStream::Resume()
{
    resumePending = false;
    if (!stream) {
        // A copy is needed because Open clears name when it fails, and passing name itself would
        // clear the argument too.
        const std::string file = name;
        if (!Open(file)) {
            name = file; // Close acts on named records
            Close();
            return false;
        }
    }
    // Position, loop count and volume are set before the start, so nothing is heard from the wrong
    // place or at the wrong level. A record from a saved game arrives here with its stream already
    // open.
    Platform::Audio::eSoundSystem& system = GetSoundSystem();
    system.SetStreamPosition(stream, savedPosition);
    system.SetStreamLoopCount(stream, loop ? 0 : 1);
    SetVolume(volume);
    // A record that stood paused (faded out, or at the end of its file)
    // stays so: starting it would play it on and end it a second time.
    if (!playing && !IsFading())
        return true;
    system.StartStream(stream);
    // A fade-out goes on being heard but stays stopped (and unsaved); a
    // record read from a saved game fades in and plays.
    if (fadeSpeed > 0.0f)
        playing = 1;
    return true;
}

void eStream::Close()
{
    // A free record has nothing to release, which lets CloseAll and CloseIdle run over the slots
    // without checking.
    if (name.empty())
        return;
    volume = 0.0f;
    fadeSpeed = 0.0f;
    loop = 0;
    playing = 0;
    name.clear();
    if (stream)
        GetSoundSystem().CloseStream(stream);
    stream = nullptr;
    savedPosition = 0;
    resumePending = false;
}

int32_t eStream::Position() const
{
    // While suspended the stream is gone, so a save made then writes the position noted by
    // Suspend.
    return stream ? GetSoundSystem().StreamPosition(stream) : savedPosition;
}

void eStream::Read(eSDLReader& reader)
{
    // Follows the order of Write, except for the name, which LoadAll has consumed to open the
    // file.
    loop = reader.ReadOptionalBool() ? 1 : 0;
    channel = CheckedChannel(reader.ReadInteger());
    volume = reader.ReadFloat();
    fadeSpeed = reader.ReadFloat();
    const int32_t position = reader.ReadInteger();
    // The saved volume is read only to get past it; a loaded record starts silent and fades in.
    volume = 0.0f;
    savedPosition = position;
    resumePending = true;
    // A record saved at steady volume has speed 0 and would stay silent, so it is given a fade;
    // one saved during a fade-in keeps its own speed.
    if (std::fabs(fadeSpeed) < 0.00001f)
        fadeSpeed = 1.0f / 2000.0f; // a two-second fade-in
}

void eStream::Write(eSDLWriter& writer) const
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteString(name);
    writer.WriteInteger(loop ? 1 : 0);
    writer.WriteInteger(channel);
    writer.WriteFloat(volume);
    writer.WriteFloat(fadeSpeed);
    writer.WriteInteger(Position());
    writer.Apply(eSDLWriter::BlockEndLine);
}

// ---- the manager -----------------------------------------------------------------------

eManager::~eManager()
{
    for (int id : {EventSceneDestroyLate, EventSceneDestroyEarly, EventQuantStart, EventSceneLoaded})
        Subscribe(id, false);
}

void eManager::Init()
{
    // With media disabled at this point the manager subscribes to no events, so clearing the
    // variable later does not by itself start the updates.
    if (s_mediaDisabled.value != 0)
        return;
    for (int id : {EventSceneDestroyLate, EventSceneDestroyEarly, EventQuantStart, EventSceneLoaded})
        Subscribe(id);
    m_initialised = true;
    InstallRestartHooks();
    ReadVolumes();
}

void eManager::Shutdown()
{
    for (int id : {EventSceneDestroyLate, EventSceneDestroyEarly, EventQuantStart, EventSceneLoaded})
        Subscribe(id, false);
    m_initialised = false;
    CloseAll();
}

void eManager::ReadVolumes()
{
    DDA::eServer& options = Sound::Options();
    // The options hold percentages: 80 becomes 0.8.
    SetChannelVolume(1, DDA::eParameter<float>(options, "sound/volume/narrator").GetFloat() * 0.01f);
    SetChannelVolume(0, DDA::eParameter<float>(options, "sound/volume/game_music").GetFloat() * 0.01f);
    SetChannelVolume(2, DDA::eParameter<float>(options, "sound/volume/interface").GetFloat() * 0.01f);
}

void eManager::SetChannelVolume(int channel, float value)
{
    if (channel < 0 || channel >= ChannelCount)
        return;
    m_volume[channel] = value;
    // Playing records get the new level at once; one fading out picks it up at its next step in
    // Update.
    for (eStream& record : m_streams)
        if (record.playing && record.channel == channel)
            record.SetVolume(record.volume);
}

float eManager::GetChannelVolume(int channel) const
{
    // An unknown channel reads as silent instead of indexing outside the array.
    return channel >= 0 && channel < ChannelCount ? m_volume[channel] : 0.0f;
}

std::string eManager::FindMediaFile(const std::string& name) const
{
    // No warning here: an empty name is how Stop asks for everything.
    if (name.empty())
        return std::string();
    // The extension is dropped before the search, so a request for "theme.wav" is also met by
    // "theme.mp3". If several files match, the last one found wins.
    const std::string base = IO::RepositoryKey(IO::SplitPath(name, IO::SPLIT_WITHOUT_EXTENSION));
    std::string result;
    for (IO::eFileFinder finder(IO::MakeResourceName(base), ""); finder.IsFound(); finder.Next()) {
        const std::string& key = finder.GetKey();
        if (IsMediaExtension(IO::SplitPath(key, IO::SPLIT_EXTENSION)) &&
            IO::SplitPath(key, IO::SPLIT_WITHOUT_EXTENSION) == base)
            result = finder.GetName();
    }
    if (result.empty())
        Core::LogWarning("eDeviceMedia", 386, Core::format("Media file \"%1%\" not found") % name);
    return result;
}

int eManager::FindByName(const std::string& file) const
{
    for (const eStream& record : m_streams)
        if (!record.name.empty() && record.name == file)
            return record.index;
    return -1;
}

int eManager::OpenFree(const std::string& file)
{
    size_t slot = 0;
    while (slot < m_streams.size() && !m_streams[slot].name.empty())
        ++slot;
    // Slots are reused or appended, not erased, so an index handed to a caller keeps meaning the
    // same slot.
    if (slot == m_streams.size()) {
        m_streams.emplace_back();
        m_streams.back().index = int32_t(slot);
    }
    eStream& record = m_streams[slot];
    // Set before the record can be started, because SetVolume asks the owner for the channel
    // volume.
    record.m_owner = this;
    return record.Open(file) ? int(slot) : -1;
}

int eManager::Play(const std::string& name, int channel, float fadeTime, bool loop)
{
    const std::string file = FindMediaFile(name);
    if (file.empty())
        return -1;
    // A record that has faded out but kept its name is found as well and started again without
    // opening the file anew.
    int index = FindByName(file);
    if (index < 0) {
        index = OpenFree(file);
        if (index < 0)
            return -1;
    }
    eStream& record = m_streams[size_t(index)];
    if (!record.name.empty())
        record.Start(channel, loop, fadeTime);
    return index;
}

void eManager::Stop(const std::string& name, float fadeTime)
{
    if (m_streams.empty())
        return;
    const std::string file = FindMediaFile(name);
    for (eStream& record : m_streams) {
        // With an empty file name no record is skipped, which makes the stop apply to all.
        if (!file.empty() && record.name != file)
            continue;
        // A record already fading out is included, so a stop with time 0 cuts a slow fade short.
        if (record.playing || record.IsFading())
            record.FadeOut(fadeTime);
    }
}

void eManager::UpdateAll()
{
    // Last to first; a receiver of event 114 may play, which only appends.
    for (size_t i = m_streams.size(); i-- > 0;) {
        // The slot is looked up by index each time and no reference is kept, since a receiver's
        // play may append to the container.
        if (m_streams[i].name.empty())
            continue;
        if (m_streams[i].Update())
            SendFinished(m_streams[i].index);
    }
}

void eManager::SuspendAll()
{
    // Paused records are suspended too; Resume opens them again but does not start them.
    for (eStream& record : m_streams)
        record.Suspend();
}

void eManager::ResumeAll()
{
    for (eStream& record : m_streams)
        if (record.resumePending)
            record.Resume();
}

// Records fading out have playing at 0, so they are cut off here along with the paused ones.
void eManager::CloseIdle()
{
    for (eStream& record : m_streams)
        if (!record.playing)
            record.Close();
}

void eManager::CloseAll()
{
    for (eStream& record : m_streams)
        record.Close();
}

void eManager::SaveAll(eSDLWriter& writer) const
{
    // Fade-outs are left out, so music that was being stopped does not return with the load.
    for (const eStream& record : m_streams)
        if (record.playing)
            record.Write(writer);
}

void eManager::LoadAll(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string file = reader.ReadString();
        const int index = OpenFree(file);
        if (index < 0) {
            // Only the name has been read; the rest of the block must be passed over for the loop
            // to meet the next one.
            reader.SkipBlock(false);
            continue;
        }
        // This only marks the record as pending; sound begins when EventSceneLoaded calls
        // ResumeAll.
        m_streams[size_t(index)].Read(reader);
        reader.ReadBlockEnd();
    }
}

void eManager::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case EventSceneDestroyLate:
        if (Scene::HasGameControl())
            CloseIdle();
        break;
    case EventSceneLoaded:
        ResumeAll();
        break;
    case EventSceneDestroyEarly:
        // Goes through the free function, not the member, so that the disabling variable is
        // respected and the stop-all listener is told.
        Media::Stop(std::string(), 0.0f);
        break;
    case EventQuantStart:
        UpdateAll();
        break;
    default:
        break;
    }
}

// ---- free functions --------------------------------------------------------------------

eManager& GetManager()
{
    if (!g_manager)
        g_manager = std::make_unique<eManager>();
    return *g_manager;
}

void ResetManager()
{
    if (g_manager) {
        // Runs while the global pointer still holds the manager, since GetManager would otherwise
        // make a second one. A manager created after the reset has to be initialised again.
        g_manager->Shutdown();
        g_manager.reset();
    }
}

int Play(const std::string& name, int channel, float fadeTime, bool loop)
{
    // A play that fails or is disabled still sends the finished event, so a script waiting for it
    // is not left hanging.
    const int index = s_mediaDisabled.value != 0 ? -1 : GetManager().Play(name, channel, fadeTime, loop);
    if (index < 0)
        SendFinished(-1);
    return index;
}

void Stop(const std::string& name, float fadeTime)
{
    if (s_mediaDisabled.value != 0)
        return;
    GetManager().Stop(name, fadeTime);
    // Told only when everything is stopped, not for a single name; true means at once, false means
    // with a fade.
    if (name.empty() && g_stopAllListener)
        g_stopAllListener(fadeTime == 0.0f);
}

void SetStopAllListener(StopAllListener listener)
{
    g_stopAllListener = listener;
}

void RegisterMediaModule()
{
    s_mediaDisabled.Register();
    Scene::eMusicBlockHandlers handlers;
    handlers.save = &SaveMusicBlock;
    handlers.load = &LoadMusicBlock;
    Scene::SetMusicBlockHandlers(handlers);
}

void ReleaseMediaModule()
{
    ResetManager();
    // Empty handlers take the place of SaveMusicBlock and LoadMusicBlock, which would create a new
    // manager through GetManager if called after the release.
    Scene::SetMusicBlockHandlers(Scene::eMusicBlockHandlers());
    g_stopAllListener = nullptr;
}

} // namespace Device::Media
