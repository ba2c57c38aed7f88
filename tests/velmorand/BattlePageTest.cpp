// The battle page on the real headless device, over the shipped demo
// mission entered through its briefing: the Pause key's single steps and
// the blinking pause hint, Escape and the in-game menu, the end of the
// mission (the bar and the dialog 3 s of game time after the result, the
// result in the profile, the road to the next briefing), the cut-scene
// letterbox and the hints and timer. Frames are read back.
#include "GuiFrameFixture.h"
#include "SceneDataSteps.h"

#include "core/eEventMessage.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/hud/panel_control/ePanelItems.h"
#include "game_ui/control/eGameSave.h"
#include "game_ui/control/eSceneControl.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "game_ui/dialogs/eDamageReport.h"
#include "game_ui/dialogs/eGameOver.h"
#include "game_ui/dialogs/eGameSpeedDialog.h"
#include "game_ui/dialogs/eMapDialogs.h"
#include "game_ui/dialogs/eMessageHistoryDialog.h"
#include "data/eDDAParameter.h"
#include "profile/eSettings.h"
#include "gui/eScroller.h"
#include "game_ui/dialogs/eObjectivesDialogs.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperTasks.h"
#include "game_ui/dialogs/eTalkDialogs.h"
#include "game_ui/dialogs/eHintDialogs.h"
#include "game_ui/dialogs/eScenarioDialog.h"
#include "game_ui/dialogs/eSceneTimer.h"
#include "game_ui/dialogs/eShutter.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eMainMenus.h"
#include "game_ui/frontend/eMissionLoading.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "game_ui/frontend/eUnitInfoDialog.h"
#include "game_ui/frontend/eVideoDialog.h"
#include "gui/eButton.h"
#include "gui/eDialogFactory.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogPage.h"
#include "gui/ePages.h"
#include "gui/eSkinner.h"
#include "gui/eStandardBoxes.h"
#include "gui/eStaticText.h"
#include "io/eRepository.h"
#include "platform/input/eInputDevice.h"
#include "profile/eGameProgress.h"
#include "profile/eKeys.h"
#include "profile/eProfiles.h"
#include "render/eCamera.h"
#include "scene/battle/eMessageHistory.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScenarioMessage.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneFader.h"
#include "scene/eSceneValues.h"
#include "io/eResourceName.h"
#include "script/mission/eHelperCameraPath.h"
#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using namespace GuiFrameTest;

constexpr int kEscape = 1;
constexpr int kEnter = 28;
constexpr int kSpace = 57;
constexpr int kKeyC = 46;
constexpr int kPause = 197;
constexpr const char* kDemo = "single/demo/demo:demo";

// The first dialog of the name anywhere under the root.
eDialog* Find(eDialog* root, const std::string& name)
{
    for (eDialog* child : root->Children()) {
        if (child->Name() == name)
            return child;
        if (eDialog* found = Find(child, name))
            return found;
    }
    return nullptr;
}

class eCounter : public eEventable
{
public:
    explicit eCounter(std::initializer_list<int32_t> ids)
    {
        for (int32_t id : ids)
            Subscribe(id);
    }
    void OnEvent(eEventMessage& message) override
    {
        ids.push_back(message.id);
        params.push_back(message.b);
        // The GUI's quit request: answered here, so no template runs.
        if (message.id == 2)
            if (int* handled = eEventMessage::ToPointer<int>(message.b))
                *handled = 1;
    }
    int Count(int32_t id) const { return int(std::count(ids.begin(), ids.end(), id)); }
    std::vector<int32_t> ids;
    std::vector<intptr_t> params;
};

class BattlePage : public GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        StartSceneData();
        saved = FrontEnd::SceneIOServices();
        FrontEnd::SceneIOServices() = {};
        User::InitProfiles();
        ASSERT_TRUE(
            User::SelectProfile(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 40)));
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
    void Tap(int key)
    {
        Platform::Input::InjectKey(uint8_t(key), true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectKey(uint8_t(key), false, m_stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }
    void Click(eDialog* dialog)
    {
        ASSERT_NE(dialog, nullptr);
        const Point2i at = dialog->ToScreen({dialog->Width() / 2, dialog->Height() / 2});
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
        Platform::Input::InjectMouseButton(0, true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectMouseButton(0, false, m_stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }
    // From the demo's briefing into the battle, with the main menu in the history.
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
        ASSERT_EQ(Page()->Name(), "singleplayer");
        // The demo fades in from black over its first second; these frames are read at once.
        Scene::Fader::Reset();
    }
    // The demo opens with its intro flight in the letterbox: frames that read
    // the scene where the bars lie are read once it is over.
    void WaitOutTheIntro()
    {
        const GameControl::eScenarioDialog* dialog = GameControl::ScenarioDialog();
        for (int i = 0; i < 1000 && (Helper::Trajectories().IsPlaying() || (dialog && dialog->IsShown())); ++i) {
            Quants(1);
            RunFor(10);
        }
        ASSERT_FALSE(Helper::Trajectories().IsPlaying());
        ASSERT_FALSE(Scene::IsShutterOn());
        RunFor(100);
    }
    // The quant task's passes (posted events first, then a quant unless paused).
    void Quants(int count)
    {
        for (int i = 0; i < count; ++i)
            quantTask.Execute();
    }
    eDialogPage* Page() { return GUI::GetCurrentPage(); }
    GameControl::ePageSingleplayer* Battle() { return dynamic_cast<GameControl::ePageSingleplayer*>(Page()); }
    int32_t Now() { return eQuantControl::Instance().GetGameTime(); }
    // The summed brightness of a dialog's rectangle on screen.
    long Light(const std::vector<uint32_t>& pixels, const eDialog* dialog)
    {
        const Point2i at = dialog->ToScreen({0, 0});
        long sum = 0;
        for (int y = at.y; y < at.y + dialog->Height(); ++y)
            for (int x = at.x; x < at.x + dialog->Width(); ++x)
                sum += Brightness(At(pixels, x, y));
        return sum;
    }

    Core::eQuantThread quantTask;
    FrontEnd::eSceneIOServices saved;
    uint32_t m_stamp = 100000;
};

// Pause holds the game with the hint blinking; Enter runs exactly one
// quant; Pause again resumes and Enter no longer steps.
TEST_F(BattlePage, PauseHoldsTheGameAndEnterStepsOneQuantWhileTheHintBlinks)
{
    EnterDemoBattle();
    eDialog* hint = Page()->FindDialog("pause_hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->IsVisible());
    TestSupport::LogCapture log;
    Tap(kPause);
    EXPECT_TRUE(eQuantControl::Instance().IsPaused());
    EXPECT_TRUE(log.Contains("Quant: suspended", 1));
    EXPECT_TRUE(hint->IsShown());
    EXPECT_EQ(hint->Y(), 0);

    const int32_t before = Now();
    Quants(3);
    EXPECT_EQ(Now(), before) << "the quant task waits";
    eCounter quants({1023});
    Tap(kEnter);
    EXPECT_EQ(Now(), before + eQuantControl::Instance().GetQuantPeriod());
    EXPECT_EQ(quants.Count(1023), 1);

    // Lit, then 300 ms later dark, then lit again.
    auto* blink = dynamic_cast<GameControl::eBlinkText*>(hint);
    ASSERT_NE(blink, nullptr);
    const bool litFirst = blink->IsLit();
    const long first = Light(Frame(), hint);
    RunFor(300);
    EXPECT_NE(blink->IsLit(), litFirst);
    const long second = Light(Frame(), hint);
    EXPECT_NE(first, second) << "the text drawn only while lit";
    RunFor(300);
    EXPECT_EQ(blink->IsLit(), litFirst);

    Tap(kPause);
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
    EXPECT_TRUE(log.Contains("Quant: resumed", 1));
    EXPECT_FALSE(hint->IsVisible());
    const int32_t resumed = Now();
    Tap(kEnter);
    EXPECT_EQ(Now(), resumed) << "Enter is unbound again";
}

// A suspension never outlives the page: leaving through the menu or a
// reload takes its pause with it.
TEST_F(BattlePage, NoPauseOutlivesThePage)
{
    EnterDemoBattle();
    Tap(kPause);
    ASSERT_TRUE(eQuantControl::Instance().IsPaused());
    eEventMessage(GameControl::ePageSingleplayer::EventReload).Send();
    RunFor(20);
    EXPECT_EQ(Page()->Name(), "mission_loading");
    EXPECT_EQ(GameControl::BattlePage(), nullptr);
    // The briefing holds the game itself until the battle starts again.
    for (int i = 0; i < 4; ++i)
        Tap(kSpace);
    ASSERT_EQ(Page()->Name(), "singleplayer");
    EXPECT_FALSE(eQuantControl::Instance().IsPaused()) << "the old page's pause went with it";

    Tap(kPause);
    ASSERT_TRUE(eQuantControl::Instance().IsPaused());
    FrontEnd::CloseBattlePage();
    RunFor(20);
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
}

// Escape closes the topmost in-game window, ends the outro, else opens the
// in-game menu in mode 0 over the page, which stays alive.
TEST_F(BattlePage, EscapeClosesTheTopWindowFirstThenOpensTheMenu)
{
    EnterDemoBattle();
    eDialogPage* battle = Page();
    // The windows' own dialogs come with their issues; plain ones stand in.
    for (const char* name : {"objectives", "message_history"}) {
        eDialog* window = GUI::NewDialog(battle, {100, 100}, {10, 10});
        window->SetName(name);
    }
    Tap(kEscape);
    EXPECT_FALSE(battle->FindDialog("message_history")->IsVisible());
    EXPECT_TRUE(battle->FindDialog("objectives")->IsVisible()) << "one window a press";
    Tap(kEscape);
    EXPECT_FALSE(battle->FindDialog("objectives")->IsVisible());
    ASSERT_EQ(Page(), battle);

    battle->SendCommand(GameControl::ePageGeneric::CommandOutro, battle);
    auto* generic = dynamic_cast<GameControl::ePageGeneric*>(battle);
    ASSERT_TRUE(generic->IsOutroActive()) << "the demo has an outro text";
    EXPECT_TRUE(Scene::IsShutterOn());
    EXPECT_NE(battle->FindDialog("scroll"), nullptr);
    Tap(kEscape);
    EXPECT_FALSE(generic->IsOutroActive());
    EXPECT_FALSE(Scene::IsShutterOn());
    RunFor(20);
    EXPECT_EQ(battle->FindDialog("scroll"), nullptr);
    ASSERT_EQ(Page(), battle);

    Tap(kEscape);
    ASSERT_EQ(Page()->Name(), "game_menu");
    EXPECT_EQ(FrontEnd::GameMenuMode(), 0);
    EXPECT_NE(GUI::GetPage("singleplayer", true), nullptr) << "kept underneath";
    EXPECT_NE(Page()->FindDialog("bkg/BACK"), nullptr);
}

// The outside requests for the menu and the reload, by parameter.
TEST_F(BattlePage, OutsideRequestsOpenTheMenuInTheirMode)
{
    const struct
    {
        int32_t event;
        intptr_t parameter;
        int mode; // -1: no menu
    } cases[] = {{1049, 1, 2}, {1049, 0, 1}, {1050, 0, 3}, {1050, -1, 4}, {1050, 1, -1}};
    EnterDemoBattle();
    for (const auto& c : cases) {
        FrontEnd::GameMenuMode() = 99;
        eEventMessage(c.event, 0, c.parameter).Send();
        RunFor(20);
        if (c.mode < 0) {
            EXPECT_EQ(Page()->Name(), "singleplayer") << c.event << " " << c.parameter;
            continue;
        }
        ASSERT_EQ(Page()->Name(), "game_menu") << c.event << " " << c.parameter;
        EXPECT_EQ(FrontEnd::GameMenuMode(), c.mode) << c.event << " " << c.parameter;
        GUI::PageBack(true);
        RunFor(20);
        ASSERT_EQ(Page()->Name(), "singleplayer");
    }
    // The strategy map has no page: a warning, and the battle goes on.
    TestSupport::LogCapture log;
    eEventMessage(GameControl::ePageSingleplayer::EventStrategyMap).Send();
    RunFor(20);
    EXPECT_EQ(Page()->Name(), "singleplayer");
    EXPECT_TRUE(log.Contains("strategy_map"));
}

// A result shows the bar and the dialog 3 s of game time later, a pause
// holding them back; the result goes into the profile and the bar's button
// opens the next mission's briefing.
TEST_F(BattlePage, AWonMissionShowsTheBarAndDialogAfterThreeSecondsAndOpensTheNextBriefing)
{
    EnterDemoBattle();
    eDialogPage* battle = Page();
    eCounter results({GameControl::kEventGameResult});
    // The developer's box: "win" chosen (preselected), then once more.
    battle->SendCommand(GameControl::ePageGeneric::CommandEndMission, battle);
    RunFor(20);
    eSelectBox* box = nullptr;
    for (eDialog* child : desktop->Children())
        if (auto* select = dynamic_cast<eSelectBox*>(child))
            box = select;
    ASSERT_NE(box, nullptr);
    box->SendCommand(3, box);
    RunFor(20);
    EXPECT_FALSE(GameControl::SetGameResult(true, "win")) << "the same result again";
    EXPECT_EQ(results.Count(GameControl::kEventGameResult), 1);
    EXPECT_EQ(Scene::GameProgress().result, 1);

    // Held by a pause: no quant, no bar.
    eQuantControl::Instance().AddPause(this);
    Quants(200);
    EXPECT_EQ(battle->FindDialog(GameControl::kGameOverBarName), nullptr);
    eQuantControl::Instance().RemovePause(this);
    Quants(149);
    EXPECT_EQ(battle->FindDialog(GameControl::kGameOverBarName), nullptr) << "2.98 s";
    Quants(2);
    eDialog* bar = battle->FindDialog(GameControl::kGameOverBarName);
    ASSERT_NE(bar, nullptr) << "3 s";
    eDialog* dialog = desktop->FindDialog(GameControl::kGameOverDialogName);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(bar->X() + bar->Width(), battle->Width()) << "at the right edge";
    const std::vector<uint32_t> pixels = Frame();
    EXPECT_TRUE(GUI::SaveScreenshot("battle_game_over.png"));
    // The bar under the dialog's shade (0.6 of its face).
    const Point2i face = bar->GetChild(0)->ToScreen({8, 40});
    EXPECT_TRUE(Near(At(pixels, face.x, face.y), 0x24361E, 8)) << std::hex << At(pixels, face.x, face.y);
    auto* over = dynamic_cast<eMenuDialogBox*>(dialog);
    ASSERT_NE(over, nullptr);
    EXPECT_NE(over->Text().find("The valley road is open"), std::string::npos) << over->Text();
    EXPECT_NE(over->Text().find("Enemy soldiers killed: 0"), std::string::npos) << over->Text();

    // The result in the profile, on disk.
    EXPECT_TRUE(User::GetMissionResult(kDemo).completed);
    EXPECT_EQ(User::GetProgressLevel(), 1);
    const std::string file = IO::Repository::GetDiskPath(User::GetCurrentProfile()->GetPath("game_progress.set"));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(kDemo), std::string::npos) << file << "\n" << text.str();

    // The dialog's button closes it, the battle stays.
    Click(over->ButtonBar()->GetChild(0));
    RunFor(20);
    EXPECT_EQ(desktop->FindDialog(GameControl::kGameOverDialogName), nullptr);
    ASSERT_EQ(Page(), battle);
    const std::vector<uint32_t> open = Frame();
    EXPECT_TRUE(Near(At(open, face.x, face.y), 0x3C5A32, 8)) << std::hex << At(open, face.x, face.y);
    Click(Find(bar, "completed"));
    RunFor(20);
    ASSERT_EQ(Page()->Name(), "mission_loading");
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "single/demo/outpost/");
    EXPECT_EQ(GameControl::BattlePage(), nullptr);
}

// A game saved after its end loads with the bar and no dialog.
TEST_F(BattlePage, ASaveLoadedAfterTheEndShowsTheBarOnly)
{
    EnterDemoBattle();
    GameControl::SetGameResult(false, "lose");
    ASSERT_TRUE(GameControl::SaveGame("ended"));
    FrontEnd::CloseBattlePage();
    RunFor(20);
    Scene::GameProgress().result = 0;
    Scene::eSaveList saves;
    ASSERT_EQ(saves.Entries().size(), 1u);
    FrontEnd::LoadSavedGame(saves.Entries().front());
    RunFor(20);
    ASSERT_EQ(Page()->Name(), "singleplayer");
    EXPECT_EQ(Scene::GameProgress().result, 2);
    eDialog* bar = Page()->FindDialog(GameControl::kGameOverBarName);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(Find(bar, "failed"), nullptr);
    EXPECT_EQ(desktop->FindDialog(GameControl::kGameOverDialogName), nullptr);
}

// A new scene's destruction takes the bar and the dialog; a dialog that is
// in its own dispatch then goes after it, not under it.
TEST_F(BattlePage, TheSceneGoingTakesTheBarAndTheDialogAfterTheirOwnDispatch)
{
    EnterDemoBattle();
    eDialog* battle = Page();
    User::eMissionResult record;
    record.outro = "Held.";
    User::RecordMissionResult(kDemo, record);
    GameControl::BuildGameOverBar(battle, true);
    SoftLink<eDialog> dialog(GameControl::ShowGameOverDialog(kDemo));
    ASSERT_NE(dialog.Get(), nullptr);
    SoftLink<eDialog> bar(battle->FindDialog(GameControl::kGameOverBarName));
    {
        GUI::eDispatchScope inside(dialog.Get());
        eEventMessage(GameControl::ePageGeneric::EventSceneDestroying).Send();
        ASSERT_NE(dialog.Get(), nullptr) << "alive until its dispatch ends";
        EXPECT_EQ(dialog->Parent(), nullptr);
    }
    EXPECT_EQ(bar.Get(), nullptr);
    EXPECT_EQ(desktop->FindDialog(GameControl::kGameOverDialogName), nullptr);
    RunFor(20);
    EXPECT_EQ(dialog.Get(), nullptr);
    EXPECT_EQ(GameControl::BattlePage()->GameOverDeadline(), 0);
}

// Leaving: the bar's "failed" goes back through the history; with no
// history the page asks to quit and stays.
TEST_F(BattlePage, LeavingGoesBackOrAsksToQuitWithoutAHistory)
{
    EnterDemoBattle();
    eCounter quit({2});
    while (GUI::PageHistorySize() > 0)
        GUI::PopPageHistory();
    eEventMessage(GameControl::ePageGeneric::EventLeaveMission, 0, 1).Send();
    RunFor(20);
    EXPECT_EQ(quit.Count(2), 1);
    ASSERT_EQ(Page()->Name(), "singleplayer");

    GUI::PushPageHistory("main");
    Page()->SendCommand(GameControl::ePageGeneric::CommandFailed, Page());
    RunFor(20);
    EXPECT_EQ(Page()->Name(), "main");
    EXPECT_EQ(GameControl::BattlePage(), nullptr);
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "main/") << "the main menu's own location";
}

// The bar's top: below the dialogs at the right edge in the upper half.
TEST_F(BattlePage, TheBarSitsBelowTheRightEdgeDialogsOfTheUpperHalf)
{
    eDialog* page = GUI::NewDialog(desktop, {800, 600}, {0, 0});
    EXPECT_EQ(GameControl::GameOverBarTop(page), 0) << "none";
    const struct
    {
        Point2i size, at;
        const char* name;
        int32_t top;
    } cases[] = {
        {{100, 40}, {700, 10}, "a", 55},   // bottom 50
        {{100, 250}, {700, 50}, "b", 55},  // ends at 300, half the height: not counted
        {{100, 100}, {600, 20}, "c", 55},  // short of the edge
        {{100, 200}, {700, 80}, "map", 55},
        {{100, 100}, {710, 150}, "d", 255},
    };
    for (const auto& c : cases) {
        GUI::NewDialog(page, c.size, c.at)->SetName(c.name);
        EXPECT_EQ(GameControl::GameOverBarTop(page), c.top) << c.name;
    }
    GameControl::BuildGameOverBar(page, true);
    GameControl::BuildGameOverBar(page, false);
    RunFor(20);
    std::vector<eDialog*> bars;
    for (eDialog* child : page->Children())
        if (child->Name() == GameControl::kGameOverBarName && !child->HasFlag(eDialog::FlagDestroyPending))
            bars.push_back(child);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->Y(), 255) << "the old bar pushes the new one nowhere";
    EXPECT_NE(Find(bars[0], "failed"), nullptr);
    page->Destroy();
}

// The letterbox's bar heights.
TEST_F(BattlePage, TheLetterboxBarsFollowTheScreen)
{
    const struct
    {
        int32_t w, h, bar;
    } cases[] = {{1280, 720, 75}, {1280, 1024, 152}, {1024, 768, 96}, {800, 600, 75}, {1280, 870, 75}, {1280, 872, 76}};
    for (const auto& c : cases)
        EXPECT_EQ(GameControl::eShutter::BarHeight(c.w, c.h), c.bar) << c.w << "x" << c.h;
}

// A cut-scene message in the demo battle: the black bars drawn, the fog of
// war off while it shows, one command for two answers, the bars gone after.
TEST_F(BattlePage, AScenarioStepShowsItsLetterboxAndOneAnswerEndsIt)
{
    EnterDemoBattle();
    WaitOutTheIntro();
    const std::vector<uint32_t> before = Frame();
    Scene::eScenarioMessage& step = Scene::CurrentScenario();
    step.Reset();
    step.text = "mission/single/demo/demo/outro";
    eEventMessage(Scene::kEventScenarioStart).Send();
    RunFor(20);
    GameControl::eScenarioDialog* dialog = GameControl::ScenarioDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(Scene::IsShutterOn());
    EXPECT_FALSE(Scene::GetFogMode());
    EXPECT_EQ(Scene::FogModeStack::Depth(), 2u);
    const int32_t bar = GameControl::ShutterFrame(Page());
    const std::vector<uint32_t> shown = Frame();
    EXPECT_TRUE(GUI::SaveScreenshot("battle_scenario.png"));
    const int w = desktop->Width(), h = desktop->Height();
    EXPECT_EQ(At(shown, 3, 3) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(shown, w - 3, h - 3) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(shown, 3, bar - 2) & 0xFFFFFF, 0u);
    EXPECT_NE(At(before, 3, bar - 2) & 0xFFFFFF, 0u) << "the scene there before";
    EXPECT_NE(dialog->TextLine()->Text(), "");

    // Enter twice: one command, one answer.
    eCounter answers({GameControl::eScenarioDialog::kEventAnswer});
    Tap(kEnter);
    Tap(kEnter);
    EXPECT_TRUE(dialog->IsShown()) << "the answer runs at the next quant";
    Quants(2);
    EXPECT_EQ(answers.Count(GameControl::eScenarioDialog::kEventAnswer), 1);
    ASSERT_EQ(answers.params.size(), 1u);
    EXPECT_EQ(answers.params[0], 1) << "next";
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_FALSE(Scene::IsShutterOn());
    EXPECT_TRUE(Scene::GetFogMode()) << "popped";
    EXPECT_EQ(Scene::FogModeStack::Depth(), 1u);
    const std::vector<uint32_t> after = Frame();
    EXPECT_NE(At(after, 3, bar - 2) & 0xFFFFFF, 0u);
}

// A message without cancel ignores Enter, Space and C; one with
// "quant_mode" 0 holds the game and the Pause key leaves it alone; a trigger
// answer of such a message is fatal, naming the mission.
TEST_F(BattlePage, DisabledCancelAndNonQuantMessages)
{
    EnterDemoBattle();
    GameControl::eScenarioDialog* dialog = GameControl::ScenarioDialog();
    ASSERT_NE(dialog, nullptr);
    Scene::eScenarioMessage& step = Scene::CurrentScenario();
    step.Reset();
    step.text = "mission/single/demo/demo/outro";
    step.disableCancel = true;
    eEventMessage(Scene::kEventScenarioStart).Send();
    RunFor(20);
    EXPECT_FALSE(dialog->Button()->IsVisible());
    for (int key : {kEnter, kSpace, kKeyC})
        Tap(key);
    Quants(2);
    EXPECT_FALSE(dialog->IsAnswered());
    EXPECT_TRUE(dialog->IsShown());

    // The next message ends this one first; an unknown trigger is ignored.
    step.Reset();
    step.text = "mission/single/demo/demo/outro";
    step.triggerOnNext = eTag("no_such_trigger");
    eEventMessage(Scene::kEventScenarioStart).Send();
    RunFor(20);
    EXPECT_EQ(Scene::FogModeStack::Depth(), 2u) << "one push for the shown message";
    Tap(kEnter);
    Quants(2);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_EQ(Scene::FogModeStack::Depth(), 1u);

    step.Reset();
    step.text = "mission/single/demo/demo/outro";
    step.quantMode = 0;
    step.triggerOnNext = eTag("no_such_trigger");
    eCounter paused({1048});
    eEventMessage(Scene::kEventScenarioStart).Send();
    RunFor(20);
    EXPECT_TRUE(eQuantControl::Instance().IsPaused());
    EXPECT_EQ(paused.Count(1048), 1);
    EXPECT_FALSE(Page()->FindDialog("pause_hint")->IsVisible()) << "a cut-scene pause shows no hint";
    Tap(kPause);
    EXPECT_TRUE(eQuantControl::Instance().IsPaused()) << "the key leaves a non-quant message alone";
    Tap(kEnter);
    EXPECT_FALSE(eQuantControl::Instance().IsPaused()) << "the answer ends the pause";
    EXPECT_FATAL(Quants(1), "can't use trigger respond in non-quant scenario (mission \"single/demo/demo:demo\")");
    EXPECT_EQ(Scene::FogModeStack::Depth(), 1u);

    // The video names.
    EXPECT_EQ(GameControl::eScenarioDialog::VideoPath("/video/own", "single/demo/demo"), "/video/own");
    EXPECT_EQ(GameControl::eScenarioDialog::VideoPath("flight", "single/demo/demo"),
              "/video/mission/single/demo/demo/flight");
    EXPECT_EQ(GameControl::eScenarioDialog::VideoPath("flight", "m/"), "/video/mission/m/flight");
}

// The hints: pause against slow-down, the cut-scene pause, the
// notification's deadline renewed, the waiting reasons.
TEST_F(BattlePage, HintsFollowTheirEvents)
{
    EnterDemoBattle();
    eDialog* battle = Page();
    eDialog* pause = battle->FindDialog("pause_hint");
    eDialog* slowdown = battle->FindDialog("slowdown_hint");
    eDialog* notification = battle->FindDialog("notification_hint");
    ASSERT_TRUE(pause && slowdown && notification);
    EXPECT_EQ(slowdown->Y(), 30);

    eQuantControl::Instance().SetSpeed(this, 2.0f, 1.0f);
    EXPECT_TRUE(slowdown->IsShown());
    EXPECT_EQ(slowdown->Text(), Lang::GetText("hints/slowdown/slow"));
    eQuantControl::Instance().AddPause(this);
    EXPECT_TRUE(pause->IsShown());
    EXPECT_FALSE(slowdown->IsVisible());
    eQuantControl::Instance().RemovePause(this);
    EXPECT_FALSE(pause->IsVisible());
    EXPECT_TRUE(slowdown->IsShown()) << "back while the speed differs";
    eEventMessage(1048).Send();
    eQuantControl::Instance().RemoveSpeed(this);
    EXPECT_FALSE(slowdown->IsVisible());

    const std::string first = "Reinforcements are near";
    eEventMessage(1073, 0, 0, eEventMessage::FromPointer(first.c_str())).Send();
    EXPECT_TRUE(notification->IsShown());
    EXPECT_EQ(notification->Text(), first);
    Quants(400); // 8 s
    RunFor(200);
    const std::string second = "The bridge is mined";
    eEventMessage(1073, 0, 0, eEventMessage::FromPointer(second.c_str())).Send();
    EXPECT_EQ(notification->Text(), second);
    Quants(400); // 16 s: past the first deadline, not the second
    RunFor(200);
    EXPECT_TRUE(notification->IsShown());
    Quants(101);
    RunFor(200);
    EXPECT_FALSE(notification->IsVisible()) << "10 s after the second";

    // The waiting hint, made as a network page would.
    auto* waiting = dynamic_cast<GameControl::eWaitingDialog*>(GUI::CreateDialog("waiting_hint", battle));
    ASSERT_NE(waiting, nullptr);
    const std::string one = "Waiting for the host", two = "Waiting for the players";
    eEventMessage(1129, 0, 0, eEventMessage::FromPointer(one.c_str())).Send();
    eEventMessage(1130, 0, 0, eEventMessage::FromPointer(two.c_str())).Send();
    EXPECT_EQ(waiting->Text(), one) << "the lowest reason";
    eEventMessage(1129).Send();
    EXPECT_EQ(waiting->Text(), two);
    EXPECT_TRUE(waiting->IsShown());
    eEventMessage(1130).Send();
    EXPECT_FALSE(waiting->IsVisible());
    waiting->Destroy();
}

// The mission timer counts down to 00:00 and up again after it.
TEST_F(BattlePage, TheTimerShowsTheTimeToItsEnd)
{
    const struct
    {
        int32_t now, end;
        const char* text;
    } cases[] = {{0, 90000, "Left 01:30 "}, {89999, 90000, "Left 00:00 "}, {90000, 90000, "Left 00:00 "},
                 {95500, 90000, "Left 00:05 "}, {0, 3600000, "Left 60:00 "}};
    for (const auto& c : cases)
        EXPECT_EQ(GameControl::eSceneTimer::FormatText("Left", c.now, c.end), c.text) << c.now << " " << c.end;

    EnterDemoBattle();
    WaitOutTheIntro();
    auto* timer = dynamic_cast<GameControl::eSceneTimer*>(Page()->FindDialog("scene_timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->IsShown()) << "the demo's own 30 s";
    Scene::SetTimer(90000, "Left");
    EXPECT_TRUE(timer->IsShown());
    EXPECT_EQ(timer->Line()->Text(), "Left 01:30 ");
    EXPECT_EQ(timer->Y(), 24);
    EXPECT_EQ(timer->Width(), timer->Line()->Width() + 14);
    // The plate darkens the scene by 60 of 255 and hides nothing.
    {
        const Point2i at = timer->ToScreen({3, 3});
        const std::vector<uint32_t> plate = Frame();
        timer->SetVisible(false);
        const std::vector<uint32_t> bare = Frame();
        timer->SetVisible(true);
        const int under = Brightness(At(bare, at.x, at.y)), over = Brightness(At(plate, at.x, at.y));
        ASSERT_GT(under, 60) << "the scene shows there";
        EXPECT_NEAR(over, under * (255 - 60) / 255, 12) << std::hex << At(plate, at.x, at.y) << " over "
                                                         << At(bare, at.x, at.y);
    }
    Quants(50);
    RunFor(100);
    EXPECT_EQ(timer->Line()->Text(), "Left 01:29 ");
    GameControl::SetGameResult(true, "win");
    EXPECT_FALSE(timer->IsVisible()) << "a result hides it";
    RunFor(200);
    EXPECT_FALSE(timer->IsVisible());
    Scene::SetTimer(10000, "Left");
    EXPECT_TRUE(timer->IsShown());
    Scene::ClearTimer();
    RunFor(200);
    EXPECT_FALSE(timer->IsVisible()) << "cleared: gone at the next step";

    // Play beginning again shows a timer a result hid; the notices are the
    // scene manager's own pair, delivered to the timer alone.
    Scene::SetTimer(20000, "Left");
    eEventMessage result(GameControl::kEventGameResult), first(Scene::kEventPlayBegins, 0, 0),
        second(Scene::kEventPlayBegins, 0, 1);
    timer->OnEvent(result);
    ASSERT_FALSE(timer->IsVisible());
    timer->OnEvent(first);
    EXPECT_FALSE(timer->IsVisible()) << "only the second notice";
    timer->OnEvent(second);
    EXPECT_TRUE(timer->IsVisible());
    Scene::ClearTimer();
}

} // namespace

namespace {

// A message that did not hold the game at its start (another holder had
// paused it) lets go of nothing at its answer and takes no pause then: the
// answer's quant runs and the message ends.
TEST_F(BattlePage, AnAnswerNeverStartsAPauseOfItsOwn)
{
    EnterDemoBattle();
    GameControl::eScenarioDialog* dialog = GameControl::ScenarioDialog();
    ASSERT_NE(dialog, nullptr);
    Scene::eScenarioMessage& step = Scene::CurrentScenario();
    step.Reset();
    step.text = "mission/single/demo/demo/outro";
    step.quantMode = 0;
    int other = 0;
    eQuantControl::Instance().AddPause(&other);
    eEventMessage(Scene::kEventScenarioStart).Send();
    RunFor(20);
    ASSERT_TRUE(dialog->IsShown());
    eQuantControl::Instance().RemovePause(&other);
    ASSERT_FALSE(eQuantControl::Instance().IsPaused());
    eCounter paused({1048});
    Tap(kEnter);
    EXPECT_FALSE(eQuantControl::Instance().IsPaused()) << "the answer holds nothing";
    EXPECT_EQ(paused.Count(1048), 0);
    Quants(2);
    EXPECT_FALSE(dialog->IsVisible()) << "the answer's quant ran";
    EXPECT_FALSE(Scene::IsShutterOn());
}

// A cut-scene video keeps its aspect inside the screen less one bar,
// centred; the shade around it is black and the scene is not drawn.
TEST_F(BattlePage, ACutSceneVideoKeepsItsAspect)
{
    const struct
    {
        Point2i frame, box, fitted;
    } cases[] = {
        {{64, 48}, {1024, 672}, {896, 672}},  // narrower than the box: bound by the height
        {{160, 48}, {1024, 672}, {1024, 307}}, // wider: bound by the width
        {{64, 48}, {64, 48}, {64, 48}},
        {{0, 0}, {800, 525}, {800, 525}},     // not opened: the whole box
        {{64, 48}, {0, 0}, {0, 0}},
        {{3, 100000}, {1000, 10}, {1, 10}},   // never a zero side
    };
    for (const auto& c : cases) {
        const Point2i got = GameControl::eScenarioDialog::FitVideo(c.frame, c.box);
        EXPECT_EQ(got.x, c.fitted.x) << c.frame.x << "x" << c.frame.y << " in " << c.box.x << "x" << c.box.y;
        EXPECT_EQ(got.y, c.fitted.y) << c.frame.x << "x" << c.frame.y << " in " << c.box.x << "x" << c.box.y;
    }

    EnterDemoBattle();
    GameControl::eScenarioDialog* dialog = GameControl::ScenarioDialog();
    ASSERT_NE(dialog, nullptr);
    Scene::eScenarioMessage& step = Scene::CurrentScenario();
    step.Reset();
    step.text = "mission/single/demo/demo/outro";
    // Given relatively: it lies in the mission's own folder (the map's,
    // not the "map:mission" text).
    step.video = "start.avi";
    eEventMessage(Scene::kEventScenarioStart).Send();
    RunFor(40);
    eVideoDialog* video = dialog->Video();
    ASSERT_TRUE(video->IsOpen());
    const int w = dialog->Width(), h = dialog->Height();
    const int f = GameControl::ShutterFrame(Page());
    const Point2i fitted = GameControl::eScenarioDialog::FitVideo(video->GetPictureSize(), {w, h - f});
    EXPECT_EQ(video->Width(), fitted.x);
    EXPECT_EQ(video->Height(), fitted.y);
    EXPECT_LT(video->Width(), w) << "a 4:3 frame on this screen is pillarboxed";
    const Point2i at = video->ToScreen({0, 0});
    EXPECT_EQ(at.x, (w - video->Width()) / 2);
    EXPECT_EQ(at.y, (h - video->Height()) / 2);
    EXPECT_TRUE(Scene::HiddenSceneFlag());
    std::vector<uint32_t> shown;
    for (int i = 0; i < 4; ++i) {
        RunFor(40);
        shown = Frame();
    }
    EXPECT_TRUE(GUI::SaveScreenshot("battle_scenario_video.png"));
    EXPECT_EQ(At(shown, at.x / 2, h / 2) & 0xFFFFFF, 0u) << "the shade beside the picture";
    EXPECT_NE(At(shown, w / 2, h / 2) & 0xFFFFFF, 0u) << "the picture";
    EXPECT_NE(At(shown, at.x + 2, h / 2) & 0xFFFFFF, 0u) << "the picture's left edge";
    // Escape skips a video (cancel).
    Tap(kEscape);
    Quants(2);
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_FALSE(Scene::HiddenSceneFlag());
    EXPECT_FALSE(video->IsOpen());
}

// The shipped skins carry the cut-scene styles (the small one while the
// bars are at their least) and the talk style that the timer draws in.
TEST_F(BattlePage, TheCutSceneAndTimerTextsTakeTheShippedStyles)
{
    EnterDemoBattle();
    GameControl::eScenarioDialog* dialog = GameControl::ScenarioDialog();
    ASSERT_NE(dialog, nullptr);
    GameControl::eShutter* shutter = GameControl::FindShutter(Page());
    ASSERT_NE(shutter, nullptr);
    const std::string normal = "<f(arial_hq)s(21)c(f0e4c0)>", small = "<f(arial_hq)s(14)c(f0e4c0)>";
    shutter->SetSize(1280, 1024);
    ASSERT_FALSE(shutter->IsSmall());
    EXPECT_EQ(dialog->TextLine()->GetSkinText(2), normal);
    shutter->SetSize(1280, 720);
    ASSERT_TRUE(shutter->IsSmall());
    EXPECT_EQ(dialog->TextLine()->GetSkinText(2), small);
    shutter->SetSize(desktop->Width(), desktop->Height());

    auto* timer = dynamic_cast<GameControl::eSceneTimer*>(Page()->FindDialog("scene_timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Line()->GetSkinText(2), "<f(arial_hq)s(14)c(ffffff)>");
}

} // namespace

namespace {

// The cut-scene dialog follows the screen as the page and the letterbox
// do, so a message after a change of resolution lays out in the new bars.
TEST_F(BattlePage, TheCutSceneFollowsTheScreenSize)
{
    EnterDemoBattle();
    GameControl::eScenarioDialog* dialog = GameControl::ScenarioDialog();
    ASSERT_NE(dialog, nullptr);
    desktop->SetSize(1280, 720);
    RunFor(20);
    ASSERT_EQ(Page()->Width(), 1280);
    EXPECT_EQ(GameControl::ShutterFrame(Page()), 75);
    EXPECT_EQ(dialog->Width(), 1280);
    EXPECT_EQ(dialog->Height(), 720);
    Scene::eScenarioMessage& step = Scene::CurrentScenario();
    step.Reset();
    step.text = "mission/single/demo/demo/outro";
    eEventMessage(Scene::kEventScenarioStart).Send();
    RunFor(20);
    eStaticText* line = dialog->TextLine();
    const size_t history = Scene::MessageHistory().Messages().size();
    ASSERT_LT(line->Height(), 75);
    EXPECT_EQ(line->Y(), (75 - line->Height()) / 2 + 720 - 75) << "in the bottom bar";
    EXPECT_EQ(dialog->Button()->X(), 1280 - dialog->Button()->Width() - 50);
    // And again while the message shows.
    desktop->SetSize(1024, 768);
    RunFor(20);
    const int32_t f = GameControl::ShutterFrame(Page());
    ASSERT_EQ(f, 96);
    EXPECT_EQ(line->Y(), (f - line->Height()) / 2 + 768 - f);
    EXPECT_EQ(dialog->Button()->X(), 1024 - dialog->Button()->Width() - 50);
    EXPECT_EQ(Scene::MessageHistory().Messages().size(), history) << "placed again, not shown again";
}

} // namespace

namespace {

// A battle left in the middle of a message (here a reload) leaves no
// message behind: the next battle's first message (the demo's intro, from
// its first quant) draws its own bars.
TEST_F(BattlePage, ALetterboxLeftMidMessageDoesNotOutliveThePage)
{
    EnterDemoBattle();
    Scene::eScenarioMessage& step = Scene::CurrentScenario();
    step.Reset();
    step.text = "mission/single/demo/demo/outro";
    eEventMessage(Scene::kEventScenarioStart).Send();
    RunFor(20);
    ASSERT_TRUE(Scene::IsShutterOn());
    eEventMessage(GameControl::ePageSingleplayer::EventReload).Send();
    RunFor(20);
    for (int i = 0; i < 4; ++i)
        Tap(kSpace);
    ASSERT_EQ(Page()->Name(), "singleplayer");
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
    GameControl::eScenarioDialog* dialog = GameControl::ScenarioDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->Info().camera, eTag("intro")) << "the new battle's own message";
    EXPECT_EQ(dialog->Info().text, "") << "not the old page's";
    GameControl::eShutter* shutter = GameControl::FindShutter(Page());
    ASSERT_NE(shutter, nullptr);
    EXPECT_TRUE(shutter->on) << "the bars of the new page's first message";
    const std::vector<uint32_t> shown = Frame();
    EXPECT_EQ(At(shown, 3, 3) & 0xFFFFFF, 0u);
}

} // namespace

namespace {

// The in-game menu holds the game while it stands and lets go when Escape
// takes the player back to the battle.
TEST_F(BattlePage, TheGameMenuLetsGoOfThePauseOnTheWayBack)
{
    EnterDemoBattle();
    eDialogPage* battle = Page();
    Tap(kEscape);
    ASSERT_EQ(Page()->Name(), "game_menu");
    EXPECT_TRUE(eQuantControl::Instance().IsPaused());
    Tap(kEscape);
    RunFor(20);
    ASSERT_EQ(Page(), battle);
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
    const int32_t before = Now();
    Quants(5);
    EXPECT_EQ(Now(), before + 5 * eQuantControl::Instance().GetQuantPeriod());
}

} // namespace

namespace {

// A message that starts during a single step of the Pause key's
// suspension: the dialog takes the keys, and its Pause key hands the
// suspension back to the page, so the answer's quant can run.
TEST_F(BattlePage, APauseKeyDuringAMessageEndsThePagesSuspension)
{
    for (int quantMode : {1, 0}) {
        EnterDemoBattle();
        GameControl::eScenarioDialog* dialog = GameControl::ScenarioDialog();
        ASSERT_NE(dialog, nullptr);
        Tap(kPause);
        ASSERT_TRUE(eQuantControl::Instance().IsPaused());
        Scene::eScenarioMessage& step = Scene::CurrentScenario();
        step.Reset();
        step.text = "mission/single/demo/demo/outro";
        step.quantMode = quantMode;
        eEventMessage(Scene::kEventScenarioStart).Send();
        RunFor(20);
        ASSERT_TRUE(dialog->IsShown());
        Tap(kEnter);
        EXPECT_TRUE(dialog->IsAnswered()) << quantMode;
        TestSupport::LogCapture log;
        Tap(kPause);
        EXPECT_TRUE(log.Contains("Quant: resumed", 1)) << quantMode;
        EXPECT_FALSE(eQuantControl::Instance().IsPaused()) << quantMode;
        Quants(2);
        EXPECT_FALSE(dialog->IsVisible()) << quantMode << ": the answer arrived";
        FrontEnd::CloseBattlePage();
        RunFor(20);
    }
}

} // namespace

namespace {

// The battle page makes the player controller the current scene control
// and takes it away when it goes; the next battle gets a fresh one.
TEST_F(BattlePage, ThePageOwnsThePlayerControllerAsTheSceneControl)
{
    for (int round = 0; round < 2; ++round) {
        EnterDemoBattle();
        GameControl::eGameControl* control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr) << round;
        EXPECT_EQ(eSceneControl::GetCurrent(), control) << round;
        FrontEnd::CloseBattlePage();
        RunFor(20);
        EXPECT_EQ(GameControl::eGameControl::Instance(), nullptr) << round << ": removed with the page";
        EXPECT_EQ(eSceneControl::GetCurrent(), nullptr) << round;
    }
}

// The game speed windows open on the desktop.
int SpeedDialogs()
{
    int count = 0;
    for (eDialog* child : GUI::GetDesktop()->Children())
        if (dynamic_cast<GameControl::eGameSpeedDialog*>(child) && !child->HasFlag(eDialog::FlagDestroyPending))
            ++count;
    return count;
}

// A message drops the camera keys held when it began (their release goes
// to the dialog, so the camera would scroll on for good), and the player's
// "common/slowdown" key opens the game speed while it shows.
TEST_F(BattlePage, ACutSceneDropsTheHeldCameraKeysAndTakesTheSlowdownKey)
{
    EnterDemoBattle();
    ASSERT_EQ(SpeedDialogs(), 0);
    GameControl::eGameControl* control = GameControl::eGameControl::Instance();
    ASSERT_NE(control, nullptr);
    const int32_t slowdown = User::GetKeyBindingCode("common/slowdown");
    ASSERT_GT(slowdown & 0xFF, 0);
    EXPECT_EQ(control->GetSlowdownKey(), slowdown);
    control->SetCameraKeys(0x01 | 0x40);

    Scene::eScenarioMessage& step = Scene::CurrentScenario();
    step.Reset();
    step.text = "mission/single/demo/demo/outro";
    eEventMessage(Scene::kEventScenarioStart).Send();
    RunFor(20);
    ASSERT_TRUE(GameControl::ScenarioDialog()->IsShown());
    EXPECT_EQ(control->GetCameraKeys(), 0u);
    Tap(slowdown & 0xFF);
    EXPECT_EQ(SpeedDialogs(), 1) << "the key reached the dialog's command 7";
    EXPECT_FALSE(GameControl::ScenarioDialog()->IsAnswered());
    if (eDialog* speed = GUI::GetDesktop()->FindDialog("game_speed_dialog"))
        speed->Destroy();
    RunFor(20);
}

struct eTranslucentFace : GUI::eSkinner
{
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override
    {
        static const GUI::eStyleValue face{int32_t(0x80FF0000u), {}};
        return key == 0 ? face : GUI::eSkinner::GetValue(dialog, key);
    }
};

// A dialog's face of half alpha lets the scene show through it, halved,
// with the red of the face over it (a fill that cleared the screen target
// hid the scene).
TEST_F(BattlePage, ATranslucentDialogFaceBlendsOverTheScene)
{
    EnterDemoBattle();
    eTranslucentFace skinner;
    const int w = Page()->Width(), h = Page()->Height();
    eDialog* face = GUI::NewDialog(Page(), {80, 80}, {w / 2 - 40, h / 2 - 40});
    face->SetSkinner(&skinner);
    face->SetFlagBits(eDialog::FlagFillBackground, true);
    const Point2i at = face->ToScreen({40, 40});
    face->SetVisible(false);
    RunFor(40);
    const std::vector<uint32_t> bare = Frame();
    face->SetVisible(true);
    RunFor(40);
    const std::vector<uint32_t> over = Frame();
    const uint32_t under = At(bare, at.x, at.y), blended = At(over, at.x, at.y);
    ASSERT_GT(Brightness(under), 40) << "the scene shows there";
    const auto channel = [](uint32_t pixel, int shift) { return int(pixel >> shift & 0xFF); };
    EXPECT_NEAR(channel(blended, 16), (channel(under, 16) + 255) / 2, 12) << std::hex << blended << " over " << under;
    EXPECT_NEAR(channel(blended, 8), channel(under, 8) / 2, 12) << std::hex << blended << " over " << under;
    EXPECT_NEAR(channel(blended, 0), channel(under, 0) / 2, 12) << std::hex << blended << " over " << under;
    face->Destroy();
}

} // namespace

namespace {

// The first dialog of the name under the given one, at any depth.
eDialog* FindNamed(eDialog* under, const std::string& name)
{
    for (eDialog* child : under->Children()) {
        if (child->Name() == name)
            return child;
        if (eDialog* found = FindNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

// The truck's engine broken in the running battle floats its report over
// the truck: a label at 1 s, fading at 4.5 s, gone at 5.1 s. Each frame is
// drawn again with the report dialog hidden; the difference is the label.
TEST_F(BattlePage, ABrokenEngineFloatsItsReportAndFadesOut)
{
    EnterDemoBattle();
    WaitOutTheIntro();
    auto* reports = dynamic_cast<GameControl::eDamageReportDialog*>(Page()->FindDialog("damage_report"));
    ASSERT_NE(reports, nullptr) << "the battle page makes the dialog by name";
    // The minimap redraws its marks every 150 ms of real time, so two frames
    // in a row differ there wherever a unit walks: it is hidden meanwhile.
    eDialog* minimap = FindNamed(Page(), "minimap");
    ASSERT_NE(minimap, nullptr);
    minimap->Show(false);
    ASSERT_FALSE(DamageReport::Rules().empty()) << "the scene read the shipped rules";
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    ASSERT_NE(truck, nullptr);
    // Look at the truck from above and aside, so the label stands on screen.
    eCamera& camera = *Render::CurrentCamera;
    const Vector3 at = truck->GetPosition();
    camera.LookAt(at + Vector3(0, -300, 300), at, 0, true);
    Interaction::eInfo(truck).RaiseMappedEvent(eTag("engine_fail"));
    const int32_t start = Now();
    const std::string head = Lang::GetText("component/format");
    // Pixels that change when the dialog is hidden.
    auto labelPixels = [&] {
        const std::vector<uint32_t> with = Frame();
        reports->Show(false);
        const std::vector<uint32_t> without = Frame();
        reports->Show(true);
        long changed = 0;
        for (size_t i = 0; i < with.size(); ++i)
            changed += std::abs(Brightness(with[i]) - Brightness(without[i]));
        return changed;
    };
    struct Step
    {
        int32_t at;
        float alpha; // < 0: nothing drawn
    };
    long previous = 0;
    for (const Step step : {Step{1000, 1.0f}, Step{4500, 0.4f}, Step{5100, -1.0f}}) {
        while (Now() < start + step.at)
            Quants(1);
        const long changed = labelPixels();
        // The demo's grenade beside the truck reports hits of its own: only
        // the engine's label is held here.
        const GameControl::eDamageReportDialog::eDrawn* engine = nullptr;
        for (const auto& drawn : reports->LastDrawn())
            if (drawn.text.find("Engine broken") != std::string::npos)
                engine = &drawn;
        if (step.alpha < 0) {
            EXPECT_EQ(engine, nullptr) << step.at;
            if (reports->LastDrawn().empty()) {
                EXPECT_EQ(changed, 0) << step.at;
            }
            continue;
        }
        ASSERT_NE(engine, nullptr) << step.at;
        EXPECT_EQ(engine->text, head + "Engine broken\n");
        EXPECT_NEAR(engine->alpha, step.alpha, 0.05f) << step.at;
        EXPECT_GT(changed, 0) << "the label is drawn at " << step.at;
        if (previous && reports->LastDrawn().size() == 1) {
            EXPECT_LT(changed, previous) << "fading";
        }
        previous = changed;
    }
}

// The message history window: empty it is 400 high; three entries stand
// oldest first, newest at the bottom; one that arrives while it is open
// is laid out at once. Event 120 toggles it.
TEST_F(BattlePage, TheMessageHistoryShowsTheNewestAtTheBottom)
{
    EnterDemoBattle();
    auto* history = dynamic_cast<GameControl::eMessageHistoryDialog*>(Page()->FindDialog("message_history"));
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->IsVisible());
    Scene::MessageHistory().Clear();
    eEventMessage(GameControl::eMessageHistoryDialog::kEventToggle).Send();
    RunFor(20);
    ASSERT_TRUE(history->IsShown());
    EXPECT_TRUE(history->Client()->Children().empty());
    EXPECT_EQ(history->Client()->Height(), 400) << "an empty history";

    Scene::MessageHistory().Append({"first words", "<c(ff00ff00)>Sergeant", "/interface/scene/portrait/skeleton"});
    Scene::MessageHistory().Append({"second", "", ""});
    Scene::MessageHistory().Append({"the newest of three", "Radio", ""});
    RunFor(20);
    const std::vector<eDialog*>& lines = history->Client()->Children();
    ASSERT_EQ(lines.size(), 3u) << "laid out while open";
    std::vector<eDialog*> byY(lines.begin(), lines.end());
    std::sort(byY.begin(), byY.end(), [](eDialog* a, eDialog* b) { return a->Y() < b->Y(); });
    EXPECT_EQ(byY[0]->Y(), 0);
    for (size_t i = 1; i < byY.size(); ++i)
        EXPECT_EQ(byY[i]->Y(), byY[i - 1]->Y() + byY[i - 1]->Height() + 5);
    // The last row of the bottom line holds the newest text.
    auto lastText = [](eDialog* line) {
        std::string found;
        std::function<void(eDialog*)> walk = [&](eDialog* d) {
            if (auto* text = dynamic_cast<eStaticText*>(d))
                found = text->Text();
            for (eDialog* child : d->Children())
                walk(child);
        };
        walk(line);
        return found;
    };
    EXPECT_NE(lastText(byY[2]).find("the newest of three"), std::string::npos) << lastText(byY[2]);
    EXPECT_NE(lastText(byY[0]).find("first words"), std::string::npos) << lastText(byY[0]);
    const long lit = Light(Frame(), history);
    EXPECT_GT(lit, 0);
    eEventMessage(GameControl::eMessageHistoryDialog::kEventToggle).Send();
    RunFor(20);
    EXPECT_FALSE(history->IsVisible());
}

// The page's unit information window answers event 1118 with a definition
// name as the HUD sends it: drawn over the battle, hidden by the same name.
TEST_F(BattlePage, TheUnitWindowTogglesOnItsEvent)
{
    using MultiplayerGUI::eUnitInfoDialog;
    EnterDemoBattle();
    auto* unit = dynamic_cast<eUnitInfoDialog*>(Page()->FindDialog("mp_unit_info"));
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(unit->IsVisible());
    static const char kTruck[] = "truck";
    eEventMessage(eUnitInfoDialog::kEventShow, eEventMessage::FromPointer(kTruck)).Send();
    RunFor(20);
    EXPECT_TRUE(unit->IsVisible());
    EXPECT_EQ(unit->ShownName(), "truck");
    EXPECT_GT(Light(Frame(), unit), 0);
    eEventMessage(eUnitInfoDialog::kEventShow, eEventMessage::FromPointer(kTruck)).Send();
    RunFor(20);
    EXPECT_FALSE(unit->IsVisible());
}

// A four-word subtitle stays 4.2 s of game time, then fades over 3 s in
// 100 ms steps; the mouse over the line holds it.
TEST_F(BattlePage, ATalkSubtitleStaysByItsWordsThenFades)
{
    EnterDemoBattle();
    const int32_t start = Now();
    GameControl::ShowTalkSubtitle(nullptr, "hold the north gate");
    auto* talks = dynamic_cast<GameControl::eTalksDialog*>(GUI::GetDesktop()->FindDialog("talks"));
    ASSERT_NE(talks, nullptr);
    ASSERT_EQ(talks->Children().size(), 1u);
    auto* line = dynamic_cast<GameControl::eTalkDialog*>(talks->Children()[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->deadline, start + 4200);
    // Away from the line.
    Platform::Input::InjectCursorPosition(5, 5);
    Input::PollDevices();
    while (Now() < start + 4100)
        Quants(1);
    RunFor(300);
    EXPECT_EQ(line->fade, GameControl::eTalkDialog::kFadeStart) << "before its deadline";
    while (Now() < start + 4200)
        Quants(1);
    RunFor(1000);
    EXPECT_NEAR(line->fade, 40, 2) << "2 a step, ten steps a second";
    // The mouse over it holds the fade.
    const Point2i over = line->ToScreen({line->Width() / 2, line->Height() / 2});
    Platform::Input::InjectCursorPosition(over.x, over.y);
    Input::PollDevices();
    RunFor(200);
    const int held = line->fade;
    RunFor(1000);
    EXPECT_EQ(line->fade, held);
    EXPECT_TRUE(line->highlighted);
    Platform::Input::InjectCursorPosition(5, 5);
    Input::PollDevices();
    RunFor(3000);
    EXPECT_TRUE(talks->Children().empty() || talks->Children()[0]->HasFlag(eDialog::FlagDestroyPending))
        << "gone after its fade";
    EXPECT_FALSE(talks->IsVisible());
}

// A second subtitle pushes the first up by its height and 5, takes the
// later of the two deadlines, and the first goes at the next step.
TEST_F(BattlePage, ANewerSubtitlePushesTheOlderUpAndSendsItAtTheNextStep)
{
    EnterDemoBattle();
    Platform::Input::InjectCursorPosition(5, 5);
    Input::PollDevices();
    GameControl::ShowTalkSubtitle(nullptr, "one two three four five");
    auto* talks = dynamic_cast<GameControl::eTalksDialog*>(GUI::GetDesktop()->FindDialog("talks"));
    ASSERT_NE(talks, nullptr);
    ASSERT_EQ(talks->Children().size(), 1u);
    auto* first = dynamic_cast<GameControl::eTalkDialog*>(talks->Children()[0]);
    ASSERT_NE(first, nullptr);
    const int y = first->Y();
    GameControl::ShowTalkSubtitle(nullptr, "hi");
    ASSERT_EQ(talks->Children().size(), 2u);
    auto* second = dynamic_cast<GameControl::eTalkDialog*>(talks->Children()[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Y(), y - (second->Height() + 5));
    EXPECT_EQ(second->Y(), talks->Height() - second->Height());
    EXPECT_EQ(second->deadline, first->deadline) << "the later deadline of the two";
    SoftLink<eDialog> older(first);
    SoftLink<eDialog> newer(second);
    RunFor(300);
    EXPECT_TRUE(!older.Get() || older->HasFlag(eDialog::FlagDestroyPending)) << "the older line goes";
    ASSERT_NE(newer.Get(), nullptr);
    EXPECT_FALSE(newer->HasFlag(eDialog::FlagDestroyPending)) << "the newer one stays until its deadline";
    EXPECT_TRUE(talks->IsVisible());
}

// The objectives in the demo battle: the hidden "patrol" stays out of the
// window until revealed, which shows the hint "objectives/objnew" and the
// secondary header; clicking the current objective's text clears it and
// clicking again picks it.
TEST_F(BattlePage, ObjectivesShowTheGivenOnesAndPickTheCurrent)
{
    EnterDemoBattle();
    auto* window = dynamic_cast<GameControl::eObjectivesDialog*>(Page()->FindDialog("objectives"));
    auto* hint = dynamic_cast<GameControl::eObjectiveDialog*>(Page()->FindDialog("objective_hint"));
    ASSERT_TRUE(window && hint);
    Helper::eTasks& tasks = Helper::Tasks();
    ASSERT_EQ(tasks.Size(), 2u);
    Helper::eTask* patrol = tasks.Find(eTag("patrol"));
    ASSERT_NE(patrol, nullptr);
    auto texts = [&] {
        std::vector<std::string> found;
        for (eDialog* child : window->Client()->Children())
            if (auto* text = dynamic_cast<eStaticText*>(child))
                found.push_back(text->Text());
        return found;
    };
    auto holds = [&](const char* key) {
        const std::string wanted = Lang::GetText(key);
        for (const std::string& text : texts())
            if (text.find(wanted) != std::string::npos)
                return true;
        return false;
    };
    eEventMessage(GameControl::eObjectivesDialog::kEventToggle, 0, 1).Send();
    RunFor(20);
    ASSERT_TRUE(window->IsShown());
    EXPECT_TRUE(holds("objectives/primary"));
    EXPECT_FALSE(holds("objectives/secondary")) << "the hidden one is not listed";
    EXPECT_EQ(texts().size(), 2u) << "a header and \"hold\"";
    EXPECT_FALSE(hint->IsVisible());

    patrol->state = Helper::eTask::Active;
    patrol->OnStateChanged();
    RunFor(20);
    EXPECT_TRUE(hint->IsVisible());
    EXPECT_EQ(hint->Kind()->Text(), Lang::GetText("objectives/objnew"));
    EXPECT_TRUE(holds("objectives/secondary"));
    EXPECT_EQ(texts().size(), 4u);

    // The first objective's row is named by its index.
    eDialog* row = nullptr;
    for (eDialog* child : window->Client()->Children())
        if (child->Name() == "0" && dynamic_cast<eStaticText*>(child))
            row = child;
    ASSERT_NE(row, nullptr);
    tasks.current = 0;
    GUI::eCommandEvent pick;
    pick.command = GameControl::eObjectivesDialog::CommandPick;
    pick.source = row;
    window->OnCommand(pick);
    EXPECT_EQ(tasks.current, -1) << "the current one clicked: none";
    row = nullptr;
    for (eDialog* child : window->Client()->Children())
        if (child->Name() == "0" && dynamic_cast<eStaticText*>(child))
            row = child;
    ASSERT_NE(row, nullptr);
    pick.source = row;
    window->OnCommand(pick);
    EXPECT_EQ(tasks.current, 0) << "clicked again: current";
    RunFor(7100);
    EXPECT_FALSE(hint->IsVisible()) << "the hint goes after 7 s";
    // Event 118 again closes it.
    eEventMessage(GameControl::eObjectivesDialog::kEventToggle, 0, 1).Send();
    RunFor(20);
    EXPECT_FALSE(window->IsVisible());
}

// The game speed window over the battle: it opens on the current step
// (normal speed: button 3 marked, the slider at 40) and holds the game;
// Ctrl+3 only moves the selection, key 4 closes with 0.5 reached over 20
// quants; Cancel changes nothing and still lets go of the pause.
TEST_F(BattlePage, TheGameSpeedWindowPicksAStepAndLetsGoOfThePause)
{
    EnterDemoBattle();
    eQuantControl& quant = eQuantControl::Instance();
    auto open = [&] {
        auto* dialog = dynamic_cast<GameControl::eGameSpeedDialog*>(GUI::CreateTopDialog("game_speed_dialog"));
        RunFor(20);
        return dialog;
    };
    GameControl::eGameSpeedDialog* speed = open();
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(quant.IsPaused());
    EXPECT_EQ(speed->Marked(), 2);
    EXPECT_FALSE(speed->Buttons()[2]->IsEnabled());
    EXPECT_EQ(speed->Slider()->GetValue(), 40);
    // Snapping: 8 pixels (about 3 units) short of button 2 is its factor.
    speed->Slider()->SetValue(17);
    GUI::eCommandEvent moved;
    moved.command = GameControl::eGameSpeedDialog::CommandSlider;
    speed->OnCommand(moved);
    EXPECT_EQ(speed->Marked(), 1);
    speed->Slider()->SetValue(10);
    speed->OnCommand(moved);
    EXPECT_EQ(speed->Marked(), -1) << "between two steps nothing is marked";

    constexpr int kKey3 = 4, kKey4 = 5, kCtrl = 29;
    Platform::Input::InjectKey(uint8_t(kCtrl), true, m_stamp += 1000);
    Input::PollDevices();
    Tap(kKey3);
    Platform::Input::InjectKey(uint8_t(kCtrl), false, m_stamp += 1000);
    Input::PollDevices();
    RunFor(20);
    ASSERT_NE(GUI::GetDesktop()->FindDialog("game_speed_dialog"), nullptr) << "Ctrl+3 only selects";
    EXPECT_EQ(speed->Marked(), 2);
    EXPECT_EQ(speed->Slider()->GetValue(), 40);
    Tap(kKey4);
    EXPECT_EQ(GUI::GetDesktop()->FindDialog("game_speed_dialog"), nullptr) << "4 closes";
    EXPECT_FALSE(quant.IsPaused());
    EXPECT_FLOAT_EQ(quant.GetTargetSpeed(), 0.5f);
    Quants(20);
    EXPECT_NEAR(quant.GetTimeScale(), 0.5f, 1e-4f) << "eased over 20 quants";

    speed = open();
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->Marked(), 3);
    EXPECT_EQ(speed->Slider()->GetValue(), 60);
    Tap(1); // Escape: Cancel
    EXPECT_EQ(GUI::GetDesktop()->FindDialog("game_speed_dialog"), nullptr);
    EXPECT_FALSE(quant.IsPaused());
    EXPECT_FLOAT_EQ(quant.GetTargetSpeed(), 0.5f);
    // Destroyed without a close (its page going): the pause goes with it.
    speed = open();
    ASSERT_NE(speed, nullptr);
    ASSERT_TRUE(quant.IsPaused());
    speed->Destroy();
    RunFor(20);
    EXPECT_FALSE(quant.IsPaused());
}

// The big map's windows: a size of 0.25 sends 125 with 25 and an opacity
// of 1 sends 126 with 100; opening the control window opens the map and
// stores it open; 121 closes it and stores that, so the next scene load
// (1011) keeps it closed; closing the control window leaves the map as it is.
TEST_F(BattlePage, TheMapControlDrivesTheBigMapAndItsSetting)
{
    EnterDemoBattle();
    auto* map = dynamic_cast<GameControl::eMapDialog*>(Page()->FindDialog("map"));
    auto* control = dynamic_cast<GameControl::eMapControlDialog*>(Page()->FindDialog("map_control"));
    ASSERT_TRUE(map && control);
    EXPECT_NE(map->LargeMap(), nullptr) << "the HUD's large map, made by name";
    User::LiveSettings().bigMap.active = false;
    map->Show(false);
    EXPECT_FALSE(control->IsVisible());

    eCounter events({125, 126, 127, 128, 121});
    DDA::eParameter<float>(control->Server(), "size").Set(0.25f);
    DDA::eParameter<float>(control->Server(), "opacity").Set(1.0f);
    DDA::eParameter<float>(control->Server(), "size").Set(5.0f);
    ASSERT_EQ(events.ids, (std::vector<int32_t>{125, 126, 125}));
    EXPECT_EQ(events.params[0], 25);
    EXPECT_EQ(events.params[1], 100);
    EXPECT_EQ(events.params[2], 70) << "held to the size's range";

    events.ids.clear();
    events.params.clear();
    eEventMessage(GameControl::eMapControlDialog::kEventToggle).Send();
    RunFor(20);
    EXPECT_TRUE(control->IsShown());
    EXPECT_TRUE(map->IsShown()) << "the control window opens the map";
    EXPECT_TRUE(User::LiveSettings().bigMap.active);
    EXPECT_EQ(events.Count(128), 1);
    eEventMessage(GameControl::eMapControlDialog::kEventToggle).Send();
    RunFor(20);
    EXPECT_FALSE(control->IsVisible());
    EXPECT_TRUE(map->IsShown()) << "closing the control leaves the map open";

    eEventMessage(GameControl::eMapDialog::kEventToggle).Send();
    RunFor(20);
    EXPECT_FALSE(map->IsVisible());
    EXPECT_FALSE(User::LiveSettings().bigMap.active);
    eEventMessage(1011).Send();
    RunFor(20);
    EXPECT_FALSE(map->IsVisible()) << "stays closed after a load";
    // Under the shutter both go, and come back only if they were enabled.
    eEventMessage(GameControl::eMapDialog::kEventToggle).Send();
    RunFor(20);
    ASSERT_TRUE(map->IsShown());
    Scene::SetShutter(true);
    RunFor(20);
    EXPECT_FALSE(map->IsVisible());
    Scene::SetShutter(false);
    RunFor(20);
    EXPECT_TRUE(map->IsVisible());
    EXPECT_FALSE(control->IsVisible());
}

// The command panel's objectives button asks as the hot key does: 118 with
// 1 in the third word, which shows the window even with no objectives.
TEST_F(BattlePage, ThePanelsObjectivesButtonAsksAsTheHotKeyDoes)
{
    EnterDemoBattle();
    eDialog* window = Page()->FindDialog("objectives");
    ASSERT_TRUE(window);
    window->Show(false);
    std::unique_ptr<GameControl::PanelControl::eItem> button =
        GameControl::PanelControl::CreateItem("gc_cp_state_objectives");
    ASSERT_TRUE(button);
    eCounter events({118});
    button->OnClick(0);
    EXPECT_EQ(events.params, (std::vector<intptr_t>{1}));
    EXPECT_TRUE(window->IsVisible());
    button->OnClick(0);
    EXPECT_FALSE(window->IsVisible()) << "a second press closes it";
}

// The letterbox the scene puts on hides every window the player opened, and
// takes them back when it goes; a window he never opened stays closed.
TEST_F(BattlePage, TheLetterboxHidesTheOpenWindowsAndGivesThemBack)
{
    EnterDemoBattle();
    PlayOutTheIntro();
    eDialog* closed = Page()->FindDialog("map_control");
    ASSERT_TRUE(closed);
    closed->Show(false);
    for (const char* name : {"map", "message_history", "objectives"}) {
        SCOPED_TRACE(name);
        eDialog* window = Page()->FindDialog(name);
        ASSERT_TRUE(window);
        window->Show(true);
        ASSERT_TRUE(window->IsVisible());
        Scene::SetShutter(true);
        RunFor(20);
        EXPECT_FALSE(window->IsVisible()) << "under the letterbox";
        Scene::SetShutter(false);
        RunFor(20);
        EXPECT_TRUE(window->IsVisible()) << "back after it";
        EXPECT_FALSE(closed->IsVisible());
        window->Show(false);
    }
}

// The demo entered as the player enters it: the start trigger's intro runs
// in its letterbox from the first quant (before the page made its dialog)
// and its frames move with the flight; once the flight is done the bars go
// and the view is back on "startview". At the second wave the game writes
// autosave1 into the profile, and at 30 s the mission is won.
TEST_F(BattlePage, TheDemosIntroFliesFromTheStartAndTheGameIsWonAtThirtySeconds)
{
    EnterDemoBattle();
    GameControl::eScenarioDialog* dialog = GameControl::ScenarioDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(Scene::IsShutterOn());
    ASSERT_TRUE(Helper::Trajectories().IsPlaying());
    EXPECT_EQ(Helper::Trajectories().Playing()->name, eTag("intro"));
    const int w = desktop->Width(), h = desktop->Height();
    // The scene between the bars, on a coarse grid.
    const auto scene = [&](const std::vector<uint32_t>& pixels) {
        std::vector<uint32_t> grid;
        for (int y = h / 4; y < 3 * h / 4; y += 8)
            for (int x = 0; x < w; x += 8)
                grid.push_back(At(pixels, x, y) & 0xFFFFFF);
        return grid;
    };
    const auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    const std::vector<uint32_t> opening = Frame();
    GameControl::eShutter* shutter = GameControl::FindShutter(Page());
    ASSERT_NE(shutter, nullptr);
    EXPECT_TRUE(shutter->on) << "the page follows a letterbox the mission put on before it";
    EXPECT_EQ(At(opening, 3, 3) & 0xFFFFFF, 0u) << "the top bar drawn";
    const std::vector<uint32_t> first = scene(opening);
    const Helper::Camera::eTrajectory* intro = Helper::Trajectories().Find(eTag("intro"));
    ASSERT_NE(intro, nullptr);
    ASSERT_EQ(intro->Count(), 3u);
    // At the middle key the camera stands on it (the flight played is the
    // intro after a smooth lead-in from the view play opened on).
    const Helper::Camera::eTrajectory* played = Helper::Trajectories().Playing();
    ASSERT_GE(played->Count(), 3u);
    const Helper::Camera::eKeyFrame& key = played->Key(played->Count() - 2);
    EXPECT_EQ(key.position, intro->Key(1).position);
    while (Helper::Trajectories().IsPlaying() && Helper::Trajectories().Elapsed() < key.time)
        Quants(1);
    ASSERT_TRUE(Helper::Trajectories().IsPlaying());
    int32_t elapsed = Helper::Trajectories().Elapsed();
    EXPECT_LT(elapsed - key.time, eQuantControl::Instance().GetQuantPeriod());
    Helper::Camera::eState state;
    ASSERT_TRUE(Helper::Camera::Evaluate(*played, false, elapsed, state));
    const Vector3 eye = Render::CurrentCamera->GetEye();
    EXPECT_NEAR(eye.x, state.position.x, 0.5f);
    EXPECT_NEAR(eye.y, state.position.y, 0.5f);
    EXPECT_NEAR(eye.z, state.position.z, 0.5f);
    // Less than a quant past the key: a few units from it.
    EXPECT_LT((eye - key.position).Length(), 5.0f);
    const std::vector<uint32_t> middle = scene(Frame());
    EXPECT_GT(differing(first, middle), middle.size() / 10) << "the view moved with the flight";

    // Done: the dialog and the bars go, the view is back where play opened.
    for (int i = 0; i < 400 && (Helper::Trajectories().IsPlaying() || dialog->IsShown()); ++i) {
        Quants(1);
        RunFor(10);
    }
    EXPECT_FALSE(Helper::Trajectories().IsPlaying());
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(Scene::IsShutterOn());
    RunFor(1000);
    const std::vector<uint32_t> after = scene(Frame());
    const Helper::Camera::eTrajectory* start = Helper::Trajectories().Find(eTag("startview"));
    ASSERT_NE(start, nullptr);
    Helper::Trajectories().ApplyAt(*start, 0);
    const std::vector<uint32_t> byHand = scene(Frame());
    EXPECT_LT(differing(after, byHand), byHand.size() / 50) << "the frame drawn from startview's key by hand";

    const std::string saves = IO::ExpandPath(Scene::ProfileSaveFolder());
    ASSERT_FALSE(saves.empty());
    const int32_t begin = Scene::GetTimerEnd() - 30000;
    while (Now() - begin < 19800)
        Quants(1);
    EXPECT_FALSE(std::filesystem::exists(saves + "autosave1/status"));
    while (Now() - begin < 20600)
        Quants(1);
    EXPECT_TRUE(std::filesystem::exists(saves + "autosave1/status")) << saves;
    while (Now() - begin < 29800)
        Quants(1);
    EXPECT_EQ(Scene::GameProgress().result, 0);
    while (Now() - begin < 30600)
        Quants(1);
    EXPECT_EQ(Scene::GameProgress().result, 1);
}
