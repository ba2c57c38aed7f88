// A soldier seated in the demo's truck while the game runs (the alarm's
// "linker" puts the dry walker in its commander seat, his move order still
// under way) is saved as he is: the loaded game keeps his order and runs to
// the unsaved game's checksums, and saving it again writes the same files.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrder.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint16_t kTruck = 0x8007;
constexpr uint16_t kPassenger = 0x8013;
// 3.6 s: the alarm turns on between 3 and 3.5 s.
constexpr int kAfterAlarm = 180;

eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }

// The class names of the unit's brain orders, outermost first.
std::vector<std::string> OrdersOf(const eActor* unit)
{
    std::vector<std::string> names;
    if (!unit || !unit->GetBrain())
        return names;
    const eComplexOrder& orders = unit->GetBrain()->GetOrders();
    for (size_t i = 0; i < orders.Count(); ++i)
        names.emplace_back(orders.At(i)->GetName());
    return names;
}

class ShippedSeatingSave : public SceneTest::eShippedFixture
{
protected:
    static bool Seated()
    {
        eActor* passenger = Unit(kPassenger);
        eGameEntity* truck = Scene::FindEntityById(kTruck);
        if (!passenger || !truck || passenger->GetPlaceLink().GetCarrier() != truck)
            return false;
        const int seat = truck->GetPlacer().FindPlaceOfOccupant(*passenger);
        return seat >= 0 && truck->GetPlacer().GetPlaces()[size_t(seat)].name.Str() == "commander";
    }
    SceneTest::eTesterProfile profile;
};

} // namespace

// Seated with his move order running, the dry walker keeps it through a
// save, and the loaded game runs to the unsaved checksums.
TEST_F(ShippedSeatingSave, ASoldierSeatedMidWalkKeepsHisOrderThroughASave)
{
    constexpr int kSaveAt = kAfterAlarm + 20;
    constexpr int kEnd = kSaveAt + 300;
    std::vector<uint32_t> plain;
    StartDemo();
    for (int q = 0; q < kEnd; ++q) {
        eQuantControl::Instance().RunQuant();
        plain.push_back(Scene::GetScene()->GetQuantChecksum());
    }
    Scene::Manager()->Unload();

    StartDemo();
    RunQuants(kSaveAt);
    ASSERT_TRUE(Seated()) << "the alarm seats him";
    const std::vector<std::string> orders = OrdersOf(Unit(kPassenger));
    ASSERT_FALSE(orders.empty()) << "his walk is still on when he is seated";
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/seated_walker/"));
    EXPECT_TRUE(Seated());
    EXPECT_EQ(OrdersOf(Unit(kPassenger)), orders);
    for (int q = kSaveAt; q < kEnd; ++q) {
        eQuantControl::Instance().RunQuant();
        ASSERT_EQ(Scene::GetScene()->GetQuantChecksum(), plain[size_t(q)]) << "quant " << q << " after the load";
    }
}

// Saved, loaded and saved again at once, the game with a soldier seated in
// play writes the same files: his fog mark included.
TEST_F(ShippedSeatingSave, ASeatedSoldierSavedLoadedAndSavedAgainWritesTheSameFiles)
{
    StartDemo();
    RunQuants(kAfterAlarm + 20);
    ASSERT_TRUE(Seated());
    const std::string one = "@/profiles/tester/save/seated_one/";
    const std::string two = "@/profiles/tester/save/seated_two/";
    ASSERT_TRUE(SaveAndReload(one));
    Scene::Manager()->SaveGame(two);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        EXPECT_EQ(SceneTest::ReadUserFile(two + file), SceneTest::ReadUserFile(one + file)) << file;
}
