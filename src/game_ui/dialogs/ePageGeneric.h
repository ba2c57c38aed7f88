// The in-game page: what is on screen while a battle runs.
//
// The page owns the scene view and builds the HUD and the in-game dialogs
// by registered name (an unregistered name makes nothing and is skipped
// wherever the page places or closes its dialogs). Escape closes the
// topmost in-game window, else opens the in-game menu ("game_menu", mode
// 0). A game result (engine event 1018) arms a deadline of 3 s of game
// time, so a paused game holds it; when it passes the game-over bar and
// dialog show and the result goes into the player's progress. A page that
// goes away (detach, reload, leaving) never leaves its pause in the quant
// control's set. It is never shown alone: the single-player page derives
// from it. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "gui/eDialogPage.h"

#include <cstdint>
#include <memory>
#include <string>

class eSceneView;

namespace GameControl {

class ePageGeneric : public eDialogPage
{
public:
    enum eCommandId : int32_t {
        CommandCompleted = 262,
        CommandFailed = 263,
        CommandEndMission = 264,
        CommandEndChosen = 265,
        CommandOutro = 266,
        CommandEndOutro = 267,
        CommandEscape = 268,
    };
    enum eEventId : int32_t {
        EventShutdown = 4,
        EventShutter = 116,
        EventDesktopResized = 136,
        EventSceneDestroying = 1013,
        EventCloseMenuBoxes = 1014,
        EventLeaveMission = 1015,
        EventGameResult = 1018,
        EventGameOver = 1019,
        EventQuant = 1023,
        EventMainBar = 1060,
    };
    static constexpr float kGameOverDelay = 3.0f;
    static constexpr int32_t kKeyEscape = int32_t(0x80000000u | 0x01u);

    ePageGeneric();
    ~ePageGeneric() override;

    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void Detach() override;
    void ShowScript() override;

    // --- Added after those of eDialogPage, in this order.
    virtual void CreateInGameDialogs();
    virtual void LayoutInGameDialogs();
    virtual void SyncPageState() {}
    virtual void BindPageKeys();
    // Closes the topmost in-game window; true when there was none.
    virtual bool HandleEscape();
    virtual void ShowMainBar(bool on);
    // Enemy soldiers killed, enemy vehicles destroyed, own soldiers lost,
    // own vehicles lost, over the own player and its allies.
    virtual void SumSideCasualties(int32_t sums[4]);

    // The bar at the right edge with the button that leaves the battle.
    void BuildGameOverBar(bool won);
    // The result into the player's progress (the fog of war goes off).
    void RecordResult(bool won);
    // Hides the page, drops the scene view and destroys the page.
    void LeavePage();
    void OpenGameMenu(int mode);

    eSceneView* View() const;
    const std::string& ResultText() const { return m_resultText; }
    bool IsOutroActive() const { return m_outroActive != 0; }
    // Game time at which the game-over shows, 0 when not armed.
    int32_t GameOverDeadline() const { return m_gameOverAt; }

private:
    void LeaveMission(bool goOn);
    void StartOutro();
    void EndOutro();

    std::string m_resultText;
    uint8_t m_outroActive = 0;
    int32_t m_gameOverAt = 0;
    // The page's bottom child, owned by the dialog tree.
    SoftLink<eSceneView> m_view;
    void DropView();
};

// The page of the running battle, null when none.
ePageGeneric* BattlePage();

} // namespace GameControl
