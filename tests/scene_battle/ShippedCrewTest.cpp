// The shipped vehicle descriptions on the demo truck in the quant loop: its
// engine fails and is reported, its cab is locked against new crew and
// opened again; a blow knocks a rifleman's helmet off, a rifleman climbs
// down from the truck, and the driver bails out through a door while the
// machine gun stays on its mount.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "entity/physics/eBoarder.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/dialogs/eDamageReport.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "TestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using ShippedCrew = SceneTest::eShippedFixture;

TEST_F(ShippedCrew, TheTrucksEngineFailsAndIsReported)
{
    StartDemo();
    RunQuants(5);
    eActor* truck = eActor::Cast(Scene::FindEntityById(0x8007));
    ASSERT_NE(truck, nullptr);
    // The reference keeps the truck's object alive while quants run, so the raw pointers to it and
    // its components can still be read.
    eRefPtr<eGameEntity> held(truck);
    // The wheel is the control: it must go on working when the engine breaks, which shows that the
    // event reaches one component and not the whole truck.
    Actor::eComponent* engine = truck->FindComponent(eTag("engine"));
    Actor::eComponent* wheel = truck->FindComponent(eTag("wheel"));
    ASSERT_TRUE(engine && wheel);
    ASSERT_TRUE(truck->eEntity::HasFlag(0x200000)) << "the player's own truck is in view";
    // Emptied just before the event, so that nothing reported during the first quants is counted.
    DamageReport::Clear();

    Interaction::eInfo(truck).RaiseMappedEvent("engine_fail");
    EXPECT_EQ(engine->state, Actor::eComponentGeneric::StateBroken);
    EXPECT_EQ(wheel->state, Actor::eComponentGeneric::StateWork) << "only the engine";
    // Entries are matched by both unit and component, so reports about other units or parts don't
    // disturb the count. Exactly one is wanted: none means the failure went unreported, two that
    // it was reported twice.
    size_t lines = 0;
    for (const DamageReport::eEntry& entry : DamageReport::Entries())
        if (entry.unit.Get() == truck && entry.component == eTag("engine"))
            ++lines;
    EXPECT_EQ(lines, 1u);
    RunQuants(10);
    // A broken engine fails no further, and nothing is reported again.
    DamageReport::Clear();
    Interaction::eInfo(truck).RaiseMappedEvent("engine_fail");
    EXPECT_EQ(engine->state, Actor::eComponentGeneric::StateBroken);
    EXPECT_TRUE(DamageReport::Entries().empty());
}

TEST_F(ShippedCrew, ALockedCabTakesNoCrewUntilItIsOpened)
{
    StartDemo();
    RunQuants(5);
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    eGameEntity* rifleman = Scene::FindEntityById(0x8000);
    ASSERT_TRUE(truck && rifleman);
    eRefPtr<eGameEntity> heldTruck(truck), heldRifleman(rifleman);
    // The cab's lock concerns crew places, so the truck must manage its crew for the refusal below
    // to mean anything.
    ASSERT_TRUE(truck->GetPlacer().IsCrewManaged());

    Interaction::eInfo(truck).RaiseMappedEvent("lock_cab");
    // The index goes in as -1, naming no place, and after a successful link it holds the place
    // that was given. It is set to -1 again before the second try, so both calls start alike.
    int place = -1;
    EXPECT_FALSE(Scene::LinkToPlace(*rifleman, *truck, place));
    EXPECT_EQ(rifleman->GetCarrier(), nullptr);
    RunQuants(5);

    Interaction::eInfo(truck).RaiseMappedEvent("open_cab");
    place = -1;
    ASSERT_TRUE(Scene::LinkToPlace(*rifleman, *truck, place));
    EXPECT_EQ(rifleman->GetCarrier(), truck);
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(place)].name, eTag("driver"));
    RunQuants(5);
    // He must still be aboard after some quants, not just at the moment of linking.
    EXPECT_EQ(rifleman->GetCarrier(), truck);
}

} // namespace

namespace {

std::vector<eHuman*> Humans()
{
    std::vector<eHuman*> humans;
    // The kind flag is tested before the casts because static_cast checks nothing at run time.
    // Null entries in the table are skipped.
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && (actor->GetKind() & eEntity::KindHuman))
            humans.push_back(static_cast<eHuman*>(static_cast<eEntity*>(actor)));
    return humans;
}

} // namespace

TEST_F(ShippedCrew, ABlowKnocksTheHelmetOffOnce)
{
    StartDemo();
    RunQuants(5);
    eGameEntity* rifleman = Scene::FindEntityById(0x8000);
    ASSERT_NE(rifleman, nullptr);
    eRefPtr<eGameEntity> held(rifleman);
    Inventory::eHolder* head = Inventory::GetHolder(rifleman, eTag("head"));
    ASSERT_NE(head, nullptr);
    // The item is fetched before the blow, since afterwards the holder is empty and this pointer
    // is the only way here to the helmet's entity in the world.
    Inventory::eItem* helmet = head->GetItem();
    ASSERT_NE(helmet, nullptr) << "the mission puts a helmet on him";

    TestSupport::LogCapture log;
    Interaction::eInfo(rifleman).RaiseMappedEvent("helmet_off");
    EXPECT_EQ(head->GetItem(), nullptr);
    EXPECT_TRUE(log.Contains("helmet: knocked off", 1));
    eGameEntity* lying = helmet->GetWorldEntity();
    ASSERT_NE(lying, nullptr) << "the helmet is an entity of its own";
    EXPECT_EQ(lying->GetCarrier(), nullptr);
    EXPECT_NEAR(lying->GetPosition().x, rifleman->GetPosition().x, 20.0f);
    EXPECT_NEAR(lying->GetPosition().y, rifleman->GetPosition().y, 20.0f);
    RunQuants(5);
    // Bare-headed, a second blow takes nothing and runs nothing.
    TestSupport::LogCapture again;
    // A fresh capture listens to this second blow, because the first one already holds the line
    // and would find it again.
    Interaction::eInfo(rifleman).RaiseMappedEvent("helmet_off");
    EXPECT_FALSE(again.Contains("helmet: knocked off"));
}

TEST_F(ShippedCrew, ARiflemanClimbsDownFromTheTruck)
{
    StartDemo();
    RunQuants(5);
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    ASSERT_NE(truck, nullptr);
    // The newcomer has no id known beforehand, so he is found as the one human in the later list
    // who is missing from this one.
    const std::vector<eHuman*> before = Humans();
    TestSupport::LogCapture log;
    Interaction::eInfo(truck).RaiseMappedEvent("reinforce");
    EXPECT_TRUE(log.Contains("rifleman: reporting", 1)) << "the child actions run on him";
    const std::vector<eHuman*> after = Humans();
    // Exactly one more is required before the search, so that the human it finds is the only
    // arrival.
    ASSERT_EQ(after.size(), before.size() + 1);
    eHuman* arrived = nullptr;
    for (eHuman* human : after)
        if (std::find(before.begin(), before.end(), human) == before.end())
            arrived = human;
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(arrived->GetBreedName(), eTag("rifleman"));
    EXPECT_EQ(arrived->GetDefinitionName(), "soldier") << "the editor's human model";
    // No quant has run since the event, so he is still at the truck's own position, within one
    // unit on each axis.
    EXPECT_NEAR(arrived->GetPosition().x, truck->GetPosition().x, 1.0f);
    EXPECT_NEAR(arrived->GetPosition().y, truck->GetPosition().y, 1.0f);
    RunQuants(10);
    EXPECT_FALSE(arrived->IsDead());
}

// The rifleman who climbed into the driver's seat bails out on the truck's
// "bail_out": he walks out of a door quant by quant and stands beside the
// truck; the machine gun on its mount stays attached.
TEST_F(ShippedCrew, BailingOutWalksTheDriverOutOfADoorAndLeavesTheGunMounted)
{
    StartDemo();
    RunQuants(10);
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    eGameEntity* rifleman = Scene::FindEntityById(0x8000);
    eGameEntity* gun = Scene::FindEntityById(0x8011);
    ASSERT_TRUE(truck && rifleman && gun);
    eRefPtr<eGameEntity> heldTruck(truck), heldRifleman(rifleman);
    ASSERT_EQ(gun->GetCarrier(), truck);
    Entity::eBoarder& boarder = truck->GetBoarder();
    const int driver = truck->GetPlacer().FindPlaceIndex(eTag("driver"));
    // The seat is reserved before the walk starts, and the index returned must be the one the
    // placer gives for the same name.
    ASSERT_EQ(boarder.ReservePlaceByName(*rifleman, eTag("driver")), driver);
    ASSERT_TRUE(boarder.WalkToPlace(*rifleman, eTag("door_r")));
    // The limit keeps a walk that never ends from hanging the test; the check of the seat after
    // the loop fails instead.
    for (int q = 0; q < 2000 && boarder.IsWalking(*rifleman); ++q)
        RunQuants(1);
    ASSERT_EQ(truck->GetPlacer().GetPlaces()[size_t(driver)].occupant.Get(), rifleman) << "seated";

    TestSupport::LogCapture log;
    Interaction::eInfo(truck).RaiseMappedEvent("bail_out");
    // The seat is empty as soon as the event has run, before he has walked out, so it can't tell
    // when he is outside. The loop below waits for the boarder to finish the walk.
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(driver)].occupant.Get(), nullptr);
    int quants = 0;
    for (; quants < 2000 && boarder.IsWalking(*rifleman); ++quants)
        RunQuants(1);
    // A count above 5 rules out his being set down outside at once. The next check tells a
    // finished walk from a loop stopped by its limit of 2000.
    EXPECT_GT(quants, 5) << "walked out quant by quant";
    EXPECT_FALSE(boarder.IsWalking(*rifleman));
    EXPECT_EQ(rifleman->GetCarrier(), nullptr) << "standing outside";
    EXPECT_TRUE(log.Contains("soldier: leaving"));
    // The distance is bounded on both sides: over 20 units he is clear of the truck's middle,
    // under 120 he is still beside it.
    const float fromTruck = (rifleman->GetPosition() - truck->GetPosition()).Length();
    EXPECT_GT(fromTruck, 20.0f);
    EXPECT_LT(fromTruck, 120.0f);
    EXPECT_EQ(gun->GetCarrier(), truck) << "attached occupants stay";
    // The carrier alone wouldn't show how the gun is held, so the kind of its link is checked as
    // well.
    EXPECT_EQ(gun->GetPlaceLink().GetKind(), Entity::ePlaceLink::KindAttached);
}
