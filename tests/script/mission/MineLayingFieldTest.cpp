// The mine laying field: its lattice of cells over areas (around the origin
// and at negative coordinates), the bound on its size, the nearest free
// cell and the preview with their ties, reservations; over the demo the
// mines it counts (side, state and item tags, a mine on a cell border) and
// the console command that gives the selected units orders on one field.
#include "../../scene_battle/SceneFixture.h"

#include "ai/orders/eMineOrders.h"
#include "core/XRnd.h"
#include "core/eActiveTemplate.h"
#include "core/eConsoleVar.h"
#include "entity/extenders/eMineExtender.h"
#include "geometry/eBoundingAreas.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperZones.h"
#include "script/mission/eMineCommands.h"
#include "script/mission/eMineLayingField.h"
#include "units/actor/eActor.h"
#include "units/actor/eGameControlServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace Helper;
using namespace Helper::Mining;

namespace {

using Cells = std::vector<std::pair<int, int>>;

Cells Indices(const eLayingField& field)
{
    Cells out;
    for (const eCell& cell : field.GetCells())
        out.emplace_back(cell.x, cell.y);
    return out;
}

class LayingField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterMiningModule();
        SetEntitySource([](std::vector<eGameEntity*>&) {});
    }
    void TearDown() override { ReleaseMiningModule(); }
};

} // namespace

TEST_F(LayingField, CellsFollowTheLatticeInRowsOfIncreasingY)
{
    struct Case
    {
        Vector2 centre;
        float radius;
        Cells cells;
    };
    const Case cases[] = {
        // The snapped box runs from 40 to 120 on both axes.
        {{100, 100}, 45, {{2, 2}, {3, 2}, {2, 3}, {3, 3}}},
        // Truncation toward zero: the snapped minimum lies inside the box.
        {{-100, -100}, 45, {{-3, -3}, {-2, -3}, {-3, -2}, {-2, -2}}},
        {{20, 20}, 5, {}},
    };
    for (const Case& c : cases) {
        eLayingField field(1, TypeAntiPersonnel);
        EXPECT_EQ(field.GetStep(), 40.0f);
        field.SetArea(eBoundingCircle2(c.centre, c.radius));
        EXPECT_EQ(Indices(field), c.cells) << c.centre.x;
    }
    eLayingField empty(1, TypeAntiPersonnel);
    empty.SetArea(eBoundingCircle2(Vector2(20, 20), 5));
    EXPECT_EQ(empty.GetFilledRatio(), 0.0f);
    EXPECT_FALSE(empty.IsFilled()) << "a field without cells is never filled";
    EXPECT_TRUE(empty.FindNearestFreeCell(Vector3(0, 0, 0)).IsEmpty());
    std::vector<Vector3> preview;
    empty.GetFreeCellPoints(preview, Vector3(0, 0, 0));
    EXPECT_TRUE(preview.empty());
}

// A mistyped polygon point makes a box of millions of cells or indices past
// 16 bits: refused with a warning naming the zone, never looped over.
TEST_F(LayingField, AnAreaPastTheBoundIsRefusedByName)
{
    struct Case
    {
        Box2 box;
        const char* why;
    };
    const Case cases[] = {
        {Box2({-1.0e6f, -1.0e6f}, {1.0e6f, 1.0e6f}), "too many cells"},
        {Box2({2.0e6f, 0.0f}, {2.0e6f + 10.0f, 10.0f}), "indices past 16 bits"},
        {Box2({-2.0e6f, 0.0f}, {-2.0e6f + 100.0f, 10.0f}), "negative indices past 16 bits"},
    };
    for (const Case& c : cases) {
        TestSupport::LogCapture log;
        eLayingField field(1, TypeAntiPersonnel);
        field.SetArea(eBoundingBox2(c.box), "mine_typo");
        EXPECT_TRUE(field.GetCells().empty()) << c.why;
        EXPECT_TRUE(log.Contains("\"mine_typo\"")) << c.why;
    }
}

TEST_F(LayingField, NearestFreeCellsAndTheirTies)
{
    eLayingField field(1, TypeAntiPersonnel);
    field.SetArea(eBoundingBox2(Box2({-45, -45}, {45, 45})));
    ASSERT_EQ(field.GetCells().size(), 9u);
    // The cell (-1, -1) is an ordinary cell, not an empty reference.
    eCellRef corner = field.FindNearestFreeCell(Vector3(-41, -39, 7));
    ASSERT_FALSE(corner.IsEmpty());
    EXPECT_EQ(std::make_pair(int(corner.x), int(corner.y)), std::make_pair(-1, -1));
    EXPECT_EQ(corner.index, 0);
    eActor* unit = reinterpret_cast<eActor*>(0);
    corner.Reserve(unit);
    // Equal distance from (-20, -40): (-1, -1) is taken, so (0, -1) of the
    // two at the same distance... and with (-1,-1) free again the earlier wins.
    eCellRef tie = field.FindNearestFreeCell(Vector3(-20, -40, 0));
    EXPECT_EQ(std::make_pair(int(tie.x), int(tie.y)), std::make_pair(-1, -1)) << "not reserved by nobody";
    corner.Release();
    corner.Refresh();
    EXPECT_EQ(field.GetFilledRatio(), 0.0f);
    const eBoundingBox2 box = corner.GetBox();
    EXPECT_EQ(box.min.x, -60.0f);
    EXPECT_EQ(box.max.y, -20.0f);

    // Four cells at one distance from (100, 100): the preview keeps their order.
    eLayingField square(1, TypeAntiPersonnel);
    square.SetArea(eBoundingCircle2(Vector2(100, 100), 45));
    std::vector<Vector3> preview;
    square.GetFreeCellPoints(preview, Vector3(100, 100, 0));
    ASSERT_EQ(preview.size(), 4u);
    EXPECT_EQ(preview[0].XY(), Vector2(80, 80));
    EXPECT_EQ(preview[1].XY(), Vector2(120, 80));
    EXPECT_EQ(preview[2].XY(), Vector2(80, 120));
    EXPECT_EQ(preview[3].XY(), Vector2(120, 120));
    EXPECT_EQ(square.FindNearestFreeCell(Vector3(100, 100, 0)).index, 0) << "the earlier cell wins a tie";
}

TEST_F(LayingField, StepsComeFromTheVariablesWhenTheFieldIsMade)
{
    int* ap = Core::eConsoleVar::Find<int>("g_mineApStep");
    int* at = Core::eConsoleVar::Find<int>("g_mineAtStep");
    ASSERT_NE(ap, nullptr);
    ASSERT_NE(at, nullptr);
    eLayingField any(1, TypeAny), tank(1, TypeAntiTank);
    EXPECT_EQ(any.GetStep(), 40.0f) << "any mine lays at the anti-personnel step";
    EXPECT_EQ(tank.GetStep(), 50.0f);
    EXPECT_EQ(any.GetTypeTags().Join(' '), "mine");
    EXPECT_EQ(tank.GetTypeTags().Join(' '), "mine antitank");
    any.SetArea(eBoundingCircle2(Vector2(100, 100), 45));
    *ap = 20;
    any.SetArea(eBoundingCircle2(Vector2(100, 100), 45));
    EXPECT_EQ(any.GetCells().size(), 4u) << "a field keeps the step it was made with";
    EXPECT_EQ(eLayingField(1, TypeAntiPersonnel).GetStep(), 20.0f);
    *ap = 40;
}

TEST_F(LayingField, RandomPointsStayNearTheCentreAndTagTheSyncedDrawOnce)
{
    eLayingField field(1, TypeAntiPersonnel);
    field.SetArea(eBoundingCircle2(Vector2(100, 100), 45));
    eCellRef cell = field.FindNearestFreeCell(Vector3(0, 0, 0));
    XRndScope synced(77);
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    for (int i = 0; i < 50; ++i) {
        const int ring = XRndTagRing::Position();
        const uint32_t count = XRnd::synced.Count();
        float x = 0, y = 0;
        cell.RandomPoint(x, y);
        EXPECT_EQ(XRnd::synced.Count(), count + 2);
        EXPECT_EQ((XRndTagRing::Position() - ring) & 255, 1);
        EXPECT_LT(std::fabs(x - 80.0f), 10.0f);
        EXPECT_LT(std::fabs(y - 80.0f), 10.0f);
    }
    XRnd::SetCurrent(previous);
}

// ---- over the demo -------------------------------------------------------------

namespace {

class eDemoField : public SceneTest::eShippedFixture
{
protected:
    static Entity::eMineExtender& Mine(uint16_t id)
    {
        Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(Scene::FindEntityById(id));
        EXPECT_NE(mine, nullptr) << id;
        return *mine;
    }
    static std::unique_ptr<eLayingField> Over(uint8_t side, int type)
    {
        auto field = std::make_unique<eLayingField>(side, type);
        field->SetArea(Zones().Find(eTag("mine"))->GetArea(), "mine");
        return field;
    }
    static size_t Mined(const std::unique_ptr<eLayingField>& field)
    {
        size_t n = 0;
        for (const eCell& cell : field->GetCells())
            n += cell.mine.Get() != nullptr;
        return n;
    }
};

} // namespace

TEST_F(eDemoField, MinesCountForTheirSideStateAndTags)
{
    StartDemo();
    // Red's mine at (1480, 1520) is the centre of a cell; Blue's at 1500 lies
    // on the border of that cell and the next.
    EXPECT_EQ(Over(1, TypeAntiPersonnel)->GetCells().size(), 7u);
    EXPECT_EQ(Mined(Over(1, TypeAntiPersonnel)), 1u);
    EXPECT_EQ(Mined(Over(1, TypeAny)), 1u) << "any mine";
    EXPECT_EQ(Mined(Over(1, TypeAntiTank)), 0u) << "its item lacks the anti-tank tag";
    EXPECT_EQ(Mined(Over(2, TypeAntiPersonnel)), 0u) << "no mine of that side";
    Mine(0x80A0).SetMined(false);
    EXPECT_EQ(Mined(Over(1, TypeAntiPersonnel)), 0u) << "a lifted mine";
    // The border mine goes to the earlier cell only.
    Mine(0x80A1).SetMiner(1);
    Mine(0x80A1).SetMined(true);
    const std::unique_ptr<eLayingField> field = Over(1, TypeAntiPersonnel);
    ASSERT_EQ(Mined(field), 1u);
    for (const eCell& cell : field->GetCells())
        if (cell.mine.Get()) {
            EXPECT_EQ(std::make_pair(int(cell.x), int(cell.y)), std::make_pair(37, 38));
        }
}

// A cell refreshed after a mine went down in it tells the controller once,
// with the cell's centre, so the field's ghost of that cell goes.
TEST_F(eDemoField, AMineLaidInACellDropsItsMarkOnce)
{
    StartDemo();
    Mine(0x80A0).SetMined(false);
    const std::unique_ptr<eLayingField> field = Over(1, TypeAntiPersonnel);
    ASSERT_EQ(Mined(field), 0u);
    int index = -1;
    for (size_t i = 0; i < field->GetCells().size(); ++i)
        if (field->GetCells()[i].x == 37 && field->GetCells()[i].y == 38)
            index = int(i);
    ASSERT_GE(index, 0);
    static std::vector<std::pair<const eLayingField*, Vector2>> told;
    told.clear();
    MineLaidMarker = [](const eLayingField* at, const Vector2& centre) { told.emplace_back(at, centre); };
    field->RefreshCell(index);
    EXPECT_TRUE(told.empty()) << "no mine there yet";
    Mine(0x80A0).SetMiner(1);
    Mine(0x80A0).SetMined(true);
    field->RefreshCell(index);
    field->RefreshCell(index);
    MineLaidMarker = nullptr;
    ASSERT_EQ(told.size(), 1u) << "once, when it first lies there";
    EXPECT_EQ(told[0].first, field.get());
    EXPECT_FLOAT_EQ(told[0].second.x, 1480.0f);
    EXPECT_FLOAT_EQ(told[0].second.y, 1520.0f);
}

TEST_F(eDemoField, TheCommandGivesTheSelectedUnitsOrdersOnOneField)
{
    StartDemo();
    GameControl::eControl* control = Actor::GetGameControl();
    ASSERT_NE(control, nullptr);
    const std::vector<eGameEntity*> blue = Scene::FindEntitiesByTag(eTag("blue"));
    ASSERT_GE(blue.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        control->SelectEntity(blue[i], true);
    const std::vector<eActor*> units = CommandedActors();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(ActiveTemplate::ExecuteConsoleLine("g_mineP"), "");
    eRefPtr<Order::eMineCellPlan> field;
    ASSERT_EQ(OrderSelectedUnits(eMineOrder::LayAntiPersonnel, &field), 2);
    ASSERT_TRUE(field.Get());
    EXPECT_EQ(field->GetRefCount(), 3u) << "two orders and this test hold the one field";
    // Queued behind what the units already do; nothing is reserved before
    // they come to it, and no cell is reserved twice.
    RunQuants(5);
    const auto* plan = static_cast<const eLayingField*>(field.Get());
    size_t reserved = 0;
    for (const eCell& cell : plan->GetCells())
        reserved += cell.miner.Get() != nullptr;
    EXPECT_LE(reserved, 2u);
    EXPECT_EQ(field->GetRefCount(), 3u) << "the orders keep the field";
}
