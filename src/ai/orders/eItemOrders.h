// The orders that move items between a soldier's inventory and his body:
// take an item into the right hand (eTakeItem), put on a uniform (ePutOn,
// which the inventory's "UseItem" queues for a "skin" item). Main thread.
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

// Squats, then changes the soldier's skin to the one the uniform at the
// location names, drops the uniform he wore and consumes the new one. The
// uniform stays reserved meanwhile; a stop leaves the skin as it was. A unit
// that is no soldier fails at once.
class ePutOn : public eSingleOrder
{
public:
    static eOrder* Create(const Inventory::eLocation& from);
    const char* GetName() const override { return "ePutOn"; }
    void OnOwnerSet() override;
    int Process(int phase) override;

    // Where the uniform to put on lies (not saved: a copy through text fails at its start).
    Inventory::eLocation from;

private:
    void PutOn();
    void Reserve(bool on);
    eActor* m_actor = nullptr;
    bool m_reserved = false;
};

// "ePutOn" and "eTakeItem" into the order registry.
void RegisterItemOrders();

} // namespace Order
