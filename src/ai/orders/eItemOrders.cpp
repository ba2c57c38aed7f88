#include "ai/orders/eItemOrders.h"

#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "units/actor/eActor.h"
#include "units/inventory/eStuff.h"

namespace Order {

namespace {
eOrderRegistration g_heal, g_putOn, g_takeItem;
}

eTakeItem* eTakeItem::Create(const eTags& tags)
{
    eTakeItem* order = new eTakeItem();
    order->tags = tags;
    return order;
}

void eTakeItem::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eTakeItem::Process(int phase)
{
    if (phase == 0)
        operationId = -1;
    else if (phase != 1)
        return Done;
    if (!m_actor)
        return Failed;
    if (operationId != -1) {
        if (!Inventory::IsOperationDone(m_actor, operationId))
            return Running;
        operationId = -1;
        return Done;
    }
    if (Inventory::RightHandHasPending(m_actor))
        return Running;
    const eStuff* inHand = Inventory::GetRightHandStuff(m_actor);
    if (inHand && inHand->allTags.ContainsAll(tags))
        return Done;
    Inventory::eLocation from = Inventory::eLocation::AtBox(Inventory::GetBox(m_actor));
    if (!from.NextMatchingCell(tags))
        return Failed;
    // Another operation holds the item: ask again once it lets go.
    if (!from.IsReserved()) {
        Inventory::eOperationRequest request("TakeToRight");
        request.actor = m_actor;
        request.from = from;
        request.Submit(operationId);
    }
    return Running;
}

void eTakeItem::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t id = operationId;
    syncer.Add(&id, sizeof id);
}

void eTakeItem::Load(eSDLReader& reader)
{
    tags.Clear();
    tags.Parse(reader.ReadString(), ' ');
}

void eTakeItem::Save(eSDLWriter& writer) const
{
    writer.WriteString(tags.Join(' '));
}

eOrder* ePutOn::Create(const Inventory::eLocation& from)
{
    ePutOn* order = new ePutOn();
    order->from = from;
    return order;
}

void RegisterItemOrders()
{
    eOrder::Register(g_heal, "heal", []() -> eOrder* { return new eHeal(); });
    eOrder::Register(g_putOn, "put_on", []() -> eOrder* { return new ePutOn(); });
    eOrder::Register(g_takeItem, "eTakeItem", []() -> eOrder* { return new eTakeItem(); });
}

} // namespace Order
