// Menu clip trees on a fake clock with a recording output in place of the
// streams: timed ends, delays, fades, failures and the reader's errors.
#include "game_ui/frontend/eGUIMedia.h"

#include "core/eClockTicks.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eRuntimeReset.h"
#include "core/eTimerQueue.h"
#include "data/eSDLReader.h"
#include "device/eDeviceMedia.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The timer queue takes this as its present time in milliseconds. It stands still until Advance or
// a test adds to it, so no result depends on how fast the machine runs.
int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

// The play and stop callbacks are plain functions and can carry no state of their own, so they
// share this log with the tests.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}
int g_nextStream = 0;

// Seconds become whole tenths, rounded to nearest: 2.0 gives 20.5, cut to "20". This keeps float
// formatting out of the expected lines.
std::string Fade(float f) { return std::to_string(int(f * 10.0f + 0.5f)); }

// Names holding "bad" do not start, as a missing file does not.
int RecordPlay(const std::string& file, int channel, float fade, bool loop)
{
    if (file.find("bad") != std::string::npos) {
        Log().push_back("fail " + file);
        return -1;
    }
    // A failed play returns before this line and uses up no index, so the numbers after # count
    // the started streams alone.
    const int index = g_nextStream++;
    Log().push_back("play " + file + " ch" + std::to_string(channel) + " in" + Fade(fade) + (loop ? " loop" : "") +
                    " #" + std::to_string(index));
    return index;
}
void RecordStop(const std::string& file, float fade) { Log().push_back("stop " + file + " out" + Fade(fade)); }

class GuiMedia : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRuntimeState();
        ResetClock();
        SetClockSource(FakeClock);
        g_now = 1000;
        eTimerQueue::Instance().Reset();
        eTimerQueue::Instance().ResetTime();
        Log().clear();
        g_nextStream = 0;
        // The player is made last, over an empty queue and log, and gets the recording output
        // before a test can set a tree.
        media = std::make_unique<GUI::eMedia>();
        media->SetOutput({&RecordPlay, &RecordStop});
    }
    void TearDown() override
    {
        media.reset();
        eTimerQueue::Instance().Reset();
        ResetClock();
    }

    // The returned root holds the top-level clips as children and plays nothing itself. The player
    // works on a raw pointer to it, so the test must keep the tree alive while it plays.
    static std::unique_ptr<GUI::eMediaClip> Read(const std::string& text)
    {
        auto tree = std::make_unique<GUI::eMediaClip>();
        eSDLReader reader(eSDLSource{text});
        GUI::eMedia::ReadClip(reader, *tree);
        return tree;
    }
    static void Advance(int64_t ms)
    {
        // Time moves in steps of 10 ms with a tick after each, so timers fire in order as they
        // fall due. An amount between steps rounds up: 15 takes two steps and moves 20 ms.
        for (int64_t i = 0; i < ms; i += 10) {
            g_now += 10;
            eTimerQueue::Instance().Tick(g_now, 10);
        }
    }
    // Listeners run before Send returns, which is why tests can look at the log directly after
    // this call.
    static void StreamEnded(int id, int index) { eEventMessage(id, 0, index).Send(); }
    static std::vector<std::string> Take()
    {
        // Taking the log also empties it, so an expectation covers just the lines since the
        // previous Take.
        std::vector<std::string> log = Log();
        Log().clear();
        return log;
    }

    std::unique_ptr<GUI::eMedia> media;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(GuiMedia, TimedClipFadesIntoItsLoopingChild)
{
    auto tree = Read("\"menu\" {file \"/Music/A\" 30 {file \"music/b\" loop}}");
    ASSERT_EQ(tree->children.size(), 1u);
    media->SetCurrent(tree.get());
    // The file name comes out in lower case, and a clip without options plays on channel 2 with a
    // fade of two seconds.
    EXPECT_EQ(Take(), (Lines{"play /music/a ch2 in20 #0"}));
    // 29990 ms is one step short of the 30 seconds; the next 10 ms reach the end exactly. The stop
    // must be logged before the child's play.
    Advance(29990);
    EXPECT_TRUE(Take().empty());
    Advance(10);
    EXPECT_EQ(Take(), (Lines{"stop /music/a out20", "play music/b ch2 in20 loop #1"}));
    EXPECT_EQ(tree->children[0]->stream, -1);
    EXPECT_EQ(tree->children[0]->children[0]->stream, 1);
}

TEST_F(GuiMedia, StreamEndingEarlyEndsTheClipAndItsTimer)
{
    auto tree = Read("{file \"a\" 30 {file \"b\" narrator}}");
    media->SetCurrent(tree.get());
    Take();
    StreamEnded(GUI::eMedia::EventStreamFailed, -1); // negative: not ours
    StreamEnded(GUI::eMedia::EventStreamEnded, 5);   // another stream
    EXPECT_TRUE(Take().empty());
    // Index 0 is the stream of clip a. Its early end takes the same path as a timed one: the
    // stream is still told to stop, then the child starts.
    StreamEnded(GUI::eMedia::EventStreamFailed, 0);
    EXPECT_EQ(Take(), (Lines{"stop a out20", "play b ch1 in20 #1"}));
    EXPECT_EQ(eTimerQueue::Instance().ArmedCount(), 0u);
    // 31 seconds pass the clip's original end at 30. A timer left armed would end the clip a
    // second time here.
    Advance(31000);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuiMedia, DelayedClipStartsTwoSecondsLateOrNever)
{
    auto tree = Read("{file \"a\" delay}");
    media->SetCurrent(tree.get());
    Advance(1990);
    EXPECT_TRUE(Take().empty());
    Advance(10);
    EXPECT_EQ(Take(), (Lines{"play a ch2 in20 #0"}));

    auto other = Read("{file \"c\" delay}");
    // The old tree stops at once although the new one has nothing to play yet. The stop below
    // comes 1000 ms into the 2000 ms delay, and the 5000 ms after it would show a start that was
    // not cancelled.
    media->SetCurrent(other.get());
    EXPECT_EQ(Take(), (Lines{"stop a out20"}));
    Advance(1000);
    media->StopCurrent(false);
    Advance(5000);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(eTimerQueue::Instance().ArmedCount(), 0u);
}

TEST_F(GuiMedia, NoFadeMeansNoFadeEitherWay)
{
    auto tree = Read("{file \"a\" nofade loop sparkle}");
    // The comparison is exact, so the unknown word "sparkle" must neither set a flag nor stop the
    // reading.
    EXPECT_EQ(tree->children[0]->flags, GUI::eMediaClip::NoFade | GUI::eMediaClip::Loop);
    media->SetCurrent(tree.get());
    media->StopCurrent(false);
    EXPECT_EQ(Take(), (Lines{"play a ch2 in0 loop #0", "stop a out0"}));
}

TEST_F(GuiMedia, SettingTheSameTreeTwiceDoesNotRestartIt)
{
    auto tree = Read("{file \"a\"} {file \"b\"}");
    media->SetCurrent(tree.get());
    media->SetCurrent(tree.get());
    // Siblings start together in the order of the text. Two lines instead of four or more show
    // that the second call neither stopped nor started a stream.
    EXPECT_EQ(Take(), (Lines{"play a ch2 in20 #0", "play b ch2 in20 #1"}));
    EXPECT_EQ(media->GetCurrent(), tree.get());
}

TEST_F(GuiMedia, FailingStreamStartsItsChildrenAtOnce)
{
    auto tree = Read("{file \"bad\" 10 {file \"c\"} {file \"bad2\" {file \"d\"}}}");
    media->SetCurrent(tree.get());
    // A failure passes down the tree depth first: bad starts c and then bad2, whose own failure
    // starts d. The 10 seconds given to bad must leave no timer behind, since its end has already
    // happened.
    EXPECT_EQ(Take(), (Lines{"fail bad", "play c ch2 in20 #0", "fail bad2", "play d ch2 in20 #1"}));
    EXPECT_EQ(eTimerQueue::Instance().ArmedCount(), 0u);
}

TEST_F(GuiMedia, StopAllOfTheMediaManagerStopsTheCurrentTree)
{
    GUI::CreateMedia();
    // This is a second player beside the fixture's, and it needs the recording output too. Both
    // write to one log, but the fixture's player has no tree here and adds nothing.
    GUI::eMedia::Instance()->SetOutput({&RecordPlay, &RecordStop});
    auto tree = Read("{file \"a\"}");
    GUI::eMedia::Instance()->SetCurrent(tree.get());
    Take();
    Device::Media::Stop("", 0.0f);
    // The fade of 0 given to the manager reaches the clip, which would otherwise fade out over two
    // seconds.
    EXPECT_EQ(Take(), (Lines{"stop a out0"}));
    EXPECT_EQ(GUI::eMedia::Instance()->GetCurrent(), nullptr);
    GUI::DestroyMedia();
    Device::Media::ResetManager();
}

TEST_F(GuiMedia, BadClipTextNamesTheFileAndLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    std::string deep;
    // The loop runs once more than MaxDepth, so with a limit of 32 it opens 33 clips. As many
    // braces close them below, which leaves the depth as the text's one fault.
    for (int i = 0; i <= GUI::eMedia::MaxDepth; ++i)
        deep += "{file \"x\" ";
    deep += std::string(size_t(GUI::eMedia::MaxDepth) + 1, '}');
    const Case cases[] = {
        {"{file \"a\"}\n{loop \"b\"}", "unexpected token"},
        {"{\"a\"}", "unexpected token"},
        {deep.c_str(), "nest deeper than 32"},
    };
    for (const Case& c : cases) {
        std::string message;
        try {
            // The trap turns a fatal error into an exception while it is in scope, so it has to be
            // made before the reader runs.
            const Core::eFatalErrorTrap trap;
            // The source hands out the case's text under whatever name is asked for. The reader is
            // therefore opened by path, which gives the error message a file to name.
            eSDLReader::SetFileSource([&](const std::string&, std::string& text) {
                text = c.text;
                return true;
            });
            auto tree = std::make_unique<GUI::eMediaClip>();
            eSDLReader reader(std::string("/interface/pages/main/interface"));
            GUI::eMedia::ReadClip(reader, *tree);
        } catch (const Core::eTrappedError& error) {
            message = error.what();
        }
        // The source refers to the loop's case, so it is taken away before the next round, whether
        // or not reading threw.
        eSDLReader::ResetFileSource();
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << ": " << message;
        EXPECT_NE(message.find("interface"), std::string::npos) << message;
    }
}

TEST_F(GuiMedia, ReleasingThePlayingTreeStopsItFirst)
{
    auto tree = Read("{file \"a\" {file \"b\" delay}} {file \"c\" delay}");
    media->SetCurrent(tree.get());
    // Destroying the tree must reach the player while the clips still exist: a stops without a
    // fade and the timer of c is dropped. Advancing 3000 ms afterwards passes the two-second
    // delay, when a leftover timer would use a destroyed clip.
    tree.reset();
    EXPECT_EQ(Take(), (Lines{"play a ch2 in20 #0", "stop a out0"}));
    EXPECT_EQ(media->GetCurrent(), nullptr);
    EXPECT_EQ(eTimerQueue::Instance().ArmedCount(), 0u);
    Advance(3000);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuiMedia, ATimePastTheLongestTimerStillEndsTheClip)
{
    // 2,200,000 s in milliseconds does not fit an int: the clip ends at the
    // longest timer, not at once and not never.
    auto tree = Read("{file \"a\" 2200000 {file \"b\"}}");
    media->SetCurrent(tree.get());
    EXPECT_EQ(Take(), (Lines{"play a ch2 in20 #0"}));
    Advance(1000);
    EXPECT_TRUE(Take().empty());
    // The longest int of milliseconds, 2147483647, is a little under 25 days, so 30 days are past
    // it. The clock jumps there with a single tick, because Advance would need about 259 million
    // steps.
    const int64_t day = 86400000;
    g_now += 30 * day;
    eTimerQueue::Instance().Tick(g_now, day);
    EXPECT_EQ(Take(), (Lines{"stop a out20", "play b ch2 in20 #1"}));
}

namespace {

// Releases the tree when a stream ends, as a page leaving on its music's end.
class eReleaser : public eEventable
{
public:
    explicit eReleaser(std::unique_ptr<GUI::eMediaClip>& tree)
        : m_tree(tree)
    {
        // Subscribing in the constructor lets a test choose who hears an event first by choosing
        // whether the releaser or the player is made first.
        Subscribe(GUI::eMedia::EventStreamFailed);
    }
    void OnEvent(eEventMessage& message) override
    {
        if (message.id == GUI::eMedia::EventStreamFailed && message.b >= 0)
            m_tree.reset();
    }

private:
    // This refers to the test's own pointer, so the test sees it become null. The pointer has to
    // outlive the releaser.
    std::unique_ptr<GUI::eMediaClip>& m_tree;
};

} // namespace

TEST_F(GuiMedia, ATreeReleasedByAnotherListenerOfItsEndIsLetGo)
{
    for (int order = 0; order < 2; ++order) {
        std::unique_ptr<GUI::eMediaClip> tree = Read("{file \"a\" {file \"b\" delay} {file \"c\"}}");
        // First the releaser hears the end, then the player; then the other way round.
        if (order == 0)
            media.reset();
        // In the first round the old player is already gone and a new one follows the releaser. In
        // the second, the player made in the first round is still there and has subscribed
        // earlier.
        eReleaser releaser(tree);
        if (order == 0) {
            media = std::make_unique<GUI::eMedia>();
            media->SetOutput({&RecordPlay, &RecordStop});
        }
        // Numbering restarts so that the end of stream 0 means clip a in both rounds.
        g_nextStream = 0;
        media->SetCurrent(tree.get());
        Take();
        StreamEnded(GUI::eMedia::EventStreamFailed, 0);
        EXPECT_EQ(tree, nullptr) << order;
        EXPECT_EQ(media->GetCurrent(), nullptr) << order;
        // 3000 ms outlast the delay of b, so a timer still pointing into the released tree would
        // fire here.
        Advance(3000);
        EXPECT_EQ(eTimerQueue::Instance().ArmedCount(), 0u) << order;
        Take();
    }
}

TEST_F(GuiMedia, ATreeReplacedWhileItsClipFadesInStopsWithItsFade)
{
    auto first = Read("{file \"a\" 5 {file \"b\"}}");
    auto second = Read("{file \"a\" loop}");
    media->SetCurrent(first.get());
    Advance(1000); // a still fading in
    media->SetCurrent(second.get());
    EXPECT_EQ(Take(), (Lines{"play a ch2 in20 #0", "stop a out20", "play a ch2 in20 loop #1"}));
    // Together with the first second this passes the 5-second end of the first tree, whose b must
    // not start.
    Advance(10000); // the first tree's timer went with it
    // Both trees play the same file, so the index has to tell them apart: stream 0 belongs to the
    // first tree, while the new clip holds stream 1.
    StreamEnded(GUI::eMedia::EventStreamFailed, 0); // the faded stream's end
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(second->children[0]->stream, 1);
}
