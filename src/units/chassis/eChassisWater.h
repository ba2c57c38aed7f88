// Units on water: the boat's chassis, the torpedo's chassis and the body
// simulator of a boat handed to physics.
//
// The boat is a wheel chassis whose hull floats upright at the water
// surface minus its water line; it refuses steps onto land, slides along a
// shore only when the shore does not oppose its motion (or under direct
// control), and sinks or rises toward a target water line by at most its
// sink speed each quant. The torpedo runs straight ahead at a fixed depth,
// accelerating to its top speed, and raises "ground_hit" where the ground
// rises above it. The waterborne simulator floats a boat's body on four
// hull corners, or on its buoyant volumes once the hull lost some.
// Internal units: world units (20 a metre), milliseconds. Main thread.
#pragma once

#include "entity/physics/eBodySimulator.h"
#include "units/chassis/eChassisWheel.h"

class eSDLKeyword;

namespace Actor {

// The water surface (0 without a territory) and whether a point lies over water.
float WaterLevel();
bool IsWaterAt(const Vector3& point);

class eChassisWater : public eChassisWheel
{
public:
    eChassisWater() = default;
    ~eChassisWater() override = default;

    void Save(eSDLWriter& writer, const eChassis* reference) const override;
    bool LoadBlock(int phase, eSDLReader& reader) override;
    eChassis* NewInstance() const override { return new eChassisWater(); }
    eChassis* CopyFrom(const eChassis& prototype, int mode) override;
    int GetChassisType() const override { return 5; }
    bool FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction) override;
    void Quant() override;
    bool IsMoving() const override;
    bool IsInWater() const override;
    bool CanStandAt(const Vector3& point) const override;
    void DescribeProperties() override;
    void CopyState(const eChassis& previous) override;
    float GetPathCost(const Locomotion::PathStatistics& statistics) const override;
    void CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag) override;
    int ExecuteMove(eMoveTask& order, int phase) override;
    void MoveTo(const Vector2& position, const Vector2& direction, float distance) override;
    bool CheckSlopeFall() override { return false; }

    float currentWaterLine = 0.0f;
    float waterLine = 0.0f;
    float sinkSpeed = 0.5f * 0.02f;
    uint8_t moveRefused = 0;
    Vector2 lastWaterPosition{0.0f, 0.0f};
};

class eChassisTorpedo : public eChassis
{
public:
    eChassisTorpedo() = default;
    ~eChassisTorpedo() override = default;

    void Save(eSDLWriter& writer, const eChassis* reference) const override;
    bool LoadBlock(int phase, eSDLReader& reader) override;
    eChassis* NewInstance() const override { return new eChassisTorpedo(); }
    eChassis* CopyFrom(const eChassis& prototype, int mode) override;
    float GetMaxSpeed() const override { return maxSpeed; }
    bool FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction) override;
    void Quant() override;

    float runSpeed = 0.0f;
    float maxSpeed = 0.0f;
    float acceleration = 0.0f;
    float depth = 0.0f;
};

class eWaterborneSimulator : public Physics::eBodySimulator
{
public:
    using Physics::eBodySimulator::eBodySimulator;
    ~eWaterborneSimulator() override = default;

    void OnAttach() override;
    void OnSimulationChanged(bool started) override;
    void SimulateMovement() override;
    const char* GetName() const override { return "water"; }
    // The buoyancy forces of the coming physics step.
    void ApplyBuoyancy();
    // The hull's length and width.
    int GetStartMeasures(float (&values)[kMeasures]) const override
    {
        values[0] = hullLength;
        values[1] = hullWidth;
        return 2;
    }
    void RestoreStartMeasures(const float* values, int count) override
    {
        if (count == 2)
            hullLength = values[0], hullWidth = values[1];
    }

    int32_t buoyantVolumeCount = 0;
    float hullLength = 60.0f;
    float hullWidth = 60.0f;
};

// Shows the "fx_bulb" bones at the water surface (and their views), hides the others.
void UpdateBubbleBones(eBone& bone);
// Deactivates the views of the kind (any when negative) and tag (any when empty) below the bone.
void StopBoneViews(eBone& bone, const eTag& tag, int kind);

// The "water" and "torpedo" kinds, their keywords, the "water" simulator
// and the fall refusal of units afloat.
void RegisterWaterChassis();
void ReleaseWaterChassis();
const eSDLKeyword* WaterKeywords();
const eSDLKeyword* TorpedoKeywords();

} // namespace Actor
