// The wheel chassis: cars, trucks, armoured cars and motorcycles.
//
// A vehicle that cannot turn on the spot: a steering angle turns it about a
// centre on the line of its fixed axle at the radius wheelbase / tan(angle),
// as a single-track model does. It follows paths of the manoeuvring
// builder, drives under the player's keys with steering that builds up and
// returns at given rates, derives its drive state from an animation that
// moves its entity, lets a driverless or broken motorcycle crash, and turns
// the skeleton's "steer" bones to the current angle. The steer bones belong
// to the owner's skeleton and are rebuilt by SetupWheels. Main thread,
// inside simulation quants.
#pragma once

#include "units/chassis/eChassisVehicle.h"

class eBone;

namespace Actor {

class eChassisWheel : public eChassisVehicle
{
public:
    eChassisWheel();

    eChassis* NewInstance() const override { return new eChassisWheel(); }
    eChassis* CopyFrom(const eChassis& prototype, int mode) override;
    int GetChassisType() const override { return 2; }
    float GetPathCost(const Locomotion::PathStatistics& statistics) const override;
    void CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag) override;
    int ExecuteMove(eMoveTask& order, int phase) override;
    int ExecuteRotate(eRotateTask& order, int phase) override;
    void DriveQuant() override;
    void ApplyLocomotion(const eLocomotionParams& raw) override;
    void UpdateSwerve() override;
    void SetupWheels() override;
    void FollowAnimationQuant() override;
    virtual void SetSteerAngle(float angle);
    void GetDriveState(eDriveState& state) const override;
    void SetDriveState(const eDriveState& state) override;

    float steerMax = 0.7853982f;
    float steerOnRate = 80.0f * 3.14159265f / 180000.0f;
    float steerOffRate = 80.0f * 3.14159265f / 180000.0f;
    float wheelbase = 100.0f;
    float splineRadius = 40.0f;
    float fixedAxleOffset = -50.0f;
    float steeredAxleOffset = 50.0f;
    float steerAngle = 0.0f;
    std::vector<eBone*> steerBones;
    // FollowAnimationQuant's memory of the last quant.
    Vector3 previousPosition{0.0f, 0.0f, 0.0f};
    Vector2 previousHeading{1.0f, 0.0f};
    int32_t motionStart = 0;

protected:
    // The price of a path without turns on the spot: length forward and,
    // dearer by reverseFactor, backward, plus one per switch of direction.
    static float CarPathCost(const Locomotion::PathStatistics& statistics, float reverseFactor);
    // Two points take the cheapest two-point candidate (when none fits, a
    // wheel goes without and a hull asks the builder); more points go
    // through the car path builder with the given spline radius and step.
    void BuildCarPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag, float spline,
                      float step, bool builderWhenNoCandidate);
};

void RegisterWheelChassis();
void ReleaseWheelChassis();

} // namespace Actor
