// Barricade ghosts on the real headless device with the demo mission: the
// rifleman selected, "barricade" forced and a 10 m right drag through the
// controller. While the mouse drags, the pieces the line would place show
// see-through at the row's cells; once given, both riflemen carrying pieces
// build one row, its ghosts stay drawn (lit over the ground, never
// darkening it as a piece painted there does) and go when the row's ghost
// is detached. The frames are
// kept in the test's scratch folder.
#include "tests/game_ui/control/ShippedViewFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "ai/orders/eFortifyOrders.h"
#include "core/eClockTicks.h"
#include "device/eDeviceInput.h"
#include "entity/eEntitySpawn.h"
#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/eActionVisuals.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eGhosts.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eUnitSelection.h"
#include "geometry/eMatrix.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"
#include "platform/input/eInputDevice.h"
#include "render/eCamera.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001;

class ShippedGhostDraw : public GuiFrameTest::ShippedView
{
protected:
    ShippedGhostDraw() : ShippedView("shipped_ghost_draw") {}
    void SetUp() override
    {
        ShippedView::SetUp();
        if (HasFatalFailure())
            return;
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr);
        const Vector3 centre = Unit(kRifleman)->GetPosition() + Vector3(0, 150, 0);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        camera.LookAt(centre + Vector3(0, -400, 500), centre, 0, true);
        Frame();
    }
    void TearDown() override
    {
        Interface::Action::SetOrderWatch(nullptr);
        Interface::Action::ClearGhosts();
        ShippedView::TearDown();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    void MoveTo(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
        control->OnMouseMove(at);
    }
    std::vector<uint32_t> Kept(const char* name)
    {
        std::vector<uint32_t> pixels = ShippedView::Kept(name);
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        return pixels;
    }
    // A left click on the unit, a quant run: he is the selection.
    ::testing::AssertionResult SelectByClick(const eActor& unit)
    {
        MoveTo(PixelOf(unit.GetPosition() + Vector3(0, 0, 12)));
        control->OnMouseDown(eSceneControl::kButtonLeft);
        control->OnMouseUp(eSceneControl::kButtonLeft);
        eQuantControl::Instance().RunQuant();
        if (control->Selection().GetCount() != 1u)
            return ::testing::AssertionFailure() << control->Selection().GetCount() << " selected";
        return ::testing::AssertionSuccess();
    }
    eStuff* PieceStuff()
    {
        const std::filesystem::path path = scratch / "piece.set";
        std::ofstream(path, std::ios::binary) << "{item {Mass 1} {Inventory {Size 1 1}}}";
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey("/test/ghost_piece.set"));
        eTags tags;
        tags.Parse("barricade item", ' ');
        return Stuff::LoadStuff(tags, "/test/ghost_piece.set");
    }
    // Three barricades in the unit's kit, and he alone selected by a click.
    ::testing::AssertionResult GiveBarricadesAndSelect(eActor& unit)
    {
        eStuff* barrier = PieceStuff();
        if (!barrier)
            return ::testing::AssertionFailure() << "no barricade stuff";
        if (!Give(unit, barrier, 3))
            return ::testing::AssertionFailure() << "the barricades not given";
        return SelectByClick(unit);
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
    // How many points show a change near them, and the largest change.
    struct eChange
    {
        int shown = 0;
        int largest = 0;
    };
    eChange Changed(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to,
                    const std::vector<Vector3>& points) const
    {
        eChange change;
        for (const Vector3& point : points) {
            const Point2i at = PixelOf(point + Vector3(0, 0, 8));
            int best = 0;
            for (int dy = -6; dy <= 6; ++dy)
                for (int dx = -6; dx <= 6; ++dx)
                    best = std::max(best, std::abs(GuiFrameTest::Brightness(At(to, at.x + dx, at.y + dy)) -
                                                   GuiFrameTest::Brightness(At(from, at.x + dx, at.y + dy))));
            change.shown += best > 12;
            change.largest = std::max(change.largest, best);
        }
        return change;
    }

    // How much darker than before the frame is at worst near the point.
    int Darkened(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to, const Vector3& point) const
    {
        const Point2i at = PixelOf(point + Vector3(0, 0, 8));
        int worst = 0;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                worst = std::max(worst, GuiFrameTest::Brightness(At(from, at.x + dx, at.y + dy)) -
                                            GuiFrameTest::Brightness(At(to, at.x + dx, at.y + dy)));
        return worst;
    }

    GameControl::eGameControl* control = nullptr;
};

} // namespace

TEST_F(ShippedGhostDraw, ARightDragOfBarricadesDrawsTheirGhostsAndGivesEachCarrierTheRow)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_TRUE(rifleman && second);
    eStuff* piece = PieceStuff();
    ASSERT_NE(piece, nullptr);
    ASSERT_TRUE(Give(*rifleman, piece, 3) && Give(*second, piece, 3));
    Interface::ResetCommands();
    ASSERT_TRUE(SelectByClick(*rifleman));

    Interface::Action::eGeneric* barricade = Interface::Action::FindAction("barricade");
    ASSERT_NE(barricade, nullptr);
    control->SetForcedAction(barricade);
    const Vector3 from = rifleman->GetPosition() + Vector3(-100, 150, 0);
    const Vector3 to = from + Vector3(200, 0, 0);
    MoveTo(PixelOf(from));
    const std::vector<uint32_t> before = Kept("before.png");

    eDialog* page = GUI::GetDesktop();
    eSceneControl::SetCaptureDialog(page);
    control->OnMouseDown(eSceneControl::kButtonRight);
    ASSERT_EQ(control->GetCurrentAction(), barricade);
    MoveTo(PixelOf(to));
    const std::vector<uint32_t> dragged = Kept("dragging.png");

    std::vector<std::pair<eActor*, Order::eFortifySequence*>> given;
    Interface::Action::SetOrderWatch([&given](eActor& unit, eOrder& order, int32_t, int32_t) {
        given.emplace_back(&unit, dynamic_cast<Order::eFortifySequence*>(&order));
    });
    control->OnMouseUp(eSceneControl::kButtonRight);
    eSceneControl::SetCaptureDialog(nullptr);
    eQuantControl::Instance().RunQuant();
    Interface::Action::SetOrderWatch(nullptr);

    ASSERT_EQ(given.size(), 2u) << "both carriers, one order each";
    ASSERT_TRUE(given[0].second && given[1].second);
    EXPECT_NE(given[0].first, given[1].first);
    Order::eEntityLineDistributor* row = given[0].second->GetDistributor();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(given[1].second->GetDistributor(), row);
    EXPECT_NEAR(row->GetLength(), 200.0f, 10.0f) << "the 10 m drag";

    const Interface::Action::ePreview* ghost = Interface::Action::FindGhost(row);
    ASSERT_NE(ghost, nullptr);
    std::vector<Vector3> cells;
    row->CollectFreeCells(cells);
    ASSERT_EQ(ghost->points.size(), cells.size());
    ASSERT_FALSE(cells.empty());
    for (size_t i = 0; i < cells.size(); ++i)
        EXPECT_LT(Vector3::DistanceSq(ghost->points[i], cells[i]), 0.01f);

    // The pieces showed while dragging, and show as ghosts now.
    EXPECT_EQ(Changed(before, dragged, cells).shown, int(cells.size()));
    const std::vector<uint32_t> ghosts = Kept("ghosts.png");
    EXPECT_EQ(Changed(before, ghosts, cells).shown, int(cells.size()));

    Interface::Action::DetachGhost(row);
    EXPECT_EQ(Interface::Action::GhostCount(), 0u);
    const std::vector<uint32_t> after = Kept("after.png");
    EXPECT_EQ(Changed(before, after, cells).shown, 0) << "detached: no ghost left";

    // Blended in the light mode, not painted over: a ghost only adds to the
    // ground beneath it, where the same piece standing there opaque darkens
    // it.
    const Vector2 d = row->GetDirection();
    eEntitySpawn spawn("barricade_vis");
    spawn.SetPosition(cells[0]).SetDirection(Vector3(d.x, d.y, 0.0f));
    ASSERT_NE(spawn.Spawn(), nullptr);
    const std::vector<uint32_t> opaque = Kept("opaque.png");
    for (const Vector3& cell : cells)
        EXPECT_LE(Darkened(before, ghosts, cell), 12) << "a ghost adds light to what lies beneath";
    EXPECT_GT(Darkened(before, opaque, cells[0]), 12) << "the opaque piece covers the ground";
}

// A dragged action draws one preview: the ghosts of what its preview record places
// when it places any, the line with its arrow otherwise, never both. The
// line's pixels are those a "rotate" drag over the same points changes;
// where no ghost stands, a barricade drag leaves them as they were.
TEST_F(ShippedGhostDraw, ADragDrawsTheGhostsItPlacesOrTheLineNeverBoth)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_TRUE(GiveBarricadesAndSelect(*rifleman));

    const Vector3 from = rifleman->GetPosition() + Vector3(-100, 150, 0);
    const Vector3 to = from + Vector3(300, 0, 0);
    eDialog* page = GUI::GetDesktop();
    // The frame before and while dragging with the action forced; the
    // points the action's preview places.
    const auto drag = [&](const char* name, std::vector<uint32_t>& before, std::vector<uint32_t>& during) {
        Interface::Action::eGeneric* action = Interface::Action::FindAction(name);
        EXPECT_NE(action, nullptr) << name;
        control->SetForcedAction(action);
        MoveTo(PixelOf(from));
        before = Kept((std::string(name) + "_before.png").c_str());
        eSceneControl::SetCaptureDialog(page);
        control->OnMouseDown(eSceneControl::kButtonRight);
        EXPECT_EQ(control->GetCurrentAction(), action) << name;
        MoveTo(PixelOf(to));
        during = Kept((std::string(name) + "_dragging.png").c_str());
        Interface::Action::ePreview preview;
        Interface::Action::eTarget target;
        target.anchor.SetPoint(from);
        target.anchor.SetSecondPoint(to);
        action->FillPreview(preview, {rifleman}, target, 0);
        control->OnMouseUp(eSceneControl::kButtonRight);
        eSceneControl::SetCaptureDialog(nullptr);
        control->SetForcedActionQuietly(nullptr);
        Interface::Action::ClearGhosts();
        eQuantControl::Instance().RunQuant();
        // The count the record draws (0 for all).
        if (preview.count > 0 && size_t(preview.count) < preview.points.size())
            preview.points.resize(size_t(preview.count));
        return preview.points;
    };
    std::vector<uint32_t> lineBefore, line, ghostsBefore, ghosts;
    EXPECT_TRUE(drag("rotate", lineBefore, line).empty()) << "rotate places nothing";
    const std::vector<Vector3> cells = drag("barricade", ghostsBefore, ghosts);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(Changed(ghostsBefore, ghosts, cells).shown, int(cells.size())) << "the ghosts show";

    // The line's pixels away from every ghost.
    std::vector<Point2i> cellPixels;
    for (const Vector3& cell : cells)
        cellPixels.push_back(PixelOf(cell + Vector3(0, 0, 8)));
    int linePixels = 0, drawnAgain = 0;
    const int height = int(line.size()) / width;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (std::abs(GuiFrameTest::Brightness(At(line, x, y)) - GuiFrameTest::Brightness(At(lineBefore, x, y))) <= 24)
                continue;
            bool nearGhost = false;
            for (const Point2i& at : cellPixels)
                nearGhost |= std::abs(at.x - x) <= 40 && std::abs(at.y - y) <= 40;
            if (nearGhost)
                continue;
            ++linePixels;
            drawnAgain += std::abs(GuiFrameTest::Brightness(At(ghosts, x, y)) -
                                   GuiFrameTest::Brightness(At(ghostsBefore, x, y))) > 24;
        }
    EXPECT_GT(linePixels, 20) << "the rotate drag draws its line";
    EXPECT_LE(drawnAgain, linePixels / 20) << "the barricade drag draws no line beside its ghosts";
}

// The actions reloaded while a barricade is dragged, a mod's file setting
// its barricades apart otherwise each time: the next frame previews the rebuilt
// action's row, though the clock stands still and neither point moved. A
// check of the action alone keeps the old row whenever the rebuilt action
// compares equal to the one the row was built for: followed by name it
// always does, by address when it lands where the let-go one stood.
TEST_F(ShippedGhostDraw, AReloadMidDragPreviewsTheRebuiltActionAtTheNextFrame)
{
    using namespace Interface::Action;
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_TRUE(GiveBarricadesAndSelect(*rifleman));

    // The shipped file comes back, and the clock runs again, whatever the
    // test met.
    const std::string key = IO::RepositoryKey("/interface/action/barricade.set");
    const auto* shipped = dynamic_cast<const IO::eFileStorage*>(IO::Repository::FindStorage(key));
    ASSERT_NE(shipped, nullptr);
    static int64_t s_now = 0;
    s_now = ClockNow();
    struct eRestore
    {
        std::string key, path;
        ~eRestore()
        {
            SetClockSource(nullptr);
            IO::Repository::RegisterFile(path, key);
            LoadActions();
        }
    } restore{key, shipped->GetPath()};
    SetClockSource([] { return s_now; });
    const auto spaced = [&](int spacing) {
        const std::filesystem::path file = scratch / ("barricade_" + std::to_string(spacing) + ".set");
        std::ofstream(file, std::ios::binary) << "{action {Cursor} {Button} {Item \"barricade\"} {item_in_box} {AbleDrag} "
                                                 "{entity \"barricade\"} {spacing "
                                              << spacing << "} {able_enqueue}}";
        IO::Repository::RegisterFile(file.string(), key);
    };

    const Vector3 from = rifleman->GetPosition() + Vector3(-100, 150, 0);
    const Vector3 to = from + Vector3(300, 0, 0);
    Interface::Action::eTarget target;
    target.anchor.SetPoint(from);
    target.anchor.SetSecondPoint(to);
    // What the registry's barricade of the moment places along the drag.
    const auto placed = [&] {
        ePreview preview;
        if (eGeneric* action = FindAction("barricade"))
            action->FillPreview(preview, {rifleman}, target, 0);
        return preview.points.size();
    };
    spaced(2);
    LoadActions();
    control->SetForcedAction(FindAction("barricade"));
    MoveTo(PixelOf(from));
    eSceneControl::SetCaptureDialog(GUI::GetDesktop());
    control->OnMouseDown(eSceneControl::kButtonRight);
    MoveTo(PixelOf(to));
    ASSERT_NE(control->GetCurrentAction(), nullptr);
    Frame();
    ASSERT_NE(GameControl::ShownDragPreview(), nullptr);
    size_t before = placed();
    ASSERT_GT(before, 2u);
    ASSERT_EQ(GameControl::ShownDragPreview()->points.size(), before);
    for (const int spacing : {5, 2}) {
        SCOPED_TRACE(spacing);
        spaced(spacing);
        LoadActions();
        const size_t now = placed();
        ASSERT_NE(now, before) << "the mod changes the row";
        Frame();
        ASSERT_NE(GameControl::ShownDragPreview(), nullptr);
        EXPECT_EQ(GameControl::ShownDragPreview()->points.size(), now) << "the rebuilt action's row";
        before = now;
    }
    control->OnMouseUp(eSceneControl::kButtonRight);
    eSceneControl::SetCaptureDialog(nullptr);
    control->SetForcedActionQuietly(nullptr);
    ClearGhosts();
}
