// The demo mission's bridge, shield and truck turret on the shipped tree:
// a blast destroys the east span, the bridge checks its parts for two
// seconds and the west span, carried by the east one, falls;
// the shield post's shield stands switched on; the truck's turret tears off
// into its piece.
#include "SceneFixture.h"

#include "animation/eBone.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/ePlacement.h"
#include "entity/extenders/eShieldExtender.h"
#include "entity/eSkeleton.h"
#include "entity/extenders/eSlicer.h"
#include "entity/extenders/eStructureExtenders.h"
#include "scene/eSceneIds.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using ShippedStructures = SceneTest::eShippedFixture;

eGameEntity* Occupant(eGameEntity& root, const char* place)
{
    const Entity::ePlacer::ePlace* found = root.GetPlacer().FindPlace(eTag(place));
    return found ? found->occupant.Get() : nullptr;
}

} // namespace

TEST_F(ShippedStructures, TheBlownEastSpanTakesTheWestSpanDownWithinTheChecks)
{
    TestSupport::LogCapture log;
    StartDemo();
    eGameEntity* bridge = Scene::FindEntityById(0x8040);
    ASSERT_NE(bridge, nullptr);
    auto* structure = Entity::eStructureRoot::OfEntity(bridge);
    ASSERT_NE(structure, nullptr);
    EXPECT_TRUE(Entity::eStructureRoot::HasParts(bridge));
    eRefPtr<eGameEntity> west(Occupant(*bridge, "span_west"));
    eRefPtr<eGameEntity> east(Occupant(*bridge, "span_east"));
    ASSERT_TRUE(west && east);
    EXPECT_EQ(Entity::eStructureBone::OfEntity(west.Get())->HoldGroups().size(), 1u) << "its own hold";
    // Standing at the start: every fix point rests on a bank or the other span.
    structure->CheckAll();
    for (eGameEntity* part : {west.Get(), east.Get()})
        for (const auto& fix : Entity::eStructureBone::OfEntity(part)->FixPoints())
            EXPECT_TRUE(fix.held) << part->GetDefinitionName() << " " << fix.name.Str();
    EXPECT_FALSE(Entity::eStructureBone::OfEntity(west.Get())->IsCrushed());
    EXPECT_FALSE(Entity::eStructureBone::OfEntity(east.Get())->IsCrushed());

    RunQuants(50);
    EXPECT_FALSE(structure->IsChecking()) << "nothing checks before a part reports";
    // A blast on the east span: its data destroys it and reports it.
    Interaction::eInfo(east.Get()).RaiseFixedEvent(Interaction::FixedBlast);
    EXPECT_TRUE(east->IsDead());
    EXPECT_TRUE(structure->IsChecking());
    const int32_t blown = GetGameTime();
    while (GetGameTime() - blown < 1000 && !west->IsDead())
        RunQuants(1);
    EXPECT_TRUE(west->IsDead());
    EXPECT_TRUE(Entity::eStructureBone::OfEntity(west.Get())->IsCrushed());
    EXPECT_LE(GetGameTime() - blown, 200) << "the next checks found it unsupported";
    EXPECT_TRUE(log.Contains("bridge: a span is blown"));
    EXPECT_TRUE(log.Contains("bridge: a span falls"));
    RunQuants(120);
    EXPECT_FALSE(structure->IsChecking()) << "two seconds after the report";
    EXPECT_FALSE(bridge->IsDead());
}

TEST_F(ShippedStructures, TheShieldStandsOnAndTheTrucksTurretTearsOffIntoItsPiece)
{
    StartDemo();
    eGameEntity* post = Scene::FindEntityById(0x8041);
    ASSERT_NE(post, nullptr);
    auto* shield = dynamic_cast<Entity::eShieldExtender*>(post->FindExtender(eTag("shield")));
    ASSERT_NE(shield, nullptr);
    EXPECT_TRUE(shield->IsOn());
    Entity::eVolume* plate = post->GetVolumes().FindByName(eTag("shield"));
    ASSERT_NE(plate, nullptr);
    EXPECT_TRUE(plate->HasFlag(Entity::eVolume::AbleBullet));
    EXPECT_TRUE(post->GetSkeleton()->FindBone(eTag("shield"))->IsVisible());

    eGameEntity* truck = Scene::FindEntityById(0x8007);
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(truck->GetSkeleton()->FindBone(eTag("turret")), nullptr);
    eGameEntity* piece = Entity::eSlicer::SliceEntity(*truck, eTag("turret"), "truck_turret_piece", eTag());
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(truck->GetSkeleton()->FindBone(eTag("turret")), nullptr);
    ASSERT_NE(piece->GetSkeleton()->FindBone(eTag("turret")), nullptr);
    EXPECT_EQ(piece->GetVolumes().Items().size(), 1u) << "the turret has no volume: the piece gets its sphere";
    RunQuants(10);
    EXPECT_FALSE(piece->IsDead());
}
