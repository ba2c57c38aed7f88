// The mine scavenging field over the demo's two mines: which mines it
// collects (area overlap, side, state, the item's tag), the nearest free
// mine with reservations, ties and defused mines, and the console command
// that gives the selected units defuse orders on one field.
#include "../../scene_battle/SceneFixture.h"

#include "ai/orders/eMineOrders.h"
#include "core/eActiveTemplate.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eMineExtender.h"
#include "geometry/eBoundingAreas.h"
#include "scene/eSceneIds.h"
#include "script/mission/eMineCommands.h"
#include "script/mission/eMineScavengingField.h"
#include "units/actor/eActor.h"
#include "units/actor/eGameControlServices.h"
#include "units/inventory/eInventoryServices.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Helper;
using namespace Helper::Defusing;

namespace {

constexpr uint16_t kRedMine = 0x80A0;  // (1480, 1520), laid by player 1
constexpr uint16_t kBlueMine = 0x80A1; // (1500, 1520), laid by player 0

eGameEntity* ById(uint16_t id)
{
    // The cast is unchecked, so the id must belong to a game entity of the loaded scene.
    return static_cast<eGameEntity*>(Scene::FindEntityById(id));
}

// The extender is dereferenced straight away, so the id must name an entity that carries a mine.
Entity::eMineExtender& Mine(uint16_t id)
{
    return *Entity::eMineExtender::OfEntity(ById(id));
}

// Hides the item of one entity from the field, as if it held no mine.
const eGameEntity* g_itemless = nullptr;
// Holds the service's own function while the hook below is installed; null tells TearDown that
// there is nothing to restore.
Inventory::eItem* (*g_realItem)(const eGameEntity&) = nullptr;
Inventory::eItem* ItemUnlessHidden(const eGameEntity& entity)
{
    return &entity == g_itemless ? nullptr : g_realItem(entity);
}

class eScavenging : public SceneTest::eShippedFixture
{
protected:
    // The service table is shared between tests, so the real function goes back here even when an
    // assertion ended the test early.
    void TearDown() override
    {
        if (g_realItem)
            Inventory::InventoryServices().entityItem = g_realItem;
        g_realItem = nullptr;
        g_itemless = nullptr;
        SceneTest::eShippedFixture::TearDown();
    }
    // Turns the field's cells into ids in list order, so a comparison checks content and order
    // together; 0 stands for a cell whose mine is neither of the two.
    static std::vector<uint16_t> Ids(const eScavengingField& field)
    {
        std::vector<uint16_t> ids;
        for (const eMineCell& cell : field.GetMines())
            ids.push_back(cell.mine.Get() == ById(kRedMine)    ? kRedMine
                          : cell.mine.Get() == ById(kBlueMine) ? kBlueMine
                                                               : 0);
        return ids;
    }
};

} // namespace

TEST_F(eScavenging, CollectsTheSidesLaidMinesWhoseCircleMeetsTheArea)
{
    StartDemo();
    const float size = ById(kRedMine)->GetSize();
    ASSERT_GT(size, 0.0f);
    // Blue's mine is handed to player 1 and laid, which gives side 1 two mines to find and side 0
    // none.
    Mine(kBlueMine).SetMiner(1);
    Mine(kBlueMine).SetMined(true);
    // Only an overlap: the small circle left of Red's mine holds no mine
    // centre but meets its circle.
    const eBoundingCircle2 edge(Vector2(1480 - size - 0.5f, 1520), 1.0f);
    // Midway between the mines at x 1480 and 1500, so both lie 10 from the centre, well inside the
    // radius of 60.
    const eBoundingCircle2 both(Vector2(1490, 1520), 60);
    const eBoundingCircle2 empty(Vector2(1000, 1000), 30);
    struct Case
    {
        const char* what;
        const eBoundingArea* area;
        uint8_t side;
        std::vector<uint16_t> ids;
    };
    const Case cases[] = {
        {"both in scene order", &both, 1, {kRedMine, kBlueMine}},
        {"circle touching the edge", &edge, 1, {kRedMine}},
        {"another side", &both, 0, {}},
        {"empty area", &empty, 1, {}},
    };
    for (const Case& c : cases) {
        eScavengingField field(c.side);
        field.Build(*c.area);
        EXPECT_EQ(Ids(field), c.ids) << c.what;
        // Even when asked right at Red's mine, a field that collected nothing must answer with an
        // empty reference.
        if (c.ids.empty()) {
            EXPECT_TRUE(field.NearestFree(Vector3(1480, 1520, 0)).IsEmpty()) << c.what;
        }
    }
    // Side and position stay as they were, so the mined flag alone takes Blue's mine out.
    Mine(kBlueMine).SetMined(false);
    {
        eScavengingField field(1);
        field.Build(both);
        EXPECT_EQ(Ids(field), std::vector<uint16_t>{kRedMine}) << "not mined";
    }
    // The real function must be saved before the hook replaces it, because the hook forwards the
    // other entities to it.
    g_realItem = Inventory::InventoryServices().entityItem;
    g_itemless = ById(kRedMine);
    Inventory::InventoryServices().entityItem = &ItemUnlessHidden;
    eScavengingField field(1);
    field.Build(both);
    // Blue's mine is still not mined here, so hiding Red's item leaves nothing to collect.
    EXPECT_TRUE(Ids(field).empty()) << "no item tagged \"mine\"";
}

TEST_F(eScavenging, NearestFreeMineSkipsReservedAndDefusedAndKeepsTies)
{
    StartDemo();
    Mine(kBlueMine).SetMiner(1);
    Mine(kBlueMine).SetMined(true);
    eScavengingField field(1);
    field.Build(eBoundingCircle2(Vector2(1490, 1520), 60));
    ASSERT_EQ(Ids(field), (std::vector<uint16_t>{kRedMine, kBlueMine}));
    const Vector3 red = ById(kRedMine)->GetPosition(), blue = ById(kBlueMine)->GetPosition();
    // Halfway in x, y and z: the earlier mine wins.
    const Vector3 middle((red.x + blue.x) / 2, (red.y + blue.y) / 2, (red.z + blue.z) / 2);
    EXPECT_EQ(field.NearestFree(middle).index, 0);
    // One unit past Blue's mine, Blue is 1 away and Red about 21, so the answer moves to index 1.
    EXPECT_EQ(field.NearestFree(Vector3(blue.x + 1, blue.y, blue.z)).index, 1);

    auto* defuser = dynamic_cast<eActor*>(ById(0x8000));
    ASSERT_NE(defuser, nullptr);
    // The reference leads back to its cell in the field, so a reservation made through it is seen
    // by later NearestFree calls.
    eMineRef taken = field.NearestFree(red);
    ASSERT_EQ(taken.GetMine(), ById(kRedMine));
    taken.Reserve(defuser);
    EXPECT_EQ(field.NearestFree(red).index, 1) << "a reserved mine is skipped";
    taken.Release();
    taken.Refresh();
    EXPECT_EQ(field.NearestFree(red).index, 0) << "released and still laid";

    // Defused: dropped by the refresh and never returned again.
    taken.Reserve(defuser);
    Mine(kRedMine).SetMined(false);
    Mine(kRedMine).SetDefused(true);
    // The mine changed state while it was reserved. Release gives up the claim, and Refresh then
    // finds the mine no longer laid and lets go of it.
    taken.Release();
    taken.Refresh();
    EXPECT_EQ(taken.GetMine(), nullptr);
    EXPECT_EQ(field.NearestFree(red).index, 1);
    // The emptied cell stays in place, which keeps the other indices valid: Blue's mine is still
    // index 1.
    EXPECT_EQ(field.GetMines().size(), 2u) << "the list never shrinks";

    // A default reference belongs to no field, so its calls must do nothing instead of reaching
    // for a cell.
    const eMineRef none;
    EXPECT_EQ(none.GetMine(), nullptr);
    none.Reserve(defuser);
    none.Release();
    none.Refresh();
}

TEST_F(eScavenging, TheCommandGivesTheSelectedUnitsDefuseOrdersOnOneField)
{
    StartDemo();
    GameControl::eControl* control = Actor::GetGameControl();
    ASSERT_NE(control, nullptr);
    const std::vector<eGameEntity*> blue = Scene::FindEntitiesByTag(eTag("blue"));
    ASSERT_GE(blue.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        control->SelectEntity(blue[i], true);
    EXPECT_EQ(ActiveTemplate::ExecuteConsoleLine("g_defuse"), "");
    // A direct call is needed as well, because it hands back the shared field, which the console
    // line does not.
    eRefPtr<Order::eMineClearingPlan> plan;
    ASSERT_EQ(OrderSelectedUnitsToDefuse(&plan), 2);
    ASSERT_TRUE(plan.Get());
    const auto* field = static_cast<const eScavengingField*>(plan.Get());
    EXPECT_EQ(field->GetSide(), 1);
    ASSERT_EQ(field->GetMines().size(), 1u) << "Red's mine in the zone \"mine\"";
    EXPECT_EQ(field->GetMines()[0].mine.Get(), ById(kRedMine));
    EXPECT_EQ(plan->GetRefCount(), 3u) << "two orders and this test hold the one field";
    RunQuants(5);
    size_t reserved = 0;
    for (const eMineCell& cell : field->GetMines())
        reserved += cell.defuser.Get() != nullptr;
    // Zero passes too, since the units need not have claimed the mine within five quants; two
    // would mean that one claim ignored the other.
    EXPECT_LE(reserved, 1u) << "one mine, one defuser at most";
    EXPECT_EQ(plan->GetRefCount(), 3u) << "the orders keep the field";
}
