#include "game_ui/eStartPage.h"

#include "core/eVersion.h"
#include "data/eText.h"
#include "game_ui/eMenuWidgets.h"
#include "gui/eButton.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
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
    ePictureDialog* title = GUI::NewPictureDialog(this, "/interface/pages/start/title", {kCentre, kTitleTop});
    title->SetName("title");
    const std::string version = std::string(Core::GetProductName()) + " " + Core::GetVersionText();
    eStaticText* text = GUI::NewStaticText(this, version, {kCentre, title->Y() + title->Height() + kGap});
    text->SetName("version");
    eTextbutton* quit = GUI::NewTextButton(this, Lang::GetText("start/quit"), {kCentre, Height() - kQuitFromBottom});
    quit->SetName("quit");
    quit->SetHint(Lang::GetText("start/quit_hint"));
    quit->MapNotify(this, eButton::kNotifyClick, GUI::kCommandQuit);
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
}

} // namespace FrontEnd
