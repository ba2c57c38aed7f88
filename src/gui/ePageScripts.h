// The page layer of the event-script language: the one page-script core,
// its events ("create", "destroy", "button", "key", "end"), its actions and
// dialog creators, the page function table and the page context.
//
// A page made with script names gets a handler on the table of its name set
// (real time). Its hooks: RunCreate after the page's creation (the create
// handler, then every key event's combination bound to the page as command
// 5), "show" on each activation, Dispatch for commands 5 to 261 (5 a bound
// key, looked up by the combination's plain text; 6 a button creator's
// press, 7 a scroller's end, both by the source dialog's name) and
// RunDestroy at detach. Page actions act on the context's target: the page,
// or inside a creator the dialog it made. Targets are held weakly, so an
// action after its target has been deleted does nothing; a page deleted
// mid-run lets its handler go once the run ends and the rest of the run is
// skipped (the hooks keep the page on the dispatch stack, so a page a script
// closes is deleted at the next tick, after its destroy handler). A creator whose
// class is not registered warns, naming the file and line it was read at,
// and skips its nested actions. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "gui/eDialog.h"
#include "script/events/eScriptCore.h"
#include "script/events/eScriptHandler.h"

#include <memory>
#include <string>

class eDialogPage;

namespace GUI {
struct eCommandEvent;
}

namespace Script {

class eEventCreate : public eEvent
{
public:
    static constexpr int kKind = 1;
    int Kind() const override { return kKind; }
    std::string Describe() const override { return "create"; }
};

class eEventDestroy : public eEvent
{
public:
    static constexpr int kKind = 2;
    int Kind() const override { return kKind; }
    std::string Describe() const override { return "destroy"; }
};

class eEventButton : public eEventWithName
{
public:
    static constexpr int kKind = 3;
    int Kind() const override { return kKind; }
    std::string Describe() const override { return "button " + eEventWithName::Describe(); }
};

class eEventKey : public eEventWithName
{
public:
    static constexpr int kKind = 4;
    void Read(eSDLReader& reader) override;
    int Kind() const override { return kKind; }
    std::string Describe() const override { return "key " + eEventWithName::Describe(); }
    // Where it was first read and its text as written there, for the bind error.
    std::string location;
    std::string written;
};

class eEventEnd : public eEventWithName
{
public:
    static constexpr int kKind = 5;
    int Kind() const override { return kKind; }
    std::string Describe() const override { return "end " + eEventWithName::Describe(); }
};

class eFunctionTablePage : public eFunctionTable
{
public:
    // Commands a page hands to its script.
    static constexpr int kCommandKey = 5;
    static constexpr int kCommandButton = 6;
    static constexpr int kCommandEnd = 7;
    static constexpr int kFirstCommand = 5;
    static constexpr int kLastCommand = 261;

    void BindColumn(uint8_t column, const eEvent& event) override { AddEvent(column, event); }
    virtual void AddEvent(uint8_t index, const eEvent& event);

    void RunCreate(eDialogPage* page);
    void RunDestroy(eDialogPage* page);
    void RunShow(eDialogPage* page);
    void Dispatch(eDialogPage* page, const GUI::eCommandEvent& event);

    uint8_t createIndex = kNoColumn;
    uint8_t destroyIndex = kNoColumn;
    eNameColumns buttons;
    eNameColumns keys;
    eNameColumns ends;
};

class eCorePage : public eCore
{
public:
    std::unique_ptr<eFunctionTable> CreateFunctionTable() override;
};

class eContextPage : public eContext
{
public:
    eContextPage(eHandler* handler, eDialog* page) : eContext(handler), page(page), target(page) {}
    DDA::eServer* GetServer() override { return target.Get(); }
    std::unique_ptr<eContext> Clone() const override { return std::make_unique<eContextPage>(*this); }

    SoftLink<eDialog> page;
    SoftLink<eDialog> target;
};

// A page's handler: its delays fire in a context of the page.
class eHandlerPage : public eHandler
{
public:
    eHandlerPage(eFunctionTable* table, eDialog* page) : eHandler(table, false), page(page) {}
    std::unique_ptr<eContext> NewContext() override;

    SoftLink<eDialog> page;
};

// The program's page-script core (its local keywords registered on first use).
eCorePage& PageCore();
// The current target, or null outside a page context or once it is deleted.
eDialog* CurrentTarget();
// Destroys the dialog at the path from the current target, if any; never
// the desktop (a warning).
void CloseDialog(const std::string& path);

} // namespace Script
