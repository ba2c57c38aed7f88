// The demo truck's "vehicle" root in the running mission: it carries two
// blue riflemen on its bed, and once the red rifleman walking in from the
// east is among its targets it lets its passengers out with the attack
// rule; they walk clear of the truck and get their own AI movement back.
#include "SceneFixture.h"

#include "ai/brains/eVehicleBrain.h"
#include "ai/brains/eVehicleRoot.h"
#include "ai/orders/eOrderEmit.h"
#include "units/eOrder.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint16_t kTruck = 0x8007;
constexpr uint16_t kPassengers[] = {0x80E6, 0x80E7};

class ShippedVehicleRoot : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    SceneTest::eTesterProfile profile;
};

} // namespace

TEST_F(ShippedVehicleRoot, TheTruckEmptiesWhenTheRedRiflemanIsSeen)
{
    StartDemo();
    eActor* truck = Unit(kTruck);
    ASSERT_NE(truck, nullptr);
    auto* brain = dynamic_cast<Actor::eVehicleBrain*>(truck->GetBrain());
    ASSERT_NE(brain, nullptr);
    ASSERT_NE(dynamic_cast<Actor::eVS_Root*>(brain->GetRootState()), nullptr);
    for (uint16_t id : kPassengers) {
        ASSERT_NE(Unit(id), nullptr) << id;
        EXPECT_EQ(Unit(id)->GetCarrier(), truck) << "on the bed at the start";
    }
    int seenAt = -1;
    int outAt = -1;
    for (int quant = 0; quant < 3000 && outAt < 0; ++quant) {
        RunQuants(1);
        if (seenAt < 0 && !brain->targets.empty())
            seenAt = quant;
        if (Unit(kPassengers[0])->GetCarrier() != truck && Unit(kPassengers[1])->GetCarrier() != truck)
            outAt = quant;
    }
    ASSERT_GE(seenAt, 0) << "the red rifleman comes into the truck's sight";
    ASSERT_GE(outAt, seenAt) << "out once the enemy is seen, not before; label " << brain->GetRootState()->Label()
                             << " order " << (brain->GetBrainOrder() ? brain->GetBrainOrder()->DescribeToString() : "none")
                             << " passengers " << Order::HasHumanPlaces(*truck, 1) << " crew " << Order::HasHumanPlaces(*truck, 2)
                             << " log " << (brain->EventLog().empty() ? "" : brain->EventLog().back().text)
                             << " able " << truck->HasFlag(eActor::FindAbleFlag(eTag("emit_passangers_on_enemy")));
    RunQuants(400);
    for (uint16_t id : kPassengers) {
        eActor* unit = Unit(id);
        EXPECT_FALSE(unit->IsLinked()) << id;
        const Vector3 d = unit->GetPosition() - truck->GetPosition();
        EXPECT_GT(std::hypot(d.x, d.y), truck->GetSize()) << id << ": walked clear of the truck";
        EXPECT_EQ(unit->GetBrain()->AiMove().mode, Actor::eMoveControl::ModeEnable) << id;
    }
    Scene::Manager()->Unload();
}
