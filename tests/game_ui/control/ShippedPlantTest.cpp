// The demo's custom action "plant" in the real quant loop: the sniper takes
// his sapling into his hand, plays his stoop through his state machine and
// plants it by the autumn bush near the riflemen; what grows is a bush like
// that one, autumn-red, that logs its taking root, and two runs of it keep
// equal checksums.
#include "tests/scene_battle/SceneFixture.h"

#include "TestSupport.h"

#include "ai/orders/eAnimationOrders.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrderSingle.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace Interface::Action;
using eActionTarget = Interface::Action::eTarget;

constexpr uint16_t kSniper = 0x8002, kAutumnBush = 0x80A5;

eActor* Unit(uint16_t id)
{
    return eActor::Cast(Scene::FindEntityById(id));
}

// The bushes the demo did not start with.
std::vector<eGameEntity*> GrownBushes()
{
    std::vector<eGameEntity*> grown;
    // The neighbour is left out by its id, so every other "bush8" counts as grown. A count of one
    // therefore also relies on the demo starting with no second "bush8".
    for (const auto& [id, entity] : Scene::EntitiesById())
        if (entity && id != kAutumnBush && entity->GetDefinitionName() == "bush8")
            grown.push_back(entity);
    return grown;
}

class ShippedPlant : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        LoadActions();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the actions are released last, because the planting order is
        // built on a pointer to one of them.
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    // What one run leaves behind, in plain values that outlast the scene's unloading. A run that
    // could not start keeps ended false, so the tests assert that first.
    struct eRun
    {
        bool animated = false;
        bool ended = false;
        std::vector<uint32_t> sums;
    };
    // Starts the demo, gives the sniper "plant" on a point beside the autumn
    // bush and runs until the order is gone.
    static eRun PlantByTheBush()
    {
        eRun run;
        if (!BeginDemo())
            return run;
        RunQuants(2);
        eCustom* plant = FindCustomAction(eTag("plant"));
        eActor* sniper = Unit(kSniper);
        if (!plant || !sniper)
            return run;
        eActionTarget target;
        // The height is looked up from x and y and becomes the anchor's z, which puts the target
        // on the ground.
        target.anchor.SetPoint(Vector3(1250.0f, 1440.0f, Scene::GetTerrainHeight(Vector3(1250.0f, 1440.0f, 0.0f))));
        if (!sniper->AddOrder(Order::NewCustomActionOrder(target, plant), eActor::OrderMode{4 | 1, 0}))
            return run;
        // Until the order has once been current, its absence means "not started yet". Without this
        // flag, a first quant that still shows no custom order would end the run at once.
        bool seen = false;
        // The cap stops an order that never finishes: after 1500 quants the loop gives up with
        // ended still false.
        for (int q = 0; q < 1500 && !run.ended; ++q) {
            eQuantControl::Instance().RunQuant();
            // Taken before the end check, so the quant in which the order disappears has its
            // checksum too.
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            const eOrder* order = sniper->GetBrain()->GetCurrentOrder();
            // The cast gives null both for no order and for an order of another kind; either one
            // ends the run once the order has been seen.
            const auto* custom = dynamic_cast<const Order::eCustomActionOrder*>(order);
            seen = seen || custom;
            if (custom && dynamic_cast<const Order::ePlayAnimation*>(custom->GetChild()))
                run.animated = true;
            run.ended = seen && !custom;
        }
        return run;
    }
};

TEST_F(ShippedPlant, TheSniperPlantsHisSaplingAndABushLikeItsNeighbourGrows)
{
    eCustom* plant = nullptr;
    {
        ASSERT_NE(BeginDemo(), nullptr);
        plant = FindCustomAction(eTag("plant"));
        ASSERT_NE(plant, nullptr) << "the demo's action file makes a custom action";
        EXPECT_EQ(plant->GetItems().Join(' '), "sapling");
        Scene::Manager()->Unload();
    }
    // Capturing starts after the first demo was unloaded, so the "planted" line can only come from
    // the run below.
    TestSupport::LogCapture log;
    const eRun run = PlantByTheBush();
    ASSERT_TRUE(run.ended) << "the order ran to its end";
    EXPECT_TRUE(log.Contains("bush: planted")) << "its \"plant\" event ran";
    EXPECT_TRUE(run.animated) << "his animation ran as the order's child";
    const std::vector<eGameEntity*> grown = GrownBushes();
    ASSERT_EQ(grown.size(), 1u) << "one bush grew";
    ASSERT_NE(grown[0]->GetSkeleton(), nullptr);
    EXPECT_EQ(grown[0]->GetSkeleton()->GetTexMod(), eTag("autumn")) << "in its neighbour's looks";
    const Vector3 d = grown[0]->GetPosition() - Unit(kSniper)->GetPosition();
    // Distance on the ground plane, height ignored: offsets of 24 and 32 make exactly 40 and would
    // already fail.
    EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y), 40.0f) << "at his hand";
    const eStuff* sapling = Stuff::FindStuff(std::string("sapling"));
    ASSERT_NE(sapling, nullptr);
    Inventory::eLocation box = Inventory::eLocation::AtBox(Inventory::GetBox(Unit(kSniper)));
    // Box and right hand are both checked, since a sapling still in his hand would be missing from
    // the box without being spent.
    EXPECT_FALSE(box.NextMatchingCell(sapling->nameTags)) << "the sapling is spent";
    EXPECT_NE(Inventory::GetRightHandStuff(Unit(kSniper)), sapling);
    Scene::Manager()->Unload();
}

TEST_F(ShippedPlant, TwoRunsOfThePlantingKeepEqualChecksums)
{
    const eRun first = PlantByTheBush();
    // Unloading here makes the second run start the demo afresh instead of continuing in a scene
    // that already has the new bush.
    Scene::Manager()->Unload();
    const eRun second = PlantByTheBush();
    Scene::Manager()->Unload();
    ASSERT_TRUE(first.ended);
    // Equal lengths mean both orders took the same number of quants, and they keep the index below
    // inside both lists.
    ASSERT_EQ(first.sums.size(), second.sums.size());
    for (size_t q = 0; q < first.sums.size(); ++q)
        ASSERT_EQ(first.sums[q], second.sums[q]) << "quant " << q;
}

} // namespace
