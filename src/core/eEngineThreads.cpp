/*
 * Decides in which order timers, input, simulation and drawing run, and draws the frame.
 * eSingleThreadManager::Execute takes one branch per call: with a quant due and the application
 * active it runs clock, RenderStep, clock, quant; otherwise the clock if due, or the render task
 * by itself while the quant task is stopped or held. RenderStep adapts the quant period to the
 * load, then runs the render task, which may skip the frame or call RenderFrame. The tasks share
 * the plain globals below, which no lock guards. CreateEngineThreads must come first, as the three
 * task pointers are null until then.
 */
#include "core/eEngineThreads.h"

#include "core/eClockTicks.h"
#include "core/eDebugStack.h"
#include "core/eEventDispatcher.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eProfilerMemory.h"
#include "core/eQuantControl.h"
#include "core/eTaskTimeline.h"
#include "core/eTimerQueue.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace Core {

eConsoleVarInt s_deltaQuant("s_deltaQuant", 0, "not 0: fixes the quant period (ms) at every quant");
eConsoleVarInt s_shotMovie("s_shotMovie", 0, "not 0: every quant draws a frame and saves it as a screenshot");
eConsoleVarInt r_useThreading("r_useThreading", 0, "not 0 at start-up: drawing of the GUI under the render lock");
eConsoleVarInt r_waitForRenderDone("r_waitForRenderDone", 0, "not 0: every frame waits for the graphics processor");
eConsoleVarInt pro_sleepRender("pro_sleepRender", 0, "above 0: milliseconds of busy waiting after every frame");
eConsoleVarInt pro_graphQuantGather("pro_graphQuantGather", 1, "the engine timeline keeps the quant samples");

namespace {
const int32_t kEventBeforeQuant = 1024;

// Owned here: set by CreateEngineThreads, deleted and nulled by DestroyEngineThreads.
eQuantThread* g_quant = nullptr;
eClockThread* g_clock = nullptr;
eRenderThread* g_render = nullptr;

// The divisor in force; g_requestedDivisor waits until the render task next gets past its skip
// test.
int g_renderDivisor = 1;
int g_frameCounter = 0;
int g_requestedDivisor = 1;
bool g_fixedRate = false;
int g_movieFrame = 0;
bool g_rendering = false;
int g_failWorkerStep = 0;

// The render worker: an auto-reset event, the thread waiting on it and its stop flag.
struct eRenderWorker
{
    // Guards signalled and stop; the worker gives it up while it waits and while it draws.
    std::mutex lock;
    std::unique_ptr<std::condition_variable> event;
    bool signalled = false;
    bool stop = false;
    std::thread thread;
};
eRenderWorker& Worker()
{
    // Never destroyed: a joinable thread must not meet its destructor at exit.
    static eRenderWorker* worker = new eRenderWorker;
    return *worker;
}

class eNullGpuBusySource : public eGpuBusySource
{
public:
    bool HasFrameQuery() const override { return false; }
    bool IsFrameQueryBusy() override { return false; }
    void IssueFrameEnd() override {}
    void SwapFrameQueries() override {}
};
eNullGpuBusySource g_nullGpu;
// Never null: SetGpuBusySource puts the null source in for a null argument, so callers use it
// unchecked. Not owned.
eGpuBusySource* g_gpu = &g_nullGpu;

std::mutex& RenderLock()
{
    static std::mutex lock;
    return lock;
}

bool ApplicationActive()
{
    const eEngineTaskServices& services = EngineTaskServices();
    return !services.isApplicationActive || services.isApplicationActive();
}

// Params and Args are deduced separately, so an argument has to convert to the parameter, not
// match its type exactly.
template <class... Params, class... Args> void Call(void (*function)(Params...), Args&&... args)
{
    if (function)
        function(std::forward<Args>(args)...);
}

// The end time is taken here, so call it right after the measured work. Channel 1 carries quants,
// channel 2 frames.
void RecordSample(int channel, int64_t start)
{
    eTaskTimeline::Sample sample;
    sample.channel = channel;
    sample.start = start;
    sample.end = ClockNow();
    sample.gameTime = eQuantControl::Instance().GetGameTime();
    eTaskTimeline::Instance().Record(sample, pro_graphQuantGather.value != 0);
}

// Divides as doubles to keep fractions: AdaptQuantPeriod has to tell 0.1 ms from 0.3 ms.
double TicksToMs(int64_t ticks)
{
    return double(ticks) / double(TicksPerMs());
}
} // namespace

eEngineTaskServices& EngineTaskServices()
{
    static eEngineTaskServices services;
    return services;
}

void SetGpuBusySource(eGpuBusySource* source)
{
    g_gpu = source ? source : &g_nullGpu;
}

bool IsGpuBusy()
{
    return g_gpu->HasFrameQuery() && g_gpu->IsFrameQueryBusy();
}

// A busy loop without sleep or time limit; it ends when the source stops reporting busy. Without a
// frame query it returns at once.
int64_t WaitForGpuIdle()
{
    const int64_t start = ClockNow();
    while (IsGpuBusy()) {
    }
    return ClockNow() - start;
}

eQuantThread::eQuantThread()
    : eThread("quant")
{
    SetPeriod(20);
    SetLateLimit(20);
    eQuantControl::Instance().AttachTimeScale(TimeScaleField());
}

eQuantThread::~eQuantThread()
{
    // Undoes the constructor's attachment, so the control is not left with a field of a destroyed
    // task.
    eQuantControl::Instance().AttachTimeScale(nullptr);
}

void eQuantThread::PeriodChanged()
{
    eQuantControl::Instance().SetQuantPeriod(GetPeriod());
}

void eQuantThread::Execute()
{
    eDebugFrame frame("quantThread:onExecute");
    Memory::Scope group(Memory::quant);
    eQuantControl& control = eQuantControl::Instance();
    // Repeated at every quant because AdaptQuantPeriod may have moved the period just before: with
    // 40 set and the period adapted to 41, this puts 40 back.
    if (s_deltaQuant.value != 0) {
        SetPeriod(s_deltaQuant.value);
        control.SetQuantPeriod(s_deltaQuant.value);
    }
    {
        eDebugFrame up("quantThread:onExecute:up");
        eEventDispatcher::Instance().DispatchPending();
    }
    {
        eDebugFrame input("quantThread:onExecute:inp");
        Call(EngineTaskServices().dispatchGuiInput);
        Call(EngineTaskServices().readInput);
    }
    // Covers the message and the simulation step, but not the events and input above.
    const eSyncModeScope sync(true);
    {
        eDebugFrame before("quantThread:onExecute:npq");
        eEventMessage(kEventBeforeQuant).Send();
    }
    // A pause stops just the simulation step and its sample; events, input and the message before
    // the quant still go out.
    if (!control.IsPaused()) {
        eDebugFrame step("quantThread:onExecute:nq");
        const int64_t start = ClockNow();
        control.AdvanceQuant();
        RecordSample(1, start);
    }
}

eClockThread::eClockThread()
    : eThread("clock")
{
    SetPeriod(10);
}

void eClockThread::Execute()
{
    eDebugFrame frame("clockThread:onExecute");
    eTimerQueue::Instance().Tick(ClockNow(), MsToTicks(float(GetPeriod())));
    Call(EngineTaskServices().dispatchGuiInput);
    Call(EngineTaskServices().readInput);
}

eRenderThread::eRenderThread()
    : eThread("render")
{
    SetPeriod(30);
    if (r_useThreading.value != 0)
        StartRenderWorker();
}

eRenderThread::~eRenderThread()
{
    // Also when r_useThreading was switched off meanwhile: the worker must not outlive its task.
    CloseRenderWorker();
}

void StartRenderWorker()
{
    eRenderWorker& worker = Worker();
    // A second start does nothing while a worker exists; assigning over a joinable std::thread
    // would terminate the process.
    if (worker.thread.joinable())
        return;
    try {
        if (g_failWorkerStep == 1)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        worker.event = std::make_unique<std::condition_variable>();
    } catch (const std::exception&) {
        LogWarning("eThreads", __LINE__, "Render: can't create event for render threading");
        r_useThreading.value = 0;
        return;
    }
    // Written without the lock: no worker thread exists yet to read them.
    worker.signalled = false;
    worker.stop = false;
    try {
        if (g_failWorkerStep == 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        worker.thread = std::thread(&RenderWorkerMain);
    } catch (const std::exception&) {
        LogWarning("eThreads", __LINE__, "Render: can't create rendering thread");
        worker.event.reset();
        r_useThreading.value = 0;
    }
}

void RenderWorkerMain()
{
    eRenderWorker& worker = Worker();
    std::unique_lock<std::mutex> hold(worker.lock);
    while (!worker.stop) {
        // The condition is tested under the lock before sleeping and after waking, so a stop set
        // before the wait is not missed and a spurious wake-up draws nothing.
        worker.event->wait(hold, [&] { return worker.signalled || worker.stop; });
        worker.signalled = false;
        if (worker.stop)
            break;
        // Released for the drawing, so CloseRenderWorker can set stop meanwhile; the loop sees it
        // once the lock is back.
        hold.unlock();
        RenderFrame();
        hold.lock();
    }
    worker.stop = false;
}

void CloseRenderWorker()
{
    eRenderWorker& worker = Worker();
    if (!worker.thread.joinable())
        return;
    // Nothing ever wakes the worker to draw; it is stopped and joined so no
    // thread waits on a state that the process is tearing down.
    {
        std::lock_guard<std::mutex> hold(worker.lock);
        worker.stop = true;
    }
    worker.event->notify_all();
    worker.thread.join();
    // Must follow the join: until then the worker may still be inside its wait on this event.
    worker.event.reset();
}

bool IsRenderWorkerRunning()
{
    return Worker().thread.joinable();
}

void FailRenderWorkerStartForTests(int step)
{
    g_failWorkerStep = step;
}

void eRenderThread::Execute()
{
    eDebugFrame frame("renderThread:onExecute");
    Memory::Scope group(Memory::render);
    const eEngineTaskServices& services = EngineTaskServices();
    // With a divisor of 3 the counter goes 1, 2, 3: two calls just commit animation updates, the
    // third goes on to draw. While paused no call is skipped.
    if (g_renderDivisor > 1) {
        ++g_frameCounter;
        if (g_frameCounter % g_renderDivisor != 0 && !eQuantControl::Instance().IsPaused()) {
            Call(services.commitAnimationUpdates);
            return;
        }
    }
    // Adopted on a call that was not skipped, with the counter back at 0, so a new divisor begins
    // with a full count: after a change to 3 the next two calls are skipped unless paused.
    if (g_requestedDivisor != g_renderDivisor) {
        g_frameCounter = 0;
        g_renderDivisor = g_requestedDivisor;
    }
    if (ApplicationActive()) {
        Call(services.updateSceneView);
        RenderFrame();
    } else {
        Call(services.commitAnimationUpdates);
    }
}

eSingleThreadManager::eSingleThreadManager()
    : eThreadManager("single")
{
}

void eSingleThreadManager::Init()
{
    if (g_quant) {
        g_quant->SetLateLimit(20);
        g_quant->SetPeriod(20);
    }
}

void eSingleThreadManager::Execute()
{
    eDebugFrame frame("mp.thread_single.exec");
    if (!g_quant || !g_clock || !g_render)
        return;
    // The clock runs on both sides of the drawing, due or not, so timers and input that came up
    // during a long frame are handled before the quant.
    if (g_quant->IsDue() && ApplicationActive()) {
        g_clock->Run();
        RenderStep();
        g_clock->Run();
        g_quant->Run();
        return;
    }
    // Also reached with a quant due while the application is inactive, so timers and input go on
    // without quants.
    if (g_clock->IsDue()) {
        g_clock->Run();
        return;
    }
    // Otherwise drawing is tied to quants through RenderStep; with no quants coming, the render
    // task follows its own due time.
    if ((g_quant->IsStopped() || g_quant->GetMode() == eThread::Held) && g_render->IsDue())
        g_render->Run();
}

void RenderStep()
{
    eDebugFrame frame("mp.thread_single.exec.prc");
    // Movie mode calls RenderFrame directly: no divisor, no activity test, no period change. Names
    // count up from 00000; a paused frame is drawn but neither saved nor counted, so the numbers
    // have no gaps.
    if (s_shotMovie.value != 0) {
        RenderFrame();
        if (!eQuantControl::Instance().IsPaused()) {
            const std::string name = format("%05d") % g_movieFrame;
            ++g_movieFrame;
            Call(EngineTaskServices().saveScreenshot, name);
        }
        return;
    }
    if (!g_fixedRate)
        AdaptQuantPeriod();
    if (g_render)
        g_render->Run();
}

void AdaptQuantPeriod()
{
    if (!g_quant)
        return;
    // -2 means time to spare, 2 means late, anything else is the milliseconds waited for the
    // graphics processor. From a period of 20, no lateness and no wait gives 19, a late quant or a
    // wait of 3 ms gives 21, and a wait of 0.1 ms leaves 20. Each call moves it by at most 1 ms
    // and stops at 10 and 100.
    double measure = -2.0;
    if (g_quant->GetLateCount() != 0) {
        // Two late quants in a row: drop the backlog.
        if (g_quant->GetLateCount() > 1)
            g_quant->SetDueTime(ClockNow());
        measure = 2.0;
    } else if (IsGpuBusy()) {
        measure = TicksToMs(WaitForGpuIdle());
    }
    const int period = g_quant->GetPeriod();
    if (measure > 0.2) {
        if (period < 100)
            g_quant->SetPeriod(period + 1);
    } else if (measure < -1.5) {
        if (period > 10)
            g_quant->SetPeriod(period - 1);
    }
}

void RenderFrame()
{
    // If a service called below asks for a frame, the inner call returns here and the outer frame
    // goes on.
    if (g_rendering)
        return;
    // Cleared however the frame ends: a fatal error a trap catches in a draw
    // must not leave every later frame skipped as one already drawing.
    struct eRenderingScope
    {
        eRenderingScope() { g_rendering = true; }
        ~eRenderingScope() { g_rendering = false; }
    } rendering;
    const eEngineTaskServices& services = EngineTaskServices();
    eDebugFrame frame("render.scr");
    Call(services.prepareScreen);
    // Taken after prepareScreen, so recovering a device does not count in the frame's sample; the
    // waits near the end do.
    const int64_t start = ClockNow();
    eSyncModeScope local(false);
    Call(services.prepareFramePipeline);
    Call(services.commitAnimationUpdates);
    {
        eDebugFrame gui("render.gui");
        if (r_useThreading.value != 0) {
            std::lock_guard<std::mutex> guard(RenderLock());
            Call(services.drawDesktop);
        } else {
            Call(services.drawDesktop);
        }
    }
    {
        eDebugFrame target("render.tgt");
        Call(services.drawPipeline);
        if (g_gpu->HasFrameQuery())
            g_gpu->IssueFrameEnd();
        Call(services.presentScreen);
    }
    if (pro_sleepRender.value > 0) {
        // A profiling aid that simulates a slow frame: it must burn the time, not sleep.
        const int64_t until = ClockNow() + MsToTicks(float(pro_sleepRender.value));
        while (ClockNow() < until) {
        }
    }
    // Waits before the swap, while the queries still stand as this frame left them.
    if (r_waitForRenderDone.value != 0 && g_gpu->HasFrameQuery())
        WaitForGpuIdle();
    g_gpu->SwapFrameQueries();
    Call(services.endTextFrame);
    local.End();
    RecordSample(2, start);
}

// Goes past the divisor and the task's due time. A null hasDesktop means no frame, while a null
// isApplicationActive counts as active.
void RenderFrameNow()
{
    const eEngineTaskServices& services = EngineTaskServices();
    const bool active = !services.isApplicationActive || services.isApplicationActive();
    if (services.hasDesktop && services.hasDesktop() && active)
        RenderFrame();
}

// Overwrites the three pointers, so DestroyEngineThreads has to come before a second call.
void CreateEngineThreads()
{
    g_quant = new eQuantThread();
    g_clock = new eClockThread();
    // With r_useThreading the render task starts an idle worker; drawing stays here.
    g_render = new eRenderThread();
    // Made last, because Init sets up the quant task. The pointer is not kept:
    // DestroyEngineThreads goes through eThreadManager::Head().
    eThreadManager* manager = new eSingleThreadManager();
    manager->Init();
}

void DestroyEngineThreads()
{
    // The managers go before the tasks they run.
    if (eThreadManager* head = eThreadManager::Head())
        head->DestroyChain();
    delete g_quant;
    delete g_clock;
    delete g_render;
    g_quant = nullptr;
    g_clock = nullptr;
    g_render = nullptr;
}

eQuantThread* GetQuantThread() { return g_quant; }
eClockThread* GetClockThread() { return g_clock; }
eRenderThread* GetRenderThread() { return g_render; }

void SetRequestedRenderDivisor(int divisor) { g_requestedDivisor = divisor; }
int GetRequestedRenderDivisor() { return g_requestedDivisor; }
int GetRenderDivisor() { return g_renderDivisor; }
void SetFixedRate(bool fixed) { g_fixedRate = fixed; }
bool IsFixedRate() { return g_fixedRate; }

// Mirrors the choice in eSingleThreadManager::Execute, so a task it would not run does not shorten
// the sleep: an overdue quant in an inactive application would otherwise give 0 at every call.
// With now at 1000, the clock due at 1004 and the quant at 1010, the result is 4.
int64_t TicksUntilNextTask(bool applicationActive)
{
    if (!g_quant || !g_clock || !g_render)
        return -1;
    const int64_t now = ClockNow();
    int64_t best = -1;
    auto consider = [&](const eThread* task) {
        if (task->IsStopped() || task->GetMode() == eThread::Held)
            return;
        // A task that is not periodic, or has no due time yet, counts as due at once, like one
        // whose due time has passed.
        int64_t wait = 0;
        if (task->GetMode() == eThread::Periodic && task->GetDueTime() != 0)
            wait = task->GetDueTime() > now ? task->GetDueTime() - now : 0;
        if (best < 0 || wait < best)
            best = wait;
    };
    if (applicationActive)
        consider(g_quant);
    consider(g_clock);
    if (g_quant->IsStopped() || g_quant->GetMode() == eThread::Held)
        consider(g_render);
    return best;
}

void ResetEngineThreads()
{
    // First, because deleting the render task joins the worker before the table and the graphics
    // source change under it.
    DestroyEngineThreads();
    EngineTaskServices() = eEngineTaskServices();
    g_gpu = &g_nullGpu;
    g_renderDivisor = 1;
    g_frameCounter = 0;
    g_requestedDivisor = 1;
    g_fixedRate = false;
    g_movieFrame = 0;
    g_rendering = false;
    g_failWorkerStep = 0;
}

Stopwatch::Stopwatch()
    : m_start(ClockNow())
{
}

void Stopwatch::Start()
{
    m_start = ClockNow();
}

// Seconds and Milliseconds build on this, so hand corrections reach all three: Add(500) moves the
// start 500 ticks back and the reading grows by 500.
int64_t Stopwatch::Elapsed() const
{
    return ClockNow() - m_start;
}

double Stopwatch::Seconds() const
{
    return TicksToSeconds(Elapsed());
}

double Stopwatch::Milliseconds() const
{
    return TicksToMs(Elapsed());
}

void RegisterEngineThreadVariables()
{
    s_deltaQuant.Register();
    s_shotMovie.Register();
    r_useThreading.Register();
    r_waitForRenderDone.Register();
    pro_sleepRender.Register();
    pro_graphQuantGather.Register();
}

} // namespace Core
