// The orders an inventory's "UseItem" queues on a soldier: heal with a
// bandage ("heal") and put on a skin ("put_on", which knows where the skin
// lies). Until the orders module brings their behaviour they are queued and
// end at their first step, so a brain sees them come and go. Main thread.
#pragma once

#include "units/eOrderSingle.h"
#include "units/inventory/eInventoryLocation.h"

namespace Order {

class eHeal : public eSingleOrder
{
public:
    const char* GetName() const override { return "heal"; }
};

class ePutOn : public eSingleOrder
{
public:
    // The order for the skin at the location (the item "UseItem" was given).
    static eOrder* Create(const Inventory::eLocation& from);
    const char* GetName() const override { return "put_on"; }

    // Where the skin to put on lies.
    Inventory::eLocation from;
};

// "heal" and "put_on" into the order registry.
void RegisterItemOrders();

} // namespace Order
