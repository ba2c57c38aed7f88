/*
 * Holds each handler's pending delays and delayed effects and fires them once their time has come.
 * Adding an entry stores an absolute deadline; Update takes the lists away, fires what is due and
 * puts the rest back. Every handler is listed from construction to destruction, which lets flag
 * renumbering and table clearing reach them all. A busy count protects a handler in use: Release
 * only marks it then, and the last Leave deletes it.
 */
#include "script/events/eScriptHandler.h"

#include "core/eClockTicks.h"
#include "core/eQuantControl.h"
#include "script/events/eScriptActions.h"
#include "script/events/eScriptCore.h"

#include <algorithm>
#include <climits>

namespace Script {

namespace {

// Live handlers and the names of their set flags while the family renumbers.
std::vector<eHandler*>& LiveHandlers()
{
    // Never destroyed: a handler may outlive the statics of this file at exit.
    static auto* handlers = new std::vector<eHandler*>;
    return *handlers;
}

// Entry i belongs to the i-th live handler, so no handler may be created or destroyed between
// KeepNames and RestoreNames.
std::vector<std::vector<eTag>>& KeptNames()
{
    static std::vector<std::vector<eTag>> kept;
    return kept;
}

// A bit number means nothing across a renumbering, so set flags are kept by name and the bits
// cleared. A flag at bit 5 before may come back at bit 2.
void KeepNames()
{
    const std::vector<eTag>& names = eInteractionFlags::Names();
    KeptNames().clear();
    for (eHandler* handler : LiveHandlers()) {
        std::vector<eTag>& set = KeptNames().emplace_back();
        for (size_t i = 0; i < names.size() && i < size_t(eInteractionFlags::kMaximum); ++i)
            if (handler->flags.Test(int(i)))
                set.push_back(names[i]);
        handler->flags.Clear();
    }
}

void RestoreNames()
{
    std::vector<std::vector<eTag>> kept = std::move(KeptNames());
    KeptNames().clear();
    const std::vector<eHandler*>& handlers = LiveHandlers();
    for (size_t i = 0; i < handlers.size() && i < kept.size(); ++i)
        for (const eTag& name : kept[i])
            handlers[i]->flags.Set(eInteractionFlags::Register(name));
}

// The firing loop's reusable lists (Update is not re-entrant).
std::vector<eHandler::eDelayedEffect>& ScratchEffects()
{
    static std::vector<eHandler::eDelayedEffect> list;
    return list;
}

std::vector<eHandler::eDelay>& ScratchDelays()
{
    static std::vector<eHandler::eDelay> list;
    return list;
}

int32_t ToMilli(float seconds)
{
    return SecondsToMs(seconds);
}

} // namespace

eHandler::eHandler(eFunctionTable* table, bool gameTime) : gameTime(gameTime), table(table)
{
    eInteractionFlags::AddRenumberHook({&KeepNames, &RestoreNames});
    LiveHandlers().push_back(this);
}

eHandler::~eHandler()
{
    DropPending();
    std::vector<eHandler*>& live = LiveHandlers();
    // The constructor lists each handler once and copying is deleted, so find succeeds; erasing
    // end() would be undefined.
    live.erase(std::find(live.begin(), live.end(), this));
}

void eHandler::Release(eHandler* handler)
{
    if (!handler)
        return;
    if (handler->m_busy > 0) {
        handler->m_released = true;
        return;
    }
    delete handler;
}

void eHandler::Leave()
{
    // The handler may be gone after this line, so a caller must not touch it after Leave.
    if (--m_busy == 0 && m_released)
        delete this;
}

std::unique_ptr<eContext> eHandler::NewContext()
{
    return std::make_unique<eContext>(this);
}

void eHandler::ForgetTables(const std::vector<const eFunctionTable*>& tables)
{
    for (eHandler* handler : LiveHandlers())
        if (std::find(tables.begin(), tables.end(), handler->table) != tables.end()) {
            // Without a table IsStopped turns true, which also ends an Update in progress. The
            // entries that Update has already taken out of the member lists are out of
            // DropPending's reach and are discarded there.
            handler->table = nullptr;
            handler->DropPending();
        }
}

int32_t eHandler::Now() const
{
    if (gameTime)
        return ToMilli(MsToSeconds(GetGameTime()));
    return ToMilli(float(TicksToSeconds(ClockNow() - ProcessStartTicks())));
}

int32_t eHandler::Deadline(float seconds) const
{
    // Summed in 64 bits and clamped: 2147483000 plus 1000 would overflow an int32_t and becomes
    // 2147483647 instead.
    const int64_t at = int64_t(Now()) + int64_t(ToMilli(seconds));
    return int32_t(std::clamp<int64_t>(at, INT32_MIN, INT32_MAX));
}

DDA::eValue& eHandler::Variable(const std::string& name)
{
    // A std::map keeps this reference valid while other variables are added.
    return variables[eTag("var:" + name)];
}

void eHandler::AddDelay(eAction_Delay* action, std::unique_ptr<eContext> context, float seconds)
{
    const int32_t deadline = Deadline(seconds);
    // One entry per action, so firing a delay again restarts it: 2 seconds begun at 1000 and again
    // at 2500 end at 4500, not 3000. The action is only pointed to, never owned.
    for (eDelay& entry : m_delays)
        if (entry.action == action) {
            entry.context = std::move(context);
            entry.deadline = deadline;
            return;
        }
    m_delays.push_back({action, std::move(context), action->name, deadline});
}

void eHandler::AddDelayedEffect(const eTag& name, float seconds)
{
    const int32_t deadline = Deadline(seconds);
    for (eDelayedEffect& entry : m_effects)
        if (entry.name == name) {
            entry.deadline = deadline;
            return;
        }
    m_effects.push_back({name, deadline});
}

void eHandler::Kill(const eTag& name)
{
    // AddDelayedEffect keeps names unique, so one match is enough. The loop must stop after erase,
    // which invalidates the iterator.
    for (auto it = m_effects.begin(); it != m_effects.end(); ++it)
        if (it->name == name) {
            m_effects.erase(it);
            break;
        }
    for (auto it = m_delays.begin(); it != m_delays.end(); ++it)
        if (it->name == name) {
            m_delays.erase(it);
            break;
        }
}

void eHandler::Update()
{
    // A fired action may release the handler (its owner closed) or clear
    // the core under it: it lives until this call ends, and what is left
    // waits no more (the entries point into the core).
    Enter();
    // Declared before the other locals and so destroyed last: Leave may delete the handler, and
    // nothing may use its members afterwards.
    struct eLeave
    {
        eHandler* handler;
        ~eLeave() { handler->Leave(); }
    } leave{this};

    // The shared lists serve the outermost call; one made from inside a
    // firing (a nested loop of the owner's) gets lists of its own.
    static int s_depth = 0;
    // The depth is counted across all handlers, since the scratch lists are shared by all of them.
    struct eDepth
    {
        int& depth;
        ~eDepth() { --depth; }
    } depth{++s_depth};
    std::vector<eDelayedEffect> ownEffects;
    std::vector<eDelay> ownDelays;
    std::vector<eDelayedEffect>& effects = s_depth == 1 ? ScratchEffects() : ownEffects;
    effects.clear();
    // The swap leaves the handler an empty list with the scratch list's old storage, so entries
    // can be added during the loop without disturbing it.
    effects.swap(m_effects);
    for (eDelayedEffect& entry : effects) {
        if (IsStopped())
            break;
        const int32_t now = Now();
        // With deadline 1500 the entry goes back at 1499 and fires at 1500. The time is read anew
        // for each entry because firing takes time.
        if (entry.deadline < 1 || now < entry.deadline) {
            m_effects.push_back(std::move(entry));
            continue;
        }
        NewContext()->Raise(entry.name);
    }
    effects.clear();

    std::vector<eDelay>& delays = s_depth == 1 ? ScratchDelays() : ownDelays;
    delays.clear();
    delays.swap(m_delays);
    for (eDelay& entry : delays) {
        // Must precede any use of the entry: once the table is gone, its action pointer may
        // dangle.
        if (IsStopped())
            break;
        const int32_t now = Now();
        if (entry.deadline < 1 || now < entry.deadline) {
            m_delays.push_back(std::move(entry));
            continue;
        }
        // Declared before the scope below, so the context outlives the scope that makes it current
        // and is freed after each firing.
        std::unique_ptr<eContext> context = std::move(entry.context);
        if (!context)
            context = NewContext();
        context->handler = this;
        eContextScope scope(context.get());
        entry.action->Fire();
    }
    delays.clear();
}

void eHandler::DropPending()
{
    m_effects.clear();
    m_delays.clear();
}

} // namespace Script
