// The music and narration of menu locations: trees of media clips.
//
// A location's "background", "intro" and "outro" sections each read a clip
// tree. A clip plays one stream of the media manager (narration or
// interface music), may end after a time of its own, may start 2 s late,
// fades in and out unless told not to, and begins its children when it ends.
// An empty clip only groups its children. One tree is current at a time;
// trees belong to their readers, the player never deletes one. Main thread.
#pragma once

#include "core/eEventable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eSDLReader;

namespace GUI {

class eMediaClip
{
public:
    enum : uint16_t {
        Loop = 0x1,
        NoFade = 0x2,
        Delay = 0x4,
        Narrator = 0x8,
    };

    eMediaClip() = default;
    eMediaClip(const eMediaClip&) = delete;
    eMediaClip& operator=(const eMediaClip&) = delete;
    // A tree released while it plays (a data reload) is stopped at once
    // first, so no player keeps it or its pending starts.
    ~eMediaClip();

    std::string file;
    int32_t time = 0;     // seconds until the clip counts as ended; 0: its stream's end
    int32_t stream = -1;  // the playing stream's index, -1 when not playing
    uint16_t flags = 0;
    std::vector<std::unique_ptr<eMediaClip>> children;

    bool IsPlaying() const { return stream >= 0; }
};

// Where clips play; the media manager by default, a recorder in tests.
struct eMediaOutput
{
    // The stream index, or -1 when it did not start.
    int (*play)(const std::string& file, int channel, float fadeTime, bool loop) = nullptr;
    void (*stop)(const std::string& file, float fadeTime) = nullptr;
};

class eMedia : public eEventable
{
public:
    static constexpr int EventStreamEnded = 112;
    static constexpr int EventStreamFailed = 114;
    static constexpr int ChannelNarration = 1;
    static constexpr int ChannelMusic = 2;
    static constexpr int DelayMs = 2000;
    static constexpr float FadeTime = 2.0f;
    // Nesting deeper than this in a clip text is refused.
    static constexpr int MaxDepth = 32;

    eMedia();
    ~eMedia() override;
    eMedia(const eMedia&) = delete;
    eMedia& operator=(const eMedia&) = delete;

    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;

    // Reads a "media" value into the clip's children.
    static void ReadClip(eSDLReader& reader, eMediaClip& clip);

    void SetCurrent(eMediaClip* tree);
    void StopCurrent(bool immediate);
    void StopCurrentNow() { StopCurrent(false); }
    eMediaClip* GetCurrent() const { return m_current; }

    void SetOutput(const eMediaOutput& output) { m_output = output; }

    // The process's player; null before CreateMedia and after DestroyMedia.
    static eMedia* Instance();
    // Every live player forgets the tree when it is the current one.
    static void ForgetTree(eMediaClip* tree);

private:
    void Begin(eMediaClip& clip);
    void Start(eMediaClip& clip);
    void Stop(eMediaClip& clip, bool immediate);
    void StreamEnded(eMediaClip& clip, int index);
    static void ReadChildren(eSDLReader& reader, eMediaClip& clip, int depth);

    eMediaClip* m_current = nullptr;
    int32_t m_startEvent = 0;
    eMediaOutput m_output;
};

// The global player, made before the entry and released at exit; stop-all
// of the media manager reaches it.
void CreateMedia();
void DestroyMedia();

} // namespace GUI
