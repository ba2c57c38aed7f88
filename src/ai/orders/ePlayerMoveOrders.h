// The orders a player's move, turn and leave actions give.
//
// "eAdvance" drives to a point along the same planned route as
// "eMoveTask"; it is its own class so that the brain and the squad task
// can tell an advance (which may stop to fight) from a plain move. It is
// saved with the game and made by name; leaving a place is the emit
// orders' "eLeave", a turn toward a point the weapon orders' "eLookAt".
// Main thread.
#pragma once

#include "ai/orders/eMovementOrders.h"

namespace Order {

class eAdvance : public eMoveTask
{
public:
    static eAdvance* Create(const Vector2& point);
    const char* GetName() const override { return "eAdvance"; }
};

// "eAdvance" into the order registry.
void RegisterPlayerMoveOrders();

} // namespace Order
