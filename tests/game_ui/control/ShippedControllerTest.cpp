// The player controller on the real headless device with the demo mission:
// mouse events fed to "game_manager" where the blue soldiers stand on the
// screen. A click selects the rifleman at once and his lock record runs at
// the next quant, with his "selection_active" marker shown; a drag over the
// three soldiers draws the rectangle (white, its shadow grey) and, with
// RTS-style selection, writes one form-squad record; a right click on the
// ground resolves to "move" and writes its control record. The frames are
// kept in the test's scratch folder.
#include "tests/velmorand/GuiFrameFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "device/eDeviceInput.h"
#include "device/eDeviceScreen.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "geometry/eMatrix.h"
#include "platform/input/eInputDevice.h"
#include "render/eCamera.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "visuals/eSpriteView.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001, kSniper = 0x8002;

class ShippedController : public GuiFrameTest::GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GuiFrameTest::StartSceneData();
        Interface::Action::LoadActions();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        ASSERT_NE(manager, nullptr);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
        ASSERT_NE(Scene::GetScene(), nullptr);
        view = std::make_unique<eSceneView>();
        view->SetRect(0, 0, Device::Screen::Instance().Width(), Device::Screen::Instance().Height());
        eSceneControl::SetCurrent(eTag("game_manager"));
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr) << "made at the mission's load";
        scratch = TestSupport::ScratchFolder("shipped_controller");
        // Above and behind the three soldiers, looking down on them.
        const Vector3 centre = (Unit(kRifleman)->GetPosition() + Unit(kSecond)->GetPosition() +
                                Unit(kSniper)->GetPosition()) * (1.0f / 3.0f);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        camera.LookAt(centre + Vector3(0, -400, 500), centre, 0, true);
        Frame();
    }
    void TearDown() override
    {
        GameControl::ControlSettings() = GameControl::eControlSettings();
        view.reset();
        GuiFrameTest::StopSceneData();
        Interface::Action::ReleaseActions();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    Point2i PixelOf(const Vector3& world) const
    {
        const Vector3 ndc = Matrix44::TransformCoord(world, Render::CurrentCamera->GetViewProjection());
        return eSceneControl::ScreenToPixel(ndc);
    }
    // The middle of a soldier's body on the screen.
    Point2i PixelOf(uint16_t id) const { return PixelOf(Unit(id)->GetPosition() + Vector3(0, 0, 12)); }
    void MoveTo(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
        control->OnMouseMove(at);
    }
    void Click(const Point2i& at, int32_t button)
    {
        MoveTo(at);
        control->OnMouseDown(button);
        control->OnMouseUp(button);
    }
    std::vector<uint32_t> Kept(const char* name)
    {
        std::vector<uint32_t> pixels = Frame();
        std::filesystem::copy_file(GUI::GetScreenshotPath("frame.png"), scratch / name,
                                   std::filesystem::copy_options::overwrite_existing);
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        return pixels;
    }
    // Kinds and codes of the pending records, as [player][kind][code]...
    static bool PendingHas(uint8_t kind, uint8_t code)
    {
        const uint8_t* data = Interface::PendingData();
        const uint64_t size = Interface::PendingBytes();
        for (uint64_t i = 0; i + 2 < size; ++i)
            if (data[i + 1] == kind && data[i + 2] == code)
                return true;
        return false;
    }

    std::unique_ptr<eSceneView> view;
    GameControl::eGameControl* control = nullptr;
    std::filesystem::path scratch;
};

} // namespace

TEST_F(ShippedController, AClickSelectsTheRiflemanAndHisLockRunsAtTheNextQuant)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    Interface::ResetCommands();
    Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    EXPECT_EQ(control->Selection().Get(0), rifleman);
    EXPECT_EQ(control->GetActiveEntity(), rifleman);
    EXPECT_TRUE(PendingHas(Interface::KindSelect, 6)) << "the lock goes as a record";
    EXPECT_FALSE(rifleman->HasActorFlag(eActor::FlagSelected)) << "nothing before the quant";
    eQuantControl::Instance().RunQuant();
    EXPECT_TRUE(rifleman->HasActorFlag(eActor::FlagSelected));
    const eSpriteView* marker = rifleman->GetSelectionMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetName(), eTag("selection_active"));
    EXPECT_FALSE(marker->HasFlag(eView::FlagHidden));
    EXPECT_EQ(control->Selection().GetCount(), 1u) << "the executed lock echoes nothing";
    Kept("selected.png");
}

TEST_F(ShippedController, ADragOverThreeSoldiersDrawsTheRectangleAndWritesAFormSquadRecord)
{
    GameControl::ControlSettings().rtsStyleSelection = true;
    // The fourth of the blue squad stands just below the three on the
    // screen: the box ends above the front two's feet and his head.
    eActor* fourth = Scene::FindActorById(40);
    ASSERT_NE(fourth, nullptr);
    int lowest = 100000, leftmost = 100000, rightmost = -100000, highest = 100000;
    for (uint16_t id : {kRifleman, kSecond, kSniper}) {
        const Point2i feet = PixelOf(Unit(id)->GetPosition());
        const Point2i head = PixelOf(Unit(id)->GetPosition() + Vector3(0, 0, 24));
        if (id != kSecond)
            lowest = std::min(lowest, feet.y);
        highest = std::min(highest, head.y);
        leftmost = std::min(leftmost, feet.x);
        rightmost = std::max(rightmost, feet.x);
    }
    const Point2i from{leftmost - 30, highest - 30}, to{rightmost + 30, lowest - 4};
    ASSERT_GT(PixelOf(fourth->GetPosition() + Vector3(0, 0, 24)).y, to.y) << "the fourth stays out";
    Interface::ResetCommands();
    MoveTo(from);
    control->OnMouseDown(eSceneControl::kButtonLeft);
    MoveTo(Point2i{from.x + 20, from.y});
    EXPECT_EQ(control->GetDragState(), eSceneControl::DragPressed) << "20 pixels are no drag yet";
    MoveTo(Point2i{from.x, from.y + 21});
    EXPECT_EQ(control->GetDragState(), eSceneControl::DragBox) << "21 are";
    MoveTo(to);
    ASSERT_EQ(control->GetDragState(), eSceneControl::DragBox);
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(control->GetDragRect(left, top, right, bottom));
    const std::vector<uint32_t> frame = Kept("drag.png");
    // Each edge white with its grey shadow one pixel right of or below it
    // (the outline's columns may fall one pixel left of the box's).
    auto edgeAt = [&](int x0, int x1, int y0, int y1, int dx, int dy) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((At(frame, x, y) & 0xFFFFFFu) == 0xFFFFFFu && (At(frame, x + dx, y + dy) & 0xFFFFFFu) == 0x7F7F7Fu)
                    return true;
        return false;
    };
    const int middle = (top + bottom) / 2, centre = (left + right) / 2;
    EXPECT_TRUE(edgeAt(left - 1, left, middle, middle, 1, 0)) << "left edge";
    EXPECT_TRUE(edgeAt(right - 2, right - 1, middle, middle, 1, 0)) << "right edge";
    EXPECT_TRUE(edgeAt(centre, centre, top - 1, top, 0, 1)) << "top edge";
    EXPECT_TRUE(edgeAt(centre, centre, bottom - 2, bottom - 1, 0, 1)) << "bottom edge";
    std::vector<eEntity*> inBox;
    control->Selection().CollectInBox(inBox, control->GetDragScreenBox(), 0x6F);
    std::sort(inBox.begin(), inBox.end());
    std::vector<eEntity*> three{Unit(kRifleman), Unit(kSecond), Unit(kSniper)};
    std::sort(three.begin(), three.end());
    EXPECT_EQ(inBox, three);
    control->OnMouseUp(eSceneControl::kButtonLeft);
    EXPECT_TRUE(PendingHas(Interface::KindSelect, 3)) << "the three are not the whole blue squad";
    EXPECT_EQ(control->Selection().GetCount(), 0u) << "selected when the record runs";
    EXPECT_EQ(control->GetDragState(), eSceneControl::DragIdle);
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(Actor::eSquad::OfActor(*Unit(kSecond)), Actor::eSquad::OfActor(*Unit(kSniper)));
}

TEST_F(ShippedController, ARightClickOnTheGroundResolvesToMove)
{
    Click(PixelOf(kRifleman), eSceneControl::kButtonLeft);
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    Interface::ResetCommands();
    const Vector3 ground = Unit(kRifleman)->GetPosition() + Vector3(120, 200, 0);
    MoveTo(PixelOf(ground));
    control->OnMouseDown(eSceneControl::kButtonRight);
    ASSERT_NE(control->GetCurrentAction(), nullptr);
    EXPECT_EQ(control->GetCurrentAction()->GetName(), eTag("move"));
    EXPECT_EQ(control->GetTarget().anchor.GetKind(), eAnchor::KindPoint);
    EXPECT_NEAR(control->GetTarget().anchor.GetPoint().x, ground.x, 20.0f);
    control->OnMouseUp(eSceneControl::kButtonRight);
    EXPECT_TRUE(PendingHas(Interface::KindControl, 1)) << "the action's control record";
    Kept("move.png");
}
