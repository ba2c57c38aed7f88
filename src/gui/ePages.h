// The page registry: full-screen pages found by name, made on first use,
// one current page, switches between pages and a history of names.
//
// An entry of the table holds its page weakly and outlives it: once the
// page is destroyed (or waits for its deferred destruction) the entry reads
// empty and the next request for the name makes a new page. Names are
// compared exactly, with case; the empty name makes a plain eDialogPage,
// any other the dialog class registered under it ("Page '%1%' not found"
// and "Dialog '%1%' is not a eDialogPage" are fatal). A page is entered in
// the table before any of its code runs, so a lookup from inside its
// creation finds it. A switch started while another runs (from a page's
// creation or a deactivation hook) wins: the outer one does not activate
// its page. The page scripts are read once per run at GUI start-up and
// released at shutdown (ePageScripts.h). Main thread.
#pragma once

#include <cstddef>
#include <string>

class eDialogPage;
class eTags;

namespace GUI {

eDialogPage* GetPage(const std::string& name, const eTags& scripts, bool lookupOnly);
eDialogPage* GetPage(const std::string& name, bool lookupOnly);
// The current page after the switch.
eDialogPage* ShowPage(const std::string& name, const eTags& scripts, bool destroyOld);
eDialogPage* ShowPage(const std::string& name, bool destroyOld);
// The empty name is the current page; nothing without a live page.
void ClosePage(const std::string& name);
// The empty name is the current page's name; nothing without a current page.
void PushPageHistory(const std::string& name);
// False with an empty history; the page is shown again without scripts.
bool PageBack(bool destroyOld);
void PopPageHistory();
size_t PageHistorySize();
const std::string& PageHistoryAt(size_t index);

eDialogPage* GetCurrentPage();
void SetCurrentPage(eDialogPage* page);
// A page going away: its entry reads empty from now on, so a switch its
// leaving starts (a deactivation hook) makes the name anew.
void ForgetPage(const eDialogPage* page);
// How many switches began (the show counter).
int PageSwitchCount();

// Fires the due delays of every live page's script (the GUI's tick).
void UpdatePageScripts();

// Forgets every entry, the current page and the history; destroys nothing.
void ResetPages();
// ResetPages, then the page-script core is cleared.
void ShutdownPages();
// GUI start-up: no page is current, then the page scripts are read from
// "/interface/pages/script/" (files ".ps").
void LoadPageScripts();

} // namespace GUI
