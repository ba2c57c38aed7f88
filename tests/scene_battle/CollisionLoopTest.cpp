// Touching entities in the real quant loop of the demo mission: the body
// zones find each other, and a crate dropped onto another comes to rest on
// it or, slipping off (the pair's own contact has no friction), beside it,
// never inside it.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/eRigidBody.h"
#include "entity/eTerritory.h"
#include "scene/battle/eSceneManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CollisionLoop : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        ASSERT_NE(manager, nullptr);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("demo", "demo", "", true);
        ASSERT_NE(Scene::GetScene(), nullptr);
    }
    static eGameEntity* Spawn(const Vector3& at)
    {
        return static_cast<eGameEntity*>(eEntitySpawn("crate").SetPosition(at).SpawnGameEntity());
    }
    static int Settle(eGameEntity& crate, int limit)
    {
        int quants = 0;
        while (crate.IsSimulating() && quants < limit) {
            eQuantControl::Instance().RunQuant();
            ++quants;
        }
        return quants;
    }
};

} // namespace

TEST_F(CollisionLoop, ACrateDroppedOnAnotherNeverEndsInsideIt)
{
    const Vector3 spot(2600.0f, 2200.0f, 0.0f);
    const float ground = Scene::GetTerrainHeight(spot);
    eGameEntity* lower = Spawn({spot.x, spot.y, ground});
    ASSERT_NE(lower, nullptr);
    eGameEntity* upper = Spawn({spot.x, spot.y, ground + 60.0f});
    ASSERT_NE(upper, nullptr);
    upper->Placement().T.z = ground + 60.0f;
    upper->UpdatePlacement(1, 0);
    ASSERT_TRUE(upper->StartSimulation(false, "test"));
    Settle(*upper, 1500);
    Settle(*lower, 1500);
    EXPECT_FALSE(upper->IsSimulating());
    EXPECT_FALSE(lower->IsSimulating());
    // The crates are 16 wide and 14 high: the upper one stands on the lower
    // or beside it, never inside it.
    const Vector3 apart = upper->GetPosition() - lower->GetPosition();
    EXPECT_TRUE(apart.z > 11.0f || std::hypot(apart.x, apart.y) > 14.0f)
        << apart.x << " " << apart.y << " " << apart.z;
    EXPECT_TRUE(Physics::eRigidBody::Contacts().empty()) << "the solve empties the list";
}
