// The voiced lines of a mission, one at a time: a line waits until the one
// before has stopped sounding (checked every 200 ms), a line whose speaker
// died or vanished meanwhile is dropped, and a speaker's subtitle goes to
// the talk dialog when subtitles are on or the line has no sound. The
// key names both the sound and the language text. When a scene begins to
// go (event 1013) the queue empties and stops polling, so no line of one
// mission is spoken in the next. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eSoftLink.h"

#include <cstdint>
#include <deque>
#include <string>

class eActor;
class eGameEntity;

namespace Helper {

// What the queue plays through; the device's sound manager unless a test
// puts its own. showTalk is the in-game talk dialog's hook (none: nothing shown).
struct eVoiceServices
{
    int32_t (*play2D)(const std::string& name) = nullptr;
    void (*stop)(int32_t handle) = nullptr;
    bool (*isPlaying)(int32_t handle) = nullptr;
    bool (*subtitlesOn)() = nullptr;
    void (*showTalk)(eGameEntity& speaker, const std::string& text) = nullptr;
    // The language text of a key, null or empty for none.
    const char* (*findText)(const char* key) = nullptr;
};
eVoiceServices& VoiceServices();

class eVoiceQueue : public eEventable
{
public:
    static constexpr int kPollMs = 200;

    eVoiceQueue();
    ~eVoiceQueue() override;
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;

    void Push(eGameEntity* speaker, const std::string& key, bool clear);
    void Update();

    int32_t CurrentVoice() const { return m_current; }
    size_t Waiting() const { return m_lines.size(); }

private:
    struct eLine
    {
        std::string key;
        SoftLink<eGameEntity> speaker;
        bool hasSpeaker = false;
    };
    int32_t m_current = -1;
    std::deque<eLine> m_lines;
};

// The queue of the process (made with the mission helpers).
eVoiceQueue& VoiceQueue();
void CreateVoiceQueue();
void ReleaseVoiceQueue();
// A narrator line, as the in-game dialogs queue one.
void PlayVoiceLine(const std::string& key);
// A voice key reaches the sound and text lookups only when it stays inside
// the resource tree: no ".." part, not rooted.
bool IsSafeVoiceKey(const std::string& key);

} // namespace Helper
