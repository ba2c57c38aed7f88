// The battle page "singleplayer", in its least form: the scene view over
// the whole desktop while a mission is played.
//
// Escape opens the in-game menu ("game_menu", mode 0). Leaving the mission
// (engine event 1015) unloads it and goes back to the main menu; a restart
// (1016) starts the same mission again. The page going away drops the
// scene view. Main thread.
#pragma once

#include "gui/eDialogPage.h"

#include <memory>

class eSceneView;

namespace FrontEnd {

class eSinglePlayerPage : public eDialogPage
{
public:
    static constexpr int32_t kCommandMenu = 262;
    static constexpr int32_t kEventLeaveMission = 1015;
    static constexpr int32_t kEventRestartMission = 1016;

    eSinglePlayerPage();
    ~eSinglePlayerPage() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnEvent(eEventMessage& message) override;
    void Detach() override;

    eSceneView* View() const { return m_view.get(); }

private:
    std::unique_ptr<eSceneView> m_view;
};

// The battle's scene view, null without a battle page.
eSceneView* BattleSceneView();
// Closes the battle page (shutdown and tests).
void CloseBattlePage();

void RegisterSinglePlayerPage();
void ReleaseSinglePlayerPage();

} // namespace FrontEnd
