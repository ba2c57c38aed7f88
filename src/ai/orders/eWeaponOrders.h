// The orders that drive a unit's current weapon: fire at a target, hold the
// aim for a time, aim and wait until the soldier stands in the weapon's aim
// state, keep the unit turned toward what the weapon aims at (the aiming
// child of the others) and look at a target. They attack as orders
// (requester 3) and first take back the weapons the vehicle brain aimed by
// itself (requester 2). A stop resets the weapon they aimed. Main thread,
// inside quants.
#pragma once

#include "core/eVector.h"
#include "units/eOrderSingle.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/weapons/eTarget.h"

#include <cstdint>

class eActor;
namespace Actor {
class eWeapon;
}

namespace Order {

// The unit's current weapon when its place aims; null otherwise.
Actor::eWeapon* UsableWeapon(eActor* unit);
// True when the soldier's state carries the weapon's aim state tag; a
// weapon without one never holds the soldier up.
bool InAimState(const eActor& unit, const Actor::eWeapon& weapon);
// The readiness test of eWeaponWaitReady: a unit that is no soldier, or has
// no weapon, is ready.
bool IsReadyToFire(eActor* unit);

class eWeaponFire : public eSingleOrder
{
public:
    static eWeaponFire* Create(const eTarget& target, int32_t burstMode, bool bulletFlag);
    const char* GetName() const override { return "eWeaponFire"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eOperationTarget target;
    eLoadedTarget loadedTarget;
    int32_t burstMode = 0;
    bool bulletFlag = false;
    bool throwing = false;
    bool destroyedAtStart = false;
    int32_t stuckTime = 0;

private:
    eActor* m_actor = nullptr;
};

class eWeaponAimTarget : public eSingleOrder
{
public:
    static eWeaponAimTarget* Create(const eTarget& target, int32_t durationMs, bool waitChassis);
    const char* GetName() const override { return "eWeaponAimTarget"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eOperationTarget target;
    eLoadedTarget loadedTarget;
    int32_t deadline = 0;
    bool waitChassis = false;

private:
    eActor* m_actor = nullptr;
};

class eWeaponWaitReady : public eSingleOrder
{
public:
    static eWeaponWaitReady* Create(const eTarget& target);
    const char* GetName() const override { return "eWeaponWaitReady"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eOperationTarget target;
    eLoadedTarget loadedTarget;

private:
    eActor* m_actor = nullptr;
};

// Sweeps the aim point toward the destination at a steady speed while the
// soldier stands in his weapon's aim state and the chassis is still.
class eWeaponAimTrajectory : public eSingleOrder
{
public:
    // Speed in metres per second.
    static eWeaponAimTrajectory* Create(const Vector3& from, const Vector3& to, float metresPerSecond);
    const char* GetName() const override { return "eWeaponAimTrajectory"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    Vector3 aimPoint{0.0f, 0.0f, 0.0f};
    Vector3 destination{0.0f, 0.0f, 0.0f};
    // World units per millisecond.
    float speed = 0.0f;

private:
    eActor* m_actor = nullptr;
};

// Uses one inventory item as the weapon ("UseItem"). Saved with the
// orders around it (a soldier's plan to take up a grenade or a weapon from
// the ground was lost at a load), in a saved game with the operation it
// waits for.
class eWeaponTake : public eSingleOrder
{
public:
    static eWeaponTake* Create(const Inventory::eLocation& from);
    const char* GetName() const override { return "eWeaponTake"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    Inventory::eLocation from;
    int operationId = -1;

private:
    eActor* m_actor = nullptr;
};

// The child of the other weapon orders, and on its own the order direct
// control queues: registered so that a game saved under direct control
// keeps it.
class eWeaponAiming : public eSingleOrder
{
public:
    static eWeaponAiming* Create(bool restoreLook);
    const char* GetName() const override { return "eWeaponAiming"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    void DescribeDetails(std::string& text) const override;

    bool restoreLook = false;
    bool chassisHeld = false;
    bool lookChanged = false;
    int32_t lastRotation = 0;

private:
    void HoldChassis(bool hold);
    bool LookTowardTarget(const Actor::eWeapon& weapon);
    void StandFromEndedWalk();
    bool MustTurnFor(const Actor::eWeapon& weapon) const;

    eActor* m_actor = nullptr;
    const void* m_heldPlace = nullptr;
};

class eLookAt : public eSingleOrder
{
public:
    static eLookAt* Create(const eTarget& target, bool notifyBrain);
    const char* GetName() const override { return "eLookAt"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eOperationTarget target;
    eLoadedTarget loadedTarget;
    bool notifyBrain = false;
    bool gunDeployed = false;
    int32_t state = 0;

private:
    void RotateIfFree();
    eActor* m_actor = nullptr;
};

// The name of an aimer status; "" outside 0..9.
const char* AimerStatusName(int32_t status);

// The weapon orders into the order registry.
void RegisterWeaponOrders();

} // namespace Order
