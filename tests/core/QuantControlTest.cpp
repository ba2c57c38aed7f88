/*
 * Checks the game clock and what hangs on it. RunQuant sends events 1023 and 1024 under the
 * synchronised random generator and moves game time on by one period, while AdvanceQuant eases the
 * time scale towards the last speed request. Timers hold a deadline in game milliseconds and
 * compare it with the current game time, so the tests set that time directly. Controller,
 * dispatcher and generators are shared by the whole process, hence the resets before and after
 * each fixture test.
 */
#include "core/XRnd.h"
#include "core/eEventDispatcher.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "core/eQuantTimer.h"
#include "core/eCRC32.h"
#include "core/eRuntimeReset.h"
#include "core/eClockTicks.h"
#include "data/eSDLReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

struct EventLog : eEventable
{
    EventLog()
    {
        for (int32_t id : {1023, 1024, 1047, 1074})
            Subscribe(id);
    }
    void OnEvent(eEventMessage& message) override
    {
        events.push_back(message.id);
        // Event 1047 carries the new pause state in b.
        if (message.id == 1047)
            pauseValues.push_back(int(message.b));
        // Sampled inside the handler, because the synchronised mode is gone again once RunQuant
        // returns.
        if (message.id == 1023)
            syncedAt1023.push_back(XRnd::IsSyncedCurrent());
    }
    std::vector<int32_t> events;
    std::vector<int> pauseValues;
    std::vector<bool> syncedAt1023;
};

class QuantControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eEventDispatcher::Instance().Reset();
        qc().Reset();
        XRnd::ResetAll();
        qc().SetQuantPeriod(20);
    }
    void TearDown() override
    {
        qc().Reset();
        eEventDispatcher::Instance().Reset();
        XRnd::ResetAll();
    }
    static eQuantControl& qc() { return eQuantControl::Instance(); }
    static int Count(const std::vector<int32_t>& events, int32_t id)
    {
        return int(std::count(events.begin(), events.end(), id));
    }
};

} // namespace

TEST_F(QuantControl, RunQuantAdvancesTimeInSynchronisedMode)
{
    EventLog log;
    qc().RunQuant();
    qc().RunQuant();
    // Two quants of 20 ms each.
    EXPECT_EQ(GetGameTime(), 40);
    EXPECT_EQ(log.events, (std::vector<int32_t>{1023, 1024, 1023, 1024}));
    EXPECT_EQ(log.syncedAt1023, (std::vector<bool>{true, true}));
    EXPECT_FALSE(XRnd::IsSyncedCurrent());
    EXPECT_FALSE(qc().IsSyncMode());
}

TEST_F(QuantControl, SyncModeStackSelectsTheGenerator)
{
    int fpuRestores = 0;
    // A lambda without captures can't reach a local variable, so the hook counts through a static
    // pointer.
    static int* counter = nullptr;
    counter = &fpuRestores;
    qc().SetFpuRestoreHook([] { ++*counter; });
    qc().PopSyncMode(); // empty: nothing
    qc().PushSyncMode(true);
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    // It still adds an entry, which needs a pop of its own further down.
    qc().PushSyncMode(true); // top unchanged: no reselection
    qc().PushSyncMode(false); // drawing inside a quant
    EXPECT_FALSE(XRnd::IsSyncedCurrent());
    qc().PopSyncMode();
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    qc().PopSyncMode();
    qc().PopSyncMode();
    EXPECT_FALSE(XRnd::IsSyncedCurrent());
    // The generator changes four times: on at the first push, off at the drawing push, on at its
    // pop, off at the last pop. The hook runs for two of those changes.
    EXPECT_EQ(fpuRestores, 2);
}

TEST_F(QuantControl, PauseHoldersSendEdgesOnly)
{
    EventLog log;
    int a = 0, b = 0;
    qc().AddPause(&a);
    qc().AddPause(&b);
    qc().AddPause(&a);
    EXPECT_TRUE(qc().IsPaused());
    // Holders are told apart by address. Removing one that is already gone does nothing, and the
    // other still keeps the pause.
    qc().RemovePause(&a);
    qc().RemovePause(&a);
    EXPECT_TRUE(qc().IsPaused());
    qc().RemovePause(&b);
    EXPECT_FALSE(qc().IsPaused());
    // Three adds and three removals give just two events: one when the first holder comes, one
    // when the last leaves.
    EXPECT_EQ(log.pauseValues, (std::vector<int>{1, 0}));
}

TEST_F(QuantControl, SpeedEasesOver20Quants)
{
    EventLog log;
    int dialog = 0;
    qc().SetSpeed(&dialog, 0.5f, 20);
    // The step is the distance divided by the quants: (0.5 - 1.0) / 20 = -0.025.
    EXPECT_FLOAT_EQ(qc().FindSpeedRequest(&dialog)->step, -0.025f);
    // Event 1074 goes out when the request is made and again when the target is reached, with none
    // in between.
    EXPECT_EQ(Count(log.events, 1074), 1);
    for (int quant = 1; quant <= 20; ++quant) {
        qc().AdvanceQuant();
        if (quant < 20) {
            EXPECT_GT(qc().GetTimeScale(), 0.5f) << quant;
            EXPECT_EQ(Count(log.events, 1074), 1) << quant;
        }
    }
    // Twenty float additions leave a small rounding error, so the end value is near 0.5 and
    // perhaps not equal to it.
    EXPECT_NEAR(qc().GetTimeScale(), 0.5f, 0.00001f);
    EXPECT_EQ(Count(log.events, 1074), 2);
    const float reached = qc().GetTimeScale();
    qc().AdvanceQuant(); // within the tolerance of the target: nothing more
    EXPECT_EQ(Count(log.events, 1074), 2);
    EXPECT_EQ(qc().GetTimeScale(), reached);
}

TEST_F(QuantControl, ZeroQuantsReachesTheTargetInOneQuant)
{
    int owner = 0;
    qc().SetSpeed(&owner, 1.0f, 0); // already there: 0/0 must not poison the scale
    qc().SetTimeScale(1.5f);        // the scale moved by other means
    qc().AdvanceQuant();
    EXPECT_FLOAT_EQ(qc().GetTimeScale(), 1.5f); // a zero step holds it, never NaN
    qc().SetSpeed(&owner, 0.5f, 0);
    // With zero quants the whole distance, from 1.5 to 0.5, is covered in one step.
    qc().AdvanceQuant();
    EXPECT_FLOAT_EQ(qc().GetTimeScale(), 0.5f);
}

TEST_F(QuantControl, PausedQuantsDoNotEase)
{
    int dialog = 0, holder = 0;
    qc().SetSpeed(&dialog, 2.0f, 4);
    qc().AddPause(&holder);
    // The quant task skips the step while paused; easing itself checks too.
    qc().AdvanceQuant();
    EXPECT_FLOAT_EQ(qc().GetTimeScale(), 1.0f);
    qc().RemovePause(&holder);
    qc().AdvanceQuant();
    // The step is (2.0 - 1.0) / 4 = 0.25. The paused quant is not made up for, so one step has
    // been taken.
    EXPECT_FLOAT_EQ(qc().GetTimeScale(), 1.25f);
}

TEST_F(QuantControl, LaterRequestWinsAndHandsBack)
{
    int first = 0, second = 0;
    float taskScale = 1.0f;
    // The attached float is kept equal to the controller's scale, so a task can read its speed
    // without asking.
    qc().AttachTimeScale(&taskScale);
    qc().SetSpeed(&first, 2.0f, 2);
    qc().SetSpeed(&second, 0.5f, 1);
    // The second request rules here: its step is (0.5 - 1.0) / 1, which lands on 0.5 at once.
    qc().AdvanceQuant();
    EXPECT_FLOAT_EQ(taskScale, 0.5f);
    EXPECT_FLOAT_EQ(qc().GetTargetSpeed(), 0.5f);
    qc().RemoveSpeed(&second);
    EXPECT_FLOAT_EQ(qc().GetTargetSpeed(), 2.0f);
    // The earlier request eases from where the scale is now.
    EXPECT_FLOAT_EQ(qc().FindSpeedRequest(&first)->step, 0.75f);
    qc().AdvanceQuant();
    qc().AdvanceQuant();
    EXPECT_FLOAT_EQ(taskScale, 2.0f);
    qc().RemoveSpeed(&first);
    // Removing an absent request is harmless, and with none left the target is normal speed.
    qc().RemoveSpeed(&first);
    EXPECT_FLOAT_EQ(qc().GetTargetSpeed(), 1.0f);
}

TEST_F(QuantControl, RequestDownTheStackIsRemovedSilently)
{
    EventLog log;
    int first = 0, second = 0;
    qc().SetSpeed(&first, 2.0f, 2);
    qc().SetSpeed(&second, 0.5f, 2);
    // The owner already has a request, so this changes it in place, below the second one, and
    // sends no event.
    qc().SetSpeed(&first, 3.0f, 2); // not the last: its step waits
    EXPECT_EQ(Count(log.events, 1074), 2);
    qc().RemoveSpeed(&first);
    EXPECT_EQ(Count(log.events, 1074), 2);
    qc().ResetSpeed();
    EXPECT_FLOAT_EQ(qc().GetTargetSpeed(), 1.0f);
    // ResetSpeed leaves a request for normal speed, owned by the controller itself.
    EXPECT_NE(qc().FindSpeedRequest(&qc()), nullptr);
}

TEST_F(QuantControl, ResetGameTimeResetsBoundValues)
{
    // ResetGameTime gets no argument yet restores the start value 3, so constructing the object
    // makes it known. Being static, it stays valid for resets in later tests.
    static eGameTimeBound shots(3, "shots");
    shots.value = 11;
    qc().RunQuant();
    qc().ResetGameTime();
    EXPECT_EQ(GetGameTime(), 0);
    EXPECT_EQ(shots.value, 3);
}

TEST_F(QuantControl, SpeedPresets)
{
    EXPECT_FLOAT_EQ(FindSpeedPreset(2)->scale, 1.0f);
    EXPECT_EQ(FindSpeedPreset(5), nullptr);
    EXPECT_EQ(FindSpeedPresetByScale(0.5f)->id, 3);
    EXPECT_EQ(FindSpeedPresetByScale(0.6f), nullptr);
    // The bracket holds preset ids, with -1 for none. A scale of 1.0 is preset 2 itself, so just
    // upper is set, while 0.4 lies below preset 3 (0.5) and gives 3 and 4. Scales beyond either
    // end give preset 0 as upper.
    struct Case { float scale; int lower, upper; };
    const Case cases[] = {
        {5.0f, -1, 0}, {3.6f, -1, 0}, {2.0f, 0, 1}, {1.0f, -1, 2}, {0.4f, 3, 4}, {0.3f, -1, 4}, {0.1f, -1, 0},
    };
    for (const Case& c : cases) {
        const eSpeedBracket b = BracketSpeedPreset(c.scale);
        EXPECT_EQ(b.lower, c.lower) << c.scale;
        EXPECT_EQ(b.upper, c.upper) << c.scale;
    }
}

TEST_F(QuantControl, SecondsConversions)
{
    EXPECT_EQ(SecondsToMs(2.5f), 2500);
    EXPECT_EQ(SecondsToMs(-1.25f), -1250);
    EXPECT_FLOAT_EQ(MsToSeconds(2500), 2.5f);
    int32_t ms = 0;
    // Durations written with three decimals land on their milliseconds.
    for (int expected : {20, 700, 1, 333, 59999}) {
        // 0.7f is slightly below 0.7, yet the result must be 700 and not 699.
        MsFromSeconds(ms, float(expected) / 1000.0f);
        EXPECT_EQ(ms, expected);
    }
}

TEST_F(QuantControl, TimersReachAndDisarm)
{
    qc().SetGameTime(1000);
    eQuantTimer now, later, idle;
    now.Start(0);
    // A deadline equal to the current time counts as reached. The true answer also disarms the
    // timer, so it is given once per start.
    EXPECT_TRUE(now.IsReached());
    EXPECT_FALSE(now.IsArmed());
    EXPECT_FALSE(now.IsReached());
    EXPECT_FALSE(idle.IsReached());
    // The two queries differ for an unarmed timer: one says no, the other yes.
    EXPECT_TRUE(idle.IsReachedOrUnarmed());
    later.Start(100);
    EXPECT_FALSE(later.IsReachedOrUnarmed());
    EXPECT_FLOAT_EQ(later.RemainingSeconds(), 0.1f);
    qc().SetGameTime(1100);
    EXPECT_TRUE(later.IsReachedOrUnarmed());
    EXPECT_FALSE(later.IsArmed());
    EXPECT_EQ(idle.RemainingSeconds(), 0.0f);
    eQuantTimer start(900);
    // Measured from the stored time: 1100 - 900 = 200.
    EXPECT_EQ(start.GetElapsed(), 200);
}

TEST_F(QuantControl, RandomStartOffsetsStayBelowTheDelay)
{
    qc().SetGameTime(500);
    XRnd::local.SetSeed(77);
    for (int i = 0; i < 2000; ++i) {
        eQuantTimer t;
        t.Start(1000, true);
        EXPECT_GE(t.GetDeadline(), 500);
        // The random offset runs from 0 to 999, so 500 + 999 is the latest deadline.
        EXPECT_LE(t.GetDeadline(), 1499);
    }
    // Under the synchronised generator the draw is tagged.
    qc().PushSyncMode(true);
    eQuantTimer t;
    t.Start(1000, true);
    // Position is where the next tag goes, so the newest one is just before it.
    EXPECT_STREQ(XRndTagRing::Entry(XRndTagRing::Position() - 1), "rnd:ttg.shift");
    qc().PopSyncMode();
}

TEST_F(QuantControl, PeriodicTimerDoesNotDrift)
{
    qc().SetGameTime(1000);
    eQuantTimer t;
    EXPECT_TRUE(t.TickPeriodic(1.0f)); // fires at once, next at a random phase
    const int32_t first = t.GetDeadline();
    EXPECT_GE(first, 1000);
    EXPECT_LT(first, 2000);
    int fired = 0;
    for (int32_t now = 1000; now < 5000; now += 20) {
        qc().SetGameTime(now);
        fired += t.TickPeriodic(1.0f) ? 1 : 0;
    }
    // The clock stops at 4980. The fourth deadline, first + 3000, is reached by then unless first
    // lies above 1980, hence three or four.
    EXPECT_GE(fired, 3);
    EXPECT_LE(fired, 4);
    // The next deadline is counted from the previous one and not from the call, so it stays a
    // whole number of periods from the first.
    EXPECT_EQ((t.GetDeadline() - first) % 1000, 0);
    // After a long stall it fires once per call until it passes now.
    const int32_t deadline = t.GetDeadline();
    qc().SetGameTime(deadline + 2500);
    int burst = 0;
    while (t.TickPeriodic(1.0f))
        ++burst;
    // Due at deadline + 0, + 1000 and + 2000; the next, + 3000, is still ahead of + 2500.
    EXPECT_EQ(burst, 3);
}

TEST_F(QuantControl, KeyedPeriodicTimersSpreadEvenlyAndFallDueOnOneGridHoweverLateTheyAreArmed)
{
    // 200 consecutive keys (entity slots) over a 400 ms period in 20 ms
    // quants: about ten due on each quant, none crowded, none empty; no
    // generator is drawn from.
    const uint32_t synced = XRnd::synced.Count(), local = XRnd::local.Count();
    qc().SetGameTime(1000);
    int perQuant[20] = {};
    for (uint32_t key = 0; key < 200; ++key) {
        eQuantTimer t;
        EXPECT_TRUE(t.TickPeriodic(0.4f, key));
        ASSERT_GT(t.GetDeadline(), 1000);
        ASSERT_LE(t.GetDeadline(), 1400);
        // Deadlines 1001 to 1020 fall due on the quant at 1020 and share slot 0, and so on up to
        // 1381 to 1400 in slot 19.
        ++perQuant[(t.GetDeadline() - 1001) / 20];
    }
    EXPECT_GE(*std::min_element(std::begin(perQuant), std::end(perQuant)), 4);
    EXPECT_LE(*std::max_element(std::begin(perQuant), std::end(perQuant)), 18);
    EXPECT_EQ(XRnd::synced.Count(), synced);
    EXPECT_EQ(XRnd::local.Count(), local);

    // One key armed at different times (by a frame, by a quant, anew after a
    // load): the same due times from then on.
    for (const uint32_t key : {0u, 7u, 0xFFFFu}) {
        SCOPED_TRACE(key);
        std::vector<std::vector<int32_t>> dues;
        // The due times must follow from the key and game time alone, not from the moment of
        // arming.
        for (const int32_t armed : {1000, 1020, 1380, 5000}) {
            qc().SetGameTime(armed);
            eQuantTimer t;
            t.TickPeriodic(0.4f, key);
            std::vector<int32_t> due;
            for (int32_t now = armed; now <= 8000; now += 20) {
                qc().SetGameTime(now);
                // All four timers are armed by 5000, so comparing from 6000 leaves out their
                // differing beginnings.
                if (t.TickPeriodic(0.4f, key) && now >= 6000)
                    due.push_back(now);
            }
            dues.push_back(due);
        }
        // Two seconds hold five periods of 400 ms. This also stops empty lists from passing as
        // equal.
        ASSERT_GE(dues[0].size(), 5u);
        for (size_t i = 1; i < dues.size(); ++i)
            EXPECT_EQ(dues[i], dues[0]) << i;
    }
    // A period of nothing is due at every call.
    qc().SetGameTime(300);
    eQuantTimer t;
    EXPECT_TRUE(t.TickPeriodic(0.0f, 3));
    EXPECT_TRUE(t.TickPeriodic(0.0f, 3));
}

TEST_F(QuantControl, TimerTextForm)
{
    qc().SetGameTime(4000);
    eQuantTimer t;
    // -1 is the text form of an unarmed timer.
    EXPECT_EQ(t.ToSeconds(), -1.0f);
    t.Start(2500);
    EXPECT_FLOAT_EQ(t.ToSeconds(), 2.5f);
    const float saved = t.ToSeconds();
    qc().SetGameTime(14000);
    eQuantTimer loaded;
    loaded.FromSeconds(saved);
    // What is saved is the time left, not the deadline, so a load at another game time gives 14000
    // + 2500.
    EXPECT_EQ(loaded.GetDeadline(), 16500);
    loaded.FromSeconds(-1.0f);
    EXPECT_FALSE(loaded.IsArmed());
    loaded.FromSeconds(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(loaded.IsArmed());
}

TEST_F(QuantControl, ConversionsOutOfRangeAreClamped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float seconds; int32_t ms; };
    // Values are clamped because converting an out-of-range float to int is undefined in C++.
    // 2147484 s is just past INT32_MAX ms, while 2147483 s fits but rounds to 2147483008, the
    // nearest float. Fractions of a millisecond are cut towards zero.
    const Case cases[] = {
        {1e10f, INT32_MAX}, {-1e10f, INT32_MIN}, {inf, INT32_MAX}, {-inf, INT32_MIN}, {nan, 0},
        {2147484.0f, INT32_MAX}, {-2147483.648f, INT32_MIN}, {2147483.0f, 2147483008}, {-0.0009f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsToMs(c.seconds), c.ms) << c.seconds;
    ResetClock();
    EXPECT_EQ(MsToTicks(1e10f), int64_t(INT32_MAX));
    EXPECT_EQ(MsToTicks(-inf), int64_t(INT32_MIN));
    EXPECT_EQ(MsToTicks(nan), 0);
    // A code-made timer far ahead is still ahead, not behind.
    qc().SetGameTime(1000);
    eQuantTimer t;
    // The delay is clamped to INT32_MAX ms, so adding the game time of 1000 would pass the int32
    // range. The timer must still read as more than two million seconds ahead.
    t.StartSeconds(1e10f);
    EXPECT_FALSE(t.IsReached());
    EXPECT_GT(t.RemainingSeconds(), 2e6f);
}

TEST_F(QuantControl, DurationsInTextMustFitTheRange)
{
    qc().SetGameTime(1000);
    int32_t ms = 0;
    eSDLReader good{eSDLSource{"2.5 -1.25 2147483"}};
    ReadDurationMs(good, ms);
    EXPECT_EQ(ms, 2500);
    ReadDurationMs(good, ms);
    EXPECT_EQ(ms, -1250);
    ReadDurationMs(good, ms);
    EXPECT_EQ(ms, 2147483008); // the product is a float
    // Text is treated more strictly than code: what SecondsToMs would clamp is refused here. The
    // two divisions yield infinity and not-a-number.
    for (const char* text : {"1e10", "-1e10", "(/ 1 0)", "(/ 0 0)", "2147484"}) {
        SCOPED_TRACE(text);
        eSDLReader reader{eSDLSource{text}};
        EXPECT_FATAL(ReadDurationMs(reader, ms), "Duration out of range");
    }
    // A saved timer: negative or not a number is unarmed, too far ahead refused.
    eQuantTimer t;
    eSDLReader timers{eSDLSource{"-1 (/ 0 0) 2.5\n1e10"}};
    t.Read(timers);
    EXPECT_FALSE(t.IsArmed());
    t.Read(timers);
    EXPECT_FALSE(t.IsArmed());
    t.Read(timers);
    EXPECT_EQ(t.GetDeadline(), 3500);
    // The last value sits on a second line so that the message can be checked for its position.
    EXPECT_FATAL(t.Read(timers), "Duration out of range (1e+10 seconds)\nline 2");
}

TEST_F(QuantControl, StartedTimersAreNeverLeftUnarmed)
{
    // Game time 0 and delay 0 make the deadline 0, which reads as unarmed.
    qc().SetGameTime(0);
    eQuantTimer t;
    // A start that works out to deadline 0 is stored as 1, one millisecond late but armed.
    t.Start(0);
    EXPECT_TRUE(t.IsArmed());
    t.StartSeconds(0.0f);
    EXPECT_TRUE(t.IsArmed());
    t.FromSeconds(0.0f);
    EXPECT_TRUE(t.IsArmed());
    qc().SetGameTime(20);
    EXPECT_TRUE(t.IsReached());
    // Wrapping game time lands on 0 as well.
    qc().SetGameTime(-1000);
    t.Start(1000);
    EXPECT_EQ(t.GetDeadline(), 1);
    // The unsigned value converts to -1000, the same as the deadline set next. One period later
    // would be 0, so the periodic path must shift it to 1 too.
    qc().SetGameTime(int32_t(0xFFFFFFFFu - 999));
    t.SetDeadline(-1000);
    EXPECT_TRUE(t.TickPeriodic(1.0f));
    EXPECT_EQ(t.GetDeadline(), 1);
    // About one random start in a thousand draws the offset 0.
    qc().SetGameTime(0);
    XRnd::local.SetSeed(5);
    int atOnce = 0;
    for (int i = 0; i < 20000; ++i) {
        t.Start(1000, true);
        EXPECT_TRUE(t.IsArmed());
        // At game time 0 the offsets 0 and 1 both end up as deadline 1, so some of the 20000
        // starts must give it.
        atOnce += t.GetDeadline() == 1 ? 1 : 0;
    }
    EXPECT_GT(atOnce, 0);
    // A stored deadline keeps its form.
    EXPECT_FALSE(eQuantTimer(0).IsArmed());
    t.SetDeadline(0);
    EXPECT_FALSE(t.IsArmed());
}

TEST(Determinism, SameQuantsGiveTheSameChecksum)
{
    // Folds a random draw and the game time into a checksum on each 1023 event, so a difference in
    // either shows in the result.
    struct Simulation : eEventable
    {
        Simulation() { Subscribe(1023); }
        void OnEvent(eEventMessage&) override
        {
            const uint32_t draw = XRnd::Below(1000, "rnd:test.step");
            const int32_t time = GetGameTime();
            syncer.Add(&draw, sizeof draw).Add(&time, sizeof time);
        }
        eSyncer syncer;
    };
    auto run = [](bool cosmetic) {
        // Both runs must begin from the same generator state and time. The reset comes before the
        // simulation subscribes and the period is set.
        ResetRuntimeState();
        eQuantControl::Instance().SetQuantPeriod(20);
        Simulation simulation;
        for (int quant = 0; quant < 50; ++quant) {
            eQuantControl::Instance().RunQuant();
            if (cosmetic)
                XRnd::Draw("rnd:cosmetic"); // drawing between quants uses the local generator
        }
        return simulation.syncer.GetCrc();
    };
    const uint32_t first = run(false);
    // The second run adds a local draw after each quant, which must not disturb the synchronised
    // sequence.
    EXPECT_EQ(run(true), first);
    // Fifty quants with one draw each. The cosmetic draws appear neither in this count nor among
    // the tags.
    EXPECT_EQ(XRnd::synced.Count(), 50u);
    EXPECT_EQ(XRndTagRing::Position(), 50);
    ResetRuntimeState();
}

// A fatal error raised inside a quant (a trap above it carries on) pops the
// synchronised mode the quant pushed: it stayed pushed, and everything after
// drew from the synchronised generator.
TEST_F(QuantControl, AQuantStoppedByAFatalErrorPopsItsSynchronisedMode)
{
    struct Raiser : eEventable
    {
        explicit Raiser(int32_t id) { Subscribe(id); }
        void OnEvent(eEventMessage&) override { RAISE_FATAL("broken quant"); }
    };
    // The failure is tried in both events of a quant: at 1023, and at 1024 after 1023 has gone
    // through.
    for (int32_t id : {1023, 1024}) {
        SCOPED_TRACE(id);
        const Raiser raiser(id);
        EXPECT_FATAL(qc().RunQuant(), "broken quant");
        EXPECT_FALSE(qc().IsSyncMode());
        EXPECT_FALSE(XRnd::IsSyncedCurrent());
    }
    // A mode left behind by the failed quants would lie below this one, so the caller's own push
    // and pop must leave the stack as it was.
    qc().PushSyncMode(false);
    EXPECT_FALSE(XRnd::IsSyncedCurrent()) << "nothing left below the caller's own mode";
    qc().PopSyncMode();
}
