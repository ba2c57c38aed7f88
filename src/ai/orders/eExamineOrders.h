// The orders that walk a unit up to an entity to look into it or take it.
// - "eExamine" binds the unit to the target's examine bone (or tightly to
//   it), has a creature turn to the unit first, and opens the examination
//   of the target for the unit's player through the game control; a target
//   the unit's player may not look into, or one examined already, makes the
//   unit say "examine failed".
// - "eCollect" binds the unit tightly to an item entity and picks it up into
//   the right hand ("PickupToRight"); an item taken by someone else first
//   (linked into a holder) fails it.
// Both save the target's 16-bit id ("0x" form, 0xffff for none); a loaded
// order whose entity did not come back ends with 2. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "units/eOrderSingle.h"

#include <cstdint>

class eActor;
class eGameEntity;

namespace Order {

class eExamine : public eSingleOrder
{
public:
    enum eStep : int32_t { StepApproach = 0, StepCreatureTurns = 1, StepBindBone = 2, StepOpen = 3 };

    eExamine() = default;
    ~eExamine() noexcept(false) override;
    static eExamine* Create(eGameEntity* entity);

    const char* GetName() const override { return "eExamine"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    int32_t GetStep() const { return m_step; }
    eGameEntity* GetTarget() const { return m_target.Get(); }

private:
    bool CarriedByUnit(const eGameEntity& target) const;
    int Steps(eGameEntity& target);

    eActor* m_actor = nullptr;
    int32_t m_step = StepApproach;
    SoftLink<eGameEntity> m_target;
};

class eCollect : public eSingleOrder
{
public:
    eCollect() = default;
    ~eCollect() noexcept(false) override;
    static eCollect* Create(eGameEntity* entity);

    const char* GetName() const override { return "eCollect"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    int32_t GetOperation() const { return m_operation; }
    uint8_t GetStep() const { return m_step; }
    eGameEntity* GetTarget() const { return m_target.Get(); }

private:
    eActor* m_actor = nullptr;
    SoftLink<eGameEntity> m_target;
    int32_t m_operation = -1;
    uint8_t m_step = 0;
};

// Whether the unit touches the entity: the entity's body is among those
// the unit's body zone is in contact with.
bool Touches(const eGameEntity& unit, const eGameEntity& entity);

// "eExamine" and "eCollect" into the order registry.
void RegisterExamineOrders();

} // namespace Order
