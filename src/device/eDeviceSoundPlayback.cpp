/*
 * Plays sounds through a table of voices that are addressed by handles, and decides in each quant
 * which 3-D voices may sound. Play resolves a name to a folder and file, takes a voice slot,
 * copies the cached buffer into it and sets its state bits. A 2-D voice starts at once, while a
 * 3-D voice is marked Pending and waits for ScheduleVoices, which ranks the candidates, shares out
 * the channel quotas and starts or stops buffers. Stop merely deactivates a voice, and its slot is
 * reclaimed by a later ScheduleVoices. UpdateSignals runs beside this and repeats the folder
 * signals of looping voices by game time.
 */
#include "device/eDeviceSoundPlayback.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "device/eDeviceSoundManager.h"
#include "io/eResourceName.h"
#include "scene/eSceneAudibility.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Device::Sound {

namespace {

// At 0.5 a one-shot that is 60 percent through competes with priority 0, whatever its folder's
// priority.
Core::eConsoleVarFloat snd_cutoffPart("snd_cutoffPart", 0.5f,
                                      "part played after which a one-shot 3-D sound has priority 0");
Core::eConsoleVarFloat snd_keepTime("snd_keepTime", 200.0f,
                                    "milliseconds a started one-shot 3-D sound keeps its handle against newer ones");
// Zero or less turns the spacing test off, since no absolute difference is below it; the limit of
// two voices per file stays.
Core::eConsoleVarInt snd_antiReverbThreshold("snd_antiReverbThreshold", 100,
                                             "milliseconds: voices of one file this close are not admitted together");

// The low half of a handle is the slot index, the high half the generation in which the slot was
// handed out.
constexpr uint32_t kIndexMask = 0xFFFF;
constexpr size_t kMaxVoices = 0x10000; // the index has 16 bits

uint32_t Generation(SoundHandle handle) { return uint32_t(handle) >> 16; }
// The next time of a periodic signal; one past the clock's end waits there.
int32_t NextSignalTime(int32_t now, float period)
{
    // The sum is taken in 64 bits because a 32-bit one could overflow before std::min had a chance
    // to cap it.
    const int64_t next = int64_t(now) + int64_t(SecondsToMs(period));
    return int32_t(std::min<int64_t>(next, std::numeric_limits<int32_t>::max()));
}

// The generation counter wraps: "older" is told in sequence-number arithmetic.
bool OlderGeneration(SoundHandle a, SoundHandle b)
{
    // The difference is cut to 16 bits and read as signed: generation 0xFFFF against 1 gives
    // 0xFFFE, which is -2, so 0xFFFF counts as older. This holds while the two are less than 32768
    // allocations apart.
    return int16_t(uint16_t(Generation(a) - Generation(b))) < 0;
}

} // namespace

// ---- voices -------------------------------------------------------------------------

void eVoice::SetVolume(float volume)
{
    // The unscaled volume is kept apart, because the raw volume of a 3-D voice also carries the
    // audibility at its position.
    nominalVolume = volume;
    if (!buffer.Is2D() && file)
        volume *= Scene::GetAudibility(buffer.GetPosition(), file->folder->minDistance, file->folder->maxDistance);
    buffer.SetRawVolume(volume);
}

// InUse, the handle and a Paused bit survive this, so the handle can still be found until the
// voice is freed. Without the Loop bit, the end of a pause does not restart the voice.
void eVoice::Deactivate()
{
    buffer.Stop();
    bits &= uint8_t(~(Active | Loop | Pending));
    nominalVolume = 0.0f;
}

// Leaves the InUse bit alone; FreeVoice drops it before calling here.
void eVoice::Clear()
{
    Deactivate();
    handle = NoSound;
    buffer.ReleaseSound();
}

void eManager::eIndexRing::Push(int index)
{
    if (m_count == m_items.size()) {
        // Growing also unrolls the ring so that the oldest entry lands at 0. With 8 items and the
        // head at 3, slots 3 to 7 and then 0 to 2 become 0 to 7, and the new index goes to slot 8.
        std::vector<int> grown(m_items.size() * 2);
        for (size_t i = 0; i < m_count; ++i)
            grown[i] = m_items[(m_head + i) % m_items.size()];
        m_items.swap(grown);
        m_head = 0;
    }
    m_items[(m_head + m_count) % m_items.size()] = index;
    ++m_count;
}

// The ring must not be empty, which the caller checks first. The slot freed longest ago comes out
// first.
int eManager::eIndexRing::Pop()
{
    const int index = m_items[m_head];
    m_head = (m_head + 1) % m_items.size();
    --m_count;
    return index;
}

// Reuses a freed slot before growing the table, and returns null once all 65536 indices are taken.
// Growing a deque at its end leaves existing voices at their addresses, so references to them stay
// valid.
eVoice* eManager::AllocateVoice()
{
    int index;
    if (!m_freeVoices.IsEmpty()) {
        index = m_freeVoices.Pop();
    } else {
        if (m_voices.size() >= kMaxVoices)
            return nullptr;
        index = int(m_voices.size());
        m_voices.emplace_back(index);
    }
    eVoice& voice = m_voices[size_t(index)];
    // Slot 3 in generation 2 gives 0x00020003. The counter advances with every allocation, so a
    // reused slot gets a different handle and its former one no longer matches.
    SoundHandle handle = SoundHandle(uint32_t(index) | uint32_t(m_generation) << 16);
    ++m_generation;
    // The last index of generation 0xFFFF would spell "no sound".
    if (handle == NoSound)
        handle = SoundHandle(uint32_t(index) | uint32_t(m_generation++) << 16);
    voice.bits |= eVoice::InUse;
    voice.handle = handle;
    return &voice;
}

// Returns null for a stale handle: the index may lie past the table after StopAll, the slot may
// carry a newer handle, or it may be free.
eVoice* eManager::FindVoice(SoundHandle handle)
{
    if (handle == NoSound)
        return nullptr;
    const size_t index = uint32_t(handle) & kIndexMask;
    if (index >= m_voices.size())
        return nullptr;
    eVoice& voice = m_voices[index];
    if (voice.handle != handle || !(voice.bits & eVoice::InUse))
        return nullptr;
    return &voice;
}

void eManager::FreeVoice(eVoice& voice)
{
    // A second call for the same voice must stop here; otherwise its index would enter the ring
    // twice and two sounds would share one slot.
    if (!(voice.bits & eVoice::InUse))
        return;
    // Signals are matched by handle, so they have to go before Clear resets it to NoSound.
    RemoveSignal(voice);
    m_freeVoices.Push(voice.Index());
    voice.bits &= uint8_t(~eVoice::InUse);
    voice.Clear();
}

void eManager::FreeVoiceByHandle(SoundHandle handle)
{
    if (eVoice* voice = FindVoice(handle))
        FreeVoice(*voice);
}

void eManager::RemoveSignal(eVoice& voice)
{
    m_signals.erase(std::remove_if(m_signals.begin(), m_signals.end(),
                                   [&](const ePeriodicSignal& s) { return s.handle == voice.handle; }),
                    m_signals.end());
}

// ---- playing --------------------------------------------------------------------------

void eManager::EmitSignal(const eSoundFolder& folder, const Vector3& position, SoftLinkable* owner,
                          SoftLinkable* extra) const
{
    folder.signal.Emit(owner, position, extra);
}

SoundHandle eManager::Play(const std::string& name, SoftLinkable* owner, int flags, const Vector3& position,
                           SoftLinkable* extra, int32_t signalAt)
{
    std::string folderName = name;
    std::string fileName;
    // For a folder name the file part stays empty, and the choice of the file is left to PickFile.
    if (!IsSoundFolder(name)) {
        folderName = IO::SplitPath(name, IO::SPLIT_FOLDER);
        fileName = IO::SplitPath(name, IO::SPLIT_BASE_NAME);
    }
    eSoundFolder& folder = GetFolder(folderName);
    if (folder.files.empty()) {
        Core::LogWarning("eDeviceSoundManager", 567, Core::format("unknown sound file '%1%'") % name);
        return NoSound;
    }
    eSoundFolder::eFile* file = folder.PickFile(fileName);
    if (!file) {
        Core::LogWarning("eDeviceSoundManager", 573, Core::format("unknown sound file '%1%'") % name);
        return NoSound;
    }
    // This refers into a vector that another cache lookup may grow, so it is used only up to the
    // copy below.
    const eCachedBuffer& cached = m_cache[size_t(FindOrCreateCachedBuffer(file->GetPath(), folder))];

    eVoice* voice = AllocateVoice();
    if (!voice) {
        Core::LogWarning("eDeviceSoundManager", __LINE__, Core::format("no voice left for sound '%1%'") % name);
        return NoSound;
    }
    // Without a buffer the voice is still set up, so handles and folder signals work while sound
    // is disabled.
    if (cached.buffer)
        voice->buffer.CopyFrom(*cached.buffer, 0);
    voice->file = file;
    voice->buffer.SetPosition(position);
    const bool twoD = (flags & Play2DFlag) != 0;
    if (twoD)
        voice->buffer.Set2D(true);
    else
        voice->buffer.SetDistances(folder.minDistance, 0.0f);
    // Comes after the file, the position and the 2-D mode are set, because SetVolume reads all
    // three.
    voice->SetVolume(m_volume[folder.channel]);

    if (flags & PlayStart) {
        // A refused file was warned about once: its voice ends at the next
        // pass, a loop included, instead of waiting for a slot for ever.
        const bool refused = voice->buffer.IsRefused();
        const bool loop = (flags & PlayLoop) != 0 && !refused;
        voice->bits |= eVoice::Active;
        if (loop)
            voice->bits |= eVoice::Loop;
        // With sound disabled neither branch runs: a one-shot is freed by the next ScheduleVoices,
        // while a loop stays alive through its Active and Loop bits.
        if (snd_disable.value == 0 && !refused) {
            if (twoD)
                voice->buffer.Start(loop);
            else
                voice->bits |= eVoice::Pending;
        }
        if (folder.signal.IsSet() && !twoD) {
            const bool resumed = (flags & PlayResumed) != 0;
            // A resumed loop skips the signal that a fresh start emits at once and goes on with
            // its schedule.
            if (!resumed)
                EmitSignal(folder, voice->buffer.GetPosition(), owner, extra);
            if (loop && folder.signalPeriod > 0.0f) {
                ePeriodicSignal record;
                record.handle = voice->handle;
                record.owner = owner;
                record.nextTime =
                    resumed && signalAt != 0 ? signalAt : NextSignalTime(GetGameTime(), folder.signalPeriod);
                m_signals.push_back(record);
            }
        }
    }
    return voice->handle;
}

int32_t eManager::NextSignalAt(SoundHandle handle) const
{
    if (handle == NoSound)
        return 0;
    for (const ePeriodicSignal& record : m_signals)
        if (record.handle == handle)
            return record.nextTime != 0 ? record.nextTime : 1;
    return 0;
}

void eManager::Stop(SoundHandle handle)
{
    eVoice* voice = FindVoice(handle);
    if (!voice)
        return;
    RemoveSignal(*voice);
    // The slot is not freed here; ScheduleVoices finds the voice inactive and frees it, after the
    // pause if it is marked Paused.
    voice->Deactivate();
}

void eManager::SetPosition(SoundHandle handle, const Vector3& position)
{
    if (eVoice* voice = FindVoice(handle))
        voice->buffer.SetPosition(position);
}

void eManager::Preload(const std::string& name)
{
    if (!IsSoundFolder(name)) {
        // Without PlayStart, Play only loads the file into the cache and fills a voice. Freeing
        // that voice leaves the cached buffer, and a NoSound result is ignored.
        FreeVoiceByHandle(Play(name, nullptr, Play2DFlag, Vector3::Zero));
        return;
    }
    const std::string prefix = name.empty() || name.back() == '/' ? name : name + '/';
    // Playing may load more folders, never this one's file list.
    const std::vector<eSoundFolder::eFile>& files = GetFolder(name).files;
    for (size_t i = 0; i < files.size(); ++i)
        FreeVoiceByHandle(Play(prefix + files[i].name, nullptr, Play2DFlag, Vector3::Zero));
}

void eManager::StopAll()
{
    for (eVoice& voice : m_voices)
        FreeVoice(voice);
    m_voices.clear();
    // The ring holds indices into the table just emptied, so it must be cleared with it. The
    // generation counter runs on, which keeps old handles from matching the new voices.
    m_freeVoices.Clear();
}

void eManager::Pause(bool on)
{
    m_paused = on;
    for (eVoice& voice : m_voices) {
        if (on) {
            if (voice.buffer.IsPlaying()) {
                voice.buffer.Stop();
                // The bit keeps ScheduleVoices from freeing a voice that is silent only because of
                // the pause.
                voice.bits |= eVoice::Paused;
            }
        } else if (voice.bits & eVoice::Paused) {
            // Only loops start again; a one-shot cut off by the pause just loses its bit and is
            // freed by the next scheduling pass.
            if (voice.bits & eVoice::Loop)
                voice.buffer.Start(true);
            voice.bits &= uint8_t(~eVoice::Paused);
        }
    }
}

void eManager::SetChannelVolume(int channel, float volume)
{
    if (channel < 0 || channel >= ChannelCount)
        return;
    m_volume[channel] = volume;
    for (size_t i = m_voices.size(); i-- > 0;) {
        eVoice& voice = m_voices[i];
        // Voices of this channel that already exist take the new volume too; SetVolume applies the
        // audibility again for the 3-D ones.
        if ((voice.bits & eVoice::InUse) && voice.file && voice.file->folder->channel == channel)
            voice.SetVolume(volume);
    }
}

// ---- the quant ------------------------------------------------------------------------

void eManager::UpdateSignals()
{
    const int32_t now = GetGameTime();
    for (size_t i = 0; i < m_signals.size(); ++i) {
        ePeriodicSignal& record = m_signals[i];
        if (record.nextTime > now)
            continue;
        eVoice* voice = FindVoice(record.handle);
        if (!voice || !voice->file)
            continue;
        const eSoundFolder& folder = *voice->file->folder;
        // Counted from now, not from the missed time, so a late pass emits once: due at 5000 with
        // a period of 1000 ms, a pass at 7300 sets 8300. The record is updated before the emit,
        // since a receiver that starts a loop could grow the vector and move it.
        record.nextTime = NextSignalTime(now, folder.signalPeriod);
        EmitSignal(folder, voice->buffer.GetPosition(), record.owner.Get(), nullptr);
    }
    // Positions and visibility change while a sound plays, so under fog of war the volumes of
    // playing 3-D voices are refreshed about once a second.
    if (Scene::IsFogOfWarOn() && now >= m_nextAudibilityRefresh) {
        for (size_t i = m_voices.size(); i-- > 0;) {
            eVoice& voice = m_voices[i];
            if ((voice.bits & eVoice::Active) && !voice.buffer.Is2D() && voice.buffer.IsPlaying())
                voice.RefreshVolume();
        }
        m_nextAudibilityRefresh = now + 1000;
    }
}

// Works in three steps: free the finished voices and collect the active 3-D ones, sort these by
// importance, then admit them in that order until the quotas run out. While silent only the
// freeing is done, so pending voices and loops wait unchanged.
void eManager::ScheduleVoices()
{
    const bool silent = snd_disable.value != 0 || m_paused;
    for (size_t i = m_voices.size(); i-- > 0;) {
        eVoice& voice = m_voices[i];
        if (!(voice.bits & eVoice::InUse))
            continue;
        bool sounding = false;
        if ((voice.bits & eVoice::Active) && voice.buffer.HasPlayingFlag()) {
            if (voice.buffer.IsPlaying())
                sounding = true;
            else
                voice.buffer.ClearPlayingFlag();
        }
        // A voice is kept while it sounds, waits for admission, is paused, or is an active loop;
        // everything else has ended.
        if (!sounding && !(voice.bits & (eVoice::Pending | eVoice::Paused)) &&
            !((voice.bits & eVoice::Active) && (voice.bits & eVoice::Loop))) {
            FreeVoice(voice);
            continue;
        }
        if (!(voice.bits & eVoice::Active) || voice.buffer.Is2D() || silent)
            continue;
        const eSoundFolder& folder = *voice.file->folder;
        eCandidate candidate;
        candidate.handle = voice.handle;
        candidate.distance = Vector3::Distance(voice.buffer.GetPosition(), m_listener);
        const uint32_t count = voice.buffer.GetSampleCount();
        const float fraction =
            voice.buffer.GetSample() && count ? float(voice.buffer.GetSamplePosition()) / float(count) : 0.0f;
        // Full weight inside the minimum distance, then a halving per further minimum distance
        // counted from the source: with 10, a distance of 9 gives 1, 10 gives 0.5 and 30 gives
        // 0.125. A zero minimum distance is caught before the division.
        if (candidate.distance < folder.minDistance)
            candidate.factor = 1.0f;
        else if (folder.minDistance == 0.0f)
            candidate.factor = 0.0f;
        else
            candidate.factor = 1.0f / std::pow(2.0f, candidate.distance / folder.minDistance);
        candidate.priority = folder.priority;
        candidate.age = fraction;
        candidate.loop = (voice.bits & eVoice::Loop) != 0;
        // The smaller age wins. With the default settings, a 1000 ms one-shot at 100 ms has age
        // 0.1 and beats one not yet begun (5e37); at 300 ms it has 1e38 and yields to it; at 600
        // ms it falls to priority 0.
        if (!candidate.loop) {
            if (std::fabs(fraction) < 0.00001f)
                candidate.age = 5e37f;
            else if (fraction > snd_cutoffPart.value)
                candidate.priority = 0;
            else if (float(voice.buffer.GetMsPosition()) > snd_keepTime.value)
                candidate.age = 1e38f;
        }
        m_candidates.push_back(candidate);
        // Reset for each candidate's file before the admission loop below starts counting.
        voice.file->admitted = 0;
    }
    if (silent)
        return;

    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const eCandidate& a, const eCandidate& b) {
        if (std::fabs(a.factor - b.factor) > 0.00001f)
            return a.factor > b.factor;
        if (a.priority != b.priority)
            return a.priority > b.priority;
        // As soon as a loop is involved the older handle goes first, so a new sound does not push
        // out an established loop of equal rank.
        if (a.loop || b.loop)
            return OlderGeneration(a.handle, b.handle);
        return a.age < b.age;
    });

    int quota[ChannelCount];
    for (int c = ChannelCount - 1; c >= 0; --c) {
        // With 32 buffers, a share of 0.1 gives 3.2 and a quota of 3, while 0.02 gives 0.64, which
        // is raised to 1. The limit is applied last, so a limit of 0 still silences the channel.
        const float n = float(GetBufferCount()) * m_share[c];
        const float m = n >= 1.0f ? n : 1.0f;
        quota[c] = int(std::min(float(m_limit[c]), m) + 0.5f);
    }

    for (const eCandidate& candidate : m_candidates) {
        eVoice* voice = FindVoice(candidate.handle);
        if (!voice)
            continue;
        eSoundFolder::eFile& file = *voice->file;
        const int channel = file.folder->channel;
        const int ms = voice->buffer.GetMsPosition();
        // At most two voices of one file pass, and they must be apart in playing time: with a
        // threshold of 100, positions 0 and 40 ms clash, while 0 and 150 ms do not.
        bool admit = quota[channel] > 0 && file.admitted < 2;
        for (int k = 0; admit && k < file.admitted; ++k)
            if (std::abs(file.admittedMs[k] - ms) < snd_antiReverbThreshold.value)
                admit = false;
        if (admit) {
            file.admittedMs[file.admitted++] = ms;
            --quota[channel];
            // A voice that is already playing is left to run on; starting it again would interrupt
            // it.
            if (!voice->buffer.HasPlayingFlag())
                voice->buffer.Start((voice->bits & eVoice::Loop) != 0);
            voice->bits &= uint8_t(~eVoice::Pending);
        } else if (!((voice->bits & eVoice::Pending) && (voice->bits & eVoice::Loop))) {
            voice->buffer.Stop();
            if (voice->bits & eVoice::Loop)
                voice->bits |= eVoice::Pending;
            else
                voice->bits &= uint8_t(~eVoice::Pending);
        }
    }
    m_candidates.clear();
}

// ---- the game's calls -----------------------------------------------------------------

SoundHandle Play3D(const std::string& name, const Vector3& position, SoftLinkable* owner, SoftLinkable* extra)
{
    return GetManager().Play(name, owner, PlayStart, position, extra);
}

SoundHandle Play3DLooped(const std::string& name, const Vector3& position, SoftLinkable* owner,
                         SoftLinkable* extra)
{
    return GetManager().Play(name, owner, PlayStart | PlayLoop, position, extra);
}

// Takes up a loop with the time that NextSignalAt gave for it earlier; 0 puts the first signal a
// full period from now.
SoundHandle Resume3DLooped(const std::string& name, const Vector3& position, SoftLinkable* owner,
                           int32_t signalAt)
{
    return GetManager().Play(name, owner, PlayStart | PlayLoop | PlayResumed, position, nullptr, signalAt);
}

int32_t NextSignalAt(SoundHandle handle)
{
    return GetManager().NextSignalAt(handle);
}

bool IsLooping(SoundHandle handle)
{
    const eVoice* voice = GetManager().FindVoice(handle);
    // Tests the bits and not the buffer, so a loop that is paused or waiting for a slot still
    // counts, and a stopped one does not.
    return voice && (voice->bits & eVoice::Active) && (voice->bits & eVoice::Loop);
}

// 2-D sounds have no owner and emit no folder signal; the zero position is only a filler.
SoundHandle Play2D(const std::string& name)
{
    return GetManager().Play(name, nullptr, PlayStart | Play2DFlag, Vector3::Zero);
}

SoundHandle Play2DLooped(const std::string& name)
{
    return GetManager().Play(name, nullptr, PlayStart | PlayLoop | Play2DFlag, Vector3::Zero);
}

void Stop(SoundHandle handle)
{
    GetManager().Stop(handle);
}

void SetPosition(SoundHandle handle, const Vector3& position)
{
    GetManager().SetPosition(handle, position);
}

void Preload(const std::string& name)
{
    GetManager().Preload(name);
}

void RegisterPlaybackVariables()
{
    snd_cutoffPart.Register();
    snd_keepTime.Register();
    snd_antiReverbThreshold.Register();
}

} // namespace Device::Sound
