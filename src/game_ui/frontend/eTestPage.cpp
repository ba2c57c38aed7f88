#include "game_ui/frontend/eTestPage.h"

#include "core/eVersion.h"
#include "data/eText.h"
#include "game_ui/frontend/eOptionsPage.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eStandardBoxes.h"
#include "gui/ePageScripts.h"
#include "gui/eStaticText.h"
#include "data/eDDABinders.h"


namespace FrontEnd {

namespace {
eDialog* MakeTestPage() { return new eTestPage(); }
GUI::eDialogRecord g_testRecord{"test", &MakeTestPage};
} // namespace

void eTestPage::OnCreate()
{
    // The script lays the page out in its create handler, run here.
    eDialogPage::OnCreate();
    const std::string version = std::string(Core::GetProductName()) + " " + Core::GetVersionText();
    GUI::NewStaticText(this, version, {})->SetName("version");
    m_created = true;
    Complete();
}

void eTestPage::OnSizeChanged()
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

void eTestPage::Describe()
{
    int ask = 0;
    if (DDA::PropertyInt("ask_quit", ask) && ask != 0)
        AskQuit();
    int options = 0;
    if (DDA::PropertyInt("options", options) && options != 0)
        GUI::Page::Options::OpenOptions();
}

void eTestPage::AskQuit()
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

void eTestPage::Complete()
{
    if (eDialog* quit = FindDialog(kQuitPath))
        quit->SetHint(Lang::GetText("start/quit_hint"));
    eDialog* title = FindDialog("title");
    eDialog* version = FindDialog("version");
    if (title && version)
        version->SetPosition(kCentre, title->Y() + title->Height() + kGap);
}

void RegisterTestPage()
{
    GUI::RegisterDialog(g_testRecord);
}

void ReleaseTestPage()
{
    GUI::UnregisterDialog(g_testRecord);
}

} // namespace FrontEnd
