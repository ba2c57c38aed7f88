// The developer's test page "test", shown first in place of the start page
// when the console variable "ui_testPage" is on.
//
// It is laid out by its page script ("/interface/pages/script/test.ps",
// scripts "test"): the title picture, a panel with the menu's buttons
// ("dialog/quit"), the events of the Quit button and of a key. The page's
// code keeps what a script cannot say: the product name and version
// ("version") under the title, the Quit button's hint ("start/quit_hint")
// and the question before quitting ("start/quit_question"), which the script
// asks for by setting the page's reflected "ask_quit" (while one is open no
// second is asked): yes (Y or Enter)
// quits through the dialogs' quit command, so the game ends in order, while
// no, Escape and the close button only close the box. A new desktop size
// runs the script's "layout" again. The page is registered as the dialog
// class "test".
//
#pragma once

#include "gui/eDialogPage.h"

namespace FrontEnd {

class eTestPage : public eDialogPage
{
public:
    static constexpr int kGap = 16;
    // The button the hint is given to.
    static constexpr const char* kQuitPath = "dialog/quit";
    // The question's name on the desktop.
    static constexpr const char* kQuestionName = "quit_question";

    void OnCreate() override;
    // The desktop's new size lays the page out again.
    void OnSizeChanged() override;
    // "ask_quit": set to anything but 0, the question is asked; "options"
    // set the same way opens the options window.
    void Describe() override;

    void AskQuit();

private:
    // What the code adds to the script's layout.
    void Complete();

    bool m_created = false;
};

// The "test" dialog class.
void RegisterTestPage();
void ReleaseTestPage();

} // namespace FrontEnd
