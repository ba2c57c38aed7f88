// A soldier seated in the demo's truck while the game runs (a "linker" puts
// the dry walker in its commander seat, his move order still under way) is
// saved as he is: the loaded game keeps his order and runs to the unsaved
// game's checksums, and saving it again writes the same files.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eScriptContext.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrder.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kTruck = 0x8007;
constexpr uint16_t kPassenger = 0x8013;
// 0.6 s in: the dry walker is still on his way.
constexpr int kSeatAt = 30;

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
    // The dry walker put in the truck's commander seat by a "linker", as a
    // mission's trigger would.
    static void Seat()
    {
        std::unique_ptr<Helper::eCommand> linker(Helper::CreateCommand("linker", 0));
        ASSERT_NE(linker, nullptr);
        eSDLReader reader(eSDLSource{"{selector {mids " + std::to_string(Unit(kTruck)->GetActorId()) +
                                     "}} {entities {mids " + std::to_string(Unit(kPassenger)->GetActorId()) +
                                     "}} {place {type specific} {name \"commander\"}}"});
        DDA::Load(*linker, reader);
        Helper::eScriptContext context;
        linker->Execute(context);
    }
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
    constexpr int kSaveAt = kSeatAt + 20;
    constexpr int kEnd = kSaveAt + 300;
    std::vector<uint32_t> plain;
    StartDemo();
    for (int q = 0; q < kEnd; ++q) {
        if (q == kSeatAt)
            Seat();
        eQuantControl::Instance().RunQuant();
        plain.push_back(Scene::GetScene()->GetQuantChecksum());
    }
    Scene::Manager()->Unload();

    StartDemo();
    RunQuants(kSeatAt);
    const std::vector<std::string> orders = OrdersOf(Unit(kPassenger));
    // His wait and his aimed shot queue behind it.
    ASSERT_EQ(orders, (std::vector<std::string>{"eMoveTask", "eWait", "eAimedShot"}))
        << "his walk is still on when he is seated";
    Seat();
    RunQuants(kSaveAt - kSeatAt);
    ASSERT_TRUE(Seated());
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
    RunQuants(kSeatAt);
    Seat();
    RunQuants(20);
    ASSERT_TRUE(Seated());
    const std::string one = "@/profiles/tester/save/seated_one/";
    const std::string two = "@/profiles/tester/save/seated_two/";
    ASSERT_TRUE(SaveAndReload(one));
    Scene::Manager()->SaveGame(two);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        EXPECT_EQ(SceneTest::ReadUserFile(two + file), SceneTest::ReadUserFile(one + file)) << file;
}
