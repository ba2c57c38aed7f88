// The base of full-screen pages: a dialog with the page's script handler.
//
// A page is made by the page registry (ePages.h): named, parented to the
// desktop, given its scripts, then created, which subscribes it to the
// desktop's size changes (engine event 136; the page follows them), makes
// it hit-testable itself and hides it, so a new page is hidden and not
// current until it is shown. Activating makes it the current page and shows
// it (running its show script) unless it is shown already; deactivating
// hides it and runs its deactivation hook (empty here; the front end's menu
// and options pages override it). A page that goes away stops being
// current. A page made with script names gets a handler on the page-script
// core's table of that set: its create handler and key bindings run after
// the creation, "show" on each activation, commands 5 to 261 go to the table
// after the base's handling, and the destroy handler runs at detach; each
// hook keeps the page on the dispatch stack, so a script closing its own
// page leaves it alive until the hook ends. A page made without script names
// has no script handler. Main thread.
#pragma once

#include "gui/eDialog.h"

class eTags;

namespace Script {
class eHandler;
class eFunctionTablePage;
}

class eDialogPage : public eDialog
{
public:
    // --- Added after those of eDialog, in this order.
    // Runs the page script's "show" event; nothing without a script.
    virtual void ShowScript();
    virtual void OnDeactivated();

    ~eDialogPage() override;
    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void Detach() override;

    // Becomes the current page; shown (with its show script) unless it is already.
    void Activate();
    // Stops being the current page; hidden (with its hook) when it was shown.
    void Deactivate();
    // A handler on the page-script core's table for a non-empty set; nothing for an empty set.
    void AttachScripts(const eTags& scripts);

    Script::eHandler* GetScript() const { return m_script; }
    // The table of the page's handler, or null without one.
    Script::eFunctionTablePage* GetFunctionTable() const;

protected:
    Script::eHandler* m_script = nullptr;

private:
    void ReleaseScript();
};
