// The parts an actor owns and steps: chassis, sensor, cover and brain, and
// the orders the brain runs, as the actor calls them (the weaponry lives in
// units/weapons).
//
// Each part here is the base of its kind, and inert: it holds the fields
// the actor reads and answers every call with nothing (no motion, no weapon
// place, no subject, no cover). The kinds that move, fire, see, hide and
// think derive from these bases in their own modules and register by type
// name; until they exist the registries hold what tests and the demo give
// them. Every actor starts on the shared inert instance of each part (never
// deleted), and a part is "present" by the test the actor uses: an owner for
// chassis, sensor and cover, a weapon place for the weaponry, a non-null
// brain. A present part belongs to its actor, which deletes it; a chassis a
// chassis manager holds belongs to the manager. Main thread, inside quants.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "entity/extenders/eExtender.h"
#include "entity/physics/ePlacement.h"
#include "units/weapons/eTarget.h"
#include "units/sensing/eActorSensor.h"
#include "core/eVector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eActor;
class eSDLKeyword;
class eSDLReader;
namespace Trajectory {
class Basic;
}
namespace Inventory {
class eItem;
class eLocation;
}
class eSDLWriter;
class eSyncer;
class eEntity;
namespace Scene {
struct eSignalRecord;
}
namespace Actor::Weapon {
class eWeaponry;
}

// The owner of orders: an order reaches its actor by a checked down-cast.
class eOrdered
{
public:
    virtual ~eOrdered() = default;
};

namespace Actor {

class eVisors;

// ---- chassis

// A vehicle chassis's fuel.
struct eFuelBag
{
    float amount = 0.0f;
    float capacity = 0.0f;
    // Takes up to the amount; what was taken.
    float Consume(float wanted);
};

class eChassis
{
public:
    enum eMotionBit : uint32_t {
        MotionTurnLeft = 0x1,
        MotionTurnRight = 0x2,
        MotionAccelerate = 0x4,
        MotionBrake = 0x8,
        MotionMoving = 0x10,
        MotionBackward = 0x20,
        MotionEngine = 0x40,
    };
    // StateDisabled: switched off (the chassis does not drive); StateBlocked:
    // a Blocking collider profile stopped the actor against another entity.
    enum eStateBit : uint32_t {
        StateDisabled = 0x1,
        StateManual = 0x10,
        StateNotesPending = 0x200,
        StateBlocked = 0x400,
    };

    eChassis() = default;
    virtual ~eChassis() = default;
    eChassis(const eChassis&) = delete;
    eChassis& operator=(const eChassis&) = delete;

    static eChassis& Inert();

    bool IsPresent() const { return owner != nullptr; }
    void ClearNewMotion() { newMotion = 0; }
    // Each changed bit is committed and announced to the owner as message 22
    // (kind 0..5 for bits 0, 1, 2, 3, 4 and 6; bit 5 follows bit 4).
    void CommitMotion();
    bool IsManual() const { return (state & StateManual) != 0; }
    bool IsDisabled() const { return (state & StateDisabled) != 0; }
    // Sets the disabled flag; a change runs OnStateChanged.
    void SetDisabled(bool disabled);

    // ---- the kind's operations (the base does nothing)
    // The disabled flag changed: the owner hears entity message 23.
    virtual void OnStateChanged();
    // The base has no movement modes: it logs "Chassis::%1% - unsupported
    // for entity %2%" with "SetMovementModeLimit".
    virtual void SetMovementModeLimit(int mode);
    // The posture of foot movement (eMovementType); only foot chassis react.
    virtual void SetMovementType(int type) { (void)type; }
    // The player's direct control of the chassis ended (manual flag cleared).
    virtual void OnManualOff() { Refresh(); }
    // A vehicle chassis's fuel, null for every other kind.
    virtual eFuelBag* GetFuelBag() { return nullptr; }
    // A wheeled or tracked chassis (a towed gun's, a truck's); its turning
    // speed in radians per millisecond, 0 for the kinds without one.
    virtual bool IsVehicle() const { return false; }
    virtual float GetTurningSpeed() const { return 0.0f; }
    // It follows a path; none before the chassis kinds exist.
    virtual bool IsOnPath() const { return false; }
    // The places whose occupants work the chassis (a gun's pushers), with
    // the two numbers of their role; the kinds that move reserve them.
    virtual void AssignWorkers(const eTags& workers, float first, float second)
    {
        (void)workers, (void)first, (void)second;
    }
    virtual eChassis* Clone() const;
    virtual void Quant() {}
    virtual bool Place(const Vector3* position, const Vector3* direction)
    {
        (void)position, (void)direction;
        return false;
    }
    virtual void WriteSyncState(eSyncer& syncer) const { (void)syncer; }
    virtual void Refresh() {}
    virtual void Detach() {}
    virtual void Reset() {}
    virtual void SetSimulated(bool on)
    {
        if (!on)
            velocity = Vector3(0.0f, 0.0f, 0.0f);
    }
    virtual void SetTerrain(uint16_t pair) { terrain = pair; }
    virtual void OnNotice(int type, intptr_t a, intptr_t b) { (void)type, (void)a, (void)b; }
    virtual void UpdatePlacement(int reason, intptr_t argument) { (void)reason, (void)argument; }
    virtual void OnAreasChanged() {}
    virtual bool IsMarkerHiddenByMode() const { return false; }
    virtual bool IsMarkerHiddenByFlight() const { return false; }
    virtual bool CanBeBoarded() const { return true; }
    // Whether humans can walk in at the moment; when a vehicle says no (it
    // is moving, say) boarding skips the walk along each edge.
    virtual bool AllowsWalkIn() const { return true; }
    virtual bool WantsId() const { return false; }
    virtual void SetInactive(bool inactive) { (void)inactive; }
    virtual void OnOwnerChanged() {}
    // The block after the optional type string. Of the chassis's keywords
    // the base reads {Broken} (the disabled flag, set without the state
    // change) and writes it while the flag is set; other blocks are passed
    // over with a warning.
    virtual void Load(eSDLReader& reader);
    virtual void Save(eSDLWriter& writer, const eChassis* prototype) const;
    // The entries of the actor's "chassis" section; the base shows its type.
    virtual void Describe();

    // ---- the crew it needs to drive: its request (priority 1) to the
    // owner's placer. Nothing for a chassis without owner.
    void RequestCrew(bool yielding);
    bool IsCrewManned() const;
    bool CanManCrew();
    // The stored copy goes (the chassis is replaced or switched away).
    void GiveUpCrew();

    // The movement-mode limit (-1 none), kept by the kinds that have modes.
    int32_t movementLimit = -1;
    eActor* owner = nullptr;
    eTag type;
    Vector3 velocity{0.0f, 0.0f, 0.0f};
    uint32_t committedMotion = 0;
    uint32_t newMotion = 0;
    uint32_t state = 0;
    int32_t movementMode = 1;
    // The body posture of foot movement: 0 normal, 1 crawl, 2 squat, 3 swim, -1 none.
    int32_t movementType = 0;
    uint16_t terrain = 0;
    // The driving places ("driver" unless the kind says otherwise).
    Entity::ePlacer::eCrewRequest crew = DrivingPlaces();

private:
    static Entity::ePlacer::eCrewRequest DrivingPlaces();
};

// A chassis kind by type name.
struct eChassisRegistration
{
    const char* name = nullptr;
    eChassis* (*create)() = nullptr;
    eChassisRegistration* next = nullptr;
};
void RegisterChassis(eChassisRegistration& record, const char* name, eChassis* (*create)());
void ResetChassisRegistry();
// A new chassis of the type, or null.
eChassis* CreateChassis(const eTag& type);

// The "chassis_manager" extender: the chassis an actor can switch between.
class eChassisManager : public Entity::eExtender
{
public:
    ~eChassisManager() override;
    eResource* CreateEmpty() const override { return new eChassisManager(); }
    eResource* CopyFrom(const eResource& source, int mode) override;

    static eChassisManager* OfEntity(const eGameEntity* entity);
    // The actor's current chassis of the type: kept when the current one has
    // it; made by type for an actor without one ("Unknown chassis '%1%'" is
    // fatal); else through the actor's manager, made when missing ("Can't
    // create chassis manager" is fatal).
    static eChassis* SetChassis(eActor& actor, const eTag& type, const eSDLReader* reader = nullptr);
    eChassis* Current() const { return m_current; }
    // The current chassis's entries.
    void Describe() override;
    const std::vector<eChassis*>& Chassis() const { return m_chassis; }

private:
    eChassis* Switch(eActor& actor, const eTag& type, const eSDLReader* reader);

    std::vector<eChassis*> m_chassis;
    eChassis* m_current = nullptr;
};

// ---- weaponry: units/weapons/eWeaponry.h

// ---- sensor: units/sensing/eActorSensor.h

// ---- cover

class eCover
{
public:
    eCover() = default;
    virtual ~eCover() = default;
    eCover(const eCover&) = delete;
    eCover& operator=(const eCover&) = delete;

    static eCover& Inert();

    bool IsPresent() const { return owner != nullptr; }
    // Takes the cover place at the point, facing the direction, with the
    // place flags (the cover type in bits 3-6).
    virtual void Occupy(const Vector3& position, const Vector3& direction, uint32_t flags)
    {
        (void)position, (void)direction, (void)flags;
    }
    virtual void Release() {}
    virtual void Refresh() {}
    // The cover place the actor holds shields it from shots fired at the
    // point; none without a place.
    virtual bool ProtectsFrom(const Vector3& point) const
    {
        (void)point;
        return false;
    }
    // The actor holds a cover place now (vision's "cover" term).
    virtual bool HoldsPlace() const { return false; }

    eActor* owner = nullptr;
};

} // namespace Actor

namespace Pather {
// What units ask of path planning, which lives above and installs these.
// findType: the pather type id of a name, 255 when none (and without path
// planning). probe: the straight-line probe with the actor's agent, the
// reachable end of the line from start toward end; without one nothing
// blocks the way and the end itself is reached.
struct eProbeServices
{
    uint8_t (*findType)(const std::string& name) = nullptr;
    Vector2 (*probe)(const eActor& actor, const Vector2& start, const Vector2& end) = nullptr;
    // The actor's cost along a path piece between two parameters (100000 or more: impassable).
    float (*pieceCost)(const eActor& actor, const Trajectory::Basic& piece, float from, float to) = nullptr;
};
uint8_t FindTypeId(const std::string& name);
eProbeServices& ProbeServices();
Vector2 ProbeStraight(const eActor& actor, const Vector2& start, const Vector2& end);
// 0 (all passable) until the pather installs its cost.
float PieceCost(const eActor& actor, const Trajectory::Basic& piece, float from, float to);
} // namespace Pather

namespace Order {
// An order's answer to the path query (eOrder::QueryPath): the path's
// points, the segment the unit is on and its distance from that segment's
// start (world units).
struct ePathAnswer
{
    std::vector<Vector2> path;
    int32_t segment = 0;
    float position = 0.0f;

    // The point at the answer's position; the path's first point (or the
    // origin) for a path of fewer than two points.
    Vector2 Evaluate() const;
    // Moves the position on by the distance along the path; it stops at the
    // path's end.
    void Advance(float distance);
};
} // namespace Order

// ---- orders: the base and the stack are in units/eOrder*.h.
class eOrder;
class eComplexOrder;
struct eOrderQuery;

namespace Actor {

// ---- brain

class eSquad;

// An event of the brain's state machine.
struct eBrainEvent
{
    int32_t code = 0;
    intptr_t a = 0;
    intptr_t b = 0;
};

// A layer of the brain's state: an event reaches it and every state below.
class eBrainState
{
public:
    eBrainState() = default;
    virtual ~eBrainState() = default;
    eBrainState(const eBrainState&) = delete;
    eBrainState& operator=(const eBrainState&) = delete;

    void SendEvent(const eBrainEvent& event);
    // The state's own handling; the base has none.
    virtual void OnEvent(const eBrainEvent& event) { (void)event; }

    // The state below, not owned.
    eBrainState* below = nullptr;
};

class eBrain
{
public:
    enum eFlagBit : uint32_t {
        FlagMoving = 1u << 6,
        FlagWaypointRoute = 1u << 7,
        FlagStopBit9 = 1u << 9,
        FlagStopBit11 = 1u << 11,
        FlagRunOrders = 1u << 12,
        // The brain has an enemy; path planning lets battle crushers through.
        FlagInBattle = 1u << 13,
        // A state of the brain its squad gathers (the squad's member flag 17).
        FlagSquadReport = 1u << 17,
        // Sits in a vehicle as crew or passenger; boarding suspends the brain.
        FlagOnBoard = 1u << 19,
        FlagSuspended = 1u << 20,
        FlagInStep = 1u << 24,
        FlagUpdateRequested = 1u << 25,
        // May leave its squad position (cleared by "StayHere").
        FlagMayLeave = 1u << 27,
        FlagStayInCover = 1u << 28,
    };
    // What Stop clears: moving, the waypoint route and bits 9 and 11.
    static constexpr uint32_t kStopMask = FlagMoving | FlagWaypointRoute | FlagStopBit9 | FlagStopBit11;
    // Settings bits 2-5 and 6-9: the two movement modes a squad hands its
    // members (the first is the move mode).
    static constexpr int kModeAShift = 2;
    static constexpr int kModeBShift = 6;
    static constexpr uint32_t kModeMask = 0xF;
    // The count of manual controls (direct-control suspensions) on the
    // actor, the low 6 bits of the flags.
    static constexpr int kManualShift = 0;
    static constexpr uint32_t kManualMask = 0x3Fu << kManualShift;
    // The reset the interaction actions ask for: orders down to the base
    // layer, the queued orders, the brain's own reset and event 7 to its state.
    static constexpr uint32_t kResetForActions = 0x107;

    struct eOrderMode
    {
        int32_t flags = 0;
        int32_t delay = 0;
    };

    eBrain();
    virtual ~eBrain();
    eBrain(const eBrain&) = delete;
    eBrain& operator=(const eBrain&) = delete;

    // A new brain of the registered type, or null.
    static eBrain* Create(const eTag& type);

    virtual eBrain* Clone() const;
    virtual void Quant();
    virtual void Update() { flags &= ~FlagUpdateRequested; }
    // By the bits of the mask: 1 the current order, 2 the delayed queue,
    // 4 the brain's own reset, 0x40 the sensor's subjects, 0x100 event 7
    // to the brain's state, 0x400 Stop and, for a squad's commander, the
    // squad's kept move task dropped.
    virtual void Reset(uint32_t mask);
    // What the kind clears on reset bit 4; the base keeps nothing of its own.
    virtual void ResetOwn() {}
    int ManualCount() const { return int((flags & kManualMask) >> kManualShift); }
    void SetManualCount(int count)
    {
        flags = (flags & ~kManualMask) | (uint32_t(count & 0x3F) << kManualShift);
    }
    // One manual control less; the brain updates itself when none is left.
    void ReleaseManual();
    // One direct-control suspension more (on) or less (off). The count
    // saturates at its 6 bits, and an unpaired release at 0 changes
    // nothing: a wrapped count would wake or suspend the unit wrongly. When
    // the brain becomes suspended its own orders run (bit 12).
    void Suspend(bool on);
    bool IsSuspended() const { return ManualCount() != 0; }
    // The debug history: a line with the game time, kept only while the
    // console variable dbg_ai is non-zero.
    void Log(const std::string& text);
    // The history to the debug channel under its "events log" heading.
    void WriteEventLog() const;
    struct eLogEntry
    {
        int32_t time;
        std::string text;
    };
    const std::vector<eLogEntry>& EventLog() const { return m_eventLog; }
    virtual void Refresh() {}
    virtual void OnOwnerChanged() {}
    virtual void SetSimulated(bool on);
    virtual void SetOperatable(bool on) { operatable = on; }
    virtual void OnSignal(int type, const Vector3& position, eEntity* source)
    {
        (void)type, (void)position, (void)source;
    }
    virtual void OnMessage9() {}
    // Morale: a change by an amount, and a loss of health just taken; the
    // base brain has no morale and does nothing.
    virtual void AddMorale(float amount) { (void)amount; }
    virtual void OnWounded() {}
    // After the vitality's senseless mark changed: a senseless actor is
    // deselected, then the kind's own handling runs.
    void OnSenselessChanged(bool senseless);
    // Boarding and leaving a vehicle: bit 19 follows, and a change toggles
    // the suspension (boarding suspends, leaving resumes).
    void SetBoarded(bool onBoard);
    void ToggleSuspend();
    virtual void OnSenseless(bool senseless) { (void)senseless; }
    virtual void WriteSyncState(eSyncer& syncer) const;
    virtual void Load(eSDLReader& reader);
    // Only the control setting is written yet, as "{Control n}" when it
    // differs from the prototype's (or from 0 without one).
    virtual void Save(eSDLWriter& writer, const eBrain* prototype) const;
    virtual void MoveToWaypoint(const std::string& name, int mode) { (void)name, (void)mode; }
    // The unit did something a vehicle brain counts as activity (a gun
    // changed state); the base brain keeps no such time.
    virtual void NoteActivity(int32_t now) { (void)now; }
    // The commander of the brain's squad, or null.
    virtual eActor* GetSquadLeader() const;
    bool IsSquadLeader() const { return owner && GetSquadLeader() == owner; }
    // Joins the squad (null: none); the squad's membership calls it.
    virtual void SetSquad(eSquad* joined) { squad = joined; }
    // Goes to the point: the destination is kept and the brain is moving
    // (flag bit 6); a brain that can walk queues its movement order.
    virtual void GoTo(const Vector2& point);
    // Clears moving, the waypoint route and bits 9 and 11.
    virtual void Stop() { flags &= ~kStopMask; }
    virtual void SetMoveMode(int mode) { SetMode(kModeAShift, mode); }
    void SetMode(int shift, int mode)
    {
        settings = (settings & ~(kModeMask << shift)) | ((uint32_t(mode) & kModeMask) << shift);
    }
    // The formation position changed: the brain looks at its movement again.
    virtual void ReevaluateMovement() {}
    // Passes the event to the brain's state layers, when it has any.
    void SendStateEvent(int32_t code)
    {
        if (state)
            state->SendEvent(eBrainEvent{code, 0, 0});
    }
    bool HasOtherLeader() const
    {
        const eActor* leader = GetSquadLeader();
        return leader && leader != owner;
    }
    // Under the squad's command (control setting 1) with its leader selected.
    bool IsInSelectedSquad() const;
    virtual void SetSelectedMode(int mode) { selectedMode = mode; }
    // The entries of the actor's "brain" section; the base shows its type.
    virtual void Describe();

    // The brain's side of eActor::AddOrder; takes the order. Flag 4 first
    // resets the brain (0x487); a delay of 1 ms or more, or timed orders
    // still waiting, keeps it in the timed list until it is due; then flag
    // 1 pushes it behind everything, else flag 2 in front of everything,
    // else it is stopped and destroyed. False when it was not kept (or the
    // brain went with the reset).
    bool AddOrder(eOrder* order, const eOrderMode& mode);
    // The order stack, given the actor as owner; made with the brain.
    eComplexOrder& GetOrders() const { return *m_orders; }
    // The running (front) order of the stack, null when it is empty.
    eOrder* GetCurrentOrder() const;
    size_t TimedCount() const { return m_timed.size(); }
    // Orders of the brain's own still to run: its stack or its delayed queue
    // is not empty.
    bool HasQueuedOrders() const;
    // The running order's answer; false without one.
    bool QueryOrder(eOrderQuery& query) const;
    int ControlSetting() const { return int(settings & 3u); }
    // Settings bit 15: other units may pick the actor as a target.
    static constexpr uint32_t SettingTargetable = 0x8000;
    // Drops the running order (after the stack's execution when it runs).
    void InterruptOrders();

    eActor* owner = nullptr;
    // The top of the brain's state layers, not owned; null without states.
    eBrainState* state = nullptr;
    eTag type;
    uint32_t settings = 0;
    uint32_t flags = FlagRunOrders;
    eSquad* squad = nullptr;
    // Where the squad wants the unit, and where it was last sent.
    Vector2 formationPosition{0.0f, 0.0f};
    Vector2 destination{0.0f, 0.0f};
    int32_t selectedMode = 0;
    bool operatable = false;
    bool simulated = false;
    // Until then the soldier keeps the item he took into his hand.
    eQuantTimer handItemLock;

protected:
    // The stack's owner follows the brain's.
    void SyncOrdersOwner() const;
    // One saved delayed order, appended behind the waiting ones.
    void ReadDelayed(eSDLReader& reader);
    // Pushes a due order by its flags (1 back, 2 front, else destroyed).
    void PlaceOrder(eOrder* order, int32_t flags);

    struct eTimed
    {
        int32_t due;
        int32_t flags;
        eOrder* order;
    };
    eComplexOrder* m_orders;
    std::vector<eTimed> m_timed;
    std::vector<eLogEntry> m_eventLog;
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
void ResetBrainRegistry();

// A unit speech event to the entity's "talk" extender, with the local
// generator current.
void RaiseTalkEvent(eEntity* entity, int code, int value);

// The entity's "talk" extender says the named phrase; nothing without one.
void SayPhrase(eEntity* entity, const std::string& phrase);

// The "talk" extender: what a unit says; here it counts the events and
// keeps the last phrase.
class eTalkExtender : public Entity::eExtender
{
public:
    eResource* CreateEmpty() const override { return new eTalkExtender(); }
    virtual void OnTalk(int code, int value);
    virtual void Say(const std::string& phrase);
    void Clear() { lastCode = -1; }

    int lastCode = -1;
    int count = 0;
    std::string lastPhrase;
};

// The kinds above with the registries: "chassis_manager", "talk".
void RegisterActorParts();
void ReleaseActorParts();

} // namespace Actor
