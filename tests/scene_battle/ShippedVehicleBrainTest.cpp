// The convoy truck's "vehicle" brain in the running demo mission: it runs
// the mission's move for the truck, which closes on its point, and a game
// saved on the way loads the truck with the same kind of brain, which
// brings it there.
#include "SceneFixture.h"

#include "ai/brains/eVehicleBrain.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint16_t kTruck = 0x8080;
const Vector2 kPoint(3700.0f, 2100.0f);

class ShippedVehicleBrain : public SceneTest::eShippedFixture
{
protected:
    static eActor* Truck() { return eActor::Cast(Scene::FindEntityById(kTruck)); }
    static float Left()
    {
        const Vector3 at = Truck()->GetPosition();
        return std::hypot(at.x - kPoint.x, at.y - kPoint.y);
    }
    SceneTest::eTesterProfile profile;
};

} // namespace

TEST_F(ShippedVehicleBrain, TheTrucksBrainDrivesItsOrdersAndComesBackFromASave)
{
    StartDemo();
    ASSERT_NE(Truck(), nullptr);
    ASSERT_NE(dynamic_cast<Actor::eVehicleBrain*>(Truck()->GetBrain()), nullptr);
    const float before = Left();
    RunQuants(60);
    const float driven = Left();
    EXPECT_LT(driven, before - 20.0f) << "the brain runs the truck's move";
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/vehicle_brain/"));
    ASSERT_NE(Truck(), nullptr);
    EXPECT_NE(dynamic_cast<Actor::eVehicleBrain*>(Truck()->GetBrain()), nullptr);
    RunQuants(600);
    EXPECT_LT(Left(), 40.0f) << "on to its point";
    Scene::Manager()->Unload();
}
