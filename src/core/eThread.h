// Engine tasks and the task managers that run them.
//
// A task (eThread) is a schedulable unit with a period on the main thread, not
// an operating-system thread: it is due when its due time (clock ticks) has
// come, and each run moves the due time on by period x time scale, catching up
// run by run when late and resynchronising to now after `late limit` late runs
// in a row. Managers form one chain from a process-wide head; the main loop
// steps the head once per pass. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace Core {

class eThread
{
public:
    enum eMode { Held = 0, Once = 1, Periodic = 2 };

    explicit eThread(const std::string& name);
    virtual void PeriodChanged() {}
    virtual ~eThread() = default;
    virtual bool IsDue() const;
    virtual void Execute() {}

    void Run();

    const std::string& GetName() const { return m_name; }
    int GetPeriod() const { return m_period; }
    void SetPeriod(int ms);
    void SetLateLimit(int limit) { m_lateLimit = limit; }
    int GetLateLimit() const { return m_lateLimit; }
    int GetLateCount() const { return m_lateCount; }
    void SetDueTime(int64_t ticks) { m_dueTime = ticks; }
    int64_t GetDueTime() const { return m_dueTime; }
    int GetMode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode; }
    // Clearing the flag makes the task due at the next chance.
    void SetStopped(bool stopped);
    bool IsStopped() const { return m_stopped; }
    float GetTimeScale() const { return m_timeScale; }
    void SetTimeScale(float scale) { m_timeScale = scale; }
    // The quant control steers the game speed through this field.
    float* TimeScaleField() { return &m_timeScale; }

private:
    std::string m_name;
    int m_period = 100;
    int m_lateCount = 0;
    int m_lateLimit = 0;
    float m_timeScale = 1.0f;
    int64_t m_dueTime = 0;
    bool m_stopped = false;
    int m_mode = Periodic;
};

class eThreadManager
{
public:
    explicit eThreadManager(const char* name);
    virtual ~eThreadManager();
    virtual void Init() {}
    // The base steps the next manager of the chain.
    virtual void Execute();

    void Step();
    // Deletes the manager, or marks it for deletion while it executes.
    void Destroy();
    // Destroys the managers from the end of the chain back to this one.
    void DestroyChain();

    const char* GetName() const { return m_name; }
    eThreadManager* GetNext() const { return m_next; }
    static eThreadManager* Head();

private:
    const char* m_name;
    bool m_deletionRequested = false;
    bool m_executing = false;
    eThreadManager* m_next = nullptr;
};

// Steps the head manager, if any; once per main-loop pass.
void StepThreadManagers();

} // namespace Core
