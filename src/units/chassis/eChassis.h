// The chassis base: how an actor moves. Every actor holds one current
// chassis (its own, or the one its chassis manager made current); the kinds
// that move derive from this base and register by kind name.
//
// The base keeps the state every kind shares (movement mode and limit,
// speed, facing, velocity, the movement signals it reports to its owner,
// the path-follower state the movement orders write, the driver places),
// reads and writes the common keywords, and answers the orders' calls of a
// kind that cannot move with fatal errors. The inert shared instance (no
// owner) stands in for an actor without a chassis and is never deleted.
// A chassis belongs to its actor, or to the actor's chassis manager when
// the manager holds it. Main thread, inside simulation quants.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "core/eVector.h"
#include "entity/physics/ePlacement.h"

#include <cstdint>
#include <vector>

class eActor;
class eSDLReader;
class eSDLWriter;
class eSyncer;
struct Matrix34;
namespace Locomotion {
class Path;
class PathCursor;
struct PathStatistics;
} // namespace Locomotion

namespace Actor {

class eFuelBag;
class eTracks;

// What a movement order hands the chassis each quant: its path and cursor,
// the lateral offset added to the cursor's point, the arrival tolerance and
// the animation flag. The order owns all of it.
struct eMoveTask
{
    Locomotion::Path* path = nullptr;
    Locomotion::PathCursor* cursor = nullptr;
    Vector2 offset{0.0f, 0.0f};
    float tolerance = 0.0f;
    bool animation = false;
};

// What a rotation order hands the chassis: the point to face and how close
// the heading must come.
struct eRotateTask
{
    Vector3 aimPoint{0.0f, 0.0f, 0.0f};
    float tolerance = 0.0f;
    bool animation = false;
};

// Locomotion statuses answered to the orders.
enum eLocomotionStatus : int {
    StatusFailed = 0,
    StatusFailed1 = 1,
    StatusRunning2 = 2,
    StatusRunning = 3,
    StatusRunning4 = 4,
    StatusRefused = 5,
    StatusDone = 6,
    StatusRunning7 = 7,
};
// Order phases handed to the chassis.
enum eOrderPhase : int { PhaseBegin = 0, PhaseEnd = 1, PhaseWait = 2, PhaseContinue = 3, PhaseBlocked = 4 };
// Running statuses (2, 3, 4, 7); 0, 1 and 5 fail, 6 succeeds.
inline bool IsRunningStatus(int status)
{
    return status == 2 || status == 3 || status == 4 || status == 7;
}

class eChassis
{
public:
    // Movement signals, reported to the owner as message 22 with the index
    // 0..5 of bits 0, 1, 2, 3, 4 and 6; bit 5 rides with bit 4.
    enum eSignal : uint32_t {
        SignalTurnCW = 0x1,
        SignalTurnCCW = 0x2,
        SignalAccelerate = 0x4,
        SignalBrake = 0x8,
        SignalMoving = 0x10,
        SignalBackward = 0x20,
        SignalEngine = 0x40,
    };
    enum eFlag : uint32_t {
        FlagBroken = 0x1,
        FlagIgnorePatherBounds = 0x2,
        FlagCollisionTrack = 0x4,
        // The unit never waits for blockers.
        FlagNoBlockerWait = 0x8,
        FlagMoveOrder = 0x10,
        FlagDisableForward = 0x20,
        FlagDisableBackward = 0x40,
        FlagFoot = 0x80,
        FlagAvoidGrenade = 0x100,
        FlagPushing = 0x200,
        FlagDisableMoveWhileFiring = 0x400,
        FlagFollowAnimation = 0x800,
    };
    // The player's direct-control keys; bit 4 while under direct control.
    enum eManualBit : uint32_t {
        ManualForward = 0x1,
        ManualBackward = 0x2,
        ManualTurnA = 0x4,
        ManualTurnB = 0x8,
        ManualKeys = 0xF,
        ManualControl = 0x10,
    };
    // State bits: 0x10 exempts the unit from the moving registry's fixed entries.
    enum eStateBit : uint8_t { StateNoFixedEntries = 0x10 };
    // Path-follower states the movement orders write.
    enum ePatherState : int32_t { PatherIdle = 0, PatherRotating = 1, PatherMoving = 2, PatherBlocked = 3, PatherWaiting = 4 };

    // The condition under which a chassis manager makes this chassis current;
    // shared by counted reference between a definition's chassis and copies.
    struct eSwitchCondition
    {
        eTags terrains;
        uint8_t negate = 0;
        uint8_t exitFromWater = 0;
        int32_t references = 0;
    };

    eChassis();
    virtual ~eChassis();
    eChassis(const eChassis&) = delete;
    eChassis& operator=(const eChassis&) = delete;

    static eChassis& Inert();

    bool IsPresent() const { return owner != nullptr; }
    bool IsManual() const { return (manualBits & ManualControl) != 0; }
    bool IsBroken() const { return (flags & FlagBroken) != 0; }
    // Sets "Broken"; a change runs OnBrokenChanged.
    void SetBroken(bool broken);

    // NewInstance and CopyFrom (mode 2): a spawned unit's chassis.
    eChassis* Clone() const;

    // ---- the family's operations
    virtual eChassis* NewInstance() const { return new eChassis(); }
    virtual eChassis* CopyFrom(const eChassis& prototype, int mode);
    // The block after the optional kind string: every sub-block through LoadBlock.
    void Load(eSDLReader& reader);
    virtual void Save(eSDLWriter& writer, const eChassis* reference) const;
    // Whether a saved game writes "MovementSpeed": any speed the base holds.
    // A loaded "MovementMode" (speed false) or "MovementSpeed" (speed true)
    // is what the unit asked for too: a chassis that keeps its own request
    // takes it, so its next update does not go back to the old pace.
    virtual void OnMovementLoaded(bool speed) { (void)speed; }
    virtual bool SavesMovementSpeed() const { return movementSpeed >= 0.00001f || movementSpeed <= -0.00001f; }
    // Phase 0 reads one keyword block's content (the block start read);
    // false when the keyword is not the chassis's.
    virtual bool LoadBlock(int phase, eSDLReader& reader);
    virtual void OnOwnerAssigned();
    virtual void OnBrokenChanged();
    virtual void WriteSyncState(eSyncer& syncer) const;
    virtual void Bind();
    virtual void OnOwnerDestroyed();
    virtual int GetChassisType() const { return 0; }
    // 0 standing, 1 lying, 2 squatting, 3 swimming; chassis without poses stand.
    virtual int GetCurrentPose() const { return 0; }
    // Current and pending posture become the code at once, with no
    // animation asked for: a firing position found for a stance is taken
    // in it. The pace follows the new posture.
    void SetPose(int code)
    {
        if (movementType == code && requestedMovementType == code)
            return;
        movementType = requestedMovementType = code;
        RefreshMovement();
    }
    virtual void OnSimulationChanged(bool started);
    // The track marks follow the owner's skeleton anew.
    virtual void OnIdentityChanged();
    virtual void OnTerrainChanged(int terrainType);
    virtual float GetMaxSpeed() const { return 0.0f; }
    virtual float GetTurnRate() const { return 0.0f; }
    // Writes the owner's placement matrix (true) or leaves it to the entity.
    virtual bool FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction)
    {
        (void)out, (void)position, (void)direction;
        return false;
    }
    virtual void Quant() {}
    virtual bool IsMoving() const { return false; }
    virtual bool CanCrewDrive() const;
    virtual bool CanMoveNow() const;
    virtual bool CanMove() const;
    virtual bool IsStable() const { return true; }
    virtual void GetManualCapabilities(uint32_t& bits) const { (void)bits; }
    virtual void ManualCommand(int command, bool pressed);
    virtual float GetModeSpeed(int mode, int movementType) const
    {
        (void)mode, (void)movementType;
        return 0.0f;
    }
    virtual void SetMaxSpeed(float speed) { (void)speed; }
    virtual void SetMovementSpeed(float speed);
    virtual void SetMovementMode(int mode);
    virtual void SetMovementType(int type) { (void)type; }
    virtual void SetMovementModeLimit(int limit);
    virtual void SetLookAngle(float angle) { (void)angle; }
    virtual void CancelMovementTypeChange() {}
    virtual void OnMovementTypeReached(int type) { (void)type; }
    virtual void RefreshMovement() {}
    virtual void TakeHeadingFromEntity(int placementFlags, intptr_t second)
    {
        (void)placementFlags, (void)second;
    }
    virtual void StopMotion() { velocity = Vector3(0.0f, 0.0f, 0.0f); }
    virtual bool IsInWater() const { return false; }
    virtual bool IsInAir() const { return false; }
    virtual bool CanStandAt(const Vector3& point) const
    {
        (void)point;
        return true;
    }
    // The entries of the actor's "chassis" section; the base shows its kind.
    virtual void DescribeProperties();
    virtual void OnMessage(int type, intptr_t a, intptr_t b) { (void)type, (void)a, (void)b; }
    virtual void CopyState(const eChassis& previous);
    virtual void OnDeactivated();
    virtual void ResetManualCommands();
    virtual float GetPathCost(const Locomotion::PathStatistics& statistics) const
    {
        (void)statistics;
        return 0.0f;
    }
    virtual void CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag);
    virtual int ExecuteMove(eMoveTask& order, int phase);
    virtual int ExecuteRotate(eRotateTask& order, int phase);
    virtual void InsertCollisionTrack(const Locomotion::PathCursor& cursor);
    virtual void DriveQuant() {}
    virtual void RemoveCollisionTrack();

    // ---- what the other kinds' Parts ask of a chassis (vehicles, guns, boarding)
    virtual eFuelBag* GetFuelBag() { return nullptr; }
    virtual bool IsVehicle() const { return false; }
    virtual float GetTurningSpeed() const { return 0.0f; }
    // The chassis takes movement orders: what other parts (the orders, the
    // squads, the selection terms, a crewed gun's crew) ask of it is whether
    // its crew can drive it now.
    virtual bool IsOnPath() const { return CanCrewDrive(); }
    // The places a crew works the chassis from (a crewed gun's pushers):
    // they become its driver places.
    virtual void AssignWorkers(const eTags& workers, float first, float second);
    // The physics saw the owner push a body of this mass in the present quant.
    virtual void AddPushedMass(float mass) { (void)mass; }
    // The pushing of the last quant is spent: the flag (and what a vehicle
    // pushed) starts afresh for the physics of this one.
    virtual void EndPushing() { flags &= ~uint32_t(FlagPushing); }
    virtual void OnAreasChanged() {}
    virtual bool IsMarkerHiddenByMode() const { return false; }
    virtual bool IsMarkerHiddenByFlight() const { return false; }
    virtual bool CanBeBoarded() const { return true; }
    virtual bool AllowsWalkIn() const { return true; }
    virtual void Refresh() {}
    virtual void Reset() {}

    // ---- the shared operations
    // Keeps the driver places manned for this chassis (claim) or withdraws.
    void ClaimDriverPlaces(bool claim);
    bool AreDriverPlacesManned() const;
    bool CanManDriverPlaces();
    // The claim goes (the chassis is replaced or switched away).
    void GiveUpDriverPlaces();
    // A walk seated a soldier in the owner's place of that index: in a seat
    // that is not a driver's, the owner's crew requests are applied again,
    // so that a driver seat a running claim keeps empty takes him (the
    // placer moves crew only when a request is set or applied).
    void OnCrewSeated(int place);
    // Replaces the names, mark and id and binds them again.
    void SetDriverPlaces(const Entity::ePlacer::eCrewRequest& record);
    // The collision track goes into the prediction registry.
    void RegisterCollisionTrack(int32_t timeStep, const std::vector<Vector2>& points, float radius, float speed);
    void ClearSignals() { signals = 0; }
    // Changed signals to the owner: stops and turn ends first.
    void ReportSignals();
    // Refuses a step from q to p that leaves the owner's map limits.
    void KeepInsideMapLimits(Vector2& p, const Vector2& q) const;
    // True once after more than a second of continuous pushing.
    bool UpdateBlockedTime();
    // Picks the cheapest acceptable candidate; swaps its tasks into out.
    bool ChooseLocomotionPath(Locomotion::Path& out, std::vector<Locomotion::Path>& candidates, const Vector2& facing,
                              bool takeCheapest);
    // An inactive unit stops marking.
    void SetInactive(bool inactive);
    bool MatchesSwitch(bool exitMode) const;
    void ReportUnsupported(const char* operation) const;

    eActor* owner = nullptr;
    uint32_t manualBits = 0;
    Vector3 velocity{0.0f, 0.0f, 0.0f};
    int32_t movementType = 0;
    int32_t requestedMovementType = 0;
    float movementSpeed = 0.0f;
    float terrainFactor = 1.0f;
    int32_t movementMode = 1;
    int32_t movementModeLimit = 2;
    int32_t appliedMode = 1;
    uint32_t sentSignals = 0;
    uint32_t signals = 0;
    float blockedTime = 0.0f;
    Vector2 facing{1.0f, 0.0f};
    int32_t patherState = PatherIdle;
    float probeDistance = 100.0f;
    const void* aimingPlace = nullptr;
    Vector2 lookDirection{1.0f, 0.0f};
    eSwitchCondition* switchCondition = nullptr;
    // The track marks, made by the first "track" keyword; owned.
    eTracks* tracks = nullptr;
    Entity::ePlacer::eCrewRequest driverPlaces = DefaultDriverPlaces();
    uint32_t flags = 0;
    uint8_t state = 0;
    // Where a locomotion path is built from instead of the owner's place
    // (a saved game's path built again); null for the owner's place.
    const Vector2* routeStart = nullptr;
    eTag name;

protected:
    // The owner's terrain_pp kind (low byte of its terrain pair).
    int OwnerTerrainKind() const;

private:
    static Entity::ePlacer::eCrewRequest DefaultDriverPlaces();
    void ReadSwitch(eSDLReader& reader);
    void ReleaseSwitch();
    void AttachTracks();
};

// The keyword lists of the chassis family and their release.
void RegisterChassisKeywords();
void ReleaseChassisKeywords();

} // namespace Actor
