// Holders: made by type name, hands that hang items at their bones (a
// weapon excepted), the hand bones checked when the owner has loaded,
// armour coverage and the occupied weapon place.
#include "InventoryTestSupport.h"

#include "data/eSDLReader.h"
#include "entity/physics/ePlacement.h"
#include "units/weapons/eWeaponry.h"

using namespace InventoryTest;
using Inventory::eBox;
using Inventory::eHolder;
using Inventory::eItem;

namespace {

class Holders : public eInventoryFixture
{
protected:
    void Read(eHolder& holder, const std::string& text)
    {
        Put("/t/holder", text);
        eSDLReader reader(std::string("/t/holder"));
        holder.LoadBlocks(reader);
    }
    eItem* InBox(eGameEntity& owner, const char* kind, int x, int y)
    {
        eItem* item = Item(kind, 1);
        Managers()[&owner]->box->Append(item, {int8_t(x), int8_t(y)});
        return item;
    }
};

} // namespace

TEST_F(Holders, ArmourCoverageLendsItsValuesOnlyForAnArmourOnACoveredVolume)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    Manage(*soldier, 6, 6, 10);
    eHolder& vest = AddHolder(*soldier, "armor", "vest");
    Read(vest, "{Volumes \"chest\" \"belly\"} {PierceAbsorb 0.4} {HeatDamping 0.25} {Mask \"armor\"}");
    const eTag chest("chest"), head("head");
    EXPECT_FLOAT_EQ(Inventory::GetArmorPierceAbsorb(soldier.Get(), chest), 0.0f) << "nothing worn";
    EXPECT_FLOAT_EQ(Inventory::GetArmorHeatDamping(soldier.Get(), chest), 1.0f);
    eItem* plate = InBox(*soldier, "plate", 0, 0);
    plate->SetHolder(&vest);
    EXPECT_FLOAT_EQ(Inventory::GetArmorPierceAbsorb(soldier.Get(), chest), 0.4f);
    EXPECT_FLOAT_EQ(Inventory::GetArmorHeatDamping(soldier.Get(), chest), 0.25f);
    EXPECT_FLOAT_EQ(Inventory::GetArmorPierceAbsorb(soldier.Get(), head), 0.0f);
    EXPECT_FLOAT_EQ(Inventory::GetArmorHeatDamping(soldier.Get(), head), 1.0f);
    plate->SetHolder(nullptr);
    eItem* sheet = InBox(*soldier, "sheet", 2, 0);
    sheet->SetHolder(&vest);
    EXPECT_FLOAT_EQ(Inventory::GetArmorPierceAbsorb(soldier.Get(), chest), 0.0f) << "not tagged armor";
    EXPECT_FLOAT_EQ(Inventory::GetArmorHeatDamping(soldier.Get(), chest), 1.0f);
    EXPECT_TRUE(vest.mask.Contains(eTag("armor")));

    // A copy takes the armour's values, not its owner or item.
    eRefPtr<eHolder> copy = eRefPtr<eHolder>::Adopt(static_cast<eHolder*>(vest.CreateEmpty()));
    copy->CopyFrom(vest, 0);
    const auto* armour = dynamic_cast<const Inventory::eHolderArmor*>(copy.Get());
    ASSERT_NE(armour, nullptr);
    EXPECT_FLOAT_EQ(armour->pierceAbsorb, 0.4f);
    EXPECT_TRUE(armour->volumes.Contains(eTag("belly")));
    EXPECT_EQ(copy->GetOwner(), nullptr);
    EXPECT_EQ(copy->GetItem(), nullptr);
}

TEST_F(Holders, ARifleInTheRightHandIsNotLinkedAtTheBoneACanteenIs)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    Manage(*soldier, 6, 6, 10);
    eHolder& hand = AddHolder(*soldier, "hand_right");
    eItem* rifle = InBox(*soldier, "rifle", 0, 0);
    rifle->SetHolder(&hand);
    EXPECT_EQ(hand.GetItem(), rifle);
    EXPECT_EQ(rifle->GetWorldEntity(), nullptr) << "a weapon goes to the hand weapon place, not the bone";
    rifle->SetHolder(nullptr);
    EXPECT_EQ(hand.GetItem(), nullptr);

    eItem* canteen = InBox(*soldier, "canteen", 0, 1);
    canteen->SetHolder(&hand);
    eGameEntity* entity = canteen->GetWorldEntity();
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetCarrier(), soldier.Get());
    ASSERT_NE(entity->GetPlaceLink().GetBone(), nullptr);
    EXPECT_EQ(entity->GetPlaceLink().GetBone()->GetNameTag(), eTag("right_hand"));
    canteen->ShowInBox();
    EXPECT_EQ(canteen->GetWorldEntity(), nullptr) << "put back, its entity goes";
    EXPECT_EQ(hand.GetItem(), nullptr);
}

TEST_F(Holders, ARightHandReleasedWhileTheLeftHoldsSomethingSwapsHands)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    Manage(*soldier, 6, 6, 10);
    eHolder& right = AddHolder(*soldier, "hand_right");
    eHolder& left = AddHolder(*soldier, "hand_left");
    eItem* grenade = InBox(*soldier, "grenade", 0, 0);
    eItem* canteen = InBox(*soldier, "canteen", 1, 0);
    canteen->SetHolder(&right);
    grenade->SetHolder(&left);
    Submitted().clear();
    canteen->SetHolder(nullptr);
    EXPECT_TRUE(Submitted().empty()) << "put away by its own choice";
    canteen->SetHolder(&right);
    // The hand loses its item when the item's entity is destroyed.
    Destroy(*canteen->GetWorldEntity());
    EXPECT_EQ(right.GetItem(), nullptr);
    ASSERT_EQ(Submitted().size(), 1u);
    EXPECT_EQ(Submitted()[0].name, "SwapHands");
    EXPECT_EQ(Submitted()[0].actor, soldier.Get());
}

TEST_F(Holders, UnknownTypesAndMissingHandBonesStopTheLoadNamingTheDefinition)
{
    EXPECT_FATAL(Inventory::CreateHolder("pocket"), "unknown holder type");
    eRefPtr<eHolder> made = eRefPtr<eHolder>::Adopt(Inventory::CreateHolder("HAND_RIGHT"));
    EXPECT_STREQ(made->GetTypeName(), "hand_right");

    eGameEntity* handless = Define("handless", "{actor {Skeleton {Bone \"root\"}} {Props \"human\"}}");
    eRefPtr<eGameEntity> owner = Spawn(*handless, Vector3(0, 0, 0));
    Manage(*owner, 2, 2, 1);
    eHolder& right = AddHolder(*owner, "hand_right");
    EXPECT_FATAL(right.Refresh(), "Holder bone not found \"right_hand\" (handless)");
    eHolder& left = AddHolder(*owner, "hand_left");
    EXPECT_FATAL(left.Refresh(), "Holder bone not found \"left_hand\" (handless)");
}

TEST_F(Holders, AnOccupiedWeaponPlaceLeavesTheNewItemUnused)
{
    static eItem* installed = nullptr;
    installed = nullptr;
    Inventory::InventoryServices().placeItem = [](eGameEntity&, const eTag&) { return installed; };
    eRefPtr<eGameEntity> soldier = Soldier();
    Manage(*soldier, 6, 6, 10);
    eHolder& gun = AddHolder(*soldier, "weapon", "main");
    eItem* first = InBox(*soldier, "rifle", 0, 0);
    first->SetHolder(&gun);
    EXPECT_EQ(gun.GetItem(), first);
    installed = first;
    eItem* second = InBox(*soldier, "rifle", 0, 1);
    TestSupport::LogCapture log;
    second->SetHolder(&gun);
    EXPECT_TRUE(log.Contains("HolderWeapon: set user \"main\" for"));
    EXPECT_TRUE(log.Contains("ignored, already used by"));
    EXPECT_FALSE(second->IsUsed());
    EXPECT_EQ(gun.GetItem(), first);
    installed = nullptr;
}

// The hand and the weapon holders put their weapons into the weaponry's
// places and take them out again, whichever way the item leaves.
TEST_F(Holders, WeaponsInTheHandAndInWeaponHoldersAreThePlacesWeapons)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    auto* weaponry = new Actor::Weapon::eWeaponry();
    weaponry->AddPlace(eTag("hand")).linkBone = eTag("right_hand");
    weaponry->AddPlace(eTag("main")).linkBone = eTag("chest");
    static_cast<eActor&>(*soldier).SetWeaponry(weaponry);
    Manage(*soldier, 6, 6, 10);
    eHolder& right = AddHolder(*soldier, "hand_right");
    eHolder& gun = AddHolder(*soldier, "weapon", "main");
    const Actor::Weapon::ePlace& hand = *weaponry->GetPlaces()[0];
    const auto item = [&](const char* place) { return weaponry->PlaceItem(eTag(place)); };
    const auto shown = [&] { return (hand.GetState() & Actor::Weapon::ePlace::StateLinked) != 0; };

    eItem* rifle = InBox(*soldier, "rifle", 0, 0);
    rifle->SetHolder(&right);
    EXPECT_EQ(item("hand"), rifle);
    EXPECT_TRUE(shown());
    EXPECT_EQ(rifle->GetWorldEntity(), nullptr) << "a weapon hangs at no bone";
    right.Show(rifle, false);
    EXPECT_FALSE(shown());
    right.Show(rifle, true);
    EXPECT_TRUE(shown());
    rifle->SetHolder(nullptr);
    EXPECT_EQ(item("hand"), nullptr);
    EXPECT_FALSE(shown());

    eItem* first = InBox(*soldier, "rifle", 0, 1);
    first->SetHolder(&gun);
    EXPECT_EQ(item("main"), first);
    eItem* second = InBox(*soldier, "rifle", 0, 2);
    TestSupport::LogCapture log;
    second->SetHolder(&gun);
    EXPECT_TRUE(log.Contains("HolderWeapon: set user \"main\" for"));
    EXPECT_FALSE(second->IsUsed());
    EXPECT_EQ(item("main"), first);
    EXPECT_EQ(gun.GetItem(), first);
    // The holder let go of by the item's end (its world entity destroyed).
    gun.Release(first);
    EXPECT_EQ(item("main"), nullptr);
    // Put in again, the item taken out of the box with the rest.
    first->SetHolder(nullptr);
    first->SetHolder(&gun);
    rifle->SetHolder(&right);
    ASSERT_EQ(item("main"), first);
    ASSERT_EQ(item("hand"), rifle);
    Managers()[soldier.Get()]->box->ReleaseAll();
    EXPECT_EQ(item("main"), nullptr);
    EXPECT_EQ(item("hand"), nullptr);
    // A copied weaponry starts with empty places; the holders fill a new
    // weaponry's places when they are refreshed.
    eItem* held = InBox(*soldier, "rifle", 0, 0);
    eItem* mounted = InBox(*soldier, "rifle", 0, 1);
    held->SetHolder(&right);
    mounted->SetHolder(&gun);
    Actor::Weapon::eWeaponry* copy = weaponry->Clone();
    EXPECT_EQ(copy->PlaceItem(eTag("hand")), nullptr);
    EXPECT_EQ(copy->PlaceItem(eTag("main")), nullptr);
    static_cast<eActor&>(*soldier).SetWeaponry(copy);
    right.Refresh();
    gun.Refresh();
    EXPECT_EQ(copy->PlaceItem(eTag("hand")), held);
    EXPECT_EQ(copy->PlaceItem(eTag("main")), mounted);
    held->SetHolder(nullptr);
    mounted->SetHolder(nullptr);
    EXPECT_EQ(copy->PlaceItem(eTag("hand")), nullptr);
    EXPECT_EQ(copy->PlaceItem(eTag("main")), nullptr);
}

TEST_F(Holders, ASecondItemInAHolderSendsTheFirstBackToItsBox)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    Manage(*soldier, 4, 4, 10);
    eHolder& vest = AddHolder(*soldier, "armor", "vest");
    eItem* first = InBox(*soldier, "plate", 0, 0);
    eItem* second = InBox(*soldier, "plate", 2, 0);
    first->SetHolder(&vest);
    second->SetHolder(&vest);
    EXPECT_EQ(vest.GetItem(), second);
    EXPECT_EQ(first->GetHolder(), nullptr);
    EXPECT_EQ(first->GetMode(), Inventory::eItem::ModeShown);
    // The first leaving again must not take the second out of the holder.
    first->SetHolder(nullptr);
    EXPECT_EQ(vest.GetItem(), second);
    EXPECT_EQ(second->GetHolder(), &vest);
    // Nor may the holder's end leave the first naming it.
    Managers()[soldier.Get()]->holders.clear();
    vest.Release();
    EXPECT_EQ(first->GetHolder(), nullptr);
    EXPECT_EQ(second->GetHolder(), nullptr);
}

TEST_F(Holders, AHolderGoneBeforeItsItemLeavesTheItemUnused)
{
    eRefPtr<eGameEntity> soldier = Soldier();
    Manage(*soldier, 4, 4, 10);
    eHolder& vest = AddHolder(*soldier, "armor", "vest");
    eItem* plate = InBox(*soldier, "plate", 0, 0);
    plate->SetHolder(&vest);
    ASSERT_EQ(vest.GetItem(), plate);
    // A manager torn down holders first: the item must not keep the holder.
    auto& holders = Managers()[soldier.Get()]->holders;
    holders.clear();
    vest.Release();
    EXPECT_EQ(plate->GetHolder(), nullptr);
    EXPECT_EQ(plate->GetMode(), Inventory::eItem::ModeNone);
    EXPECT_FALSE(plate->IsUsed());
}

// Armour whose skeleton, hung below the owner's bone, would take the tree
// past 128 levels is not put on, with a warning naming it: a file read from
// the tree's root could not nest that deep, and the save's walks go a call
// per level. One that just fits is put on as before.
TEST_F(Holders, ArmourWhoseBonesWouldNestTooDeepIsNotPutOn)
{
    // The chest is the fourth level (skeleton, root, pelvis, chest), and the
    // armour's skeleton hangs there with the bones of its file below it.
    for (int levels : {123, 124}) {
        SCOPED_TRACE(levels);
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "{bone \"b" + std::to_string(i) + "\" ";
        text += std::string(size_t(levels), '}');
        const std::string kind = "deep" + std::to_string(levels);
        Put("/mesh/t/" + kind + ".bone", text);
        Define(kind, "{game_entity {Skeleton \"/mesh/t/" + kind + ".bone\"}}");
        Stuff::UnloadAll();
        PutStuff(kind + ".armor", "{item {Entity \"" + kind + "\"} {Inventory {Size 2 2} {Weight 1}}}");
        Stuff::LoadAll();
        eRefPtr<eGameEntity> soldier = Soldier();
        Manage(*soldier, 6, 6, 10);
        eHolder& vest = AddHolder(*soldier, "armor", "vest");
        Read(vest, "{Bone \"chest\"} {Volumes \"chest\"} {Mask \"armor\"}");
        const eBone* chest = soldier->GetSkeleton()->FindBone(eTag("chest"));
        ASSERT_NE(chest, nullptr);
        TestSupport::LogCapture log;
        InBox(*soldier, (kind + " armor").c_str(), 0, 0)->SetHolder(&vest);
        const bool fits = levels == 123;
        EXPECT_EQ(soldier->GetSkeleton()->FindBone(eTag("armor_vest")) != nullptr, fits);
        EXPECT_EQ(log.Contains("The bones of armor \"" + kind + "\""), !fits);
        EXPECT_EQ(chest->GetChildren().size(), fits ? 1u : 0u);
    }
}
