// The orders a player's move, turn and leave actions give.
//
// "eAdvance" drives to a point along the same planned route as
// "eMoveTask"; it is its own class so that the brain and the squad task
// can tell an advance (which may stop to fight) from a plain move. "eLeave"
// takes the unit out of the place it sits in, on foot through an exit of
// its carrier, and is done at once when it sits in none. Both are saved with
// the game and made by name; a turn toward a point is the weapon orders'
// "eLookAt". Main thread.
#pragma once

#include "ai/orders/eMovementOrders.h"

namespace Order {

class eAdvance : public eMoveTask
{
public:
    static eAdvance* Create(const Vector2& point);
    const char* GetName() const override { return "eAdvance"; }
};

class eLeave : public eSingleOrder
{
public:
    static eLeave* Create() { return new eLeave(); }
    const char* GetName() const override { return "eLeave"; }
    void OnOwnerSet() override;
    int Process(int phase) override;

private:
    eActor* m_actor = nullptr;
    bool m_asked = false;
};

// "eAdvance" and "eLeave" into the order registry.
void RegisterPlayerMoveOrders();

} // namespace Order
