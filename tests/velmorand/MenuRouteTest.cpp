// The menus on the real headless device, driven by injected clicks and keys:
// the main menu over its background, the single-player menu, the campaign
// and mission lists, and the briefing with its videos, the demo mission's
// load behind it, the continue bar and the hand-over to the battle. Frames
// are read back and kept as PNG files beside the screenshots.
#include "GuiFrameFixture.h"
#include "SceneDataSteps.h"

#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eBackgroundPage.h"
#include "game_ui/frontend/eMainMenus.h"
#include "game_ui/frontend/eMenuPage.h"
#include "game_ui/frontend/eMissionLists.h"
#include "game_ui/frontend/eMissionLoading.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "gui/eButton.h"
#include "gui/eDialogPage.h"
#include "gui/ePages.h"
#include "gui/eRadiogroup.h"
#include "platform/input/eInputDevice.h"
#include "profile/eOptions.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneDraw.h"

namespace {

using namespace GuiFrameTest;

constexpr int kSpace = 57;

class MenuRoute : public GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        StartSceneData();
        saved = FrontEnd::SceneIOServices();
        // The load is drawn by its own test; here it runs without redraws.
        FrontEnd::SceneIOServices() = {};
    }
    void TearDown() override
    {
        FrontEnd::CloseBattlePage();
        FrontEnd::SceneIOServices() = saved;
        StopSceneData();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
        Core::eConsoleVar::ResetValues();
    }
    void PointAt(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
    }
    void Click(eDialog* dialog)
    {
        ASSERT_NE(dialog, nullptr);
        PointAt(dialog->ToScreen({dialog->Width() / 2, dialog->Height() / 2}));
        Platform::Input::InjectMouseButton(0, true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectMouseButton(0, false, m_stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }
    void Tap(int key)
    {
        Platform::Input::InjectKey(uint8_t(key), true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectKey(uint8_t(key), false, m_stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }
    std::vector<uint32_t> Keep(const char* name)
    {
        std::vector<uint32_t> pixels = Frame();
        EXPECT_TRUE(GUI::SaveScreenshot(name)) << name;
        return pixels;
    }
    eDialogPage* Page() { return GUI::GetCurrentPage(); }

    FrontEnd::eSceneIOServices saved;
    uint32_t m_stamp = 100000;
};

TEST_F(MenuRoute, FromTheMainMenuThroughTheMissionListAndTheBriefingIntoTheBattle)
{
    GUI::ShowPage("main", true);
    ASSERT_EQ(Page()->Name(), "main");
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "main/");
    eDialog* background = FrontEnd::BackgroundPage();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->Parent(), Page());
    EXPECT_EQ(Page()->Children().front(), background) << "drawn behind the menu";
    const std::vector<uint32_t> main = Keep("menu_main.png");
    eDialog* logo = Page()->FindDialog("header_logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(Near(At(main, logo->X() + logo->Width() / 2, logo->Y() + logo->Height() / 2), 0xC8A040, 8))
        << std::hex << At(main, logo->X() + logo->Width() / 2, logo->Y() + logo->Height() / 2);
    EXPECT_FALSE(Page()->FindDialog("buttons/multiplayer")->IsEnabled());
    EXPECT_TRUE(background->FindDialog("logo")->IsVisible()) << "the location \"main\" shows the logo";

    Click(Page()->FindDialog("buttons/single"));
    ASSERT_EQ(Page()->Name(), "mainSingle");
    Click(Page()->FindDialog("buttons/single_campaigns"));
    ASSERT_EQ(Page()->Name(), "campaigns_list");
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "single/");
    eDialog* campaign = Page()->FindDialog("campaigns/demo");
    ASSERT_NE(campaign, nullptr);
    EXPECT_TRUE(campaign->IsEnabled());
    Click(campaign);
    ASSERT_EQ(Page()->Name(), "missions_list");
    const std::vector<uint32_t> missions = Keep("menu_missions.png");
    eDialog* demo = Page()->FindDialog("missions/demo");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(Page()->FindDialog("missions/outpost"), nullptr) << "locked until the demo is won";
    EXPECT_TRUE(Near(At(missions, demo->ToScreen({4, 4}).x, demo->ToScreen({4, 4}).y), 0x4A6048, 8))
        << "the mission path's first piece";
    // Picking a difficulty writes the option.
    auto* difficulty = dynamic_cast<eRadiogroup*>(Page()->FindDialog("difficulty"));
    ASSERT_NE(difficulty, nullptr);
    EXPECT_EQ(difficulty->selectedIndex, 0) << "the option's \"easy\"";
    Click(Page()->FindDialog("difficulty/hard"));
    EXPECT_EQ(User::LiveOptions().game.difficulty, eTag("hard"));

    Click(demo);
    ASSERT_EQ(Page()->Name(), "mission_loading");
    auto* briefing = dynamic_cast<FrontEnd::eDP_MissionLoading*>(Page());
    ASSERT_NE(briefing, nullptr);
    EXPECT_EQ(briefing->State(), FrontEnd::eDP_MissionLoading::StateStrategic);
    EXPECT_EQ(briefing->VideoPath("strategic"), "/video/mission/single/demo/demo/strategic");
    EXPECT_EQ(Page()->FindDialog("band/name_big")->Text(), "The Crossing");
    EXPECT_EQ(Scene::GetScene(), nullptr);

    // A key skips the video and loads the mission; more keys during and after
    // the load never start it twice.
    Tap(kSpace);
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_EQ(briefing->State(), FrontEnd::eDP_MissionLoading::StateLoaded);
    EXPECT_EQ(briefing->StartCount(), 1);
    EXPECT_EQ(Scene::Manager()->Difficulty(), eTag("hard"));
    EXPECT_TRUE(eQuantControl::Instance().IsPaused());
    EXPECT_TRUE(Scene::HiddenSceneFlag()) << "loaded, not drawn";
    const int32_t loadedAt = eQuantControl::Instance().GetGameTime();
    const std::vector<uint32_t> waiting = Keep("menu_briefing.png");
    eDialog* bar = briefing->ContinueBar();
    ASSERT_TRUE(bar->IsVisible());
    EXPECT_GT(Brightness(At(waiting, 3, bar->Y() + 3)), 600) << "the bar drawn full";
    // The quant task's passes while the briefing waits.
    Core::eQuantThread quants;
    for (int i = 0; i < 5; ++i)
        quants.Execute();
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), loadedAt) << "the paused game waits for the player";

    Tap(kSpace);
    EXPECT_EQ(briefing->State(), FrontEnd::eDP_MissionLoading::StateStart);
    Tap(kSpace);
    EXPECT_EQ(briefing->State(), FrontEnd::eDP_MissionLoading::StateTactical);
    Tap(kSpace);
    ASSERT_EQ(Page()->Name(), "singleplayer");
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
    EXPECT_FALSE(Scene::HiddenSceneFlag());
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), loadedAt + 20) << "the first quant ran at the hand-over";
    ASSERT_NE(FrontEnd::BattleSceneView(), nullptr);
    const std::vector<uint32_t> battle = Keep("menu_battle.png");
    EXPECT_GT(Brightness(At(battle, width / 2, int(battle.size()) / width / 2)), 0) << "the battle is drawn";
}

} // namespace
