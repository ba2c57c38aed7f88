/*
 * Runs a custom action's instruction list for one unit, one step per Process call, with the index
 * as the program counter. RunInstruction starts a step; Process waits for the child order or
 * inventory operation it left behind and then moves on. Stopping cancels the operation and frees
 * the hands, and the next start picks up at the stored index. Save and Load keep the target,
 * action name, index and a registered child, and the remaining state is reset on loading.
 */
#include "game_ui/control/eCustomActionOrder.h"

#include "ai/orders/eFortifyOrders.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eSharedObject.h"
#include "core/eCRC32.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "game_ui/control/eControlCommand.h"
#include "units/actor/eActor.h"
#include "units/eActorParts.h"
#include "units/inventory/eInventoryLocation.h"

#include <memory>

namespace Order {

namespace {

constexpr const char* kSource = "eInterfaceActionCustom";
eOrderRegistration g_customActionOrder;

} // namespace

eCustomActionOrder* NewCustomActionOrder(const Interface::Action::eTarget& target, Interface::Action::eCustom* action)
{
    eCustomActionOrder* order = new eCustomActionOrder();
    order->action = action;
    order->target = target;
    // The acting player is captured now because Process passes it to CanPerform on later steps.
    order->player = Interface::ActingPlayer();
    return order;
}

namespace {

// A fortify builder's step: the action run at the cell, facing along the row.
eOrder* BuildAtCell(void* action, const Vector3& site, const Vector3& toward)
{
    if (!action)
        return nullptr;
    Interface::Action::eTarget target;
    target.anchor.SetPoint(site);
    target.anchor.SetSecondPoint(toward);
    return NewCustomActionOrder(target, static_cast<Interface::Action::eCustom*>(action));
}

} // namespace

void RegisterCustomActionOrder()
{
    FortifyServices().buildOrder = &BuildAtCell;
    if (!eOrder::FindRegistration("eCustomActionOrder"))
        eOrder::Register(g_customActionOrder, "eCustomActionOrder", []() -> eOrder* { return new eCustomActionOrder(); });
}

eCustomActionOrder::~eCustomActionOrder() noexcept(false)
{
    // Still set only if the order dies before a start handed the loaded child to SetChild.
    delete m_loadedChild;
}

void eCustomActionOrder::OnOwnerSet()
{
    // An owner that is not an eActor leaves this null, and Process then fails.
    m_unit = dynamic_cast<eActor*>(GetOwner());
}

void eCustomActionOrder::ReserveHands(bool on)
{
    // Repeated calls with the same state do nothing, so a hand is not reserved twice.
    if (uint8_t(on ? 1 : 0) == handsReserved)
        return;
    SetFlag(FlagNeedsFinish, true);
    handsReserved = on ? 1 : 0;
    if (!m_unit)
        return;
    // The reservation is made in this order's name, and the same request is needed to release it.
    const eSharedObject::Request owner = eSharedObject::RequestFor(this);
    for (Inventory::eHolder* holder : {Inventory::GetLeftHandHolder(m_unit), Inventory::GetRightHandHolder(m_unit)}) {
        if (!holder)
            continue;
        Inventory::eLocation hand = Inventory::eLocation::AtHolder(holder);
        if (on)
            hand.Reserve(owner, nullptr);
        else
            hand.Unreserve(owner);
    }
}

inline bool eCustomActionOrder::RunInstruction(Interface::Action::eCustom::eInstruction* instruction)
{
    // A named instruction without a name waits here until something stops it.
    if (!instruction->IsValid())
        return true;
    if (!instruction->Execute(*action, this, m_unit, target))
        return false;
    // With a child the index stays put until the child reports Done. For example, step 2 leaves a
    // child, the index remains 2, and on Done Process raises it to 3 and goes on to step 3 in the
    // same call.
    if (!GetChild())
        ++index;
    return true;
}

int eCustomActionOrder::Process(int phase)
{
    // Handled before the orphan and null checks, so a stop cleans up in those states too.
    if (phase == 2) {
        restarted = 1;
        if (pendingOperation != -1) {
            if (m_unit)
                Inventory::CancelOperation(m_unit, pendingOperation);
            pendingOperation = -1;
        }
        ReserveHands(false);
        return Running;
    }
    if (m_orphan)
        return Done;
    if (!action || !m_unit)
        return Failed;
    const auto& list = action->GetInstructions().list;
    if (phase == 0) {
        if (restarted && noRestart)
            return Done;
        SetFlag(FlagNeedsFinish, true);
        // Ownership passes to the order's child slot; the pointer is cleared first so the
        // destructor cannot delete the child again.
        if (m_loadedChild) {
            eOrder* child = m_loadedChild;
            m_loadedChild = nullptr;
            SetChild(child);
        }
    }
    // The index may equal or exceed the list length while the end hook's child runs, so it is
    // tested before the list is read. Past the end the usability check applies, as no instruction
    // can waive it.
    const bool inside = index >= 0 && size_t(index) < list.size();
    if (!inside || !list[size_t(index)]->noCheck)
        if (!action->IsUsableBy(m_unit) || !action->CanPerform(player, m_unit, target))
            return Failed;
    if (eOrder* child = GetChild()) {
        const int report = child->Execute();
        if (report != Running)
            DropChild();
        // A failed child ends the whole order with the same report.
        if (report != Done)
            return report;
        ++index;
    }
    if (pendingOperation != -1) {
        if (!Inventory::IsOperationDone(m_unit, pendingOperation))
            return Running;
        pendingOperation = -1;
    }
    // Computed again because a finished child may just have moved the index.
    const bool stillInside = index >= 0 && size_t(index) < list.size();
    if (restarted && stillInside) {
        if (!RunInstruction(list[size_t(index)]))
            return Failed;
        restarted = 0;
        return Running;
    }
    if (GetChild())
        return Running;
    // The hook may hand over a child, which keeps the order running. When that child is done the
    // index grows once more and the hook is called again, until it leaves no child.
    if (!stillInside) {
        action->OnInstructionsDone(*this, m_unit, target);
        return GetChild() ? Running : Done;
    }
    return RunInstruction(list[size_t(index)]) ? Running : Failed;
}

void eCustomActionOrder::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[6] = {index, restarted, handsReserved, pendingOperation, noRestart, player};
    syncer.Add(words, sizeof words);
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

void eCustomActionOrder::Save(eSDLWriter& writer) const
{
    target.anchor.Save(writer);
    writer.WriteString(action ? std::string(action->GetName().Str()) : std::string());
    writer.WriteInteger(index);
    // Load recreates the child by name, so an unregistered one is left out. The loaded order then
    // has no child and runs the instruction at the index again.
    if (const eOrder* child = GetChild(); child && child->IsRegistered()) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord(child->GetName());
        child->Save(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

void eCustomActionOrder::Load(eSDLReader& reader)
{
    target = Interface::Action::eTarget();
    target.anchor.Load(reader);
    const std::string name = reader.ReadString();
    action = Interface::Action::FindCustomAction(eTag(name));
    const int32_t saved = reader.ReadInteger();
    delete m_loadedChild;
    m_loadedChild = nullptr;
    if (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string childName = reader.ReadIdentifier();
        // Held by a unique_ptr so the child is freed if its Load throws.
        std::unique_ptr<eOrder> child(eOrder::CreateByName(childName));
        if (child) {
            child->Load(reader);
            m_loadedChild = child.release();
            reader.ReadBlockEnd();
        } else {
            Core::LogWarningString(kSource, __LINE__, Core::format("Cannot load order \"%1%\"") % childName);
            // Skipping the unknown block leaves the reader behind it, ready for the data that
            // follows.
            reader.SkipBlock(false);
        }
    }
    restarted = 0;
    handsReserved = 0;
    noRestart = 0;
    pendingOperation = -1;
    player = 255;
    index = saved;
    if (!action) {
        // The action went away with a data change: the order is dropped
        // rather than the whole save refused.
        Core::LogWarningString(kSource, __LINE__, Core::format("Cannot load order \"%1%\"") % name);
        m_orphan = true;
        SetRetryCount(0);
        return;
    }
    // A save taken while the end-of-list hook's child ran holds the list
    // length or one more: both read as the end of the list.
    const int32_t size = int32_t(action->GetInstructions().list.size());
    // With three instructions, 4 is accepted and becomes 3 below, while 5 or a negative number
    // raises the error.
    if (saved < 0 || saved > size + 1)
        reader.RaiseError(kSource, __LINE__, "Wrong instruction number " + std::to_string(saved));
    index = std::min(saved, size);
}

void eCustomActionOrder::DescribeDetails(std::string& text) const
{
    text += action ? action->GetName().Str() : "(none)";
    text += " #" + std::to_string(index);
}

} // namespace Order
