// The brain: the mind of one actor. It reads what the actor's sensor
// perceives (Update, run only on news or a rethink), runs a tree of brain
// states that picks behaviour and sets the one brain order, and every quant
// runs that order, the delayed orders and its own layered order stack
// (Quant). It carries the unit's standing settings (control, fire mode, move
// mode and radius, move speed, stance and movement codes) in the settings
// word and its run-time flags in the state word, which enters the quant
// checksum. Orders from the player, the script and other units come in
// through QueueOrder. A waypoint route (the embedded iterator) turns into
// ordinary moves one step at a time. Kinds register by name ("actor" the
// base). Main thread, inside quants.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "units/actor/eWaypointIterator.h"
#include "units/eBrainState.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class eActor;
class eEntity;
class eOrder;
class eComplexOrder;
class eSDLKeyword;
class eSDLReader;
class eSDLWriter;
class eSyncer;
struct eOrderQuery;

namespace Actor {

class eSquad;
class eWeapon;
struct eSensorSubject;

// ai_move: whether the AI may move the unit, and what switches it on.
struct eMoveControl
{
    enum eMode : int32_t { ModeNone = -1, ModeDisable = 0, ModeEnable = 1 };
    enum eEnableFlag : uint8_t { EnableInjure = 0x1, EnableEnemy = 0x2 };
    int32_t mode = ModeEnable;
    uint8_t enableOn = 0;
};

// The soldier's advance and retreat rules, which the mission sets; only a
// soldier's brain holds them.
struct eHumanRules
{
    static constexpr uint32_t FlagFollowCommander = 1u << 27;
    bool noAdvance = false;
    bool noRetreat = false;
    float advanceRatio = 0.0f;
    float retreatRatio = 0.0f;
    uint32_t flags = 0;
};

// What the brain asks of the modules above it (orders it cannot make here,
// path planning); each answers none until installed.
struct eBrainServices
{
    // A pathed move to the point; a smooth move through the points.
    eOrder* (*moveTask)(eActor& actor, const Vector2& to) = nullptr;
    eOrder* (*moveSmooth)(eActor& actor, const Vector2* points, int count) = nullptr;
    // A planned move to the point (null when planning fails).
    eOrder* (*planMove)(eActor& actor, const Vector2& to) = nullptr;
    eOrder* (*wait)(float seconds) = nullptr;
};
eBrainServices& BrainServices();

class eBrain
{
public:
    // The state word.
    enum eFlagBit : uint32_t {
        FlagSuspendMask = 0x3F,
        FlagMoving = 1u << 6,
        FlagWaypointRoute = 1u << 7,
        FlagGoTo = 1u << 8,
        FlagAway = 1u << 9,
        FlagAwaySet = 1u << 10,
        FlagStateMark = 1u << 11,
        FlagRunOrders = 1u << 12,
        // The brain has an enemy in sight; path planning lets battle crushers through.
        FlagInBattle = 1u << 13,
        FlagAlarm14 = 1u << 14,
        FlagInjured = 1u << 15,
        FlagAlarm16 = 1u << 16,
        // Recent contact (the squad's member flag 17).
        FlagSquadReport = 1u << 17,
        FlagSquadAlert = 1u << 18,
        // Sits in a vehicle as crew or passenger; boarding suspends the brain.
        FlagOnBoard = 1u << 19,
        // The actor's simulation is stopped.
        FlagSuspended = 1u << 20,
        FlagTransition = 1u << 21,
        FlagIssued = 1u << 22,
        FlagDestroying = 1u << 23,
        FlagInStep = 1u << 24,
        FlagUpdateRequested = 1u << 25,
        FlagFiring = 1u << 26,
        // May leave its squad position (cleared by "StayHere").
        FlagMayLeave = 1u << 27,
        FlagStayInCover = 1u << 28,
        FlagLookAt = 1u << 29,
        // Bits 30-31: how often the unit has been put under direct control.
        FlagDirectControlMask = 3u << 30,
    };
    static constexpr uint32_t kDefaultState = 0x8001000;
    static constexpr uint32_t kDefaultSettings = 0x80C0;
    // Settings bits 2-5 and 6-9: the stance and movement mode codes a squad
    // hands its members.
    static constexpr int kModeAShift = 2;
    static constexpr int kModeBShift = 6;
    static constexpr uint32_t kModeMask = 0xF;
    static constexpr int kManualShift = 0;
    static constexpr uint32_t kManualMask = FlagSuspendMask;
    // Settings bit 15: other units may pick the actor as a target.
    static constexpr uint32_t SettingTargetable = 0x8000;
    static constexpr uint32_t SettingSlow = 0x4000;
    // The reset the interaction actions, the death and a new route ask for:
    // orders, delayed orders, the route and event 7 to the states.
    static constexpr uint32_t kResetForActions = 0x107;
    static constexpr float kNoDefault = 1e38f;

    struct eOrderMode
    {
        int32_t flags = 0;
        int32_t delay = 0;
    };

    eBrain();
    virtual ~eBrain();
    eBrain(const eBrain&) = delete;
    eBrain& operator=(const eBrain&) = delete;

    // A new brain of the registered kind (case-insensitive), or null.
    static eBrain* Create(const eTag& type);
    virtual eBrain* CreateNew() const { return new eBrain(); }
    // A new brain of the same kind with this one's settings.
    eBrain* Clone() const;
    // The constants, the state name, the settings and ai_move.
    virtual void CopySettings(const eBrain& source);

    // ---- the per-tick steps
    void RunUpdate()
    {
        flags &= ~uint32_t(FlagUpdateRequested);
        Update();
    }
    virtual void Update();
    virtual void Quant();
    void RequestRethink();
    // Refreshed for play: the root state, the route, the loaded order.
    virtual void Start();
    virtual float Evaluate() { return kNoDefault; }
    // The weapon this brain would use against the subject (none here).
    virtual eWeapon* ChooseWeapon(const eSensorSubject& subject)
    {
        (void)subject;
        return nullptr;
    }
    // May the actor attack this subject at all.
    bool IsTargetValid(const eSensorSubject& subject) const;
    virtual void Bind();

    // ---- orders
    // Takes the order. Flag 4 resets first (0x487); a delay, or delayed
    // orders still waiting, queues it; else DispatchOrder. False when it was
    // not kept.
    bool QueueOrder(eOrder* order, const eOrderMode& mode);
    // Flag 4 resets (0x485); flag 1 pushes at layer 0, flag 2 in front; else
    // the order is stopped and deleted.
    bool DispatchOrder(eOrder* order, int32_t flags);
    // The brain order; the old one is stopped and deleted.
    virtual void SetOrder(eOrder* order);
    void SetOrderIfNew(eOrder* order)
    {
        if (order != m_order)
            SetOrder(order);
    }
    eOrder* GetBrainOrder() const { return m_order; }
    eOrder* GetActiveOrder() const;
    virtual void StopOrders();
    virtual void OnActiveChanged(bool active);
    // By the mask: 1 orders, 2 delayed, 4 route, 0x400 movement flags (and
    // the squad's move task for its leader), 0x40 sensor subjects, 0x80 the
    // attack alert, 0x100 event 7, 0x200 the root's active child leaves.
    virtual void Reset(uint32_t mask);
    eComplexOrder& GetOrders() const { return *m_orders; }
    // The running (front) order of the own stack, null when it is empty.
    eOrder* GetCurrentOrder() const;
    size_t TimedCount() const { return m_timed.size(); }
    bool HasQueuedOrders() const;
    bool QueryOrder(eOrderQuery& query) const;
    // Drops the own stack's running order.
    void InterruptOrders();

    // ---- states
    void SetRootState(eBrainState* state);
    void SetRootStateIfNew(eBrainState* state)
    {
        if (state != m_root)
            SetRootState(state);
    }
    virtual void CreateRootState();
    eBrainState* GetRootState() const { return m_root; }
    // Counts root replacements: a walk over the tree that sees it change
    // stops, the states it was visiting are gone.
    uint32_t TreeSerial() const { return m_treeSerial; }
    eBrainState* GetCurrentState() const { return m_current; }
    void SetCurrentState(eBrainState* state) { m_current = state; }
    void Broadcast(const eBrainEvent& event)
    {
        if (m_root)
            m_root->Broadcast(event);
    }
    void SendStateEvent(int32_t code) { Broadcast(eBrainEvent{code, 0, 0}); }

    // ---- suspension
    // The player-hold count (flag bits 0-5): examinations and boarding hold
    // the brain while the player deals with the unit.
    int ManualCount() const { return int(flags & kManualMask); }
    void SetManualCount(int count) { flags = (flags & ~kManualMask) | (uint32_t(count) & kManualMask); }
    // One player hold more or less (saturating at 0 and 63); the brain
    // re-evaluates its state when the count becomes zero or non-zero.
    void HoldForPlayer(bool raise);
    // One suspension more or less; saturates at 63, and a release at 0
    // changes nothing. Becoming suspended lets the own orders run.
    void Suspend(bool on);
    // The direct-control count (flag bits 30-31), kept apart from the player
    // holds so that leaving direct control never drops an examination's hold.
    int DirectControlCount() const { return int((flags & FlagDirectControlMask) >> 30); }
    // Raised when direct control starts, lowered when it ends (saturating at
    // 0 and 3); the brain updates when it changes between zero and non-zero.
    void SetDirectControl(bool raise);
    // A brain request: the reset of that mask (263 leaving direct control or
    // at death, 1991 at destruction, by "cancel" and by recruiting).
    void PostRequest(uint32_t request) { Reset(request); }
    static constexpr uint32_t kRequestLeftDirectControl = 263;
    static constexpr uint32_t kRequestCancel = 1991;
    bool IsSuspended() const { return ManualCount() != 0 || DirectControlCount() != 0; }
    bool IsDisabled() const { return (flags & FlagSuspended) != 0; }
    bool IsBeingDestroyed() const { return (flags & FlagDestroying) != 0; }
    void SetBoarded(bool onBoard);
    void ToggleSuspend();
    // Message 12: the actor's simulation stopped (true) or started.
    virtual void SetSimulated(bool on);
    virtual void SetOperatable(bool on) { operatable = on; }

    // ---- settings
    int ControlSetting() const { return int(settings & 3u); }
    int FireMode() const { return int((settings >> 10) & 3u); }
    void SetFireMode(int mode) { settings = (settings & ~(3u << 10)) | ((uint32_t(mode) & 3u) << 10); }
    int MoveMode() const { return int((settings >> 12) & 3u); }
    void SetMoveMode(int mode);
    bool IsSlow() const { return (settings & SettingSlow) != 0; }
    void SetMoveSpeed(bool slow) { settings = slow ? (settings | SettingSlow) : (settings & ~SettingSlow); }
    int StanceCode() const { return int((settings >> kModeAShift) & kModeMask); }
    int MovementModeCode() const { return int((settings >> kModeBShift) & kModeMask); }
    void SetMode(int shift, int mode)
    {
        settings = (settings & ~(kModeMask << shift)) | ((uint32_t(mode) & kModeMask) << shift);
    }
    bool IsHoldPosition() const { return MoveMode() == 1; }
    bool IsZone() const { return MoveMode() == 2; }
    bool IsOpenFire() const { return FireMode() == 0; }
    bool IsReturnFire() const { return FireMode() == 2; }
    float GetMoveRadius() const { return moveRadius; }
    void SetMoveRadius(float radius) { moveRadius = radius; }
    void SetAiMove(bool enable);
    void SetAiMoveRecord(const eMoveControl& record);
    const eMoveControl& AiMove() const { return aiMove; }
    bool MayOpenFire() const;
    bool IsDirectlyControlled() const;
    bool IsLeaderDirectlyControlled() const;
    bool IsPlayerDriven() const { return IsDirectlyControlled() || IsLeaderDirectlyControlled(); }

    // ---- movement marks
    void StoreZonePoint();
    // Whether the return point was stored (the origin stands for none).
    bool HasZonePoint() const;
    bool IsOutsideZone() const;
    void SetLookAt(const Vector3& point)
    {
        lookAt = point;
        flags |= FlagLookAt;
    }
    void ClearLookAt()
    {
        lookAt = Vector3(0.0f, 0.0f, 0.0f);
        flags &= ~uint32_t(FlagLookAt);
    }
    void ClearMovementFlags();
    void SetStateMark(bool on);
    void SetAway(bool away);
    bool MayLeave() const { return (flags & FlagMayLeave) != 0; }
    void SetMayLeave(bool on) { flags = on ? (flags | FlagMayLeave) : (flags & ~uint32_t(FlagMayLeave)); }
    bool StaysInCover() const { return (flags & FlagStayInCover) != 0; }
    void SetStayInCover(bool on) { flags = on ? (flags | FlagStayInCover) : (flags & ~uint32_t(FlagStayInCover)); }

    // ---- squads
    virtual eActor* GetSquadLeader() const;
    bool IsSquadLeader() const { return owner && squad && GetSquadLeader() == owner; }
    bool HasOtherLeader() const
    {
        const eActor* leader = GetSquadLeader();
        return leader && leader != owner;
    }
    // Joins the squad (null: none); the squad's membership calls it.
    virtual void SetSquad(eSquad* joined) { squad = joined; }
    // Rethinks and walks to the point (bits 6 and 8); a brain that can walk
    // queues its movement order.
    virtual void GoTo(const Vector2& point);
    // Clears the movement flags (6, 7, 9, 11) and the look-at point.
    virtual void Stop() { ClearMovementFlags(); }
    virtual void ReevaluateMovement() {}
    bool IsInSelectedSquad() const;
    virtual void SetSelectedMode(int mode) { selectedMode = mode; }

    // ---- waypoints
    // Resets (263) and starts the route at the waypoint.
    virtual void SetWaypoint(const std::string& name, bool skip);
    void FollowWaypoints(const eTag& id, bool force) { SetWaypoint(id.Str(), force); }
    virtual void ClearWaypoint();
    // The move toward the route's current waypoint; inside its radius the
    // waypoint's statements start and the route advances first.
    eOrder* NextWaypointOrder();
    // An idle brain on a route (no order of its own, none queued or
    // waiting) takes the route's next move as its brain order.
    void FollowRoute();
    std::string WaypointDebugName() const;
    bool IsRouteSuspended() const;
    bool HasRoute() const;
    void SetRouteDirection(int direction);
    Helper::eWaypointIterator& Walker() { return m_walker; }
    const Helper::eWaypointIterator& Walker() const { return m_walker; }

    // ---- constants
    float GetConstant(const eTag& name, float fallback = kNoDefault) const;
    int32_t GetConstantMs(const eTag& name, int32_t seconds) const;
    float GetConstantDistance(const eTag& name, float metres) const;
    void SetConstant(const eTag& name, float value) { m_constants[name.CStr()] = value; }

    // ---- hooks of the kinds (empty here)
    virtual void OnSignal(int type, const Vector3& position, eEntity* source)
    {
        (void)type, (void)position, (void)source;
    }
    // Morale: a change by an amount, a meeting with an ally (the two
    // brains move toward each other) and the cap at the health just left.
    virtual void ChangeMorale(float amount) { (void)amount; }
    virtual void ShareMorale(eActor& other) { (void)other; }
    virtual void ClampMorale() {}
    // A hostile perceiver has seen the unit: the last spotted time, when
    // this unit's own sensor has noticed it too.
    void NoteSpotted(eActor* perceiver);
    virtual void OnNotify(const eBrainEvent& event) { (void)event; }
    // The player's repair request: mode 1 asks a vehicle's brain to send a
    // crewman out to mend it; other brains take no notice.
    void SetRepairMode(int32_t mode) { OnNotify(eBrainEvent{mode, 0, 0}); }
    // After the vitality's senseless mark changed: a senseless actor is
    // deselected, then the kind's own handling runs.
    void OnSenselessChanged(bool senseless);
    virtual void OnSenseless(bool senseless) { (void)senseless; }
    virtual void NoteActivity(int32_t now) { (void)now; }
    virtual void Refresh() {}
    virtual void OnOwnerChanged() {}
    // The soldier's rules; none for other kinds.
    virtual eHumanRules* HumanRules() { return nullptr; }

    // ---- debug
    void Log(const std::string& text);
    // Whether Log keeps what it is given ("dbg_ai" on): callers skip
    // building texts nobody keeps.
    static bool LogsEvents();
    void WriteEventLog() const;
    struct eLogEntry
    {
        int32_t time;
        std::string text;
    };
    const std::vector<eLogEntry>& EventLog() const { return m_eventLog; }
    // The entries of the actor's "brain" section.
    virtual void Describe();

    // ---- text and checksum
    virtual void WriteSyncState(eSyncer& syncer) const;
    // The brain block's contents after the kind name.
    virtual void Load(eSDLReader& reader);
    virtual void Save(eSDLWriter& writer, const eBrain* prototype) const;
    // A kind's own blocks in the brain block (keywords put in the brain's
    // list with RegisterBrainKeyword): reads one block's contents up to its
    // end; false for a keyword the kind does not know.
    virtual bool LoadOwnBlock(int32_t id, eSDLReader& reader)
    {
        (void)id;
        (void)reader;
        return false;
    }
    // Written after the base blocks, before the walker's, the brain's
    // keywords current; game is set for a saved game's run state.
    virtual void SaveOwnBlocks(eSDLWriter& writer, bool game) const
    {
        (void)writer;
        (void)game;
    }
    // The kind's entries after the base ones in "Properties"; prototype is
    // what a save compares against (null: the defaults).
    virtual void DescribeOwnProperties(const eBrain* prototype) { (void)prototype; }

    eActor* owner = nullptr;
    eTag type;
    uint32_t settings = kDefaultSettings;
    uint32_t flags = kDefaultState;
    std::string stateName;
    eSquad* squad = nullptr;
    int32_t lastAttackTime = 0;
    // The token of whoever issued the brain order, and of the state asking now.
    const void* orderToken = nullptr;
    const void* requestingToken = nullptr;
    float movementSpeed = 0.0f;
    uint32_t seenCorpses = 0;
    int32_t lastSpotted = 0;
    float moveRadius = 7.0f * 20.0f;
    Vector2 zonePoint{0.0f, 0.0f};
    // Where a squad move sends the unit ("MovePosition").
    Vector2 destination{0.0f, 0.0f};
    // The unit's place in its squad's formation, written by the squad.
    Vector2 formationPosition{0.0f, 0.0f};
    Vector3 lookAt{0.0f, 0.0f, 0.0f};
    float weaponRange = 0.0f;
    eQuantTimer weaponRangeTimer;
    eMoveControl aiMove;
    int32_t selectedMode = 0;
    bool operatable = false;
    bool simulated = false;
    // Until then the soldier keeps the item he took into his hand.
    eQuantTimer handItemLock;

protected:
    // The stack's owner follows the brain's.
    void SyncOrdersOwner() const;
    // Destroys the orders of the delayed queue.
    void DropTimed();
    void ReadConstants(eSDLReader& reader, const std::string& prefix, int depth);
    void LoadKeyword(int32_t id, eSDLReader& reader);

    struct eTimed
    {
        int32_t due;
        int32_t flags;
        eOrder* order;
    };
    eComplexOrder* m_orders;
    eOrder* m_order = nullptr;
    eOrder* m_pending = nullptr;
    eBrainState* m_root = nullptr;
    eBrainState* m_current = nullptr;
    uint32_t m_treeSerial = 0;
    std::vector<eTimed> m_timed;
    std::vector<eLogEntry> m_eventLog;
    std::map<std::string, float> m_constants;
    Helper::eWaypointIterator m_walker;
    // A loaded root's run state until Start hands it to the root.
    std::vector<int32_t> m_loadedRootRun;
    // Route progress, not saved: a move that left the unit in place counts a retry.
    int32_t m_retries = 0;
    Vector2 m_lastPlanned{0.0f, 0.0f};
    bool m_routeStarted = false;
    bool m_routeSkip = false;
};

struct eBrainRegistration
{
    const char* name = nullptr;
    eBrain* (*create)() = nullptr;
    eBrainRegistration* next = nullptr;
};
void RegisterBrain(eBrainRegistration& record, const char* name, eBrain* (*create)());
// The brain block's keyword list.
const eSDLKeyword* BrainKeywords();
// A kind's own keyword into the brain block's list (taken out with the
// rest at the brain base's release).
void RegisterBrainKeyword(eSDLKeyword& node, const char* name, int32_t id);
void ResetBrainRegistry();
// "actor", the keywords and dbg_ai.
void RegisterBrainBase();
void ReleaseBrainBase();

} // namespace Actor
