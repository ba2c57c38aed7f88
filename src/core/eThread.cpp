/*
 * Decides when a task is due, runs it and sets its next due time, and links the task managers into
 * a chain. Each new manager becomes the head; stepping the head reaches the others through the
 * base Execute, so an override must call it to pass control on.
 */
#include "core/eThread.h"

#include "core/eClockTicks.h"
#include "core/eDebugStack.h"

#include <cmath>

namespace Core {

namespace {
eThreadManager* g_head = nullptr;
} // namespace

eThread::eThread(const std::string& name)
    : m_name(name)
{
}

bool eThread::IsDue() const
{
    if (m_stopped)
        return false;
    switch (m_mode) {
    // A due time of 0 means not yet scheduled, and due at once.
    case Periodic: return m_dueTime == 0 || ClockNow() >= m_dueTime;
    case Once: return true;
    default: return false;
    }
}

void eThread::SetPeriod(int ms)
{
    if (ms == m_period)
        return;
    m_period = ms;
    PeriodChanged();
}

void eThread::SetStopped(bool stopped)
{
    m_stopped = stopped;
    // Restarting from now keeps the stopped time from counting as lateness.
    if (!stopped)
        m_dueTime = ClockNow();
}

void eThread::Run()
{
    eDebugFrame frame("thread.exec");
    const float interval = float(m_period) * m_timeScale;
    // Both are milliseconds. With limit 0, a run 2 ms late keeps its rhythm, while one 5 ms late
    // restarts it from now.
    const double threshold = m_lateLimit != 0 ? double(interval) : 3.0;
    const int64_t now = ClockNow();
    bool late = true;
    if (m_dueTime != 0) {
        const double lateness =
            std::floor(double(now - m_dueTime) * 10000.0 / double(TicksPerMs())) / 10000.0;
        late = lateness >= threshold;
        if (!late)
            m_lateCount = 0;
    }
    if (late) {
        ++m_lateCount;
        if (m_dueTime == 0 || m_lateCount >= m_lateLimit) {
            m_lateCount = 0;
            m_dueTime = now;
        }
    }
    // A run ahead of its due time counts from now, so early runs do not push the next one further
    // away.
    if (m_dueTime > now)
        m_dueTime = now;
    // Set before Execute, so a due time the task sets for itself stands.
    m_dueTime += MsToTicks(interval);
    Execute();
    if (m_mode == Once)
        m_mode = Held;
}

eThreadManager::eThreadManager(const char* name)
    : m_name(name)
    , m_next(g_head)
{
    // m_next has already taken the old head.
    g_head = this;
}

eThreadManager::~eThreadManager()
{
    // Unlinks itself wherever it stands, so destroying a chain from its end
    // never leaves the head pointing at a deleted manager.
    if (g_head == this) {
        g_head = m_next;
        return;
    }
    for (eThreadManager* at = g_head; at; at = at->m_next) {
        if (at->m_next == this) {
            at->m_next = m_next;
            return;
        }
    }
}

void eThreadManager::Execute()
{
    if (m_next)
        m_next->Step();
}

void eThreadManager::Step()
{
    m_executing = true;
    Execute();
    // Cleared before Destroy, which would otherwise only mark the manager again. After Destroy the
    // object is gone and must not be touched.
    m_executing = false;
    if (m_deletionRequested)
        Destroy();
}

void eThreadManager::Destroy()
{
    if (m_executing) {
        m_deletionRequested = true;
        return;
    }
    delete this;
}

void eThreadManager::DestroyChain()
{
    // Goes first because Destroy may delete this manager and m_next with it.
    if (m_next)
        m_next->DestroyChain();
    Destroy();
}

eThreadManager* eThreadManager::Head()
{
    return g_head;
}

void StepThreadManagers()
{
    if (g_head)
        g_head->Step();
}

} // namespace Core
