// The registered inventory operations: take into the right hand, put away,
// swap hands, free the hands, drop, pick up, hand over and use, each a
// class with its phases. The human ones ask the actor's state machine for
// the state the item names and make their change once it answers true.
//
// What differs from the plain rules, on purpose: an item that may only be
// held in the hand ("hand-only") is never put away into a box; it goes
// to the ground instead, or to another soldier's hand through the ground.
// An "UnmountRight" of such an item drops it, an "Xchange" of it to a box
// that no soldier can pick it up for moves nothing, and a pick-up whose hand
// cannot take it drops it again.
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eInventoryOperation.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"
#include "units/eOrder.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryServices.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eStuff.h"

#include <cstdlib>
#include <type_traits>
#include <strings.h>

namespace Inventory {

namespace {

using Actor::eFsm;
namespace Fsm = Actor::Fsm;

// A hand holds something: it uses an item of a kind with a non-zero amount.
bool Holds(const eHolder* hand)
{
    const eItem* item = hand ? hand->GetItem() : nullptr;
    return item && item->GetStuff() && item->GetAmount() != 0;
}

// A missing holder counts as unclaimed, so an actor without a left hand is not refused for it.
bool Claimed(const eHolder* holder) { return holder && holder->IsReserved(); }

bool IsHandOnly(const eItem* item)
{
    const eStuff* stuff = item ? item->GetStuff() : nullptr;
    return stuff && stuff->inventory.fsm && stuff->inventory.fsm->IsHandOnly();
}

bool HasProp(const eGameEntity* entity, const char* prop)
{
    return entity && entity->HasGeneric() && entity->GetGeneric().props.Contains(eTag(prop));
}

// Alive and not down; an entity without vitality always is.
bool InAction(const eGameEntity* entity) { return entity && !Entity::IsDead(entity, true); }

bool Swimming(const eGameEntity* entity)
{
    const eActor* actor = eActor::Cast(entity);
    // Mode 3 is the one treated as swimming; an entity that is no actor gives false.
    return actor && actor->GetChassis().movementMode == 3;
}

// Gives the shared empty machine instead of null, so the steps can send requests without checking
// the actor first.
eFsm& MachineOf(const eGameEntity* entity)
{
    const eActor* actor = eActor::Cast(entity);
    return actor ? actor->GetFsm() : eFsm::Empty();
}

const Stuff::eFsmState& StatesOf(const eStuff* stuff)
{
    return stuff && stuff->inventory.fsm ? *stuff->inventory.fsm : Stuff::eFsmState::Empty();
}

// What the right hand now holds asks for its hold state.
eTag HoldName(const eGameEntity* actor)
{
    // Reads the hand as it is now, so it must be called after the item has moved; called earlier,
    // it would name the hold state of the old item. An empty hand gives "hold-nothing".
    const eStuff* stuff = GetRightHandStuff(actor);
    return stuff ? StatesOf(stuff).hold : eTag("hold-nothing");
}

bool IsTrue(const char* text)
{
    if (!text || !*text)
        return false;
    // Any text that starts with a non-zero number counts, so "1" and "2x" are true while "0" and
    // "no" are false; the words are compared ignoring case.
    return std::atoi(text) != 0 || strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0;
}

// The stuff's tags ride along with messages 40 and 41 to the soldier's handler.
void TellHandler(eGameEntity* actor, int32_t message, const eStuff* stuff)
{
    // The message carries the address of the tags, not a copy, so the handler has to read them as
    // a pointer to the stuff's own set.
    if (actor && stuff)
        actor->SendMessage(message, reinterpret_cast<intptr_t>(&stuff->allTags), 0);
}

// Supplies what differs only by type: New makes a default-built T, taking nothing from the
// prototype, Human chooses the base class, and Blocking is the fixed answer for the queue.
template <class T, bool Human, bool Blocking> class eOperationOf : public std::conditional_t<Human, eOperationHuman, eOperation>
{
public:
    eOperation* New() const override { return new T(); }
    bool IsBlocking() const override { return Blocking; }
};

// ---- put away, swap, free

class eOperation_UnmountRight;

// Empties the right hand and then moves the left item over. With A in the right hand and B in the
// left, A is put away and B ends in the right. If the right hand was empty, the inner child fails
// but the swap still happens.
class eOperation_PutFromRight final : public eOperationOf<eOperation_PutFromRight, true, true>
{
public:
    const char* GetName() const override { return "PutFromRight"; }
    void Step() override
    {
        if (phase == 1) {
            StartChild("_PutFromRight", {}, {});
            phase = 0;
            return;
        }
        if (Holds(GetLeftHandHolder(actor)))
            StartChild("SwapHands", {}, {});
        Done();
    }
};

// Sets from to the right hand itself, whatever location the caller gave, and picks between
// dropping a hand-only item and putting any other away.
class eOperation__PutFromRight final : public eOperationOf<eOperation__PutFromRight, true, true>
{
public:
    const char* GetName() const override { return "_PutFromRight"; }
    void Step() override
    {
        from = eLocation::AtHolder(GetRightHandHolder(actor));
        if (from.IsEmpty() || from.IsReserved())
            return Fail();
        if (IsHandOnly(from.GetItem()))
            StartChild("DropFromHand", from, {});
        else
            StartChild("UnmountRight", {}, {});
        Done();
    }
};

// The left hand is emptied by way of the right. With A right and B left, the first child puts A
// away and brings B over, and the second puts B away.
class eOperation_PutFromLeft final : public eOperationOf<eOperation_PutFromLeft, false, true>
{
public:
    const char* GetName() const override { return "PutFromLeft"; }
    void Step() override
    {
        if (phase == 1) {
            // The claim has to be checked here, because a failure inside the children would not be
            // passed up to this operation.
            if (Claimed(GetRightHandHolder(actor)))
                return Fail();
            StartChild("PutFromRight", {}, {});
            phase = 2;
            return;
        }
        // The former left-hand item now sits in the right hand.
        StartChild("PutFromRight", {}, {});
        Done();
    }
};

class eOperation_UnmountRight final : public eOperationOf<eOperation_UnmountRight, true, false>
{
public:
    const char* GetName() const override { return "UnmountRight"; }
    void Step() override
    {
        if (phase == 1) {
            from = eLocation::AtHolder(GetRightHandHolder(actor));
            if (from.IsEmpty() || from.IsReserved())
                return Fail();
            if (IsHandOnly(from.GetItem())) {
                // Never into the box: it goes to the ground.
                StartChild("DropFromHand", from, {});
                return Done();
            }
            // From here on any end, a Fail included, goes through Finish, which gives the claim
            // back and stops the chain.
            finishDue = true;
            from.Reserve(Owner(), nullptr);
            // Changing the phase makes Run go on in the same quant, so the first request is sent
            // at once.
            phase = 0;
            return;
        }
        // The item can vanish while the machine is being waited for, so this is checked again on
        // each try.
        if (from.IsEmpty())
            return Fail();
        // With "put_by_fsm" true no chain is opened and no hold switch is requested here.
        const bool byMachine = IsTrue(GetParameter("put_by_fsm"));
        eFsm& machine = MachineOf(actor);
        eItem* item = from.GetItem();
        // A kind without a put-away state opens no chain: its hold switch
        // must not wait for one to close.
        const eTag unmount = StatesOf(item->GetStuff()).unmount;
        const bool chained = !byMachine && !unmount.IsEmpty();
        // A refused request returns with the phase unchanged, which makes Run ask again next
        // quant.
        if (!machine.Request(Fsm::KindAction, unmount, chained ? Fsm::ChainStart : Fsm::ChainInside,
                             chained ? "unmount" : Fsm::kNoChain))
            return;
        // The machine has agreed, so Finish must no longer run: it would stop the very chain that
        // the hold switch below is meant to close.
        finishDue = false;
        from.Unreserve(Owner());
        // Has to come before HoldName, which would otherwise still see this item in the hand.
        item->ShowInBox();
        if (!byMachine)
            machine.Request(Fsm::KindSwitch, HoldName(actor), chained ? Fsm::ChainEnd : Fsm::ChainInside,
                            chained ? "unmount" : Fsm::kNoChain);
        Done();
    }
    void OnStateEvent(eStateEvent& event) override
    {
        // Answers event code 1 with value 1 and leaves other codes untouched.
        if (event.code == 1)
            event.value = 1;
    }
    void Finish() override
    {
        from.Unreserve(Owner());
        MachineOf(actor).StopChain("unmount");
    }
};

// Moves one item across; it does not exchange two. Phase 1 fixes the direction and claims both
// hands, phase 0 waits for the machine and then makes the change.
class eOperation_SwapHands final : public eOperationOf<eOperation_SwapHands, true, true>
{
public:
    const char* GetName() const override { return "SwapHands"; }
    void Step() override
    {
        if (phase == 1) {
            eHolder* left = GetLeftHandHolder(actor);
            eHolder* right = GetRightHandHolder(actor);
            const bool inLeft = Holds(left), inRight = Holds(right);
            // Equal flags mean both hands full or both empty, and either case fails.
            if (!left || !right || inLeft == inRight || Claimed(left) || Claimed(right))
                return Fail();
            from = eLocation::AtHolder(inLeft ? left : right);
            to = eLocation::AtHolder(inLeft ? right : left);
            finishDue = true;
            from.Reserve(Owner(), nullptr);
            to.Reserve(Owner(), nullptr);
            phase = 0;
            return;
        }
        if (from.IsEmpty())
            return Fail();
        eFsm& machine = MachineOf(actor);
        if (!machine.Request(Fsm::KindAction, eTag("switch-weapon"), Fsm::ChainStart, "change"))
            return;
        finishDue = false;
        // Both claims are given back before the item changes its holder.
        from.Unreserve(Owner());
        to.Unreserve(Owner());
        from.GetItem()->SetHolder(to.GetHolder());
        // By now the item has moved: left to right asks for its own hold state, right to left for
        // "hold-nothing".
        machine.Request(Fsm::KindSwitch, HoldName(actor), Fsm::ChainEnd, "change");
        Done();
    }
    void Finish() override
    {
        from.Unreserve(Owner());
        to.Unreserve(Owner());
        MachineOf(actor).StopChain("change");
    }
};

// ---- take

class eOperation_PrepareForItem final : public eOperationOf<eOperation_PrepareForItem, true, false>
{
public:
    const char* GetName() const override { return "PrepareForItem"; }
    // Clears the hands for the item in from. Suppose A is right, B left and C is wanted: A is put
    // away in phase 1. If B may stay beside C it remains in the left hand; otherwise phase 2 swaps
    // it to the right and phase 0 puts it away too.
    void Step() override
    {
        eHolder* left = GetLeftHandHolder(actor);
        eHolder* right = GetRightHandHolder(actor);
        if (phase == 1) {
            // Ends as done rather than failed even when a hand is claimed; TakeToRight checks the
            // hands again itself.
            if (from.IsEmpty() || !Holds(right) || Claimed(left) || Claimed(right))
                return Done();
            // A weapon in the right hand that may stay beside the new item only moves to the free
            // left hand, and nothing is put away.
            if (!Holds(left) && CanHoldTogether(right->GetItem(), from.GetItem())) {
                StartChild("SwapHands", {}, {});
                return Done();
            }
            StartChild("_PutFromRight", eLocation::AtHolder(right), {});
            phase = 2;
            return;
        }
        if (phase == 2) {
            // Clearing the right hand may have taken several quants, so the wanted item is looked
            // at again.
            if (from.IsEmpty())
                return Done();
            if (Holds(left) && !CanHoldTogether(left->GetItem(), from.GetItem())) {
                StartChild("SwapHands", {}, {});
                phase = 0;
                return;
            }
            return Done();
        }
        if (Holds(right))
            StartChild("_PutFromRight", eLocation::AtHolder(right), {});
        Done();
    }
};

// Phase 1 checks and clears the hands, phase 2 claims, phase 0 waits for the machine and moves the
// item. The claims come only after the clearing, because SwapHands and UnmountRight fail on a
// claimed hand.
class eOperation_TakeToRight final : public eOperationOf<eOperation_TakeToRight, true, true>
{
public:
    const char* GetName() const override { return "TakeToRight"; }
    void Step() override
    {
        eHolder* left = GetLeftHandHolder(actor);
        eHolder* right = GetRightHandHolder(actor);
        if (phase == 1) {
            to = eLocation::AtHolder(right);
            if (!right || from.IsEmpty() || from.IsReserved() || to.IsReserved() || Claimed(left))
                return Fail();
            if (Swimming(actor)) {
                Actor::RaiseTalkEvent(actor, 17, 0);
                return Fail();
            }
            // An item already in the left hand needs no taking out: PutFromRight empties the right
            // hand and swaps this one into it.
            if (left && from.GetHolder() == left) {
                StartChild("PutFromRight", {}, {});
                return Done();
            }
            StartChild("PrepareForItem", from, {});
            phase = 2;
            return;
        }
        if (phase == 2) {
            // A right hand that is still full means the clearing did not succeed; its failure
            // shows only here.
            if (from.IsEmpty() || from.IsReserved() || Holds(right))
                return Fail();
            TellHandler(actor, 40, from.GetItem()->GetStuff());
            finishDue = true;
            from.Reserve(Owner(), nullptr);
            to.Reserve(Owner(), nullptr);
            phase = 0;
            return;
        }
        eFsm& machine = MachineOf(actor);
        // Finish is still due on this way out, so both claims are released and the chain is
        // stopped.
        if (from.IsEmpty() || machine.CurrentStateHas(eTag("board")))
            return Fail();
        eItem* item = from.GetItem();
        // Without a take-out state (a hand-only kind) no chain opens.
        const eTag mount = StatesOf(item->GetStuff()).mount;
        const bool chained = !mount.IsEmpty();
        if (!machine.Request(Fsm::KindAction, mount, chained ? Fsm::ChainStart : Fsm::ChainInside,
                             chained ? "mount" : Fsm::kNoChain))
            return;
        finishDue = false;
        from.Unreserve(Owner());
        to.Unreserve(Owner());
        // The holder changes before HoldName is asked, so the switch goes to the state of the item
        // just taken.
        item->SetHolder(right);
        machine.Request(Fsm::KindSwitch, HoldName(actor), chained ? Fsm::ChainEnd : Fsm::ChainInside,
                        chained ? "mount" : Fsm::kNoChain);
        Done();
        // Only presence counts here: even the text "0" starts the lock, unlike "put_by_fsm", whose
        // text is read.
        if (GetParameter("lock_item_change"))
            if (eActor* soldier = ActorOrNull(); soldier && soldier->GetBrain())
                soldier->GetBrain()->handItemLock.Start(20000);
    }
    void OnStateEvent(eStateEvent& event) override
    {
        // The hand grips: the item shows in it before the holder takes it.
        if (event.code != 0)
            return;
        if (eHolder* right = GetRightHandHolder(actor))
            if (eItem* item = from.GetItem())
                right->Show(item, true);
    }
    void Finish() override
    {
        from.Unreserve(Owner());
        to.Unreserve(Owner());
        MachineOf(actor).StopChain("mount");
    }
};

// The first child puts the right item away and brings the left one over; phase 2 then puts that
// one away as well, so both hands end empty.
class eOperation_FreeHands final : public eOperationOf<eOperation_FreeHands, true, true>
{
public:
    const char* GetName() const override { return "FreeHands"; }
    void Step() override
    {
        if (phase == 1) {
            StartChild("PutFromRight", {}, {});
            phase = 2;
            return;
        }
        if (Holds(GetRightHandHolder(actor)))
            StartChild("_PutFromRight", {}, {});
        Done();
    }
};

// ---- drop

class eOperation__DropFromHand final : public eOperationOf<eOperation__DropFromHand, true, false>
{
public:
    const char* GetName() const override { return "_DropFromHand"; }
    // Phase 1 claims, phase 2 waits for "ground-drop" and sets the item down, phase 0 closes the
    // chain. It expects a caller that has already checked from, as DropFromHand does.
    void Step() override
    {
        if (phase == 1) {
            finishDue = true;
            from.Reserve(Owner(), nullptr);
            phase = 2;
            return;
        }
        eFsm& machine = MachineOf(actor);
        if (phase == 2) {
            if (from.IsEmpty())
                return Fail();
            if (!machine.Request(Fsm::KindAction, eTag("ground-drop"), Fsm::ChainStart, "drop"))
                return;
            const bool hand = from.IsHand();
            // Set before the early returns below, so each of them still reaches the closing step,
            // which frees the claim and ends the chain.
            phase = 0;
            // What can have no world entity stays in the hand.
            if (!from.GetItem()->CanHaveEntity())
                return;
            eGameEntity* entity = from.GetItem()->ExtractEntity(actor);
            if (!entity)
                return;
            entity->SetFogMark(actor->GetFogMark());
            entity->LatchFogMark();
            // An entity still linked to a place is only unlinked and sent message 39; it is not
            // moved to the hand bone.
            if (entity->IsLinked()) {
                entity->GetPlaceLink().Unlink();
                entity->SendMessage(39);
                return;
            }
            eSkeleton* skeleton = actor->GetSkeleton();
            // Without a skeleton or the bone the entity keeps the transform it has.
            if (eBone* bone = skeleton ? skeleton->FindBone(eTag(hand ? "right_hand" : "left_hand")) : nullptr) {
                const Matrix34& at = bone->GetWorldMatrix();
                const Vector3 position = at.T, facing = at.X;
                entity->SetTransform(&position, &facing);
            }
            return;
        }
        finishDue = false;
        from.Unreserve(Owner());
        // If the item could not leave the hand, this asks for that item's own hold state again,
        // not for "hold-nothing".
        machine.Request(Fsm::KindSwitch, HoldName(actor), Fsm::ChainEnd, "drop");
        Done();
    }
    void Finish() override
    {
        from.Unreserve(Owner());
        MachineOf(actor).StopChain("drop");
    }
};

class eOperation_DropFromHand final : public eOperationOf<eOperation_DropFromHand, true, true>
{
public:
    const char* GetName() const override { return "DropFromHand"; }
    void Step() override
    {
        if (phase == 1) {
            if (from.IsEmpty() || from.IsReserved())
                return Fail();
            // An actor that is dead or down cannot play the drop, so its item is put on the ground
            // directly, with no state request.
            if (InAction(actor)) {
                StartChild("_DropFromHand", from, to);
                phase = 0;
                return;
            }
            DropItem(*from.GetItem(), actor, false);
            return Done();
        }
        // After the right item is dropped, one left in the left hand moves over. If the left item
        // was the one dropped, nothing more happens.
        if (Holds(GetLeftHandHolder(actor)) && !Holds(GetRightHandHolder(actor)))
            StartChild("SwapHands", {}, {});
        Done();
    }
};

class eOperation_DropToGround final : public eOperationOf<eOperation_DropToGround, false, false>
{
public:
    const char* GetName() const override { return "DropToGround"; }
    void Step() override
    {
        if (from.IsEmpty() || from.IsReserved())
            return Fail();
        // A hand needs the soldier's drop states; an item elsewhere goes to the ground within this
        // Step.
        if (from.IsHand())
            StartChild("DropFromHand", from, {});
        else
            DropItem(*from.GetItem(), actor, false);
        Done();
    }
};

// ---- pick up

class eOperation_PickupToRight final : public eOperationOf<eOperation_PickupToRight, true, true>
{
public:
    const char* GetName() const override { return "PickupToRight"; }
    // Phase 1 checks weight and room and clears the hands, phase 2 claims the entity for this
    // picker, phase 0 waits for the machine. The item goes into the box first, and only then is a
    // matching one put into a holder.
    void Step() override
    {
        eGameEntity* entity = from.GetEntity();
        if (phase == 1) {
            if (from.IsEmpty() || !entity)
                return Fail();
            if (Swimming(actor)) {
                Actor::RaiseTalkEvent(actor, 17, 0);
                return Fail();
            }
            // Counts what is carried, the entity and what the entity itself carries: 80 + 25 + 10
            // = 115 is refused, while exactly 110 passes. An entity with the "human" prop is
            // exempt.
            if (!HasProp(entity, "human") &&
                actor->GetInventoryMass() + entity->GetOwnMass() + entity->GetInventoryMass() > 110.0f) {
                Actor::RaiseTalkEvent(actor, 21, 0);
                return Fail();
            }
            eBox* box = GetBox(actor);
            // Asked before the hands are cleared, so a full box does not make the soldier put his
            // things away for nothing.
            if (!box || box->FindPlace(*from.GetItem(), nullptr, true) == 0) {
                Actor::RaiseTalkEvent(actor, 22, 0);
                return Fail();
            }
            StartChild("PrepareForItem", from, {});
            phase = 2;
            return;
        }
        eFsm& machine = MachineOf(actor);
        if (phase == 2) {
            // The claim stands last in the condition, so an item already gone or reserved does not
            // get a picker.
            if (from.IsEmpty() || from.IsReserved() || !Entity::eStuffExtender::ClaimPicker(*entity, *actor)) {
                Core::LogWarning("eInventoryOperationsStd", __LINE__,
                                 Core::format("Actor %s cannot pickup entity %s") % eEntity::GetDebugName(actor) %
                                     eEntity::GetDebugName(entity));
                return Fail();
            }
            // Due only once the claim has succeeded; set earlier, a failure would let Finish clear
            // another actor's claim.
            finishDue = true;
            TellHandler(actor, 41, from.GetItem()->GetStuff());
            phase = 0;
            return;
        }
        if (from.IsEmpty()) {
            // The item went while the pick was being waited for; the switch closes the chain and
            // returns to what the right hand holds.
            machine.Request(Fsm::KindSwitch, HoldName(actor), Fsm::ChainEnd, "pick");
            return Fail();
        }
        eItem* item = from.GetItem();
        if (!machine.Request(Fsm::KindAction, StatesOf(item->GetStuff()).pick, Fsm::ChainStart, "pick"))
            return;
        finishDue = false;
        Entity::eStuffExtender::ClearPicker(*entity);
        entity->StopSimulation();
        // Copied along with the hand-only flag because the item itself is not looked at again once
        // PutBack has taken it.
        const eTags tags = item->GetStuff()->allTags;
        const bool handOnly = IsHandOnly(item);
        eBox* box = GetBox(actor);
        // The room is searched for again, since the box may have changed since phase 1; without
        // any, the item is not put in, but the chain is closed all the same.
        if (box && box->FindPlace(*item, nullptr, true) > 0) {
            box->ApplyRearrangement();
            eLocation::AtBox(box).PutBack(item);
            AutoEquip(tags);
            if (handOnly)
                DropUnheld(*box, tags);
        }
        machine.Request(Fsm::KindSwitch, HoldName(actor), Fsm::ChainEnd, "pick");
        // Clearing the hands may have moved a weapon to the left; if nothing was taken into the
        // right, it comes back.
        if (Holds(GetLeftHandHolder(actor)) && !Holds(GetRightHandHolder(actor)))
            StartChild("SwapHands", {}, {});
        Done();
    }
    void Finish() override
    {
        if (eGameEntity* entity = from.GetEntity())
            Entity::eStuffExtender::ClearPicker(*entity);
        MachineOf(actor).StopChain("pick");
    }

private:
    // "head" is tested before "body"; "ammo" and "bandage" stay in the box, and everything else is
    // meant for the right hand. A holder in use or claimed is left as it is.
    void AutoEquip(const eTags& tags)
    {
        eHolder* holder = nullptr;
        if (tags.Contains(eTag("head")))
            holder = GetHolder(actor, eTag("head"));
        else if (tags.Contains(eTag("body")))
            holder = GetHolder(actor, eTag("body"));
        else if (!tags.Contains(eTag("ammo")) && !tags.Contains(eTag("bandage")))
            holder = GetRightHandHolder(actor);
        if (!holder || holder->IsReserved() || holder->GetItem())
            return;
        eLocation walk = eLocation::AtBox(GetBox(actor));
        // Looks for a box item by tags, not for the picked item itself, so an equal one that was
        // there before may be the one equipped.
        if (walk.NextMatchingCell(tags))
            if (eItem* found = walk.GetItem())
                found->SetHolder(holder);
    }
    // A hand-only item that no hand took goes back to the ground.
    void DropUnheld(eBox& box, const eTags& tags)
    {
        // Walks a copy of the list, because dropping an item changes the box's own.
        for (eItem* item : std::vector<eItem*>(box.Items()))
            if (IsHandOnly(item) && !item->IsUsed() && item->GetStuff()->allTags.ContainsAll(tags))
                DropItem(*item, actor, true);
    }
};

// ---- use, hand over, unmount

class eOperation_UseItem final : public eOperationOf<eOperation_UseItem, false, true>
{
public:
    const char* GetName() const override { return "UseItem"; }
    // Tries the uses in a fixed order: ammo is loaded, then for a human bandage or skin becomes an
    // order, armour goes to its holder, and anything with a world entity goes to the right hand.
    // What is left is fitted to a weapon place.
    void Step() override
    {
        // Set first, so each branch can simply return; a later Fail only adds the failure, and a
        // child started below is still waited for.
        Done();
        eActor* user = eActor::Cast(from.GetEntity());
        if (!user || from.IsEmpty())
            return Fail();
        eItem* item = from.GetItem();
        const eStuff* stuff = item->GetStuff();
        if (StuffHasTag(stuff, "ammo")) {
            if (!user->GetWeaponry().LoadAmmo(*user, from))
                Fail();
            return;
        }
        if (HasProp(user, "human")) {
            if (StuffHasTag(stuff, "bandage") || StuffHasTag(stuff, "skin")) {
                if (user->GetBrain())
                    user->GetBrain()->Reset(0x485);
                eActor::OrderMode mode;
                mode.flags = 1;
                const eInventoryServices& services = InventoryServices();
                // A skin needs the putOnOrder service; if none is set the order stays null and the
                // use fails.
                eOrder* order = StuffHasTag(stuff, "bandage") ? eOrder::CreateByName("eHeal")
                                : services.putOnOrder         ? services.putOnOrder(from)
                                                              : nullptr;
                if (!order)
                    return Fail();
                user->AddOrder(order, mode);
                return;
            }
            for (const char* armour : {"head", "body"})
                if (StuffHasTag(stuff, armour)) {
                    eHolder* holder = GetHolder(user, eTag(armour));
                    // Armour already worn is not replaced: the use fails and the item stays where
                    // it is.
                    if (!holder || holder->IsReserved() || holder->GetItem())
                        return Fail();
                    item->SetHolder(holder);
                    return;
                }
            if (!stuff->entityName.empty()) {
                StartChild("TakeToRight", from, {});
                return;
            }
        }
        // The item is moved whole into the holder below, so a stack of two or more is refused.
        if (item->GetAmount() != 1)
            return Fail();
        for (const Actor::Weapon::ePlace* place : user->GetWeaponry().GetPlaces()) {
            eHolder* holder = GetPlaceHolder(user, place->GetName());
            // The item must have every tag of the mask: a mask of a and b takes an item tagged a,
            // b and c, but not one with only a. A place without a mask is passed over.
            if (!holder || holder->mask.IsEmpty() || !stuff->allTags.ContainsAll(holder->mask) || holder->IsReserved())
                continue;
            if (eItem* used = holder->GetItem())
                used->ShowInBox();
            // Still filled means the old item could not go to the box, so the new one is not
            // forced in.
            if (holder->GetItem())
                return Fail();
            item->SetHolder(holder);
            return;
        }
        Fail();
    }
};

// Hands go through child operations because they need the soldier's states; items in other holders
// are dropped or returned to the box within this Step.
class eOperation_Unmount final : public eOperationOf<eOperation_Unmount, false, false>
{
public:
    const char* GetName() const override { return "Unmount"; }
    void Step() override
    {
        if (from.IsEmpty())
            return Fail();
        if (from.IsRightHand())
            StartChild("PutFromRight", {}, {});
        else if (from.IsLeftHand())
            StartChild("PutFromLeft", {}, {});
        else if (IsHandOnly(from.GetItem()))
            DropFromLocation(from);
        else
            from.GetItem()->ShowInBox();
        Done();
    }
};

// Phase 1 frees the item from its holder when it is in use and goes to another entity; phase 2
// makes the move, from the ground if the item was dropped on the way.
class eOperation_Xchange final : public eOperationOf<eOperation_Xchange, false, false>
{
public:
    const char* GetName() const override { return "Xchange"; }
    void Step() override
    {
        if (phase == 1) {
            if (from.IsEmpty() || from.IsReserved())
                return Fail();
            eItem* item = from.GetItem();
            // Set ahead of the branches, so whichever one is taken, phase 2 follows once any child
            // has ended.
            phase = 2;
            if (from.GetEntity() == to.GetEntity() || !item->IsUsed())
                return;
            // A holder that is dead or down plays no states, so the hand is emptied here at once.
            if (from.IsHand() && !InAction(from.GetEntity())) {
                if (IsHandOnly(item))
                    m_remembered = DropFromLocation(from);
                else
                    item->ShowInBox();
            } else if (from.IsHand()) {
                // A weapon in the hand has no world entity yet: the one the
                // drop will show is made now, hidden until then, so that it
                // is the one remembered.
                eGameEntity* lying = item->GetWorldEntity();
                if (!lying)
                    if ((lying = item->GetEntity(from.GetEntity())))
                        lying->SetInactive(true);
                m_remembered = lying;
                StartChild("DropToGround", from, {});
            } else {
                StartChild("Unmount", from, {});
            }
            return;
        }
        // The old location no longer has a dropped item, so from is pointed at the entity lying on
        // the ground. With nothing remembered, from is used as it stands.
        if (eGameEntity* lying = m_remembered.Get())
            from = eLocation::AtEntity(lying);
        if (from.IsUsable() && IsHandOnly(from.GetItem()) && to.IsInBox())
            return HandOver();
        if (from.IsEmpty())
            return Fail();
        // What the first phase could not free from its holder (a hand item
        // that can lie nowhere stays in the hand) stays there: moved, it
        // would lie in the other inventory still used by this one's holder.
        if (from.GetEntity() != to.GetEntity() && from.GetItem()->IsUsed())
            return Fail();
        // Copied before the move, after which from may no longer lead to the item.
        const eTags tags = from.GetItem()->GetStuff()->allTags;
        MoveItem(from, to);
        Done();
        if (!to.IsInBox())
            return;
        // Body and head items are put to use by the receiver straight away; others only if the
        // "taake" parameter has a value.
        if (!tags.Contains(eTag("body")) && !tags.Contains(eTag("head")) && !GetParameter("taake"))
            return;
        eLocation found = eLocation::AtBox(to.GetBox());
        if (!found.NextMatchingItem(tags))
            return;
        // Submitted as a request of its own for the receiving entity, not as a child, so this
        // operation ends without waiting for it; the id is not kept.
        eOperationRequest use("UseItem");
        use.from = found;
        use.actor = to.GetEntity();
        int id = -1;
        use.Submit(id);
    }

private:
    // A hand-only item reaches another soldier by a drop at his feet and his pick-up.
    void HandOver()
    {
        eGameEntity* receiver = to.GetEntity();
        if (!HasProp(receiver, "human"))
            return Fail(); // never into a box
        eItem* item = from.GetItem();
        eGameEntity* dropped = nullptr;
        // Hands over one unit of a stack. From 3, one is split off and 2 stay; if it cannot be
        // dropped, 2 + 1 = 3 is restored and the unit deleted.
        if (item->GetAmount() > 1) {
            eItem* unit = item->Split(1);
            // The entity is asked for first, so a unit that can have none is not sent to DropItem.
            dropped = unit->GetEntity(receiver) ? DropItem(*unit, receiver, true) : nullptr;
            if (!dropped) {
                item->SetAmount(item->GetAmount() + unit->GetAmount());
                delete unit;
                return Fail();
            }
        } else {
            dropped = DropItem(*item, receiver, true);
        }
        if (!dropped)
            return Fail();
        eOperationRequest pickup("PickupToRight");
        pickup.from = eLocation::AtEntity(dropped);
        // The receiver picks the item up through his own queue, so his weight, room and hand
        // checks apply; this operation does not learn the outcome.
        pickup.actor = receiver;
        int id = -1;
        pickup.Submit(id);
        Done();
    }

    // Saved and restored through these two, so a game saved during the drop still finds the lying
    // item in phase 2.
    eGameEntity* GetKeptEntity() const override { return m_remembered.Get(); }
    void SetKeptEntity(eGameEntity* entity) override { m_remembered = entity; }

    SoftLink<eGameEntity> m_remembered;
};

// These objects serve as prototypes, giving the name and making new instances through New. The
// registry stores their addresses, so they have static lifetime.
eOperation_UseItem g_useItem;
eOperation_Xchange g_xchange;
eOperation_Unmount g_unmount;
eOperation_PutFromRight g_putFromRight;
eOperation__PutFromRight g_putFromRightStep;
eOperation_PutFromLeft g_putFromLeft;
eOperation_UnmountRight g_unmountRight;
eOperation_SwapHands g_swapHands;
eOperation_TakeToRight g_takeToRight;
eOperation_PrepareForItem g_prepareForItem;
eOperation_FreeHands g_freeHands;
eOperation__DropFromHand g_dropFromHandStep;
eOperation_DropFromHand g_dropFromHand;
eOperation_DropToGround g_dropToGround;
eOperation_PickupToRight g_pickupToRight;

// The record is kept beside its prototype because the registry links through the record itself,
// which therefore must not move while registered.
struct eCatalogueEntry
{
    eOperationRegistration record;
    eOperation* prototype;
};

// A new operation class also needs an entry here; without one, Create returns null for its name
// and saved games naming it do not load.
eCatalogueEntry g_catalogue[] = {
    {{}, &g_useItem},       {{}, &g_xchange},          {{}, &g_unmount},       {{}, &g_putFromRight},
    {{}, &g_putFromRightStep}, {{}, &g_putFromLeft},   {{}, &g_unmountRight},  {{}, &g_swapHands},
    {{}, &g_takeToRight},   {{}, &g_prepareForItem},   {{}, &g_freeHands},     {{}, &g_dropFromHandStep},
    {{}, &g_dropFromHand},  {{}, &g_dropToGround},     {{}, &g_pickupToRight},
};

} // namespace

void RegisterOperations()
{
    // Calling this again adds no duplicates, since a record already in the list is only refreshed.
    for (eCatalogueEntry& entry : g_catalogue)
        RegisterOperation(entry.record, entry.prototype->GetName(), entry.prototype);
    RegisterOperationKeywords();
}

void ReleaseOperations()
{
    ReleaseOperationKeywords();
    // Unlinks the records but leaves the prototypes alone, so RegisterOperations can fill the
    // registry again.
    ResetOperationRegistry();
}

} // namespace Inventory
