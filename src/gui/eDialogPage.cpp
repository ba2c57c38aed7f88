#include "gui/eDialogPage.h"

#include "core/eEventMessage.h"
#include "core/eTags.h"
#include "gui/eDesktop.h"
#include "gui/ePages.h"

namespace {
void FollowDesktop(eDialog& page)
{
    if (const eDialog* desktop = GUI::GetDesktop(); desktop && desktop->Size() != page.Size())
        page.SetSize(desktop->Width(), desktop->Height());
}
} // namespace

void eDialogPage::ShowScript()
{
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
    Show(false);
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
    Deactivate();
    eDialog::Detach();
}

void eDialogPage::Activate()
{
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
    Show(false);
    OnDeactivated();
}

void eDialogPage::AttachScripts(const eTags& scripts)
{
    // Pages get a handler of the page-script core's table for their names
    // once page scripts are built in; an empty set never has one.
    (void)scripts;
}
