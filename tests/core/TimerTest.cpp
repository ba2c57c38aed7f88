#include "core/eClockTicks.h"
#include "core/eEventable.h"
#include "core/eTimerQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }
std::vector<std::string> g_log;

struct Owner : eEventable
{
    explicit Owner(std::string name) : name(std::move(name)) {}
    void OnTimer(int id) override
    {
        g_log.push_back(name + ".t" + std::to_string(id));
        if (onTimer)
            onTimer(id);
    }
    void OnEvent(eEventMessage& message) override
    {
        g_log.push_back(name + ".e" + std::to_string(message.id));
    }
    void OnTimerEventDropped(eEventMessage& message) override
    {
        g_log.push_back(name + ".dropped" + std::to_string(message.id));
    }
    std::string name;
    std::function<void(int)> onTimer;
};

// 1 tick per ms keeps the numbers readable; the clock step is 10 ms.
constexpr int64_t Step = 10;

class Timers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetClock();
        SetClockSource(FakeClock);
        g_now = 1000;
        eTimerQueue::Instance().Reset();
        eTimerQueue::Instance().ResetTime();
        g_log.clear();
    }
    void TearDown() override
    {
        eTimerQueue::Instance().Reset();
        ResetClock();
    }
    static void Advance(int64_t ms)
    {
        g_now += ms;
        eTimerQueue::Instance().Tick(g_now, Step);
    }
};

} // namespace

TEST_F(Timers, FireOnTheStepGridInDescendingSlotOrder)
{
    Owner a("a"), b("b");
    a.SetTimer(1, 25); // slot 0, due 1025
    b.SetTimer(2, 20); // slot 1, due 1020
    a.SetTimer(3, 20); // slot 2, due 1020
    Advance(15);       // ticker 1010: nothing
    EXPECT_TRUE(g_log.empty());
    Advance(10);       // ticker 1020
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.t3", "b.t2"}));
    g_log.clear();
    Advance(4);        // still 1020: less than a step passed
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(eTimerQueue::Instance().GetTickerTime(), 1020);
    Advance(6);        // 1030: the 25 ms timer rounds up to the grid
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.t1"}));
    EXPECT_EQ(eTimerQueue::Instance().ArmedCount(), 0u);
}

TEST_F(Timers, BacklogOver20StepsIsDropped)
{
    eTimerQueue& queue = eTimerQueue::Instance();
    Owner a("a");
    int steps = 0;
    // Re-armed due at the step being run, so it fires once per step.
    a.onTimer = [&](int) {
        ++steps;
        const int64_t now = g_now;
        g_now = queue.GetTickerTime();
        a.SetTimer(1, 0);
        g_now = now;
    };
    struct Case { int64_t elapsed; int steps; int64_t tickerLag; };
    const Case cases[] = {
        {20 * Step, 20, 0},
        {20 * Step + 5, 20, 5},  // the remainder stays for the next run
        {21 * Step, 1, 0},       // more than 20: one step, ticker equals now
        {300 + 3, 1, 0},
        {Step - 1, 0, Step - 1}, // less than one step: nothing
    };
    for (const Case& c : cases) {
        queue.SetTickerTime(g_now);
        a.SetTimer(1, 0);
        steps = 0;
        g_now += c.elapsed;
        queue.Tick(g_now, Step);
        EXPECT_EQ(steps, c.steps) << c.elapsed;
        EXPECT_EQ(g_now - queue.GetTickerTime(), c.tickerLag) << c.elapsed;
    }
}

TEST_F(Timers, RearmingMovesTheTimer)
{
    Owner a("a");
    a.SetTimer(5, 100); // due 1100
    Advance(50);
    a.SetTimer(5, 100); // due 1150 now
    EXPECT_EQ(eTimerQueue::Instance().ArmedCount(), 1u);
    Advance(60);
    EXPECT_TRUE(g_log.empty());
    Advance(40);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.t5"}));
}

TEST_F(Timers, RearmInsideHandlerWaitsForTheNextStep)
{
    Owner a("a");
    a.onTimer = [&](int id) {
        if (g_log.size() < 3)
            a.SetTimer(id, 0);
    };
    a.SetTimer(7, 0);
    Advance(Step);
    EXPECT_EQ(g_log.size(), 1u);
    Advance(Step);
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(Timers, HandlerDestroysAnotherOwner)
{
    auto victim = std::make_unique<Owner>("victim");
    Owner killer("killer");
    victim->SetTimer(1, 10); // slot 0: scanned after the killer's slot
    killer.onTimer = [&](int) { victim.reset(); };
    killer.SetTimer(1, 10);  // slot 1
    Advance(Step);
    EXPECT_EQ(g_log, (std::vector<std::string>{"killer.t1"}));
    EXPECT_EQ(eTimerQueue::Instance().ArmedCount(), 0u);
}

TEST_F(Timers, HandlerThatClearsTheQueueEndsTheScan)
{
    // Shutdown from inside a timer handler empties the slot table under the scan.
    Owner a("a"), b("b");
    a.SetTimer(1, 10); // slot 0
    b.onTimer = [](int) { eTimerQueue::Instance().Clear(); };
    b.SetTimer(2, 10); // slot 1: fires first
    b.SetTimer(3, 10); // slot 2
    Advance(3 * Step);
    EXPECT_EQ(g_log, (std::vector<std::string>{"b.t3"}));
    EXPECT_EQ(eTimerQueue::Instance().SlotCount(), 0u);
}

TEST_F(Timers, SlotsAreReusedLastReleasedFirst)
{
    Owner a("a");
    a.SetTimer(1, 100);
    a.SetTimer(2, 100);
    a.SetTimer(3, 100);
    a.KillTimer(1);
    a.KillTimer(3);
    a.SetTimer(4, 100);
    EXPECT_EQ(eTimerQueue::Instance().GetSlot(2).owner, &a);
    EXPECT_EQ(eTimerQueue::Instance().GetSlot(0).owner, nullptr);
    EXPECT_EQ(eTimerQueue::Instance().SlotCount(), 3u);
    a.KillTimer(99); // not armed: nothing
}

TEST_F(Timers, DelayedEventsDeliverDropAndClear)
{
    Owner a("a");
    a.PostDelayedEvent(new eEventMessage(301), 20, 42);
    a.PostDelayedEvent(new eEventMessage(302), 20, 42); // same key: the first is dropped
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.dropped301"}));
    g_log.clear();
    Advance(2 * Step);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.e302"}));
    g_log.clear();

    // Keyed by the record's address when no key is given; a kill notifies.
    eEventMessage* record = new eEventMessage(303);
    a.PostDelayedEvent(record, 20);
    EXPECT_TRUE(eTimerQueue::Instance().IsArmed(&a, eEventMessage::FromPointer(record)));
    a.KillTimer(eEventMessage::FromPointer(record));
    EXPECT_EQ(g_log, (std::vector<std::string>{"a.dropped303"}));
    g_log.clear();

    // Clear destroys the records without telling anyone.
    a.PostDelayedEvent(new eEventMessage(304), 20, 1);
    eTimerQueue::Instance().Clear();
    Advance(5 * Step);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Timers, DestructionKillsTimers)
{
    {
        Owner a("a");
        a.SetTimer(1, 10);
        a.PostDelayedEvent(new eEventMessage(305), 10, 9);
        Owner quiet("quiet");
        quiet.KillTimers(); // never armed: nothing to walk
    }
    // The owner's own overrides are gone by then: nothing reaches it.
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(eTimerQueue::Instance().ArmedCount(), 0u);
    Advance(5 * Step);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(Timers, KillAllSurvivesHandlersThatChangeTheQueue)
{
    struct Dropper : Owner
    {
        Dropper() : Owner("d") {}
        void OnTimerEventDropped(eEventMessage& message) override
        {
            Owner::OnTimerEventDropped(message);
            KillTimer(3); // a later timer of the same owner
            other->SetTimer(1, 10);
        }
        Owner* other = nullptr;
    };
    Owner bystander("b");
    Dropper d;
    d.other = &bystander;
    d.PostDelayedEvent(new eEventMessage(401), 10, 1);
    d.SetTimer(2, 10);
    d.SetTimer(3, 10);
    d.KillTimers();
    EXPECT_EQ(g_log, (std::vector<std::string>{"d.dropped401"}));
    EXPECT_FALSE(eTimerQueue::Instance().IsArmed(&d, 2));
    EXPECT_FALSE(eTimerQueue::Instance().IsArmed(&d, 3));
    EXPECT_TRUE(eTimerQueue::Instance().IsArmed(&bystander, 1));
}

TEST_F(Timers, EventPostedByADropHandlerIsNeverLost)
{
    struct Poster : Owner
    {
        Poster() : Owner("p") {}
        void OnTimerEventDropped(eEventMessage& message) override
        {
            Owner::OnTimerEventDropped(message);
            if (message.id == 1)
                PostDelayedEvent(new eEventMessage(3), 20, 5);
        }
    };
    Poster p;
    p.PostDelayedEvent(new eEventMessage(1), 20, 5);
    p.PostDelayedEvent(new eEventMessage(2), 20, 5);
    // The handler's record is replaced by the post that called it: reported, not leaked.
    EXPECT_EQ(g_log, (std::vector<std::string>{"p.dropped1", "p.dropped3"}));
    EXPECT_EQ(eTimerQueue::Instance().ArmedCount(), 1u);
    Advance(3 * Step);
    EXPECT_EQ(g_log, (std::vector<std::string>{"p.dropped1", "p.dropped3", "p.e2"}));
}

TEST_F(Timers, DropHandlerThatClearsTheQueueLeavesItWhole)
{
    struct Clearer : Owner
    {
        Clearer() : Owner("c") {}
        void OnTimerEventDropped(eEventMessage& message) override
        {
            Owner::OnTimerEventDropped(message);
            eTimerQueue::Instance().Clear();
        }
    };
    eTimerQueue& queue = eTimerQueue::Instance();
    Clearer c;
    c.PostDelayedEvent(new eEventMessage(1), 20, 5);
    c.KillTimer(5);
    EXPECT_EQ(queue.SlotCount(), 0u);
    c.SetTimer(2, 0);
    EXPECT_EQ(queue.SlotCount(), 1u);
    EXPECT_EQ(queue.GetSlot(0).owner, &c);
    Advance(5 * Step);
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.dropped1", "c.t2"}));

    // The same through a re-post and through KillAll: each drop empties the queue.
    g_log.clear();
    c.PostDelayedEvent(new eEventMessage(3), 20, 5);
    c.PostDelayedEvent(new eEventMessage(4), 20, 5);
    c.PostDelayedEvent(new eEventMessage(6), 20, 7);
    c.KillTimers();
    c.SetTimer(8, 0);
    EXPECT_EQ(queue.SlotCount(), 1u);
    Advance(5 * Step);
    EXPECT_EQ(g_log, (std::vector<std::string>{"c.dropped3", "c.dropped4", "c.t8"}));
}

TEST(Clock, MsToTicksTruncatesFirst)
{
    ResetClock();
    InitClock();
    EXPECT_EQ(TicksPerMs(), 1000000);
    EXPECT_EQ(MsToTicks(2.9f), 2 * 1000000);
    EXPECT_EQ(MsToTicks(-1.5f), -1000000);
    ResetClock();
}
