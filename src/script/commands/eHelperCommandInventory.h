// The mission command "inventory": items moved between a soldier's box,
// hands, the ground and other entities, items made in or taken out of any
// entity's box, a vehicle's fuel topped up or drained. The two exchanges
// that need a walk queue a bind order and then eOrderTake or eOrderDrop,
// which submit the inventory operations once the soldier stands by the
// container and poll them to their end. Main thread, inside quants.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTags.h"
#include "script/commands/eHelperCommand.h"
#include "units/eOrderSingle.h"

#include <cstdint>
#include <string>

class eActor;
class eGameEntity;

namespace Order {

// Takes the first item of the kinds from the target's box into the soldier's
// box (phase 0), then into his right hand (phase 1).
class eOrderTake : public eSingleOrder
{
public:
    static eOrderTake* Create(eGameEntity* target, const eTags& items);
    const char* GetName() const override { return "eOrderTake"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eTags items;
    SoftLink<eGameEntity> target;
    int operationId = -1;
    uint8_t phase = 0;

private:
    eActor* m_actor = nullptr;
};

// Hands the item in the soldier's right hand over into the target's box.
class eOrderDrop : public eSingleOrder
{
public:
    static eOrderDrop* Create(eGameEntity* target);
    const char* GetName() const override { return "eOrderDrop"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    SoftLink<eGameEntity> target;
    int operationId = -1;

private:
    eActor* m_actor = nullptr;
    bool m_pending = false;
};

// "eOrderTake" and "eOrderDrop" in the order registry.
void RegisterItemExchangeOrders();

} // namespace Order

namespace Helper {

class eCmd_inventory : public eGameEntityCommand
{
public:
    enum eAction : int {
        ActionTake = 0,
        ActionTakeFrom = 1,
        ActionPut = 2,
        ActionDrop = 3,
        ActionDropTo = 4,
        ActionPickup = 5,
        ActionAdd = 6,
        ActionRemove = 7,
        ActionFuel = 8,
    };

    eCmd_inventory();
    const char* GetName() const override { return "inventory"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForEntity(eEntityTarget& target) override;

    int action = ActionTake;
    eSelector entity;
    // Item-kind tags, blank-separated.
    std::string itemText;
    int amount = 1;
    std::string fillingText;
    int fillingAmount = 0;

private:
    // The tags of a text field, parsed again only when the text changed:
    // an execution reads them for every unit it reaches.
    struct eParsedTags
    {
        std::string text;
        eTags tags;
        bool parsed = false;
    };
    static const eTags& Parsed(eParsedTags& cache, const std::string& text);

    void Add(eGameEntity& target, const eTags& items);
    void Remove(eGameEntity& target, const eTags& items);
    void Fuel(eGameEntity& target);

    eParsedTags m_items;
    eParsedTags m_filling;
};

void RegisterInventoryCommand();

} // namespace Helper
