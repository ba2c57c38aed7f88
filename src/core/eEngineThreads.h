// The engine's three tasks and the single task manager that runs them.
//
// The quant task (period 20 ms, adapted within 10..100 ms to what the
// graphics processor sustains) runs the simulation, the clock task (10 ms)
// the engine timers and input, the render task draws; the manager "single"
// ties drawing to quants. Neighbours the tasks call (input, GUI, animation,
// screen, renderer) are reached through eEngineTaskServices, filled by the
// application's start-up table; a null entry does nothing. The graphics-busy
// source is a null one until the renderer installs its frame queries.
// Main thread only, apart from the render lock.
#pragma once

#include "core/eConsoleVar.h"
#include "core/eThread.h"

#include <cstdint>
#include <string>

namespace Core {

class eQuantThread : public eThread
{
public:
    eQuantThread();
    ~eQuantThread() override;
    void PeriodChanged() override;
    void Execute() override;
};

class eClockThread : public eThread
{
public:
    eClockThread();
    void Execute() override;
};

class eRenderThread : public eThread
{
public:
    // With r_useThreading set, starts the render worker (closed again by the destructor).
    eRenderThread();
    ~eRenderThread() override;
    void Execute() override;
};

// The render worker: a thread that waits for an event nothing signals, so all
// drawing stays on the main thread; only the GUI's drawing takes the render
// lock while r_useThreading is set. A failed start warns and clears r_useThreading.
void StartRenderWorker();
void RenderWorkerMain();
void CloseRenderWorker();
bool IsRenderWorkerRunning();
// Tests: 1 fails the event's creation, 2 the thread's, 0 neither.
void FailRenderWorkerStartForTests(int step);

class eSingleThreadManager : public eThreadManager
{
public:
    eSingleThreadManager();
    void Init() override;
    void Execute() override;
};

// What the tasks call of their neighbours.
struct eEngineTaskServices
{
    bool (*isApplicationActive)() = nullptr;   // null: active
    bool (*hasDesktop)() = nullptr;            // null: no GUI desktop
    void (*readInput)() = nullptr;             // buffered keyboard and mouse
    void (*dispatchGuiInput)() = nullptr;
    void (*commitAnimationUpdates)() = nullptr;
    void (*updateSceneView)() = nullptr;       // before every drawn frame
    void (*prepareScreen)() = nullptr;         // recover a lost device
    void (*prepareFramePipeline)() = nullptr;  // the frame's pipeline, made on first use
    void (*drawDesktop)() = nullptr;           // GUI into the frame's pipeline
    void (*drawPipeline)() = nullptr;          // sprite meshes, pipeline into the screen
    void (*presentScreen)() = nullptr;
    void (*endTextFrame)() = nullptr;         // labels not drawn this frame go
    void (*saveScreenshot)(const std::string& name) = nullptr;
};
eEngineTaskServices& EngineTaskServices();

// The renderer's frame queries: the frame before the last one still drawing?
class eGpuBusySource
{
public:
    virtual ~eGpuBusySource() = default;
    virtual bool HasFrameQuery() const = 0;
    virtual bool IsFrameQueryBusy() = 0;
    virtual void IssueFrameEnd() = 0;
    virtual void SwapFrameQueries() = 0;
};
// Null restores the null source (no queries: never busy).
void SetGpuBusySource(eGpuBusySource* source);

bool IsGpuBusy();
// Spins while busy; returns the ticks spent.
int64_t WaitForGpuIdle();

void CreateEngineThreads();
void DestroyEngineThreads();
eQuantThread* GetQuantThread();
eClockThread* GetClockThread();
eRenderThread* GetRenderThread();

void RenderStep();
void AdaptQuantPeriod();
void RenderFrame();
// The render task's frame at once, when the GUI desktop exists and the application is active.
void RenderFrameNow();

// Frame skipping: the waiting dialog requests a divisor; scenes reset it to 1.
void SetRequestedRenderDivisor(int divisor);
int GetRequestedRenderDivisor();
int GetRenderDivisor();
// Set while the frame-rate dialog holds the periods.
void SetFixedRate(bool fixed);
bool IsFixedRate();

// Ticks until the next task would be due, 0 when one is due now, -1 when
// nothing is scheduled; the main loop sleeps this long at most.
int64_t TicksUntilNextTask(bool applicationActive);

// Tests: destroys the tasks and restores every default of this module.
void ResetEngineThreads();

// Real time since a start, in ticks; moved by hand with Add and Subtract.
class Stopwatch
{
public:
    Stopwatch();
    void Start();
    int64_t Elapsed() const;
    double Seconds() const;
    double Milliseconds() const;
    void Add(int64_t ticks) { m_start -= ticks; }
    void Subtract(int64_t ticks) { m_start += ticks; }
    // Elapsed reads 0 from now.
    void Zero() { Start(); }

private:
    int64_t m_start;
};

extern eConsoleVarInt s_deltaQuant;
extern eConsoleVarInt s_shotMovie;
extern eConsoleVarInt r_useThreading;
extern eConsoleVarInt r_waitForRenderDone;
extern eConsoleVarInt pro_sleepRender;
extern eConsoleVarInt pro_graphQuantGather;
// Links the variables above into the console list.
void RegisterEngineThreadVariables();

} // namespace Core
