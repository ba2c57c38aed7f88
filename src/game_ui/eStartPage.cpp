#include "game_ui/eStartPage.h"

#include "core/eVersion.h"
#include "data/eText.h"
#include "game_ui/eMenuWidgets.h"
#include "game_ui/eMissionLoading.h"
#include "gui/eButton.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eStandardBoxes.h"
#include "gui/eStaticText.h"
#include "io/resource/eMod.h"

#include <string>

namespace FrontEnd {

namespace {
eDialog* MakeStartPage() { return new eStartPage(); }
GUI::eDialogRecord g_startRecord{"start", &MakeStartPage};
} // namespace

void eStartPage::OnCreate()
{
    eDialogPage::OnCreate();
    ePictureDialog* title = GUI::NewPictureDialog(this, "/interface/pages/start/title.mtl", {});
    title->SetName("title");
    const std::string version = std::string(Core::GetProductName()) + " " + Core::GetVersionText();
    GUI::NewStaticText(this, version, {})->SetName("version");
    eTextbutton* quit = GUI::NewTextButton(this, Lang::GetText("start/quit"), {});
    quit->SetName("quit");
    quit->SetHint(Lang::GetText("start/quit_hint"));
    quit->MapNotify(this, eButton::kNotifyClick, kCommandAskQuit);
    Arrange();
}

void eStartPage::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command != kCommandAskQuit) {
        eDialogPage::OnCommand(event);
        return;
    }
    // Yes (Y or Enter) quits; No, Escape and the close button only close the question.
    eConfirmBox* box = GUI::NewConfirmBox(Lang::GetText("start/quit_question"));
    box->SetName("quit_question");
    box->MapNotify(this, eDialogBox::kCommandYes, GUI::kCommandQuit);
}

void eStartPage::OnSizeChanged()
{
    eDialogPage::OnSizeChanged();
    Arrange();
}

void eStartPage::Arrange()
{
    eDialog* title = FindDialog("title");
    eDialog* version = FindDialog("version");
    eDialog* quit = FindDialog("quit");
    if (!title || !version || !quit)
        return;
    // Centred across; the codes are resolved at each placing, so each goes again.
    title->SetPosition(kCentre, kTitleTop);
    version->SetPosition(kCentre, title->Y() + title->Height() + kGap);
    quit->SetPosition(kCentre, Height() - kQuitFromBottom);
}

void RegisterDialogClasses()
{
    GUI::RegisterDialog(g_startRecord);
}

void ReleaseDialogClasses()
{
    GUI::UnregisterDialog(g_startRecord);
}

void ContinueFromStartPage()
{
    Mod::ChangeMods();
    Mod::LogModsStatus();
    // Until the menu pages exist the game goes straight into the demo mission.
    StartMission(kDemoMission);
}

} // namespace FrontEnd
