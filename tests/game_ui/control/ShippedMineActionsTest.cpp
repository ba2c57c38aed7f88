// Mines, fortification lines and their ghosts on the demo mission: the
// ghost map follows its orders (an order ended or destroyed takes its
// ghost, a scene reset empties the map), a click lays from the doer, the
// doer standing on the click keeps the line as clicked, a fortification
// line gives each rifleman carrying a piece a sequence over one row, and
// single mines and mine fields go to the mine orders.
#include "tests/scene_battle/SceneFixture.h"

#include "ai/orders/eFortifyOrders.h"
#include "ai/orders/eMineOrders.h"
#include "data/eSDLReader.h"
#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eGhosts.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/eSceneIds.h"
#include "script/mission/eMineLayingField.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrder.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Interface::Action;

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001;

class eEndingOrder : public eOrder
{
};

class ShippedMineActions : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        LoadActions();
        StartDemo();
        RunQuants(2);
        folder = TestSupport::ScratchFolder("shipped_mine_actions");
    }
    void TearDown() override
    {
        SetOrderWatch(nullptr);
        ClearGhosts();
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    std::string Register(const std::string& text)
    {
        const std::filesystem::path path = folder / std::to_string(++count);
        std::ofstream(path, std::ios::binary) << text;
        const std::string key = "/test/mine" + std::to_string(count) + ".set";
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(key));
        return key;
    }
    eActionRef Make(const char* name, const std::string& body)
    {
        const std::string key = Register("{action " + body + "}");
        eGeneric* action = CreateMineAction(name);
        action->SetName(eTag(name));
        eSDLReader reader(key, "action");
        action->Load(reader);
        return eActionRef(action);
    }
    eStuff* MakeStuff(const char* words)
    {
        eTags tags;
        tags.Parse(words, ' ');
        return Stuff::LoadStuff(tags, Register("{item {Mass 1} {Inventory {Size 1 1}}}"));
    }
    static bool Give(eActor& unit, eStuff* stuff, int32_t amount)
    {
        Inventory::eBox* box = Inventory::GetBox(&unit);
        auto* item = new Inventory::eItem(eStuffObject(stuff, amount));
        Inventory::eCell cell;
        if (!box || box->FindPlace(*item, &cell, false) < 0) {
            delete item;
            return false;
        }
        box->PutAt(item, cell, amount);
        return true;
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static std::unique_ptr<ePreview> Record(int32_t count, size_t points)
    {
        auto record = std::make_unique<ePreview>();
        record->count = count;
        for (size_t i = 0; i < points; ++i)
            record->points.push_back(Vector3(float(i) * 10.0f, 0, 0));
        return record;
    }
    std::filesystem::path folder;
    int count = 0;
};

} // namespace

// A click lays from the doer to the click over a field two anti-personnel
// steps wide (80 wu); a 200 wu drag of anti-tank mines lays over 105 wu
// each way along it and 25 wu to each side; a line of no length points east.
TEST_F(ShippedMineActions, TheFieldLiesAlongTheLineAsWideAsItsKindsStep)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    eActionRef action = Make("mine", "{Item \"mine\"} {AbleDrag}");
    const Vector3 from = rifleman->GetPosition();
    const struct
    {
        Vector3 press, second;
        bool dragged;
        int kind;
        Vector2 centre, axis;
        float halfLength, halfWidth;
    } cases[] = {
        {from + Vector3(0, 300, 0), {}, false, 1, Vector2(from.x, from.y + 150), Vector2(0, 1), 155.0f, 40.0f},
        {from + Vector3(0, 60, 0), from + Vector3(200, 60, 0), true, 2, Vector2(from.x + 100, from.y + 60),
         Vector2(1, 0), 105.0f, 25.0f},
        {from, from, true, 1, Vector2(from.x, from.y), Vector2(1, 0), 5.0f, 40.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " half length " << c.halfLength);
        Interface::Action::eTarget target;
        target.anchor.SetPoint(c.press);
        if (c.dragged)
            target.anchor.SetSecondPoint(c.second);
        AdjustDrag(*action.Get(), {rifleman}, target, *rifleman, 0);
        const eBoundingObb2 area = FieldArea(target, c.kind);
        EXPECT_NEAR(area.center.x, c.centre.x, 0.01f);
        EXPECT_NEAR(area.center.y, c.centre.y, 0.01f);
        EXPECT_NEAR(area.axis.x, c.axis.x, 1e-5f);
        EXPECT_NEAR(area.axis.y, c.axis.y, 1e-5f);
        EXPECT_NEAR(area.halfLength, c.halfLength, 0.01f);
        EXPECT_NEAR(area.halfWidth, c.halfWidth, 0.01f);
    }
}

TEST_F(ShippedMineActions, AGhostFollowsItsOrder)
{
    // Destroyed without ending: the ghost goes with it.
    std::unique_ptr<eEndingOrder> destroyed(new eEndingOrder());
    // Only the address is kept: the order itself is never touched once freed.
    volatile std::uintptr_t address = reinterpret_cast<std::uintptr_t>(destroyed.get());
    auto key = [&address] { return reinterpret_cast<const void*>(std::uintptr_t(address)); };
    AttachOrderGhost(*destroyed, Record(2, 5));
    ASSERT_NE(FindGhost(key()), nullptr);
    destroyed.reset();
    EXPECT_EQ(FindGhost(key()), nullptr);
    EXPECT_EQ(GhostCount(), 0u);

    // Consumed: a point placed drops the count, never below 0.
    std::unique_ptr<eEndingOrder> order(new eEndingOrder());
    AttachOrderGhost(*order, Record(1, 5));
    ConsumeGhost(order.get(), [](const Vector3& point) { return point.x < 25.0f; });
    ASSERT_NE(FindGhost(order.get()), nullptr);
    EXPECT_EQ(FindGhost(order.get())->points.size(), 2u);
    EXPECT_EQ(FindGhost(order.get())->count, 0);
    DetachGhost(order.get());
    EXPECT_EQ(FindGhost(order.get()), nullptr);

    // A scene reset leaves no ghost for the next scene's orders.
    AttachOrderGhost(*order, Record(0, 3));
    int field = 0;
    AttachGhost(&field, Record(0, 3));
    EXPECT_EQ(GhostCount(), 2u);
    eEventMessage reset(1013);
    eEventDispatcher::Instance().Dispatch(reset);
    EXPECT_EQ(GhostCount(), 0u);
}

TEST_F(ShippedMineActions, AClickLaysFromTheDoerAndTheDoerOnTheClickKeepsIt)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_TRUE(Give(*rifleman, MakeStuff("barricade item"), 3));
    eActionRef fortify = Make("barricade", "{Item \"barricade\"} {entity \"Barricade\"} {spacing 2} {ShowCount}");
    const std::vector<eActor*> units{rifleman};
    const Vector3 at = rifleman->GetPosition();

    Interface::Action::eTarget click;
    click.anchor.SetPoint(at + Vector3(400, 0, 0));
    AdjustDrag(*fortify.Get(), units, click, *rifleman, 0);
    EXPECT_EQ(click.anchor.GetPoint(), at) << "from the doer";
    // Three pieces cut the line at the fourth ghost, the fourth free cell
    // of the row from the doer (cells 40 + 40 long).
    Interface::Action::eTarget uncut;
    uncut.anchor.SetPoint(at);
    uncut.anchor.SetSecondPoint(at + Vector3(400, 0, 0));
    ePreview preview;
    fortify->FillPreview(preview, units, uncut, 0);
    ASSERT_GT(preview.points.size(), 3u);
    EXPECT_EQ(preview.count, 3);
    EXPECT_NEAR(click.anchor.GetSecondPoint().x, preview.points[3].x, 0.01f);
    EXPECT_LT(click.anchor.GetSecondPoint().x, at.x + 400.0f);
    EXPECT_NEAR(click.anchor.GetSecondPoint().y, at.y, 0.01f);

    Interface::Action::eTarget onDoer;
    onDoer.anchor.SetPoint(at);
    AdjustDrag(*fortify.Get(), units, onDoer, *rifleman, 0);
    const Vector3 kept = onDoer.anchor.GetSecondPoint();
    EXPECT_TRUE(std::isfinite(kept.x) && std::isfinite(kept.y) && std::isfinite(kept.z));
    EXPECT_EQ(kept, at) << "no line to cut: the point stays as clicked";
}

// Both riflemen carrying pieces get a sequence over one shared row; the
// ghost, keyed by the row, shows its cells, shrinks as pieces go down and
// goes with the row once the last builder's order is gone.
TEST_F(ShippedMineActions, ALineGivesEveryCarrierTheFortificationOrder)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_TRUE(rifleman && second);
    eStuff* piece = MakeStuff("barricade item");
    ASSERT_TRUE(Give(*rifleman, piece, 5) && Give(*second, piece, 5));
    eActionRef fortify = Make("barricade", "{Item \"barricade\"} {entity \"Barricade\"} {spacing 2}");
    eActionRef missing = Make("barricade", "{Item \"barricade\"} {entity \"Set\\\\Barricade\"} {spacing 2}");
    Interface::Action::eTarget line;
    line.anchor.SetPoint(rifleman->GetPosition() + Vector3(0, 50, 0));
    line.anchor.SetSecondPoint(rifleman->GetPosition() + Vector3(200, 50, 0));
    const std::vector<eActor*> units{rifleman, second};

    std::vector<std::pair<eActor*, Order::eFortifySequence*>> given;
    SetOrderWatch([&given](eActor& unit, eOrder& order, int32_t mode, int32_t) {
        EXPECT_EQ(mode, 5);
        given.emplace_back(&unit, dynamic_cast<Order::eFortifySequence*>(&order));
    });
    {
        // No such obstacle: refused with a line, never a fatal error.
        TestSupport::LogCapture log;
        missing->Perform(units, line, ModLocal);
        EXPECT_TRUE(log.Contains("no entity definition \"set/barricade\""));
        EXPECT_TRUE(given.empty());
        EXPECT_EQ(GhostCount(), 0u);
    }
    fortify->Perform(units, line, ModLocal);
    ASSERT_EQ(given.size(), 2u);
    ASSERT_TRUE(given[0].second && given[1].second);
    Order::eEntityLineDistributor* row = given[0].second->GetDistributor();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(given[1].second->GetDistributor(), row) << "one row for the squad";
    EXPECT_EQ(row->GetRefCount(), 2u) << "held by the two builders alone";
    EXPECT_EQ(given[0].second->material.Join(' '), "barricade item");
    EXPECT_FLOAT_EQ(row->GetLength(), 200.0f);
    EXPECT_EQ(row->GetCellCount(), 3);

    const ePreview* ghost = FindGhost(row);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(GhostCount(), 1u) << "one ghost for the line";
    EXPECT_EQ(ghost->definition, "barricade_vis");
    ASSERT_EQ(ghost->points.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(ghost->points[size_t(i)].x, row->GetCellCenter(i).x, 0.01f);
        EXPECT_NEAR(ghost->points[size_t(i)].y, row->GetCellCenter(i).y, 0.01f);
    }
    // A piece built at the second cell takes its ghost point.
    ASSERT_NE(Order::FortifyServices().removeMarks, nullptr);
    Order::FortifyServices().removeMarks(row, row->GetCellCenter(1), 20.0f);
    ASSERT_EQ(FindGhost(row)->points.size(), 2u);
    EXPECT_NEAR(FindGhost(row)->points[1].x, row->GetCellCenter(2).x, 0.01f);

    // The builders' orders go, the row with them, and its ghost.
    given[0].first->GetBrain()->Reset(0x3);
    EXPECT_EQ(GhostCount(), 1u) << "the other builder still works on the row";
    given[1].first->GetBrain()->Reset(0x3);
    EXPECT_EQ(GhostCount(), 0u);
}

// Shift lays one mine at the click by the nearest carrier; a line gives
// every carrier a sequence over one field, held by those orders alone, so
// the field and its ghost go once the layers' orders are gone.
TEST_F(ShippedMineActions, ShiftLaysSingleMinesAndAFieldGoesWithItsLayers)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_TRUE(rifleman && second);
    eStuff* mine = MakeStuff("mine antipersonnel");
    ASSERT_TRUE(Give(*rifleman, mine, 3) && Give(*second, mine, 3));
    eActionRef action = Make("mine", "{Item \"mine\"} {AbleDrag}");
    const std::vector<eActor*> units{rifleman, second};
    std::vector<std::pair<eActor*, eOrder*>> given;
    SetOrderWatch([&given](eActor& unit, eOrder& order, int32_t, int32_t) { given.emplace_back(&unit, &order); });

    Interface::Action::eTarget click;
    const Vector3 at = rifleman->GetPosition() + Vector3(60, 30, 0);
    click.anchor.SetPoint(at);
    action->Perform(units, click, ModLocal | ModShift);
    ASSERT_EQ(given.size(), 1u);
    auto* single = dynamic_cast<Order::eMineSingle*>(given[0].second);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->point, at);
    EXPECT_TRUE(single->tags.ContainsAll(mine->nameTags));
    ASSERT_NE(FindGhost(single), nullptr);
    ASSERT_EQ(FindGhost(single)->points.size(), 1u);
    EXPECT_EQ(FindGhost(single)->points[0], at);

    given.clear();
    Interface::Action::eTarget line;
    line.anchor.SetPoint(rifleman->GetPosition() + Vector3(0, 60, 0));
    line.anchor.SetSecondPoint(rifleman->GetPosition() + Vector3(200, 60, 0));
    action->Perform(units, line, ModLocal);
    ASSERT_EQ(given.size(), 2u);
    auto* first = dynamic_cast<Order::eMineSequence*>(given[0].second);
    auto* other = dynamic_cast<Order::eMineSequence*>(given[1].second);
    ASSERT_TRUE(first && other);
    Order::eMineCellPlan* field = first->GetPlan();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(other->GetPlan(), field);
    EXPECT_EQ(field->GetRefCount(), 2u) << "held by the two layers alone";
    ASSERT_NE(FindGhost(field), nullptr);
    const std::vector<Vector3> planned = FindGhost(field)->points;
    ASSERT_GE(planned.size(), 2u);
    // A mine laid in a cell takes that cell's ghost point alone.
    ASSERT_NE(Helper::Mining::MineLaidMarker, nullptr);
    Helper::Mining::MineLaidMarker(static_cast<Helper::Mining::eLayingField*>(field),
                                   Vector2(planned[1].x, planned[1].y));
    ASSERT_EQ(FindGhost(field)->points.size(), planned.size() - 1);
    EXPECT_EQ(FindGhost(field)->points[0], planned[0]);
    for (const Vector3& point : FindGhost(field)->points)
        EXPECT_NE(point, planned[1]);
    EXPECT_EQ(FindGhost(single), nullptr) << "the line replaced the single mine's order, and its ghost";
    EXPECT_EQ(GhostCount(), 1u);

    rifleman->GetBrain()->Reset(0x3);
    EXPECT_EQ(GhostCount(), 1u) << "the other layer still works on the field";
    second->GetBrain()->Reset(0x3);
    EXPECT_EQ(GhostCount(), 0u) << "the field took its ghost";
}

