// The orders a player's move, turn and leave actions give.
//
// "eAdvance" drives to a point along the same planned route as
// "eMoveTask"; it is its own class so that the brain and the squad task
// can tell an advance (which may stop to fight) from a plain move.
// "eLookAt" turns the unit toward a target; its option travels with it
// (1: the current point of a click or drag). "eLeave" takes the unit out
// of the place it sits in, on foot through an exit of its carrier, and is
// done at once when it sits in none. All three are saved with the game
// and made by name. Main thread.
#pragma once

#include "ai/orders/eMovementOrders.h"

namespace Order {

class eAdvance : public eMoveTask
{
public:
    static eAdvance* Create(const Vector2& point);
    const char* GetName() const override { return "eAdvance"; }
};

class eLookAt : public eRotate
{
public:
    static eLookAt* Create(const eTarget& target, int option);
    const char* GetName() const override { return "eLookAt"; }
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    int32_t option = 0;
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

// "eAdvance", "eLookAt" and "eLeave" into the order registry.
void RegisterPlayerMoveOrders();

} // namespace Order
