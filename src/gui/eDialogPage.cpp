/*
 * Ties a full-screen page to its script table through creation, showing, commands and removal.
 * Activate and Deactivate change the current page and the visibility together, and script hooks
 * run only when the handler has a page table. Each script call is made inside a dispatch scope on
 * the page, and Detach runs the destroy hook before the handler is released.
 */
#include "gui/eDialogPage.h"

#include "core/eEventMessage.h"
#include "core/eTags.h"
#include "gui/eDesktop.h"
#include "gui/ePageScripts.h"
#include "gui/ePages.h"

namespace {
void FollowDesktop(eDialog& page)
{
    if (const eDialog* desktop = GUI::GetDesktop(); desktop && desktop->Size() != page.Size())
        page.SetSize(desktop->Width(), desktop->Height());
}
} // namespace

eDialogPage::~eDialogPage()
{
    ReleaseScript();
}

Script::eFunctionTablePage* eDialogPage::GetFunctionTable() const
{
    // The cast gives null for a table of another kind, so callers need one test for both that and
    // a page without a script.
    return m_script ? dynamic_cast<Script::eFunctionTablePage*>(m_script->table) : nullptr;
}

void eDialogPage::ReleaseScript()
{
    // The member is cleared first, so code reached during the release finds no script on this
    // page.
    Script::eHandler* script = m_script;
    m_script = nullptr;
    Script::eHandler::Release(script);
}

void eDialogPage::ShowScript()
{
    if (Script::eFunctionTablePage* table = GetFunctionTable()) {
        GUI::eDispatchScope scope(this);
        table->RunShow(this);
    }
}

void eDialogPage::OnDeactivated()
{
}

void eDialogPage::OnCreate()
{
    eDialog::OnCreate();
    Subscribe(GUI::kEventDesktopSizeChanged);
    FollowDesktop(*this);
    SetInputFlag(InputHitTest, true);
    // Hidden and sized before the create hook runs, so a script that activates its page there
    // really shows it.
    Show(false);
    if (Script::eFunctionTablePage* table = GetFunctionTable()) {
        GUI::eDispatchScope scope(this);
        table->RunCreate(this);
    }
}

void eDialogPage::OnCommand(const GUI::eCommandEvent& event)
{
    // Opened before the base handling, so a page closed by it still exists for the dispatch below.
    GUI::eDispatchScope scope(this);
    eDialog::OnCommand(event);
    if (event.command < Script::eFunctionTablePage::kFirstCommand ||
        event.command > Script::eFunctionTablePage::kLastCommand)
        return;
    if (Script::eFunctionTablePage* table = GetFunctionTable())
        table->Dispatch(this, event);
}

void eDialogPage::OnEvent(eEventMessage& message)
{
    if (message.id == GUI::kEventDesktopSizeChanged) {
        FollowDesktop(*this);
        return;
    }
    eDialog::OnEvent(message);
}

void eDialogPage::Detach()
{
    // Gone for the registry before its hook runs: a switch back to its
    // name from there must not revive the page being deleted.
    GUI::ForgetPage(this);
    if (GUI::GetCurrentPage() == this)
        GUI::SetCurrentPage(nullptr);
    // Done while the script is still attached, so OnDeactivated can use it.
    Deactivate();
    if (Script::eFunctionTablePage* table = GetFunctionTable()) {
        // On the dispatch stack: a destroy handler closing this very page
        // only marks it, it does not start its destruction again.
        GUI::eDispatchScope scope(this);
        table->RunDestroy(this);
    }
    ReleaseScript();
    eDialog::Detach();
}

void eDialogPage::Activate()
{
    // Set before the test, so a page already shown still becomes current, without a second show
    // script.
    GUI::SetCurrentPage(this);
    if (IsShown())
        return;
    Show(true);
    ShowScript();
}

void eDialogPage::Deactivate()
{
    if (GUI::GetCurrentPage() == this)
        GUI::SetCurrentPage(nullptr);
    if (!IsShown())
        return;
    // Hidden before the hook, so a Deactivate called from inside it returns early instead of
    // running the hook again.
    Show(false);
    OnDeactivated();
}

void eDialogPage::AttachScripts(const eTags& scripts)
{
    ReleaseScript();
    if (scripts.IsEmpty())
        return;
    Script::eCorePage& core = Script::PageCore();
    m_script = new Script::eHandlerPage(&core.GetFunctionTable(scripts), this);
}
