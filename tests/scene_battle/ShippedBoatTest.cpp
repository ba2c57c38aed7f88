// The test boat in the running demo mission: put into the deepest of the
// map's hollows under the water level, its chassis manager makes the water
// chassis current, the hull floats at its 0.3 m water line quant after
// quant, a fall does not tip it, and driven toward the nearest shore it
// stops where the shelving ground meets its hull, asking to climb out.
#include "SceneFixture.h"

#include "entity/eEntityFunctions.h"
#include "entity/eEntitySpawn.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eSceneManager.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eChassisWater.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ShippedBoat : public SceneTest::eShippedFixture
{
protected:
    void StartDemo()
    {
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
    }
    static float Ground(float x, float y) { return Terrain::GetTerritory()->GetHeight(x, y); }
};

} // namespace

TEST_F(ShippedBoat, TheBoatFloatsAtItsWaterLineInAHollowAndStopsAtTheShore)
{
    StartDemo();
    const float level = Actor::WaterLevel();
    // The deepest water of the map.
    Vector3 deepest(0, 0, 1e9f);
    for (float y = 100.0f; y < 10100.0f; y += 40.0f)
        for (float x = 100.0f; x < 10100.0f; x += 40.0f)
            if (Actor::IsWaterAt(Vector3(x, y, 0)) && Ground(x, y) < deepest.z)
                deepest = Vector3(x, y, Ground(x, y));
    ASSERT_LT(deepest.z, level - 20.0f) << "the demo has a hollow under the water level";

    eActor* boat = eActor::Cast(eEntitySpawn("boat").SetPosition(Vector3(deepest.x, deepest.y, level)).Spawn());
    ASSERT_NE(boat, nullptr);
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(boat);
    ASSERT_NE(manager, nullptr) << "the boat carries a chassis manager";
    boat->SetOperatable(true);
    for (int q = 0; q < 50; ++q)
        eQuantControl::Instance().RunQuant();
    auto* water = dynamic_cast<Actor::eChassisWater*>(&boat->GetChassis());
    ASSERT_NE(water, nullptr) << "over water the water chassis is current";
    EXPECT_NEAR(boat->GetPosition().z, level - 6.0f, 0.01f) << "afloat 0.3 m deep";
    EXPECT_NEAR(boat->GetPlacement().Z.z, 1.0f, 1e-4f) << "upright";
    Entity::Falldown(boat);
    EXPECT_FALSE(boat->IsSimulating()) << "a floating boat does not fall over";

    // The nearest shore among eight headings.
    Vector2 heading(1, 0);
    float nearest = 1e9f;
    for (int k = 0; k < 8; ++k) {
        const float a = float(k) * 0.7853982f;
        const Vector2 d(std::cos(a), std::sin(a));
        for (float r = 0.0f; r < 3000.0f; r += 5.0f)
            if (!Actor::IsWaterAt(Vector3(deepest.x + d.x * r, deepest.y + d.y * r, 0))) {
                if (r < nearest)
                    nearest = r, heading = d;
                break;
            }
    }
    ASSERT_LT(nearest, 3000.0f);

    // Driven at 2 units a quant toward it, each step through the chassis.
    int refused = 0;
    Vector3 last = boat->GetPosition();
    for (int q = 0; q < int(nearest / 2.0f) + 100; ++q) {
        const Vector3 at = boat->GetPosition();
        water->MoveTo(Vector2(at.x + heading.x * 2.0f, at.y + heading.y * 2.0f), heading, 2.0f);
        refused += water->moveRefused ? 1 : 0;
        eQuantControl::Instance().RunQuant();
        if (&boat->GetChassis() != water)
            break;
        last = boat->GetPosition();
    }
    EXPECT_EQ(&boat->GetChassis(), water) << "the boat has no chassis to climb out with";
    EXPECT_GT(refused, 50) << "the shore refuses it step after step";
    const float travelled = std::hypot(last.x - deepest.x, last.y - deepest.y);
    EXPECT_LT(travelled, nearest) << "it stops short of the land";
    EXPECT_GT(travelled, nearest - 200.0f) << "it drove on until the shore";
    EXPECT_TRUE(Actor::IsWaterAt(last));
    EXPECT_NEAR(last.z, level - 6.0f, 0.01f) << "still at its water line";
    EXPECT_EQ(manager->exitingWater, 1) << "it asked its manager to climb out";
    Scene::Manager()->Unload();
}
