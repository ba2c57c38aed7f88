// The controller's keys in the running demo battle on the headless device,
// fed as key events through the device and the GUI: Ctrl+2 keeps two
// riflemen as group 2, 2 selects them again and a second 2 centres the
// camera on them; Q puts the active rifleman under direct control at the
// next quant with the camera following him.
#include "GuiFrameFixture.h"
#include "game_ui/dialogs/eGameSpeedDialog.h"
#include "core/eQuantControl.h"
#include "SceneDataSteps.h"

#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "game_ui/control/eDirectControl.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eMainMenus.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "gui/eDialogFactory.h"
#include "gui/eDialogPage.h"
#include "gui/ePages.h"
#include "gui/ePostedEvents.h"
#include "platform/input/eInputDevice.h"
#include "profile/eProfiles.h"
#include "render/eCamera.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "TestSupport.h"

namespace {

using namespace GuiFrameTest;

constexpr int kSpace = 57, kCtrl = 29, kKey2 = 3, kKeyQ = 16, kPeriod = 52, kKeyP = 25;
constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001;

class eEvents : public eEventable
{
public:
    explicit eEvents(int32_t id) { Subscribe(id); }
    void OnEvent(eEventMessage& message) override { values.push_back(message.a); }
    std::vector<intptr_t> values;
};

class BattleKeys : public GuiFrame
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
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr);
    }
    void TearDown() override
    {
        FrontEnd::CloseBattlePage();
        RunFor(20);
        FrontEnd::SceneIOServices() = saved;
        StopSceneData();
        GuiFrame::TearDown();
        User::ShutdownProfiles();
        eQuantControl::Instance().Reset();
        Core::eConsoleVar::ResetValues();
    }
    void Key(int key, bool down)
    {
        Platform::Input::InjectKey(uint8_t(key), down, m_stamp += 1000);
        Input::PollDevices();
    }
    void Tap(int key)
    {
        Key(key, true);
        Key(key, false);
        RunFor(20);
    }
    void Quants(int count)
    {
        for (int i = 0; i < count; ++i)
            quantTask.Execute();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }

    GameControl::eGameControl* control = nullptr;
    Core::eQuantThread quantTask;
    FrontEnd::eSceneIOServices saved;
    uint32_t m_stamp = 100000;
};

} // namespace

TEST_F(BattleKeys, CtrlTwoKeepsTheGroupTwoSelectsItAndASecondTwoCentresOnIt)
{
    eActor* first = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    control->Selection().Clear();
    control->SelectEntity(first, true);
    control->SelectEntity(second, true);
    Key(kCtrl, true);
    Tap(kKey2);
    Key(kCtrl, false);
    ASSERT_EQ(control->GetGroup(1), (std::vector<uint16_t>{kRifleman, kSecond}));

    // A click on the ground elsewhere empties the selection.
    control->Selection().Clear();
    Tap(kKey2);
    ASSERT_EQ(control->Selection().GetCount(), 2u);
    EXPECT_TRUE(control->Selection().Contains(first));
    EXPECT_TRUE(control->Selection().Contains(second));

    const Vector3 mean = (first->GetPosition() + second->GetPosition()) * 0.5f;
    Tap(kKey2);
    EXPECT_EQ(control->Selection().GetCount(), 2u) << "the selection stays";
    const Vector3 target = Render::CurrentCamera->GetTarget();
    EXPECT_NEAR(target.x, mean.x, 0.5f);
    EXPECT_NEAR(target.y, mean.y, 0.5f);
}

TEST_F(BattleKeys, QPutsTheActiveRiflemanUnderDirectControlAtTheNextQuant)
{
    eActor* rifleman = Unit(kRifleman);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_TRUE(rifleman->IsOperatable()) << "the demo's rifleman can be taken over";
    control->SelectAlone(rifleman);
    ASSERT_EQ(control->GetActiveEntity(), rifleman);
    eEvents events(GameControl::kEventDirectControl);
    Tap(kKeyQ);
    EXPECT_EQ(control->GetManualUnit(), nullptr) << "a record, run at the next quant";
    Quants(2);
    ASSERT_EQ(control->GetManualUnit(), rifleman);
    ASSERT_EQ(events.values, (std::vector<intptr_t>{1}));
    ASSERT_NE(eSceneView::Current(), nullptr);
    EXPECT_EQ(eSceneView::Current()->GetFollowed(), rifleman) << "the camera follows him";

    // Q again ends it, and he is selected alone once more.
    Tap(kKeyQ);
    Quants(2);
    EXPECT_EQ(control->GetManualUnit(), nullptr);
    EXPECT_EQ(events.values, (std::vector<intptr_t>{1, 0}));
    EXPECT_EQ(eSceneView::Current()->GetFollowed(), nullptr);
    EXPECT_EQ(control->GetActiveEntity(), rifleman);
}

// Period ("common/next_unit") with two own units moves on to the other; with
// one left it keeps him active and centres the camera on him.
TEST_F(BattleKeys, NextUnitWithOneUnitCentresTheCameraOnIt)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* second = Unit(kSecond);
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(second, nullptr);
    const int player = Scene::GetCurrentPlayer();
    std::vector<eActor*> setAside;
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && actor != rifleman && actor != second && eActor::IsControllableBy(actor, player)) {
            actor->SetAbleFlag(Actor::AbleSelect, false);
            setAside.push_back(actor);
        }
    control->SelectAlone(rifleman);
    Tap(kPeriod);
    EXPECT_EQ(control->GetActiveEntity(), second) << "two units: the other one";

    second->SetAbleFlag(Actor::AbleSelect, false);
    control->SelectAlone(rifleman);
    eSceneView* view = eSceneView::Current();
    ASSERT_NE(view, nullptr);
    view->LookAt(rifleman->GetPosition() + Vector3(400.0f, -300.0f, 0.0f));
    RunFor(20);
    Tap(kPeriod);
    EXPECT_EQ(control->GetActiveEntity(), rifleman);
    EXPECT_EQ(control->Selection().GetCount(), 1u);
    const Vector3 target = Render::CurrentCamera->GetTarget();
    EXPECT_NEAR(target.x, rifleman->GetPosition().x, 0.5f);
    EXPECT_NEAR(target.y, rifleman->GetPosition().y, 0.5f);
    second->SetAbleFlag(Actor::AbleSelect, true);
    for (eActor* actor : setAside)
        actor->SetAbleFlag(Actor::AbleSelect, true);
}

namespace {

// The game speed windows open on the desktop.
int SpeedDialogs()
{
    int count = 0;
    for (eDialog* child : GUI::GetDesktop()->Children())
        if (dynamic_cast<GameControl::eGameSpeedDialog*>(child) && !child->HasFlag(eDialog::FlagDestroyPending))
            ++count;
    return count;
}

} // namespace

// P ("common/slowdown") opens the game speed dialog over the battle, once
// a press.
TEST_F(BattleKeys, POpensTheGameSpeedDialog)
{
    ASSERT_EQ(SpeedDialogs(), 0);
    Tap(kKeyP);
    EXPECT_EQ(SpeedDialogs(), 1);
    EXPECT_TRUE(eQuantControl::Instance().IsPaused()) << "the window holds the game";
    if (eDialog* speed = GUI::GetDesktop()->FindDialog("game_speed_dialog"))
        speed->Destroy();
    RunFor(20);
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
}

// Either Alt key, pressed or released while the scene view takes drops,
// makes the GUI re-read the capture (one posted hover refresh); without the
// drop flag it asks for nothing.
TEST_F(BattleKeys, AltReReadsTheCaptureOnlyWhileTheSceneViewTakesDrops)
{
    constexpr int kLeftAlt = 56, kRightAlt = 184;
    eSceneView* view = eSceneView::Current();
    ASSERT_NE(view, nullptr);
    const auto posted = [this](int key, bool down) {
        GUI::ResetPostedEvents();
        Key(key, down);
        return GUI::PostedEventCount();
    };
    view->SetFlagBits(eDialog::FlagDropTarget, false);
    const size_t quiet = posted(kLeftAlt, true);
    posted(kLeftAlt, false);
    view->SetFlagBits(eDialog::FlagDropTarget, true);
    EXPECT_EQ(posted(kLeftAlt, true), quiet + 1);
    EXPECT_EQ(posted(kLeftAlt, false), quiet + 1);
    EXPECT_EQ(posted(kRightAlt, true), quiet + 1);
    posted(kRightAlt, false);
    view->SetFlagBits(eDialog::FlagDropTarget, false);
}
