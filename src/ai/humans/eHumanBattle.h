// What a soldier does in a fight wherever he stands (the battle base):
// opening fire, healing under fire, reacting to a wound, the attack stance,
// battle moves by tactic, swapping for a clearly better cover, and the two
// cover validators its searches use. On top of it the open-ground battle:
// the hand fight against a close human, the detour to a firing position in
// growing circles, following the commander and aiming between shots. Main
// thread, inside brain updates.
#pragma once

#include "ai/humans/eHumanStates.h"
#include "ai/paths/eCoverRequest.h"
#include "units/weapons/eTarget.h"

namespace Actor {
struct eSensorSubject;
}

namespace Human {

// Keeps only places a soldier can squat or stand behind.
class eCoversForHeal final : public Cover::Validator::eBase
{
public:
    bool Reject(const Cover::ePlace& place) override;
};

// Keeps places at least the minimum distance from the centre and, with a
// minimum above 0, within 60 degrees of the direction.
class eDirectionValidator final : public Cover::Validator::eBase
{
public:
    bool Reject(const Cover::ePlace& place) override;

    Vector2 centre{0.0f, 0.0f};
    float minDistance = 0.0f;
    Vector2 direction{1.0f, 0.0f};
};

class eBattleGeneric : public eHumanState
{
public:
    enum eMoveKind : int {
        MoveStd = 0,
        MoveDetour,
        MoveAdvance,
        MoveRetreat,
        MoveTask,
        MoveFight,
        MoveFollow,
        MoveRushAhead,
        MoveRushBack,
        MoveKindCount
    };
    static const char* MoveKindName(int kind);

    eBattleGeneric();
    void OnEvent(const Actor::eBrainEvent& event) override;
    virtual void RestartMoveTimer();
    void Archive(eTreeArchive& archive) override;

    // One of the brain's prepare results; 0 issued the fire order.
    int TryAttack(Actor::eSensorSubject& subject, const char* context);
    bool RequestHealCover();
    bool StopHealingUnderFire();
    bool ReactToInjury();
    bool BattleMove();
    bool UpdateCover();
    bool MayBattleMove() const;
    bool MayStandToMove() const;
    bool TakeAttackStance();
    bool InventoryUpkeep(bool first, bool allowNew, bool allowOld);
    bool GetZone(Vector2& centre, float& radius) const;
    bool IsPointAllowed(const Vector2& point) const;
    void SetMoveKind(bool toCover, int kind);
    bool PickCover(Cover::ePlace& out, Cover::eRequest& request);
    bool FindCoverNear(Cover::ePlace& out, float radiusMetres);
    bool FindCoverToward(Cover::ePlace& out, const Vector2& direction, float a, float b);
    // The request around the unit with every weight 0 and the zone.
    Cover::eRequest MakeRequest(const Vector2& centre, float radiusMetres) const;
    // The planar distance to the enemy's believed position (0 without one).
    float EnemyDistance() const;

    int retryCount = 0;
    int moveKind = MoveStd;
    Vector3 moveStart{0.0f, 0.0f, 0.0f};
    bool moveStartValid = false;
    eQuantTimer battleMoveDeadline;
    eQuantTimer updateCoverDeadline;
    eQuantTimer stanceDeadline;
};

class eOutdoorsBattle final : public eBattleGeneric
{
public:
    void OnEvent(const Actor::eBrainEvent& event) override;
    void Update() override;
    void CheckTransitions() override;
    void RestartMoveTimer() override;
    void Archive(eTreeArchive& archive) override;
    void AfterLoad() override;

    bool LookAtPoint();
    bool HandFight(eActor& enemy);
    bool Detour();
    bool FollowCommander();
    bool ChooseFollow(bool inReach);
    bool ChooseAimTarget(eTarget& out, const Actor::eSensorSubject& enemy);

    eQuantTimer detourCheckDeadline;
    eQuantTimer fightStopDeadline;
    eQuantTimer handFightDeadline;
    eQuantTimer reAimDeadline;
    eQuantTimer detourDeadline;
    eQuantTimer followDeadline;
    eTarget aimTarget;
    int detourCount = 0;
    // The radius (world units) the last detour searched within.
    float lastDetourRadius = 0.0f;
    bool followDelayed = false;
    // World units; 0 (a brain without the constant) means no hand fight.
    float fightDistance = 0.0f;
    // A loaded aim at an actor the load had not met yet.
    uint16_t aimMissing = 0xffff;
    eTag aimMissingVolume;
};

} // namespace Human
