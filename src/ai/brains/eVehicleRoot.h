// The single state of a vehicle brain ("vehicle"). Its check decides, in a
// fixed priority, when crew and passengers get out (enemies in sight, fire,
// sinking, capsizing, a crewman hit, a comrade's death, the vehicle out of
// action, an enemy tank about to run it over), sends out crewmen the
// vehicle does not accept, lets player and script orders take over and
// sends a crewman out to repair. Its update drives the vehicle when nothing
// else does: looking at a point or around, turning the hull for a gun that
// cannot traverse, approaching a target out of range, detouring around one
// it cannot hit, returning into its zone, searching where the last enemy
// was and following its route. Nothing is saved: the timers start again
// when a brain is made or loaded. Main thread, inside quants.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "units/eBrainState.h"

#include <cstdint>
#include <vector>

class eActor;
class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace Actor {

class eVehicleBrain;
struct eSensorSubject;

// The danger capsule in front of a moving tank: a segment grown by a radius.
struct eCrushCapsule
{
    Vector2 start, end;
    float radius = 0.0f;
    bool Contains(const Vector2& point) const;
};

// The capsule of a tank at position with planar velocity (units per ms)
// and width across its motion, for a vehicle of that radius.
eCrushCapsule MakeCrushDangerCapsule(const Vector2& position, const Vector2& velocity, float width,
                                     float vehicleRadius, float minimumLength, float timeMs);
// The third axis more than 70 degrees off the vertical.
bool IsUpsideDown(const eGameEntity& vehicle);
// The detour distances (metres) tried from a target at that distance when
// it is farther than 10 m: 0.7 of it, then 1.2 times the previous, four in all.
std::vector<float> DetourDistances(float metres);

class eVS_Root : public eBrainState
{
public:
    static constexpr int32_t kNotifyRepair = 10;
    static constexpr int32_t kNotifyWaypoint = 11;
    static constexpr int32_t kNotifyMoved = 12;
    static constexpr int32_t kNotifyRotated = 13;
    static constexpr int kMaxRepairerTries = 4;

    ~eVS_Root() override = default;
    void OnEvent(const eBrainEvent& event) override;
    void Update() override;
    void CheckTransitions() override;

    // The run state a saved game keeps (the timers draw when they start
    // unarmed, so a load that lost them would draw where the game did not).
    struct eSaved
    {
        Vector2 lastPosition{-1e38f, -1e38f};
        Vector2 followPoint{0.0f, 0.0f};
        int32_t bits = 0;
        int32_t timers[6] = {0, 0, 0, 0, 0, 0};
        uint16_t repairer = 0;
        int32_t repairerTries = 0;
        // The check owning the brain order, by its place in the root's list (-1 none).
        int32_t orderToken = -1;
    };
    void SaveState(eSDLWriter& writer) const;
    static void ReadState(eSDLReader& reader, eSaved& out);
    void RestoreState(const eSaved& saved);

    bool MayFight() const;
    bool InCrushDangerZone() const;
    bool HasRepairableDamage() const;
    bool IsOutOfAction() const;
    void SendRepairer();
    void CheckRepairer();

    float dangerTime = 10000.0f;
    float dangerLength = 60.0f;
    Vector2 lastPosition{-1e38f, -1e38f};
    bool movingOrdered = false;
    bool following = false;
    bool searching = false;
    Vector2 followPoint{0.0f, 0.0f};
    bool threatAhead = false;
    eQuantTimer movingCheck;
    eQuantTimer lookTimer;
    eQuantTimer wrongCrewCheck;
    bool wrongCrewPending = false;
    SoftLink<eGameEntity> repairer;
    eQuantTimer repairerCheck;
    eQuantTimer repairDelay;
    eQuantTimer lookAtTimer;
    int repairerTries = 0;
    // A loaded repairer's actor id until the first check finds him.
    uint16_t pendingRepairer = 0;
    // The root has checked at least once: only then has it a run state to
    // save (a brain that never runs, an uncrewed truck's, saves none).
    bool ran = false;

private:
    eVehicleBrain* Brain() const;
    eActor* Vehicle() const;
    eSensorSubject* FirstTarget() const;
    void LookAround();
    eOrder* FollowLeader();
    eOrder* FollowMoveTask();
    bool Detour(const eSensorSubject& target);
};

void RegisterVehicleRoot();

} // namespace Actor
