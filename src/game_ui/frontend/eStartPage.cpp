#include "game_ui/frontend/eStartPage.h"

#include "core/eVersion.h"
#include "data/eText.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eCreditsPages.h"
#include "game_ui/frontend/eFPSChangerDialog.h"
#include "game_ui/frontend/eLoadSavePages.h"
#include "game_ui/frontend/eMainMenus.h"
#include "game_ui/frontend/eMenuPage.h"
#include "game_ui/frontend/eMissionLists.h"
#include "game_ui/frontend/eMissionLoading.h"
#include "game_ui/frontend/eDemoStart.h"
#include "game_ui/frontend/eOptionsPage.h"
#include "game_ui/frontend/eProfilePage.h"
#include "game_ui/frontend/eTextScroller.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eStandardBoxes.h"
#include "gui/ePageScripts.h"
#include "gui/eStaticText.h"
#include "data/eDDABinders.h"
#include "io/resource/eMod.h"

#include <string>

namespace FrontEnd {

namespace {
eDialog* MakeStartPage() { return new eStartPage(); }
GUI::eDialogRecord g_startRecord{"start", &MakeStartPage};
} // namespace

void eStartPage::OnCreate()
{
    // The script lays the page out in its create handler, run here.
    eDialogPage::OnCreate();
    const std::string version = std::string(Core::GetProductName()) + " " + Core::GetVersionText();
    GUI::NewStaticText(this, version, {})->SetName("version");
    m_created = true;
    Complete();
}

void eStartPage::OnSizeChanged()
{
    eDialogPage::OnSizeChanged();
    // The page follows the desktop before its script first lays it out.
    if (!m_created || !GetScript())
        return;
    // Kept alive on the dispatch stack should its script close the page.
    GUI::eDispatchScope scope(this);
    Script::eContextPage context(GetScript(), this);
    context.Raise(eTag("layout"));
    Complete();
}

void eStartPage::Describe()
{
    int ask = 0;
    if (DDA::PropertyInt("ask_quit", ask) && ask != 0)
        AskQuit();
    int options = 0;
    if (DDA::PropertyInt("options", options) && options != 0)
        GUI::Page::Options::OpenOptions();
}

void eStartPage::AskQuit()
{
    // Asked once: a question still open is not stacked over by another.
    if (eDialog* desktop = GUI::GetDesktop())
        if (eDialog* open = desktop->FindDialog(kQuestionName); open && !open->HasFlag(FlagDestroyPending))
            return;
    // Yes (Y or Enter) quits; No, Escape and the close button only close the question.
    eConfirmBox* box = GUI::NewConfirmBox(Lang::GetText("start/quit_question"));
    box->SetName(kQuestionName);
    box->MapNotify(this, eDialogBox::kCommandYes, GUI::kCommandQuit);
}

void eStartPage::Complete()
{
    if (eDialog* quit = FindDialog(kQuitPath))
        quit->SetHint(Lang::GetText("start/quit_hint"));
    eDialog* title = FindDialog("title");
    eDialog* version = FindDialog("version");
    if (title && version)
        version->SetPosition(kCentre, title->Y() + title->Height() + kGap);
}

void RegisterDialogClasses()
{
    GUI::RegisterDialog(g_startRecord);
    GUI::RegisterFPSChanger();
    RegisterTextScroller();
    RegisterMenuPages();
    RegisterMainMenus();
    RegisterMissionLists();
    RegisterMissionLoading();
    RegisterSinglePlayerPage();
    RegisterProfilePage();
    RegisterCreditsPages();
    RegisterLoadSavePages();
}

void ReleaseDialogClasses()
{
    ReleaseLoadSavePages();
    ReleaseCreditsPages();
    ReleaseProfilePage();
    ReleaseSinglePlayerPage();
    ReleaseMissionLoading();
    ReleaseMissionLists();
    ReleaseMainMenus();
    ReleaseMenuPages();
    ReleaseTextScroller();
    GUI::ReleaseFPSChanger();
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
