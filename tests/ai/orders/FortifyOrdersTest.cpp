// The fortify orders over a barricade 40 units long: the cells of short,
// degenerate and negatively spaced lines, two builders never on one cell,
// a failed build freeing its cell and the tenth failure ending the
// sequence, no material ending it at once, and cells blocked by anything
// but soldiers.
#include "tests/units/inventory/InventoryTestSupport.h"

#include "ai/orders/eFortifyOrders.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/spatial/eSpatialArea.h"
#include "scene/eSceneQuant.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace InventoryTest;

namespace {

// Read afresh on each step of a build, so a test can change it between two Execute calls and steer
// a build already under way. It is shared: a change reaches the builds of both builders.
int g_answer = eOrder::Done;
// Counts the build orders handed out, not the builds that succeeded.
int g_built = 0;

class eScripted : public eSingleOrder
{
public:
    // Phase 2 answers Done whatever the script says; the other phases give the scripted answer.
    int Process(int phase) override { return phase == 2 ? Done : g_answer; }
};

class FortifyOrders : public eInventoryFixture
{
protected:
    void SetUp() override
    {
        eInventoryFixture::SetUp();
        Inventory::RegisterManagerModule();
        XRnd::ResetAll();
        eQuantControl::Instance().SetQuantPeriod(20);
        eQuantControl::Instance().SetGameTime(1000);
        // Carries the tag "barricade" that Sequence asks for, which makes it the builders'
        // material.
        PutStuff("sandbag", "{item {Tag \"stackable\" \"barricade\"} {Inventory {Size 1 1}}}");
        Stuff::UnloadAll();
        Stuff::LoadAll();
        // The box is 40 long in x, and the cell lengths expected below are this 40 plus the
        // spacing.
        Define("barricade", "{game_entity {Skeleton {Bone \"root\"}} {Volume \"body\" {Bone \"root\"} {Box 40 20 10}}}");
        Define("builder", R"({human {Skeleton "/mesh/t/soldier.bone"} {Props "human"}
  {Extender "inventory" {hand_right} {hand_left} {box {size 6 4} {weight 10}}}})");
        g_answer = eOrder::Done;
        g_built = 0;
        // Stands in for the real build, so each outcome comes from g_answer alone; TearDown puts
        // the default services back.
        Order::FortifyServices().buildOrder = [](void*, const Vector3&, const Vector3&) -> eOrder* {
            ++g_built;
            return new eScripted();
        };
    }
    void TearDown() override
    {
        // The orders were given bare pointers to their soldiers, so they are stopped and freed
        // before people lets the soldiers go.
        for (std::unique_ptr<eOrder>& order : orders)
            order->Stop();
        orders.clear();
        people.clear();
        Order::FortifyServices() = Order::eFortifyServices();
        XRnd::ResetAll();
        eInventoryFixture::TearDown();
    }
    // The reference returned stays good until TearDown, because people holds the soldier. Without
    // material his inventory gets no sandbags.
    eActor& NewBuilder(const Vector3& at, bool material = true)
    {
        eRefPtr<eGameEntity> soldier = Spawn(*static_cast<eGameEntity*>(Entity::FindRawEntity("builder")), at);
        soldier->NotifyExtenders(eGameEntity::EventRefresh);
        people.push_back(soldier);
        if (material) {
            Inventory::eBox* box = Inventory::GetBox(soldier.Get());
            Inventory::eItem* item = Item("sandbag", 5);
            Inventory::eCell cell;
            // FindPlace fills in the cell that PutAt then uses, so it has to come first.
            EXPECT_GT(box->FindPlace(*item, &cell, false), 0);
            box->PutAt(item, cell, 5);
        }
        return *static_cast<eActor*>(soldier.Get());
    }
    // The fixture owns the order through orders; callers get a reference and must not delete it.
    Order::eFortifySequence& Sequence(eActor& soldier, Order::eEntityLineDistributor& row)
    {
        eTags tags;
        tags.Insert(eTag("barricade"));
        auto* order = Order::eFortifySequence::Create(tags, &row, this);
        orders.emplace_back(order);
        order->SetOwner(&soldier);
        return *order;
    }
    static eRefPtr<Order::eEntityLineDistributor> Row(Vector2 from, Vector2 to, float spacing = 0.0f)
    {
        return eRefPtr<Order::eEntityLineDistributor>::Adopt(
            new Order::eEntityLineDistributor(from, to, "barricade", spacing));
    }

    std::vector<eRefPtr<eGameEntity>> people;
    std::vector<std::unique_ptr<eOrder>> orders;
};

} // namespace

TEST_F(FortifyOrders, TheLineIsCutIntoCellsOnePieceLong)
{
    // The count is the line's length over the cell length, rounded down, plus one: 100 / 40 gives
    // 2 + 1 = 3, 100 / 50 also gives 3, and 10 / 40 gives 1. A cell length below 1 becomes 1: 40 -
    // 40 = 0 and 40 - 70 = -30 both give 10 / 1 + 1 = 11 cells. The first centre lies half a cell
    // along the line, so on a line of 10 it is at 20, past the line's end.
    const struct
    {
        const char* name;
        Vector2 to;
        float spacing;
        int cells;
        float cellLength;
        Vector3 first;
    } cases[] = {
        {"three barricades and a bit", {100, 0}, 0.0f, 3, 40.0f, {20, 0, 0}},
        {"shorter than a barricade: one cell", {0, 10}, 0.0f, 1, 40.0f, {0, 20, 0}},
        {"degenerate: one cell along x", {0, 0}, 0.0f, 1, 40.0f, {20, 0, 0}},
        {"spaced", {100, 0}, 10.0f, 3, 50.0f, {25, 0, 0}},
        {"a spacing eating the barricade counts 1", {10, 0}, -40.0f, 11, 1.0f, {0.5f, 0, 0}},
        {"a negative cell length counts 1, never a negative count", {10, 0}, -70.0f, 11, 1.0f, {0.5f, 0, 0}},
    };
    for (const auto& row : cases) {
        eRefPtr<Order::eEntityLineDistributor> line = Row({0, 0}, row.to, row.spacing);
        EXPECT_EQ(line->GetCellCount(), row.cells) << row.name;
        EXPECT_FLOAT_EQ(line->GetCellLength(), row.cellLength) << row.name;
        const Vector3 c = line->GetCellCenter(0);
        EXPECT_NEAR(c.x, row.first.x, 1e-4f) << row.name;
        EXPECT_NEAR(c.y, row.first.y, 1e-4f) << row.name;
    }
}

TEST_F(FortifyOrders, TwoBuildersNeverShareACellAndAFailedBuildFreesIt)
{
    eRefPtr<Order::eEntityLineDistributor> row = Row({0, 0}, {100, 0});
    // Both builders stand nearest to cell 0, centred at x = 20, so the one executed first gets it
    // and the other must go on to cell 1 at x = 60.
    eActor& first = NewBuilder({0, 0, 0});
    eActor& second = NewBuilder({0, 5, 0});
    Order::eFortifySequence& a = Sequence(first, *row);
    Order::eFortifySequence& b = Sequence(second, *row);
    // Running keeps both builds unfinished, so both cells are held at the same time.
    g_answer = eOrder::Running;
    ASSERT_EQ(a.Execute(), eOrder::Running);
    ASSERT_EQ(b.Execute(), eOrder::Running);
    EXPECT_EQ(a.cell, 0);
    EXPECT_EQ(b.cell, 1) << "the nearest cell not taken";
    EXPECT_EQ(g_built, 2);
    // The first build fails: the cell goes back and he waits 0.5 to 1.5 s.
    g_answer = eOrder::Failed;
    // A failed build does not fail the sequence: it still reports Running, counts the failure and
    // sets the time to resume.
    EXPECT_EQ(a.Execute(), eOrder::Running);
    EXPECT_FALSE(row->IsTaken(0));
    EXPECT_EQ(a.failures, 1);
    // The clock stands still in this test, so the difference is the whole wait.
    EXPECT_GE(a.resume - eQuantControl::Instance().GetGameTime(), 500);
    EXPECT_LT(a.resume - eQuantControl::Instance().GetGameTime(), 1500);
    // A success keeps the cell taken.
    g_answer = eOrder::Done;
    EXPECT_EQ(b.Execute(), eOrder::Running);
    EXPECT_TRUE(row->IsTaken(1));
    // The builder lets go of his cell number while the row keeps the cell taken, so nobody builds
    // there again.
    EXPECT_EQ(b.cell, -1);
}

TEST_F(FortifyOrders, TheTenthFailureEndsTheSequence)
{
    eRefPtr<Order::eEntityLineDistributor> row = Row({0, 0}, {100, 0});
    eActor& soldier = NewBuilder({0, 0, 0});
    Order::eFortifySequence& sequence = Sequence(soldier, *row);
    g_answer = eOrder::Failed;
    int report = eOrder::Running;
    // The bound only stops an endless loop: 2000 quants of 20 ms are 40 s, while the nine waits
    // between ten failures take under 13.5 s.
    for (int q = 0; q < 2000 && report == eOrder::Running; ++q) {
        report = sequence.Execute();
        eQuantControl::Instance().AdvanceTime();
    }
    EXPECT_EQ(report, eOrder::Failed);
    // One build for each failure, and none started after the tenth.
    EXPECT_EQ(g_built, 10);
    for (int i = 0; i < row->GetCellCount(); ++i)
        EXPECT_FALSE(row->IsTaken(i)) << i;
}

TEST_F(FortifyOrders, NoMaterialEndsAtOnceAndAFullRowEndsTheBuilder)
{
    // A line of 10 has a single cell, so taking cell 0 below fills the row.
    eRefPtr<Order::eEntityLineDistributor> row = Row({0, 0}, {10, 0});
    eActor& empty = NewBuilder({0, 0, 0}, false);
    EXPECT_EQ(Sequence(empty, *row).Execute(), eOrder::Done);
    EXPECT_FALSE(row->IsTaken(0)) << "no cell taken";
    row->TakeCell(0);
    // He does carry sandbags, so it is the full row that ends his sequence, and with Done, not
    // Failed.
    eActor& late = NewBuilder({0, 0, 0});
    EXPECT_EQ(Sequence(late, *row).Execute(), eOrder::Done);
    // An order made by name has no row, which is a failure, unlike a full row or missing material.
    std::unique_ptr<eOrder> blank(eOrder::CreateByName("eFortifySequence"));
    ASSERT_NE(blank, nullptr);
    blank->SetOwner(&late);
    EXPECT_EQ(blank->Execute(), eOrder::Failed) << "no row";
    // This order is not in orders, so TearDown would not stop it.
    blank->Stop();
}

TEST_F(FortifyOrders, ACellIsBlockedByAnythingButSoldiers)
{
    eRefPtr<Order::eEntityLineDistributor> row = Row({0, 0}, {100, 0});
    std::vector<Vector3> preview;
    row->CollectFreeCells(preview);
    EXPECT_EQ(preview.size(), 3u);
    // An obstacle area under a soldier on cell 0, an ownerless one on cell 1.
    eActor& soldier = NewBuilder({20, 0, 0});
    // Declared before areas because each area is given a bare pointer to its shape, and locals are
    // destroyed in reverse order.
    std::vector<std::unique_ptr<eBoundingCircle2>> shapes;
    std::vector<std::unique_ptr<eSpatialArea>> areas;
    // 20 and 60 are the centres of cells 0 and 1; a radius of 5 keeps each circle well inside its
    // own cell of 40.
    for (const auto& [x, owner] : {std::pair<float, eGameEntity*>{20.0f, &soldier}, {60.0f, nullptr}}) {
        shapes.push_back(std::make_unique<eBoundingCircle2>());
        shapes.back()->center = Vector2(x, 0.0f);
        shapes.back()->radius = 5.0f;
        areas.push_back(std::make_unique<eSpatialArea>());
        areas.back()->Init(Scene::GetSpatialStorage(1), shapes.back().get(), 64, 0);
        areas.back()->m_owner = owner;
        areas.back()->SetEnabled(true);
        areas.back()->Insert(-1);
    }
    EXPECT_FALSE(row->IsCellBlocked(0)) << "only a soldier on it";
    EXPECT_TRUE(row->IsCellBlocked(1));
    EXPECT_FALSE(row->IsCellBlocked(2));
    preview.clear();
    row->CollectFreeCells(preview);
    EXPECT_EQ(preview.size(), 2u) << "the preview leaves the blocked cell out";
    // Cell 1 lies right at the point asked for but is blocked; cells 0 and 2 are both 40 away, and
    // the lower index is expected.
    EXPECT_EQ(row->FindFreeCell({60, 0, 0}), 0) << "the blocked cell is passed over";
    areas.clear();
}
