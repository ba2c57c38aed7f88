// The orders that fight a target with weapons: the attack loop shared by
// the player's attack (eAttack: choose a weapon, close into range, seek a
// line of fire, fire again and again) and the one shot with a weapon named
// by tags (eWeaponShot); the walk up to a target to set off a proximity
// charge; and the sniper's single aimed shot (eAimedShot). They leave the
// mechanics of aiming and firing to the weapon orders and the walking to
// the movement orders. Main thread, inside quants.
#pragma once

#include "core/eTags.h"
#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"
#include "units/weapons/eTarget.h"

#include <cstdint>

class eActor;
class eComplexOrder;

namespace Human {
struct eAttackPosition;
}

namespace Order {

// A try counter raised before its attempt: false once it went past its limit.
inline bool Try(int32_t& counter, int32_t limit)
{
    return ++counter <= limit;
}

class eAttackBasic : public eSingleOrder
{
public:
    enum eState : int32_t {
        StateStart = 0,
        StateTake = 1,
        StateReload = 2,
        StateMove = 3,
        StateAim = 4,
        StateCloseIn = 5,
        StateFire = 6,
        StateVisor = 7,
        StateCharge = 8,
    };
    static constexpr int32_t kReloadLimit = 1;
    static constexpr int32_t kApproachLimit = 3;
    static constexpr int32_t kPrepareLimit = 1;
    static constexpr int32_t kStillLimit = 20;
    static constexpr int32_t kNoSolutionMs = 10000;

    const char* GetName() const override { return "eAttackBasic"; }
    void OnOwnerSet() override;
    void WriteSyncState(eSyncer& syncer) const override;
    // What the loop does once the weapon has a firing solution.
    virtual void Fire() {}

    // The firing-position radius of the given widening step (world units).
    static float SearchRadius(int32_t& widening);

    int32_t state = StateStart;
    eOperationTarget target;
    eLoadedTarget loadedTarget;
    bool checkReady = false;
    bool reposition = false;
    int32_t prepareTries = 0;
    int32_t reloadTries = 0;
    int32_t approachTries = 0;
    int32_t stillSteps = 0;
    int32_t searchWidening = 0;
    int32_t nextStep = 0;
    Vector3 lastPosition{0.0f, 0.0f, 0.0f};
    int32_t lastAimTime = 0;
    // The circle of the current move into range, which a saved game keeps.
    Vector2 moveCentre{0.0f, 0.0f};
    float moveRadius = 0.0f;

protected:
    // The progress block of a saved game, after the class's own fields.
    void SaveProgress(eSDLWriter& writer) const;
    bool LoadProgress(eSDLReader& reader);
    void Reset();
    void AimAtLinkedCrew();
    int AttackStep();
    int SeekLineOfFire();
    bool StepDue() const;

    // Soft: a unit gone before its order leaves none to untag.
    SoftLink<eActor> m_actor;
};

class eAttack : public eAttackBasic
{
public:
    static eAttack* Create(const eTarget& target, bool reposition);
    const char* GetName() const override { return "eAttack"; }
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    int Process(int phase) override;
    void Fire() override;
    void WriteSyncState(eSyncer& syncer) const override;

    bool targetIsActor = true;
    bool fireAgain = false;
    int32_t reevaluateAt = 0;
    int32_t lastSeen = 0;
    int32_t savedPlace = -1;

private:
    void Start();
    int Step();
    int ChooseWeapon();
    int CheckTargetSeen();
    // The soldier target when the attacker, a soldier who knows a blow,
    // stands within his brain's "fight/distance" and a path leads there:
    // melee instead.
    eActor* CloseEnoughToFight() const;
    // An aimed part that broke gives way to a random whole one.
    void SwapBrokenPart();
};

class eWeaponShot : public eAttackBasic
{
public:
    static eWeaponShot* Create(const eTags& weaponTags, int32_t fireMode, const eTarget& target);
    const char* GetName() const override { return "eWeaponShot"; }
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    int Process(int phase) override;
    void Fire() override;

    eTags weaponTags;
    int32_t fireMode = 1;

private:
    int Step();
};

class eAttackProximityCharge : public eSingleOrder
{
public:
    static eAttackProximityCharge* Create(const eTarget& target);
    const char* GetName() const override { return "eAttackProximityCharge"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;

    int32_t state = 0;
    eOperationTarget target;
    Vector3 lastPosition{0.0f, 0.0f, 0.0f};
    int32_t stillSteps = 0;
    int32_t nextStep = 0;

private:
    int Step();
    SoftLink<eActor> m_actor;
};

class eAimedShot : public eSingleOrder
{
public:
    enum eState : int32_t { StateTake = 1, StateReload = 2, StateMove = 3, StateAim = 4, StateShot = 5 };
    static constexpr int32_t kAimLimit = 16;

    static eAimedShot* Create(const eTags& weaponTags, const eTarget& target);
    const char* GetName() const override { return "eAimedShot"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    // The firing-position radius of the given widening step, without bound.
    static float SearchRadius(int32_t widening);

    int32_t state = 0;
    eTags weaponTags;
    eOperationTarget target;
    eLoadedTarget loadedTarget;
    eOperationTarget aimTarget;
    eLoadedTarget loadedAimTarget;
    bool partChosen = false;
    bool aimReady = false;
    int32_t takeTries = 0;
    int32_t reloadTries = 0;
    int32_t searchWidening = 0;
    int32_t approachTries = 0;
    int32_t aimTries = 0;
    Vector2 moveCentre{0.0f, 0.0f};
    float moveRadius = 0.0f;
    // A mission names its target by entity id ("entity" id): the target may
    // be read after the shooter, so it is found when the order starts.
    uint16_t pendingEntity = 0xffff;

private:
    int CheckShot();
    int Step();
    void ChooseAimPart(const eTag& tag);
    SoftLink<eActor> m_actor;
};

// The layers that take a unit to a found firing position and aim there.
eComplexOrder* MakeAttackPositionOrder(eActor& unit, const Human::eAttackPosition& found, const eTarget& target);

// Adds or removes an entity tag of the unit through its tag index.
void SetUnitTag(eActor* unit, const char* tag, bool on);

// "eAttackBasic", "eAttack", "eWeaponShot", "eAttackProximityCharge",
// "eAimedShot" and "eFight" into the order registry.
void RegisterAttackOrders();

} // namespace Order
