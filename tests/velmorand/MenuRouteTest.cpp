// The menus on the real headless device, driven by injected clicks and keys:
// the main menu over its background, the single-player menu, the campaign
// and mission lists, and the briefing with its videos, the demo mission's
// load behind it, the continue bar and the hand-over to the battle. Frames
// are read back and kept as PNG files beside the screenshots.
#include "GuiFrameFixture.h"
#include "SceneDataSteps.h"

#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "core/eVersion.h"
#include "game_ui/control/eGameSave.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eBackgroundPage.h"
#include "game_ui/frontend/eCreditsPages.h"
#include "game_ui/frontend/eLoadSavePages.h"
#include "game_ui/frontend/eMainMenus.h"
#include "game_ui/frontend/eMenuPage.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eMissionLists.h"
#include "game_ui/frontend/eMissionLoading.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eProfilePage.h"
#include "game_ui/frontend/eStartPage.h"
#include "data/eCoreInit.h"
#include "game_ui/frontend/eTextScroller.h"
#include "game_ui/frontend/eVideoDialog.h"
#include "gui/eInputLine.h"
#include "gui/eFocus.h"
#include "game_ui/control/eSceneView.h"
#include "gui/eListbox.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "gui/eButton.h"
#include "gui/eDialogFactory.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogPage.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "gui/eRadiogroup.h"
#include "platform/input/eInputDevice.h"
#include "platform/window/eOpenURL.h"
#include "io/eIOStreamFile.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "profile/eGameProgress.h"
#include "profile/eOptions.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneDraw.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace GuiFrameTest;

// The key code the tests hand to Tap to skip a video or move the briefing on. Tap narrows its
// argument to eight bits, so a code used there has to stay below 256.
constexpr int kSpace = 57;

// Base of the fixtures here. A test opens pages by name, sends input through the platform's
// injection calls followed by a device poll, and then checks three things: the current page, the
// location in GUI::Navigation, and the pixels of a frame read back. The GUI, the navigation, the
// options and the game clock are reached through global calls, so whatever a test changes there
// has to be undone in TearDown or by the test.
class MenuRoute : public GuiFrame
{
protected:
    // The scene data is started on top of the running GUI, and TearDown takes the two down in the
    // opposite order.
    void SetUp() override
    {
        GuiFrame::SetUp();
        StartSceneData();
        // The copy has to be taken before the services are emptied, or TearDown would put back the
        // empty set.
        saved = FrontEnd::SceneIOServices();
        // The load is drawn by its own test; here it runs without redraws.
        FrontEnd::SceneIOServices() = {};
    }
    // The battle page is closed first, while the GUI and the scene data it was opened on still
    // exist. The clock and the console variables are reset last, so a game left paused or a
    // variable such as ui_openAllMissions, which one test sets to 1, does not reach the next test.
    void TearDown() override
    {
        FrontEnd::CloseBattlePage();
        FrontEnd::SceneIOServices() = saved;
        StopSceneData();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
        Core::eConsoleVar::ResetValues();
    }
    // Takes screen coordinates. The poll comes at once, so the cursor has already arrived when
    // Click injects the button.
    void PointAt(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
    }
    // Clicks the dialog's middle, converted from its own coordinates to the screen's: one of 40 x
    // 20 is clicked at its local (20, 10). A null dialog is a fatal failure that ends this helper
    // but not the calling test, which goes on with its next line.
    void Click(eDialog* dialog)
    {
        ASSERT_NE(dialog, nullptr);
        PointAt(dialog->ToScreen({dialog->Width() / 2, dialog->Height() / 2}));
        // Press and release are polled separately, so they arrive in two passes and not as one
        // batch. Their stamps are 1000 apart: the first click of a test is pressed at 101000 and
        // released at 102000.
        Platform::Input::InjectMouseButton(0, true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectMouseButton(0, false, m_stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }
    // The keyboard's counterpart of Click, drawing its stamps from the same counter, so keys and
    // clicks stay in the order they were sent. Besides kSpace the tests send 1 as Escape and 21 as
    // the yes to a question box.
    void Tap(int key)
    {
        Platform::Input::InjectKey(uint8_t(key), true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectKey(uint8_t(key), false, m_stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }
    // Gives the frame as rows of pixels from the top, so its height is the size divided by the
    // width. The PNG is saved separately; if that fails the test is marked failed but still goes
    // on to check the pixels.
    std::vector<uint32_t> Keep(const char* name)
    {
        std::vector<uint32_t> pixels = Frame();
        EXPECT_TRUE(GUI::SaveScreenshot(name)) << name;
        return pixels;
    }
    // Asks the GUI anew at each call, so after a click it gives the page the click led to. A page
    // pointer taken earlier may by then belong to a page that is gone.
    eDialogPage* Page() { return GUI::GetCurrentPage(); }

    FrontEnd::eSceneIOServices saved;
    // The stamp of the last injected event. It grows with each one and starts over with the next
    // test, since every test gets a fixture object of its own.
    uint32_t m_stamp = 100000;
};

// The whole road in one test: later steps depend on what earlier ones left, such as the difficulty
// picked in the mission list and the game time noted after the load.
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
    // A slash in the name steps into a child: "buttons/multiplayer" is the dialog "multiplayer"
    // inside "buttons". The button has to be present and disabled, not missing.
    EXPECT_FALSE(Page()->FindDialog("buttons/multiplayer")->IsEnabled());
    EXPECT_TRUE(background->FindDialog("logo")->IsVisible()) << "the location \"main\" shows the logo";
    // Headless there is no browser: the shop's address only goes to the log.
    EXPECT_EQ(Platform::OpenURL("https://velmorand.example.org/shop"), Platform::eOpenURLResult::Headless);
    // The result tells whether the address was accepted, not whether a browser came up: it is true
    // here although nothing can be opened.
    EXPECT_TRUE(FrontEnd::OpenWebPage("shop_url", "https://velmorand.example.org/shop"));
    EXPECT_FALSE(FrontEnd::OpenWebPage("shop_url", "file:///etc/passwd")) << "never a file or a command";
    Click(Page()->FindDialog("buttons/buy"));
    EXPECT_EQ(Page()->Name(), "main");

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
    // The point lies four pixels inside the button's corner. It goes through ToScreen because the
    // frame is indexed by screen position, while the button sits inside the "missions" list.
    EXPECT_TRUE(Near(At(missions, demo->ToScreen({4, 4}).x, demo->ToScreen({4, 4}).y), 0x4A6048, 8))
        << "the mission path's first piece";
    // Picking a difficulty writes the option.
    auto* difficulty = dynamic_cast<eRadiogroup*>(Page()->FindDialog("difficulty"));
    ASSERT_NE(difficulty, nullptr);
    EXPECT_EQ(difficulty->selectedIndex, 0) << "the option's \"easy\"";
    // A row other than the selected "easy" is picked, so that the manager's difficulty checked
    // after the load tells the player's choice from the value that was there before.
    Click(Page()->FindDialog("difficulty/hard"));
    EXPECT_EQ(User::LiveOptions().game.difficulty, eTag("hard"));

    Click(demo);
    ASSERT_EQ(Page()->Name(), "mission_loading");
    auto* briefing = dynamic_cast<FrontEnd::eDP_MissionLoading*>(Page());
    ASSERT_NE(briefing, nullptr);
    // On arrival the first video runs and no scene exists yet; the load waits until this video is
    // over or skipped.
    EXPECT_EQ(briefing->State(), FrontEnd::eDP_MissionLoading::StateStrategic);
    EXPECT_EQ(briefing->VideoPath("strategic"), "/video/mission/single/demo/demo/strategic");
    EXPECT_EQ(Page()->FindDialog("band/name_big")->Text(), "The Crossing");
    EXPECT_EQ(Scene::GetScene(), nullptr);

    // A key skips the video and loads the mission; more keys during and after
    // the load never start it twice.
    Tap(kSpace);
    // The load runs inside the tap: when Tap returns the scene exists, the briefing has reached
    // StateLoaded and the game is held, paused and hidden.
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_EQ(briefing->State(), FrontEnd::eDP_MissionLoading::StateLoaded);
    EXPECT_EQ(briefing->StartCount(), 1);
    EXPECT_EQ(Scene::Manager()->Difficulty(), eTag("hard"));
    EXPECT_TRUE(eQuantControl::Instance().IsPaused());
    EXPECT_TRUE(Scene::HiddenSceneFlag()) << "loaded, not drawn";
    // The base for two checks: the time must still be this after the passes below, and exactly one
    // quant later once the battle page is up.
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

    // Three more keys lead from the loaded state to StateStart, to StateTactical and into the
    // battle page. With the one that skipped the first video that makes four, the number
    // EnterDemoBattle sends.
    Tap(kSpace);
    EXPECT_EQ(briefing->State(), FrontEnd::eDP_MissionLoading::StateStart);
    Tap(kSpace);
    EXPECT_EQ(briefing->State(), FrontEnd::eDP_MissionLoading::StateTactical);
    Tap(kSpace);
    ASSERT_EQ(Page()->Name(), "singleplayer");
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
    EXPECT_FALSE(Scene::HiddenSceneFlag());
    // A quant is 20 units of game time, so the difference proves one quant: 0 would mean the game
    // still stood, 40 that a second one had run.
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), loadedAt + 20) << "the first quant ran at the hand-over";
    ASSERT_NE(FrontEnd::BattleSceneView(), nullptr);
    // The demo fades in from black over its first second: past the fade, the battle.
    EXPECT_TRUE(Scene::Fader::IsActive());
    Scene::Fader::Reset();
    const std::vector<uint32_t> battle = Keep("menu_battle.png");
    // The row is the frame's height halved: for 1024 x 768 pixels, 786432 / 1024 / 2 = 384.
    EXPECT_GT(Brightness(At(battle, width / 2, int(battle.size()) / width / 2)), 0) << "the battle is drawn";
}

// The short-screen offsets up to 800 pixels high, the tall ones above.
TEST_F(MenuRoute, ButtonRowsAndTheColumnFollowTheDesktopsHeight)
{
    // The two heights on either side of the limit: 800 still counts as short, 801 is the first
    // tall one.
    for (const int height : {800, 801}) {
        desktop->SetSize(1024, height);
        // Going by "main" makes the second pass open "mainSingle" anew at its own height, since
        // the first pass ended on that page.
        GUI::ShowPage("main", true);
        GUI::ShowPage("mainSingle", true);
        ASSERT_EQ(Page()->Name(), "mainSingle");
        const bool tall = height > 800;
        EXPECT_EQ(FrontEnd::IsTallDesktop(), tall);
        eDialog* first = Page()->FindDialog("buttons/single_continue");
        eDialog* second = Page()->FindDialog("buttons/single_campaigns");
        ASSERT_TRUE(first && second);
        // From one button's top to the next it is the button's height plus 2, less 4 on a short
        // screen. Buttons 40 high stand 38 apart at 800 and 42 apart at 801.
        EXPECT_EQ(second->Y() - first->Y(), first->Height() - (tall ? 0 : 4) + 2) << height;
        eDialog* logo = Page()->FindDialog("header_logo");
        EXPECT_EQ(logo->Y(), tall ? 20 : 0) << height;
        // The column hangs from the logo's lower edge. With a logo 100 high it starts at 0 + 100 -
        // 25 + 56 = 131 on a short screen and at 20 + 100 + 56 = 176 on a tall one.
        EXPECT_EQ(Page()->FindDialog("buttons")->Y(), logo->Y() + logo->Height() - (tall ? 0 : 25) + 56) << height;
    }
}

// The rows show the option's tag; a pick writes its row's tag, which the
// briefing hands to the mission's manager.
TEST_F(MenuRoute, TheDifficultyRowsShowTheOptionAndWriteThePickedRow)
{
    // Kept so that the last line can put it back; both loops below overwrite the live option.
    const eTag before = User::LiveOptions().game.difficulty;
    // Each option text is paired with the row that must be selected for it. No row carries
    // "nightmare", so the selection is -1, and the option must keep that text and not fall back to
    // a row's tag.
    const struct
    {
        const char* option;
        int row;
    } cases[] = {{"easy", 0}, {"normal", 1}, {"hard", 2}, {"Heroic", 3}, {"nightmare", -1}};
    for (const auto& c : cases) {
        User::LiveOptions().game.difficulty = eTag(c.option);
        // The list reads the option when it is built, so each pass leaves it for "main" and comes
        // back. The location has to be the campaign before the list is shown; the steps start at
        // the root because GoToChild goes down from the current location.
        GUI::ShowPage("main", true);
        GUI::Navigation::GoToRoot();
        GUI::Navigation::GoToChild("single");
        GUI::Navigation::GoToChild("demo");
        GUI::ShowPage("missions_list", true);
        ASSERT_EQ(Page()->Name(), "missions_list");
        auto* rows = dynamic_cast<eRadiogroup*>(Page()->FindDialog("difficulty"));
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->selectedIndex, c.row) << c.option;
        EXPECT_EQ(User::LiveOptions().game.difficulty, eTag(c.option)) << "showing the rows writes nothing";
    }
    // The option still holds "nightmare" from the last case, so even the first click has to change
    // it. The row dialogs are named after their tags, which is how the path is put together.
    for (const FrontEnd::eDifficultyRow& row : FrontEnd::kDifficulties) {
        Click(Page()->FindDialog(std::string("difficulty/") + row.tag));
        EXPECT_EQ(User::LiveOptions().game.difficulty, eTag(row.tag));
    }
    User::LiveOptions().game.difficulty = before;
}

// Pictures the data lacks leave their dialogs empty; every menu page is
// still built and drawn.
TEST_F(MenuRoute, MenuPagesWithoutTheirPicturesAreStillBuiltAndDrawn)
{
    // The prefixes pass through RepositoryKey so that they have the form of the keys in the
    // repository's name map.
    const std::string pages = IO::RepositoryKey("/interface/pages/");
    const std::string logo = IO::RepositoryKey("/interface/logo_small");
    const std::string medal = IO::RepositoryKey("/map/single/demo/medal_big");
    // Holds the keys that begin with one of the three prefixes, except those with another
    // "/interface" beyond the length of the pages prefix. They are gathered first and removed in a
    // loop of their own, so the name map does not change while it is walked.
    std::vector<std::string> gone;
    for (const auto& [key, storage] : IO::Repository::GetNameMap())
        if (key.rfind(pages, 0) == 0 || key.rfind(logo, 0) == 0 || key.rfind(medal, 0) == 0)
            if (key.find("/interface", pages.size()) == std::string::npos)
                gone.push_back(key);
    // With nothing to remove, the rest would run on complete data and prove nothing about absent
    // pictures.
    ASSERT_FALSE(gone.empty());
    for (const std::string& key : gone)
        IO::Repository::Remove(key);
    // The locations are built again from the reduced data. Right after that the steps start from
    // the root, of which "main" is a child.
    GUI::Navigation::Build();
    GUI::Navigation::GoToChild("main");
    for (const char* page : {"main", "mainSingle"}) {
        GUI::ShowPage(page, true);
        ASSERT_EQ(Page()->Name(), page);
        RunFor(20);
    }
    // "single" is a child of the root and not of "main", so the way down has to begin there again.
    GUI::Navigation::GoToRoot();
    GUI::Navigation::GoToChild("single");
    GUI::ShowPage("campaigns_list", true);
    ASSERT_EQ(Page()->Name(), "campaigns_list");
    RunFor(20);
    GUI::Navigation::GoToChild("demo");
    GUI::ShowPage("missions_list", true);
    ASSERT_EQ(Page()->Name(), "missions_list");
    EXPECT_NE(Page()->FindDialog("missions/demo"), nullptr);
    RunFor(20);
    GUI::Navigation::GoToChild("demo");
    GUI::ShowPage("mission_loading", true);
    ASSERT_EQ(Page()->Name(), "mission_loading");
    RunFor(20);
}

// Campaigns of none to six missions: the campaign without one is disabled,
// and every other shows one button per mission, down the page in order.
TEST_F(MenuRoute, CampaignsOfNoneToSixMissionsShowAButtonForEach)
{
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         ("menu_campaigns_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    int files = 0;
    // Writes the text to a file named by a running number and registers it under the repository
    // key, so the keys' folders need not exist on disk. The stream is a temporary, closed at the
    // end of its statement, so the file is complete before it is registered.
    auto put = [&](const std::string& key, const std::string& text) {
        const std::filesystem::path path = folder / std::to_string(++files);
        std::ofstream(path, std::ios::binary) << text;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(key));
    };
    // Campaign c0 has no mission, c6 has m1 to m6. Two files for each of the 7 campaigns and two
    // for each of the 21 missions make 14 + 42 = 56 files.
    for (int n = 0; n <= 6; ++n) {
        const std::string campaign = "/map/single/c" + std::to_string(n) + "/";
        // The "interface" text starts with one block without a name and gains one named block per
        // mission: for c2 the unnamed one, then "m1" and "m2".
        std::string blocks = "{Location\n  {level 0}\n}\n";
        // This file and "interface" are all that c0 consists of, and it must still appear in the
        // list of campaigns, disabled.
        put(campaign + "readme.txt", "");
        for (int k = 1; k <= n; ++k) {
            const std::string mission = "m" + std::to_string(k);
            put(campaign + mission + "/map", "");
            put(campaign + mission + "/" + mission + ".mi", "");
            blocks += "{Location \"" + mission + "\"\n  {level 0}\n}\n";
        }
        put(campaign + "interface", blocks);
    }
    *Core::eConsoleVar::Find<int>("ui_openAllMissions") = 1;
    // The tree is built after the files are registered and the console variable is set, as both
    // decide what the pages offer.
    GUI::Navigation::Build();
    GUI::Navigation::GoToChild("single");
    GUI::ShowPage("campaigns_list", true);
    ASSERT_EQ(Page()->Name(), "campaigns_list");
    ASSERT_NE(Page()->FindDialog("campaigns/c0"), nullptr);
    EXPECT_FALSE(Page()->FindDialog("campaigns/c0")->IsEnabled()) << "no mission to play";
    for (int n = 1; n <= 6; ++n) {
        GUI::Navigation::GoToRoot();
        GUI::Navigation::GoToChild("single");
        GUI::Navigation::GoToChild("c" + std::to_string(n));
        // The pass before ended on "missions_list"; showing the campaigns in between makes the
        // list open anew for this campaign.
        GUI::ShowPage("campaigns_list", true);
        GUI::ShowPage("missions_list", true);
        ASSERT_EQ(Page()->Name(), "missions_list");
        eDialog* missions = Page()->FindDialog("missions");
        ASSERT_NE(missions, nullptr);
        EXPECT_EQ(missions->Children().size(), size_t(n)) << n;
        // Starts at -1 so that a first button at 0 passes. From there every button must lie below
        // the one before it, which rules out two at the same height.
        int y = -1;
        for (int k = 1; k <= n; ++k) {
            eDialog* button = missions->FindDialog("m" + std::to_string(k));
            ASSERT_NE(button, nullptr) << n << " " << k;
            EXPECT_GT(button->Y(), y) << n << " " << k;
            y = button->Y();
        }
        EXPECT_LE(missions->Y() + missions->Height(), Page()->Height()) << n << " missions fit the page";
        RunFor(20);
    }
    GUI::Navigation::GoToRoot();
    GUI::Navigation::GoToChild("single");
    GUI::Navigation::GoToChild("c0");
    GUI::ShowPage("campaigns_list", true);
    GUI::ShowPage("missions_list", true);
    ASSERT_EQ(Page()->Name(), "missions_list");
    // The disabled button cannot lead here, so the page is opened directly: a campaign without
    // missions gives an empty list and still draws.
    EXPECT_TRUE(Page()->FindDialog("missions")->Children().empty());
    RunFor(20);
    std::filesystem::remove_all(folder);
}

// Adds a profile to the menu fixture, since saves are kept per profile. Tests reach a save by
// playing the briefing through, and can then alter its "status" file on disk to make it look older
// or foreign.
class MenuContinue : public MenuRoute
{
protected:
    // The profile is named after the test, cut to 40 characters. Tests of this fixture therefore
    // have to differ within their first 40 characters, or they would find each other's saves.
    void SetUp() override
    {
        MenuRoute::SetUp();
        User::InitProfiles();
        // A profile of each test's own: its saves are its own.
        ASSERT_TRUE(
            User::SelectProfile(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 40)));
        // Rewrite builds its path on this folder, so an empty one has to stop the set-up here.
        ASSERT_FALSE(Scene::ProfileSaveFolder().empty());
    }
    // The profiles go last: closing the battle page and the GUI still happens under the selected
    // one.
    void TearDown() override
    {
        MenuRoute::TearDown();
        User::ShutdownProfiles();
    }
    // From the main menu through the mission list and the briefing into the
    // demo battle.
    void EnterDemoBattle()
    {
        // The first "demo" is the campaign, the second the mission in it.
        GUI::Navigation::GoToRoot();
        GUI::Navigation::GoToChild("single");
        GUI::Navigation::GoToChild("demo");
        GUI::Navigation::GoToChild("demo");
        GUI::ShowPage("mission_loading", true);
        // One key skips the first video and loads the mission, two step through the briefing's
        // next states, and the fourth opens the battle page. Callers check that "singleplayer" was
        // reached.
        for (int i = 0; i < 4; ++i)
            Tap(kSpace);
    }
    // The demo played from its briefing and saved under the name.
    void PlayAndSave(const std::string& name)
    {
        EnterDemoBattle();
        ASSERT_EQ(Page()->Name(), "singleplayer");
        ASSERT_TRUE(GameControl::SaveGame(name));
        // The battle is closed and unloaded so that a scene found later must have come from a load
        // and not from this run.
        FrontEnd::CloseBattlePage();
        Scene::Manager()->Unload();
        RunFor(20);
    }
    // Text replaced in the save's "status".
    void Rewrite(const std::string& name, const std::string& from, const std::string& to)
    {
        // The save folder is a repository path; the streams below need the file's place on disk.
        const std::string path = IO::Repository::GetDiskPath(Scene::ProfileSaveFolder() + name + "/status");
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << path;
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::string body = text.str();
        const size_t at = body.find(from);
        // If the text is absent the helper stops before anything is written; otherwise a test
        // would go on with an unchanged save and check the wrong case.
        ASSERT_NE(at, std::string::npos) << body;
        // Replaces the first match, and the new text may be shorter or longer than the old one.
        body.replace(at, from.size(), to);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << body;
    }
    std::string Continue()
    {
        // Presses the continue button and returns what it decided: "new game" with a campaign,
        // "load game" with a location, or an empty text when it did neither.
        GUI::ShowPage("mainSingle", true);
        Click(Page()->FindDialog("buttons/single_continue"));
        return FrontEnd::eDP_MainMenuSingle::LastContinue();
    }
};

// The four saves build on one another: each new one is the newest when the button is pressed, and
// the newest save alone settles the outcome.
TEST_F(MenuContinue, TheNewestSaveOfThisVersionLoadsAnOlderOneOrAFinishedMissionTakesTheBriefing)
{
    EXPECT_EQ(Continue(), "new game demo") << "no saves: the first mission's briefing";
    EXPECT_EQ(Page()->Name(), "mission_loading");

    PlayAndSave("first");
    EXPECT_EQ(Continue(), "load game single/demo/demo:demo");
    EXPECT_EQ(Page()->Name(), "singleplayer");
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "single/demo/demo/");
    FrontEnd::CloseBattlePage();
    Scene::Manager()->Unload();

    // The newest save is of an older version: the briefing, though an older
    // save of this version exists.
    PlayAndSave("second");
    Rewrite("second", Core::GetVersionText(), "0.9.1");
    EXPECT_EQ(Continue(), "new game demo");
    EXPECT_EQ(Page()->Name(), "mission_loading");

    // A save of a mission no location holds (its mod was removed) is refused
    // before it is loaded, as an older one is.
    PlayAndSave("third");
    // Turns a location like single/demo/demo:demo into single/gone/demo:demo, which the navigation
    // does not know. The version is left as it was, so the refusal can only come from the
    // location.
    Rewrite("third", "single/demo/demo", "single/gone/demo");
    EXPECT_EQ(Continue(), "new game demo");
    EXPECT_EQ(Page()->Name(), "mission_loading");

    // Its mission won and nothing else open: the menu stays, at "main".
    PlayAndSave("fourth");
    // The win is recorded after the save is written, so the newest save belongs to a mission that
    // is already finished.
    User::eMissionResult won;
    won.completed = true;
    User::RecordMissionResult("single/demo/demo:demo", won);
    EXPECT_EQ(Continue(), "");
    EXPECT_EQ(Page()->Name(), "mainSingle");
    // PlayAndSave left the navigation at the mission; a continue that finds nothing must not leave
    // the menu standing there.
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "main/");
}

TEST_F(MenuRoute, TheIntroPlaysItsVideosAndEscapeOnTheLastGoesBack)
{
    GUI::ShowPage("main", true);
    // The history entry is what the last skip returns to, "main" in this test.
    GUI::PushPageHistory("");
    GUI::ShowPage("intro_video", true);
    auto* intro = dynamic_cast<FrontEnd::eDP_IntroVideo*>(Page());
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->Videos(), (std::vector<std::string>{"/video/intro/intro"}));
    RunFor(20);
    // The index of the video to come: 1 equals the size of the list, so nothing follows and the
    // next skip ends the page.
    EXPECT_EQ(intro->NextIndex(), 1u) << "the first video started on activation";
    EXPECT_TRUE(intro->Video()->IsOpen());
    EXPECT_EQ(intro->Video()->Width(), 1024) << "as wide as the page, its aspect kept";
    // A picture of 64 x 48 widened to 1024 becomes 48 * 1024 / 64 = 768 high. The product comes
    // first because 48 / 64 in integers would be 0.
    EXPECT_EQ(intro->Video()->Height(), 48 * 1024 / 64);
    Tap(1);
    RunFor(20);
    EXPECT_EQ(Page()->Name(), "main") << "the last skip leaves the page";
}

TEST_F(MenuRoute, TheCreditsScriptFillsItsTextWithTheMacrosAppliedBetweenHeaderAndBottom)
{
    EXPECT_EQ(FrontEnd::eDP_Credits::ApplyMacros("a#b#", {}), "a#b#");
    // A macro's first character is the one to replace, the rest is what takes its place: "#x"
    // turns both # signs into x.
    EXPECT_EQ(FrontEnd::eDP_Credits::ApplyMacros("a#b#", {"#x"}), "axbx");
    // "#xy" turns # into xy, "#z" comes too late for the same character, and "b" has nothing after
    // its key and so deletes the b: a + xy + nothing gives "axy".
    EXPECT_EQ(FrontEnd::eDP_Credits::ApplyMacros("a#b", {"#xy", "#z", "b"}), "axy") << "the first macro wins";
    GUI::ShowPage("main", true);
    Click(Page()->FindDialog("buttons/credits"));
    ASSERT_EQ(Page()->Name(), "credits");
    eDialog* text = Page()->FindDialog("text_scroller");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "Velmorand was designed and built by the project's engineers. Fonts: DejaVu. "
                            "Thank you for playing Velmorand.");
    eDialog* header = Page()->FindDialog("header_logo");
    EXPECT_EQ(text->Y(), header->Y() + header->Height() + 15);
    EXPECT_EQ(text->Width(), 395);
    eDialog* bottom = Page()->FindDialog("bottom");
    eDialog* logo = Page()->FindDialog("logo");
    ASSERT_TRUE(bottom && logo);
    // The logo is centred in the bottom panel below its top 43 pixels. With a panel 143 high and a
    // logo of 60, (143 - 60 - 43) / 2 = 20, so it starts 63 below the panel's top and has 20 free
    // on both sides.
    EXPECT_EQ(logo->Y(), (bottom->Height() - logo->Height() - 43) / 2 + bottom->Y() + 43);
    Tap(1);
    EXPECT_EQ(Page()->Name(), "credits") << "Escape on the credits is the page's back, handled by its script";
}

// Tests of the profile page, which start on that page with "veteran" logged on. They send the page
// its commands directly and answer question boxes by key.
class MenuProfiles : public MenuRoute
{
protected:
    void SetUp() override
    {
        MenuRoute::SetUp();
        User::InitProfiles();
        ASSERT_TRUE(User::SelectProfile("veteran"));
        // The main menu has to stand before Open, which steps up from its location and leaves it
        // in the history as the page to return to.
        GUI::ShowPage("main", true);
        Open();
    }
    // As the main menu's profile button leads there: from the root location.
    void Open()
    {
        // From "main/" this goes up to the root; the profile page then stands at "login/".
        GUI::Navigation::GoToParent();
        GUI::PushPageHistory("");
        GUI::ShowPage("create_user", true);
        page = dynamic_cast<FrontEnd::eDP_CreateUser*>(Page());
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override
    {
        MenuRoute::TearDown();
        User::ShutdownProfiles();
    }
    // The typed name sent to log on; the open box's text, empty for none.
    std::string LogOn(const std::string& name)
    {
        page->NameField()->SetText(name);
        page->SendCommand(262, page);
        eDialog* box = desktop->FindDialog(FrontEnd::kPopupName);
        // A box already closed can still be found by name until it is really destroyed. One marked
        // for that counts as none, or the text of the previous question would be returned.
        return box && !box->HasFlag(eDialog::FlagDestroyPending) ? box->Text() : std::string();
    }
    // The short run after the call gives the marked boxes time to go before the next log-on looks
    // for one.
    void CloseBoxes() { FrontEnd::DestroyPopups(); RunFor(20); }
    // The page made by the last Open. A log-on that succeeds leaves that page, so a test has to
    // call Open again before it uses this pointer once more.
    FrontEnd::eDP_CreateUser* page = nullptr;
};

TEST_F(MenuProfiles, BuiltInAndUnusableNamesAreRefusedAndANewNameAsksFirst)
{
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "login/");
    const std::string refused = Lang::GetText("createuser/cant_logon");
    // The built-in names in any mix of capitals, the two dot names that stand for a folder itself
    // and its parent, and names with a space at either end.
    for (const char* name : {"default", "Default", "SAFE", "sAfE", ".", "..", " lead", "trail "}) {
        EXPECT_EQ(LogOn(name), refused) << name;
        CloseBoxes();
        EXPECT_EQ(User::GetCurrentUserName(), "veteran") << name;
    }
    // The empty text means that no box was opened, neither a refusal nor a question.
    EXPECT_EQ(LogOn("veteran"), "") << "an existing profile logs on at once";
    ASSERT_EQ(Page()->Name(), "main");
    EXPECT_EQ(User::GetCurrentUserName(), "veteran");
}

TEST_F(MenuProfiles, YesToTheQuestionCreatesTheProfileAndDeletingItLeavesNoSelection)
{
    const std::string asked = LogOn("recruit");
    EXPECT_NE(asked.find("recruit"), std::string::npos) << asked;
    EXPECT_EQ(User::FindProfile("recruit"), nullptr) << "nothing made before yes";
    Tap(21);
    RunFor(20);
    EXPECT_EQ(User::GetCurrentUserName(), "recruit");
    ASSERT_EQ(Page()->Name(), "main");

    Open();
    EXPECT_EQ(page->NameField()->Text(), "recruit");
    ASSERT_GE(page->List()->Selected(), 0) << "the current profile selected";
    // The built-in profiles must not be offered in the list, where they could be picked or
    // deleted.
    for (int i = 0; i < page->List()->ItemCount(); ++i)
        EXPECT_TRUE(page->List()->GetItem(i)->Text() != "default" && page->List()->GetItem(i)->Text() != "safe");
    EXPECT_TRUE(page->DeleteButton()->IsEnabled());
    // Deleting asks first as well, and the same key answers yes.
    page->SendCommand(267, page);
    Tap(21);
    RunFor(20);
    EXPECT_EQ(User::FindProfile("recruit"), nullptr);
    // -1 is the list's value for no selection; without one there is nothing to delete, so the
    // button is disabled.
    EXPECT_EQ(page->List()->Selected(), -1);
    EXPECT_FALSE(page->DeleteButton()->IsEnabled());
    // The current profile is gone: the page is not left without a log-on,
    // which would leave the menus and saves with no profile.
    ASSERT_EQ(User::GetCurrentProfile(), nullptr);
    // Back is refused here: the page stays and shows the same text as for an unusable name. It
    // takes a log-on that succeeds to leave.
    page->SendCommand(FrontEnd::kCommandBack, page);
    RunFor(20);
    ASSERT_EQ(Page()->Name(), "create_user");
    eDialog* box = desktop->FindDialog(FrontEnd::kPopupName);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Text(), Lang::GetText("createuser/cant_logon"));
    CloseBoxes();
    EXPECT_EQ(LogOn("veteran"), "");
    ASSERT_EQ(Page()->Name(), "main");
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "main/") << "the log-on left the profile page's location once";
}

// A profile whose folder cannot be made (a file stands in its place) still
// logs on, for this run; the pages that follow it work.
TEST_F(MenuProfiles, AProfileWhoseFolderCannotBeWrittenLogsOnForThisRun)
{
    // A plain file at the path where the profile's folder would be makes creating that folder
    // fail.
    const std::string blocked = IO::GetUserFolder() + "profiles/blocked";
    std::ofstream(blocked) << "not a folder";
    EXPECT_NE(LogOn("blocked").find("blocked"), std::string::npos) << "asked first";
    Tap(21);
    RunFor(20);
    ASSERT_EQ(Page()->Name(), "main");
    EXPECT_EQ(User::GetCurrentUserName(), "blocked");
    // In this loop the name stands for the page's name and hides the fixture's pointer to the
    // profile page.
    for (const char* page : {"mainSingle", "load_game"}) {
        GUI::ShowPage(page, true);
        EXPECT_EQ(Page()->Name(), page);
    }
    // The file is taken away again, or later runs would find the name blocked.
    std::filesystem::remove(blocked);
}

// The in-game menu's save page writes the save; the main menu's load page
// loads it without a question; a refused name writes nothing.
TEST_F(MenuContinue, ASaveWrittenThroughTheSavePageLoadsFromTheMainMenu)
{
    // This save stands in both lists later: as the one entry of the save page, and below "camp" on
    // the load page.
    PlayAndSave("older");
    EnterDemoBattle();
    ASSERT_EQ(Page()->Name(), "singleplayer");
    Tap(1);
    ASSERT_EQ(Page()->Name(), "game_menu");
    EXPECT_TRUE(eQuantControl::Instance().IsPaused()) << "the menu pauses the game";
    EXPECT_NE(Page()->FindDialog("bkg/BACK"), nullptr) << "mode 0 has its back button";
    Click(Page()->FindDialog("bkg/save"));
    ASSERT_EQ(Page()->Name(), "save_game");
    auto* save = dynamic_cast<FrontEnd::eDP_SaveGame*>(Page());
    ASSERT_NE(save, nullptr);
    eInputLine* name = save->Dialog()->NameField();
    ASSERT_EQ(save->Dialog()->List()->ItemCount(), 1);
    // The field cuts the text itself: of 21 letters the first 20 stay.
    name->SetText(std::string(21, 'a'));
    EXPECT_EQ(name->Text(), std::string(20, 'a')) << "twenty characters, no more";
    // A name of dots alone would have named the save folder itself.
    for (const char* bad : {".", ".."}) {
        name->SetText(bad);
        save->Dialog()->SendCommand(FrontEnd::eOpenDialog::CommandAccept, save->Dialog());
        eDialog* box = desktop->FindDialog(FrontEnd::kPopupName);
        ASSERT_NE(box, nullptr) << bad;
        EXPECT_EQ(box->Text(), Lang::GetText("open_dialogs/msg_invalid_name")) << bad;
        FrontEnd::DestroyPopups();
        RunFor(20);
    }
    {
        // A list made at this point shows the saves as they are now, apart from the one the dialog
        // holds.
        Scene::eSaveList list;
        EXPECT_EQ(list.Entries().size(), 1u) << "nothing written, nothing deleted";
    }
    name->SetText("camp");
    // The name was set by code and not typed, so the buttons are brought up to date by hand before
    // the click on accept.
    save->Dialog()->UpdateButtons();
    Click(save->Dialog()->AcceptButton());
    EXPECT_EQ(Page()->Name(), "singleplayer") << "the save page and the menu closed";
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
    // The battle is left completely, so the load page is reached from the main menu with no
    // progress to lose.
    FrontEnd::CloseBattlePage();
    Scene::Manager()->Unload();
    RunFor(20);

    GUI::ShowPage("main", true);
    Click(Page()->FindDialog("buttons/single"));
    Click(Page()->FindDialog("buttons/single_load"));
    ASSERT_EQ(Page()->Name(), "load_game");
    auto* load = dynamic_cast<FrontEnd::eDP_LoadGame*>(Page());
    ASSERT_NE(load, nullptr);
    eListbox* list = load->Dialog()->List();
    ASSERT_EQ(list->ItemCount(), 2);
    EXPECT_EQ(list->GetItem(0)->Text(), "camp") << "newest first";
    list->SetSelected(0);
    // Selecting by code is followed by the command that tells the dialog of it, so that the rows
    // of details belong to this save.
    load->Dialog()->SendCommand(FrontEnd::eOpenDialog::CommandSelected, load->Dialog());
    // The checks below index rows 2 and 3, the mission's title and the version, so at least four
    // have to exist.
    ASSERT_GE(load->Dialog()->Rows().size(), 4u);
    EXPECT_EQ(load->Dialog()->Rows()[2].value, "The Crossing");
    EXPECT_EQ(load->Dialog()->Rows()[3].value, Core::GetVersionText());
    Click(load->Dialog()->AcceptButton());
    EXPECT_EQ(desktop->FindDialog(FrontEnd::kPopupName), nullptr) << "no question from the main menu";
    ASSERT_EQ(Page()->Name(), "singleplayer");
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "single/demo/demo/");
}

TEST_F(MenuContinue, DeletingTheLastRowSelectsTheNewLastAndTheOnlyRowLeavesNone)
{
    PlayAndSave("one");
    PlayAndSave("two");
    GUI::ShowPage("main", true);
    GUI::PushPageHistory("");
    GUI::ShowPage("load_game", true);
    auto* load = dynamic_cast<FrontEnd::eDP_LoadGame*>(Page());
    ASSERT_NE(load, nullptr);
    FrontEnd::eLoadGameDialog* dialog = load->Dialog();
    ASSERT_EQ(dialog->List()->ItemCount(), 2);
    // The list runs from newest to oldest, so index 1 is "one". Once it is deleted, index 1 lies
    // past the end and the selection moves to 0, which is "two".
    dialog->List()->SetSelected(1);
    dialog->SendCommand(FrontEnd::eOpenDialog::CommandDelete, dialog);
    Tap(21);
    ASSERT_EQ(dialog->List()->ItemCount(), 1);
    EXPECT_EQ(dialog->List()->Selected(), 0);
    EXPECT_EQ(dialog->List()->GetItem(0)->Text(), "two");
    dialog->SendCommand(FrontEnd::eOpenDialog::CommandDelete, dialog);
    Tap(21);
    EXPECT_EQ(dialog->List()->ItemCount(), 0);
    EXPECT_EQ(dialog->List()->Selected(), -1);
    EXPECT_FALSE(dialog->AcceptButton()->IsEnabled());
    EXPECT_FALSE(dialog->DeleteButton()->IsEnabled());
    // Made after both deletions, to show that the saves themselves are gone and not merely their
    // rows.
    Scene::eSaveList saves;
    EXPECT_TRUE(saves.Entries().empty());
}

// The in-game menu's buttons by its mode, over a running battle.
TEST_F(MenuContinue, TheInGameMenuOffersItsButtonsByModeAndEscapeClosesItOnce)
{
    EnterDemoBattle();
    ASSERT_EQ(Page()->Name(), "singleplayer");
    // The names are compared as a list, so their order counts, and any further child of "bkg"
    // would fail the check too.
    const struct
    {
        int mode;
        std::vector<std::string> buttons;
        bool version;
    } cases[] = {
        {0, {"BACK", "save", "load", "restart", "options", "exit"}, false},
        {1, {"save", "load", "restart", "exit"}, false},
        {2, {"save", "load", "restart", "exit"}, false},
        {3, {"BACK", "save", "load", "restart", "exit"}, false},
        {4, {"save", "load", "restart", "exit"}, true},
    };
    for (const auto& c : cases) {
        // The mode is set before the page is shown, because the buttons are made for the mode
        // found then.
        FrontEnd::GameMenuMode() = c.mode;
        GUI::PushPageHistory("");
        GUI::ShowPage("game_menu", false);
        ASSERT_EQ(Page()->Name(), "game_menu") << c.mode;
        std::vector<std::string> names;
        for (eDialog* child : Page()->FindDialog("bkg")->Children())
            names.push_back(child->Name());
        EXPECT_EQ(names, c.buttons) << "mode " << c.mode;
        EXPECT_EQ(Page()->FindDialog("version") != nullptr, c.version) << "mode " << c.mode;
        EXPECT_TRUE(eQuantControl::Instance().IsPaused()) << c.mode;
        EXPECT_NE(Page()->FindDialog("difficulty"), nullptr) << "the battle's difficulty is shown";
        Tap(1);
        RunFor(20);
        if (c.mode == 0 || c.mode == 3) {
            EXPECT_EQ(Page()->Name(), "singleplayer") << "Escape took the back button, mode " << c.mode;
            EXPECT_FALSE(eQuantControl::Instance().IsPaused()) << c.mode;
        } else {
            EXPECT_EQ(Page()->Name(), "game_menu") << "no back button: Escape does nothing, mode " << c.mode;
            // Modes without a back button are left by code, so that the next pass starts from the
            // battle again.
            GUI::PageBack(true);
        }
        ASSERT_EQ(Page()->Name(), "singleplayer") << c.mode;
    }
    // Five entries were pushed, one per mode. Modes 0 and 3 used theirs up by Escape, the other
    // three by PageBack, so nothing may be left.
    EXPECT_EQ(GUI::PageHistorySize(), 0u) << "each Escape went back exactly once";

    // Loading from inside a battle asks first.
    FrontEnd::GameMenuMode() = 0;
    Tap(1);
    ASSERT_EQ(Page()->Name(), "game_menu");
    // Makes sure that the load page has a row to select.
    GameControl::SaveGame("inside");
    Click(Page()->FindDialog("bkg/load"));
    ASSERT_EQ(Page()->Name(), "load_game");
    auto* load = dynamic_cast<FrontEnd::eDP_LoadGame*>(Page());
    ASSERT_NE(load, nullptr);
    load->Dialog()->List()->SetSelected(0);
    load->Dialog()->SendCommand(FrontEnd::eOpenDialog::CommandSelected, load->Dialog());
    Click(load->Dialog()->AcceptButton());
    eDialog* box = desktop->FindDialog(FrontEnd::kPopupName);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Text(), Lang::GetText("save_load_game/game_progress_lost"));
}

// The in-game menu takes the mouse from the battle while it stands: the
// capture's holder and the scene view's mouse-ignoring bit are given back as
// they were, whether that bit was clear or set.
TEST_F(MenuContinue, TheInGameMenuGivesBackTheMouseCaptureAndTheViewsMouseBit)
{
    EnterDemoBattle();
    ASSERT_EQ(Page()->Name(), "singleplayer");
    eSceneView* view = eSceneView::Current();
    ASSERT_NE(view, nullptr);
    // Both starting values are needed: a menu that simply cleared the bit on closing would pass
    // with false and fail with true.
    for (const bool ignoredBefore : {false, true}) {
        view->SetStateFlag(eSceneView::kStateIgnoreMouse, ignoredBefore);
        // The battle page serves as a holder the menu knows nothing of; the same pointer must hold
        // the capture again after the menu.
        eDialog* holder = Page();
        GUI::SetMouseCapture(holder);
        FrontEnd::GameMenuMode() = 0;
        GUI::PushPageHistory("");
        GUI::ShowPage("game_menu", false);
        ASSERT_EQ(Page()->Name(), "game_menu");
        EXPECT_NE(GUI::GetMouseCapture(), holder) << ignoredBefore;
        EXPECT_NE(view->StateFlags() & eSceneView::kStateIgnoreMouse, 0u) << ignoredBefore;
        Tap(1);
        RunFor(20);
        ASSERT_EQ(Page()->Name(), "singleplayer") << ignoredBefore;
        EXPECT_EQ(GUI::GetMouseCapture(), holder) << ignoredBefore;
        EXPECT_EQ((view->StateFlags() & eSceneView::kStateIgnoreMouse) != 0, ignoredBefore);
        // Given up before the next pass and the tear-down, so that no capture outlives the page.
        GUI::ReleaseMouseCapture(holder);
    }
}

// A child placed at (30, 30) of the 1024 x 768 design on a 2048 x 1536 page.
TEST_F(MenuRoute, TheLocatorScalesPositionAndSizeWithThePage)
{
    FrontEnd::eLocator<eDialog> page;
    // The page is a plain local and not made by the GUI's factory, so its creation step is called
    // by hand.
    page.OnCreate();
    page.SetSize(2048, 1536);
    eDialog* child = GUI::NewDialog(&page, {40, 20}, {0, 0});
    page.Locate(child, 30, 30);
    // The page is twice the design in both directions, 2048 / 1024 and 1536 / 768. So 30 becomes
    // 60, and the size 40 x 20 becomes 80 x 40.
    EXPECT_EQ(child->Position(), (Point2i{60, 60}));
    EXPECT_EQ(child->Size(), (Point2i{80, 40}));
}

// The background keeps a running picture across two updates of one
// location, and a page that goes takes its boxes along.
TEST_F(MenuRoute, TheBackgroundKeepsItsPictureAndAClosedPageItsBoxes)
{
    GUI::ShowPage("main", true);
    auto* background = dynamic_cast<FrontEnd::eBackgroundPage*>(FrontEnd::BackgroundPage());
    ASSERT_NE(background, nullptr);
    ASSERT_TRUE(background->HasPrevious());
    const auto* animation = background->Picture()->FindAnimation(0);
    ASSERT_NE(animation, nullptr) << "the location's background picture";
    background->Update();
    // The same pointer shows that the running animation was kept; a picture set again would start
    // from its beginning.
    EXPECT_EQ(background->Picture()->FindAnimation(0), animation) << "not set again";
    background->CloseScene();
    EXPECT_FALSE(background->HasPrevious());
    EXPECT_EQ(background->Picture()->FindAnimation(0), nullptr);

    static_cast<FrontEnd::eMainMenuPage*>(Page())->ConfirmQuit();
    ASSERT_NE(desktop->FindDialog(FrontEnd::kPopupName), nullptr);
    GUI::ShowPage("mainSingle", true);
    RunFor(20);
    eDialog* left = desktop->FindDialog(FrontEnd::kPopupName);
    // A box marked for destruction counts as gone, even if it is still found by name.
    EXPECT_TRUE(left == nullptr || left->HasFlag(eDialog::FlagDestroyPending));
    // The background is moved from page to page and not made again, so the pointer taken under
    // "main" must now have the new page as its parent.
    EXPECT_EQ(FrontEnd::BackgroundPage(), background) << "one background for every page";
    EXPECT_EQ(background->Parent(), Page());
}

// A second GUI in one process (the game started again after its shutdown)
// keeps nothing of the first's menus: the first's tint skinners, built
// under the skin current then, and its background page, left without a
// parent when its page went and still hearing the desktop's resizes,
// unloading a battle scene loaded meanwhile. Nor does the first's last
// current skin become the one the next desktop is made under.
TEST_F(MenuRoute, ASecondGuiInTheProcessKeepsNoneOfTheFirstsMenuState)
{
    // Reads a tint's text style from the skin current at the call, so the same tint can give
    // different texts under different skins.
    const auto tintText = [](int tint) {
        return GUI::GetCurrentSkinText(std::string("button_") + GUI::eMenuButtonSkinner::TintName(tint) +
                                       "/text_style/normal");
    };
    std::vector<std::string> small;
    {
        int was = 0;
        GUI::SelectSkin(was, "main_menu_skin_small");
        for (int tint = 0; tint < GUI::eMenuButtonSkinner::kTints; ++tint) {
            small.push_back(tintText(tint));
            // Asking for the skinner builds it while the small skin is current. This is the state
            // that the second GUI must not find.
            GUI::eMenuButtonSkinner::Of(tint);
        }
        GUI::RestoreSkin(was);
    }
    GUI::ShowPage("main", true);
    ASSERT_NE(FrontEnd::BackgroundPage(), nullptr);
    // The first GUI ends under another skin than the first.
    int ignored = 0;
    // This skin is deliberately not restored, so the first GUI ends with it current; the previous
    // one is written to a variable that is not used.
    GUI::SelectSkin(ignored, "main_menu_skin_small");

    // The fixture's own steps are called from within the test to end one GUI and start the next.
    // The framework's TearDown after the test then belongs to this second SetUp, so the pairs stay
    // balanced.
    TearDown();
    SetUp();
    EXPECT_EQ(desktop->Skin(), 0) << "the new desktop is made under the first skin";
    EXPECT_EQ(FrontEnd::BackgroundPage(), nullptr) << "the first GUI's background went with it";
    {
        GUI::eMenuSkinScope skin(true);
        for (int tint = 0; tint < GUI::eMenuButtonSkinner::kTints; ++tint) {
            SCOPED_TRACE(GUI::eMenuButtonSkinner::TintName(tint));
            const std::string wanted = tintText(tint);
            // A tint whose text is the same under both skins cannot show which GUI built its
            // skinner, so it is passed over.
            if (!wanted.empty() && wanted != small[size_t(tint)]) {
                EXPECT_EQ(GUI::eMenuButtonSkinner::Of(tint).GetValue(nullptr, 2).text, wanted)
                    << "built under this GUI's menu skin, not the first's";
            }
        }
        // The light tint has to differ between the skins, or the loop might have skipped all the
        // tints and shown nothing.
        ASSERT_NE(tintText(GUI::eMenuButtonSkinner::TintLight), small[GUI::eMenuButtonSkinner::TintLight]);
    }

    // A battle scene loaded without the battle page, then the desktop resized.
    std::unique_ptr<eSceneView> view;
    StartDemoView(view);
    ASSERT_NE(Scene::GetScene(), nullptr);
    const Point2i size = desktop->Size();
    // The desktop is halved by hand, for instance from 1024 x 768 to 512 x 384, and the event then
    // makes it take the screen's size again. Finding the old size below shows that the event was
    // really handled.
    desktop->SetSize(size.x / 2, size.y / 2);
    eEventMessage(GUI::kEventScreenSizeChanged).Send();
    RunFor(20);
    EXPECT_EQ(desktop->Size(), size);
    EXPECT_NE(Scene::GetScene(), nullptr) << "no page of the first GUI unloads it";
    // The view goes while the GUI it was made in still exists.
    view.reset();
}

} // namespace

namespace {

// The GUI as the game starts it: the start page first. Its road into the
// menus mounts the game folder again, so the test runs in the shipped one.
class StartRoute : public MenuRoute
{
protected:
    // The folder is changed and the start flag set before the base's SetUp, which already brings
    // up the GUI and its first page. The old folder is noted first so that TearDown can return to
    // it.
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        m_cwd = here;
        ASSERT_EQ(chdir(TARRINE_SOURCE_DIR "/data"), 0);
        startSequence = true;
        MenuRoute::SetUp();
    }
    // The mark of the first start outlives a GUI, so it is reset for the next test. The working
    // folder is changed back last, after everything that was started in it is down.
    void TearDown() override
    {
        MenuRoute::TearDown();
        FrontEnd::eDP_Start::ResetFirstStart();
        EXPECT_EQ(chdir(m_cwd.c_str()), 0);
    }
    // Escape skips the intro's only video, which goes back to the start page.
    void SkipIntro()
    {
        ASSERT_EQ(Page()->Name(), "intro_video");
        RunFor(20);
        Tap(1);
        RunFor(20);
    }
    std::string m_cwd;
};

TEST_F(StartRoute, FromTheStartSequenceThroughTheMenusAndTheBriefingIntoTheBattle)
{
    // The first start: the intro, with the start page kept in the history.
    ASSERT_EQ(Page()->Name(), "intro_video");
    // The start page is the one entry, so skipping the intro leads back to it and from there on to
    // the main menu.
    ASSERT_EQ(GUI::PageHistorySize(), 1u);
    EXPECT_EQ(GUI::PageHistoryAt(0), "start");
    EXPECT_TRUE(FrontEnd::eDP_Start::FirstStart());
    SkipIntro();
    // Back on the start page, which continues into the main menu and goes.
    ASSERT_EQ(Page()->Name(), "main");
    EXPECT_FALSE(FrontEnd::eDP_Start::FirstStart());
    RunFor(20);
    for (eDialog* child : desktop->Children())
        EXPECT_TRUE(child->Name() != "start" || child->HasFlag(eDialog::FlagDestroyPending)) << "the start page goes";
    EXPECT_EQ(GUI::GetScreenSize(), (Point2i{1024, 768})) << "the profile's resolution";
    const std::vector<uint32_t> main = Keep("start_main.png");
    eDialog* logo = Page()->FindDialog("header_logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(Near(At(main, logo->X() + logo->Width() / 2, logo->Y() + logo->Height() / 2), 0xC8A040, 8))
        << std::hex << At(main, logo->X() + logo->Width() / 2, logo->Y() + logo->Height() / 2);

    Click(Page()->FindDialog("buttons/single"));
    ASSERT_EQ(Page()->Name(), "mainSingle");
    Click(Page()->FindDialog("buttons/single_campaigns"));
    ASSERT_EQ(Page()->Name(), "campaigns_list");
    Click(Page()->FindDialog("campaigns/demo"));
    ASSERT_EQ(Page()->Name(), "missions_list");
    Click(Page()->FindDialog("missions/demo"));
    ASSERT_EQ(Page()->Name(), "mission_loading");
    EXPECT_EQ(Scene::GetScene(), nullptr) << "the mission waits for the first video";
    for (int i = 0; i < 4; ++i)
        Tap(kSpace);
    ASSERT_EQ(Page()->Name(), "singleplayer");
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_EQ(Scene::Manager()->GetLocation().Text(), "single/demo/demo:demo");
    const std::vector<uint32_t> battle = Keep("start_battle.png");
    int lit = 0;
    // One point in every 16 x 16 pixels is looked at, for 1024 x 768 a grid of 64 x 48 = 3072
    // points. The comparison adds 1 for each that is not black.
    for (int y = 0; y < int(battle.size()) / width; y += 16)
        for (int x = 0; x < width; x += 16)
            lit += Brightness(At(battle, x, y)) > 0;
    EXPECT_GT(lit, 100) << "the battle's first frame is drawn";
}

TEST_F(StartRoute, ALaterStartPageShowsTheProfilePageAndContinuesWhenShownAgain)
{
    SkipIntro();
    ASSERT_EQ(Page()->Name(), "main");
    // The main menu's profile button makes a start page after the first
    // start: no intro, the profile page first.
    Click(Page()->FindDialog("profile/change_profile"));
    ASSERT_EQ(Page()->Name(), "create_user");
    ASSERT_GE(GUI::PageHistorySize(), 1u);
    // The last entry is where the profile page goes back to: the start page again and not the main
    // menu directly.
    EXPECT_EQ(GUI::PageHistoryAt(GUI::PageHistorySize() - 1), "start");
    // Leaving the profile page as its log-on does shows the start page again,
    // which continues into the main menu.
    GUI::Navigation::GoToParent();
    ASSERT_TRUE(GUI::PageBack(true));
    EXPECT_EQ(Page()->Name(), "main");
}

// Named on the command line, a mission starts through the briefing at once
// and the battle page follows without a key; a name no location holds is
// refused with a warning and leaves the menus up.
TEST_F(StartRoute, AMissionNamedOnTheCommandLineGoesPastTheIntroIntoTheBattle)
{
    // Tried while the command line names no mission, so the refusal is due to the name given here.
    EXPECT_FALSE(FrontEnd::StartMissionDirectly("nowhere:none"));
    Core::ReadCommandLine("velmorand -mission single/demo/demo:demo");
    ASSERT_EQ(FrontEnd::CommandLineMission(), "single/demo/demo:demo");
    // The start page reads the mission from the command line, so the line has to be set before the
    // page is shown.
    GUI::ShowPage("start", true);
    ASSERT_EQ(Page()->Name(), "singleplayer");
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_FALSE(eQuantControl::Instance().IsPaused());
    EXPECT_FALSE(Scene::HiddenSceneFlag());
    EXPECT_FALSE(FrontEnd::eDP_Start::FirstStart());
    // A command line without the mission is put back, or the start page of the next test would go
    // straight into the battle.
    Core::ReadCommandLine("velmorand");
}

} // namespace
