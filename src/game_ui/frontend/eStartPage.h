// The start page "start": shown once after the engine started, it leads the
// player into the menus.
//
// Each showing moves the page's sequence on: the first start of the process
// plays the intro videos ("intro_video", which comes back here through the
// page history), then continues; a start page made after that shows the
// profile page "create_user" and continues when it is shown again.
// Continuing applies the configured resolution, says "prepare_resources" in
// a wait window drawn at once, mounts the resource tree again with the
// player's mods over it, reloads every module's data (which rebuilds the page
// locations) and shows the main menu "main".
//
// A mission named on the command line ("-mission map:mission") skips the
// intro: the page continues at once and the mission starts as the briefing
// starts it, without waiting for the player (a modder's or a test's road
// into a battle). Main thread.
#pragma once

#include "gui/eDialogPage.h"

#include <string>

namespace FrontEnd {

class eDP_Start : public eDialogPage
{
public:
    enum eState : int { StateNew = 0, StateIntroShown = 1, StateProfileShown = 2 };

    ~eDP_Start() override;
    // Moves the sequence on (see above).
    void ShowScript() override;

    int State() const { return m_state; }

    // True until the first start page continued into the menus.
    static bool FirstStart();
    // Back to a process's first start (tests).
    static void ResetFirstStart();

private:
    void Continue();

    int m_state = StateNew;
};

// The mission named by "-mission" on the command line; empty when none is.
std::string CommandLineMission();

// The "start" dialog class and the menu pages' classes.
void RegisterDialogClasses();
void ReleaseDialogClasses();

} // namespace FrontEnd
