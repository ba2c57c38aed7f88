// The actor's behaviour state machine: named states joined by transitions,
// walked one state at a time, and a table of named requests through which
// the rest of the game asks for behaviour.
//
// A request names a tag; the machine finds the nearest enabled state that
// carries it (breadth first, from the last declared transition), walks
// there and reports the request running once inside such a state. Kinds:
// a switch is done once inside, an action must be asked every quant until
// it answers true, a job lasts while asked at least once every "duration"
// quants, a state request lasts until stopped. Priorities decide which
// request moves the machine and whether a holding request may be left;
// chains tie requests of one operation together; switches jump between
// partner states; subsets disable states for the path search. What a state
// means is the handler's (eFsmHandler.h), which may hold the machine in a
// state's entering or leaving phase.
//
// The machine is re-entrant through its own callbacks (finishing schedules,
// a jump calls the handler, the handler requests): states and requests are
// reached by index, and after a callback a walk re-reads what it holds.
// A walk through default next states that cycle is cut after twice the
// state count per Update (one warning per description) and goes on in the
// next quant. The description's text form and its load-time checks are in
// eFsmDescription.cpp. Main thread only, inside quants; nothing is locked.
#pragma once

#include "core/eTag.h"
#include "io/resource/eResource.h"
#include "units/actor/eFsmHandler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eSyncer;

namespace Actor {

namespace Fsm {

// Lists of names that keep their order and their duplicates.
using eTagList = std::vector<eTag>;

enum ePhase : int32_t { PhaseDoEnter = 0, PhaseEntering, PhaseInside, PhaseDoExit, PhaseExiting, PhaseOutside };
enum eRequestKind : int32_t { KindSwitch = 0, KindAction, KindJob, KindState };
enum eChainPos : int32_t { ChainStart = 0, ChainEnd, ChainInside };

// The chain of no operation.
inline constexpr const char* kNoChain = "none";

struct eState
{
    enum eFlag : uint8_t { FlagEnabled = 1, FlagDeclared = 2 };

    int32_t index = 0;
    eTag name;
    uint8_t flags = FlagEnabled;
    std::vector<int32_t> transitions;
    int32_t defaultNext = -1;
    eTagList tags;
    eTagList parts;
    // When not empty the state is passed through only while searching one of these.
    eTagList conditions;
    int32_t searchDistance = -1;
    int32_t searchPredecessor = -1;
    // The search the two marks belong to; older marks read as unvisited.
    uint32_t searchStamp = 0;

    bool Carries(const eTag& tag) const;
    bool CarriesAll(const eTagList& list) const;
    bool IsEnabled() const { return (flags & FlagEnabled) != 0; }
    bool IsDeclared() const { return (flags & FlagDeclared) != 0; }
};

struct eRequest
{
    int32_t kind = KindAction;
    eTag name;
    eTag exit;
    bool holds = false;
    bool interrupt = false;
    int32_t priority = 0;
    int32_t duration = 0;
    int32_t switchIndex = -1;
    uint8_t switchDirection = 0;
    int32_t value = 0;
    int32_t counter = 0;
    bool running = false;
    bool active = false;
    std::string chain = kNoChain;
    int32_t chainPos = ChainInside;

    // "none" for a request opening a chain, else its own chain.
    const std::string& RequiredChain() const;
};

struct eSwitch
{
    eTag name;
    int32_t index = 0;
    std::vector<std::pair<int32_t, int32_t>> pairs;

    // The partner of the state (direction 0: first to second), -1 when none.
    int32_t Map(int32_t state, int direction) const;
};

struct eSubsetRule
{
    uint8_t enable = 0;
    eTagList tags;
};

struct eSubset
{
    eTag name;
    std::vector<eSubsetRule> rules;

    // Enabled, then each rule whose tags the state wholly carries decides.
    bool Evaluate(const eState& state) const;
};

} // namespace Fsm

class eFsm : public eResource
{
public:
    // The request of the empty name: always satisfied.
    static constexpr int32_t kEmptyRequest = -1;

    eFsm();
    ~eFsm() override;
    eFsm(const eFsm&) = delete;
    eFsm& operator=(const eFsm&) = delete;

    // The machine of actors whose definition has none: never loaded, stepped or released.
    static eFsm& Empty();

    // ---- requests
    // Activates the request when inactive and answers by the kind asked:
    // action, running (then finished); job and state, running; switch, true.
    // An unloaded machine answers true. An unknown name is fatal.
    bool Request(int32_t kind, const eTag& name, int32_t chainPos, const std::string& chain);
    // Hears every request of a loaded machine with its answer (tests, debug
    // overlays); null for none. ReleaseFsmModule clears it.
    using eRequestObserver = void (*)(const eFsm& machine, int32_t kind, const eTag& name, int32_t chainPos,
                                      const std::string& chain, bool answer);
    static void SetRequestObserver(eRequestObserver observer);
    void SetRequestValue(const eTag& name, int32_t value);
    void StopRequest(const eTag& name);
    void StopChain(const std::string& chain);
    void StopAllRequests();
    // 0 no such request, 1 inactive, 2 active and not running, 3 running.
    int32_t GetRequestStatus(const eTag& name) const;
    // A loaded machine at rest that would never start toward the request
    // from where it stands: it has no request of the name, no enabled state
    // carrying it is reachable, or the way there leaves a state that a
    // running hold of at least its priority keeps. Not while the machine
    // walks, nor for a request running or one its state already carries:
    // those are answered by the walk and the arrival.
    bool Refuses(const eTag& name);
    bool IsBusy() const;

    // ---- states
    void SetState(const eTag& name);
    void SetStartState(const eTag& name, const std::string& chain);
    bool CurrentStateHas(const eTag& tag) const;
    int32_t FindState(const eTag& name) const;
    // The highest index whose tags hold every listed tag (the last state for
    // an empty list), -1 when none.
    int32_t FindStateWithTags(const Fsm::eTagList& tags) const;
    const eTag& GetStateName(int32_t index) const;
    // False, with the warning "subset `name` not found", for an unknown name.
    bool SetSubset(const eTag& name);

    // ---- the actor's calls
    // Binds the machine to its actor and enters the start state.
    void AttachActor(eGameEntity* actor);
    // The per-quant step of a loaded machine.
    void Update();
    // Four bytes: the current state's index (loaded machines only).
    void WriteSyncState(eSyncer& syncer) const;
    // A saved game's run-time state: the current state, its phase and walk,
    // the chain and the active requests. Without them a load starts from the
    // start state and every request anew, a quant later than the saved game.
    void SaveState(eSDLWriter& writer) const;
    // Read from the saved values; AttachActor then takes them in place of the
    // start state. A name the description lacks is an error naming the file.
    void LoadState(eSDLReader& reader);
    // The same once the current state's name has been read off the block.
    void LoadState(eSDLReader& reader, const std::string& current);
    bool HasState() const { return m_loaded && m_current >= 0; }

    // ---- the handler's calls
    void AddWait(const eTag& tag);
    void RemoveWait(const eTag& tag);
    // Replaces (and deletes) the handler; null stands for the do-nothing one.
    void SetHandler(Fsm::eHandler* handler);

    // ---- what handlers and the actor read
    bool IsLoaded() const { return m_loaded; }
    bool HasStepped() const { return m_stepped; }
    bool IsInHandler() const { return m_inHandler; }
    bool IsSwitched() const { return m_switched; }
    bool IsMoving() const { return m_moving; }
    int32_t GetPhase() const { return m_phase; }
    int32_t GetCurrentIndex() const { return m_current; }
    const Fsm::eState* GetCurrentState() const { return m_current >= 0 ? &m_states[size_t(m_current)] : nullptr; }
    int32_t GetStartIndex() const { return m_start; }
    const std::string& GetChain() const { return m_chain; }
    eGameEntity* GetActor() const { return m_actor; }
    Fsm::eHandler& GetHandler() const { return *m_handler; }
    const Fsm::eTagList& GetWaits() const { return m_waits; }
    const Fsm::eTagList& GetCurrentParts() const { return m_currentParts; }
    const std::vector<int32_t>& GetPath() const { return m_path; }
    int32_t GetPartCount() const { return m_partCount; }
    const std::vector<Fsm::eState>& GetStates() const { return m_states; }
    const std::vector<Fsm::eRequest>& GetRequests() const { return m_requests; }
    const std::vector<Fsm::eSwitch>& GetSwitches() const { return m_switches; }
    const std::vector<Fsm::eSubset>& GetSubsets() const { return m_subsets; }
    const Fsm::eSubset* GetCurrentSubset() const { return m_subset >= 0 ? &m_subsets[size_t(m_subset)] : nullptr; }
    // The file the description was read from, named in warnings.
    const std::string& GetSource() const { return m_source; }
    // The value of a state's part; "linked" for a part the state lacks.
    const eTag& PartOf(const Fsm::eState& state, int32_t part) const;

    // ---- the resource part (eFsmDescription.cpp)
    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int mode) override;
    // Breadth first over every transition, ignoring subsets and conditions.
    bool PathExists(int32_t from, int32_t to) const;
    static eSDLKeywordList Keywords();

private:
    // Request lookup: the index, kEmptyRequest re-armed for the empty name;
    // an unknown name is fatal.
    int32_t GetRequest(const eTag& name);
    int32_t FindRequest(const eTag& name) const;
    Fsm::eRequest& Req(int32_t index) { return index == kEmptyRequest ? m_emptyRequest : m_requests[size_t(index)]; }
    const Fsm::eRequest& Req(int32_t index) const
    {
        return index == kEmptyRequest ? m_emptyRequest : m_requests[size_t(index)];
    }

    bool Answer(int32_t kind, const eTag& name, int32_t chainPos, const std::string& chain);
    void NoteBusy();
    void ActivateRequest(int32_t request, int32_t kind, bool holds);
    void RunRequest(int32_t request);
    void DeactivateRequest(int32_t request);
    void FinishRequest(int32_t request);
    void Schedule();
    // The path to the nearest state carrying the tag, target first; false when none.
    bool FindPath(int32_t from, const eTag& tag, std::vector<int32_t>& path);
    // Whether a running hold keeps the machine from the path: a hold of at
    // least the wanted priority blocks it, lower ones are listed to preempt.
    bool HoldsBlock(const Fsm::eRequest& wanted, const std::vector<int32_t>& path,
                    std::vector<int32_t>* preempted) const;
    void CheckArrivals();
    void GoToTag(const eTag& tag);
    void Jump(std::vector<int32_t>& path);
    bool HasNext() const;
    int32_t PopNext();
    void StepPhase();
    void ExitNow();
    void SetCurrent(int32_t state);
    void CallHandler(int32_t state, bool entering);
    void ApplySubset();
    void DeliverValue(Fsm::eRequest& request);
    void SetActive(int32_t request, bool active);
    void WarnCycle();
    void ApplySavedState();

    // ---- description (eFsmDescription.cpp)
    int32_t FindOrAddState(const eTag& name);
    int32_t FindOrAddSwitch(const eTag& name);
    int32_t FindSubset(const eTag& name) const;
    void ParseBlock(int32_t keyword, eSDLReader& reader);
    void ReadState(eSDLReader& reader);
    void ReadRequest(eSDLReader& reader);
    void ReadSubset(eSDLReader& reader);
    void ReadSwitch(eSDLReader& reader);
    void ReadSplit(eSDLReader& reader);
    void CheckDescription(eSDLReader& reader);

    Fsm::eTagList m_waits;
    Fsm::eTagList m_carriedWaits;
    bool m_loaded = false;
    bool m_stepped = false;
    bool m_inHandler = false;
    int32_t m_start = -1;
    std::vector<Fsm::eState> m_states;
    eGameEntity* m_actor = nullptr;
    int32_t m_partCount = 0;
    Fsm::eTagList m_defaultParts;
    bool m_switched = false;
    std::vector<Fsm::eSwitch> m_switches;
    int32_t m_current = -1;
    int32_t m_phase = Fsm::PhaseOutside;
    std::vector<int32_t> m_path;
    bool m_moving = false;
    Fsm::eTagList m_currentParts;
    std::string m_chain = Fsm::kNoChain;
    std::vector<Fsm::eRequest> m_requests;
    Fsm::eRequest m_emptyRequest;
    std::vector<Fsm::eSubset> m_subsets;
    int32_t m_subset = -1;
    Fsm::eHandler* m_handler;

    std::string m_source;
    // States entered in the running Update (the cycle bound counts them).
    int32_t m_entered = 0;
    // Whether the cycle warning was given, shared by the copies of one description.
    std::shared_ptr<bool> m_cycleWarned;
    // Scratch of the path search (no callback runs while it is in use) and
    // the stamp of the search running, so no mark needs clearing first.
    std::vector<int32_t> m_queue;
    // The way Refuses looks at, kept to allocate nothing once grown.
    std::vector<int32_t> m_probe;
    uint32_t m_searchStamp = 0;
    // Requests of the vector that are active: the walks skip them all at 0.
    int32_t m_activeRequests = 0;
    // The run-time state a saved game brought, until AttachActor applies it.
    struct eSavedState
    {
        int32_t current = -1;
        int32_t phase = Fsm::PhaseInside;
        bool moving = false;
        bool stepped = false;
        std::string chain = Fsm::kNoChain;
        std::vector<int32_t> path;
        Fsm::eTagList parts;
        std::vector<std::pair<int32_t, Fsm::eRequest>> requests;
        Fsm::eTagList waits;
    };
    std::unique_ptr<eSavedState> m_saved;
};

// The description's keyword list and the handler registry's reset, as the
// start-up table registers and releases them.
void RegisterFsmModule();
void ReleaseFsmModule();

} // namespace Actor
