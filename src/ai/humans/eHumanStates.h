// The soldier's and the civilian's behaviour tree roots ("soldier",
// "civilian"). A root carries the threat scanners and a table of
// interrupts that pre-empt whatever the unit does: standing in an obstacle,
// a vehicle about to run it over, a grenade, having fled off the map,
// swimming in shallow water, and the player's or the script's own orders;
// after an avoidance it brings the unit back to its spot or cover. The
// location children (open ground, cover) hang below it. Main thread, inside
// brain updates.
#pragma once

#include "ai/brains/eThreatScanners.h"
#include "core/eQuantTimer.h"
#include "core/eVector.h"
#include "units/actor/eCoverPlace.h"
#include "units/eBrainState.h"

#include <cstdint>

namespace Actor {
class eHumanBrain;
}

namespace Human {

class eTreeArchive;

class eHumanState : public Actor::eBrainState
{
public:
    void OnEvent(const Actor::eBrainEvent& event) override;
    // The fields a saved game keeps, both ways (eHumanTreeSave.cpp).
    virtual void Archive(eTreeArchive& archive);
    // At the loaded brain's start: links the load could not make yet.
    virtual void AfterLoad() {}

    Actor::eHumanBrain* HumanBrain() const;
    eActor* Unit() const;
    // The stance when the brain allows it, else -1 (keep).
    int StanceIfAllowed(int stance) const;

    // ---- what the tree's states share (eHumanStateOps.cpp)
    // The waypoint, the way back into the zone or to the post, else the idle
    // animation.
    void Update() override;
    // Cover within the radius (metres), else (may flee) a run away from the
    // hostiles; false when nothing was issued.
    bool TryHide(float radiusMetres, bool mayFlee);
    bool NeedsHealing() const;
    bool HasBandage() const;
    void StartHealing();
    bool CheckSelfHeal();
    bool ClingsToCover() const;
    // The sensor's alarm is less than 5 s old.
    bool RecentAlarm() const;
    bool CanMatchLeader() const;
    bool MatchLeader();
    bool AdjustPaceToLeader();
    bool FollowTargetMoved() const;

    eQuantTimer lookDeadline;
    eQuantTimer healDeadline;
    bool healing = false;
    bool hideTried = false;
    Vector3 hideOrigin{0.0f, 0.0f, 0.0f};
    Vector2 followStart{0.0f, 0.0f};
    Vector2 followTarget{0.0f, 0.0f};
};

class eHS_RootGeneric : public eHumanState
{
public:
    enum eRestore : int32_t { RestoreNone = 0, RestorePosition = 1, RestoreCover = 2 };

    ~eHS_RootGeneric() override;
    void OnEvent(const Actor::eBrainEvent& event) override;
    void Update() override;
    void CheckTransitions() override;
    void Archive(eTreeArchive& archive) override;
    virtual void ChooseLocation() {}

    // The restore record an interrupt leaves (take order is not used: the
    // tree's own orders are issued again when control comes back).
    void RememberForRestore(bool rememberPlace);
    void DropRestore();

    eHumanState* mainChild = nullptr;
    Actor::eCrushScannerVehicle crush;
    Actor::eInObstacleScanner obstacle;
    Actor::eGrenadeScanner grenade;
    Actor::eRetreatOutOfWorldBoundScanner retreat;
    int32_t locationValue = 0;
    int32_t restoreKind = RestoreNone;
    Vector3 restorePosition{0.0f, 0.0f, 0.0f};
    Vector3 restoreFacing{0.0f, 0.0f, 0.0f};
    int32_t restoreStance = 0;
    Cover::ePlace restorePlace;
    eQuantTimer coverCheck;
    // A loaded tree's issuing token until the brain's start (-2: none).
    int32_t loadedOrderToken = -2;

protected:
    // The rows a soldier and a civilian share; true when the table stops.
    bool RunInterrupts();

private:
    bool Avoid(Actor::eScanner& scanner, const char* label, bool rememberPlace);
    void RunRestore();
};

class eHS_RootSoldier final : public eHS_RootGeneric
{
public:
    void OnEvent(const Actor::eBrainEvent& event) override;
    void CheckTransitions() override;
    void ChooseLocation() override;

    eHumanState* verticalChild = nullptr;
    eHumanState* horizontalChild = nullptr;
};

class eHS_RootCivilian final : public eHS_RootGeneric
{
public:
    void OnEvent(const Actor::eBrainEvent& event) override;
    void ChooseLocation() override;
};

// "soldier" and "civilian" into the state registry.
void RegisterHumanStates();

} // namespace Human
