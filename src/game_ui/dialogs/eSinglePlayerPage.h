// The battle page "singleplayer": the in-game page of a battle against the
// computer.
//
// Beside the in-game page's work it shows the slow-down hint, leaves
// through the game-over bar's buttons (on to the next briefing or back),
// reloads the mission (engine event 1016: the briefing again), opens the
// in-game menu on outside request (1049, 1050), and the Pause key holds the
// game for single steps: while it holds, each Enter runs exactly one quant.
// The page's pause never outlives it (detach and reload remove it). Main
// thread.
#pragma once

#include "game_ui/dialogs/ePageGeneric.h"

class eSceneView;

namespace GameControl {

class ePageSingleplayer : public ePageGeneric
{
public:
    enum eCommandId : int32_t { CommandStep = 269, CommandPause = 270, CommandStrategyMap = 271 };
    enum eEventId : int32_t {
        EventReload = 1016,
        EventStrategyMap = 1017,
        EventGameMenu = 1049,
        EventGameMenuRequest = 1050,
    };
    static constexpr int32_t kKeyPause = int32_t(0x80000000u | 197u);
    static constexpr int32_t kKeyEnter = int32_t(0x80000000u | 0x1cu);

    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void Detach() override;
    void CreateInGameDialogs() override;
    void LayoutInGameDialogs() override;
    void BindPageKeys() override;

    bool IsSuspended() const { return m_suspended; }

private:
    bool m_suspended = false;
};

} // namespace GameControl

namespace FrontEnd {

// The battle's scene view, null without a battle page.
eSceneView* BattleSceneView();
// Closes the battle page (shutdown and tests).
void CloseBattlePage();

// "singleplayer" and the in-game dialogs' names.
void RegisterSinglePlayerPage();
void ReleaseSinglePlayerPage();

} // namespace FrontEnd
