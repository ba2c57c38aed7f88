// The foot chassis: soldiers and other walking actors.
//
// Thirteen movement records (speed, animation speed, turn rate) for each
// posture and pace; the pace in use follows the requested pace or speed,
// the mode limit and the terrain. Postures (0 standing, 1 lying, 2
// squatting, 3 swimming) change only when the state machine has played the
// animation asked for (OnMovementTypeReached); deep water forces swimming.
// It follows locomotion paths built from turning circles, or a strafe
// motion on a short straight route, turns toward targets and takes the
// player's direct control. Every table lookup is bounded: paces outside
// 0..7 and limits outside -1..3 never index a table. Main thread, inside
// simulation quants.
#pragma once

#include "units/chassis/eChassis.h"

namespace Actor {

class eChassisFoot : public eChassis
{
public:
    struct MovementRecord
    {
        float speed = 0.0f;
        float animationSpeed = 1.0f;
        float turnRate = 0.0f;
    };
    struct StrafeMotion
    {
        int32_t direction = 0;
        // Low 4 bits the modulus, the rest the remainder.
        uint32_t cycle = 0;
        float distance = 0.0f;
        float speed = 0.0f;
        float number = 0.0f;
        eTag names[2];
        uint32_t Modulus() const { return cycle & 0xF; }
        uint32_t Remainder() const { return cycle >> 4; }
    };
    enum eRecord : int {
        RecWalk = 0,
        RecSpot,
        RecSneak,
        RecBow,
        RecRunSlow,
        RecCrawlSlow = 7,
        RecSwimSlow = 10,
        RecCount = 13,
    };
    static constexpr int kMaxStrafe = 6;

    eChassisFoot();

    eChassis* NewInstance() const override { return new eChassisFoot(); }
    eChassis* CopyFrom(const eChassis& prototype, int mode) override;
    bool LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, const eChassis* reference) const override;
    void Bind() override;
    int GetChassisType() const override { return 1; }
    int GetCurrentPose() const override { return movementType; }
    void OnTerrainChanged(int terrainType) override;
    float GetMaxSpeed() const override { return maxSpeed; }
    float GetTurnRate() const override { return maxTurnRate; }
    bool FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction) override;
    void Quant() override;
    bool IsMoving() const override { return IsSinking(); }
    void GetManualCapabilities(uint32_t& bits) const override { bits |= 0x2f; }
    void ManualCommand(int command, bool pressed) override;
    float GetModeSpeed(int mode, int movementType) const override;
    void SetMovementSpeed(float speed) override;
    void SetMovementMode(int mode) override;
    void SetMovementType(int type) override;
    void SetMovementModeLimit(int limit) override;
    void SetLookAngle(float angle) override;
    void CancelMovementTypeChange() override { requestedMovementType = movementType; }
    void OnMovementTypeReached(int type) override;
    void RefreshMovement() override { ApplyMovement(); }
    void TakeHeadingFromEntity(int placementFlags, intptr_t second) override;
    bool IsInWater() const override { return movementType == 3; }
    void ResetManualCommands() override;
    void CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag) override;
    int ExecuteMove(eMoveTask& order, int phase) override;
    int ExecuteRotate(eRotateTask& order, int phase) override;
    void InsertCollisionTrack(const Locomotion::PathCursor& cursor) override;
    void DriveQuant() override;
    // Only an explicit speed request: the pace's speed is made again from
    // the saved mode and limit, so earlier saves keep their form.
    bool SavesMovementSpeed() const override { return speedRequested == 1; }
    void OnMovementLoaded(bool speed) override;

    MovementRecord GetMoveRecord(int pace, int type) const;
    int BestModeForSpeed(float speed, int type) const;
    void ComputeMovement(int& pace, float& speed) const;
    void ApplyMovement();
    void UpdateMovement();
    float AnimationSpeedScale() const;
    void SetPlacement(const Vector3& position, const Vector2& direction);
    void TurnBy(float angle);
    float AngleTo(const Vector2& direction) const;
    // One quant's turn toward the heading (radians): on the spot, at the
    // turn rate, without the turn's state (a soldier turning to his aim).
    void TurnTowardHeading(float heading);
    bool WaterForcesSwimming(int posture) const;
    // The owner's machine has a state the posture request leads to (an
    // animal's may have none to swim, lie or squat in: asked, it would never
    // answer, and the posture left pending would hold every pace change).
    bool MachineTakes(const char* request) const;
    bool IsSinking() const;
    // The swim height (and whether it was preset) that binding the unit
    // where it stands gives, with no saved posture.
    void BoundSwimHeight(float& height, int32_t& preset) const;
    // The pace table's entry; the requested pace for a limit or pace it has no entry for.
    static int PaceFor(int limit, int requested);

    float maxSpeed = 0.0f;
    float maxTurnRate = 0.0f;
    float rotateTolerance;
    float turnRate;
    int32_t swimReturnType = 0;
    float swimHeight = 1e38f;
    uint8_t skipNextMove = 0;
    uint8_t swimHeightPreset = 0;
    // Set by a saved posture until Bind, which then keeps its swim height.
    bool postureLoaded = false;
    // Set by a saved heading until the spawn places the unit: Bind and the
    // spawn's placement keep it.
    bool facingLoaded = false;
    // A loaded pace or request still waiting for its switch, until the first quant: the
    // spawn's terrain notice repeats the saved terrain and switches nothing.
    bool pendingPaceLoaded = false;
    Vector2 controlDirection{1.0f, 0.0f};
    int32_t requestedMode = 1;
    float requestedSpeed = 0.0f;
    int32_t speedRequested = 0;
    MovementRecord records[RecCount];
    int32_t strafeCount = 0;
    int32_t strafeCounter = 0;
    int32_t strafeIndex = 0;
    StrafeMotion strafes[kMaxStrafe];

private:
    // The state machine's request (kind 0 switch, 2 job); true without a machine.
    bool Ask(int kind, const char* request) const;
    void ReadPosture(eSDLReader& reader);
    void ReadFacing(eSDLReader& reader);
    void ReadRequest(eSDLReader& reader);
    bool IsRequestActive(const char* request) const;
    // Under direct control with no key held: out of a walk that ended.
    void StandFromManualWalk();
    // Where direct control turns the soldier walking along d: d itself, or,
    // standing and walking away from his weapon's target, about to face it.
    Vector2 DriveFacing(const Vector2& d, const Vector3& position) const;
    float GroundHeight(const Vector3& p) const;
    Vector3 GroundNormal(const Vector3& p) const;
    void ReadRecords(eSDLReader& reader, int block);
    void ReadStrafe(eSDLReader& reader);
};

void RegisterFootKeywords();
void ReleaseFootKeywords();

} // namespace Actor
