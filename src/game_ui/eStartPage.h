// The first page of the game and what leaving it does.
//
// Until the menu pages exist, "start" is a plain page: the title picture
// ("/interface/pages/start/title") centred near the top, the product name
// and version below it, and a "Quit" text button (its caption and hint from
// the language texts "start/quit" and "start/quit_hint") whose click asks
// first with a confirm box ("start/quit_question"): yes (Y or Enter) quits
// through the dialogs' quit command, so the game ends in order, while no,
// Escape and the close button only close the box; all centred across the page, laid out again when the desktop's
// size changes. The page is registered as the dialog class "start".
//
// ContinueFromStartPage: the resource tree is mounted again with the current
// player's mods over it and every module's data is reloaded (the mods
// module's change sequence), then the mods status goes to the log and the
// shipped demo mission starts through the scene manager. Runs once, after
// the engine started and the desktop exists. Main thread.
#pragma once

#include "gui/eDialogPage.h"

namespace FrontEnd {

class eStartPage : public eDialogPage
{
public:
    static constexpr int kTitleTop = 150;
    static constexpr int kGap = 16;
    static constexpr int kQuitFromBottom = 160;
    static constexpr int kCommandAskQuit = 20;

    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    // The desktop's new size lays the page out again.
    void OnSizeChanged() override;

private:
    void Arrange();
};

// The "start" dialog class.
void RegisterDialogClasses();
void ReleaseDialogClasses();

void ContinueFromStartPage();

} // namespace FrontEnd
