// The menu pages the player moves between before and during a mission:
// "main", "mainSingle", "mainMulti" and the in-game menu "game_menu".
//
// The main menu leads to the single-player menu, the options window, the
// credits, the profile page (through "start") and the shop's web page, and
// asks before quitting. The single-player menu's Continue loads the newest
// save when it can be loaded (this version, its mission not completed and
// found among the page locations), else opens the briefing of the first
// available mission not yet completed; Campaigns and Load open their pages.
// The in-game menu pauses the game while it lives and offers back, save,
// load, restart, options and exit by its mode (GameMenuMode, set by whoever
// opens it). Web addresses are settings ("frontend/shop_url",
// "frontend/guides_url"); only http and https ones are opened. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "game_ui/frontend/eMenuPage.h"

#include <string>

namespace Scene {
struct eSaveInfo;
}

namespace FrontEnd {

// 0 normal; 1, 2 from a mission's end; 3, 4 from the pause of a lost one.
int& GameMenuMode();

class eDP_MainMenu : public eMainMenuPage
{
public:
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnEvent(eEventMessage& message) override;
    void CreateDialogs() override;
};

class eDP_MainMenuSingle : public eMainMenuPage
{
public:
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void CreateDialogs() override;
    // What Continue did: "load game <scene>", "new game <location>" or "".
    static const std::string& LastContinue();
};

class eDP_MainMenuMulti : public eMainMenuPage
{
public:
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void CreateDialogs() override;
};

class eDP_GameMenu : public eMainMenuPage
{
public:
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    bool OnMouseUp(GUI::eInputEvent& event) override;
    void Detach() override;
    void ShowScript() override;
    void CreateDialogs() override;

private:
    void OpenPage(const std::string& name);

    // The scene view's mouse-ignoring bit and the mouse capture's holder as
    // the menu found them; both are given back when it goes.
    bool m_viewLock = false;
    SoftLink<eDialog> m_capture;
    bool m_paused = false;
    bool m_loadRequested = false;
    bool m_escapePressed = false;
};

// The version label of the menu pages.
void MakeVersionLabel(eDialog* page);
// The save's mission as "map:mission".
std::string SaveScene(const Scene::eSaveInfo& save);
// Whether the save may be loaded at all: this version and a mission that a
// page location holds.
bool IsSaveLoadable(const Scene::eSaveInfo& save);
// Continue's test: loadable and its mission not yet completed.
bool QualifiesForContinue(const Scene::eSaveInfo& save);
// The saved game made current and started; "singleplayer" shown.
void LoadSavedGame(const Scene::eSaveInfo& save);
// The web page of the setting, or a log line headless; false when refused.
bool OpenWebPage(const char* setting, const char* fallback);

void RegisterMainMenus();
void ReleaseMainMenus();

} // namespace FrontEnd
