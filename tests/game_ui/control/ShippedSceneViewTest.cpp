// The scene view in the running demo battle on the real headless device,
// entered through its briefing and driven by SDL's mouse records only: a
// click on the projected rifleman selects him (his marker shows, drawn in
// the frame), a right click on the ground gives him an advance to that
// point at the next quant, a second at the right screen edge moves the
// camera target by the edge's pan vector for the frame factors that
// passed, a wheel notch changes the distance by 50, and Space with a left
// drag keeps the grabbed ground under the cursor. Frames are kept in the
// test's scratch folder.
#include "tests/velmorand/GuiFrameFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "core/eEngineThreads.h"
#include "core/eQuantControl.h"
#include "game_ui/dialogs/eScenarioDialog.h"
#include "scene/eSceneFader.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperCameraPath.h"
#include "script/mission/eHelperTasks.h"
#include "render/sprites/eSpriteAnimator.h"
#include "core/eEventMessage.h"
#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "ai/humans/eHuman.h"
#include "entity/eSkeleton.h"
#include "device/eDeviceInput.h"
#include "game_ui/control/eDirectControl.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "game_ui/hud/eMiniMap.h"
#include "game_ui/control/eSceneControl.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "geometry/eMatrix.h"
#include "gui/eDialogPage.h"
#include "gui/ePages.h"
#include "gui/eScreenshots.h"
#include "gui/eFocus.h"
#include "game_ui/frontend/eNavigation.h"
#include "ai/orders/ePlayerMoveOrders.h"
#include "platform/input/eInputDevice.h"
#include "profile/eProfiles.h"
#include "render/eCamera.h"
#include "render/eGuiMaterials.h"
#include "render/sprites/eSprite.h"
#include "gui/eDialogFactory.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "core/eSoftLink.h"
#include "units/actor/eFsm.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/eBrain.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"
#include "units/weapons/eAimer.h"
#include "visuals/eSpriteView.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace GuiFrameTest;

constexpr int kSpace = 57;
constexpr uint16_t kRifleman = 0x8000;

class ShippedSceneView : public GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        StartSceneData();
        saved = FrontEnd::SceneIOServices();
        FrontEnd::SceneIOServices() = {};
        User::InitProfiles();
        ASSERT_TRUE(User::SelectProfile(
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 40)));
        scratch = TestSupport::ScratchFolder("shipped_scene_view");
        // The engine's start-up step: the HUD settings and the player actions.
        GameControl::LoadInterfaceSettings();
        EnterDemoBattle();
    }
    void TearDown() override
    {
        FrontEnd::CloseBattlePage();
        RunFor(20);
        FrontEnd::SceneIOServices() = saved;
        GameControl::ReleaseInterfaceSettings();
        StopSceneData();
        GuiFrame::TearDown();
        User::ShutdownProfiles();
        eQuantControl::Instance().Reset();
        Core::eConsoleVar::ResetValues();
    }
    void Tap(int key)
    {
        Platform::Input::InjectKey(uint8_t(key), true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectKey(uint8_t(key), false, m_stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }
    void EnterDemoBattle()
    {
        GUI::ShowPage("main", true);
        GUI::Navigation::GoToRoot();
        GUI::Navigation::GoToChild("single");
        GUI::Navigation::GoToChild("demo");
        GUI::Navigation::GoToChild("demo");
        GUI::PushPageHistory("");
        GUI::ShowPage("mission_loading", true);
        for (int i = 0; i < 4; ++i)
            Tap(kSpace);
        ASSERT_EQ(GUI::GetCurrentPage()->Name(), "singleplayer");
        view = eSceneView::Current();
        ASSERT_NE(view, nullptr);
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr);
        // The demo opens with its intro flight in the letterbox and a fade-in;
        // these tests steer the camera and click once they are over.
        for (int i = 0; i < 1000 && CutSceneRuns(); ++i) {
            eQuantControl::Instance().RunQuant();
            RunFor(20);
        }
        ASSERT_FALSE(CutSceneRuns());
    }
    static bool CutSceneRuns()
    {
        const GameControl::eScenarioDialog* scenario = GameControl::ScenarioDialog();
        return Helper::Trajectories().IsPlaying() || Scene::Fader::IsActive() || (scenario && scenario->IsShown());
    }
    // The cursor to the pixel, moving there as the mouse does.
    void MoveTo(const Point2i& at)
    {
        int x = 0, y = 0;
        Platform::Input::GetCursorPos(x, y);
        Platform::Input::InjectMouseMotion(at.x - x, at.y - y, m_stamp += 10);
        Input::PollDevices();
    }
    void Button(int button, bool down)
    {
        Platform::Input::InjectMouseButton(button, down, m_stamp += 400);
        Input::PollDevices();
    }
    void Click(const Point2i& at, int button)
    {
        MoveTo(at);
        Button(button, true);
        Button(button, false);
        RunFor(20);
    }
    // The render task's frame: the camera step, then the drawing.
    void RenderTask(int64_t ms)
    {
        g_now += ms * TicksPerMs();
        renderTask.Execute();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static Point2i PixelOf(const Vector3& world)
    {
        const Vector3 ndc = Matrix44::TransformCoord(world, Render::CurrentCamera->GetViewProjection());
        return eSceneControl::ScreenToPixel(ndc);
    }
    void Keep(const char* name)
    {
        Frame();
        std::filesystem::copy_file(GUI::GetScreenshotPath("frame.png"), scratch / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Above and behind the rifleman, looking down on him.
    void OverTheRifleman()
    {
        const Vector3 at = Unit(kRifleman)->GetPosition();
        eCamera& camera = *Render::CurrentCamera;
        camera.LookAt(at + Vector3(0, -300, 350), at, 0, true);
        view->LookAt(at);
        RenderTask(30);
    }

    // Q puts the rifleman under direct control, the mouse points at the
    // ground 5 m ahead along his barrel (within the rifle's sector, so he
    // aims without turning), and the barrel comes down onto the point while
    // the aim settles over its smoothing window. The rifleman, or null.
    eActor* AimFiveMetresAhead()
    {
        constexpr int kKeyQ = 16;
        OverTheRifleman();
        eActor* rifleman = Unit(kRifleman);
        if (!rifleman)
            return nullptr;
        control->SelectAlone(rifleman);
        Tap(kKeyQ);
        for (int i = 0; i < 2; ++i)
            eQuantControl::Instance().RunQuant();
        if (control->GetManualUnit() != rifleman)
            return nullptr;
        RenderTask(30);
        Actor::eWeapon* rifle = rifleman->GetWeaponry().GetCurrentWeapon();
        if (!rifle)
            return nullptr;
        Vector3 ahead = rifle->GetAimer().GetAimDirection();
        ahead.z = 0.0f;
        if (!(Vector3::Normalize(ahead) > 0.0f))
            return nullptr;
        pointed = rifleman->GetPosition() + ahead * 100.0f;
        MoveTo(PixelOf(pointed));
        for (int i = 0; i < 50; ++i) {
            eQuantControl::Instance().RunQuant();
            RenderTask(20);
        }
        return rifleman;
    }

    Core::eRenderThread renderTask;
    FrontEnd::eSceneIOServices saved;
    Vector3 pointed;
    std::filesystem::path scratch;
    eSceneView* view = nullptr;
    GameControl::eGameControl* control = nullptr;
    uint32_t m_stamp = 100000;
};

} // namespace

// The shipped HUD settings name the demo's four aim marks of direct
// control, and the pictures are there (a missing one would be the checker).
TEST_F(ShippedSceneView, TheShippedAimMarksAreTheDemosPictures)
{
    const GameControl::eSettings& settings = GameControl::eSettings::Instance();
    for (int slot = 0; slot < GameControl::eSettings::kAimSpots; ++slot) {
        const eSprite* mark = settings.aimSpot[slot];
        ASSERT_NE(mark, nullptr) << slot;
        EXPECT_EQ(mark->GetFrameRect().Width(), 24) << slot;
        EXPECT_EQ(mark->GetFrameRect().Height(), 24) << slot;
    }
}

TEST_F(ShippedSceneView, IsThePagesBottomChildOverTheWholeScreen)
{
    eDialog* page = GUI::GetCurrentPage();
    ASSERT_FALSE(page->Children().empty());
    EXPECT_EQ(page->Children().front(), view);
    EXPECT_EQ(view->Name(), "scene_view");
    EXPECT_EQ(view->Width(), desktop->Width());
    EXPECT_EQ(view->Height(), desktop->Height());
    EXPECT_EQ(GUI::GetDefaultFocus(), view) << "no cut-scene controls show";
    EXPECT_NE(view->Root(), nullptr);
}

TEST_F(ShippedSceneView, AClickSelectsTheRiflemanAndARightClickAdvancesHimToThePoint)
{
    OverTheRifleman();
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    const Point2i body = PixelOf(rifleman->GetPosition() + Vector3(0, 0, 12));
    const Point2i feet = PixelOf(rifleman->GetPosition());
    Keep("before.png");
    const std::vector<uint32_t> before = Frame();
    Click(body, 0);
    ASSERT_EQ(control->Selection().GetCount(), 1u) << "the scene view handed the click on";
    EXPECT_EQ(control->Selection().Get(0), rifleman);
    eQuantControl::Instance().RunQuant();
    EXPECT_TRUE(rifleman->HasActorFlag(eActor::FlagSelected));
    const eSpriteView* marker = rifleman->GetSelectionMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetName(), eTag("selection_active"));
    Keep("selected.png");
    // His ring shows in the HUD settings' "active" colour (yellow in the
    // shipped file): new pixels of that hue around his feet.
    const uint32_t active = GameControl::eSettings::Instance().colorActive;
    ASSERT_EQ(active, 0xFFFFFF00u);
    const std::vector<uint32_t> after = Frame();
    auto yellow = [](uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return r > 120 && g > 120 && r - b > 80 && g - b > 80 && std::abs(r - g) < 60;
    };
    int ring = 0;
    double sumX = 0.0, sumY = 0.0;
    for (int y = std::max(0, feet.y - 80); y < std::min(desktop->Height(), feet.y + 80); ++y)
        for (int x = std::max(0, feet.x - 80); x < std::min(desktop->Width(), feet.x + 80); ++x)
            if (yellow(At(after, x, y)) && !yellow(At(before, x, y))) {
                ++ring;
                sumX += x;
                sumY += y;
            }
    ASSERT_GT(ring, 10) << "pixels of the active colour around " << feet.x << "," << feet.y;
    // Centred under him: the new pixels' middle is his feet, well within the
    // ring's radius (a ring drawn from its corner sits a radius away).
    const Point2i side = PixelOf(rifleman->GetPosition() + Vector3(12, 0, 0));
    const double radius = std::hypot(side.x - feet.x, side.y - feet.y);
    ASSERT_GT(radius, 6.0);
    EXPECT_LT(std::hypot(sumX / ring - feet.x, sumY / ring - feet.y), radius / 3.0)
        << "ring centre " << sumX / ring << "," << sumY / ring << " feet " << feet.x << "," << feet.y;

    const Point2i spot = PixelOf(rifleman->GetPosition() + Vector3(100, 160, 0));
    const Vector3 ground = eSceneControl::PickGround(spot);
    MoveTo(spot);
    Button(1, true);
    ASSERT_NE(control->GetCurrentAction(), nullptr);
    EXPECT_EQ(control->GetCurrentAction()->GetName(), eTag("move"));
    Button(1, false);
    eQuantControl::Instance().RunQuant();
    ASSERT_NE(rifleman->GetBrain(), nullptr);
    const eOrder* order = rifleman->GetBrain()->GetCurrentOrder();
    ASSERT_NE(order, nullptr) << "the move record ran at the quant";
    EXPECT_STREQ(order->GetName(), "eAdvance");
    const auto* advance = dynamic_cast<const Order::eAdvance*>(order);
    ASSERT_NE(advance, nullptr);
    EXPECT_NEAR(advance->GetTarget().x, ground.x, 1.0f);
    EXPECT_NEAR(advance->GetTarget().y, ground.y, 1.0f);
    Keep("advance.png");
}

TEST_F(ShippedSceneView, ASecondAtTheRightEdgeMovesTheTargetByThePanVector)
{
    OverTheRifleman();
    MoveTo({desktop->Width() / 2, desktop->Height() / 2});
    RenderTask(30);
    const Vector3 before = view->GetTarget();
    // Short of the edge zone, then one pixel onto the edge.
    MoveTo({desktop->Width() - 2, desktop->Height() / 2});
    ASSERT_EQ(view->GetEdgeScroll().x, 0);
    MoveTo({desktop->Width() - 1, desktop->Height() / 2});
    ASSERT_EQ(view->GetEdgeScroll().x, 1) << "the desktop reported the edge with the movement";
    ASSERT_EQ(view->GetEdgeScroll().y, 0);
    // Thirty-three frames of 30 ms and one of 10: a frame factor of 100.
    const Vector2 expected = eSceneView::PanVector(Vector2(1, 0), 100.0f);
    for (int i = 0; i < 33; ++i)
        RenderTask(30);
    RenderTask(10);
    const Vector3 after = view->GetTarget();
    EXPECT_GT(expected.x * expected.x + expected.y * expected.y, 4.0f) << "a real distance";
    EXPECT_NEAR(after.x - before.x, expected.x, 0.5f);
    EXPECT_NEAR(after.y - before.y, expected.y, 0.5f);
    // Back inside every edge the scroll ends.
    MoveTo({desktop->Width() / 2, desktop->Height() / 2});
    EXPECT_EQ(view->GetEdgeScroll().x, 0);
    Keep("scrolled.png");
}

TEST_F(ShippedSceneView, AWheelNotchChangesTheDistanceByFifty)
{
    OverTheRifleman();
    // Inside the player's distance limits first, so no clamp cuts the step.
    Scene::eClippers::SetCameraDistance(100000.0f);
    const float far = Render::CurrentCamera->GetDistance();
    MoveTo({desktop->Width() / 3, desktop->Height() / 3});
    MoveTo({desktop->Width() / 2, desktop->Height() / 2});
    Platform::Input::InjectMouseWheel(120, m_stamp += 10);
    Input::PollDevices();
    EXPECT_FLOAT_EQ(Render::CurrentCamera->GetDistance(), far - 50.0f) << "a notch away zooms in";
    Platform::Input::InjectMouseWheel(-120, m_stamp += 10);
    Input::PollDevices();
    EXPECT_FLOAT_EQ(Render::CurrentCamera->GetDistance(), far);
}

TEST_F(ShippedSceneView, SpaceAndALeftDragKeepTheGrabbedGroundUnderTheCursor)
{
    OverTheRifleman();
    const Point2i from{desktop->Width() / 2, desktop->Height() / 2};
    MoveTo(from);
    const Vector3 grabbed = eSceneControl::PickGround(from);
    Platform::Input::InjectKey(uint8_t(kSpace), true, m_stamp += 10);
    Input::PollDevices();
    Button(0, true);
    EXPECT_NE(view->StateFlags() & eSceneView::kFlagGroundDrag, 0u);
    const Point2i to{from.x - 80, from.y + 40};
    MoveTo(to);
    RenderTask(30);
    Button(0, false);
    Platform::Input::InjectKey(uint8_t(kSpace), false, m_stamp += 10);
    Input::PollDevices();
    EXPECT_EQ(view->StateFlags() & eSceneView::kFlagGroundDrag, 0u);
    const Vector3 under = eSceneControl::PickGround(to);
    EXPECT_NEAR(under.x, grabbed.x, 8.0f);
    EXPECT_NEAR(under.y, grabbed.y, 8.0f);
    EXPECT_EQ(control->Selection().GetCount(), 0u) << "the drag is the view's, not a selection box";
}

// The minimap bar stands top right; once painted the rifleman's mark has
// the "Self" colour of "minimap.set", and a right click on the map moves
// the camera target to the point under the cursor (a drag glides instead).
TEST_F(ShippedSceneView, TheMinimapMarksTheRiflemanAsSelfAndARightClickMovesTheCamera)
{
    OverTheRifleman();
    eDialog* bar = GUI::GetCurrentPage()->FindDialog("gc_minimap_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->X() + bar->Width(), desktop->Width()) << "top right";
    EXPECT_EQ(bar->Y(), 0);
    auto* map = dynamic_cast<GameControl::eMiniMap*>(bar->FindDialog("minimap"));
    ASSERT_NE(map, nullptr);
    ASSERT_GT(map->ScaleX(), 0.0f) << "the demo map has limits";
    // The demo map's own picture (256 pixels a side), not the fallback.
    ASSERT_NE(map->MapSprite(), nullptr);
    EXPECT_EQ(map->MapSprite()->GetSourceRect().Width(), 256);
    for (int i = 0; i < 3; ++i) {
        RenderTask(200);
        Keep("minimap.png");
    }
    const eActor* rifleman = Unit(kRifleman);
    bool self = false;
    for (const GameControl::eMiniMapMark& mark : map->Marks())
        if (std::fabs(mark.placement.T.x - rifleman->GetPosition().x) < 0.01f &&
            std::fabs(mark.placement.T.y - rifleman->GetPosition().y) < 0.01f)
            self = mark.colour == map->Settings().Colours().self;
    EXPECT_TRUE(self) << "his mark, in the Self colour, among " << map->Marks().size();

    const Point2i at = map->ToScreen({map->Width() / 2 + 30, map->Height() / 2 + 20});
    const Vector3 expected = map->WorldAt(map->ToLocal(at));
    Click(at, 1);
    const Vector3 target = view->GetTarget();
    EXPECT_NEAR(target.x, expected.x, 0.5f);
    EXPECT_NEAR(target.y, expected.y, 0.5f);

    // A drag glides: no jump at the release.
    const Point2i from = map->ToScreen({map->Width() / 2, map->Height() / 2});
    MoveTo(from);
    Button(1, true);
    MoveTo({from.x + 1, from.y});
    EXPECT_EQ(map->GetClickState(), GameControl::eMiniMap::ClickDragging);
    EXPECT_TRUE(view->GetTimedPan().IsActive()) << "FlyTo, quick";
    Button(1, false);
    EXPECT_EQ(map->GetClickState(), GameControl::eMiniMap::ClickIdle);
}

// The camera turned by 45 degrees: the minimap's turned picture stays
// inside its square (the scene around the bar is the same with the map
// shown or hidden), and inside it the map is drawn.
TEST_F(ShippedSceneView, TheTurnedMinimapStaysInsideItsSquare)
{
    const Vector3 at = Unit(kRifleman)->GetPosition();
    Render::CurrentCamera->LookAt(at + Vector3(-212, -212, 350), at, 0, true);
    view->LookAt(at);
    RenderTask(30);
    eDialog* bar = GUI::GetCurrentPage()->FindDialog("gc_minimap_bar");
    ASSERT_NE(bar, nullptr);
    auto* map = dynamic_cast<GameControl::eMiniMap*>(bar->FindDialog("minimap"));
    ASSERT_NE(map, nullptr);
    const Point2i corner = map->ToScreen({0, 0});
    map->SetVisible(false);
    const std::vector<uint32_t> hidden = Frame();
    map->SetVisible(true);
    RenderTask(200);
    const std::vector<uint32_t> shown = Frame();
    Keep("turned_minimap.png");
    ASSERT_NE(map->Target(), nullptr) << "drawn through its own target";
    int outside = 0, inside = 0;
    for (int y = 0; y < desktop->Height(); ++y)
        for (int x = 0; x < desktop->Width(); ++x) {
            const bool inSquare = x >= corner.x && x < corner.x + map->Width() && y >= corner.y &&
                                  y < corner.y + map->Height();
            const bool inBar = x >= bar->X() && x < bar->X() + bar->Width() && y >= bar->Y() &&
                               y < bar->Y() + bar->Height();
            const bool differs = At(hidden, x, y) != At(shown, x, y);
            if (inSquare)
                inside += differs;
            else if (!inBar)
                outside += differs;
        }
    EXPECT_EQ(outside, 0) << "pixels of the map outside its bar";
    EXPECT_GT(inside, map->Width() * map->Height() / 4) << "the map is drawn in its square";
}

// The large map in its window over the battle: drawn through the
// "gui.minimap" material (its shader loaded at the first paint), and a
// right click on it moves the camera to the point under the cursor.
TEST_F(ShippedSceneView, TheLargeMapDrawsThroughItsShaderAndARightClickMovesTheCamera)
{
    OverTheRifleman();
    eDialog* page = GUI::GetCurrentPage();
    const std::vector<uint32_t> before = Frame();
    eDialog* window = GUI::NewDialog(page, {400, 400}, {0, 0});
    auto* map = dynamic_cast<GameControl::eMap*>(GUI::CreateDialog("largemap", window));
    ASSERT_NE(map, nullptr);
    window->SetSize(map->Width(), map->Height());
    map->LoadSettings();
    eEventMessage(GameControl::eMiniMap::kEventShown, 1).Send();
    RenderTask(200);
    const std::vector<uint32_t> after = Frame();
    Keep("largemap.png");
    EXPECT_NE(Render::GuiPixelShader(3), nullptr) << "MinimapPS";
    EXPECT_GT(map->Zoom(), 0.0f);
    const Point2i centre = map->ToScreen({map->Width() / 2, map->Height() / 2});
    int changed = 0;
    for (int y = centre.y - 20; y < centre.y + 20; ++y)
        for (int x = centre.x - 20; x < centre.x + 20; ++x)
            changed += At(before, x, y) != At(after, x, y);
    EXPECT_GT(changed, 1200) << "the map covers the window's middle";

    const Point2i spot{centre.x + 25, centre.y - 15};
    ASSERT_TRUE(map->HitTest(map->ToLocal(spot)));
    Vector3 picture;
    Matrix34 inverse;
    Matrix34::Invert(inverse, map->Transform());
    Matrix34::TransformPoint(picture, Vector3(float(spot.x), float(spot.y), 0.0f), inverse);
    const Vector3 expected = map->WorldAt(spot);
    EXPECT_NEAR(expected.x, picture.x / map->ScaleX() + Scene::Clippers().Common().world.min.x, 0.5f);
    Click(spot, 1);
    EXPECT_NEAR(view->GetTarget().x, expected.x, 0.5f);
    EXPECT_NEAR(view->GetTarget().y, expected.y, 0.5f);
    window->Destroy();
    RunFor(20);
}

// The current objective's arrow: with the "hold" objective marked by the
// red patrol, the arrow shows in its picture's colour on the screen's rim
// where the view places it for the patrol; a change of objectives loops
// its animation for two seconds; without a current objective it is gone.
TEST_F(ShippedSceneView, TheObjectiveArrowPointsFromTheRimTowardTheMarkedEntities)
{
    OverTheRifleman();
    const eSprite* arrow = view->GetArrow();
    ASSERT_NE(arrow, nullptr) << "the demo ships the arrow";
    ASSERT_NE(arrow->GetAnimator(), nullptr) << "and its animation";
    Helper::eTasks& tasks = Helper::Tasks();
    Helper::eTask* hold = tasks.Find(eTag("hold"));
    ASSERT_NE(hold, nullptr);
    const int before = tasks.current;
    ASSERT_GE(before, 0) << "the running demo has chosen its current objective";
    EXPECT_EQ(tasks.Item(size_t(before)), hold);
    const std::string shipped = hold->point;
    EXPECT_EQ(shipped, "hold_point") << "the demo marks the objective";
    tasks.current = -1;
    Vector3 point;
    EXPECT_FALSE(eSceneView::ObjectivePoint(point)) << "no current objective";
    const std::vector<uint32_t> without = Frame();

    hold->point = "patrol";
    for (size_t i = 0; i < tasks.Size(); ++i)
        if (tasks.Item(i) == hold)
            tasks.current = int(i);
    ASSERT_TRUE(eSceneView::ObjectivePoint(point));
    const Vector3 expected = (Unit(0x8003)->GetPosition() + Unit(0x8004)->GetPosition()) * 0.5f;
    EXPECT_NEAR(point.x, expected.x, 0.01f);
    EXPECT_NEAR(point.y, expected.y, 0.01f);
    Vector2 at;
    float turn = 0.0f;
    ASSERT_TRUE(eSceneView::ArrowPlacement(*Render::CurrentCamera, point, view->Width(), view->Height(), at, turn))
        << "the patrol lies far off the screen's middle";
    Keep("arrow.png");
    const std::vector<uint32_t> with = Frame();
    auto gold = [](uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return r > 200 && g > 150 && g < 240 && b < 120;
    };
    auto count = [&](const std::vector<uint32_t>& shown) {
        int n = 0;
        for (int y = std::max(0, int(at.y) - 30); y < std::min(desktop->Height(), int(at.y) + 30); ++y)
            for (int x = std::max(0, int(at.x) - 30); x < std::min(desktop->Width(), int(at.x) + 30); ++x)
                n += gold(At(shown, x, y)) && !gold(At(without, x, y));
        return n;
    };
    EXPECT_GT(count(with), 100) << "arrow pixels around " << at.x << "," << at.y;

    // A change of objectives highlights it: the animation loops until timer 3.
    eEventMessage(Helper::kEventObjectiveChanged).Send();
    EXPECT_NE(arrow->GetAnimator()->timing.mode & Sprite::eTimerParams::Loop, 0);
    RunFor(2100);
    EXPECT_EQ(arrow->GetAnimator()->timing.mode & Sprite::eTimerParams::Loop, 0);

    tasks.current = -1;
    EXPECT_EQ(count(Frame()), 0) << "no objective, no arrow";
    tasks.current = before;
    hold->point = shipped;
}

// A scripted bone camera is the controller's to save: the view records
// the bone's entity and name as it takes the bone, forgets them as it
// lets go, and at play begin looks from the recorded bone again (a loaded
// game's camera).
TEST_F(ShippedSceneView, TheBoneCameraIsRecordedForTheSaveAndTakenAgainAtPlayBegin)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(rifleman->GetSkeleton(), nullptr);
    eBone* head = rifleman->GetSkeleton()->FindBone(eTag("head"));
    ASSERT_NE(head, nullptr);
    view->SetCameraObject(head);
    EXPECT_EQ(control->GetFollowedBone().owner.Get(), rifleman);
    EXPECT_EQ(control->GetFollowedBone().bone, "head");
    view->SetCameraObject(nullptr);
    EXPECT_EQ(control->GetFollowedBone().owner.Get(), nullptr);
    EXPECT_TRUE(control->GetFollowedBone().bone.empty());

    control->SetFollowedBone(rifleman, "head");
    // Delivered to the view alone: the page would take play begin for its own.
    eEventMessage restart(1056, 0, 0);
    view->OnEvent(restart);
    EXPECT_EQ(view->GetCameraObject(), nullptr) << "only the start of play itself";
    eEventMessage begins(1056, 0, 1);
    view->OnEvent(begins);
    EXPECT_EQ(view->GetCameraObject(), head);
    view->SetCameraObject(nullptr);
}

// Q puts the rifleman under direct control and the mouse on the ground
// ahead of him becomes his rifle's aim: the overlay draws the traced
// trajectory from his muzzle, the aim mark around the aim point in the
// colour of the aim's state, and the distance label beside it. Frames
// drawn with no quant between differ only by the overlay: with the HUD's
// state colours swapped the mark and label change hue, without the
// overlay the trajectory's pixels go.
TEST_F(ShippedSceneView, DirectControlDrawsTheAimOverlayAtThePointedGround)
{
    ASSERT_NE(AimFiveMetresAhead(), nullptr) << "the rifleman under direct control, aiming";
    GameControl::eManualControl* manual = GameControl::DirectControls().Current();
    ASSERT_NE(manual, nullptr);
    const Actor::AimSolver& solver = manual->GetAimSolver();
    ASSERT_TRUE(solver.HasSolution()) << "his rifle aims at the pointed ground";
    ASSERT_GE(solver.GetTrajectory().size(), 2u);
    EXPECT_TRUE(solver.CanAim());
    EXPECT_EQ(solver.GetState(), 2) << "about 5 m: within the rifle's range";
    const Vector3 aim = solver.GetAimPoint();
    const Vector3 picked = control->GetAimPoint();
    EXPECT_LT(std::hypot(picked.x - pointed.x, picked.y - pointed.y), 40.0f) << "the mouse picks the pointed ground";
    EXPECT_LT(std::sqrt((aim - picked).LengthSq()), 10.0f)
        << "aim " << aim.x << "," << aim.y << "," << aim.z << " picked " << picked.x << "," << picked.y << "," << picked.z;
    EXPECT_NEAR(solver.GetDistance(), std::sqrt((aim - solver.GetTrajectory().front()).LengthSq()) / 20.0f, 0.5f);

    GameControl::eSettings& settings = GameControl::eSettings::Instance();
    const GameControl::eManualTargeting::eCircle kept = settings.manual.radiusColorByPierce;
    settings.manual.radiusColorByPierce = {0xFFFF00FFu, 0xFFFF00FFu, 0xFFFF00FFu};
    Keep("aim_overlay.png");
    const std::vector<uint32_t> magenta = Frame();
    settings.manual.radiusColorByPierce = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    const std::vector<uint32_t> green = Frame();
    settings.manual.radiusColorByPierce = kept;
    GameControl::DirectControls().SetCurrent(nullptr);
    const std::vector<uint32_t> bare = Frame();
    GameControl::DirectControls().SetCurrent(manual);

    const auto isMagenta = [](uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return r > 120 && b > 120 && g < 100;
    };
    const auto isGreen = [](uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return g > 120 && r < 100 && b < 100;
    };
    const Point2i at = PixelOf(aim);
    int mark = 0;
    for (int y = std::max(0, at.y - 60); y < std::min(desktop->Height(), at.y + 60); ++y)
        for (int x = std::max(0, at.x - 80); x < std::min(desktop->Width(), at.x + 80); ++x)
            mark += isMagenta(At(magenta, x, y)) && isGreen(At(green, x, y));
    EXPECT_GT(mark, 10) << "the mark and label in the state colour around " << at.x << "," << at.y;

    // The trajectory's own pixels: drawn in both coloured frames alike, gone
    // without the overlay, along the projected path between its first point
    // and the aim point.
    const Point2i from = PixelOf(solver.GetTrajectory().front());
    int line = 0;
    for (int step = 0; step <= 100; ++step) {
        const float t = 0.2f + 0.6f * float(step) / 100.0f;
        const int cx = from.x + int(float(at.x - from.x) * t), cy = from.y + int(float(at.y - from.y) * t);
        bool found = false;
        for (int dy = -3; dy <= 3 && !found; ++dy)
            for (int dx = -3; dx <= 3 && !found; ++dx) {
                const int x = cx + dx, y = cy + dy;
                if (x < 0 || y < 0 || x >= desktop->Width() || y >= desktop->Height())
                    continue;
                found = At(magenta, x, y) == At(green, x, y) && At(magenta, x, y) != At(bare, x, y);
            }
        line += found;
    }
    EXPECT_GT(line, 60) << "the trajectory from " << from.x << "," << from.y << " to " << at.x << "," << at.y;
}

// The aim overlay's two switches of its own, in frames drawn with no quant
// between them: with v_showSooterSpreading on, the rifle's spread is drawn
// around the aim point (yellow pixels along its projected outline, nothing
// changed away from it); the range and piercing indicators' backgrounds
// put a box in the colour of the aim's state behind the distance label
// (above the aim point) and the ammunition label (below it), the labels'
// text drawn over the boxes.
TEST_F(ShippedSceneView, DirectControlDrawsTheWeaponsSpreadAndTheLabelsBoxes)
{
    ASSERT_NE(AimFiveMetresAhead(), nullptr) << "the rifleman under direct control, aiming";
    eActor* rifleman = Unit(kRifleman);
    GameControl::eManualControl* manual = GameControl::DirectControls().Current();
    ASSERT_NE(manual, nullptr);
    const Actor::AimSolver& solver = manual->GetAimSolver();
    ASSERT_TRUE(solver.HasSolution());
    ASSERT_EQ(solver.GetState(), 2) << "within the rifle's range: the optimal colours";
    EXPECT_FALSE(solver.GetAmmoName().empty()) << "the demo rifle is loaded";
    const Vector3 aim = solver.GetAimPoint();
    const Point2i at = PixelOf(aim);

    GameControl::eSettings& settings = GameControl::eSettings::Instance();
    const GameControl::eManualTargeting kept = settings.manual;
    settings.manual.radiusColorByPierce = {0xFFFF00FFu, 0xFFFF00FFu, 0xFFFF00FFu};
    settings.manual.range.background = settings.manual.piercing.background = false;
    const std::vector<uint32_t> plain = Frame();

    // The spread: the rifle's own outline about the aim point. At 5 m it is
    // under a pixel; a poor hand under direct control widens it to a ring
    // that shows (the shots would stray as far).
    Actor::eWeapon* rifle = rifleman->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    std::vector<Vector3> outline;
    ASSERT_TRUE(rifle->GetShooter().SpreadOutline(aim, 32, outline));
    const float steady = std::sqrt((outline.front() - aim).LengthSq());
    EXPECT_GT(steady, 0.0f);
    rifleman->GetWeaponry().manualAccuracy = 0.02f;
    outline.clear();
    ASSERT_TRUE(rifle->GetShooter().SpreadOutline(aim, 32, outline));
    ASSERT_EQ(outline.size(), 32u);
    EXPECT_NEAR(std::sqrt((outline.front() - aim).LengthSq()), steady * 50.0f, steady * 2.0f);
    const Point2i edge = PixelOf(outline.front());
    ASSERT_GT(std::hypot(edge.x - at.x, edge.y - at.y), 8.0) << "a ring some pixels wide";
    GameControl::v_showSooterSpreading.value = true;
    Keep("spread.png");
    const std::vector<uint32_t> spread = Frame();
    GameControl::v_showSooterSpreading.value = false;
    rifleman->GetWeaponry().manualAccuracy = 1.0f;
    const auto isYellow = [](uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return r > 150 && g > 150 && b < 100;
    };
    int onOutline = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        // Between two outline points, where the drawn segment runs.
        const Point2i a = PixelOf(outline[i]), b = PixelOf(outline[(i + 1) % outline.size()]);
        const Point2i mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        bool found = false;
        for (int dy = -2; dy <= 2 && !found; ++dy)
            for (int dx = -2; dx <= 2 && !found; ++dx)
                found = isYellow(At(spread, mid.x + dx, mid.y + dy)) && !isYellow(At(plain, mid.x + dx, mid.y + dy));
        onOutline += found;
    }
    EXPECT_GT(onOutline, 20) << "the spread's outline about " << at.x << "," << at.y << ", edge " << edge.x << "," << edge.y;
    int changedFarAway = 0;
    for (int y = 0; y < desktop->Height(); y += 7)
        for (int x = 0; x < desktop->Width(); x += 7)
            if (std::abs(x - at.x) > 200 || std::abs(y - at.y) > 200)
                changedFarAway += At(spread, x, y) != At(plain, x, y);
    EXPECT_EQ(changedFarAway, 0) << "the switch draws nothing else";

    // The boxes, opaque blue here.
    using eBox = GameControl::eManualTargeting::eRange;
    for (eBox* box : {&settings.manual.range, static_cast<eBox*>(&settings.manual.piercing)}) {
        box->background = true;
        box->size = {4, 2};
        box->offset = {0, 0};
        box->bkgInvalid = box->bkgSatisfy = 0xFFFF0000u;
        box->bkgOptimal = 0xFF0000FFu;
    }
    Keep("boxes.png");
    const std::vector<uint32_t> boxed = Frame();
    settings.manual = kept;
    const auto isBlue = [](uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return b > 200 && r < 40 && g < 40;
    };
    const auto isMagenta = [](uint32_t c) {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return r > 120 && b > 120 && g < 100;
    };
    struct
    {
        const char* what;
        int top, bottom;
    } const sides[] = {{"distance, above", at.y - 24, at.y}, {"ammunition, below", at.y, at.y + 24}};
    for (const auto& side : sides) {
        int blue = 0, text = 0;
        for (int y = std::max(0, side.top); y < std::min(desktop->Height(), side.bottom); ++y)
            for (int x = std::max(0, at.x - 6); x < std::min(desktop->Width(), at.x + 40); ++x) {
                blue += isBlue(At(boxed, x, y)) && !isBlue(At(plain, x, y));
                text += isMagenta(At(boxed, x, y)) && isMagenta(At(plain, x, y));
            }
        EXPECT_GT(blue, 60) << side.what << ": the box in the optimal colour";
        EXPECT_GT(text, 3) << side.what << ": the label's text stays on top of its box";
    }
}

// With v_aimTarget on, the HUD's target mark stands at the controller's aim
// point under direct control: the frames drawn with no quant between differ
// about that point's pixel and nowhere far from it.
TEST_F(ShippedSceneView, WithTheAimTargetSwitchTheAimPointIsMarked)
{
    ASSERT_NE(AimFiveMetresAhead(), nullptr) << "the rifleman under direct control, aiming";
    const Point2i at = PixelOf(control->GetAimPoint());
    const std::vector<uint32_t> plain = Frame();
    GameControl::v_aimTarget.value = 1;
    const std::vector<uint32_t> marked = Frame();
    GameControl::v_aimTarget.value = 0;
    int near = 0, far = 0;
    for (int y = 0; y < desktop->Height(); ++y)
        for (int x = 0; x < desktop->Width(); ++x) {
            if (At(marked, x, y) == At(plain, x, y))
                continue;
            if (std::abs(x - at.x) <= 40 && std::abs(y - at.y) <= 40)
                ++near;
            else
                ++far;
        }
    EXPECT_GT(near, 20) << "the mark about " << at.x << "," << at.y;
    EXPECT_EQ(far, 0);
}

namespace {

// The rifle's aim joint turning left and right, or null.
const eSingleParameterIkBone* LeftRight(eActor& unit)
{
    eBone* skeleton = unit.GetSkeleton();
    return skeleton ? dynamic_cast<const eSingleParameterIkBone*>(skeleton->FindBone(eTag("ik_leftright"))) : nullptr;
}

bool AimedState(int32_t state)
{
    return state == Actor::Weapon::eWeaponAimer::Aimed || state == Actor::Weapon::eWeaponAimer::AimedAtLimit;
}

} // namespace

// A soldier whose idle animation or aim left his pose held turns his aim
// joints back to rest while his rifle is not aimed; under direct control
// that must not undo the rifle's own steps toward the pointed ground, or the
// chain, stepped and turned back by the same angle each quant, never
// arrives. Once the rifle has no target the joints do go back to rest.
class ShippedSceneViewHeldPose : public ShippedSceneView, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(ShippedSceneViewHeldPose, StillLetsTheRifleAimAndGoesToRestWithoutATarget)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    auto* human = dynamic_cast<eHuman*>(rifleman);
    ASSERT_NE(human, nullptr);
    const eSingleParameterIkBone* joint = LeftRight(*rifleman);
    ASSERT_NE(joint, nullptr);
    human->SetHumanFlag(GetParam(), true);
    ASSERT_NE(AimFiveMetresAhead(), nullptr);
    // The aim-turn bit is the aiming order's: it lets go of it once the aim
    // needs no turn. The animation's hold stays while he aims.
    if (GetParam() == eHuman::FlagAimHeld)
        EXPECT_FALSE(human->HasHumanFlag(GetParam())) << "no turn needed, the aiming order let go";
    else
        ASSERT_TRUE(human->HasHumanFlag(GetParam())) << "still held while he aims";
    Actor::eWeapon* rifle = rifleman->GetWeaponry().GetCurrentWeapon();
    ASSERT_NE(rifle, nullptr);
    EXPECT_TRUE(AimedState(rifle->GetAimer().state)) << "state " << rifle->GetAimer().state;
    const GameControl::eManualControl* manual = GameControl::DirectControls().Current();
    ASSERT_NE(manual, nullptr);
    const Vector3 aim = manual->GetAimSolver().GetAimPoint();
    EXPECT_LT(std::sqrt((aim - control->GetAimPoint()).LengthSq()), 10.0f) << "the barrel on the pointed ground";

    const float turned = std::fabs(joint->GetValue());
    ASSERT_GT(turned, 0.05f) << "the aim turned the joint";
    // Left held as a turn the order started leaves it when direct control ends.
    human->SetHumanFlag(GetParam(), true);
    Tap(16); // Q: direct control off, the rifle's target goes
    for (int i = 0; i < 100; ++i)
        eQuantControl::Instance().RunQuant();
    ASSERT_FALSE(rifle->HasTarget());
    EXPECT_LT(std::fabs(joint->GetValue()), 0.0001f) << "back to rest from " << turned;
}

INSTANTIATE_TEST_SUITE_P(AfterAnIdleOrAnAim, ShippedSceneViewHeldPose,
                         ::testing::Values(uint32_t(eHuman::FlagAnimationHeld), uint32_t(eHuman::FlagAimHeld)));

// The rifleman under direct control steps to the frag grenade in his box
// (V), points at the ground 10 m ahead on his left, holds fire (Space) into the
// grenade's aim mode and lets go: his machine winds up and throws, and the
// grenade comes down about where he pointed.
TEST_F(ShippedSceneView, AGrenadeThrownFromTheAimModeLandsAboutAtThePointedGround)
{
    constexpr int kKeyQ = 16, kKeyV = 47;
    OverTheRifleman();
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    eStuff* frag = Stuff::FindStuff(std::string("frag grenade"));
    ASSERT_NE(frag, nullptr);
    Inventory::eBox* box = Inventory::GetBox(rifleman);
    ASSERT_NE(box, nullptr);
    auto* grenade = new Inventory::eItem(eStuffObject(frag, 1));
    Inventory::eCell cell;
    ASSERT_GT(box->FindPlace(*grenade, &cell, false), 0);
    ASSERT_EQ(box->PutAt(grenade, cell, 1), nullptr);
    control->SelectAlone(rifleman);
    Tap(kKeyQ);
    for (int i = 0; i < 2; ++i)
        eQuantControl::Instance().RunQuant();
    ASSERT_EQ(control->GetManualUnit(), rifleman);
    const auto quant = [&] {
        eQuantControl::Instance().RunQuant();
        RenderTask(20);
    };
    Tap(kKeyV);
    for (int i = 0; i < 600 && (Inventory::GetRightHandStuff(rifleman) != frag ||
                                Inventory::RightHandHasPending(rifleman));
         ++i)
        quant();
    ASSERT_EQ(Inventory::GetRightHandStuff(rifleman), frag) << "the weapon step took the grenade";

    Vector3 ahead = rifleman->GetPlacement().X;
    ahead.z = 0.0f;
    ASSERT_GT(Vector3::Normalize(ahead), 0.0f);
    // Clear of the truck on his right and the house ahead.
    Vector3 pointed = rifleman->GetPosition() + ahead * 160.0f + Vector3(-ahead.y, ahead.x, 0.0f) * 120.0f;
    pointed.z = Scene::GetTerrainHeight(pointed);
    MoveTo(PixelOf(pointed));
    for (int i = 0; i < 20; ++i)
        quant();
    const Vector3 picked = control->GetAimPoint();
    ASSERT_LT(std::hypot(picked.x - pointed.x, picked.y - pointed.y), 40.0f)
        << "the mouse picks the pointed ground " << pointed.x << "," << pointed.y << ": " << picked.x << ","
        << picked.y << " from " << rifleman->GetPosition().x << "," << rifleman->GetPosition().y << " facing "
        << ahead.x << "," << ahead.y;

    auto* manual = dynamic_cast<GameControl::eHumanManualControl*>(GameControl::DirectControls().Current());
    ASSERT_NE(manual, nullptr);
    Platform::Input::InjectKey(uint8_t(kSpace), true, m_stamp += 10);
    Input::PollDevices();
    for (int i = 0; i < 20 && !manual->InAimMode(); ++i)
        quant();
    ASSERT_TRUE(manual->InAimMode()) << "held past the long press";
    for (int i = 0; i < 10; ++i)
        quant();
    EXPECT_EQ(Inventory::GetRightHandStuff(rifleman), frag) << "nothing thrown while he aims";
    Platform::Input::InjectKey(uint8_t(kSpace), false, m_stamp += 10);
    Input::PollDevices();
    EXPECT_FALSE(manual->InAimMode());

    // The grenade's entity once it flies.
    const auto thrown = [&]() -> eGameEntity* {
        for (const auto& [id, entity] : Scene::EntitiesById()) {
            const Entity::eStuffExtender* stuff = entity ? Entity::eStuffExtender::OfEntity(entity) : nullptr;
            // The grenade in his hand has its entity too; the thrown one flies.
            if (stuff && stuff->GetItem() && stuff->GetItem()->GetStuff() == frag && entity->IsSimulating())
                return entity;
        }
        return nullptr;
    };
    bool wound = false;
    eGameEntity* flying = nullptr;
    for (int i = 0; i < 200 && !flying; ++i) {
        quant();
        wound = wound || rifleman->GetFsm().CurrentStateHas(eTag("aim-throw"));
        flying = thrown();
    }
    ASSERT_NE(flying, nullptr) << "the grenade left his hand";
    EXPECT_TRUE(wound) << "after his machine's wind-up";
    EXPECT_NE(Inventory::GetRightHandStuff(rifleman), frag);
    const SoftLink<eGameEntity> link(flying);
    Vector3 last = flying->GetPosition();
    float highest = last.z;
    for (int i = 0; i < 150 && link.Get(); ++i) {
        last = link.Get()->GetPosition();
        highest = std::max(highest, last.z);
        quant();
        // Down and still: it has landed.
        if (link.Get() && (link.Get()->GetPosition() - last).LengthSq() < 0.01f && i > 10)
            break;
    }
    EXPECT_GT(highest, rifleman->GetPosition().z + 10.0f) << "an arc, not a roll";
    EXPECT_LT(std::hypot(last.x - picked.x, last.y - picked.y), 60.0f)
        << "landed at " << last.x << "," << last.y << ", aimed at " << picked.x << "," << picked.y;
}
