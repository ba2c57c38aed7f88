// Interface commands in the running quant loop on the demo mission: a
// record written now acts at the next quant, on every unit it names; a
// form-squad record over three blue soldiers makes their squad, a tow
// record takes the field gun off the truck's "link2", a drop record leaves
// the rifleman's rifle on the ground, and two runs with the same records
// keep the same checksums.
#include "tests/scene_battle/SceneFixture.h"

#include "entity/physics/ePlacement.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/eSelectCommands.h"
#include "scene/eSceneIds.h"
#include "animation/eBone.h"
#include "entity/eSkeleton.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "io/eIOStreamMemory.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryLocation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001, kSniper = 0x8002;
constexpr uint16_t kTruck = 0x8007, kFieldGun = 0x8009;

class ShippedCommands : public SceneTest::eShippedFixture
{
protected:
    static eActor* Actor(uint16_t entityId) { return eActor::Cast(Scene::FindEntityById(entityId)); }
    static eGameEntity* Entity(uint16_t entityId) { return Scene::FindEntityById(entityId); }
    static void WriteFormSquad()
    {
        const std::vector<eActor*> three{Actor(kRifleman), Actor(kSecond), Actor(kSniper)};
        Interface::WriteCommand(Interface::eSelect(Interface::eSelect::FormSquad, &three, nullptr));
    }
    static void WriteTow(uint8_t value)
    {
        Interface::eControl tow(Interface::eControl::Tow, Actor(kTruck));
        tow.SetValue(value);
        Interface::WriteCommand(tow);
    }
};

} // namespace

TEST_F(ShippedCommands, AFormSquadRecordMakesTheSquadAtTheNextQuant)
{
    StartDemo();
    RunQuants(2);
    Actor::eSquad* blue = Actor::eSquad::FindByName(eTag("blue_squad"));
    ASSERT_NE(blue, nullptr);
    WriteFormSquad();
    EXPECT_EQ(Actor::eSquad::OfActor(*Actor(kRifleman)), blue) << "nothing before the quant";
    RunQuants(1);
    Actor::eSquad* formed = Actor::eSquad::OfActor(*Actor(kRifleman));
    ASSERT_NE(formed, nullptr);
    EXPECT_NE(formed, blue);
    EXPECT_EQ(Actor::eSquad::OfActor(*Actor(kSecond)), formed);
    EXPECT_EQ(Actor::eSquad::OfActor(*Actor(kSniper)), formed);
    EXPECT_EQ(formed->members.size(), 3u);
    EXPECT_EQ(formed->commander, Actor(kRifleman)) << "he led his squad before";
    EXPECT_TRUE(Actor(kRifleman)->HasActorFlag(eActor::FlagSelected)) << "the leader carries the squad's lock";
    EXPECT_FALSE(Actor(kSecond)->HasActorFlag(eActor::FlagSelected));
}

// Value 0 unhooks the towed gun and puts it down where it stands; value 1
// hooks only an actor tagged "trailer" behind a "tractor" someone drives:
// the demo's truck is one, driven by its seated crew, but its field gun is
// no actor, so it stays where it was put down.
TEST_F(ShippedCommands, TowValueZeroUnhooksTheFieldGunFromTheTrucksLink2)
{
    StartDemo();
    RunQuants(2);
    eGameEntity* gun = Entity(kFieldGun);
    ASSERT_EQ(Entity(kTruck)->GetPlaceLink().FindLinkedByPlaceKind(), gun) << "towed from the start";
    EXPECT_EQ(gun->GetPlaceLink().GetBoneName(), eTag("link2"));
    const Vector3 before = gun->GetPosition();
    WriteTow(0);
    EXPECT_TRUE(gun->IsLinked()) << "nothing before the quant";
    RunQuants(1);
    EXPECT_EQ(Entity(kTruck)->GetPlaceLink().FindLinkedByPlaceKind(), nullptr);
    EXPECT_FALSE(gun->IsLinked());
    EXPECT_NEAR(gun->GetPosition().x, before.x, 1.0f) << "left where it stood";
    EXPECT_NEAR(gun->GetPosition().y, before.y, 1.0f);

    EXPECT_TRUE(Interface::CanHook(*Actor(kTruck))) << "a tractor with a crew aboard, towing nothing now";
    WriteTow(1);
    RunQuants(1);
    EXPECT_FALSE(gun->IsLinked());
}

// Hooking brings the trailer to the hook (the coupling a tow record makes;
// the demo's gun is no actor, so it is coupled here directly): the gun,
// unhooked, pushed 3 m aside and turned, comes back with its "link1" on the
// truck's "link2" and its bone turned as the hitch is.
TEST_F(ShippedCommands, HookingPlacesTheFieldGunsEyeOnTheTrucksHitch)
{
    StartDemo();
    RunQuants(2);
    eActor* truck = Actor(kTruck);
    eGameEntity* gun = Entity(kFieldGun);
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(gun, nullptr);
    WriteTow(0);
    RunQuants(1);
    ASSERT_FALSE(gun->IsLinked());
    const Vector3 aside = gun->GetPosition() + Vector3(60.0f, 0.0f, 0.0f);
    const Vector3 turned(0.0f, 1.0f, 0.0f);
    gun->SetTransform(&aside, &turned);
    eBone* hitch = truck->GetSkeleton()->FindBone(eTag("link2"));
    eBone* eye = gun->GetSkeleton()->FindBone(eTag("link1"));
    ASSERT_NE(hitch, nullptr);
    ASSERT_NE(eye, nullptr);
    ASSERT_GT(Vector3::Distance(hitch->GetWorldPosition(), eye->GetWorldPosition()), 30.0f) << "moved off the hook";

    ASSERT_TRUE(Entity::LinkByBones(*truck, *gun, false, true));
    EXPECT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), gun);
    EXPECT_FALSE(gun->GetPlaceLink().IsAligned()) << "towed, not carried";
    const Matrix34& at = hitch->GetWorldMatrix();
    const Matrix34& on = eye->GetWorldMatrix();
    EXPECT_LT(Vector3::Distance(at.T, on.T), 0.5f) << "the eye on the hitch";
    EXPECT_LT(Vector3::Distance(at.X, on.X), 0.01f) << "turned as the hitch";
    EXPECT_LT(Vector3::Distance(at.Y, on.Y), 0.01f);
    RunQuants(2);
    EXPECT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), gun) << "still coupled";
}

TEST_F(ShippedCommands, ADropRecordLeavesTheRiflemansRifleOnTheGround)
{
    StartDemo();
    RunQuants(2);
    eActor* rifleman = Actor(kRifleman);
    Inventory::eHolder* hand = Inventory::GetRightHandHolder(rifleman);
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(hand->GetItem(), nullptr) << "the kit's rifle in the hand";
    Inventory::eItem* rifle = hand->GetItem();
    Interface::eInventory drop(Interface::eInventory::Drop);
    drop.SetSource(Inventory::eLocation::AtHolder(hand));
    Interface::WriteCommand(drop);
    for (int q = 0; q < 500 && hand->GetItem(); ++q)
        RunQuants(1);
    EXPECT_EQ(hand->GetItem(), nullptr);
    eGameEntity* lying = rifle->GetWorldEntity();
    ASSERT_NE(lying, nullptr);
    EXPECT_FALSE(lying->IsLinked()) << "on the ground, not in a hand";
}

TEST_F(ShippedCommands, TwoRunsWithTheSameRecordsKeepTheSameChecksums)
{
    std::vector<uint32_t> runs[2];
    for (std::vector<uint32_t>& sums : runs) {
        StartDemo();
        for (int q = 0; q < 60; ++q) {
            if (q == 3)
                WriteFormSquad();
            if (q == 5)
                WriteTow(0);
            if (q == 9) {
                Interface::eControl movement(2, 1);
                movement.SetUnits({Actor(kRifleman), Actor(kSecond), Actor(kSniper)});
                Interface::WriteCommand(movement);
            }
            RunQuants(1);
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// An inventory record's two locations in their byte form: a box cell with
// its entity, box and amount, and a named holder, read back the same.
TEST_F(ShippedCommands, AnInventoryRecordsLocationsReadBackAsWritten)
{
    StartDemo();
    eActor* giver = Actor(kRifleman);
    eActor* taker = Actor(kSecond);
    Inventory::eBox* box = Inventory::GetBox(giver);
    ASSERT_NE(box, nullptr);
    Interface::eInventory sent(Interface::eInventory::Exchange);
    sent.SetSource(Inventory::eLocation::AtBoxCell(box, Inventory::eCell{2, 2}, 20));
    sent.SetTarget(Inventory::eLocation::AtHolder(Inventory::GetRightHandHolder(taker)));
    sent.mask |= Interface::eInventory::ShareOut;
    IO::eMemoryStream out(16);
    sent.Write(out);
    std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetLength());
    IO::eBufferStream in(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    Interface::eInventory read;
    read.Read(in);
    EXPECT_FALSE(read.malformed);
    EXPECT_EQ(in.Tell(), bytes.size());
    EXPECT_EQ(read.mask, sent.mask);
    EXPECT_EQ(read.source.GetEntity(), giver);
    EXPECT_EQ(read.source.GetBox(), box);
    EXPECT_EQ(read.source.GetCell(), (Inventory::eCell{2, 2}));
    EXPECT_EQ(read.source.GetAmount(), 20);
    EXPECT_EQ(read.source.GetItem(), sent.source.GetItem()) << "the cartridges";
    EXPECT_EQ(read.target.GetEntity(), taker);
    EXPECT_EQ(read.target.GetHolder(), Inventory::GetRightHandHolder(taker));
    IO::eMemoryStream again(16);
    read.Write(again);
    EXPECT_EQ(std::vector<uint8_t>(again.GetData(), again.GetData() + again.GetLength()), bytes);
}

// A location naming everything at once (the soldier, his box and a holder,
// a cell, an amount, and an item with its world entity) reads back whole
// and writes the same bytes, alone and inside an inventory record.
TEST_F(ShippedCommands, ALocationWithEveryFieldReadsBackAsWritten)
{
    StartDemo();
    eActor* rifleman = Actor(kRifleman);
    eGameEntity* truck = Entity(kTruck);
    Inventory::eHolder* hand = Inventory::GetRightHandHolder(rifleman);
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(hand->GetItem(), nullptr);
    const uint8_t every = Inventory::eLocation::HasEntity | Inventory::eLocation::HasItem |
                          Inventory::eLocation::HasItemEntity | Inventory::eLocation::HasHolder |
                          Inventory::eLocation::HasCell | Inventory::eLocation::HasAmount |
                          Inventory::eLocation::HasBox;
    IO::eMemoryStream made(64);
    made.WriteU8(uint8_t(Inventory::eLocation::KindItem));
    made.WriteU8(every);
    eEntity::WriteEntityRef(rifleman, made);
    eEntity::WriteEntityRef(truck, made);
    hand->GetItem()->GetDescription().WriteBinary(made);
    made.WriteString("hand_right");
    made.WriteU8(3);
    made.WriteU8(1);
    made.WriteU16(17);
    std::vector<uint8_t> bytes(made.GetData(), made.GetData() + made.GetLength());

    IO::eBufferStream in(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    Inventory::eLocation read;
    ASSERT_TRUE(read.Read(in));
    EXPECT_EQ(in.Tell(), bytes.size());
    EXPECT_EQ(read.GetKind(), Inventory::eLocation::KindItem);
    EXPECT_EQ(read.GetEntity(), rifleman);
    EXPECT_EQ(read.GetBox(), Inventory::GetBox(rifleman));
    EXPECT_EQ(read.GetHolder(), hand);
    EXPECT_EQ(read.GetCell(), (Inventory::eCell{3, 1}));
    EXPECT_EQ(read.GetAmount(), 17);
    ASSERT_NE(read.GetReferredItem(), nullptr);
    EXPECT_EQ(read.GetReferredItem()->GetWorldEntity(), truck);
    EXPECT_EQ(read.GetReferredItem()->GetStuff(), hand->GetItem()->GetStuff());
    IO::eMemoryStream again(64);
    read.Write(again);
    EXPECT_EQ(std::vector<uint8_t>(again.GetData(), again.GetData() + again.GetLength()), bytes);

    Interface::eInventory sent(Interface::eInventory::Exchange);
    sent.SetSource(read);
    IO::eMemoryStream record(64);
    sent.Write(record);
    std::vector<uint8_t> recordBytes(record.GetData(), record.GetData() + record.GetLength());
    IO::eBufferStream recordIn(recordBytes.data(), uint32_t(recordBytes.size()), int64_t(recordBytes.size()));
    Interface::eInventory back;
    back.Read(recordIn);
    EXPECT_FALSE(back.malformed);
    EXPECT_EQ(recordIn.Tell(), recordBytes.size());
    IO::eMemoryStream recordAgain(64);
    back.Write(recordAgain);
    EXPECT_EQ(std::vector<uint8_t>(recordAgain.GetData(), recordAgain.GetData() + recordAgain.GetLength()),
              recordBytes);
    EXPECT_EQ(back.source.GetHolder(), hand);
    EXPECT_EQ(back.source.GetReferredItem()->GetWorldEntity(), truck);
}

// A lock a select record sets is read by the quant (the checksum, seating,
// towing), so a game saved after it loads back locked, with the checksums
// of the game that was not saved. The actor's own block has no word for the
// lock: the controller's "Selection" block carries it and relocks it on load.
TEST_F(ShippedCommands, ALockSetByASelectRecordOutlivesASaveAndALoad)
{
    constexpr const char* kSaves = "@/profiles/tester/save/";
    const auto play = [&](bool save) {
        std::vector<uint32_t> sums;
        StartDemo();
        RunQuants(2);
        Interface::WriteCommand(Interface::eSelect(Interface::eSelect::Lock, Actor(kSecond), true, nullptr));
        RunQuants(1);
        EXPECT_TRUE(Actor(kSecond)->HasActorFlag(eActor::FlagSelected));
        if (save) {
            const std::string folder = std::string(kSaves) + "locked/";
            if (!SaveAndContinue(*Scene::Manager(), kSaves, folder))
                return sums;
            EXPECT_TRUE(Actor(kSecond)->HasActorFlag(eActor::FlagSelected)) << "locked after the load";
            EXPECT_FALSE(Actor(kSniper)->HasActorFlag(eActor::FlagSelected));
        }
        for (int q = 0; q < 5; ++q) {
            RunQuants(1);
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return sums;
    };
    const std::vector<uint32_t> plain = play(false);
    const std::vector<uint32_t> loaded = play(true);
    EXPECT_EQ(loaded, plain);
}
