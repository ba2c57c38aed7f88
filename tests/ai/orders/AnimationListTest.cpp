// The animation list order without a unit (each animation then ends at
// once): the entries and pauses in their order, the loop with its cycle
// delay and time limit, the shuffled order, and a copy saved at any quant
// that goes on exactly as the unsaved order.
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eOrderClasses.h"
#include "ai/orders/eWaitOrder.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Order::ePlayAnimations;

// One quant's view of the list: the entry, the waiting flag, the running
// child ("wait 100", "play b -1"), a wait's time left and the playing time.
// A loaded wait's whole time is what was left of it, so copies compare the
// time left.
struct eStep
{
    int index = 0;
    bool waiting = false;
    std::string child;
    int left = 0;
    int elapsed = 0;
    bool operator==(const eStep& o) const
    {
        const bool waits = child.rfind("wait", 0) == 0 && o.child.rfind("wait", 0) == 0;
        return index == o.index && waiting == o.waiting && (waits || child == o.child) && left == o.left &&
               elapsed == o.elapsed;
    }
};

int LeftOf(const ePlayAnimations& order)
{
    const auto* wait = dynamic_cast<const Order::eWait*>(order.GetChild());
    return wait ? wait->remaining : 0;
}

std::string ChildOf(const ePlayAnimations& order)
{
    const eOrder* child = order.GetChild();
    if (const auto* wait = dynamic_cast<const Order::eWait*>(child))
        return "wait " + std::to_string(wait->total);
    if (const auto* play = dynamic_cast<const Order::ePlayAnimation*>(child))
        return "play " + play->GetAnimation() + " " + std::to_string(int(play->GetSpeed()));
    return child ? child->GetName() : "";
}

class AnimationList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eOrder::ResetRegistry();
        Order::RegisterOrderClasses();
        XRnd::ResetAll();
        eQuantControl::Instance().SetQuantPeriod(20);
    }
    void TearDown() override
    {
        eOrder::ResetRegistry();
        eQuantControl::Instance().ResetGameTime();
    }

    // Runs the order quant by quant from game time `from` until it ends
    // (at most `quants`); one step per running quant.
    static std::vector<eStep> Run(ePlayAnimations& order, int32_t from = 1000, int quants = 2000)
    {
        std::vector<eStep> steps;
        for (int q = 0; q < quants; ++q) {
            eQuantControl::Instance().SetGameTime(from + 20 * q);
            if (order.Execute() != eOrder::Running)
                break;
            steps.push_back({order.GetIndex(), order.IsWaiting(), ChildOf(order), LeftOf(order), order.GetElapsed()});
        }
        return steps;
    }
    // The distinct (entry, waiting, child) states in their order.
    static std::vector<std::string> Stages(const std::vector<eStep>& steps)
    {
        std::vector<std::string> stages;
        for (const eStep& s : steps) {
            const std::string text = std::to_string(s.index) + (s.waiting ? " pause " : " ") + s.child;
            if (stages.empty() || stages.back() != text)
                stages.push_back(text);
        }
        return stages;
    }
};

} // namespace

TEST_F(AnimationList, EntriesAndPausesPlayInTheirOrderAndTheListEnds)
{
    struct eCase
    {
        const char* names;
        int flags;
        std::vector<std::string> stages;
    };
    const eCase cases[] = {
        // a plays, the delay, the 1.5 s pause word, the delay, b backwards.
        {"a 1.5 -b", 0, {"1 pause wait 100", "1 wait 1500", "2 pause wait 100", "2 play b -1"}},
        {"", 0, {}},
        {"", ePlayAnimations::kLoop, {}},
        {"0.25", 0, {"0 wait 250"}},
        // Looping without a limit: the cycle delay before each new round.
        {"a", ePlayAnimations::kLoop, {"0 pause wait 400", "0 play a 1", "0 pause wait 400", "0 play a 1"}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.names);
        ePlayAnimations::eDescriptor play;
        play.names = c.names;
        play.flags = c.flags;
        play.delay = {0.1f, 0.0f};
        play.cycleDelay = {0.4f, 0.0f};
        std::unique_ptr<ePlayAnimations> order(ePlayAnimations::Create(play));
        const std::vector<eStep> steps = Run(*order, 1000, c.flags & ePlayAnimations::kLoop ? 50 : 2000);
        std::vector<std::string> stages = Stages(steps);
        if (stages.size() > c.stages.size())
            stages.resize(c.stages.size());
        EXPECT_EQ(stages, c.stages);
        if (!(c.flags & ePlayAnimations::kLoop)) {
            EXPECT_LT(steps.size(), 200u) << "the list ends";
        }
    }
}

// With "loop" and a limit the rounds repeat, each after the cycle delay,
// until the playing time has passed the limit at an entry change; the time
// counts the quants a child ran.
TEST_F(AnimationList, ALoopWithALimitRepeatsUntilTheLimitIsPassedAtAnEntryChange)
{
    ePlayAnimations::eDescriptor play;
    play.names = "a 0.2";
    play.flags = ePlayAnimations::kLoop;
    play.timeLimit = 1.0f;
    play.cycleDelay = {0.3f, 0.0f};
    play.delay = {0.1f, 0.0f};
    std::unique_ptr<ePlayAnimations> order(ePlayAnimations::Create(play));
    const std::vector<eStep> steps = Run(*order);
    ASSERT_FALSE(steps.empty());
    ASSERT_LT(steps.size(), 2000u) << "the limit ends the loop";
    int rounds = 0;
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i].child == "wait 300" && steps[i - 1].child != "wait 300") {
            ++rounds;
            EXPECT_EQ(steps[i].index, 0) << "the cycle delay comes before a new round";
            EXPECT_TRUE(steps[i].waiting);
        }
    EXPECT_GE(rounds, 1);
    const eStep& last = steps.back();
    EXPECT_FALSE(last.waiting) << "it ends as an entry ends";
    EXPECT_GT(last.elapsed, 1000) << "ends only once past the limit";
    // The entry change before, into the pause, was still within it.
    size_t change = steps.size() - 1;
    while (change > 0 && !(steps[change].waiting && !steps[change - 1].waiting))
        --change;
    ASSERT_GT(change, 0u);
    EXPECT_LE(steps[change].elapsed, 1000) << "an earlier change did not end it";
    // Without a limit the same list is still going.
    play.timeLimit = -1.0f;
    std::unique_ptr<ePlayAnimations> endless(ePlayAnimations::Create(play));
    EXPECT_EQ(Run(*endless).size(), 2000u);
}

// A random list is shuffled at each start; a copy saved at any quant (the
// text of a saved game) goes on with the same entries, pauses and shuffled
// rounds as the order it was saved from, and reading it draws nothing.
TEST_F(AnimationList, ACopySavedAtAnyQuantGoesOnAsTheUnsavedList)
{
    ePlayAnimations::eDescriptor play;
    play.names = "a -b c 0.1 d";
    play.flags = ePlayAnimations::kLoop | ePlayAnimations::kRandom;
    play.timeLimit = 3.0f;
    play.cycleDelay = {0.3f, 0.2f};
    play.delay = {0.1f, 0.05f};
    XRnd::ResetAll();
    std::unique_ptr<ePlayAnimations> plain(ePlayAnimations::Create(play));
    const std::vector<eStep> whole = Run(*plain);
    ASSERT_GT(whole.size(), 20u);
    ASSERT_LT(whole.size(), 2000u);
    // Rounds start with different entries: the list is shuffled each time.
    std::set<std::string> firsts;
    int rounds = 0;
    for (size_t i = 1; i < whole.size(); ++i)
        if (whole[i].index == 0 && whole[i - 1].index != 0) {
            ++rounds;
            if (i + 1 < whole.size())
                firsts.insert(whole[i + 1].child);
        }
    EXPECT_GE(rounds, 2);
    EXPECT_GT(firsts.size(), 1u);
    for (const size_t at : {size_t(0), size_t(3), whole.size() / 3, whole.size() / 2, whole.size() - 2}) {
        SCOPED_TRACE("saved after quant " + std::to_string(at));
        // The generator as the unsaved run had it at that quant.
        XRnd::ResetAll();
        std::unique_ptr<ePlayAnimations> saved(ePlayAnimations::Create(play));
        Run(*saved, 1000, int(at) + 1);
        std::unique_ptr<eOrder> copy(saved->Clone());
        auto& loaded = static_cast<ePlayAnimations&>(*copy);
        EXPECT_EQ(loaded.GetEntries().size(), 5u);
        const std::vector<eStep> rest = Run(loaded, 1000 + 20 * int(at + 1));
        ASSERT_EQ(rest.size(), whole.size() - at - 1);
        for (size_t i = 0; i < rest.size(); ++i)
            ASSERT_EQ(rest[i], whole[at + 1 + i]) << "quant " << at + 1 + i;
    }
}

// Broken text forms are errors naming the order's source and what is wrong.
TEST_F(AnimationList, ABrokenListTextIsAnErrorSayingWhatIsWrong)
{
    const char* good = "\"a b\" 1 256 -1 cycle_delay 0 0 delay 0 0 current 1 0";
    {
        ePlayAnimations order;
        eSDLReader reader(eSDLSource{good});
        order.Load(reader);
        EXPECT_EQ(order.GetIndex(), 1);
        EXPECT_EQ(order.GetEntries().size(), 2u);
    }
    struct eBroken
    {
        const char* text;
        const char* says;
    };
    const eBroken cases[] = {
        {"\"a b\" 1 256 -1 delay 0 0 delay 0 0 current 1 0", "\"cycle_delay\" expected"},
        {"\"a b\" 1 256 -1 cycle_delay 0 0 delay 0 0 current 2 0", "entry 2 is outside 0..1"},
        {"\"a b\" 1 256 -1 cycle_delay 0 0 delay 0 0 current 0 -20", "playing time is negative"},
        {"\"a b\" 1 256 -1 cycle_delay 0 0 delay 0 0 current 0 0 order 1 1 0", "not a reordering"},
        {"\"a b\" 1 256 -1 cycle_delay 0 0 delay 0 0 current 0 0 order 1 0 3", "waiting flag"},
        {"\"a b\" 1 256 -1 cycle_delay 0 0 delay 0 0 current 0 0 order 1 0 0 {eMoveTask 1 2}",
         "neither an animation nor a wait"},
        // Under way with nothing to play: refused, not an entry read past the list.
        {"\"\" 1 256 -1 cycle_delay 0 0 delay 0 0 current 0 0 order 1", "under way has no entries"},
    };
    for (const eBroken& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        try {
            ePlayAnimations order;
            eSDLReader reader(eSDLSource{c.text});
            order.Load(reader);
        } catch (const TestSupport::FatalError& fatal) {
            error = fatal.what();
        }
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

namespace {

std::string SavedText(const eOrder& order)
{
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        order.Save(writer);
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

} // namespace

// A started animation that no longer plays when the game is saved (it ended,
// or a reload's arms replaced it) keeps that in the text: a position of 0
// would play it again after the load, and the order would run on where the
// unsaved one ended. Other negative positions stay errors.
TEST_F(AnimationList, AStartedAnimationThatNoLongerPlaysIsSavedAsNotPlaying)
{
    Order::ePlayAnimation stopped;
    {
        eSDLReader reader(eSDLSource{"\"smoke\" 1 1 1 -1"});
        stopped.Load(reader);
    }
    EXPECT_TRUE(stopped.IsStarted());
    const std::string text = SavedText(stopped);
    EXPECT_NE(text.find("-1"), std::string::npos) << text;

    Order::ePlayAnimation copy;
    {
        eSDLReader reader(eSDLSource{text});
        copy.Load(reader);
    }
    EXPECT_TRUE(copy.IsStarted());
    EXPECT_EQ(SavedText(copy), text);

    // A loaded position it has not resumed from yet is kept as it was read.
    Order::ePlayAnimation halfway;
    {
        eSDLReader reader(eSDLSource{"\"smoke\" 1 1 1 0.5"});
        halfway.Load(reader);
    }
    EXPECT_NE(SavedText(halfway).find("0.5"), std::string::npos) << SavedText(halfway);

    std::string error;
    try {
        Order::ePlayAnimation broken;
        eSDLReader reader(eSDLSource{"\"smoke\" 1 1 1 -2"});
        broken.Load(reader);
    } catch (const TestSupport::FatalError& fatal) {
        error = fatal.what();
    }
    EXPECT_NE(error.find("position is negative"), std::string::npos) << error;
}
