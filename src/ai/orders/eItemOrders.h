// The orders an inventory's "UseItem" queues on a soldier: heal with a
// bandage ("heal") and put on a skin ("put_on", which knows where the skin
// lies). Until the orders module brings their behaviour they are queued and
// end at their first step, so a brain sees them come and go. Main thread.
#pragma once

#include "core/eTags.h"
#include "units/eOrderSingle.h"
#include "units/inventory/eInventoryLocation.h"

#include <cstdint>

class eActor;

namespace Order {

// Brings an item whose kind carries every tag from the soldier's box into
// his right hand ("TakeToRight") and waits until it is there; done at once
// when the hand holds one already.
class eTakeItem : public eSingleOrder
{
public:
    static eTakeItem* Create(const eTags& tags);
    const char* GetName() const override { return "eTakeItem"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eTags tags;
    int operationId = -1;

private:
    eActor* m_actor = nullptr;
};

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
