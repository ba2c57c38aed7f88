// The run-time state of one script instance: the owner's flags, variables
// and pending delays, and the function table the core built for its tags.
//
// Deadlines are whole milliseconds of the handler's time base (game time or
// real time since the clock's start); a deadline below 1 is never due. Update
// fires what is due: entries that the firing adds or restarts land in the
// handler's emptied lists and wait for the next Update. Flags are bits of the
// shared 128-flag family; when that family is renumbered (an interaction
// reload) every live handler keeps its set flags by name. An owner that goes
// away while one of its handler's actions runs (a page closed by its own
// button) releases the handler with Release: it is deleted once the run
// ends, and what the run had still to do is skipped. Main thread only; an
// Update called from inside a firing works on lists of its own.
#pragma once

#include "core/eTag.h"
#include "data/eDDAValue.h"
#include "entity/eTaggedFlags.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Script {

class eAction_Delay;
class eContext;
class eFunctionTable;

class eHandler
{
public:
    eHandler(eFunctionTable* table, bool gameTime);
    virtual ~eHandler();
    eHandler(const eHandler&) = delete;
    eHandler& operator=(const eHandler&) = delete;

    // Milliseconds of the time base.
    int32_t Now() const;
    void AddDelay(eAction_Delay* action, std::unique_ptr<eContext> context, float seconds);
    void AddDelayedEffect(const eTag& name, float seconds);
    void Kill(const eTag& name);
    void Update();

    // Deletes now, or when the run that uses it ends.
    static void Release(eHandler* handler);
    // Whether the owner let go of it while it ran: the rest of the run is skipped.
    bool IsReleased() const { return m_released; }
    // Released, or its table gone with a clear of the core: runs on it stop.
    bool IsStopped() const { return m_released || !table; }
    // Runs using the handler (the context runs count themselves).
    void Enter() { ++m_busy; }
    void Leave();

    // The context of its own that delays and delayed effects fire in: a
    // plain one of this handler here; owners give theirs (a page's targets it).
    virtual std::unique_ptr<eContext> NewContext();
    // A core clearing these tables: handlers still on them lose the table
    // and their pending entries, which point into the core.
    static void ForgetTables(const std::vector<const eFunctionTable*>& tables);

    // The variable of the name ("var:" and the name), made empty when absent.
    DDA::eValue& Variable(const std::string& name);

    eInteractionFlags flags;
    std::map<eTag, DDA::eValue> variables;
    bool gameTime;
    eFunctionTable* table;

    struct eDelayedEffect
    {
        eTag name;
        int32_t deadline;
    };
    struct eDelay
    {
        eAction_Delay* action;
        std::unique_ptr<eContext> context;
        eTag name;
        int32_t deadline;
    };
    const std::vector<eDelayedEffect>& DelayedEffects() const { return m_effects; }
    const std::vector<eDelay>& Delays() const { return m_delays; }

private:
    void DropPending();
    int32_t Deadline(float seconds) const;

    std::vector<eDelayedEffect> m_effects;
    std::vector<eDelay> m_delays;
    int m_busy = 0;
    bool m_released = false;
};

} // namespace Script
