/*
 * Drives the engine's clock, quant and render tasks with a hand-moved clock and recording
 * callbacks in place of the real services. StepThreadManagers runs tasks that are due, the
 * callbacks append to g_calls, and the tests compare that record with due times, periods and game
 * time. Scheduler, services and clock are global state, so SetUp resets them before it fills in
 * the hooks, and a test creates the tasks it needs. Later tests cover the manager chain, the
 * render worker, the order within a frame and the unwinding after a fatal error.
 */
#include "core/eClockTicks.h"
#include "core/eDebugStack.h"
#include "core/eEngineThreads.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eEventable.h"
#include "core/eEventDispatcher.h"
#include "core/eProfilerMemory.h"
#include "core/eQuantControl.h"
#include "core/eTimerQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Core;

namespace {
// One tick is one millisecond of the fake clock.
int64_t g_now = 1000;
// Time moves only when a test or FakeGpu changes g_now, so due times can be compared exactly.
int64_t FakeClock() { return g_now; }

bool g_active = true;
std::vector<std::string> g_calls;
std::vector<std::string> g_screenshots;

// Takes the name from the last line of the dump. With frames a and b the dump has its last line
// break at 8 and the last mark at 5, so the one character at 7 is cut out: b. At least one frame
// must be on the stack, or there is no mark to find.
std::string TopFrame()
{
    const std::string dump = eDebugStack::Get()->Dump();
    const size_t end = dump.rfind('\n');
    const size_t start = dump.rfind("> ", end);
    return dump.substr(start + 2, end - start - 2);
}

void OnReadInput()
{
    const std::string top = TopFrame();
    // The task that asks for input is known only by the frame it pushed. An unexpected frame keeps
    // its full name, so it shows up in a failed comparison.
    g_calls.push_back(top == "clockThread:onExecute" ? "clock" : top == "quantThread:onExecute:inp" ? "quant" : top);
}
void OnDrawDesktop() { g_calls.push_back("draw"); }
void OnCommit() { g_calls.push_back("commit"); }
void OnScreenshot(const std::string& name) { g_screenshots.push_back(name); }
bool IsActive() { return g_active; }

// Busy for a number of polls, each taking one millisecond.
class FakeGpu : public eGpuBusySource
{
public:
    int busyPolls = 0;
    bool HasFrameQuery() const override { return true; }
    bool IsFrameQueryBusy() override
    {
        if (busyPolls <= 0)
            return false;
        --busyPolls;
        // Moves the clock as well, so a loop that waits measures busyPolls milliseconds. The
        // final, idle poll costs no time.
        ++g_now;
        return true;
    }
    void IssueFrameEnd() override {}
    void SwapFrameQueries() override {}
};

class EngineThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_now = 1000;
        g_active = true;
        g_calls.clear();
        g_screenshots.clear();
        // Goes in before the resets, so that a reset which reads the time sees 1000.
        SetClockSource(&FakeClock);
        eQuantControl::Instance().Reset();
        eEventDispatcher::Instance().Reset();
        eTimerQueue::Instance().Reset();
        Memory::Stack::Reset();
        ResetEngineThreads();
        eEngineTaskServices& services = EngineTaskServices();
        services.isApplicationActive = &IsActive;
        services.readInput = &OnReadInput;
        services.drawDesktop = &OnDrawDesktop;
        services.commitAnimationUpdates = &OnCommit;
        services.saveScreenshot = &OnScreenshot;
        s_shotMovie.value = 0;
        s_deltaQuant.value = 0;
    }
    void TearDown() override
    {
        ResetEngineThreads();
        SetGpuBusySource(nullptr);
        s_shotMovie.value = 0;
        s_deltaQuant.value = 0;
        eQuantControl::Instance().Reset();
        SetClockSource(nullptr);
        ResetClock();
    }

    // Only what reaches the screen or reads input, in order.
    static std::vector<std::string> Trace()
    {
        std::vector<std::string> trace;
        for (const std::string& call : g_calls) {
            if (call != "commit")
                trace.push_back(call);
        }
        return trace;
    }
};
} // namespace

TEST_F(EngineThreads, DueTimeFollowsPeriodTimesScale)
{
    struct Case
    {
        float scale;
        int64_t interval;
    } cases[] = {{1.0f, 20}, {0.3f, 6}, {3.6f, 72}};
    for (const Case& c : cases) {
        // A new task for each scale, since a task that has run is no longer due at once.
        eThread task("quant");
        task.SetPeriod(20);
        task.SetLateLimit(20);
        task.SetTimeScale(c.scale);
        EXPECT_TRUE(task.IsDue()); // never scheduled
        g_now = 5000;
        task.Run();
        EXPECT_EQ(task.GetDueTime(), 5000 + c.interval) << c.scale;
        // One tick before the due time is too early, while the due time itself already counts as
        // due.
        g_now = 5000 + c.interval - 1;
        EXPECT_FALSE(task.IsDue());
        g_now = 5000 + c.interval;
        EXPECT_TRUE(task.IsDue());
    }
}

TEST_F(EngineThreads, LateRunsCatchUpThenResynchronise)
{
    eThread task("quant");
    task.SetPeriod(20);
    task.SetLateLimit(20);
    task.Run(); // due 1020
    g_now = 3000;
    for (int run = 1; run < 20; ++run) {
        task.Run();
        EXPECT_EQ(task.GetLateCount(), run);
        // A late run moves on one period from the old due time, not from now: 1040 after the
        // first, 1400 after the nineteenth.
        EXPECT_EQ(task.GetDueTime(), 1020 + 20 * run);
    }
    task.Run(); // the twentieth late run jumps to now
    EXPECT_EQ(task.GetLateCount(), 0);
    // The count has reached the limit of 20, so the backlog is given up and the next run is at
    // 3000 + 20.
    EXPECT_EQ(task.GetDueTime(), 3020);
}

TEST_F(EngineThreads, LateLimitZeroResynchronisesAtOnceAndModes)
{
    eThread task("clock");
    task.SetPeriod(10);
    task.Run();
    g_now = 1500;
    task.Run();
    // No late limit was set, so a single late run is enough to resynchronise: 1500 + 10, not 1010
    // + 10.
    EXPECT_EQ(task.GetDueTime(), 1510);
    task.SetMode(eThread::Once);
    g_now = 1501;
    // Once does not wait for the due time, which is still 1510 here.
    EXPECT_TRUE(task.IsDue());
    task.Run();
    EXPECT_EQ(task.GetMode(), eThread::Held);
    EXPECT_FALSE(task.IsDue());
    task.SetMode(eThread::Periodic);
    task.SetStopped(true);
    g_now = 9999;
    EXPECT_FALSE(task.IsDue());
    task.SetStopped(false);
    // Restarting makes the task due now, so the stopped time is not caught up.
    EXPECT_EQ(task.GetDueTime(), 9999);
}

TEST_F(EngineThreads, ManagerOrderWhenQuantIsDueAndActive)
{
    CreateEngineThreads();
    StepThreadManagers();
    // With the quant due and the application active, one step runs this whole sequence. The frame
    // is drawn ahead of the quant, and the clock task runs again in between.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"clock", "draw", "clock", "quant"}));
    // An idle graphics processor shortened the period before the quant ran.
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), 19);

    // Before the next quant only the clock task runs, on its own period.
    g_calls.clear();
    // Now 1010: the clock task is due, but the quant not before 1019.
    g_now += 10;
    StepThreadManagers();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"clock"}));
    g_calls.clear();
    StepThreadManagers();
    EXPECT_TRUE(Trace().empty());
}

TEST_F(EngineThreads, InactiveApplicationRunsOnlyTheClock)
{
    CreateEngineThreads();
    g_active = false;
    for (int pass = 0; pass < 5; ++pass) {
        // More than two clock periods pass, yet each step runs the clock task once, so missed runs
        // are not made up.
        g_now += 25;
        StepThreadManagers();
    }
    EXPECT_EQ(Trace(), (std::vector<std::string>(5, "clock")));
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), 0);
}

TEST_F(EngineThreads, RenderRunsOnItsOwnPeriodOnlyWhileQuantIsStopped)
{
    CreateEngineThreads();
    GetQuantThread()->SetStopped(true);
    StepThreadManagers(); // clock first
    StepThreadManagers(); // then render
    EXPECT_EQ(Trace(), (std::vector<std::string>{"clock", "draw"}));
}

TEST_F(EngineThreads, PausedGameSkipsTheQuantStepButNotTheTask)
{
    CreateEngineThreads();
    int holder = 0;
    // A pause belongs to the address given here, so RemovePause needs the same pointer.
    eQuantControl::Instance().AddPause(&holder);
    StepThreadManagers();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"clock", "draw", "clock", "quant"}));
    // The quant task still read input, but it added nothing to the game time.
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), 0);
    eQuantControl::Instance().RemovePause(&holder);
}

TEST_F(EngineThreads, PeriodAdaptsToTheGraphicsProcessor)
{
    CreateEngineThreads();
    FakeGpu gpu;
    SetGpuBusySource(&gpu);
    eQuantThread* quant = GetQuantThread();
    EXPECT_EQ(quant->GetPeriod(), 20);

    gpu.busyPolls = 3; // waited 3 ms: slower
    AdaptQuantPeriod();
    // Three milliseconds of waiting add one tick to the period, not three.
    EXPECT_EQ(quant->GetPeriod(), 21);
    EXPECT_EQ(eQuantControl::Instance().GetQuantPeriod(), 21);

    AdaptQuantPeriod(); // idle: faster
    EXPECT_EQ(quant->GetPeriod(), 20);

    for (int i = 0; i < 30; ++i)
        AdaptQuantPeriod();
    // Thirty idle rounds would lead from 20 to -10, but the period stops at 10.
    EXPECT_EQ(quant->GetPeriod(), 10);

    quant->SetPeriod(100);
    gpu.busyPolls = 5;
    AdaptQuantPeriod();
    // At 100 a busy graphics processor no longer lengthens the period.
    EXPECT_EQ(quant->GetPeriod(), 100);
}

TEST_F(EngineThreads, LateQuantsSlowThePeriodAndDropTheBacklog)
{
    CreateEngineThreads();
    eQuantThread* quant = GetQuantThread();
    quant->Run(); // due 1020
    g_now = 2000;
    quant->Run(); // late 1
    quant->Run(); // late 2
    EXPECT_EQ(quant->GetLateCount(), 2);
    AdaptQuantPeriod();
    // No graphics source is set here, which counts as idle and would shorten the period. The two
    // late runs outweigh that.
    EXPECT_EQ(quant->GetPeriod(), 21);
    // The two late runs had moved the due time from 1020 to 1060 only. It now jumps to the
    // present, and the periods in between are dropped.
    EXPECT_EQ(quant->GetDueTime(), 2000);
}

TEST_F(EngineThreads, FixedRateKeepsThePeriod)
{
    CreateEngineThreads();
    SetFixedRate(true);
    StepThreadManagers();
    EXPECT_EQ(GetQuantThread()->GetPeriod(), 20);
    SetFixedRate(false);
    // Reaches 1020, where the quant is due again and its period may adapt.
    g_now += 20;
    StepThreadManagers();
    EXPECT_EQ(GetQuantThread()->GetPeriod(), 19);
}

TEST_F(EngineThreads, FrameSkippingByTheRequestedDivisor)
{
    CreateEngineThreads();
    eRenderThread* render = GetRenderThread();
    SetRequestedRenderDivisor(10);
    render->Run(); // takes the new divisor
    g_calls.clear();
    for (int i = 0; i < 20; ++i)
        render->Run();
    // With divisor 10, twenty runs draw two frames.
    EXPECT_EQ(Trace(), (std::vector<std::string>(2, "draw")));

    int holder = 0;
    eQuantControl::Instance().AddPause(&holder);
    g_calls.clear();
    for (int i = 0; i < 3; ++i)
        render->Run();
    // While the game is paused the divisor is ignored and each run draws.
    EXPECT_EQ(Trace(), (std::vector<std::string>(3, "draw")));
    eQuantControl::Instance().RemovePause(&holder);

    // Back to 1: skipping goes on until the counter reaches a multiple of 10.
    SetRequestedRenderDivisor(1);
    g_calls.clear();
    // With the run that took the divisor as number 0, twenty runs and three paused ones make 23.
    // The seventh run here is therefore number 30, which draws and takes the divisor 1.
    for (int i = 0; i < 7; ++i)
        render->Run();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"draw"}));
    EXPECT_EQ(GetRenderDivisor(), 1);
}

TEST_F(EngineThreads, MovieModeNamesScreenshotsAndSkipsThemWhilePaused)
{
    CreateEngineThreads();
    s_shotMovie.value = 1;
    RenderStep();
    RenderStep();
    int holder = 0;
    eQuantControl::Instance().AddPause(&holder);
    RenderStep();
    eQuantControl::Instance().RemovePause(&holder);
    // The names are a five-digit count from zero. The paused third frame is drawn but not saved.
    EXPECT_EQ(g_screenshots, (std::vector<std::string>{"00000", "00001"}));
    EXPECT_EQ(Trace(), (std::vector<std::string>(3, "draw")));
    EXPECT_EQ(GetQuantThread()->GetPeriod(), 20);
}

TEST_F(EngineThreads, DeltaQuantFixesThePeriod)
{
    CreateEngineThreads();
    s_deltaQuant.value = 40;
    GetQuantThread()->Run();
    EXPECT_EQ(GetQuantThread()->GetPeriod(), 40);
    // The new period already holds for this run, so game time moves by 40 and not by 20.
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), 40);
}

TEST_F(EngineThreads, TimeUntilNextTask)
{
    // -1 means that there are no tasks, while 0 means that one is due now.
    EXPECT_EQ(TicksUntilNextTask(true), -1);
    CreateEngineThreads();
    EXPECT_EQ(TicksUntilNextTask(true), 0);
    StepThreadManagers();
    EXPECT_EQ(TicksUntilNextTask(true), 10); // the clock, 10 ms on
    g_now += 4;
    EXPECT_EQ(TicksUntilNextTask(false), 6);
}

TEST_F(EngineThreads, ManagerDeletedWhileExecutingGoesAfterTheStep)
{
    struct SelfDestroying : eThreadManager
    {
        bool* gone;
        SelfDestroying(bool* gone) : eThreadManager("self"), gone(gone) {}
        ~SelfDestroying() override { *gone = true; }
        void Execute() override
        {
            // While Execute runs, Destroy only requests the deletion. Deleting here would leave
            // the step working on a freed object.
            Destroy();
            EXPECT_FALSE(*gone);
        }
    };
    bool gone = false;
    // The constructor links the manager into the global chain, which deletes it later, so the
    // pointer need not be kept.
    new SelfDestroying(&gone);
    StepThreadManagers();
    EXPECT_TRUE(gone);
    EXPECT_EQ(eThreadManager::Head(), nullptr);
}

TEST_F(EngineThreads, ChainStepsInOrderAndDestroysFromTheEnd)
{
    struct Recording : eThreadManager
    {
        const char* label;
        Recording(const char* label) : eThreadManager(label), label(label) {}
        ~Recording() override { g_calls.push_back(std::string("~") + label); }
        void Execute() override
        {
            g_calls.push_back(label);
            eThreadManager::Execute();
        }
    };
    new Recording("old");
    eThreadManager* head = new Recording("new");
    StepThreadManagers();
    // A new manager goes to the head of the chain and is stepped before the older ones.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"new", "old"}));
    g_calls.clear();
    head->DestroyChain();
    // Destruction takes the opposite direction, and the head itself goes last.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"~old", "~new"}));
    EXPECT_EQ(eThreadManager::Head(), nullptr);
}

TEST_F(EngineThreads, RenderWorkerWaitsIdleAndDrawingStaysHere)
{
    r_useThreading.value = 1;
    CreateEngineThreads();
    EXPECT_TRUE(IsRenderWorkerRunning());
    // The callback appends to g_calls without a lock, which works because drawing stays on the
    // calling thread even with the worker running.
    RenderFrame();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"draw"}));
    DestroyEngineThreads();
    EXPECT_FALSE(IsRenderWorkerRunning());
    EXPECT_EQ(r_useThreading.value, 1);
    // Switched off while the tasks run: the worker still goes with them.
    CreateEngineThreads();
    ASSERT_TRUE(IsRenderWorkerRunning());
    r_useThreading.value = 0;
    // Has to go by the worker that exists and not by the variable, or the worker would be left
    // running.
    DestroyEngineThreads();
    EXPECT_FALSE(IsRenderWorkerRunning());
}

TEST_F(EngineThreads, RenderWorkerStartFailuresWarnAndSwitchThreadingOff)
{
    const struct
    {
        int step;
        const char* warning;
    } cases[] = {
        {1, "Render: can't create event for render threading (eThreads, "},
        {2, "Render: can't create rendering thread (eThreads, "},
    };
    for (const auto& c : cases) {
        TestSupport::LogCapture capture;
        // Set again in each round, because a failed start switches it to 0.
        r_useThreading.value = 1;
        FailRenderWorkerStartForTests(c.step);
        CreateEngineThreads();
        EXPECT_TRUE(capture.Contains(c.warning, 2)) << c.step;
        EXPECT_FALSE(IsRenderWorkerRunning());
        EXPECT_EQ(r_useThreading.value, 0);
        // Drawing does not depend on the worker, so each failed start is still followed by a drawn
        // frame.
        RenderFrame();
        DestroyEngineThreads();
    }
    FailRenderWorkerStartForTests(0);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"draw", "draw"}));
    // SetUp and TearDown do not assign this variable, so the test leaves it off itself.
    r_useThreading.value = 0;
}

TEST_F(EngineThreads, AFrameMakesThePipelineDrawsPresentsAndSwapsTheQueries)
{
    // Every neighbour notes its step; the queries note theirs.
    class NotingGpu : public eGpuBusySource
    {
    public:
        bool HasFrameQuery() const override { return true; }
        bool IsFrameQueryBusy() override { return false; }
        void IssueFrameEnd() override { g_calls.push_back("frame end"); }
        void SwapFrameQueries() override { g_calls.push_back("swap"); }
    } gpu;
    SetGpuBusySource(&gpu);
    eEngineTaskServices& services = EngineTaskServices();
    services.prepareScreen = [] { g_calls.push_back("screen"); };
    services.prepareFramePipeline = [] { g_calls.push_back("pipeline"); };
    services.drawPipeline = [] { g_calls.push_back("layers"); };
    services.presentScreen = [] { g_calls.push_back("present"); };
    RenderFrame();
    // Animation updates are committed before anything is drawn, the frame end is issued before
    // presenting, and the queries are swapped last.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"screen", "pipeline", "commit", "draw", "layers", "frame end",
                                                 "present", "swap"}));
    // SetUp assigns no value to these four hooks, so the test clears them itself.
    services.prepareScreen = nullptr;
    services.prepareFramePipeline = nullptr;
    services.drawPipeline = nullptr;
    services.presentScreen = nullptr;
}

// A fatal error raised in a quant step or a draw (a trap above carries on)
// leaves neither the step's synchronised mode nor the frame's local one
// pushed, and the next frame draws: a stopped frame skipped every later one.
TEST_F(EngineThreads, AStepStoppedByAFatalErrorLeavesNoModeAndTheNextFrameDraws)
{
    // Static, so that the lambda can read it without a capture.
    static bool s_raise = true;
    eEngineTaskServices& services = EngineTaskServices();
    services.drawDesktop = [] {
        g_calls.push_back("draw");
        if (s_raise)
            RAISE_FATAL("broken draw");
    };
    // Puts a caller's mode beneath the frame's own. If the frame popped one mode too many or left
    // its own behind, IsSyncMode would be false after the error.
    eQuantControl::Instance().PushSyncMode(true);
    EXPECT_FATAL(RenderFrame(), "broken draw");
    EXPECT_TRUE(eQuantControl::Instance().IsSyncMode()) << "the frame's own mode is popped, not the caller's";
    eQuantControl::Instance().PopSyncMode();
    s_raise = false;
    RenderFrame();
    // The first entry was noted before the error was raised, the second comes from the frame after
    // it.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"draw", "draw"}));
    EXPECT_FALSE(eQuantControl::Instance().IsSyncMode());

    // Receives an event sent during the quant's run and raises the error from inside that step.
    struct Raiser : eEventable
    {
        Raiser() { Subscribe(1024); }
        void OnEvent(eEventMessage&) override { RAISE_FATAL("broken quant"); }
    } raiser;
    CreateEngineThreads();
    EXPECT_FATAL(GetQuantThread()->Run(), "broken quant");
    EXPECT_FALSE(eQuantControl::Instance().IsSyncMode());
    DestroyEngineThreads();
    services.drawDesktop = &OnDrawDesktop;
}
