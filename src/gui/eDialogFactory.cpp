/*
 * Keeps a linked list of name and creator records and builds dialogs from it. Registration links
 * the caller's own record into the list without copying it, so a record must outlive its listing.
 * Both CreateDialog and ConstructDialog look a name up in the same way, but only CreateDialog goes
 * on to name, parent and build the object.
 */
#include "gui/eDialogFactory.h"

#include "core/eAnsiCase.h"
#include "gui/eConsole.h"
#include "gui/eDesktop.h"
#include "gui/eDialog.h"
#include "gui/eHint.h"

namespace GUI {

namespace {
eDialogRecord* g_first = nullptr;

eDialog* MakePlainDialog() { return new eDialog(); }
eDialog* MakeDesktop() { return new eDesktop(); }

eDialogRecord g_plainRecord{"dialog", &MakePlainDialog};
eDialogRecord g_desktopRecord{"desktop", &MakeDesktop};
eDialogRecord g_hintRecord{"hint", &NewHint};
eDialogRecord g_consoleRecord{"console", &NewConsole};
} // namespace

void RegisterDialog(eDialogRecord& record)
{
    // A record already listed stays where it is, with the records behind it.
    eDialogRecord** tail = &g_first;
    while (*tail) {
        if (*tail == &record)
            return;
        tail = &(*tail)->next;
    }
    record.next = nullptr;
    *tail = &record;
}

// Clearing next leaves the record ready to be registered again; a record that is not listed
// changes nothing.
void UnregisterDialog(eDialogRecord& record)
{
    for (eDialogRecord** link = &g_first; *link; link = &(*link)->next) {
        if (*link == &record) {
            *link = record.next;
            record.next = nullptr;
            return;
        }
    }
}

const eDialogRecord* FirstDialogRecord()
{
    return g_first;
}

namespace {
const eDialogRecord* FindRecord(const char* name)
{
    const eDialogRecord* record = g_first;
    while (record && !Core::AnsiEqualNoCase(record->name, name))
        record = record->next;
    return record;
}
} // namespace

eDialog* ConstructDialog(const char* name)
{
    const eDialogRecord* record = FindRecord(name);
    return record ? record->creator() : nullptr;
}

eDialog* CreateDialog(const char* name, eDialog* parent)
{
    const eDialogRecord* record = FindRecord(name);
    if (!record)
        return nullptr;
    eDialog* dialog = record->creator();
    if (!dialog)
        return nullptr;
    // The name is the record's spelling, not the caller's: asking for "HINT" gives a dialog named
    // "hint".
    dialog->SetName(record->name);
    eDispatchScope scope(dialog);
    if (parent)
        dialog->SetParent(parent);
    dialog->OnCreate();
    return dialog;
}

eDialog* CreateTopDialog(const char* name)
{
    return CreateDialog(name, GetDesktop());
}

eDialog* NewDialog(eDialog* parent, const Point2i& size, const Point2i& position)
{
    eDialog* dialog = new eDialog();
    // Unlike in CreateDialog, OnCreate runs before the dialog has its parent.
    dialog->OnCreate();
    dialog->SetParent(parent);
    if (dialog->Size() != size)
        dialog->SetSize(size.x, size.y);
    // Placed last, since centre and far-edge codes depend on the parent and the final size.
    if (dialog->Position() != position)
        dialog->SetPosition(position);
    return dialog;
}

void RegisterDialogClasses()
{
    RegisterDialog(g_plainRecord);
    RegisterDialog(g_desktopRecord);
    RegisterDialog(g_hintRecord);
    RegisterDialog(g_consoleRecord);
}

// Empties the whole list, including records of other modules. Their next pointers stay as they
// were, but RegisterDialog resets next when it appends a record again.
void ReleaseDialogClasses()
{
    g_first = nullptr;
    g_plainRecord.next = nullptr;
    g_desktopRecord.next = nullptr;
    g_hintRecord.next = nullptr;
    g_consoleRecord.next = nullptr;
}

} // namespace GUI
