// Items: serials, splitting and merging, fillings, their world entities
// (kept, destroyed, gone while in a box and a holder) and dropping.
#include "InventoryTestSupport.h"

#include "animation/eBone.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"

#include <cmath>

using namespace InventoryTest;
using Inventory::eBox;
using Inventory::eCell;
using Inventory::eItem;

namespace {

class Items : public eInventoryFixture
{
protected:
    // Spawns a copy of the named definition at (10, 10, 0). The cast holds only for a name that
    // belongs to a game entity's definition. The caller keeps the returned reference for as long
    // as it looks at the entity.
    eRefPtr<eGameEntity> ItemEntity(const char* name)
    {
        return Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity(name)), Vector3(10, 10, 0));
    }
};

} // namespace

TEST_F(Items, SerialsCountUpAndSplitGivesANewOne)
{
    // Declarators are initialised from left to right, so a is made before b and their serials are
    // neighbours. The split part is made later still: 2 of the 5 units go to it and 3 stay.
    std::unique_ptr<eItem> a(Item("shell", 5)), b(Item("shell", 1));
    EXPECT_EQ(b->GetSerial(), a->GetSerial() + 1);
    std::unique_ptr<eItem> part(a->Split(2));
    EXPECT_EQ(a->GetAmount(), 3);
    EXPECT_EQ(part->GetAmount(), 2);
    EXPECT_EQ(part->GetStuff(), a->GetStuff());
    EXPECT_GT(part->GetSerial(), b->GetSerial());
}

TEST_F(Items, CanMergeWithAnEmptyItemButNotWhenEitherIsUsed)
{
    std::unique_ptr<eItem> a(Item("shell", 5)), empty(Item("shell", 0)), brick(Item("brick", 1));
    EXPECT_TRUE(a->CanMergeWith(*empty));
    EXPECT_TRUE(a->CanMergeWith(*std::unique_ptr<eItem>(Item("shell", 2))));
    EXPECT_FALSE(a->CanMergeWith(*brick));
    Inventory::eHolderGeneric user;
    // The loan is taken back at the end of the test because user is destroyed before the items
    // declared above it; the item would otherwise still point at a holder that is gone.
    empty->LendHolder(&user);
    EXPECT_FALSE(a->CanMergeWith(*empty));
    EXPECT_FALSE(empty->CanMergeWith(*a));
    empty->LendHolder(nullptr);
}

TEST_F(Items, SetFillingIsClippedToTheMaximumAndRefusesAWrongKind)
{
    TestSupport::LogCapture log;
    std::unique_ptr<eItem> flask(Item("flask", 1));
    // The flask holds 10 at most, so 12 is stored as 10. The oil that follows is refused whole:
    // both the kind and the amount of the water stay as they were.
    flask->SetFilling(Kind("water"), 12);
    EXPECT_EQ(flask->GetFillingAmount(), 10);
    EXPECT_TRUE(log.Contains("Inventory Item filling: Filling amount too much, was clipped"));
    flask->SetFilling(Kind("oil"), 3);
    EXPECT_TRUE(log.Contains("Inventory Item filling: wrong filling stuff"));
    EXPECT_EQ(flask->GetFillingStuff(), Kind("water"));
    EXPECT_EQ(flask->GetFillingAmount(), 10);
    eItem nothing{eStuffObject()};
    nothing.SetFilling(Kind("water"), 1);
    EXPECT_TRUE(log.Contains("Inventory Item filling: failed, item has no stuff"));
}

TEST_F(Items, ADestroyedWorldEntityTakesTheItemOutOfItsBoxAndHolderAtOnce)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    eBox& box = *Manage(*soldier, 4, 4, 10).box;
    Inventory::eHolder& hand = AddHolder(*soldier, "hand_left");
    eItem* canteen = Item("canteen", 1);
    box.Append(canteen, {0, 0});
    canteen->SetHolder(&hand);
    eGameEntity* entity = canteen->GetWorldEntity();
    ASSERT_NE(entity, nullptr) << "a hand shows its item's world entity";
    ASSERT_EQ(hand.GetItem(), canteen);
    // The canteen is not touched from here on: with no location naming it, the item dies together
    // with its entity.
    Destroy(*entity);
    EXPECT_EQ(Layout(box), "");
    EXPECT_EQ(hand.GetItem(), nullptr);
    EXPECT_EQ(entity->ReceiverCount(), 0u);
    // The hand and the box stay usable.
    eItem* next = Item("canteen", 1);
    box.Append(next, {0, 0});
    next->SetHolder(&hand);
    EXPECT_EQ(hand.GetItem(), next);
}

TEST_F(Items, KeepEntityKeepsItHiddenWhenPutAwayOthersLoseIt)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    eBox& box = *Manage(*soldier, 4, 4, 10).box;
    for (const char* kind : {"keeper", "canteen"}) {
        // Both kinds get an entity of the same definition, so the different outcome comes from the
        // item's kind alone. The local reference keeps the entity readable after the item has
        // given it up.
        eRefPtr<eGameEntity> entity = ItemEntity("canteen");
        eItem* item = new eItem(eStuffObject(Kind(kind), 1), entity.Get());
        box.PutAt(item, {2, 2}, 1);
        if (std::string(kind) == "keeper") {
            EXPECT_EQ(item->GetWorldEntity(), entity.Get());
            EXPECT_TRUE(entity->IsInactive()) << "hidden";
        } else {
            EXPECT_EQ(item->GetWorldEntity(), nullptr);
        }
        // TakeAt hands the item to the caller, who deletes it. The cell is then free for the
        // second kind.
        delete box.TakeAt({2, 2}, 1);
    }
}

// An item whose kind names no world entity cannot lie on the ground: a drop
// leaves it in the box instead of taking it out to nobody.
TEST_F(Items, AnItemThatCanHaveNoWorldEntityIsNotDropped)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    eBox& box = *Manage(*soldier, 4, 4, 10).box;
    eItem* grenade = Item("grenade", 1);
    box.Append(grenade, {1, 1});
    EXPECT_EQ(Inventory::DropItem(*grenade, soldier.Get(), true), nullptr);
    EXPECT_EQ(grenade->GetBox(), &box);
    EXPECT_EQ(Units(box, "grenade"), 1);
}

TEST_F(Items, ADropNearTheRightHandLandsWithinThreeUnitsThroughTwoTaggedDraws)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    eBox& box = *Manage(*soldier, 4, 4, 10).box;
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    for (int i = 0; i < 20; ++i) {
        eItem* item = Item("canteen", 1);
        box.Append(item, {0, 0});
        // The position before the drop is where the first tag of the drop will stand, so the two
        // draws are found at ring and ring + 1.
        const int ring = XRndTagRing::Position();
        eGameEntity* dropped = Inventory::DropItem(*item, soldier.Get(), false);
        ASSERT_NE(dropped, nullptr);
        EXPECT_EQ(Layout(box), "") << "the item left the box";
        ASSERT_EQ(XRndTagRing::Position(), ring + 2);
        EXPECT_STREQ(XRndTagRing::Entry(ring), "rnd:intv.dri");
        EXPECT_STREQ(XRndTagRing::Entry(ring + 1), "rnd:intv.dri");
        const Vector3 hand = soldier->GetSkeleton()->FindBone(eTag("right_hand"))->GetWorldPosition();
        const Vector3 at = dropped->GetPosition();
        // The distance is measured in the ground plane only. The offset is random, hence the
        // twenty drops instead of one.
        EXPECT_LE(std::hypot(at.x - hand.x, at.y - hand.y), 3.0f);
        // The drop took the item out of the box, so the test has to delete it before the next
        // round appends a new one at the same cell.
        delete item;
    }
    XRnd::SetCurrent(previous);
}
