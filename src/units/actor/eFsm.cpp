// The running machine: requests, scheduling, the path search, the phase
// walk, switches, subsets and the handler calls.
#include "units/actor/eFsm.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eActor.h"

#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"

#include <algorithm>

namespace Actor {

namespace Fsm {

bool eState::Carries(const eTag& tag) const
{
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool eState::CarriesAll(const eTagList& list) const
{
    for (const eTag& tag : list)
        if (!Carries(tag))
            return false;
    return true;
}

// A chain's opening request needs the machine to be on no chain; any other needs it on the
// request's own.
const std::string& eRequest::RequiredChain() const
{
    static const std::string none = kNoChain;
    return chainPos == ChainStart ? none : chain;
}

// The first matching pair wins. With the pair (4, 9), state 4 gives 9 in direction 0 and state 9
// gives 4 in any other direction; -1 means no partner.
int32_t eSwitch::Map(int32_t state, int direction) const
{
    for (const auto& [first, second] : pairs) {
        if (direction == 0 && first == state)
            return second;
        if (direction != 0 && second == state)
            return first;
    }
    return -1;
}

// The last matching rule decides, and a state that no rule matches is enabled. A rule without tags
// matches every state.
bool eSubset::Evaluate(const eState& state) const
{
    bool enabled = true;
    for (const eSubsetRule& rule : rules)
        if (state.CarriesAll(rule.tags))
            enabled = rule.enable != 0;
    return enabled;
}

} // namespace Fsm

using namespace Fsm;

namespace {

constexpr int32_t kMessageRequestValue = 5;

const eTag& LinkedPart()
{
    static const eTag linked("linked");
    return linked;
}

bool IsNoChain(const std::string& chain)
{
    return chain == kNoChain;
}

} // namespace

eFsm::eFsm()
    : m_handler(&eHandler::DoNothing()),
      m_cycleWarned(std::make_shared<bool>(false))
{
}

eFsm::~eFsm()
{
    if (!m_handler->IsDoNothing())
        delete m_handler;
}

eFsm& eFsm::Empty()
{
    static eFsm empty;
    return empty;
}

const eTag& eFsm::PartOf(const eState& state, int32_t part) const
{
    return part >= 0 && size_t(part) < state.parts.size() ? state.parts[size_t(part)] : LinkedPart();
}

// ---- requests

int32_t eFsm::FindRequest(const eTag& name) const
{
    for (size_t i = 0; i < m_requests.size(); ++i)
        if (m_requests[i].name == name)
            return int32_t(i);
    return -2;
}

// The empty name gives an entry freshly marked running, so a request for it is answered at once.
// An unknown name is fatal here; FindRequest is the way to probe for one.
int32_t eFsm::GetRequest(const eTag& name)
{
    if (name.IsEmpty()) {
        m_emptyRequest.active = true;
        m_emptyRequest.running = true;
        m_emptyRequest.value = 0;
        return kEmptyRequest;
    }
    const int32_t found = FindRequest(name);
    if (found < 0)
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__, Core::format("unknown request - %s") % name.CStr());
    return found;
}

namespace {
eFsm::eRequestObserver g_requestObserver = nullptr;
}

void eFsm::SetRequestObserver(eRequestObserver observer) { g_requestObserver = observer; }

// An unloaded machine answers true, so a caller that waits for the answer isn't held up.
bool eFsm::Request(int32_t kind, const eTag& name, int32_t chainPos, const std::string& chain)
{
    if (!m_loaded)
        return true;
    const bool answer = Answer(kind, name, chainPos, chain);
    NoteBusy();
    if (g_requestObserver)
        g_requestObserver(*this, kind, name, chainPos, chain, answer);
    return answer;
}

// The first call activates the request and can already answer true if the machine stands in a
// fitting state. Later calls while it is active keep the chain given first. A state request lasts
// until something stops it.
bool eFsm::Answer(int32_t kind, const eTag& name, int32_t chainPos, const std::string& chain)
{
    const int32_t index = GetRequest(name);
    if (!Req(index).active) {
        Req(index).chain = chain;
        Req(index).chainPos = chainPos;
        ActivateRequest(index, kind, kind == KindJob || kind == KindState);
    }
    switch (kind) {
    case KindAction:
        // One means asked for since the last Update. Update sets it back to zero, and ends an
        // action it already finds at zero.
        Req(index).counter = 1;
        if (Req(index).running) {
            FinishRequest(index);
            return true;
        }
        return false;
    case KindJob:
        Req(index).counter = 0;
        return Req(index).running;
    case KindState:
        return Req(index).running;
    default:
        return true;
    }
}

// A machine set going from outside its actor's step (an order, a script, a
// load) makes the actor wanted by the quant; its own step keeps it so.
void eFsm::NoteBusy()
{
    if (m_actor && IsBusy() && m_actor->IsSpawned() && !m_actor->HasFlag(eEntity::FlagQuantWanted))
        m_actor->UpdateQuantState();
}

// An interrupt jumps first, then a switch may swap the current state for its partner, and only
// then is the request marked active. Until that point the loops below don't see it, so it can't
// outrank or finish itself.
void eFsm::ActivateRequest(int32_t index, int32_t kind, bool holds)
{
    // Interrupt: unless an active interrupting request of at least this
    // priority holds the machine, go to the tag at once, moving or not.
    if (Req(index).interrupt && m_current >= 0) {
        bool outranked = false;
        for (const eRequest& other : m_requests)
            if (other.active && other.interrupt && other.priority >= Req(index).priority)
                outranked = true;
        if (!outranked) {
            m_chain = Req(index).chain;
            GoToTag(Req(index).name);
        }
    }

    bool switched = false;
    if (Req(index).switchIndex >= 0 && m_current >= 0) {
        const eSwitch& sw = m_switches[size_t(Req(index).switchIndex)];
        const int direction = Req(index).switchDirection;
        const int32_t partner = sw.Map(m_current, direction);
        // The switch acts at once only if the current state and every state left on the path have
        // partners.
        bool maps = partner >= 0;
        for (size_t i = m_path.size(); maps && i-- > 0;)
            maps = sw.Map(m_path[i], direction) >= 0;
        if (maps) {
            for (int32_t& entry : m_path)
                entry = sw.Map(entry, direction);
            // ExitNow empties m_waits, so the waits are set aside here and CallHandler puts them
            // back when the partner is entered.
            m_carriedWaits = m_waits;
            m_moving = true;
            ExitNow();
            SetCurrent(partner);
            // Set after ExitNow, because CallHandler clears the flag on return; the partner's
            // enter call can then still find it set.
            m_switched = true;
            switched = true;
            for (size_t i = 0; i < m_requests.size(); ++i) {
                const eRequest& request = m_requests[i];
                if (request.active && request.running && m_current >= 0 &&
                    !m_states[size_t(m_current)].Carries(request.name))
                    FinishRequest(int32_t(i));
            }
        }
    }

    SetActive(index, true);
    eRequest& request = Req(index);
    request.kind = kind;
    request.holds = holds;
    request.running = false;
    // An earlier use's count is not this one's: an inactive request is not
    // saved, so a loaded machine has none.
    request.counter = 0;
    if (switched)
        RunRequest(index);
    Schedule();
}

// A switch only has to bring the machine there, so it ends the moment it runs.
void eFsm::RunRequest(int32_t index)
{
    Req(index).running = true;
    if (Req(index).kind == KindSwitch)
        FinishRequest(index);
}

// Keeps m_activeRequests equal to the active entries of m_requests. The empty request is left out:
// GetRequest marks it active without counting, so counting its end would make the total one too
// low.
void eFsm::SetActive(int32_t index, bool active)
{
    eRequest& request = Req(index);
    if (index != kEmptyRequest && request.active != active)
        m_activeRequests += active ? 1 : -1;
    request.active = active;
}

// Cleared before the message goes out, so a receiver that calls back into the machine can't get
// the value twice. Zero and negative values are dropped.
void eFsm::DeliverValue(eRequest& request)
{
    const int32_t value = request.value;
    request.value = 0;
    if (value > 0 && m_actor)
        m_actor->SendMessage(kMessageRequestValue, value, 0);
}

// Ends a request without asking for its exit or scheduling another. If it was running, the last
// link of a chain frees the machine from the chain, while an earlier link leaves the machine on it
// for the next.
void eFsm::DeactivateRequest(int32_t index)
{
    eRequest& request = Req(index);
    if (request.running && !IsNoChain(request.chain))
        m_chain = request.chainPos == ChainEnd ? std::string(kNoChain) : request.chain;
    SetActive(index, false);
    request.running = false;
    DeliverValue(request);
}

// A running job that ends while the machine is still in its states asks for its exit tag as a
// switch, unless the current state carries that too. Schedule then lets a waiting request have the
// machine.
void eFsm::FinishRequest(int32_t index)
{
    const bool wasRunning = Req(index).running;
    DeactivateRequest(index);
    const eRequest& request = Req(index);
    if (wasRunning) {
        if (request.kind == KindJob && !request.exit.IsEmpty() && m_current >= 0) {
            const eState& current = m_states[size_t(m_current)];
            if (current.Carries(request.name) && !current.Carries(request.exit)) {
                const eTag exit = request.exit;
                Request(KindSwitch, exit, ChainInside, kNoChain);
            }
        }
        Schedule();
        return;
    }
    // A job left before it ran: the walk's end is moved to the exit switch's
    // partners where it leads into the job's states.
    if (request.kind != KindJob || request.exit.IsEmpty() || m_path.empty() ||
        !m_states[size_t(m_path.front())].Carries(request.name))
        return;
    const int32_t exit = FindRequest(request.exit);
    if (exit < 0 || m_requests[size_t(exit)].switchIndex < 0)
        return;
    const eSwitch& sw = m_switches[size_t(m_requests[size_t(exit)].switchIndex)];
    const int direction = m_requests[size_t(exit)].switchDirection;
    for (int32_t& entry : m_path) {
        const int32_t partner = sw.Map(entry, direction);
        if (partner >= 0)
            entry = partner;
    }
}

// A value still pending is delivered before the new one replaces it. The new one goes out when the
// request ends; an inactive request is activated as a switch that holds nothing.
void eFsm::SetRequestValue(const eTag& name, int32_t value)
{
    if (!m_loaded)
        return;
    const int32_t index = GetRequest(name);
    DeliverValue(Req(index));
    Req(index).value = value;
    if (!Req(index).active)
        ActivateRequest(index, KindSwitch, false);
    NoteBusy();
}

void eFsm::StopRequest(const eTag& name)
{
    if (name.IsEmpty())
        return;
    const int32_t index = FindRequest(name);
    if (index >= 0)
        FinishRequest(index);
}

// Deactivates instead of finishing, so no exit is asked for and no walk starts. The chain is freed
// even between two links, when none of its requests is active.
void eFsm::StopChain(const std::string& chain)
{
    for (size_t i = 0; i < m_requests.size(); ++i)
        if (m_requests[i].active && m_requests[i].chain == chain)
            DeactivateRequest(int32_t(i));
    if (m_chain == chain)
        m_chain = kNoChain;
}

void eFsm::StopAllRequests()
{
    for (size_t i = 0; i < m_requests.size(); ++i)
        DeactivateRequest(int32_t(i));
    m_chain = kNoChain;
}

// 0 is an unknown name, 1 inactive, 2 active but waiting, 3 running; the empty name counts as
// running.
int32_t eFsm::GetRequestStatus(const eTag& name) const
{
    if (name.IsEmpty())
        return 3;
    const int32_t index = FindRequest(name);
    if (index < 0)
        return 0;
    const eRequest& request = m_requests[size_t(index)];
    return !request.active ? 1 : request.running ? 3 : 2;
}

bool eFsm::IsBusy() const
{
    return m_moving || m_activeRequests > 0;
}

// ---- scheduling and the path search

void eFsm::Schedule()
{
    CheckArrivals();
    if (m_moving || m_current < 0 || m_activeRequests == 0)
        return;
    std::vector<int32_t> candidates;
    for (size_t i = 0; i < m_requests.size(); ++i) {
        const eRequest& request = m_requests[i];
        if (request.active && !request.running && request.RequiredChain() == m_chain)
            candidates.push_back(int32_t(i));
    }
    if (candidates.empty())
        return;
    // Highest priority first; being stable, the sort leaves requests of equal priority in the
    // order of m_requests.
    std::stable_sort(candidates.begin(), candidates.end(), [this](int32_t a, int32_t b) {
        return m_requests[size_t(a)].priority > m_requests[size_t(b)].priority;
    });
    std::vector<int32_t> path, preempted;
    for (const int32_t candidate : candidates) {
        const eRequest& wanted = m_requests[size_t(candidate)];
        if (!FindPath(m_current, wanted.name, path))
            continue;
        if (HoldsBlock(wanted, path, &preempted))
            continue;
        m_chain = wanted.chain;
        // A preempted request stays active and only stops running, so it waits again and may
        // resume when the machine returns to its states.
        for (const int32_t held : preempted)
            m_requests[size_t(held)].running = false;
        Jump(path);
        return;
    }
}

// A running request that holds needs every state on the path to carry its name. If one doesn't,
// the holder blocks a request of equal or lower priority and is preempted by a higher one: a
// holder of priority 5 stops a 5 but not a 6. The preempted list counts only when the answer is
// false.
bool eFsm::HoldsBlock(const eRequest& wanted, const std::vector<int32_t>& path,
                      std::vector<int32_t>* preempted) const
{
    if (preempted)
        preempted->clear();
    for (size_t i = 0; i < m_requests.size(); ++i) {
        const eRequest& held = m_requests[i];
        if (!held.active || !held.running || !held.holds)
            continue;
        bool kept = true;
        for (const int32_t state : path)
            kept = kept && m_states[size_t(state)].Carries(held.name);
        if (kept)
            continue;
        if (held.priority >= wanted.priority)
            return true;
        if (preempted)
            preempted->push_back(int32_t(i));
    }
    return false;
}

// True if a request made now could not start: unknown name, no path, or a holder in the way. A
// moving machine refuses no known name, since the state to search from is about to change. Nothing
// is activated.
bool eFsm::Refuses(const eTag& name)
{
    if (!m_loaded || name.IsEmpty())
        return false;
    const int32_t index = FindRequest(name);
    if (index < 0)
        return true;
    if (m_moving || m_current < 0)
        return false;
    const eRequest& wanted = m_requests[size_t(index)];
    // A switch's pairs move the machine without a walk.
    if (wanted.running || wanted.switchIndex >= 0 || m_states[size_t(m_current)].Carries(name))
        return false;
    if (!FindPath(m_current, name, m_probe))
        return true;
    // An interrupt goes to its states whatever holds the machine.
    return !wanted.interrupt && HoldsBlock(wanted, m_probe, nullptr);
}

// Breadth-first search for the nearest state carrying the tag. The path comes out backwards and
// without the start: a walk from 3 over 7 to 9 gives {9, 7}, so back() is the next step and
// front() the destination. If the start carries the tag, the path is empty and the answer true.
bool eFsm::FindPath(int32_t from, const eTag& tag, std::vector<int32_t>& path)
{
    path.clear();
    if (from < 0)
        return false;
    // Stamps spare clearing the states before each search. When the counter wraps to 0, old stamps
    // could match again, so they are reset and counting restarts at 1.
    if (++m_searchStamp == 0) {
        for (eState& state : m_states)
            state.searchStamp = 0;
        m_searchStamp = 1;
    }
    const uint32_t stamp = m_searchStamp;
    m_queue.clear();
    m_queue.push_back(from);
    m_states[size_t(from)].searchStamp = stamp;
    m_states[size_t(from)].searchDistance = 0;
    m_states[size_t(from)].searchPredecessor = -1;
    for (size_t head = 0; head < m_queue.size(); ++head) {
        const int32_t at = m_queue[head];
        const eState& state = m_states[size_t(at)];
        if (state.Carries(tag)) {
            for (int32_t step = at; step != from; step = m_states[size_t(step)].searchPredecessor)
                path.push_back(step);
            return true;
        }
        const int32_t distance = state.searchDistance + 1;
        // Read from last to first, and a state already reached at the same distance isn't
        // replaced, so of equally short routes the later transition wins.
        for (size_t i = state.transitions.size(); i-- > 0;) {
            eState& target = m_states[size_t(state.transitions[i])];
            if (!target.IsEnabled())
                continue;
            // A state with conditions is entered, even in passing, only on the way to a tag it
            // lists.
            if (!target.conditions.empty() &&
                std::find(target.conditions.begin(), target.conditions.end(), tag) == target.conditions.end())
                continue;
            if (target.searchStamp != stamp || target.searchDistance > distance) {
                target.searchStamp = stamp;
                target.searchDistance = distance;
                target.searchPredecessor = at;
                m_queue.push_back(target.index);
            }
        }
    }
    return false;
}

// Follows the bare transitions: unlike FindPath it ignores disabled states and conditions. A state
// reaches itself.
bool eFsm::PathExists(int32_t from, int32_t to) const
{
    if (from < 0 || to < 0)
        return false;
    std::vector<uint8_t> seen(m_states.size(), 0);
    std::vector<int32_t> queue{from};
    seen[size_t(from)] = 1;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t at = queue[head];
        if (at == to)
            return true;
        for (const int32_t next : m_states[size_t(at)].transitions)
            if (!seen[size_t(next)]) {
                seen[size_t(next)] = 1;
                queue.push_back(next);
            }
    }
    return false;
}

// Sets waiting requests running once the machine is inside a state carrying their name. Those that
// hold, jobs and state requests, wait until the walk is over; actions and switches can also be met
// in passing.
void eFsm::CheckArrivals()
{
    if (m_phase != PhaseInside || m_current < 0 || m_activeRequests == 0)
        return;
    for (size_t i = 0; i < m_requests.size(); ++i) {
        const eRequest& request = m_requests[i];
        if (!request.active || request.running || !m_states[size_t(m_current)].Carries(request.name))
            continue;
        if (request.holds && m_moving)
            continue;
        // Schedule sets m_chain to the request's own chain before walking, so an opening request,
        // which requires no chain, passes only by the second comparison on arrival.
        if (m_chain != request.RequiredChain() && m_chain != request.chain)
            continue;
        m_chain = request.chain;
        RunRequest(int32_t(i));
        if (m_phase != PhaseInside)
            return;
    }
}

void eFsm::GoToTag(const eTag& tag)
{
    std::vector<int32_t> path;
    if (FindPath(m_current, tag, path))
        Jump(path);
}

// The state left gets its exit call, but waits added there hold nothing up: the next state becomes
// current at once and CallHandler clears them on entering it. With an empty path the machine is
// already there.
void eFsm::Jump(std::vector<int32_t>& path)
{
    if (path.empty())
        return;
    // Moving from here on: a request the leaving handler makes waits for
    // the arrival instead of starting a walk of its own under this one.
    m_moving = true;
    ExitNow();
    m_path.swap(path);
    const int32_t next = m_path.back();
    m_path.pop_back();
    SetCurrent(next);
}

// ---- the walk

bool eFsm::HasNext() const
{
    return !m_path.empty() || (m_current >= 0 && m_states[size_t(m_current)].defaultNext >= 0);
}

int32_t eFsm::PopNext()
{
    if (!m_path.empty()) {
        const int32_t next = m_path.back();
        m_path.pop_back();
        return next;
    }
    if (m_current >= 0 && m_states[size_t(m_current)].defaultNext >= 0)
        return m_states[size_t(m_current)].defaultNext;
    Core::RaiseFatalError(__FILE__, __LINE__, "next state not found");
}

// Makes no handler call itself; the next StepPhase does. Update uses m_entered to cut an endless
// walk.
void eFsm::SetCurrent(int32_t state)
{
    m_current = state;
    m_phase = PhaseDoEnter;
    m_moving = true;
    ++m_entered;
    // A soldier in cover takes the look mode the state stands for.
    if (eActor* actor = eActor::Cast(m_actor); actor && actor->GetCover().IsPresent() && state >= 0)
        for (const eTag& tag : m_states[size_t(state)].tags)
            if (actor->GetCover().LookModeFromTag(tag)) {
                actor->GetCover().SetLookFromTag(tag);
                break;
            }
}

void eFsm::ExitNow()
{
    if (m_current < 0)
        return;
    m_phase = PhaseDoExit;
    StepPhase();
}

// DoEnter and DoExit call the handler, which may add waits. Without waits the same call goes
// straight on to Inside or Outside; with them the machine stays in Entering or Exiting until
// RemoveWait has emptied the list and a later step sees it.
void eFsm::StepPhase()
{
    const int32_t state = m_current;
    int32_t target;
    switch (m_phase) {
    case PhaseDoEnter:
        CallHandler(state, true);
        // The handler moved the machine elsewhere: its walk stands.
        if (m_current != state || m_phase != PhaseDoEnter)
            return;
        m_phase = PhaseEntering;
        target = PhaseInside;
        break;
    case PhaseEntering:
        target = PhaseInside;
        break;
    case PhaseDoExit:
        CallHandler(state, false);
        if (m_current != state || m_phase != PhaseDoExit)
            return;
        m_phase = PhaseExiting;
        target = PhaseOutside;
        break;
    case PhaseExiting:
        target = PhaseOutside;
        break;
    default:
        Core::RaiseFatalError(__FILE__, __LINE__, "wrong phase");
    }
    if (m_waits.empty())
        m_phase = target;
}

// The whole state is reported as part -1, after its parts. On entering, only parts whose value
// changes are told, the old value out and the new one in: going from A, B to A, C calls part 1
// alone. An exit call reports no parts.
void eFsm::CallHandler(int32_t index, bool entering)
{
    const bool wasInHandler = m_inHandler;
    m_inHandler = true;
    m_waits.clear();
    if (entering && m_partCount > 0) {
        for (int32_t part = 0; part < m_partCount; ++part) {
            const eTag value = PartOf(m_states[size_t(index)], part);
            const eTag old = size_t(part) < m_currentParts.size() ? m_currentParts[size_t(part)] : LinkedPart();
            if (value == old)
                continue;
            m_handler->OnState(part, old, false);
            m_handler->OnState(part, value, true);
        }
        m_currentParts.resize(size_t(m_partCount), LinkedPart());
        for (int32_t part = 0; part < m_partCount; ++part)
            m_currentParts[size_t(part)] = PartOf(m_states[size_t(index)], part);
    }
    const eTag name = m_states[size_t(index)].name;
    m_handler->OnState(-1, name, entering);
    if (entering && !m_carriedWaits.empty()) {
        // Waits carried over by a switch replace those the enter handler has just added, so the
        // partner goes on waiting for the same animations.
        m_waits.swap(m_carriedWaits);
        m_carriedWaits.clear();
    }
    // Restored instead of cleared, because a handler can move the machine and cause a nested call.
    m_inHandler = wasInHandler;
    m_switched = false;
}

void eFsm::Update()
{
    for (size_t i = 0; i < m_requests.size() && m_activeRequests > 0; ++i) {
        eRequest& request = m_requests[i];
        if (!request.active)
            continue;
        if (request.kind == KindAction) {
            const bool idle = request.counter == 0;
            request.counter = 0;
            if (idle)
                FinishRequest(int32_t(i));
        } else if (request.kind == KindJob) {
            // Answer sets the count back to zero each time the job is asked for. With a duration
            // of 3, the fourth Update without a call ends it.
            if (++request.counter > request.duration)
                FinishRequest(int32_t(i));
        }
    }

    m_entered = 0;
    // With 10 states the bound is 20, and the 21st entry cuts the walk if the machine is still
    // moving. m_moving stays set, so the next Update carries on from there.
    const int32_t bound = 2 * int32_t(m_states.size());
    while (m_moving) {
        StepPhase();
        m_stepped = true;
        if (m_phase == PhaseInside) {
            if (HasNext()) {
                // A request met in passing may finish and jump, which changes the phase; the state
                // is left the ordinary way only if that didn't happen.
                CheckArrivals();
                if (m_phase == PhaseInside)
                    m_phase = PhaseDoExit;
            } else {
                // Cleared before Schedule, which starts no walk while the machine moves and lets
                // holding requests run only at rest. If it does start one, the loop continues in
                // this Update.
                m_moving = false;
                Schedule();
            }
        } else if (m_phase == PhaseOutside) {
            SetCurrent(PopNext());
        } else if (m_phase == PhaseEntering || m_phase == PhaseExiting) {
            break;
        }
        if (m_entered > bound && m_moving) {
            WarnCycle();
            break;
        }
    }
}

void eFsm::WarnCycle()
{
    if (*m_cycleWarned)
        return;
    *m_cycleWarned = true;
    const std::string definition = m_actor ? m_actor->GetDefinitionName() : std::string();
    Core::LogWarning(__FILE__, __LINE__,
                     Core::format("fsm: state \"%1%\" - walk cut after %2% states in one quant, default next states "
                                  "may cycle (definition \"%3%\", file \"%4%\")") %
                         m_states[size_t(m_current)].name % m_entered % definition % m_source);
}

// ---- states

void eFsm::SetState(const eTag& name)
{
    // No path is searched, so disabled states, conditions and holding requests don't stand in the
    // way. An unknown name changes nothing.
    const int32_t index = FindState(name);
    if (index < 0)
        return;
    m_moving = true;
    ExitNow();
    SetCurrent(index);
    // A request running in the state left is over: marked running still, it
    // would hold the machine from every request its new state leads to (a
    // hold-back ended by a forced "stand" kept a unit let out of a vehicle
    // from ever walking).
    for (size_t i = 0; i < m_requests.size(); ++i) {
        const eRequest& request = m_requests[i];
        if (request.active && request.running && !m_states[size_t(index)].Carries(request.name))
            FinishRequest(int32_t(i));
    }
    NoteBusy();
}

// The state is entered only after AttachActor, and not if a saved one is waiting there; the chain
// is set at once.
void eFsm::SetStartState(const eTag& name, const std::string& chain)
{
    const int32_t index = FindState(name);
    if (index < 0)
        return;
    m_start = index;
    m_chain = chain;
}

bool eFsm::CurrentStateHas(const eTag& tag) const
{
    return m_current >= 0 && m_states[size_t(m_current)].Carries(tag);
}

int32_t eFsm::FindState(const eTag& name) const
{
    for (const eState& state : m_states)
        if (state.name == name)
            return state.index;
    return -1;
}

// Searches from the end, so the last fitting state wins; an empty list fits every state.
int32_t eFsm::FindStateWithTags(const eTagList& tags) const
{
    for (size_t i = m_states.size(); i-- > 0;)
        if (m_states[i].CarriesAll(tags))
            return int32_t(i);
    return -1;
}

const eTag& eFsm::GetStateName(int32_t index) const
{
    return index >= 0 && size_t(index) < m_states.size() ? m_states[size_t(index)].name : eTag::Empty();
}

bool eFsm::SetSubset(const eTag& name)
{
    const int32_t index = FindSubset(name);
    if (index < 0) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("subset `%1%` not found") % name);
        return false;
    }
    m_subset = index;
    ApplySubset();
    return true;
}

// FindPath reads the flag when it picks its steps. The current state and a path already found stay
// as they are.
void eFsm::ApplySubset()
{
    if (m_subset < 0)
        return;
    const eSubset& subset = m_subsets[size_t(m_subset)];
    for (eState& state : m_states) {
        if (subset.Evaluate(state))
            state.flags |= eState::FlagEnabled;
        else
            state.flags &= uint8_t(~eState::FlagEnabled);
    }
}

// ---- the actor and the handler

void eFsm::SetHandler(eHandler* handler)
{
    // The machine owns its handler, except the shared do-nothing one, which must not be deleted.
    // Passing the current handler again deletes nothing.
    if (!handler)
        handler = &eHandler::DoNothing();
    if (handler != m_handler) {
        if (!m_handler->IsDoNothing())
            delete m_handler;
        m_handler = handler;
    }
    if (m_handler->IsDoNothing())
        return;
    m_handler->SetMachine(this);
    // Skipped if the handler already has this actor, so a repeated call doesn't attach it twice.
    if (m_actor && m_handler->GetActor() != m_actor) {
        m_handler->SetActor(m_actor);
        m_handler->OnAttach();
    }
}

// Passing the current handler through SetHandler gives one that was set earlier its actor. A
// loaded state then replaces the start state, whose enter call is never made.
void eFsm::AttachActor(eGameEntity* actor)
{
    m_actor = actor;
    SetHandler(m_handler);
    if (m_saved) {
        ApplySavedState();
        return;
    }
    if (m_start >= 0)
        SetCurrent(m_start);
}

// ---- a saved game's run-time state

void eFsm::SaveState(eSDLWriter& writer) const
{
    if (!HasState())
        return;
    // LoadState reads in exactly this order, so both must change together. States and requests go
    // out by name, which doesn't depend on their indexes.
    writer.WriteTag(m_states[size_t(m_current)].name);
    writer.WriteInteger(m_phase);
    writer.WriteInteger(m_moving ? 1 : 0);
    writer.WriteInteger(m_stepped ? 1 : 0);
    writer.WriteString(m_chain);
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(int32_t(m_path.size()));
    for (const int32_t state : m_path)
        writer.WriteTag(m_states[size_t(state)].name);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(int32_t(m_currentParts.size()));
    for (const eTag& part : m_currentParts)
        writer.WriteTag(part);
    writer.Apply(eSDLWriter::BlockEnd);
    for (const eRequest& request : m_requests) {
        if (!request.active)
            continue;
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteInteger(request.kind);
        writer.WriteInteger(request.holds ? 1 : 0);
        writer.WriteInteger(request.running ? 1 : 0);
        writer.WriteInteger(request.counter);
        writer.WriteInteger(request.value);
        writer.WriteInteger(request.chainPos);
        writer.WriteTag(request.name);
        writer.WriteString(request.chain);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // The animations the phase waits for: without them a loaded game would
    // leave the state before the unsaved one does.
    for (const eTag& wait : m_waits)
        writer.WriteTag(wait);
}

void eFsm::LoadState(eSDLReader& reader)
{
    const std::string current = reader.ReadString();
    LoadState(reader, current);
}

// Only reads and checks; the result waits in m_saved until AttachActor applies it. A name the
// machine doesn't have is an error.
void eFsm::LoadState(eSDLReader& reader, const std::string& current)
{
    const auto state = [&](const std::string& name) {
        const int32_t index = FindState(eTag(name));
        if (index < 0)
            reader.RaiseError("eFsm", __LINE__, "FsmState: no state \"" + name + "\" in the machine");
        return index;
    };
    const auto number = [&](int64_t low, int64_t high, const char* what) {
        int64_t value = 0;
        if (!reader.ReadIntegerIn(low, high, value))
            reader.RaiseError("eFsm", __LINE__,
                              (Core::format("FsmState: %1% %2% is outside %3%..%4%") % what % value % low % high).str());
        return int32_t(value);
    };
    auto saved = std::make_unique<eSavedState>();
    saved->current = state(current);
    saved->phase = number(PhaseDoEnter, PhaseOutside, "phase");
    saved->moving = number(0, 1, "moving") != 0;
    saved->stepped = number(0, 1, "stepped") != 0;
    saved->chain = reader.ReadString();
    reader.ReadBlockStart();
    for (int32_t n = number(0, 2 * int32_t(m_states.size()) + 2, "path length"); n > 0; --n)
        saved->path.push_back(state(reader.ReadString()));
    reader.ReadBlockEnd();
    reader.ReadBlockStart();
    for (int32_t n = number(0, m_partCount, "part count"); n > 0; --n)
        saved->parts.push_back(eTag(reader.ReadString()));
    reader.ReadBlockEnd();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eRequest request;
        request.kind = number(KindSwitch, KindState, "request kind");
        request.holds = number(0, 1, "holds") != 0;
        request.running = number(0, 1, "running") != 0;
        request.counter = reader.ReadInteger();
        request.value = reader.ReadInteger();
        request.chainPos = number(ChainStart, ChainInside, "chain position");
        const std::string name = reader.ReadString();
        const int32_t index = FindRequest(eTag(name));
        if (index < 0)
            reader.RaiseError("eFsm", __LINE__, "FsmState: no request \"" + name + "\" in the machine");
        request.chain = reader.ReadString();
        saved->requests.emplace_back(index, std::move(request));
        reader.ReadBlockEnd();
    }
    // The waits are written without a count, so strings are read until none follows.
    while (reader.Peek(SDL::kString))
        saved->waits.push_back(eTag(reader.ReadString()));
    m_saved = std::move(saved);
}

// Sets the fields directly, because SetCurrent would start the state over at its enter call.
// Moving m_saved out leaves it null, so the saved state is applied once.
void eFsm::ApplySavedState()
{
    const std::unique_ptr<eSavedState> saved = std::move(m_saved);
    for (size_t i = 0; i < m_requests.size(); ++i) {
        SetActive(int32_t(i), false);
        m_requests[i].running = false;
    }
    for (const auto& [index, request] : saved->requests) {
        eRequest& into = m_requests[size_t(index)];
        into.kind = request.kind;
        into.holds = request.holds;
        into.running = request.running;
        into.counter = request.counter;
        into.value = request.value;
        into.chainPos = request.chainPos;
        into.chain = request.chain;
        SetActive(index, true);
    }
    m_current = saved->current;
    m_phase = saved->phase;
    m_moving = saved->moving;
    m_stepped = saved->stepped;
    m_chain = saved->chain;
    m_path = saved->path;
    m_currentParts = saved->parts;
    m_waits = saved->waits;
    m_carriedWaits.clear();
}

void eFsm::WriteSyncState(eSyncer& syncer) const
{
    if (!m_loaded)
        return;
    const int32_t current = m_current;
    syncer.Add(&current, sizeof current);
    if (eSyncer::IsTracing())
        eSyncer::Trace("eFsm", __LINE__, "CurrentState()", current);
}

// A handler adds its waits during its call, since CallHandler clears the list just before.
void eFsm::AddWait(const eTag& tag)
{
    if (std::find(m_waits.begin(), m_waits.end(), tag) == m_waits.end())
        m_waits.push_back(tag);
}

void eFsm::RemoveWait(const eTag& tag)
{
    // Taken from the carried waits too: an animation ending between a switch and the partner's
    // enter call would otherwise be put back after its end.
    std::erase(m_waits, tag);
    std::erase(m_carriedWaits, tag);
}

} // namespace Actor
