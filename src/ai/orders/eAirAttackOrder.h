// "eAirAttack": an aircraft's strike on a ground target. The target is the
// centre of the entities the order's own copy of a mission selector picks
// (drawn from the local generator with the order's group seed, so repeated
// locations of one strike choose alike and the synchronised sequence is not
// consumed), or a waypoint. The aircraft flies in along an attack line from
// beyond the map edge, dives to the attack altitude, holds its trigger over
// the target, climbs away, turns and repeats for each pass, then leaves the
// map and is destroyed. With a route it follows the route instead and holds
// the trigger while near the target. A failing leg pauses 3 to 5 s and is
// flown again; a stop in any state lets go of the trigger. Main thread,
// inside quants.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"

#include <memory>

class eActor;
namespace TraceVolume {
class eLineSink;
}

namespace Order {

class eSelectorLink;

class eAirAttack : public eSingleOrder
{
public:
    enum eState : int32_t {
        StateNone = 0,
        StateApproach = 1,
        StateDive = 2,
        StateAttack = 3,
        StateTurn = 4,
        StateLeave = 5,
        StatePause = 6,
        StateRoute = 7,
    };

    struct eDescriptor
    {
        const eSelectorLink* selector = nullptr;
        int32_t passes = 1;
        bool moveFromBack = false;
        bool forcePlacement = false;
        bool randomWeapon = true;
        eTag route;
        eTag targetWaypoint;
        float attackAltitude = 12.0f;
    };

    eAirAttack() = default;
    ~eAirAttack() noexcept(false) override;
    static eAirAttack* Create(const eDescriptor& descriptor);
    // What Create gives a blank order: the selector copied, the flags and
    // names, no points, and the group seed drawn.
    void Init(const eDescriptor& descriptor);

    const char* GetName() const override { return "eAirAttack"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    // A started strike answers the air-path query by drawing its legs into
    // the scene's debug lines.
    bool Query(eOrderQuery& query) const override;
    // The legs still to fly: to the approach point, the release point and
    // the target.
    void DrawPath(TraceVolume::eLineSink* lines) const;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    // Hands the trigger to the weaponry; a held trigger also raises the
    // aircraft's "air_attack" interaction event.
    virtual void ApplyTrigger();

    // The release, approach and lead distances (metres) for a weapon place
    // type, the aircraft being within 400 m of the target or not; an unknown
    // type takes the plain row and warns. Empty: no selected place.
    struct eDistances
    {
        float release = 50.0f;
        float approach = 90.0f;
        float lead = 20.0f;
    };
    static eDistances DistancesFor(const eTag& type, bool near);

    std::unique_ptr<eSelectorLink> selector;
    bool moveFromBack = false;
    bool forcePlacement = false;
    bool randomWeapon = true;
    int32_t state = StateNone;
    int32_t resumeState = StateNone;
    Vector3 target{0.0f, 0.0f, 0.0f};
    Vector3 direction{0.0f, 0.0f, 0.0f};
    Vector3 entry{0.0f, 0.0f, 0.0f};
    Vector3 exit{0.0f, 0.0f, 0.0f};
    float cruiseAltitude = 0.0f;
    int32_t passes = 1;
    int32_t groupSeed = 0;
    bool triggerHeld = false;
    int32_t triggerCheck = 0; // game time, 0 unarmed
    float releaseDistance = 0.0f;
    float approachDistance = 0.0f;
    float attackAltitude = 12.0f;
    float leadDistance = 0.0f;
    eTag route;
    eTag targetWaypoint;
    bool loaded = false;
    // Loaded with the saved game's leg as its child.
    bool resumedLeg = false;

private:
    void Enter(int32_t next);
    bool LocateTarget();
    void ChooseDistances();
    void SetTargetAltitude(float metres);
    void SetTrigger(bool held);
    void AimWeapon();
    void ResetRoute();
    Vector3 ApproachPoint() const;
    Vector3 ReleasePoint() const;
    Vector3 EdgePoint(float sign) const;

    eActor* m_actor = nullptr;
};

// "eAirAttack" into the order registry.
void RegisterAirAttackOrder();

} // namespace Order
