/*
 * Plays queued voice lines in order, driven by a timer that Update sets again on each run. Push
 * appends a line and calls Update at once, so a line starts without delay when nothing is
 * sounding. Sound, subtitle and text calls go through one replaceable table of function pointers,
 * checked for null before use. The queue object is created on first use and lives until
 * ReleaseVoiceQueue.
 */
#include "script/commands/eVoiceQueue.h"

#include "core/eErrors.h"
#include "data/eText.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "io/eResourceName.h"
#include "profile/eOptions.h"

#include <memory>

namespace Helper {

namespace {

int32_t DevicePlay2D(const std::string& name)
{
    return Device::Sound::Play2D(name);
}

void DeviceStop(int32_t handle)
{
    Device::Sound::Stop(handle);
}

bool DeviceIsPlaying(int32_t handle)
{
    const Device::Sound::eVoice* voice = Device::Sound::GetManager().FindVoice(handle);
    // A handle the manager no longer knows counts as finished, which lets the queue move on.
    return voice && (voice->bits & Device::Sound::eVoice::Active) != 0;
}

bool OptionSubtitles()
{
    return User::LiveOptions().game.subtitles;
}

eVoiceServices g_services{&DevicePlay2D, &DeviceStop, &DeviceIsPlaying, &OptionSubtitles, nullptr, &Lang::FindText};
std::unique_ptr<eVoiceQueue> g_queue;

const char* Text(const std::string& key)
{
    // An empty text is treated like a missing one, so callers test only for null.
    const char* text = g_services.findText ? g_services.findText(key.c_str()) : nullptr;
    return text && *text ? text : nullptr;
}

} // namespace

eVoiceServices& VoiceServices()
{
    return g_services;
}

bool IsSafeVoiceKey(const std::string& key)
{
    if (key.empty() || key[0] == '/' || key[0] == '\\' || key[0] == '@')
        return false;
    if (key.size() > 1 && key[1] == ':')
        return false;
    return IO::IsInsideFolder(key);
}

eVoiceQueue::eVoiceQueue()
{
    Subscribe(1013);
}

eVoiceQueue::~eVoiceQueue() = default;

void eVoiceQueue::OnEvent(eEventMessage& message)
{
    if (message.id != 1013)
        return;
    // The sound itself goes with the scene's; the queue only forgets it.
    m_lines.clear();
    m_current = -1;
    KillTimer(0);
}

void eVoiceQueue::OnTimer(int id)
{
    (void)id;
    Update();
}

void eVoiceQueue::Push(eGameEntity* speaker, const std::string& key, bool clear)
{
    if (clear) {
        m_lines.clear();
        if (m_current != -1 && g_services.stop)
            g_services.stop(m_current);
        m_current = -1;
    }
    eLine line;
    line.key = key;
    line.speaker = speaker;
    // Remembered separately because a vanished speaker's link also reads as null: without the flag
    // the line would pass for a narrator's and be played.
    line.hasSpeaker = speaker != nullptr;
    m_lines.push_back(line);
    Update();
}

void eVoiceQueue::Update()
{
    // Without an isPlaying service a line counts as finished at the next update.
    if (m_current != -1 && !(g_services.isPlaying && g_services.isPlaying(m_current)))
        m_current = -1;
    // At most one line is taken per update. If it is dropped or fails to start, the next one waits
    // for the following poll.
    if (m_current == -1 && !m_lines.empty()) {
        eLine line = m_lines.front();
        m_lines.pop_front();
        eGameEntity* speaker = line.speaker.Get();
        const bool alive = speaker && !Entity::IsDead(speaker, false);
        if (!line.hasSpeaker || alive) {
            bool started = false;
            if (IsSafeVoiceKey(line.key)) {
                std::string name = line.key;
                IO::NormalizePath(name);
                m_current = g_services.play2D ? g_services.play2D(name) : -1;
                started = m_current != -1;
            } else {
                Core::LogWarningString("eHelperCommandActor", __LINE__,
                                       "Voice line \"" + line.key + "\" names no resource inside the tree: not played");
            }
            // The text is looked up by the key as given, while the sound uses the normalized copy.
            // A narrator line shows no subtitle, since alive is false without a speaker.
            const char* text = IsSafeVoiceKey(line.key) ? Text(line.key) : nullptr;
            if (alive && text && ((g_services.subtitlesOn && g_services.subtitlesOn()) || !started) &&
                g_services.showTalk)
                g_services.showTalk(*speaker, text);
        }
    }
    // Set even with nothing waiting, so polling goes on until event 1013 kills the timer; the next
    // Push starts it again.
    SetTimer(0, kPollMs);
}

eVoiceQueue& VoiceQueue()
{
    if (!g_queue)
        g_queue = std::make_unique<eVoiceQueue>();
    return *g_queue;
}

void CreateVoiceQueue()
{
    VoiceQueue();
}

void ReleaseVoiceQueue()
{
    // References from VoiceQueue() dangle after this, and a later call makes a new, empty queue.
    g_queue.reset();
}

void PlayVoiceLine(const std::string& key)
{
    VoiceQueue().Push(nullptr, key, false);
}

} // namespace Helper
