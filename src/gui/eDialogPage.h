// The base of full-screen pages: a dialog with the page's script handler.
//
// The page registry makes, shows and switches pages; a page is shown with
// its show-script operation and, when deactivated, runs its deactivation
// hook (empty here; the front end's menu and options pages override it).
// A page made without script names has no script handler. Main thread.
#pragma once

#include "gui/eDialog.h"

namespace Script {
class eHandler;
}

class eDialogPage : public eDialog
{
public:
    // Runs the page script's "show" event; nothing without a script.
    virtual void ShowScript();
    virtual void OnDeactivated();

    Script::eHandler* GetScript() const { return m_script; }

protected:
    Script::eHandler* m_script = nullptr;
};
