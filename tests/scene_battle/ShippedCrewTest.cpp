// The shipped vehicle descriptions on the demo truck in the quant loop: its
// engine fails and is reported, its cab is locked against new crew and
// opened again.
#include "SceneFixture.h"

#include "entity/eGameEntity.h"
#include "entity/eInteractionInfo.h"
#include "entity/ePlacement.h"
#include "game_ui/eDamageReport.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneIds.h"
#include "units/eActor.h"
#include "units/eActorComponent.h"

#include <gtest/gtest.h>

namespace {

class ShippedCrew : public SceneTest::eShippedFixture
{
protected:
    static void Raise(eGameEntity& entity, const char* effect)
    {
        Interaction::eInfo info(&entity);
        info.RaiseMappedEvent(effect);
    }
};

TEST_F(ShippedCrew, TheTrucksEngineFailsAndIsReported)
{
    StartDemo();
    RunQuants(5);
    eActor* truck = eActor::Cast(Scene::FindEntityById(0x8007));
    ASSERT_NE(truck, nullptr);
    eRefPtr<eGameEntity> held(truck);
    Actor::eComponent* engine = truck->FindComponent(eTag("engine"));
    Actor::eComponent* wheel = truck->FindComponent(eTag("wheel"));
    ASSERT_TRUE(engine && wheel);
    ASSERT_TRUE(truck->eEntity::HasFlag(0x200000)) << "the player's own truck is in view";
    DamageReport::Clear();

    Raise(*truck, "engine_fail");
    EXPECT_EQ(engine->state, Actor::eComponentGeneric::StateBroken);
    EXPECT_EQ(wheel->state, Actor::eComponentGeneric::StateWork) << "only the engine";
    size_t lines = 0;
    for (const DamageReport::eLine& line : DamageReport::Lines())
        if (line.actor.Get() == truck && line.key == eTag("engine"))
            ++lines;
    EXPECT_EQ(lines, 1u);
    RunQuants(10);
    // A broken engine fails no further, and nothing is reported again.
    DamageReport::Clear();
    Raise(*truck, "engine_fail");
    EXPECT_EQ(engine->state, Actor::eComponentGeneric::StateBroken);
    EXPECT_TRUE(DamageReport::Lines().empty());
}

TEST_F(ShippedCrew, ALockedCabTakesNoCrewUntilItIsOpened)
{
    StartDemo();
    RunQuants(5);
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    eGameEntity* rifleman = Scene::FindEntityById(0x8000);
    ASSERT_TRUE(truck && rifleman);
    eRefPtr<eGameEntity> heldTruck(truck), heldRifleman(rifleman);
    ASSERT_TRUE(truck->GetPlacer().IsCrewManaged());

    Raise(*truck, "lock_cab");
    int place = -1;
    EXPECT_FALSE(Scene::LinkToPlace(*rifleman, *truck, place));
    EXPECT_EQ(rifleman->GetCarrier(), nullptr);
    RunQuants(5);

    Raise(*truck, "open_cab");
    place = -1;
    ASSERT_TRUE(Scene::LinkToPlace(*rifleman, *truck, place));
    EXPECT_EQ(rifleman->GetCarrier(), truck);
    EXPECT_EQ(truck->GetPlacer().GetPlaces()[size_t(place)].name, eTag("driver"));
    RunQuants(5);
    EXPECT_EQ(rifleman->GetCarrier(), truck);
}

} // namespace
