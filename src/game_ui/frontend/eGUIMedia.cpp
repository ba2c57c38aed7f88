/*
 * Plays one tree of media clips at a time and reads such trees from data text. SetCurrent stops
 * the old tree and walks the new one through Begin, which passes through grouping clips, posts a
 * delayed start or calls Start. A stream's end arrives as an event or from a clip's own timer;
 * both lead to StreamEnded, which finds the clip by stream index, stops it and begins its
 * children. Clip destructors call ForgetTree, so a player drops a tree before its memory goes.
 */
#include "game_ui/frontend/eGUIMedia.h"

#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "device/eDeviceMedia.h"
#include "io/eResourceName.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace GUI {

namespace {

eMedia* g_media = nullptr;
std::vector<eMedia*>& Players()
{
    static std::vector<eMedia*> players;
    return players;
}

int PlayOnManager(const std::string& file, int channel, float fadeTime, bool loop)
{
    return Device::Media::Play(file, channel, fadeTime, loop);
}
void StopOnManager(const std::string& file, float fadeTime) { Device::Media::Stop(file, fadeTime); }

void OnStopAll(bool atOnce)
{
    if (g_media)
        g_media->StopCurrent(atOnce);
}

std::string Normalised(const std::string& file)
{
    std::string text = file;
    IO::NormalizePath(text);
    return text;
}

} // namespace

eMedia::eMedia()
    : m_startEvent(GetEventIdByName("guimediastart"))
{
    m_output.play = &PlayOnManager;
    m_output.stop = &StopOnManager;
    Subscribe(EventStreamEnded);
    Subscribe(EventStreamFailed);
    Players().push_back(this);
}

eMedia::~eMedia()
{
    std::vector<eMedia*>& players = Players();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
    // The streams must not play on without their player.
    StopCurrent(true);
}

// Runs from each clip's destructor, whose body comes before the members are destroyed, so the
// stopping walk still reaches the children. A clip that is not some player's root matches nothing
// here.
void eMedia::ForgetTree(eMediaClip* tree)
{
    for (eMedia* player : Players())
        if (player->m_current == tree)
            player->StopCurrent(true);
}

eMediaClip::~eMediaClip() { eMedia::ForgetTree(this); }

eMedia* eMedia::Instance() { return g_media; }

void eMedia::OnEvent(eEventMessage& message)
{
    if (message.id == m_startEvent) {
        // Start and not Begin: the clip still has its Delay flag, and Begin would post the start
        // again without end.
        if (eMediaClip* clip = eEventMessage::ToPointer<eMediaClip>(message.b))
            Start(*clip);
        return;
    }
    if (message.id == EventStreamEnded || message.id == EventStreamFailed) {
        const intptr_t index = message.b;
        // Idle clips hold stream -1, so a negative index would match them and begin their
        // children.
        if (index >= 0 && m_current)
            StreamEnded(*m_current, int(index));
    }
}

void eMedia::OnTimer(int id)
{
    if (m_current)
        StreamEnded(*m_current, id - 1);
}

void eMedia::SetCurrent(eMediaClip* tree)
{
    if (tree == m_current)
        return;
    if (m_current)
        Stop(*m_current, false);
    m_current = tree;
    if (m_current)
        Begin(*m_current);
}

void eMedia::StopCurrent(bool immediate)
{
    eMediaClip* tree = m_current;
    // Cleared before the streams stop, so a call that comes back in during Stop finds no current
    // tree.
    m_current = nullptr;
    if (tree)
        Stop(*tree, immediate);
}

void eMedia::Begin(eMediaClip& clip)
{
    if (clip.file.empty()) {
        for (const std::unique_ptr<eMediaClip>& child : clip.children)
            Begin(*child);
        return;
    }
    if (clip.flags & eMediaClip::Delay) {
        // The clip's address identifies the pending start; Stop hands the same value to KillTimer
        // to cancel it.
        auto* message = new eEventMessage(m_startEvent, 0, eEventMessage::FromPointer(&clip));
        PostDelayedEvent(message, DelayMs, eEventMessage::FromPointer(&clip));
        return;
    }
    Start(clip);
}

void eMedia::Start(eMediaClip& clip)
{
    if (clip.IsPlaying())
        return;
    const int channel = (clip.flags & eMediaClip::Narrator) ? ChannelNarration : ChannelMusic;
    const float fade = (clip.flags & eMediaClip::NoFade) ? 0.0f : FadeTime;
    clip.stream = m_output.play ? m_output.play(Normalised(clip.file), channel, fade, (clip.flags & eMediaClip::Loop) != 0) : -1;
    // Timer ids are the stream index plus one, and OnTimer takes the one off: stream 0 with time 3
    // sets timer 1 for 3000 ms.
    if (clip.stream >= 0) {
        // Long times are clamped to the longest timer: the product would overflow.
        if (clip.time != 0)
            SetTimer(clip.stream + 1, int(std::min<int64_t>(int64_t(clip.time) * 1000, INT32_MAX)));
        return;
    }
    // A stream that cannot start never holds the tree up.
    Stop(clip, false);
    for (const std::unique_ptr<eMediaClip>& child : clip.children)
        Begin(*child);
}

void eMedia::Stop(eMediaClip& clip, bool immediate)
{
    if (clip.flags & eMediaClip::Delay)
        KillTimer(eEventMessage::FromPointer(&clip));
    if (clip.IsPlaying()) {
        if (clip.time != 0)
            KillTimer(clip.stream + 1);
        const float fade = (immediate || (clip.flags & eMediaClip::NoFade)) ? 0.0f : FadeTime;
        // Set before the output is called, so an end reported from inside that call no longer
        // matches this clip.
        clip.stream = -1;
        if (m_output.stop)
            m_output.stop(Normalised(clip.file), fade);
    }
    for (const std::unique_ptr<eMediaClip>& child : clip.children)
        Stop(*child, immediate);
}

void eMedia::StreamEnded(eMediaClip& clip, int index)
{
    // Once a clip matches, its children are begun but not searched, so a child that was just given
    // the same index is not ended at once.
    if (clip.stream == index) {
        Stop(clip, false);
        for (const std::unique_ptr<eMediaClip>& child : clip.children)
            Begin(*child);
        return;
    }
    for (const std::unique_ptr<eMediaClip>& child : clip.children)
        StreamEnded(*child, index);
}

void eMedia::ReadClip(eSDLReader& reader, eMediaClip& clip) { ReadChildren(reader, clip, 0); }

// Each block holds the file, an optional whole number of seconds, flag words in any order, then
// nested blocks; unknown words are passed over. With MaxDepth at 32, a 32nd level is read and a
// 33rd raises the error.
void eMedia::ReadChildren(eSDLReader& reader, eMediaClip& clip, int depth)
{
    if (reader.Peek(SDL::kString))
        reader.ReadString();
    while (reader.Peek(SDL::kBlockStart)) {
        if (depth >= MaxDepth)
            reader.RaiseError("eGUIMedia", __LINE__,
                              "media clips nest deeper than " + std::to_string(MaxDepth) + " levels");
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kIdentifier) || reader.ReadIdentifier(true) != "file")
            reader.RaiseError("eGUIMedia", __LINE__, "unexpected token");
        auto child = std::make_unique<eMediaClip>();
        child->file = reader.ReadString();
        if (reader.Peek(SDL::kInteger))
            child->time = reader.ReadInteger();
        while (reader.Peek(SDL::kIdentifier)) {
            const std::string& word = reader.ReadIdentifier(true);
            if (word == "loop")
                child->flags |= eMediaClip::Loop;
            else if (word == "nofade")
                child->flags |= eMediaClip::NoFade;
            else if (word == "delay")
                child->flags |= eMediaClip::Delay;
            else if (word == "narrator")
                child->flags |= eMediaClip::Narrator;
        }
        ReadChildren(reader, *child, depth + 1);
        reader.ReadBlockEnd();
        clip.children.push_back(std::move(child));
    }
}

void CreateMedia()
{
    if (!g_media)
        g_media = new eMedia();
    Device::Media::SetStopAllListener(&OnStopAll);
}

void DestroyMedia()
{
    // The listener goes first, so a stop-all cannot reach the player while it is being deleted.
    Device::Media::SetStopAllListener(nullptr);
    delete g_media;
    g_media = nullptr;
}

} // namespace GUI
