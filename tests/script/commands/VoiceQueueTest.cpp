// The voice queue over a fake sound manager and clock: lines one after the
// other at the 200 ms polls, a dead speaker's line dropped, "clear_queue"
// cutting in, subtitles by the option or a missing sound, the narrator
// without one, unsafe keys refused, and a scene's end emptying the queue.
#include "script/commands/eVoiceQueue.h"

#include "TestSupport.h"
#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eTimerQueue.h"
#include "entity/eGameEntity.h"
#include "tests/units/ActorTestSupport.h"
#include "units/actor/eActor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Helper;

namespace {

// The time the fake clock gives out, in milliseconds. SetUp puts it at 1000 and after that only
// Advance moves it, so no test waits in real time.
int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

// The sound manager as the queue sees it. The service lambdas capture nothing and reach the
// running test's copy through g_sound, which SetUp must therefore set before the queue can play a
// line.
struct eFakeSound
{
    std::vector<std::string> started;
    std::vector<int32_t> stopped;
    std::set<int32_t> playing;
    std::set<std::string> files{"voice/a", "voice/b", "voice/c"};
    std::vector<std::string> subtitles;
    bool subtitlesOn = true;
    int32_t next = 1;
};
eFakeSound* g_sound = nullptr;

// Puts a fresh queue over the fake services for each test. Push or PlayVoiceLine hands a line in,
// Advance brings the polls, EndCurrent lets the sounding line finish, and the lists in "sound"
// show what the queue did.
class VoiceQueueTest : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        ResetClock();
        SetClockSource(FakeClock);
        g_now = 1000;
        eTimerQueue::Instance().Reset();
        eTimerQueue::Instance().ResetTime();
        g_sound = &sound;
        // VoiceServices() is shared by the whole process, so its old content is kept here and put
        // back in TearDown.
        saved = VoiceServices();
        VoiceServices() = eVoiceServices{
            [](const std::string& name) -> int32_t {
                // An unlisted name returns -1 and records nothing. "voice/silent" is such a name,
                // although it has a text below.
                if (!g_sound->files.count(name))
                    return -1;
                g_sound->started.push_back(name);
                g_sound->playing.insert(g_sound->next);
                // Handles count up from 1, so a played line is never confused with the -1 of a
                // failure.
                return g_sound->next++;
            },
            [](int32_t handle) {
                g_sound->stopped.push_back(handle);
                g_sound->playing.erase(handle);
            },
            [](int32_t handle) { return g_sound->playing.count(handle) != 0; },
            []() { return g_sound->subtitlesOn; },
            [](eGameEntity&, const std::string& text) { g_sound->subtitles.push_back(text); },
            [](const char* key) -> const char* {
                static const std::map<std::string, std::string> texts{{"voice/a", "Line A"},
                                                                       {"voice/b", "Line B"},
                                                                       {"voice/c", "Line C"},
                                                                       {"voice/silent", "Line without sound"}};
                const auto found = texts.find(key);
                return found == texts.end() ? nullptr : found->second.c_str();
            },
        };
        CreateVoiceQueue();
    }
    void TearDown() override
    {
        // The queue goes first, while the fake services and g_sound are still in place for
        // whatever it calls on its way out.
        ReleaseVoiceQueue();
        VoiceServices() = saved;
        g_sound = nullptr;
        eTimerQueue::Instance().Reset();
        ResetClock();
        eActorFixture::TearDown();
    }
    static void Advance(int64_t ms)
    {
        // The clock moves in 10 ms steps with a tick after each, so timers come due in order:
        // Advance(190) makes 19 ticks.
        for (int64_t i = 0; i < ms; i += 10) {
            g_now += 10;
            eTimerQueue::Instance().Tick(g_now, 10);
        }
    }
    // Ends the sound without telling the queue, which can learn of it only by asking. "stopped"
    // stays untouched, so it lists just the stops the queue ordered.
    void EndCurrent() { sound.playing.clear(); }

    eFakeSound sound;
    eVoiceServices saved;
};

} // namespace

TEST_F(VoiceQueueTest, TheNextLineStartsAtTheFirstPollAfterTheFirstEnds)
{
    eRefPtr<eActor> speaker = MakeActor(true);
    VoiceQueue().Push(speaker.Get(), "voice/a", false);
    VoiceQueue().Push(speaker.Get(), "voice/b", false);
    EXPECT_EQ(sound.started, (std::vector<std::string>{"voice/a"}));
    EXPECT_EQ(VoiceQueue().Waiting(), 1u);
    // The clock goes from 1000 to 1400, past two polls. The next is due at 1600: the 190 ms below
    // end at 1590, the 20 ms after them at 1610.
    Advance(400);
    EXPECT_EQ(sound.started.size(), 1u) << "still sounding";
    EndCurrent();
    Advance(190);
    EXPECT_EQ(sound.started.size(), 1u) << "not before the poll";
    Advance(20);
    EXPECT_EQ(sound.started, (std::vector<std::string>{"voice/a", "voice/b"}));
    EXPECT_EQ(sound.subtitles, (std::vector<std::string>{"Line A", "Line B"}));
}

TEST_F(VoiceQueueTest, AVanishedSpeakersLineIsDroppedAndTheNextComesAPollLater)
{
    eRefPtr<eActor> first = MakeActor(true);
    eRefPtr<eActor> gone = MakeActor(true);
    VoiceQueue().Push(first.Get(), "voice/a", false);
    VoiceQueue().Push(gone.Get(), "voice/b", false);
    VoiceQueue().Push(first.Get(), "voice/c", false);
    gone.Reset();
    EndCurrent();
    // This poll is used up by the dropped line; "voice/c" needs the one after it.
    Advance(200);
    EXPECT_EQ(sound.started.size(), 1u) << "the vanished speaker's line dropped";
    Advance(200);
    EXPECT_EQ(sound.started, (std::vector<std::string>{"voice/a", "voice/c"}));
}

TEST_F(VoiceQueueTest, ClearQueueStopsTheLineAndDropsTheWaitingOnes)
{
    eRefPtr<eActor> speaker = MakeActor(true);
    VoiceQueue().Push(speaker.Get(), "voice/a", false);
    VoiceQueue().Push(speaker.Get(), "voice/b", false);
    // Read before the third push, which puts another handle in its place.
    const int32_t first = VoiceQueue().CurrentVoice();
    VoiceQueue().Push(speaker.Get(), "voice/c", true);
    EXPECT_EQ(sound.stopped, (std::vector<int32_t>{first}));
    EXPECT_EQ(sound.started, (std::vector<std::string>{"voice/a", "voice/c"})) << "at once";
    EXPECT_EQ(VoiceQueue().Waiting(), 0u);
}

TEST_F(VoiceQueueTest, SubtitlesFollowTheOptionUnlessTheSoundIsMissingAndNeverForTheNarrator)
{
    eRefPtr<eActor> speaker = MakeActor(true);
    sound.subtitlesOn = false;
    VoiceQueue().Push(speaker.Get(), "voice/a", false);
    EXPECT_TRUE(sound.subtitles.empty());
    EndCurrent();
    // Nothing is sounding, so the line is tried at once without a poll. Its sound is missing, and
    // the text appears although the option is off.
    VoiceQueue().Push(speaker.Get(), "voice/silent", false);
    EXPECT_EQ(sound.subtitles, (std::vector<std::string>{"Line without sound"}));
    // With the option on and a text for "voice/b" in the table, only the missing speaker can keep
    // the subtitle away.
    sound.subtitlesOn = true;
    Advance(200);
    PlayVoiceLine("voice/b");
    Advance(200);
    EXPECT_EQ(sound.started.back(), "voice/b");
    EXPECT_EQ(sound.subtitles.size(), 1u) << "the narrator shows none";
}

TEST_F(VoiceQueueTest, AKeyOutsideTheTreePlaysNothingAndWarns)
{
    eRefPtr<eActor> speaker = MakeActor(true);
    for (const char* key : {"../voice/a", "/voice/a", "voice/../../a"}) {
        SCOPED_TRACE(key);
        TestSupport::LogCapture log;
        VoiceQueue().Push(speaker.Get(), key, false);
        EXPECT_EQ(VoiceQueue().CurrentVoice(), -1);
        EXPECT_TRUE(log.Contains(key));
        // Passes a poll, so a refused line left waiting would still start and fail the checks
        // after the loop.
        Advance(200);
    }
    EXPECT_TRUE(sound.started.empty());
    EXPECT_TRUE(sound.subtitles.empty());
}

TEST_F(VoiceQueueTest, TheSceneEndEmptiesTheQueueAndStopsPolling)
{
    eRefPtr<eActor> speaker = MakeActor(true);
    VoiceQueue().Push(speaker.Get(), "voice/a", false);
    VoiceQueue().Push(speaker.Get(), "voice/b", false);
    eEventMessage(1013).Send();
    EXPECT_EQ(VoiceQueue().Waiting(), 0u);
    EXPECT_EQ(VoiceQueue().CurrentVoice(), -1);
    EXPECT_FALSE(eTimerQueue::Instance().IsArmed(&VoiceQueue(), 0));
    // With nothing sounding, five poll intervals would be enough to start "voice/b" if it were
    // still queued.
    EndCurrent();
    Advance(1000);
    EXPECT_EQ(sound.started.size(), 1u) << "no line of the old mission";
}
