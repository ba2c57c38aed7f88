// The orders a player's move, turn and leave actions give.
//
// "eAdvance" walks a unit to a point while reacting to enemies on the way:
// with no enemy it walks (checking every 3 to 6 s that its weapon is not
// nearly empty); when an enemy comes within reach it keeps walking, stops
// to fight from where it stands, or first does what the soldier's brain
// finds urgent, and walks on once the danger has passed. A player's
// advance begun in combat never stops for enemies; a vehicle never stops.
// Its text form is the point only: a copy, or a loaded one, starts afresh
// toward it. Leaving a place is the emit orders' "eLeave", a turn toward a
// point the weapon orders' "eLookAt". Main thread, inside quants.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"
#include "units/weapons/eTarget.h"

#include <cstdint>

class eActor;

namespace Order {

class eAdvance : public eSingleOrder
{
public:
    enum eMode : int32_t { ModeMoving = 0, ModeEngaging = 1, ModeUrgent = 2 };
    enum eSituation : int32_t { NoEnemy = 0, EnemyInRange = 1, EnemyAccessible = 2 };

    eAdvance() = default;
    static eAdvance* Create(const Vector2& point);

    const char* GetName() const override { return "eAdvance"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void DescribeDetails(std::string& text) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    Vector2 GetTarget() const { return m_destination; }
    int32_t GetMode() const { return m_mode; }
    int32_t GetSituation() const { return m_situation; }
    bool IsKeepMoving() const { return m_keepMoving; }
    const eQuantTimer& ReloadCheck() const { return m_reloadCheck; }
    // The enemy the advance engages (none while it has not chosen one).
    const eOperationTarget& GetEnemy() const { return m_target; }

private:
    int Move();
    bool HasEnemy() const;
    bool EnemyNear() const;
    bool IsVehicle() const;
    void UpdateSituation(bool forced);
    bool CanReachAttackPosition();
    void ReactToChange();
    bool ChangePose();
    void Engage();

    eActor* m_actor = nullptr;
    Vector2 m_destination{0.0f, 0.0f};
    int32_t m_mode = ModeMoving;
    int32_t m_situation = NoEnemy;
    int32_t m_previous = NoEnemy;
    bool m_keepMoving = false;
    eQuantTimer m_situationTimer;
    int32_t m_engagedSince = 0;
    eQuantTimer m_poseCheck;
    eQuantTimer m_retarget;
    eQuantTimer m_reloadCheck;
    eOperationTarget m_target;
    eLoadedTarget m_loadedTarget;
};

// "eAdvance" into the order registry.
void RegisterPlayerMoveOrders();

} // namespace Order
