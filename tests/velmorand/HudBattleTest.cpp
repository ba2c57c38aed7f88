// The HUD over the demo battle on the real headless device, driven by the
// platform's injected mouse: two riflemen selected by clicks show their
// orders and modes in the main grid at the grid's cells (pixels read back
// in the bar's area); a click on the pose button writes a movement record;
// clicking "rotate" forces it for the next scene click; right-dragging
// "rotate" onto the front bar's first slot rewrites the profile's
// settings.set; resting on a button for 300 ms shows its hint title. The
// frame is kept in the test's scratch folder.
#include "DemoBattleFixture.h"
#include "GuiFrameFixture.h"
#include "SceneDataSteps.h"

#include "core/eEngineThreads.h"
#include "core/eQuantControl.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneControl.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/dialogs/ePageGeneric.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "game_ui/hud/eEntityTexts.h"
#include "game_ui/hud/eHudHints.h"
#include "game_ui/hud/panel_control/eItemButton.h"
#include "game_ui/hud/panel_control/ePanelControl.h"
#include "game_ui/hud/panel_control/ePanelItems.h"
#include "gui/eDesktop.h"
#include "gui/eDialogPage.h"
#include "gui/eFocus.h"
#include "gui/ePages.h"
#include "gui/eScreenshots.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "platform/input/eInputDevice.h"
#include "profile/ePanelItemsOptions.h"
#include "profile/eProfiles.h"
#include "render/eCamera.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneSignal.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperCameraPath.h"
#include "units/actor/eActor.h"
#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace GuiFrameTest;
using GameControl::PanelControl::eItemButton;

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001;

// The demo strips' face colour of a picture name (as the asset tool paints it).
uint32_t FaceColour(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    const uint32_t r = 64 + (hash & 0xBF), g = 64 + ((hash >> 8) & 0xBF), b = 64 + ((hash >> 16) & 0xBF);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

class HudBattle : public DemoBattleFrame
{
protected:
    void SetUp() override
    {
        EnterTheDemoBattle("hud_tester", "hud_battle");
        if (HasFatalFailure())
            return;
        const Vector3 centre = (Unit(kRifleman)->GetPosition() + Unit(kSecond)->GetPosition()) * 0.5f;
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.LookAt(centre + Vector3(0, -300, 400), centre, 0, true);
        RunFor(20);
    }
    void MoveTo(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
        RunFor(20);
    }
    // Button 0 left, 1 right.
    void Press(int button, bool down)
    {
        Platform::Input::InjectMouseButton(button, down, stamp += 300);
        Input::PollDevices();
        RunFor(20);
    }
    void Click(const Point2i& at, int button = 0)
    {
        MoveTo(at);
        Press(button, true);
        Press(button, false);
    }
    static Point2i Centre(const eDialog* dialog) { return dialog->ToScreen({dialog->Width() / 2, dialog->Height() / 2}); }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    Point2i PixelOf(uint16_t id) const
    {
        const Vector3 world = Unit(id)->GetPosition() + Vector3(0, 0, 12);
        const Vector3 ndc = Matrix44::TransformCoord(world, Render::CurrentCamera->GetViewProjection());
        return eSceneControl::ScreenToPixel(ndc);
    }
    eDialog* Bar() { return GameControl::BattlePage()->FindDialog("gc_main_bar"); }
    GameControl::ePanelControl* Grid()
    {
        eDialog* control2 = Bar() ? Bar()->FindDialog("gc_control2") : nullptr;
        return control2 ? dynamic_cast<GameControl::ePanelControl*>(control2->FindDialog("gc_cp_main")) : nullptr;
    }
    GameControl::eCP_CommandFront* Front()
    {
        eDialog* control1 = Bar() ? Bar()->FindDialog("gc_control1") : nullptr;
        eDialog* slots = control1 ? control1->FindDialog("bkg_cp") : nullptr;
        return slots ? dynamic_cast<GameControl::eCP_CommandFront*>(slots->FindDialog("gc_cp_front")) : nullptr;
    }
    // The grid's shown button of an action or a state by picture name.
    eItemButton* Shown(GameControl::ePanelControl* panel, const char* action, const char* state = nullptr)
    {
        for (const auto& item : panel->Items()) {
            eItemButton* button = item->Button();
            if (!button || !button->IsShown())
                continue;
            auto* command = dynamic_cast<GameControl::PanelControl::eCommand*>(item.get());
            if (action && command && command->Action() && command->Action()->GetName() == eTag(action))
                return button;
            if (state && !command &&
                button->FindDialog("gc_hint") &&
                dynamic_cast<GameControl::PanelControl::ePanelItemHint*>(button->FindDialog("gc_hint"))
                        ->HintName()
                        .rfind(state, 0) == 0)
                return button;
        }
        return nullptr;
    }
    static bool PendingHas(uint8_t kind, uint8_t code)
    {
        const uint8_t* data = Interface::PendingData();
        const uint64_t size = Interface::PendingBytes();
        for (uint64_t i = 0; i + 2 < size; ++i)
            if (data[i + 1] == kind && data[i + 2] == code)
                return true;
        return false;
    }

};

} // namespace

TEST_F(HudBattle, TheGridShowsTheSelectedRiflemensOrdersAndModesAndItsButtonsAct)
{
    ASSERT_NE(Bar(), nullptr);
    EXPECT_TRUE(Bar()->IsVisibleInTree());
    GameControl::ePanelControl* grid = Grid();
    ASSERT_NE(grid, nullptr);
    Click(PixelOf(kRifleman));
    ASSERT_EQ(control->Selection().GetCount(), 1u) << "the first click selects the rifleman";
    // The rifleman leads the demo squad: a Shift click on one of its members
    // takes that member out of the squad rather than adding him, so the
    // second joins as the group keys would add him.
    control->SelectEntity(Unit(kSecond), true);
    RunFor(20);
    ASSERT_EQ(control->Selection().GetCount(), 2u);

    eItemButton* move = Shown(grid, "move");
    eItemButton* rotate = Shown(grid, "rotate");
    ASSERT_NE(move, nullptr) << "their orders are in the grid";
    ASSERT_NE(rotate, nullptr);
    // The pose, fire and move modes stand in the top row's cells.
    const struct
    {
        const char* hint;
        const char* picture;
        int cellX;
    } modes[] = {{"human/pose", "human/pose", 0}, {"fire/", "fire", 1}, {"move/", "move", 2}};
    std::vector<uint32_t> pixels = Frame();
    std::filesystem::copy_file(GUI::GetScreenshotPath("frame.png"), scratch / "hud.png",
                               std::filesystem::copy_options::overwrite_existing);
    for (const auto& mode : modes) {
        eItemButton* button = Shown(grid, nullptr, mode.hint);
        ASSERT_NE(button, nullptr) << mode.hint;
        EXPECT_EQ(button->Position(), (Point2i{mode.cellX * 44, 0})) << mode.hint;
        const Point2i at = button->ToScreen({6, 6});
        EXPECT_TRUE(Near(At(pixels, at.x, at.y) | 0xFF000000u, FaceColour(mode.picture), 12))
            << mode.picture << " drawn in its cell: " << std::hex << At(pixels, at.x, at.y);
    }
    const Point2i rotateAt = rotate->ToScreen({6, 6});
    EXPECT_TRUE(Near(At(pixels, rotateAt.x, rotateAt.y) | 0xFF000000u, FaceColour("rotate"), 12));

    // The pose button writes the movement change at once.
    Interface::ResetCommands();
    Click(Centre(Shown(grid, nullptr, "human/pose")));
    EXPECT_TRUE(PendingHas(Interface::KindControl, 3)) << "a movement record";

    // "rotate" chosen on the panel is the next scene click's action.
    Click(Centre(rotate));
    EXPECT_EQ(control->GetForcedAction(), Interface::Action::FindAction("rotate"));
    RunFor(250);
    EXPECT_TRUE(rotate->IsChecked()) << "shown pressed while forced";
    Interface::ResetCommands();
    const Point2i a = PixelOf(kRifleman);
    Click({a.x + 120, a.y + 60});
    EXPECT_TRUE(PendingHas(Interface::KindControl, 1)) << "the next scene click gives the action";

    // Resting on a soldier describes him in the hint box.
    MoveTo(PixelOf(kSecond));
    RunFor(350);
    eDialog* view = Bar()->FindDialog("gc_hint_view");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsVisible()) << "the unit's hint";
    eDialog* title = view->FindDialog("title");
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->Text().empty());
    // The class of the soldier's kind, then his type name.
    EXPECT_EQ(title->Text(), "Infantryman " + GameControl::GetEntityTypeName(*Unit(kSecond)));
}

TEST_F(HudBattle, ARightDragOfRotateOntoTheFrontBarIsSavedAndAButtonShowsItsHint)
{
    Click(PixelOf(kRifleman));
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    GameControl::eCP_CommandFront* front = Front();
    ASSERT_NE(front, nullptr);
    ASSERT_GE(front->CellCount(), 5);
    eItemButton* rotate = Shown(Grid(), "rotate");
    ASSERT_NE(rotate, nullptr);
    eItemButton* slot0 = nullptr;
    for (const auto& item : front->Items())
        if (item->Button()->IsShown() && item->Button()->Position() == Point2i{0, 0})
            slot0 = item->Button();
    ASSERT_NE(slot0, nullptr) << "the first slot is shown";

    MoveTo(Centre(rotate));
    Press(1, true);
    MoveTo({Centre(rotate).x + 6, Centre(rotate).y});
    MoveTo(Centre(slot0));
    Press(1, false);
    RunFor(20);

    const auto* first = GameControl::PanelControl::GetItemsOptions(0)->Item(0);
    EXPECT_EQ(first->name, eTag("rotate")) << "copied onto the slot";
    std::ifstream in(IO::ExpandPath(User::GetCurrentProfile()->GetPath("settings.set")));
    std::stringstream text;
    text << in.rdbuf();
    const std::string saved = text.str();
    const size_t list = saved.find("panel_control_front");
    ASSERT_NE(list, std::string::npos) << saved;
    EXPECT_LT(saved.find("\"rotate\"", list), saved.find("}", saved.find("\"rotate\"", list)) + 1) << saved;
    EXPECT_EQ(saved.find("\"move\"", list) == std::string::npos ||
                  saved.find("\"rotate\"", list) < saved.find("\"move\"", list),
              true)
        << "rotate comes first\n"
        << saved;
    EXPECT_NE(Shown(Grid(), "rotate"), nullptr) << "a copy: the grid keeps it";

    // Resting on the grid's move button shows its title.
    eItemButton* move = Shown(Grid(), "move");
    ASSERT_NE(move, nullptr);
    MoveTo(Centre(move));
    RunFor(350);
    eDialog* view = Bar()->FindDialog("gc_hint_view");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsVisible());
    eDialog* title = view->FindDialog("title");
    ASSERT_NE(title, nullptr);
    EXPECT_NE(title->Text().find("Move"), std::string::npos) << title->Text();
    EXPECT_GE(view->Width(), 305);
}

// The towing button ("attach" on the grid, shown for a "tractor"): the
// selected truck towing its field gun shows it in its "off" look, the
// rifleman gets none, and a click on it unhooks the gun at the next quant.
TEST_F(HudBattle, TheTowingButtonOfTheSelectedTruckUnhooksItsGun)
{
    GameControl::ePanelControl* grid = Grid();
    ASSERT_NE(grid, nullptr);
    eActor* truck = Unit(0x8007);
    eGameEntity* gun = Scene::FindEntityById(0x8009);
    ASSERT_TRUE(truck && gun);
    ASSERT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), gun) << "towed from the start";

    control->SelectAlone(Unit(kRifleman));
    RunFor(20);
    EXPECT_EQ(Shown(grid, nullptr, "attach/"), nullptr) << "no tractor selected";

    control->SelectAlone(truck);
    RunFor(20);
    ASSERT_EQ(control->Selection().GetCount(), 1u);
    EXPECT_EQ(control->Selection().GetState(18), 1) << "it tows";
    EXPECT_EQ(control->Selection().GetState(19), 0) << "nothing more to hook";
    eItemButton* tow = Shown(grid, nullptr, "attach/off");
    ASSERT_NE(tow, nullptr) << "the tractor's button";
    Interface::ResetCommands();
    Click(Centre(tow));
    EXPECT_TRUE(PendingHas(Interface::KindControl, Interface::eControl::Tow));
    EXPECT_TRUE(gun->IsLinked()) << "nothing before the quant";
    eQuantControl::Instance().RunQuant();
    EXPECT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), nullptr);
    EXPECT_FALSE(gun->IsLinked());
}
