// Dialogs made by registered name.
//
// A record pairs a name with a creator; records are appended to one list
// before the main loop (RegisterDialogClasses for the framework's own
// classes, each module's registration for its own) and searched from the
// start, ignoring case, so of two equal names the first registered wins.
// CreateDialog constructs, names the dialog after its record, keeps it on
// the dispatch stack while it is parented and built (OnCreate), so a dialog
// destroying itself there is returned alive, out of the tree, and deleted at
// the next tick. An unknown name gives null without a message. Main thread.
#pragma once

#include "core/tPoint2.h"

class eDialog;

namespace GUI {

struct eDialogRecord
{
    const char* name;
    eDialog* (*creator)();
    eDialogRecord* next = nullptr;
};

// Appends a record (static data of the registering module).
void RegisterDialog(eDialogRecord& record);
void UnregisterDialog(eDialogRecord& record);
// The first record of the list, for tools and tests that list the names.
const eDialogRecord* FirstDialogRecord();

eDialog* CreateDialog(const char* name, eDialog* parent = nullptr);
// Only the registered creator's object: no name, no parent, not created
// (the page registry builds pages its own way); null for an unknown name.
eDialog* ConstructDialog(const char* name);
eDialog* CreateTopDialog(const char* name);
// A plain dialog, sized and placed (position codes resolved) under the parent.
eDialog* NewDialog(eDialog* parent, const Point2i& size, const Point2i& position);

// "dialog" (a plain eDialog), "desktop" and "hint".
void RegisterDialogClasses();
void ReleaseDialogClasses();

} // namespace GUI
