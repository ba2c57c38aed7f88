// "attack" (eAttackCommand, the command form that the demo, the player's
// actions and the crewed guns still give): the unit attacks a unit or a point with one of its weapons as
// an order (requester 3). Its text form is the target (a unit's entity id, or
// "point" and three world coordinates), then the fire mode (5, until the
// order ends, by default) and the weapon place's name ("" for the current
// weapon). It is done when the target unit is out of action or, for other
// fire modes, when the weapon has fired its burst; it fails without a
// weapon. While the weapon reports it cannot aim, the unit turns toward
// the target. Finishing resets the weapon. Main thread.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"
#include "units/chassis/eChassis.h"
#include "units/eOrderSingle.h"

#include <cstdint>

class eActor;

namespace Order {

class eAttackCommand : public eSingleOrder
{
public:
    const char* GetName() const override { return "attack"; }
    int Process(int phase) override;
    void OnOwnerSet() override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    void DescribeDetails(std::string& text) const override;

    // 0 for a point.
    uint16_t targetId = 0;
    Vector3 point;
    int32_t mode = 5;
    eTag place;

private:
    // Turns the unit toward the target while its weapon cannot aim from here.
    void Turn(const Vector3& toward, bool aimed);
    void StopTurning();

    eActor* m_actor = nullptr;
    Actor::eRotateTask m_turn;
    bool m_turning = false;
    // Saved while running: the weapon comes back with its attack, which a
    // fresh start would draw and count again.
    bool m_resumed = false;
};

void RegisterAttackOrder();

} // namespace Order
