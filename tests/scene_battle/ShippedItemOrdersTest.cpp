// Putting on a uniform in the running demo: "UseItem" of a skin item in a
// soldier's box queues ePutOn; after the squat his skin is the one the
// uniform names, the uniform is gone from his box and the one he wore lies
// at his feet as an item of its kind; a worn skin no kind names only warns.
#include "SceneFixture.h"

#include "TestSupport.h"
#include "ai/humans/eHuman.h"
#include "ai/orders/eItemOrders.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"

#include <cmath>
#include <string>

namespace {

constexpr uint16_t kWalker = 0x8001;

eHuman* Soldier()
{
    return dynamic_cast<eHuman*>(Scene::FindEntityById(kWalker));
}

// The lying items of the kind within 3 m of the point.
int LyingNear(const char* kind, const Vector3& at)
{
    int count = 0;
    for (const auto& [id, entity] : Scene::EntitiesById()) {
        const Entity::eStuffExtender* stuff = entity ? Entity::eStuffExtender::OfEntity(entity) : nullptr;
        const Inventory::eItem* item = stuff ? stuff->GetItem() : nullptr;
        if (!item || item->GetStuff() != Stuff::FindStuff(std::string(kind)))
            continue;
        const Vector3 d = entity->GetPosition() - at;
        count += std::sqrt(d.x * d.x + d.y * d.y) < 60.0f;
    }
    return count;
}

class ShippedItemOrders : public SceneTest::eShippedFixture
{
protected:
    // The camouflage uniform in the soldier's box, used through the inventory.
    static void UseUniform(eHuman& soldier)
    {
        Inventory::eBox* box = Inventory::GetBox(&soldier);
        ASSERT_NE(box, nullptr);
        auto* item = new Inventory::eItem(eStuffObject(Stuff::FindStuff(std::string("camo uniform")), 1));
        ASSERT_NE(item->GetStuff(), nullptr) << "the demo's camouflage uniform";
        Inventory::eCell cell;
        ASSERT_GT(box->FindPlace(*item, &cell, false), 0);
        box->PutAt(item, cell, 1);
        Inventory::eOperationRequest use("UseItem");
        use.actor = &soldier;
        use.from = Inventory::eLocation::AtBox(box);
        ASSERT_TRUE(use.from.NextMatchingCell(item->GetStuff()->nameTags));
        int id = -1;
        use.Submit(id);
    }
    static bool InBox(eHuman& soldier, const char* kind)
    {
        Inventory::eLocation at = Inventory::eLocation::AtBox(Inventory::GetBox(&soldier));
        return at.NextMatchingCell(Stuff::FindStuff(std::string(kind))->nameTags);
    }
    // Quants until the soldier has no ePutOn left, at most the given count.
    static void RunUntilDressed(eHuman& soldier, int most)
    {
        bool seen = false;
        for (int q = 0; q < most; ++q) {
            RunQuants(1);
            const eOrder* order = soldier.GetBrain()->GetCurrentOrder();
            const bool putting = order && dynamic_cast<const Order::ePutOn*>(order);
            seen = seen || putting;
            if (seen && !putting)
                return;
        }
        ADD_FAILURE() << (seen ? "the put-on never ended" : "no put-on was queued");
    }
};

TEST_F(ShippedItemOrders, UseOfAUniformChangesTheSkinAndDropsTheWornOne)
{
    StartDemo();
    SetPatrolAside();
    eHuman* soldier = Soldier();
    ASSERT_NE(soldier, nullptr);
    soldier->SetSkin("soldier");
    const Vector3 at = soldier->GetPosition();
    const int lyingBefore = LyingNear("field uniform", at);
    TestSupport::LogCapture log;
    UseUniform(*soldier);
    RunUntilDressed(*soldier, 500);
    EXPECT_EQ(soldier->GetSkin(), "soldier_camo");
    EXPECT_FALSE(InBox(*soldier, "camo uniform")) << "the new uniform is used up";
    EXPECT_EQ(LyingNear("field uniform", soldier->GetPosition()), lyingBefore + 1) << "the worn one lies at his feet";
    EXPECT_FALSE(log.Contains("Can't find skin stuff"));
}

TEST_F(ShippedItemOrders, AWornSkinNoKindNamesOnlyWarnsAndNothingIsDropped)
{
    StartDemo();
    SetPatrolAside();
    eHuman* soldier = Soldier();
    ASSERT_NE(soldier, nullptr);
    soldier->SetSkin("parade");
    TestSupport::LogCapture log;
    UseUniform(*soldier);
    RunUntilDressed(*soldier, 500);
    EXPECT_EQ(soldier->GetSkin(), "soldier_camo");
    EXPECT_TRUE(log.Contains("Can't find skin stuff for \"parade\"")) << "warned with the worn skin's name";
    EXPECT_EQ(LyingNear("field uniform", soldier->GetPosition()), 0);
}

TEST_F(ShippedItemOrders, AStoppedPutOnLeavesTheSkinAndFreesTheUniform)
{
    StartDemo();
    SetPatrolAside();
    eHuman* soldier = Soldier();
    ASSERT_NE(soldier, nullptr);
    soldier->SetSkin("soldier");
    UseUniform(*soldier);
    RunQuants(2);
    ASSERT_NE(dynamic_cast<const Order::ePutOn*>(soldier->GetBrain()->GetCurrentOrder()), nullptr);
    soldier->GetBrain()->Reset(0x401);
    RunQuants(2);
    EXPECT_EQ(soldier->GetSkin(), "soldier");
    Inventory::eLocation at = Inventory::eLocation::AtBox(Inventory::GetBox(soldier));
    ASSERT_TRUE(at.NextMatchingCell(Stuff::FindStuff(std::string("camo uniform"))->nameTags));
    EXPECT_FALSE(at.IsReserved()) << "the reservation went with the order";
}

} // namespace
