#include "core/XRnd.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "core/eQuantTimer.h"
#include "core/eCRC32.h"
#include "core/eRuntimeReset.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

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
        if (message.id == 1047)
            pauseValues.push_back(int(message.b));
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
    EXPECT_EQ(GetGameTime(), 40);
    EXPECT_EQ(log.events, (std::vector<int32_t>{1023, 1024, 1023, 1024}));
    EXPECT_EQ(log.syncedAt1023, (std::vector<bool>{true, true}));
    EXPECT_FALSE(XRnd::IsSyncedCurrent());
    EXPECT_FALSE(qc().IsSyncMode());
}

TEST_F(QuantControl, SyncModeStackSelectsTheGenerator)
{
    int fpuRestores = 0;
    static int* counter = nullptr;
    counter = &fpuRestores;
    qc().SetFpuRestoreHook([] { ++*counter; });
    qc().PopSyncMode(); // empty: nothing
    qc().PushSyncMode(true);
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    qc().PushSyncMode(true); // top unchanged: no reselection
    qc().PushSyncMode(false); // drawing inside a quant
    EXPECT_FALSE(XRnd::IsSyncedCurrent());
    qc().PopSyncMode();
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    qc().PopSyncMode();
    qc().PopSyncMode();
    EXPECT_FALSE(XRnd::IsSyncedCurrent());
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
    qc().RemovePause(&a);
    qc().RemovePause(&a);
    EXPECT_TRUE(qc().IsPaused());
    qc().RemovePause(&b);
    EXPECT_FALSE(qc().IsPaused());
    EXPECT_EQ(log.pauseValues, (std::vector<int>{1, 0}));
}

TEST_F(QuantControl, SpeedEasesOver20Quants)
{
    EventLog log;
    int dialog = 0;
    qc().SetSpeed(&dialog, 0.5f, 20);
    EXPECT_FLOAT_EQ(qc().FindSpeedRequest(&dialog)->step, -0.025f);
    EXPECT_EQ(Count(log.events, 1074), 1);
    for (int quant = 1; quant <= 20; ++quant) {
        qc().AdvanceQuant();
        if (quant < 20) {
            EXPECT_GT(qc().GetTimeScale(), 0.5f) << quant;
            EXPECT_EQ(Count(log.events, 1074), 1) << quant;
        }
    }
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
    EXPECT_FLOAT_EQ(qc().GetTimeScale(), 1.25f);
}

TEST_F(QuantControl, LaterRequestWinsAndHandsBack)
{
    int first = 0, second = 0;
    float taskScale = 1.0f;
    qc().AttachTimeScale(&taskScale);
    qc().SetSpeed(&first, 2.0f, 2);
    qc().SetSpeed(&second, 0.5f, 1);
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
    qc().RemoveSpeed(&first);
    EXPECT_FLOAT_EQ(qc().GetTargetSpeed(), 1.0f);
}

TEST_F(QuantControl, RequestDownTheStackIsRemovedSilently)
{
    EventLog log;
    int first = 0, second = 0;
    qc().SetSpeed(&first, 2.0f, 2);
    qc().SetSpeed(&second, 0.5f, 2);
    qc().SetSpeed(&first, 3.0f, 2); // not the last: its step waits
    EXPECT_EQ(Count(log.events, 1074), 2);
    qc().RemoveSpeed(&first);
    EXPECT_EQ(Count(log.events, 1074), 2);
    qc().ResetSpeed();
    EXPECT_FLOAT_EQ(qc().GetTargetSpeed(), 1.0f);
    EXPECT_NE(qc().FindSpeedRequest(&qc()), nullptr);
}

TEST_F(QuantControl, ResetGameTimeResetsBoundValues)
{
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
        MsFromSeconds(ms, float(expected) / 1000.0f);
        EXPECT_EQ(ms, expected);
    }
}

TEST_F(QuantControl, TimersReachAndDisarm)
{
    qc().SetGameTime(1000);
    eQuantTimer now, later, idle;
    now.Start(0);
    EXPECT_TRUE(now.IsReached());
    EXPECT_FALSE(now.IsArmed());
    EXPECT_FALSE(now.IsReached());
    EXPECT_FALSE(idle.IsReached());
    EXPECT_TRUE(idle.IsReachedOrUnarmed());
    later.Start(100);
    EXPECT_FALSE(later.IsReachedOrUnarmed());
    EXPECT_FLOAT_EQ(later.RemainingSeconds(), 0.1f);
    qc().SetGameTime(1100);
    EXPECT_TRUE(later.IsReachedOrUnarmed());
    EXPECT_FALSE(later.IsArmed());
    EXPECT_EQ(idle.RemainingSeconds(), 0.0f);
    eQuantTimer start(900);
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
        EXPECT_LE(t.GetDeadline(), 1499);
    }
    // Under the synchronised generator the draw is tagged.
    qc().PushSyncMode(true);
    eQuantTimer t;
    t.Start(1000, true);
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
    EXPECT_GE(fired, 3);
    EXPECT_LE(fired, 4);
    EXPECT_EQ((t.GetDeadline() - first) % 1000, 0);
    // After a long stall it fires once per call until it passes now.
    const int32_t deadline = t.GetDeadline();
    qc().SetGameTime(deadline + 2500);
    int burst = 0;
    while (t.TickPeriodic(1.0f))
        ++burst;
    EXPECT_EQ(burst, 3);
}

TEST_F(QuantControl, TimerTextForm)
{
    qc().SetGameTime(4000);
    eQuantTimer t;
    EXPECT_EQ(t.ToSeconds(), -1.0f);
    t.Start(2500);
    EXPECT_FLOAT_EQ(t.ToSeconds(), 2.5f);
    const float saved = t.ToSeconds();
    qc().SetGameTime(14000);
    eQuantTimer loaded;
    loaded.FromSeconds(saved);
    EXPECT_EQ(loaded.GetDeadline(), 16500);
    loaded.FromSeconds(-1.0f);
    EXPECT_FALSE(loaded.IsArmed());
    loaded.FromSeconds(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(loaded.IsArmed());
}

TEST(Determinism, SameQuantsGiveTheSameChecksum)
{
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
    EXPECT_EQ(run(true), first);
    EXPECT_EQ(XRnd::synced.Count(), 50u);
    EXPECT_EQ(XRndTagRing::Position(), 50);
    ResetRuntimeState();
}
