// The records dialogs pass to each other, the GUI's engine event ids and the
// dispatch stack.
//
// An input event is the devices' own record (Device::Input::eEvent). A
// notify-map entry turns a key, a notification, a mouse event or an engine
// event of its dialog into a command for its target; the target is held
// weakly, so a listener that died receives nothing. A command event is what
// eDialog::OnCommand receives; its code and extra words are pointer-sized
// because they may carry an engine event or an out-text.
//
// The dispatch stack lists the dialogs whose operations are running,
// innermost last; eDialog::Destroy defers the deletion of any dialog on it
// to the next tick. It is emptied at the start of every tick. Main thread.
#pragma once

#include "core/eSoftLink.h"

#include <cstdint>
#include <vector>

class eDialog;

namespace Device::Input {
struct eEvent;
}

namespace GUI {

using eInputEvent = Device::Input::eEvent;

// Notify-map entry kinds.
enum eNotifyKind : int32_t {
    kNotifyKey = 0,    // eDialog::BindKey: a key combination
    kNotifyCode = 1,   // eDialog::MapNotify: a notification code (negative: all)
    kNotifyMouse = 2,  // eDialog::MapMouseEvents: an event-flag mask << 16
    kNotifyEvent = 3,  // eDialog::MapEvent: an engine event id
};

// Command event kinds.
enum eCommandKind : int32_t {
    kCommandKey = 0,
    kCommandNotify = 1, // also engine events and direct commands
    kCommandMouse = 2,
};

// Base commands of every dialog.
enum eBaseCommand : int32_t {
    kCommandClose = 1, // sends kCommandQuit to itself
    kCommandQuit = 2,  // engine event 2, else the console's "q"
};

// Engine events of the GUI.
enum eGuiEvent : int32_t {
    kEventQuitRequest = 2,          // b: int* handled word
    kEventDestroyDialog = 100,
    kEventDeferredNotify = 101,     // b: notification code
    kEventHoverRefresh = 102,
    kEventScreenSizeChanged = 104,
    kEventModalChanged = 105,       // a: eDialog*, b: modal bit
    kEventFocusChanged = 106,
    kEventScreenEdge = 109,         // b, c: the pointer's movement
    kEventAwayFromEdge = 110,
    kEventDesktopSizeChanged = 136,
};

struct eNotifyEntry
{
    int32_t code = 0;
    int32_t command = 0;
    int32_t kind = 0;
    SoftLink<eDialog> target;
    int32_t extra = 0; // key bindings only; callers may set it
};

struct eCommandEvent
{
    intptr_t code = 0;
    int32_t command = 0;
    int32_t kind = kCommandNotify;
    eDialog* source = nullptr;
    intptr_t extra = 0;
};

// The dispatch stack.
void PushDispatch(eDialog* dialog);
// Removes the top entry only when it is that dialog.
void PopDispatch(eDialog* dialog);
bool IsDispatching(const eDialog* dialog);
void ClearDispatchStack();
// Drops every entry of a dialog that is being deleted.
void ForgetDispatching(const eDialog* dialog);
const std::vector<eDialog*>& DispatchStack();

// Keeps a dialog on the dispatch stack for a scope.
class eDispatchScope
{
public:
    explicit eDispatchScope(eDialog* dialog) : m_dialog(dialog) { PushDispatch(dialog); }
    ~eDispatchScope() { PopDispatch(m_dialog); }
    eDispatchScope(const eDispatchScope&) = delete;
    eDispatchScope& operator=(const eDispatchScope&) = delete;

private:
    eDialog* m_dialog;
};

// The pending drag of a draggable dialog: the button (0: none) and the
// pointer's screen position at the press.
struct ePendingDrag
{
    int32_t button = 0;
    int32_t x = 0;
    int32_t y = 0;
};
ePendingDrag& PendingDrag();

// Delivers a command to a dialog, keeping it on the dispatch stack while
// its OnCommand runs; nothing for null.
void DeliverCommand(eDialog* target, const eCommandEvent& event);

} // namespace GUI
