/*
 * Runs two orders whose Process starts at phase 0, goes on at phase 1 and is stopped with phase 2.
 * eTakeItem submits one inventory operation and polls its id until that is done. ePutOn checks and
 * reserves the uniform, runs an animation as a child order and, only when that is Done, swaps the
 * skin and uses the item up. Both get their unit in OnOwnerSet, which therefore has to run before
 * Process.
 */
#include "ai/orders/eItemOrders.h"

#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "ai/humans/eHuman.h"
#include "ai/orders/eAnimationOrders.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eSharedObject.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eStuffKinds.h"

namespace Order {

namespace {
eOrderRegistration g_putOn, g_takeItem;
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
    // -1 means that no operation is under way. If Submit leaves it at -1, the next call goes
    // through the hand and the box again.
    if (operationId != -1) {
        if (!Inventory::IsOperationDone(m_actor, operationId))
            return Running;
        operationId = -1;
        return Done;
    }
    // What the hand holds may be about to change, so it is judged only after the pending operation
    // has settled.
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

// Only the tags are kept, as one string parted by spaces. The operation id is not written, so a
// loaded order looks at the hand and the box anew.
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

void ePutOn::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// Does nothing when the state is already as asked, so a second release is harmless. m_reserved
// takes the location's answer, so a refused reservation is not released later.
void ePutOn::Reserve(bool on)
{
    if (m_reserved == on)
        return;
    const eSharedObject::Request request = eSharedObject::RequestFor(this);
    if (on)
        m_reserved = from.Reserve(request, from.GetItem());
    else {
        from.Unreserve(request);
        m_reserved = false;
    }
}

int ePutOn::Process(int phase)
{
    if (phase == 2) {
        Reserve(false);
        return Failed;
    }
    if (phase != 0 && phase != 1)
        return Failed;
    // The checks come before the flag and the reservation, so a refused start leaves nothing to
    // give back.
    if (phase == 0) {
        // Only a soldier wears a uniform.
        if (!dynamic_cast<eHuman*>(m_actor))
            return Failed;
        const Inventory::eItem* item = from.GetItem();
        const eStuff* kind = item ? item->GetStuff() : nullptr;
        if (!eStuffSkin::FromStuff(kind) || !kind->allTags.Contains(eTag("skin")))
            return Failed;
        SetFlag(FlagNeedsFinish, true);
        Reserve(true);
        SetChild(ePlayAnimation::Create("squat_repair_1", 1.0f, 0x10001));
    }
    const int report = RunChild(true);
    if (report == Running)
        return Running;
    if (report != Done)
        return Failed;
    // PutOn gives the reservation back itself, so the finish call is no longer needed.
    SetFlag(FlagNeedsFinish, false);
    PutOn();
    return Done;
}

// The order of steps matters: the name of the worn skin is read before ApplySkin replaces it, and
// the reservation is released before Extract takes the item out.
void ePutOn::PutOn()
{
    eHuman* soldier = dynamic_cast<eHuman*>(m_actor);
    if (!soldier)
        return;
    // The uniform he wore goes to the ground as an item of its kind.
    const std::string worn = soldier->GetSkin();
    eStuff* wornKind = nullptr;
    for (eStuff* kind : Stuff::Registered()) {
        const eStuffSkin* skin = eStuffSkin::FromStuff(kind);
        if (skin && !kind->allTags.Contains(eTag("pattern")) && kind->allTags.Contains(eTag("skin")) &&
            skin->skin == worn) {
            wornKind = kind;
            break;
        }
    }
    if (wornKind) {
        Inventory::eItem* dropped = new Inventory::eItem(eStuffObject(wornKind, 1));
        // If the drop fails, the item still belongs to this code and is deleted here.
        if (!Inventory::DropItem(*dropped, soldier, true))
            delete dropped;
    } else {
        Core::LogWarningString("eOrderItem", __LINE__,
                               (Core::format("Can't find skin stuff for \"%1%\"") % worn).str());
    }
    const Inventory::eItem* item = from.GetItem();
    if (const eStuffSkin* skin = eStuffSkin::FromStuff(item ? item->GetStuff() : nullptr))
        soldier->ApplySkin(skin->skin);
    Reserve(false);
    if (Inventory::eItem* used = from.Extract()) {
        used->DestroyEntity();
        delete used;
    }
}

void RegisterItemOrders()
{
    eOrder::Register(g_putOn, "ePutOn", []() -> eOrder* { return new ePutOn(); });
    eOrder::Register(g_takeItem, "eTakeItem", []() -> eOrder* { return new eTakeItem(); });
}

} // namespace Order
