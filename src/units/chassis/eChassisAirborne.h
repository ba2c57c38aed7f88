// The airborne chassis: aircraft in flight.
//
// A wheel chassis whose horizontal motion keeps the vehicle model and adds
// a target altitude reached by a vertical speed controller, take-off and
// landing as a small mode machine, a bank that follows a 150 ms mean of the
// wanted bank at a bounded rate, circling when nothing steers it, and the
// forces on a wreck from the parts still whole. The vertical controller
// divides by "maxElevationSpeed" and "elevationAcceleration": the text
// reader refuses values of 0 or below, naming the file. Main thread, inside
// simulation quants.
#pragma once

#include "core/eQuantTimer.h"
#include "geometry/eMatrix.h"
#include "units/chassis/eChassisWheel.h"
#include "units/weapons/eWeaponPlace.h"

#include <cstdint>

class eSDLKeyword;
class eBone;
class eRevoluteBone;
namespace Physics {
class eBodySimulator;
}

namespace Actor {

class eChassisAirborne : public eChassisWheel
{
public:
    enum eMode : int32_t { ModeGround = 0, ModeFlying = 1, ModeTakingOff = 2, ModeLanding = 3 };
    enum eWreckPart : uint8_t { WingLeft = 0x1, WingRight = 0x2, BodyBack = 0x4, Engine = 0x8 };
    static constexpr float kMetre = 20.0f;
    static constexpr int32_t kBankWindow = 150;
    // The wreck's parts are looked at this often while it falls.
    static constexpr float kWreckCheckPeriod = 0.4f;
    // The wreck body's damping time (ms) while it falls and once it is down.
    static constexpr float kWreckFallDamping = 20000.0f;
    static constexpr float kWreckDownDamping = 2000.0f;
    // Bank samples a saved game keeps (a 150 ms window holds far fewer).
    static constexpr size_t kSavedBankSamples = 32;

    // One vertical step toward the target height: the speed and the height
    // after q ms (units, units per ms).
    struct eVerticalStep
    {
        float speed;
        float z;
    };
    static eVerticalStep VerticalStep(float z, float target, float speed, float maxSpeed, float acceleration, float q);
    // The lift and thrust on a wreck (per unit of mass) at its centre of mass.
    static Vector3 WreckForce(uint8_t parts, float speed, float maxSpeed, const Vector3& up, const Vector3& forward,
                              float acceleration);

    eChassisAirborne();

    eChassis* NewInstance() const override { return new eChassisAirborne(); }
    eChassis* CopyFrom(const eChassis& prototype, int mode) override;
    void Save(eSDLWriter& writer, const eChassis* reference) const override;
    bool LoadBlock(int phase, eSDLReader& reader) override;
    void OnBrokenChanged() override;
    int GetChassisType() const override { return 6; }
    void OnSimulationChanged(bool started) override;
    bool FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction) override;
    void Quant() override;
    void GetManualCapabilities(uint32_t& bits) const override { bits |= 0x0d; }
    bool IsInAir() const override { return airborneMode != ModeGround; }
    void DescribeProperties() override;
    void CopyState(const eChassis& previous) override;
    float GetPathCost(const Locomotion::PathStatistics& statistics) const override;
    void InsertCollisionTrack(const Locomotion::PathCursor& cursor) override;
    int ExecuteMove(eMoveTask& order, int phase) override;
    void DriveQuant() override;
    void UpdateSwerve() override {}
    void UpdateSpeedOnPath(float distance) override;
    void RotateWheels(float distance) override;
    void MoveTo(const Vector2& position, const Vector2& direction, float distance) override;
    bool TurnToward(const Vector2& direction) override;
    bool IsUpright() const override { return true; }
    bool CheckSlopeFall() override;
    void SetupWheels() override;
    void GetDriveState(eDriveState& state) const override;
    void SetDriveState(const eDriveState& state) override;

    virtual void OnAltitudeChanged();
    virtual void OnAltitudeZeroChanged() { modeCheckPending = 1; }

    // "TargetAltitude": a different value becomes the altitude.
    void SetTargetAltitude(float metres);
    void TakeoffOrLand();
    void FinishLanding();
    // The aircraft's obstacle zones on (on the ground) or off (in flight).
    void SetGroundObstacle(bool on);
    void UpdateClimbAngle();
    // The placement of one flight step, kept in attitude.
    void FlightStep(const Vector2& position, const Vector2& heading);
    // The landing gear's fit on the ground through the pivots' support
    // points: the up axis, forward axis and height of the step.
    void GroundFit(const Vector2& position, const Vector2& heading, Vector3& up, Vector3& forward, float& z);
    void AnimateControlSurfaces();
    // The forces on the wreck before each body step (the airborne body
    // simulator calls it).
    void OnBodySimulation(Physics::eBodySimulator& simulator);
    // The support points of the bone's subtree in the skeleton root's frame.
    std::vector<Vector3> SupportPointsUnder(eBone& bone) const;

    int32_t airborneMode = ModeGround;
    float climbRatio = 0.0f;
    float verticalSpeed = 0.0f;
    int32_t groundContact = 1;
    int32_t circleDirection = 0;
    Weapon::eSpeedWindow bankWindow{kBankWindow};
    float bankAngle = 0.0f;
    float bankRate = 1e38f;
    float bankLimit = 0.0f;
    Matrix34 attitude;
    uint8_t attitudeValid = 0;
    // Control surfaces of the owner's skeleton (not owned), rebuilt by
    // SetupWheels; each elevator turns by its bone's "factor" (1 without).
    std::vector<eRevoluteBone*> flapBones, aileronBones, elevatorBones, rudderBones;
    std::vector<float> elevatorFactors;
    std::vector<Vector3> frontPivotPoints, backPivotPoints;
    // The ground fit's translation of the last step.
    Vector3 groundPoint{0.0f, 0.0f, 0.0f};
    uint8_t wreckParts = 0;
    // Armed at the first check of a fall, at a drawn phase; a saved game keeps it.
    eQuantTimer wreckCheckTimer;
    float pitchRate = 50.0f * 3.14159265f / 180000.0f;
    float sideSlopeSpeed = 50.0f * 3.14159265f / 180000.0f;
    float maxSideSlope = 0.7853982f;
    float maxElevationSpeed = 5.0f * kMetre / 1000.0f;
    float elevationAcceleration = 9.0f * kMetre / 1000000.0f;
    float maxClimbAngle = 0.5235988f;
    float altitude = 0.0f;
    uint8_t altitudeIsZero = 1;
    uint8_t modeCheckPending = 0;
};

// The body simulator "airborne": a crashing aircraft's wreck. Its start
// breaks the chassis and spins the body about its forward axis by one
// synchronised draw ("rnd:asim.st") and damps it little while it falls;
// once down it damps as a plain body. Each step in the air first applies the
// forces of the parts still whole.
void RegisterAirborneSimulator();

void RegisterAirborneChassis();
// The airborne keyword list, once registered.
const eSDLKeyword* AirborneKeywords();
void ReleaseAirborneChassis();

} // namespace Actor
