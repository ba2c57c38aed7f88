/*
 * Moves items between boxes, hands and the ground for a script command, makes or destroys items in
 * a box, and changes a vehicle's fuel. A command run arrives in ExecuteForEntity once per entity:
 * simple moves are submitted there as inventory operations and not followed further, while
 * exchanges with another entity are queued on the actor as orders. Such an order submits its
 * operation when Process gets code 0 and keeps its id, which later calls poll until the operation
 * is done. Operation ids are not saved, so a loaded order starts from -1 and submits again what it
 * still needs.
 */
#include "script/commands/eHelperCommandInventory.h"

#include "ai/orders/eBindOrders.h"
#include "ai/orders/eExamineOrders.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisVehicle.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <vector>

namespace Order {

namespace {

constexpr uint16_t kNoTarget = 0xFFFF;

// A saved target id: 65535 or an entity gone since is no target.
eGameEntity* ReadTarget(eSDLReader& reader)
{
    // The marker for no target is tested before the remap, so it is never looked up as a real id,
    // and again after it, since the remap can turn a valid id into the marker. Callers must be
    // ready for null either way.
    int64_t value = 0;
    if (!reader.ReadIntegerIn(0, 0xFFFF, value))
        reader.RaiseError("eHelperCommandInventory", __LINE__,
                          "Item order target " + std::to_string(value) + " is not a 16-bit object id");
    uint16_t id = uint16_t(value);
    if (id == kNoTarget)
        return nullptr;
    Scene::RemapEntityId(id);
    return id == kNoTarget ? nullptr : Scene::FindEntityById(id);
}

void WriteTarget(eSDLWriter& writer, const eGameEntity* target)
{
    // Entity ids from 0x8000 up are negative as slot ids: only 0xFFFF is none.
    const bool named = target && uint16_t(target->GetSlotId()) != kNoTarget;
    // The cast through uint16_t keeps the number within the 0 to 65535 that ReadTarget accepts: a
    // slot id of -32768 is written as 32768, while -1 becomes 65535 and so reads back as no
    // target.
    writer.WriteInteger(named ? int32_t(uint16_t(target->GetSlotId())) : int32_t(kNoTarget));
}

// An id of -1 (nothing submitted, or just loaded) and a missing entity both count as not queued,
// so a polling order moves on instead of waiting forever. The entity must be the one the request
// named as its actor.
bool IsQueued(eGameEntity* entity, int id)
{
    return id != -1 && entity && !Inventory::IsOperationDone(entity, id);
}

} // namespace

eOrderTake* eOrderTake::Create(eGameEntity* target, const eTags& items)
{
    // The tags are copied into the order, which therefore does not depend on the command's parse
    // cache staying unchanged while the soldier walks.
    eOrderTake* order = new eOrderTake();
    order->target = target;
    order->items = items;
    return order;
}

void eOrderTake::OnOwnerSet()
{
    // An owner that is no actor leaves m_actor null; Process tests for that before it uses the
    // pointer.
    m_actor = eActor::Cast(dynamic_cast<eEntity*>(GetOwner()));
}

// Code 0 starts the order, 1 polls it, and anything else ends it as done. A start submits the
// exchange and falls through to the same polling code, so an operation that is already finished
// leads to the second step within one call.
int eOrderTake::Process(int code)
{
    if (code == 0) {
        if (phase == 1) {
            // Read from a saved game: the exchange's end is checked again;
            // a target gone since (or never named) ends the order.
            if (!target.Get())
                return Failed;
            // Going back to phase 0 with operationId at -1 makes the check below see a finished
            // exchange. The order then looks in the soldier's own box and submits only the move to
            // the hand; the exchange is not repeated.
            phase = 0;
        } else {
            eGameEntity* from = target.Get();
            if (!from || !m_actor || from == m_actor)
                return Failed;
            Inventory::eLocation at = Inventory::eLocation::AtBox(Inventory::GetBox(from));
            if (!at.NextMatchingCell(items))
                return Failed;
            Inventory::eOperationRequest request("Xchange");
            // This exchange runs under the container as actor, so phase 0 polls the target,
            // whereas the move to the hand runs under the soldier and phase 1 polls m_actor.
            // Swapping either would poll the wrong entity for the id.
            request.actor = from;
            request.from = at;
            request.to = Inventory::eLocation::AtBox(Inventory::GetBox(m_actor));
            request.Submit(operationId);
        }
    } else if (code != 1) {
        return Done;
    }
    if (!m_actor)
        return Failed;
    if (phase == 0) {
        if (IsQueued(target.Get(), operationId))
            return Running;
        phase = 1;
        Inventory::eLocation own = Inventory::eLocation::AtBox(Inventory::GetBox(m_actor));
        // The exchange's outcome is judged by the soldier's box alone: any matching item in it
        // will do, including one he carried before, and none means the order failed.
        if (!own.NextMatchingCell(items))
            return Failed;
        Inventory::eOperationRequest request("TakeToRight");
        request.actor = m_actor;
        request.from = own;
        request.Submit(operationId);
        return Running;
    }
    return IsQueued(m_actor, operationId) ? Running : Done;
}

void eOrderTake::Load(eSDLReader& reader)
{
    // Data without a leading number counts as phase 1, so the exchange is taken as already made
    // and is not submitted a second time.
    phase = 1;
    if (reader.Peek(SDL::kNumber)) {
        int64_t value = 0;
        if (!reader.ReadIntegerIn(0, 1, value))
            reader.RaiseError("eHelperCommandInventory", __LINE__,
                              "eOrderTake phase " + std::to_string(value) + " is neither 0 nor 1");
        phase = uint8_t(value);
    }
    std::vector<std::string> names;
    const std::string clear = "clear";
    bool cleared = false;
    if (reader.Peek(SDL::kIdentifier)) {
        if (reader.ReadIdentifier(true) != clear)
            reader.RaiseError("eHelperCommandInventory", __LINE__, "eOrderTake: item names expected");
        cleared = true;
    }
    // The names are strings and the target after them is a number, which is how this loop knows
    // where to stop. Save must keep the order phase, names, target.
    while (reader.Peek(SDL::kString))
        names.push_back(reader.ReadString());
    items.Clear();
    items.ReadBody(cleared ? &clear : nullptr, names);
    target = ReadTarget(reader);
    operationId = -1;
}

void eOrderTake::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(phase);
    for (const std::string& name : items.WriteStrings())
        writer.WriteString(name);
    WriteTarget(writer, target.Get());
}

eOrderDrop* eOrderDrop::Create(eGameEntity* target)
{
    eOrderDrop* order = new eOrderDrop();
    order->target = target;
    return order;
}

void eOrderDrop::OnOwnerSet()
{
    m_actor = eActor::Cast(dynamic_cast<eEntity*>(GetOwner()));
}

int eOrderDrop::Process(int code)
{
    // Handled before the actor test, so that stopping the order reports Done even without an
    // actor. The cancel goes out only while m_pending is set, that is between the submit and the
    // poll that finds the operation finished.
    if (code == 2) {
        if (m_pending && m_actor)
            Inventory::CancelOperation(m_actor, operationId);
        m_pending = false;
        return Done;
    }
    if (!m_actor)
        return Failed;
    if (code == 0) {
        eGameEntity* to = target.Get();
        if (!to)
            return Failed;
        // Stopped while the exchange is pending, the order cancels it.
        m_pending = true;
        SetFlag(FlagNeedsFinish, true);
        Inventory::eOperationRequest request("Xchange");
        request.actor = m_actor;
        // The target is needed only for this submit. Later polls ask about m_actor, so a target
        // that disappears meanwhile does not by itself fail the order.
        request.from = Inventory::eLocation::AtHolder(Inventory::GetRightHandHolder(m_actor));
        request.to = Inventory::eLocation::AtBox(Inventory::GetBox(to));
        request.Submit(operationId);
    }
    if (IsQueued(m_actor, operationId))
        return Running;
    // Both marks are dropped together once the operation has ended; a stop arriving afterwards
    // then has nothing to cancel.
    m_pending = false;
    SetFlag(FlagNeedsFinish, false);
    return Done;
}

void eOrderDrop::Load(eSDLReader& reader)
{
    target = ReadTarget(reader);
    operationId = -1;
}

void eOrderDrop::Save(eSDLWriter& writer) const
{
    // Only the target is saved. After a load the order begins with no operation id, and a start
    // with code 0 submits the exchange anew.
    WriteTarget(writer, target.Get());
}

namespace {
eOrderRegistration g_take;
eOrderRegistration g_drop;
} // namespace

void RegisterItemExchangeOrders()
{
    // Each name is looked up first, so repeated calls do not register an order twice.
    if (!eOrder::FindRegistration("eOrderTake"))
        eOrder::Register(g_take, "eOrderTake", []() -> eOrder* { return new eOrderTake(); });
    if (!eOrder::FindRegistration("eOrderDrop"))
        eOrder::Register(g_drop, "eOrderDrop", []() -> eOrder* { return new eOrderDrop(); });
}

} // namespace Order

namespace Helper {

namespace {

constexpr const char* kOrigin = "eHelperCommandInventory";
// Indexed directly by the action's value, so the entries must stay in eAction order: ActionPickup
// is 5 and finds "pickup" at index 5. The table below carries its values explicitly and may list
// them in another order.
const char* const kActionNames[] = {"take", "take_from", "put", "drop", "drop_to", "pickup", "add", "remove", "fuel",
                                    nullptr};
const DDA::eEnumName kActions[] = {{"take", 0},    {"take_from", 1}, {"put", 2},    {"pickup", 5}, {"drop", 3},
                                   {"drop_to", 4}, {"add", 6},       {"remove", 7}, {"fuel", 8},   {nullptr, 0}};

bool IsHuman(const eGameEntity* entity)
{
    return entity && (entity->GetKind() & eEntity::KindHuman);
}

// For operations nobody waits on: the id is local and dropped, so the caller can neither poll nor
// cancel what it submitted.
void Submit(const char* name, eGameEntity& actor, const Inventory::eLocation& from)
{
    Inventory::eOperationRequest request(name);
    request.actor = &actor;
    request.from = from;
    int id = -1;
    request.Submit(id);
}

void TagsProperty(const char* name, std::string& text)
{
    DDA::eAttributes attributes = DDA::Browser("inventory_browser");
    attributes.Set(DDA::eAttributes::Saved, !text.empty());
    DDA::PropertyStringAttr(name, text, attributes);
}

eTags ToTags(const std::string& text)
{
    eTags tags;
    tags.Parse(text, ' ');
    return tags;
}

} // namespace

eCmd_inventory::eCmd_inventory()
{
    entity.Init(eSelector::KindEntities, 1);
}

// Which fields are described depends on the action, so the action has to come first. It is marked
// as saved always, the other fields added here only when they differ from their defaults.
void eCmd_inventory::Describe()
{
    eGameEntityCommand::Describe();
    const DDA::eAttributes always(DDA::eAttributes::Saved, true);
    DDA::PropertyEnumTable("action", action, kActions, &always);
    if (action == ActionTake || action == ActionTakeFrom || action == ActionAdd || action == ActionRemove)
        TagsProperty("item", itemText);
    if (action == ActionTakeFrom || action == ActionDropTo || action == ActionPickup)
        DDA::PropertyServerAttr("entity", entity, DDA::eAttributes(DDA::eAttributes::Saved, !entity.IsDefault()));
    if (action == ActionAdd || action == ActionRemove || action == ActionFuel)
        DDA::PropertyIntAttr("amount", amount, DDA::eAttributes(DDA::eAttributes::Saved, amount != 1));
    if (action == ActionAdd) {
        if (DDA::eSectionScope section{"filling"}) {
            TagsProperty("stuff", fillingText);
            DDA::PropertyIntAttr("amount", fillingAmount,
                                 DDA::eAttributes(DDA::eAttributes::Saved, !fillingText.empty() && fillingAmount != 0));
        }
    }
}

void eCmd_inventory::AppendSummary(EditorText& text) const
{
    eGameEntityCommand::AppendSummary(text);
    // The range test guards the index into kActionNames against an action value outside the enum.
    if (action >= ActionTake && action <= ActionFuel)
        text.Append(kActionNames[action]);
    const eTags items = ToTags(itemText);
    if (!items.IsEmpty())
        text.AppendInWord(" : " + items.Join(' '));
}

// The reference points into the cache and its contents change at the next call with other text.
// Items and filling have a cache each, so Add can hold both at once.
const eTags& eCmd_inventory::Parsed(eParsedTags& cache, const std::string& text)
{
    if (!cache.parsed || cache.text != text) {
        cache.tags = ToTags(text);
        cache.text = text;
        cache.parsed = true;
    }
    return cache.tags;
}

void eCmd_inventory::ExecuteForEntity(eEntityTarget& target)
{
    eGameEntity* subject = target.entity;
    if (!subject)
        return;
    // The test relies on the enum's order: values 0 to 5 need a human, while add, remove and fuel,
    // 6 to 8, go on with any entity.
    if (action >= ActionTake && action <= ActionPickup && !IsHuman(subject)) {
        Core::LogWarning(kOrigin, 215,
                         Core::format("Command 'inventory.%1%' does not work with entity %2%") % kActionNames[action] %
                             eEntity::GetDebugName(subject));
        return;
    }
    eActor* actor = eActor::Cast(subject);
    const eTags& items = Parsed(m_items, itemText);
    // Called only by the actions that use a second entity, so the others do not run the selector.
    // Just the first entity found is used; an empty selection makes the action do nothing.
    auto first = [this]() -> eGameEntity* {
        const eEntityList& list = entity.SelectEntities(nullptr);
        return list.empty() ? nullptr : list.front();
    };
    const eActor::OrderMode queued{1, 0};
    switch (action) {
    case ActionTake: {
        Inventory::eLocation at = Inventory::eLocation::AtBox(Inventory::GetBox(subject));
        if (at.NextMatchingCell(items))
            Submit("TakeToRight", *subject, at);
        break;
    }
    case ActionTakeFrom:
        if (eGameEntity* from = first(); from && actor) {
            // The bind must be queued ahead of the exchange, because eOrderTake checks no distance
            // itself. The same holds for the drop below.
            actor->AddOrder(Order::eBindTight::Create(from, 0, 0.0f), queued);
            actor->AddOrder(Order::eOrderTake::Create(from, items), queued);
        }
        break;
    case ActionPut:
        Submit("PutFromRight", *subject, Inventory::eLocation::AtEntity(subject));
        break;
    case ActionDrop:
        Submit("DropToGround", *subject, Inventory::eLocation::AtHolder(Inventory::GetRightHandHolder(subject)));
        break;
    case ActionDropTo:
        if (eGameEntity* to = first(); to && actor) {
            actor->AddOrder(Order::eBindTight::Create(to, 0, 0.0f), queued);
            actor->AddOrder(Order::eOrderDrop::Create(to), queued);
        }
        break;
    case ActionPickup:
        if (eGameEntity* item = first(); item && actor)
            actor->AddOrder(Order::eCollect::Create(item), queued);
        break;
    case ActionAdd:
        Add(*subject, items);
        break;
    case ActionRemove:
        Remove(*subject, items);
        break;
    case ActionFuel:
        Fuel(*subject);
        break;
    default:
        break;
    }
}

void eCmd_inventory::Add(eGameEntity& target, const eTags& items)
{
    if (items.IsEmpty() || amount <= 0)
        return;
    const eTags& filling = Parsed(m_filling, fillingText);
    eStuff* kind = Stuff::FindStuff(items);
    if (!kind) {
        Core::LogWarning(kOrigin, 328, Core::format("stuff \"%s\" not found") % items.Join(' ').c_str());
        return;
    }
    Entity::FindRawEntity(kind->entityName);
    // An empty or unknown filling leaves fill null, and the item is then made with a filling
    // amount of 0 whatever fillingAmount says.
    eStuff* fill = filling.IsEmpty() ? nullptr : Stuff::FindStuff(filling);
    Inventory::eItem* item = new Inventory::eItem(eStuffObject(kind, amount, fill, fill ? fillingAmount : 0));
    Inventory::eLocation box = Inventory::eLocation::AtBox(Inventory::GetBox(&target));
    bool all = false;
    // What does not fit is not kept anywhere.
    if (Inventory::eItem* left = box.Insert(item, all))
        delete left;
}

void eCmd_inventory::Remove(eGameEntity& target, const eTags& items)
{
    if (items.IsEmpty() || amount <= 0)
        return;
    Inventory::eLocation at = Inventory::eLocation::AtBox(Inventory::GetBox(&target));
    int32_t left = amount;
    // Skipped items rely on NextMatchingCell moving on from the present cell. The amount was
    // checked to be positive, and left only shrinks towards 0: with 5 wanted and a cell giving 3,
    // the next round asks for 2.
    while (left != 0 && at.NextMatchingCell(items)) {
        Inventory::eItem* found = at.GetItem();
        if (!found)
            continue;
        // An item that is in a holder or reserved is in use elsewhere, so it is left alone with a
        // warning and the search goes on.
        if (found->GetHolder()) {
            Core::LogWarning(kOrigin, 294, Core::format("Can't remove item \"%1%\". Not in box") % items.Join(' '));
            continue;
        }
        if (found->IsReserved()) {
            Core::LogWarning(kOrigin, 298, Core::format("Can't remove reserved item \"%1%\"") % items.Join(' '));
            continue;
        }
        Inventory::eItem* taken = at.ExtractMatching(found->GetStuff(), left);
        const int32_t got = taken ? taken->GetAmount() : 0;
        delete taken;
        // Getting nothing out ends the search, as left would not shrink.
        if (got <= 0)
            break;
        // The min keeps left from going below 0, which the loop's test for exactly 0 would not
        // catch.
        left -= std::min(left, got);
    }
}

void eCmd_inventory::Fuel(eGameEntity& target)
{
    eActor* actor = eActor::Cast(&target);
    if (!actor || amount == 0)
        return;
    Actor::eChassisVehicle* vehicle = dynamic_cast<Actor::eChassisVehicle*>(&actor->GetChassis());
    if (!vehicle)
        return;
    // A positive amount fills up to the tank's volume, a negative one drains down to empty: with a
    // volume of 60 and 50 remaining, 20 gives 60, and -70 gives 0.
    if (amount > 0)
        vehicle->fuel.remain = std::min(vehicle->fuel.volume, vehicle->fuel.remain + float(amount));
    else
        vehicle->fuel.remain = std::max(0.0f, vehicle->fuel.remain + float(amount));
}

namespace {
eCommandRecord g_inventory{"inventory", []() -> eCommand* { return new eCmd_inventory(); }};
} // namespace

void RegisterInventoryCommand()
{
    RegisterCommand(g_inventory);
    // The orders are registered along with the command that queues them, so one call sets up both.
    Order::RegisterItemExchangeOrders();
}

} // namespace Helper
