// Mending in the running demo: a soldier with the demo's repair kit in his
// hand walks to the truck's broken engine, puts the kit down, squats for
// the engine's repair time and picks the kit up again, the engine whole;
// a wounded soldier with a bandage in his box bandages himself, his health
// rising by 30 points.
#include "SceneFixture.h"

#include "TestSupport.h"
#include "ai/orders/eKitOrders.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/eBrain.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"

#include <string>

namespace {

constexpr uint16_t kSoldier = 0x8000;
constexpr uint16_t kTruck = 0x8007;

class ShippedKitOrders : public SceneTest::eShippedFixture
{
protected:
    static Inventory::eItem* Give(eActor& soldier, const char* kind, bool inHand)
    {
        Inventory::eBox* box = Inventory::GetBox(&soldier);
        EXPECT_NE(box, nullptr);
        eStuff* stuff = Stuff::FindStuff(std::string(kind));
        EXPECT_NE(stuff, nullptr) << kind;
        if (!box || !stuff)
            return nullptr;
        auto* item = new Inventory::eItem(eStuffObject(stuff, 1));
        Inventory::eCell cell;
        EXPECT_GT(box->FindPlace(*item, &cell, false), 0) << kind;
        box->PutAt(item, cell, 1);
        if (inHand)
            item->SetHolder(Inventory::GetRightHandHolder(&soldier));
        return item;
    }
    // The truck's own passengers would come out to mend its broken engine
    // first; these cases are the soldier's work alone.
    static void NoAutoRepair(eActor& truck)
    {
        eTags tags = truck.GetTags();
        tags.Add("no_auto_repair");
        truck.SetTags(tags);
    }
    static void Command(eActor& unit, eOrder* order)
    {
        unit.GetBrain()->Reset(0x401);
        eActor::OrderMode mode;
        mode.flags = 1;
        unit.AddOrder(order, mode);
    }
};

TEST_F(ShippedKitOrders, ASoldierWithAKitRepairsTheTrucksEngine)
{
    StartDemo();
    SetPatrolAside();
    // The red squad coming in would draw him from his work.
    SetRedSquadAside();
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    eActor* truck = eActor::Cast(Scene::FindEntityById(kTruck));
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(truck, nullptr);
    NoAutoRepair(*truck);
    ASSERT_TRUE(Order::CanBeRepaired(*truck)) << "the demo truck carries \"repaired\"";
    Actor::eComponent* engine = truck->FindComponent(eTag("engine"));
    ASSERT_NE(engine, nullptr);
    Actor::eComponentGeneric::SetState(*engine, Actor::eComponentGeneric::StateBroken);
    ASSERT_NE(Give(*soldier, "toolbox kit", true), nullptr);
    Command(*soldier, Order::eRepair::Create(truck));
    bool worked = false;
    for (int q = 0; q < 4000 && engine->state != Actor::eComponentGeneric::StateWork; ++q) {
        RunQuants(1);
        worked = worked || (engine->flags & Actor::eComponent::FlagRepair);
    }
    EXPECT_TRUE(worked) << "the engine was marked while worked on";
    EXPECT_EQ(engine->state, Actor::eComponentGeneric::StateWork);
    RunQuants(300);
    const eStuff* held = Inventory::GetRightHandStuff(soldier);
    EXPECT_TRUE(held && held->allTags.Contains(eTag("repair_kit"))) << "the kit is picked up again";
}

TEST_F(ShippedKitOrders, AWoundedSoldierBandagesHimself)
{
    StartDemo();
    SetPatrolAside();
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    ASSERT_NE(soldier, nullptr);
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(soldier);
    ASSERT_NE(vitality, nullptr);
    vitality->SetHealth(vitality->GetMaxHealth() * 0.5f);
    const float before = vitality->GetHealth() / vitality->GetMaxHealth();
    ASSERT_NE(Give(*soldier, "bandage", false), nullptr);
    Command(*soldier, Order::eHeal::Create());
    RunQuants(400);
    const float after = vitality->GetHealth() / vitality->GetMaxHealth();
    EXPECT_GT(after, before + 0.29f) << "one bandage's 30 points";
    Inventory::eLocation at = Inventory::eLocation::AtBox(Inventory::GetBox(soldier));
    EXPECT_FALSE(at.NextMatchingCell(Stuff::FindStuff(std::string("bandage"))->nameTags)) << "used up";
}

} // namespace

namespace {

TEST_F(ShippedKitOrders, ABandageUnderWayGoesOnAfterALoadWithoutSpendingAnother)
{
    StartDemo();
    // He bandages once his rifle has loaded.
    ASSERT_TRUE(WaitOutTheStartReload());
    SetPatrolAside();
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    ASSERT_NE(soldier, nullptr);
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(soldier);
    vitality->SetHealth(vitality->GetMaxHealth() * 0.2f);
    ASSERT_NE(Give(*soldier, "bandage", false), nullptr);
    ASSERT_NE(Give(*soldier, "bandage", false), nullptr);
    Command(*soldier, Order::eHeal::Create());
    RunQuants(60);
    const float midway = vitality->GetHealth() / vitality->GetMaxHealth();
    ASSERT_GT(midway, 0.21f) << "healing under way";
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/kit_heal/"));
    soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    ASSERT_NE(soldier, nullptr);
    vitality = Actor::eVitalityExtender::OfEntity(soldier);
    // The first bandage's 30 points end about 157 quants after they began.
    RunQuants(100);
    const float after = vitality->GetHealth() / vitality->GetMaxHealth();
    EXPECT_NEAR(after, 0.5f, 0.03f) << "the loaded bandage went on where it was";
    int left = 0;
    for (const Inventory::eItem* item : Inventory::GetBox(soldier)->Items())
        if (item->GetStuff() == Stuff::FindStuff(std::string("bandage")))
            left += item->GetAmount();
    EXPECT_EQ(left, 1) << "the second bandage waits, the first not spent twice";
}

} // namespace

namespace {

// What the player's repair action gives: the kit comes out of the box into
// the hand (a kind with no take-out state of its own), the engine is
// mended, and the kit is put away again.
// Saved and loaded in the middle of the work, the loaded game still ends
// with the engine whole.
TEST_F(ShippedKitOrders, ASmartRepairFromTheBoxMendsTheEngineAcrossALoad)
{
    StartDemo();
    SetPatrolAside();
    // The red squad coming in would draw him from his work.
    SetRedSquadAside();
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    eActor* truck = eActor::Cast(Scene::FindEntityById(kTruck));
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(truck, nullptr);
    NoAutoRepair(*truck);
    Actor::eComponent* engine = truck->FindComponent(eTag("engine"));
    ASSERT_NE(engine, nullptr);
    Actor::eComponentGeneric::SetState(*engine, Actor::eComponentGeneric::StateBroken);
    ASSERT_NE(Give(*soldier, "toolbox kit", false), nullptr);
    Command(*soldier, Order::eSmartRepair::Create(truck));
    int q = 0;
    for (; q < 4000 && !(engine->flags & Actor::eComponent::FlagRepair); ++q)
        RunQuants(1);
    ASSERT_TRUE(engine->flags & Actor::eComponent::FlagRepair) << "the work began";
    RunQuants(100);
    const int32_t left = engine->repairTimeLeft;
    ASSERT_GT(left, 0);
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/kit_repair/"));
    truck = eActor::Cast(Scene::FindEntityById(kTruck));
    soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    ASSERT_NE(truck, nullptr);
    engine = truck->FindComponent(eTag("engine"));
    EXPECT_EQ(engine->repairTimeLeft, left) << "the work done so far went with the save";
    for (q = 0; q < 6000 && engine->state != Actor::eComponentGeneric::StateWork; ++q)
        RunQuants(1);
    EXPECT_EQ(engine->state, Actor::eComponentGeneric::StateWork) << "mended after the load";
    RunQuants(1500);
    EXPECT_FALSE(soldier->GetTags().Contains(eTag("repairing"))) << "the smart repair is over";
    // The demo truck has no box to take the kit: he puts it away in his own.
    EXPECT_TRUE(Order::eSmartRepair::HasKit(soldier));
    EXPECT_EQ(Inventory::GetRightHandStuff(soldier), nullptr);
}

} // namespace

namespace {

// Without a kit of his own the soldier finds the one lying near him, picks
// it up and mends the engine with it.
TEST_F(ShippedKitOrders, ASmartRepairPicksUpAKitLyingNearby)
{
    StartDemo();
    SetPatrolAside();
    // With gunfire heard the red squad coming in changes his course: after
    // the mend he kept no kit.
    SetRedSquadAside();
    eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
    eActor* truck = eActor::Cast(Scene::FindEntityById(kTruck));
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(truck, nullptr);
    NoAutoRepair(*truck);
    Actor::eComponent* engine = truck->FindComponent(eTag("engine"));
    Actor::eComponentGeneric::SetState(*engine, Actor::eComponentGeneric::StateBroken);
    ASSERT_NE(Give(*soldier, "toolbox kit", false), nullptr);
    Inventory::eLocation at = Inventory::eLocation::AtBox(Inventory::GetBox(soldier));
    ASSERT_TRUE(at.NextMatchingCell(Stuff::FindStuff(std::string("toolbox kit"))->nameTags));
    Inventory::eItem* taken = at.Extract();
    ASSERT_NE(taken, nullptr);
    eGameEntity* lying = Inventory::DropItem(*taken, soldier, true);
    ASSERT_NE(lying, nullptr) << "the kit lies at his feet";
    ASSERT_FALSE(Order::eSmartRepair::HasKit(soldier));
    Command(*soldier, Order::eSmartRepair::Create(truck));
    for (int q = 0; q < 6000 && engine->state != Actor::eComponentGeneric::StateWork; ++q)
        RunQuants(1);
    EXPECT_EQ(engine->state, Actor::eComponentGeneric::StateWork) << "mended with the kit he found";
    RunQuants(1500);
    EXPECT_TRUE(Order::eSmartRepair::HasKit(soldier)) << "the kit is his now";
}

} // namespace

namespace {

// Saved at any moment of the smart repair (taking the kit out, walking to
// the engine, putting the kit down), the loaded game still mends the engine.
TEST_F(ShippedKitOrders, ASmartRepairSavedAtAnyStepStillMendsTheEngine)
{
    for (const int quants : {5, 40, 90}) {
        SCOPED_TRACE(quants);
        StartDemo();
        SetPatrolAside();
        eActor* soldier = eActor::Cast(Scene::FindEntityById(kSoldier));
        eActor* truck = eActor::Cast(Scene::FindEntityById(kTruck));
        ASSERT_NE(soldier, nullptr);
        ASSERT_NE(truck, nullptr);
        NoAutoRepair(*truck);
        Actor::eComponentGeneric::SetState(*truck->FindComponent(eTag("engine")), Actor::eComponentGeneric::StateBroken);
        ASSERT_NE(Give(*soldier, "toolbox kit", false), nullptr);
        Command(*soldier, Order::eSmartRepair::Create(truck));
        RunQuants(quants);
        ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/kit_repair_" + std::to_string(quants) + "/"));
        truck = eActor::Cast(Scene::FindEntityById(kTruck));
        ASSERT_NE(truck, nullptr);
        Actor::eComponent* engine = truck->FindComponent(eTag("engine"));
        for (int q = 0; q < 6000 && engine->state != Actor::eComponentGeneric::StateWork; ++q)
            RunQuants(1);
        EXPECT_EQ(engine->state, Actor::eComponentGeneric::StateWork);
    }
}

} // namespace
