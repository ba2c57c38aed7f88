// The orders an inventory's "UseItem" queues on a soldier: heal with a
// bandage ("heal") and put on a skin ("put_on"). Until the orders module
// brings their behaviour they are queued and end at their first step, so a
// brain sees them come and go. Main thread.
#pragma once

#include "units/eActorParts.h"

namespace Order {

class eHeal : public eSingleOrder
{
public:
    const char* GetName() const override { return "heal"; }
    int Step(int phase) override
    {
        (void)phase;
        return Done;
    }
};

class ePutOn : public eSingleOrder
{
public:
    const char* GetName() const override { return "put_on"; }
    int Step(int phase) override
    {
        (void)phase;
        return Done;
    }
};

// "heal" and "put_on" into the order registry.
void RegisterItemOrders();

} // namespace Order
