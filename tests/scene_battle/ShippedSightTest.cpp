// Sight on the shipped demo mission: the grid built as the mission loads
// follows the terrain and carries the house's patch; a line from the blue
// rifleman through the house is blocked and one over open ground is clear;
// the soldiers' eyes and the truck's cab visor come from the shipped
// profiles, and the unmasking profiles are the scene's.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorUnmasking.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/sensing/eSightField.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include <gtest/gtest.h>

namespace {

using ShippedSight = SceneTest::eShippedFixture;

Vector3 OnGround(float x, float y, float above)
{
    return Vector3(x, y, Terrain::GetTerritory()->GetHeight(x, y) + above);
}

} // namespace

TEST_F(ShippedSight, TheDemoGridCarriesTheHouseAndBlocksTheLineThroughIt)
{
    StartDemo();
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    ASSERT_FALSE(map.IsEmpty());
    // Open ground: the grid's level is the terrain's at the node.
    const eGridNode open = map.NearestNode(Vector3(1300, 1000, 0));
    EXPECT_EQ(map.Level(open.cx, open.cy),
              map.ToLevel(Terrain::GetTerritory()->GetHeight(map.OriginX() + 7.0f * float(open.cx),
                                                             map.OriginY() + 7.0f * float(open.cy))));
    eEntity* found = Scene::FindEntityById(0x800a);
    ASSERT_TRUE(found && (found->GetKind() & eEntity::KindGameEntity));
    eGameEntity* house = static_cast<eGameEntity*>(found);
    ASSERT_NE(house, nullptr);
    ASSERT_NE(house->GetVisibilityPatch(), nullptr);
    // Standing still a moment, the house is stationary and stamps its patch.
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    ASSERT_TRUE(house->IsStatic());
    EXPECT_TRUE(house->GetVisibilityPatch()->placed);
    const eGridNode roof = map.NearestNode(house->GetPosition());
    EXPECT_GT(map.LevelHeight(float(map.Level(roof.cx, roof.cy))),
              Terrain::GetTerritory()->GetHeight(house->GetPosition().x, house->GetPosition().y) + 30.0f);

    eActor* rifleman = eActor::Cast(Scene::FindEntityById(0x8000));
    ASSERT_NE(rifleman, nullptr);
    const Vector3 eye = rifleman->GetPosition() + Vector3(0, 0, 30);
    EXPECT_FALSE(Visibility::LineClear(eye, OnGround(1940, 1520, 10), 0.0f)) << "through the house";
    EXPECT_TRUE(Visibility::LineClear(eye, OnGround(1300, 1200, 10), 0.0f)) << "over open ground";

    // The rifleman's eye on his head sees with the shipped soldier profile.
    Actor::eVisors* visors = rifleman->GetSensor().GetVisors();
    ASSERT_NE(visors, nullptr);
    Actor::eVisor* head = visors->Find(eTag("eye"));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetVision(), Actor::Vision::FindVision(eTag("soldier")));
    EXPECT_NE(head->GetEyeBone(), nullptr);
    EXPECT_EQ(head->GetOwnerActor(), rifleman) << "his own head, not his definition's";
    EXPECT_NEAR(head->GetEyePosition().x, rifleman->GetPosition().x, 40.0f);
    EXPECT_NEAR(head->GetEyePosition().y, rifleman->GetPosition().y, 40.0f);
    EXPECT_TRUE(head->IsActive());
    // The truck's cab visor has its two seats counted and sees only while manned.
    eActor* truck = eActor::Cast(Scene::FindEntityById(0x8007));
    ASSERT_NE(truck, nullptr);
    Actor::eVisor* cab = truck->GetSensor().GetVisors()->Find(eTag("cab"));
    ASSERT_NE(cab, nullptr);
    EXPECT_EQ(cab->GetVision(), Actor::Vision::FindVision(eTag("vehicle")));
    EXPECT_EQ(cab->GetOwnerActor(), truck);
    EXPECT_EQ(cab->placeCount, 2);
    EXPECT_EQ(cab->IsActive(), cab->occupantCount > 0);
    EXPECT_TRUE(Actor::Vision::FindVision(eTag("vehicle"))->wide);

    EXPECT_NE(Actor::Unmask::FindProfile("default"), nullptr);
    Scene::Manager()->Unload();
    EXPECT_TRUE(map.IsEmpty()) << "cleared with the scene";
    EXPECT_EQ(Actor::Unmask::GetProfileCount(), 0);
}
