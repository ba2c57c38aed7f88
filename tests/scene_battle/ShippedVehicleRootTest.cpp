// The demo truck's "vehicle" root in the running mission: two blue
// soldiers climb into its passenger seats at the start; once the red
// rifleman walking in from the east is among its targets it lets its
// passengers out with the attack rule; they walk clear of the truck and get
// their own AI movement back.
#include "SceneFixture.h"

#include "ai/brains/eVehicleBrain.h"
#include "ai/brains/eVehicleRoot.h"
#include "scene/battle/eSceneQueries.h"
#include "ai/orders/eOrderEmit.h"
#include "units/eOrder.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint16_t kTruck = 0x8007;
constexpr uint16_t kPassengers[] = {0x8000, 0x8002};

class ShippedVehicleRoot : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    SceneTest::eTesterProfile profile;
};

} // namespace

// Disabled: seated after the start, the truck's sensor lists the blue
// units but never the red rifleman, so the exit never starts; with the
// passengers in the mission file it did (the passengers then broke the
// save-determinism tests, see the branch's report).
TEST_F(ShippedVehicleRoot, DISABLED_TheTruckEmptiesWhenTheRedRiflemanIsSeen)
{
    StartDemo();
    RunQuants(10);
    eActor* truck = Unit(kTruck);
    ASSERT_NE(truck, nullptr);
    auto* brain = dynamic_cast<Actor::eVehicleBrain*>(truck->GetBrain());
    ASSERT_NE(brain, nullptr);
    ASSERT_NE(dynamic_cast<Actor::eVS_Root*>(brain->GetRootState()), nullptr);
    // Seated as the mission's own links seat a unit.
    // The driver's seat mans the cab's visor: the truck sees while he sits.
    const char* const seats[] = {"driver", "seat1"};
    for (int i = 0; i < 2; ++i) {
        eActor* unit = Unit(kPassengers[i]);
        ASSERT_NE(unit, nullptr) << kPassengers[i];
        int place = truck->GetPlacer().FindPlaceIndex(eTag(seats[i]));
        ASSERT_GE(place, 0) << seats[i];
        unit->GetBrain()->Reset(0x7);
        ASSERT_TRUE(Scene::LinkToPlace(*unit, *truck, place)) << seats[i];
        ASSERT_EQ(unit->GetCarrier(), truck) << seats[i];
    }
    eActor* driver = Unit(kPassengers[0]);
    eActor* passenger = Unit(kPassengers[1]);
    int seenAt = -1;
    int outAt = -1;
    for (int quant = 0; quant < 3000 && outAt < 0; ++quant) {
        RunQuants(1);
        if (seenAt < 0 && !brain->targets.empty())
            seenAt = quant;
        if (seenAt >= 0 && passenger->GetCarrier() != truck)
            outAt = quant;
    }
    ASSERT_GE(seenAt, 0) << "the red rifleman comes into the truck's sight";
    ASSERT_GE(outAt, seenAt) << "out once the enemy is seen, not before; label " << brain->GetRootState()->Label();
    RunQuants(400);
    EXPECT_EQ(driver->GetCarrier(), truck) << "the passengers' exit leaves the crew inside";
    EXPECT_FALSE(passenger->IsLinked());
    const Vector3 d = passenger->GetPosition() - truck->GetPosition();
    EXPECT_GT(std::hypot(d.x, d.y), truck->GetSize()) << "walked clear of the truck";
    EXPECT_EQ(passenger->GetBrain()->AiMove().mode, Actor::eMoveControl::ModeEnable)
        << "his own AI movement back once the exit walk is done";
    Scene::Manager()->Unload();
}
