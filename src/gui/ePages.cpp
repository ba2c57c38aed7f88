/*
 * Keeps named pages in a table of weak links, beside a link to the current page and a stack of
 * names to go back to. A switch takes its page from GetPage, which returns a live one or builds
 * it, then leaves the old page and activates the new one. ShowPage reads g_current but does not
 * assign it: a page becomes current through SetCurrentPage. Page code can run inside these calls
 * and change the shared state, so links are read again afterwards.
 */
#include "gui/ePages.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eSoftLink.h"
#include "core/eTags.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eDialogPage.h"
#include "gui/ePageScripts.h"
#include "script/events/eScriptHandler.h"

#include <map>
#include <vector>

namespace GUI {

namespace {
std::map<std::string, SoftLink<eDialogPage>> g_pages;
SoftLink<eDialogPage> g_current;
std::vector<std::string> g_history;
// ResetPages leaves this alone, so a switch under way across a reset can still tell whether
// another one began.
int g_showCounter = 0;

// A page waiting for its deferred destruction is as good as gone.
eDialogPage* Live(const SoftLink<eDialogPage>& link)
{
    eDialogPage* page = link.Get();
    return page && !page->HasFlag(eDialog::FlagDestroyPending) ? page : nullptr;
}

eDialogPage* MakePage(const std::string& name)
{
    if (name.empty())
        return new eDialogPage();
    eDialog* made = ConstructDialog(name.c_str());
    if (!made)
        Core::RaiseFatalError(__FILE__, __LINE__, Core::format("Page '%1%' not found") % name);
    auto* page = dynamic_cast<eDialogPage*>(made);
    if (!page) {
        delete made;
        Core::RaiseFatalError(__FILE__, __LINE__, Core::format("Dialog '%1%' is not a eDialogPage") % name);
    }
    return page;
}
} // namespace

// The scripts go only to a page built here: a live page that is found comes back as it is and the
// argument is ignored.
eDialogPage* GetPage(const std::string& name, const eTags& scripts, bool lookupOnly)
{
    auto found = g_pages.find(name);
    if (found != g_pages.end()) {
        if (eDialogPage* page = Live(found->second))
            return page;
    }
    if (lookupOnly)
        return nullptr;
    eDialogPage* page = MakePage(name);
    // A page destroying itself while it is built stays alive until the next tick.
    eDispatchScope scope(page);
    g_pages[name] = page;
    // Name, parent and scripts are set before OnCreate, so that code run from there already finds
    // them.
    page->SetName(name);
    page->SetParent(GetDesktop());
    page->AttachScripts(scripts);
    page->OnCreate();
    return page;
}

eDialogPage* GetPage(const std::string& name, bool lookupOnly)
{
    return GetPage(name, eTags::Empty(), lookupOnly);
}

eDialogPage* ShowPage(const std::string& name, const eTags& scripts, bool destroyOld)
{
    // Example: this switch takes 5, and the new page's OnCreate shows another page, which takes 6.
    // Back here 6 is not 5, so this page is not activated.
    const int mine = ++g_showCounter;
    SoftLink<eDialogPage> old = g_current.Get();
    SoftLink<eDialogPage> page = GetPage(name, scripts, false);
    // Showing the page that is already current skips the leaving step and only activates it again.
    if (eDialogPage* previous = old.Get(); previous && previous != page.Get()) {
        if (destroyOld)
            previous->Destroy();
        else
            previous->Deactivate();
    }
    // Another switch began meanwhile: its page is the one to show.
    if (g_showCounter == mine) {
        if (eDialogPage* shown = Live(page))
            shown->Activate();
    }
    return g_current.Get();
}

eDialogPage* ShowPage(const std::string& name, bool destroyOld)
{
    return ShowPage(name, eTags::Empty(), destroyOld);
}

void ClosePage(const std::string& name)
{
    std::string key = name;
    if (key.empty()) {
        eDialogPage* current = g_current.Get();
        // Without a current page, or for a page made under the empty name, nothing closes.
        if (!current || current->Name().empty())
            return;
        key = current->Name();
    }
    auto found = g_pages.find(key);
    if (found == g_pages.end())
        return;
    if (eDialogPage* page = Live(found->second)) {
        // Emptied before Destroy, so that a request for this name during the destruction builds a
        // new page.
        found->second = nullptr;
        page->Destroy();
    }
}

void PushPageHistory(const std::string& name)
{
    if (!name.empty()) {
        g_history.push_back(name);
        return;
    }
    if (eDialogPage* current = g_current.Get())
        g_history.push_back(current->Name());
}

bool PageBack(bool destroyOld)
{
    if (g_history.empty())
        return false;
    // Copied and taken off before the switch, as page code run by it may change the history. With
    // A, B stored this shows B and keeps A; the page being left is not pushed.
    const std::string name = g_history.back();
    g_history.pop_back();
    ShowPage(name, eTags::Empty(), destroyOld);
    return true;
}

void PopPageHistory()
{
    if (!g_history.empty())
        g_history.pop_back();
}

size_t PageHistorySize()
{
    return g_history.size();
}

const std::string& PageHistoryAt(size_t index)
{
    // Gives an index past the end something to refer to. A reference into the history itself holds
    // only until the history changes.
    static const std::string none;
    return index < g_history.size() ? g_history[index] : none;
}

eDialogPage* GetCurrentPage()
{
    return g_current.Get();
}

void SetCurrentPage(eDialogPage* page)
{
    g_current = page;
}

void ForgetPage(const eDialogPage* page)
{
    for (auto& [name, link] : g_pages) {
        // Matched by address, not by name. The key stays, so the table keeps its shape during the
        // loop.
        if (link.Get() == page)
            link = nullptr;
    }
}

int PageSwitchCount()
{
    return g_showCounter;
}

void UpdatePageScripts()
{
    // Gathered first: a delay may make, show or destroy pages.
    std::vector<SoftLink<eDialogPage>> pages;
    for (const auto& [name, link] : g_pages)
        if (eDialogPage* page = Live(link); page && page->GetScript())
            pages.emplace_back(page);
    for (const SoftLink<eDialogPage>& link : pages) {
        eDialogPage* page = link.Get();
        // An earlier Update may have destroyed this page or removed its script, so both are tested
        // again.
        if (!page || !page->GetScript())
            continue;
        eDispatchScope scope(page);
        page->GetScript()->Update();
    }
}

void ResetPages()
{
    g_pages.clear();
    g_current = nullptr;
    g_history.clear();
}

void ShutdownPages()
{
    ResetPages();
    Script::PageCore().Clear();
}

void LoadPageScripts()
{
    g_current = nullptr;
    Script::PageCore().Load("/interface/pages/script/", ".ps");
}

} // namespace GUI
