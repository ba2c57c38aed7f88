// The track chassis and the human carrier.
//
// eChassisTrack drives tracked vehicles and towed guns: it turns on the spot
// with an angular speed that builds up and dies down, steers along arcs
// while driving, lets a damaged track pull it to one side while it swerves,
// keeps a ground roller on the terrain and follows the vehicle that tows it
// (a link of the towed kind: the body trails its hook, at most 45 degrees off
// the tower's line). eChassisHumanCarrier is a tracked chassis for an object
// soldiers carry: its height and pitch come from the carriers' positions
// and the carriers are put back at their carrying bones whenever the body
// moves. Bones belong to the owner's skeleton and are looked up again by
// SetupWheels. Main thread, inside simulation quants.
#pragma once

#include "units/chassis/eChassisVehicle.h"

class eBone;

namespace Actor {

class eChassisTrack : public eChassisVehicle
{
public:
    eChassisTrack();

    eChassis* NewInstance() const override { return new eChassisTrack(); }
    eChassis* CopyFrom(const eChassis& prototype, int mode) override;
    int GetChassisType() const override { return 3; }
    void Quant() override;
    // A crewed gun's crew drives it as its "cannon" extender allows: ready
    // to be pushed, and moving only in the move state; without one the
    // driver places decide.
    bool CanCrewDrive() const override;
    bool CanMoveNow() const override;
    float GetPathCost(const Locomotion::PathStatistics& statistics) const override;
    void CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag) override;
    int ExecuteMove(eMoveTask& order, int phase) override;
    int ExecuteRotate(eRotateTask& order, int phase) override;
    void DriveQuant() override;
    void ApplyLocomotion(const eLocomotionParams& raw) override;
    void UpdateSwerve() override;
    bool TurnToward(const Vector2& direction) override;
    void SetupWheels() override;
    // The drive state with the last seen tow points: a loaded tow moves the
    // body only when its hook moves, as the unsaved one does.
    void GetDriveState(eDriveState& state) const override;
    void SetDriveState(const eDriveState& state) override;

    // The towed body trails its hook; true when it moved.
    bool TowQuant();
    void RollerQuant();

    float turnAcceleration = (30.0f * 3.14159265f / 180000.0f) / 2000.0f;
    float turnDeceleration = (30.0f * 3.14159265f / 180000.0f) / 1000.0f;
    float rollerRadius = 0.0f;
    eBone* roller = nullptr;
    eBone* rollerJoint = nullptr;
    Vector3 towHook{0.0f, 0.0f, 0.0f};
    Vector3 towAnchor{0.0f, 0.0f, 0.0f};
};

class eChassisHumanCarrier : public eChassisTrack
{
public:
    eChassis* NewInstance() const override { return new eChassisHumanCarrier(); }
    eChassis* CopyFrom(const eChassis& prototype, int mode) override;
    bool LoadBlock(int phase, eSDLReader& reader) override;
    int GetChassisType() const override { return 7; }
    bool FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction) override;
    void Quant() override;
    bool CheckSlopeFall() override { return false; }
    void UpdateSlopeAngles() override;
    // And where the carriers were last placed from.
    void GetDriveState(eDriveState& state) const override;
    void SetDriveState(const eDriveState& state) override;

    // The pairs of carrier and carrying bone that both exist.
    struct eCarrier
    {
        eGameEntity* occupant = nullptr;
        eBone* placeBone = nullptr;
        eBone* carryBone = nullptr;
    };
    std::vector<eCarrier> Carriers() const;
    void PlaceCarriers();

    uint16_t placementStamp = 0;
    eTags carrierPlaces;
    eTags carrierBones;
    // Where the body stood when the carriers were last placed.
    Vector3 placedAt{1e38f, 0.0f, 0.0f};
    Vector3 placedFacing{0.0f, 0.0f, 0.0f};
};

// The "track" and "human_carrier" kinds and the carrier's keywords.
void RegisterTrackChassis();
void ReleaseTrackChassis();

} // namespace Actor
