// The railway chassis: locomotives and cars on the map's rail segments.
//
// A car rests on two bogies ("pivot_front", "pivot_back") that snap to the
// nearest rail segment each time the body moves; a car that loses a rail
// while moving goes to physics. Cars are coupled by links between coupler
// bones (names beginning with "link"); the locomotive's train step moves it
// by its speed and drags every coupled car, directly or through others, the
// whole gap between their couplers along the car's own axis. A train with
// no locomotive rolls on from one free end and slows down by itself. A
// locomotive driving without manual keys looks ahead along the rails every
// 200 ms and brakes when the way is occupied or the line ends.
//
// The walks over coupled cars keep a visited mark per walk: a ring of cars
// (from a saved game or from contact linking) ends and each car is stepped
// once. Bones belong to the owner's skeleton and are looked up again by
// SetupWheels. Main thread, inside simulation quants.
#pragma once

#include "core/eSoftLink.h"
#include "units/chassis/eChassisVehicle.h"

#include <cstdint>
#include <vector>

class eBone;
class eGameEntity;
class eRevoluteBone;

namespace Entity {
class eRailway;
}

namespace Actor {

class eFunctionGear;
class eFunctionLinkState;

class eChassisRailway : public eChassisVehicle
{
public:
    enum eRailFlag : uint8_t { RailBlocked = 0x1, RailPlacing = 0x2, RailLocomotive = 0x4, RailWarmingUp = 0x8 };
    // The walk period of the look-ahead.
    static constexpr int32_t kLookAheadPeriod = 200;

    struct eLink
    {
        SoftLink<eGameEntity> partner;
        eBone* partnerBone = nullptr;
        eBone* ownBone = nullptr;
        // The partner's id as read from text; 0 once resolved or without one.
        uint16_t id = 0;
    };
    struct eBogie
    {
        eBone* pivot = nullptr;
        eRevoluteBone* turning = nullptr;
        float parameter = 0.0f;
        float change = 0.0f;
        // Counted on the segment (its lock) while set.
        SoftLink<Entity::eRailway> railway;
        bool OnRails() const;
    };
    struct eSideRod
    {
        eBone* point = nullptr;
        eBone* guide = nullptr;
    };

    eChassisRailway();
    ~eChassisRailway() override;

    eChassis* NewInstance() const override { return new eChassisRailway(); }
    eChassis* CopyFrom(const eChassis& prototype, int mode) override;
    void Save(eSDLWriter& writer, const eChassis* reference) const override;
    bool LoadBlock(int phase, eSDLReader& reader) override;
    // A train brakes by the brake deceleration alone (maximum speed over
    // BrakeTime less that over StopTime): a BrakeTime at or above StopTime
    // leaves it none, and the look-ahead divides by it.
    void CheckLocomotion(const eSDLReader& reader, const eLocomotionParams& raw) const override;
    void Bind() override;
    int GetChassisType() const override { return 4; }
    void OnSimulationChanged(bool started) override;
    bool FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction) override;
    void Quant() override;
    void GetManualCapabilities(uint32_t& bits) const override { bits |= 0x3; }
    void TakeHeadingFromEntity(int placementFlags, intptr_t second) override;
    void StopMotion() override;
    void DescribeProperties() override;
    void OnMessage(int type, intptr_t a, intptr_t b) override;
    float GetPathCost(const Locomotion::PathStatistics& statistics) const override
    {
        (void)statistics;
        return 0.0f;
    }
    void CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag) override;
    int ExecuteMove(eMoveTask& order, int phase) override;
    int ExecuteRotate(eRotateTask& order, int phase) override
    {
        (void)order, (void)phase;
        return StatusDone;
    }
    void InsertCollisionTrack(const Locomotion::PathCursor& cursor) override;
    void DriveQuant() override;
    void RotateWheels(float distance) override;
    bool CheckSlopeFall() override;
    void SetupWheels() override;
    // The rail state a quant reads beyond the vehicle's.
    void GetDriveState(eDriveState& state) const override;
    void SetDriveState(const eDriveState& state) override;
    virtual void SendWarmSignal();

    // ---- the train
    // One quant of motion of this chassis and, through its links, of every
    // car coupled to it that this walk has not moved yet.
    void TrainStep(eChassisRailway* puller, const eLink* link, const uint32_t* pullerSignals);
    eChassisRailway* FindLocomotive(const eChassisRailway* from, eChassisRailway*& endCar);
    bool IsDrivenByTrain();
    eBogie* FindTrainEnd(eBogie& reference);
    void CheckLimitAhead();
    void LookAhead();
    void AttachToRails();
    static Entity::eRailway* FindRailway(const Vector2& point, Vector2& closest, float radius);
    void PredictAlongRails(bool force);
    // Couples with the other car where a visible coupler of this one lies
    // within 1 m of one of the other's; false when none does.
    bool LinkWith(eGameEntity& other);
    void ReleaseLink(eLink& link);
    void ReleaseAllLinks();
    void RemoveEmptyLinks();
    void PerformGear(int mode, float speedKmh);
    void PerformLinkState(const eTag& linkName, bool brake);

    bool IsLocomotive() const { return (railFlags & RailLocomotive) != 0; }
    bool IsBlocked() const { return (railFlags & RailBlocked) != 0; }

    std::vector<eLink> links;
    std::vector<eSideRod> sideRods;
    std::vector<eBone*> linkBones;
    Vector3 pivotOffset{0.0f, 0.0f, 0.0f};
    eBogie front;
    eBogie back;
    uint32_t trainSignals = 0;
    // Named apart from the vehicle's gearbox index: +1 forward, -1 back, 0 neutral.
    int32_t railGear = 0;
    uint8_t railFlags = 0;
    Vector2 moveTarget{0.0f, 0.0f};
    // The look-ahead deadline; 0 while not armed.
    int32_t brakeDeadline = 0;
    bool brakeArmed = false;

private:
    // The walk mark: a car is visited in the walk whose number it holds.
    uint32_t m_walk = 0;
    static uint32_t s_walk;
    bool BeginVisit(uint32_t walk);
    bool BrakeTimerFires();
    void MakeBrakeTimerDue();
    eChassisRailway* PartnerChassis(const eLink& link) const;
    eLink* FindLinkTo(const eGameEntity& other, eBone* ownBone);
    void SetCouplerVolume(eBone* bone, bool armed) const;
};

// The "railway" kind and its keywords.
void RegisterRailwayChassis();
void ReleaseRailwayChassis();
// The railway chassis of an entity's current chassis, or null.
eChassisRailway* RailwayChassisOf(const eGameEntity* entity);

} // namespace Actor
