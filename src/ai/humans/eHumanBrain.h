// The brain of soldiers and civilians (kind "human", root state "soldier").
// Each update it picks an enemy, a suspect and a danger subject out of the
// sensor's subjects, raises the enemy alarm for the update in which an
// enemy appears, keeps morale (0..100) and once a second weighs the sides to
// choose a tactic: 0 retreat, 1 fall back, 2 hold, 3 advance, 4 advance
// hard. The soldier's states ask it for an attack posture, fire pauses,
// attack preparation, arming and weapon pickups. Main thread, inside quants.
#pragma once

#include "core/eQuantTimer.h"
#include "units/eBrain.h"
#include "units/weapons/eTarget.h"

#include <cstdint>
#include <memory>

class eComplexOrder;
class eStuff;
struct eTargetSelectAmmoChoice;

namespace Actor {

struct eSensorSubject;
class eWeapon;

class eHumanBrain : public eBrain
{
public:
    enum eTactic : int32_t { TacticRetreat = 0, TacticFallBack = 1, TacticHold = 2, TacticAdvance = 3, TacticAdvanceHard = 4 };
    enum ePrepareResult : int32_t {
        PrepareNoAim = -3,
        PrepareOutOfReach = -2,
        PrepareNoAmmo = -1,
        PrepareReady = 0,
        PreparePaused = 1,
    };

    // What TryPickup built for its caller; the plan owns the order until
    // the caller takes it.
    struct ePickupPlan
    {
        ePickupPlan();
        ~ePickupPlan();
        bool first = false;
        bool allowNew = true;
        bool allowOld = true;
        std::unique_ptr<eComplexOrder> order;
        const char* name = "";
    };

    eHumanBrain();
    ~eHumanBrain() override;
    eBrain* CreateNew() const override { return new eHumanBrain(); }
    void CopySettings(const eBrain& source) override;

    void Update() override;
    void Start() override;
    void Reset(uint32_t mask) override;
    float Evaluate() override;
    void SetWaypoint(const std::string& name, bool skip) override;
    void GoTo(const Vector2& point) override;
    void WriteSyncState(eSyncer& syncer) const override;
    bool LoadOwnBlock(int32_t id, eSDLReader& reader) override;
    void SaveOwnBlocks(eSDLWriter& writer, bool game) const override;
    void DescribeOwnProperties(const eBrain* prototype) override;

    // ---- morale
    void ChangeMorale(float amount) override;
    void ShareMorale(eActor& other) override;
    void ClampMorale() override;

    // ---- the services of the soldier's states and orders
    bool IsAcceptableEnemy(const eSensorSubject& subject) const;
    bool IsAfraid() const;
    bool CanChangePose() const;
    // stance 0 stand, 1 lie, 2 squat.
    bool CanTakePose(int stance) const;
    // The stance to attack the enemy from; false (out -1) to stay as is.
    bool FindAttackPosition(int& stance);
    bool MayAdvance() const;
    bool MayFollowLeader() const;
    bool MayMove() const;
    bool MayEngage() const;
    bool MayLookAround() const;
    // One of ePrepareResult; 0 leaves the aim in out and in the brain.
    int PrepareAttack(const eSensorSubject& subject, eTarget& out);
    void AimAtSubject(eTarget& out, eWeapon& weapon, const eSensorSubject& subject);
    const eTargetSelectAmmoChoice* ChooseAmmunition(eWeapon& weapon, const eSensorSubject& subject) const;
    void TopUpAmmo(int factor);
    // Reloads the current weapon when factor times its rounds fall below
    // what it holds full; true when a reload began.
    bool ReloadIfLow(int factor);
    bool IsEnemyUnseen(const eSensorSubject& subject) const;
    void StartFirePause();
    void ArmAfter(float seconds);
    bool Arm(bool take);
    bool TryPickup(ePickupPlan& plan);
    bool MountWeapon(ePickupPlan& plan);
    bool TakeNewWeaponFromGround(ePickupPlan& plan);
    static bool IsFreeWeaponOnGround(const eEntity* entity);
    // The soldier took an item into his hand on the player's word: for 20 s
    // the brain changes nothing in his hands.
    bool IsItemChangeLocked() const;

    // ---- choices, also run by Update
    eSensorSubject* ChooseEnemy();
    void ChooseSuspect();
    void ChooseDanger();
    void UpdateTactic();
    void RecoverMorale();

    eSensorSubject* GetEnemy() const { return enemy; }
    eSensorSubject* GetSuspect() const { return suspect; }
    eSensorSubject* GetDanger() const { return danger; }
    // The sensor's attack alert: the subject that attacked the unit.
    eSensorSubject* GetAttackAlert() const;
    eHumanRules* HumanRules() override { return &rules; }
    float GetMorale() const { return morale; }
    int GetTactic() const { return tactic; }
    // A subject held by the brain (the old one let go); null forgets.
    static void Hold(eSensorSubject*& slot, eSensorSubject* subject);

    int32_t firePauseEnd = 0;
    int32_t missileHoldEnd = 0;
    int32_t longPauseEnd = 0;
    eSensorSubject* enemy = nullptr;
    eSensorSubject* suspect = nullptr;
    eSensorSubject* danger = nullptr;
    eSensorSubject* squadTarget = nullptr;
    bool stoodAtStart = false;
    bool enemyAlarm = false;
    bool fixInventory = false;
    bool rocketLauncher = false;
    int32_t armDeadline = 0;
    int32_t enemyMark = -1;
    eTarget target;
    bool retreatDistanceKnown = false;
    float retreatStartDistance = 1.0f;
    float retreatDistance = 1.0f;
    float morale = 100.0f;
    int32_t moraleRecoveryEnd = 0;
    eQuantTimer pickupTimer;
    eQuantTimer groundSearchTimer;
    eQuantTimer strengthTimer;
    float enemyStrength = 0.0f;
    float ownStrength = 0.0f;
    // The mission's advance and retreat rules ("actor_state" sets them).
    eHumanRules rules{false, false, 2.0f, 2.0f, 0};
    int32_t tactic = TacticHold;

private:
    void RefreshEnemyMark();
    void UpdateRetreatDistance();
    // Where a subject stands in the sensor's lists (list x 1000 + index),
    // -1 for none: a saved game's sensor lists come back in their order,
    // before any entity is found again.
    int32_t SubjectSlot(const eSensorSubject* subject) const;
    eSensorSubject* SubjectAt(int32_t slot) const;
    // The saved subjects' slots until Start takes them up.
    int32_t m_loadedSlots[3] = {-1, -1, -1};
};

// The human brain of an actor, or null.
eHumanBrain* HumanBrainOf(const eActor* actor);

void RegisterBrainKinds();
void ReleaseBrainKinds();

} // namespace Actor
