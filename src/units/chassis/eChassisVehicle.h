// The vehicle chassis: the drive model every engine-driven chassis shares.
//
// A maximum speed lowered in turns, acceleration, natural deceleration and
// braking from start, stop and brake times, forward and rear gear sets with
// automatic shifting, the pull of gravity on slopes and a steepest
// climbable slope, the push of other bodies, the hand-over to physics when
// the body leans too far, the swerve of a moving vehicle that lost its
// driver or broke, turning in place, collision tracks for the path planner,
// the fuel reserve, and the wheels and ground support points that put the
// body on the terrain. Abstract: the concrete kinds (wheels, tracks) supply
// the per-quant drive step and call the speed controllers from it.
//
// Internal units: world units (20 a metre), milliseconds, radians. Times,
// turn times and gear ratios that the drive divides by must be above 0;
// the text reader refuses others with an error naming the file. The bones
// in the wheel and support lists belong to the owner's skeleton and are
// rebuilt by SetupWheels. Main thread, inside simulation quants.
#pragma once

#include "units/chassis/eChassis.h"
#include "units/chassis/eFuelBag.h"

#include <cmath>
#include <functional>

class eBone;
class eRevoluteBone;

namespace Actor {

class eSupportPointsProcessor
{
public:
    virtual ~eSupportPointsProcessor() = default;
    virtual void Process(const Vector3& point) { (void)point; }
};

// Least squares of z = a x + b y + c over the samples.
struct ePlaneFit
{
    void Reset() { *this = ePlaneFit(); }
    void Add(const Vector3& p);
    // False (a, b, c left at 0) when the samples give no plane.
    bool Solve();

    int32_t count = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sz = 0, szx = 0, szy = 0;
    float a = 0.0f, b = 0.0f, c = 0.0f;
};

class eSPP_Height : public eSupportPointsProcessor
{
public:
    explicit eSPP_Height(ePlaneFit& fit) : m_fit(&fit) {}
    void Process(const Vector3& point) override { m_fit->Add(point); }

private:
    ePlaneFit* m_fit;
};

// The raw values of a "Locomotion" block, internal units.
struct eLocomotionParams
{
    float maxSpeed = 25.0f / 180.0f;
    float maxSpeedAtMaxTurn = 10.0f / 180.0f;
    float startTime = 1000.0f;
    float brakeTime = 500.0f;
    float stopTime = 1000.0f;
    float turnRadius = 100.0f;
    float turnTime = 1000.0f;
    float turnStart = 1000.0f;
    float turnStop = 500.0f;
    float maxSlope = 30.0f * 3.14159265f / 180.0f;
    float fallSlope = 45.0f * 3.14159265f / 180.0f;
    float steerOn = 80.0f * 3.14159265f / 180000.0f;
    float steerOff = 80.0f * 3.14159265f / 180000.0f;
    float splineRadius = 40.0f;
    float gearSwitchDelay = 0.0f;
};

struct eGearTable
{
    int32_t count = 5;
    float ratio[5] = {0.2f, 0.3f, 0.5f, 0.7f, 1.0f};
};

class eChassisVehicle : public eChassis
{
public:
    struct WheelBone
    {
        eRevoluteBone* bone = nullptr;
        float radius = 0.0f;
    };
    enum eVehicleFlag : uint8_t { SwerveWithBudget = 0x1, ManualModeSpeed = 0x2, DontUseSlope = 0x4 };
    enum eSwerveBit : uint32_t {
        SwerveActive = 0x1,
        SwerveSide1 = 0x2,
        SwerveSide2 = 0x4,
        SwerveRandomSide = 0x8,
        SwerveRequested = 0x10,
    };

    eChassisVehicle();
    ~eChassisVehicle() override;

    eChassis* NewInstance() const override { return new eChassisVehicle(); }
    eChassis* CopyFrom(const eChassis& prototype, int mode) override;
    void Save(eSDLWriter& writer, const eChassis* reference) const override;
    bool LoadBlock(int phase, eSDLReader& reader) override;
    void OnOwnerAssigned() override;
    void Bind() override;
    void OnSimulationChanged(bool started) override;
    void OnIdentityChanged() override;
    float GetMaxSpeed() const override { return maxSpeed * terrainFactor; }
    float GetTurnRate() const override { return turnRate * terrainFactor; }
    bool FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction) override;
    void Quant() override;
    bool IsMoving() const override { return std::fabs(speed) >= 0.00001f; }
    bool CanMove() const override;
    bool IsStable() const override { return IsUpright(); }
    void GetManualCapabilities(uint32_t& bits) const override { bits |= 0xF; }
    float GetModeSpeed(int mode, int movementType) const override;
    void SetMaxSpeed(float value) override { maxSpeed = value; }
    void SetMovementSpeed(float value) override;
    void SetMovementMode(int mode) override;
    void SetMovementModeLimit(int limit) override;
    void TakeHeadingFromEntity(int placementFlags, intptr_t second) override;
    void DescribeProperties() override;
    void OnMessage(int type, intptr_t a, intptr_t b) override;
    void CopyState(const eChassis& previous) override;
    void ResetManualCommands() override;
    void InsertCollisionTrack(const Locomotion::PathCursor& cursor) override;
    void DriveQuant() override;
    void RemoveCollisionTrack() override;
    eFuelBag* GetFuelBag() override { return &fuel; }
    bool IsVehicle() const override { return true; }
    float GetTurningSpeed() const override { return turnSpeed; }
    void AddPushedMass(float mass) override
    {
        if (mass > 0.0f)
            pushedMass += mass;
    }
    void EndPushing() override
    {
        eChassis::EndPushing();
        pushedMass = 0.0f;
    }

    // The run-time memory a quant reads beyond speed, gear and turn speed,
    // as numbers for a saved game; each kind appends its own after its base's.
    struct eDriveState
    {
        std::vector<int32_t> counters;
        std::vector<float> values;
    };
    virtual void GetDriveState(eDriveState& state) const;
    virtual void SetDriveState(const eDriveState& state);
    virtual void ApplyLocomotion(const eLocomotionParams& raw);
    // A kind's own refusal of a "Locomotion" block's values, once it is read
    // (the reader names the file and line).
    virtual void CheckLocomotion(const eSDLReader& reader, const eLocomotionParams& raw) const
    {
        (void)reader, (void)raw;
    }
    virtual void UpdateSwerve() {}
    virtual void UpdateSpeedOnPath(float distance);
    virtual void RotateWheels(float distance);
    virtual void MoveTo(const Vector2& position, const Vector2& direction, float distance);
    virtual bool TurnToward(const Vector2& direction);
    virtual void ConsumeFuel();
    virtual bool IsUpright() const;
    virtual bool CheckSlopeFall();
    virtual void UpdateSlopeAngles();
    virtual void SetupWheels();
    virtual void FollowAnimationQuant();

    // ---- shared by the concrete kinds
    bool SetGearDirection(int direction);
    void ShiftGears();
    void UpdateSpeedManual(bool drive, float steering);
    int PrepareMove(Locomotion::PathCursor& cursor, int mode);
    void TurnInPlace(float angle);
    void SetPlacement(const Vector2& position, const Vector2& direction);
    void InsertStraightTrack(float trackSpeed);
    void InsertArcTrack(float trackSpeed, const Vector2& centre, float radius);
    bool IsComponentWhole(const eTag& component) const;
    float UphillFactor() const;
    // G: negative uphill, positive downhill, 0 on level ground.
    float SlopePull() const;
    float PushRatio() const;
    int ModeForSpeed(float value) const;
    // Ground samples under the support points, or under the fallback box.
    void SampleGround(eSupportPointsProcessor& processor, const Vector3& forward, const Vector3& side,
                      const Vector3& origin) const;
    void ReadSupportBox();
    void RotateWheelsForTurn(float angle);
    const eGearTable& CurrentGears() const { return gearDirection == 1 ? rearGears : forwardGears; }
    float CurrentRatio() const;
    bool IsSwerving() const { return (swerveState & SwerveActive) != 0; }
    uint32_t SwerveDuration() const { return (swerveState >> 5) & 0xFFFF; }
    // The ground height under a point: 0 without a heightmap.
    static float GroundHeight(float x, float y);
    // A support point in the body's frame, free of the placement's rounding.
    static Vector3 SnapSupportPoint(const Vector3& point);

    eFuelBag fuel;
    float maxSpeed = 25.0f / 180.0f;
    float maxSpeedAtMaxTurn = 10.0f / 180.0f;
    float stopDeceleration = (25.0f / 180.0f) / 2000.0f;
    float acceleration = (25.0f / 180.0f) / 2000.0f + (25.0f / 180.0f) / 2000.0f;
    float brakeDeceleration = (25.0f / 180.0f) / 500.0f - (25.0f / 180.0f) / 2000.0f;
    float gearSwitchDelay = 0.0f;
    float turnRate = 30.0f * 3.14159265f / 180000.0f;
    float turnRadius = 100.0f;
    float wheelRadius = 0.00001f;
    float maxSlope = 30.0f * 3.14159265f / 180.0f;
    float fallSlope = 45.0f * 3.14159265f / 180.0f;
    eGearTable forwardGears;
    eGearTable rearGears;
    float modeSpeeds[3] = {5.0f / 180.0f, 10.0f / 180.0f, 20.0f / 180.0f};
    int32_t gear = 0;
    int32_t gearDirection = 2;
    int32_t directionSign = 0;
    float slope = 0.0f;
    float slopeHeading = 0.0f;
    float speed = 0.0f;
    float turnSpeed = 0.0f;
    int32_t alignFirst = 0;
    int32_t trackThrottle = 0;
    int32_t crushSlowUntil = 0;
    int32_t slopeFallCountdown = 0;
    uint8_t braking = 0;
    int32_t brakeStart = 0;
    std::vector<WheelBone> wheels;
    std::vector<Vector3> supportPoints;
    float supportBack = -35.0f;
    float supportFront = 35.0f;
    float supportHalfWidth = 17.0f;
    uint8_t vehicleFlags = 0;
    uint32_t swerveState = 0;
    uint16_t swerveClock[2] = {0, 0};
    Vector3 animationPoint{0.0f, 0.0f, 0.0f};
    Vector2 animationDirection{0.0f, 0.0f};
    // The mass the vehicle pushes this quant; physics reports none yet.
    float pushedMass = 0.0f;
    // Set from reading a saved game's drive state to the first quant:
    // binding and the load's placement keep the saved heading.
    bool driveStateLoaded = false;

protected:
    // Walks the skeleton depth first (a bone before its children).
    static void WalkBones(eBone* bone, const std::function<void(eBone&)>& visit);
    void SaveState(eSDLWriter& writer, const eChassisVehicle* prototype) const;

private:
    void ReadLocomotion(eSDLReader& reader);
    void ReadFuelBag(eSDLReader& reader);
    void ReadSpeeds(eSDLReader& reader);
    void ReadGears(eSDLReader& reader, eGearTable& table);
    void CopyFromPrototype(const eChassisVehicle& prototype);
};

// The vehicle keyword list and the console variables it reads.
void RegisterVehicleKeywords();
void ReleaseVehicleKeywords();

} // namespace Actor
