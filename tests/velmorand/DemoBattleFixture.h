// The demo battle entered from the main menu as a player does (single, demo,
// demo, then Space through the briefing pages), with its intro played out,
// on the headless device; and left again. The profile and scratch folder
// are the test's own.
#pragma once

#include "GuiFrameFixture.h"
#include "SceneDataSteps.h"
#include "TestSupport.h"

#include "core/eQuantControl.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "gui/ePages.h"
#include "platform/input/eInputDevice.h"
#include "profile/eProfiles.h"

#include <cstdint>
#include <filesystem>

namespace GuiFrameTest {

// Brings up the GUI frame, scene data, actions and a profile, walks the menu pages to the battle,
// and undoes it all in TearDown. EnterTheDemoBattle runs GuiFrame::SetUp itself, so a derived
// fixture calls it from its own SetUp in place of the base one. Tap is the step that moves the
// briefing on, and its clock runs on through the whole test.
class DemoBattleFrame : public GuiFrame
{
protected:
    static constexpr int kSpace = 57;

    void EnterTheDemoBattle(const char* profile, const char* scratchName)
    {
        GuiFrame::SetUp();
        StartSceneData();
        Interface::Action::LoadActions();
        // Copied before the next line clears the services, so that TearDown can put back what was
        // there.
        saved = FrontEnd::SceneIOServices();
        FrontEnd::SceneIOServices() = {};
        User::InitProfiles();
        ASSERT_TRUE(User::SelectProfile(profile));
        scratch = TestSupport::ScratchFolder(scratchName);
        GUI::ShowPage("main", true);
        GUI::Navigation::GoToRoot();
        GUI::Navigation::GoToChild("single");
        GUI::Navigation::GoToChild("demo");
        GUI::Navigation::GoToChild("demo");
        GUI::PushPageHistory("");
        GUI::ShowPage("mission_loading", true);
        for (int i = 0; i < 4; ++i)
            Tap(kSpace);
        // A failed ASSERT only returns from this function, leaving control null; TearDown still
        // runs afterwards.
        ASSERT_NE(GameControl::BattlePage(), nullptr);
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr);
        PlayOutTheIntro();
    }
    void TearDown() override
    {
        // The page closes first, and frames run while scene data, actions and profiles are still
        // up.
        FrontEnd::CloseBattlePage();
        RunFor(20);
        FrontEnd::SceneIOServices() = saved;
        StopSceneData();
        Interface::Action::ReleaseActions();
        GuiFrame::TearDown();
        User::ShutdownProfiles();
        eQuantControl::Instance().Reset();
    }
    void Tap(int key)
    {
        // Press and release each get a later stamp: the first tap uses 101000 and 102000, the
        // second 103000 and 104000.
        Platform::Input::InjectKey(uint8_t(key), true, stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectKey(uint8_t(key), false, stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }

    GameControl::eGameControl* control = nullptr;
    FrontEnd::eSceneIOServices saved;
    std::filesystem::path scratch;
    uint32_t stamp = 100000;
};

} // namespace GuiFrameTest
