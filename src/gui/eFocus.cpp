/*
 * Decides which dialog holds the mouse capture, the hover and the keyboard focus, and moves the
 * focus with the keys. SetKeyboardFocus is the gate for focus changes: MoveFocus and FocusFirst
 * pick a target from an eFocusOrder and hand it over, and it may still be refused. An open modal
 * dialog confines the focus to its subtree unless the console is enabled. Handlers run in the
 * middle of a change and may destroy dialogs or start another change, so state is written before
 * they are called and checked again afterwards.
 */
#include "gui/eFocus.h"

#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eRGBAColor.h"
#include "core/eSoftLink.h"
#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "gui/eDesktop.h"
#include "gui/eDialog.h"
#include "gui/eDragNDrop.h"
#include "gui/eHint.h"
#include "gui/eModalDialogs.h"

#include <algorithm>

namespace GUI {

Core::eConsoleVarInt dbg_keyboardFocus("dbg_keyboardFocus", 0, "logs keyboard focus changes");

namespace {
// These are plain pointers without a reference, so ForgetDialog has to run for a dialog before its
// memory goes.
eDialog* g_capture = nullptr;
eDialog* g_hover = nullptr;
eDialog* g_focus = nullptr;
DefaultFocusSource g_defaultFocus = nullptr;

void LogFocus(int channel, uint32_t color, const std::string& text)
{
    Core::eLogStream line(channel);
    if (color)
        line.AddColor(eRGBAColor::FromWord(color));
    line << text;
}

void SendPointerEvent(eDialog* dialog, uint16_t flags)
{
    Device::Input::eEvent event(Device::Input::kKindMouse);
    event.flags = flags;
    dialog->OnInput(event);
}
} // namespace

eDialog* GetMouseCapture()
{
    return g_capture;
}

void SetMouseCapture(eDialog* dialog)
{
    if (g_capture == dialog)
        return;
    g_capture = dialog;
    RequestHoverUpdate(false);
}

void ReleaseMouseCapture(eDialog* dialog)
{
    // Only the holder can let go, so a late release from an earlier holder does not take the
    // capture from the present one.
    if (!dialog || g_capture != dialog)
        return;
    g_capture = nullptr;
    RequestHoverUpdate(false);
}

eDialog* GetHoverDialog()
{
    return g_hover;
}

void SetHoverDialog(eDialog* dialog)
{
    if (g_hover == dialog)
        return;
    CancelHint();
    eDialog* old = g_hover;
    // If the leave handler destroys the new dialog, ForgetDialog nulls g_hover, and the comparison
    // below stops without touching the dead pointer.
    g_hover = dialog;
    // While the old hover handles its leave it is no longer the hover.
    if (old)
        SendPointerEvent(old, Device::Input::kLeave);
    // The leave may have destroyed the new hover or moved the hover on.
    if (!dialog || g_hover != dialog)
        return;
    RestartHint();
    SendPointerEvent(dialog, Device::Input::kEnter);
}

eDialog* GetKeyboardFocus()
{
    return g_focus;
}

void SetDefaultFocusSource(DefaultFocusSource source)
{
    g_defaultFocus = source;
}

eDialog* GetDefaultFocus()
{
    return g_defaultFocus ? g_defaultFocus() : nullptr;
}

namespace {
// A dialog whose own or an ancestor's deletion is pending: its subtree is
// still in the tree while the GUI lets go of it.
bool IsBeingDestroyed(eDialog* dialog)
{
    // The walk starts at the dialog itself and goes up, because a pending deletion marks only the
    // dialog it was asked for.
    for (eDialog* d = dialog; d; d = d->Parent())
        if (d->HasFlag(eDialog::FlagDestroyPending))
            return true;
    return false;
}
} // namespace

// Applies the tests of SetKeyboardFocus without logging or changing anything, so a change to one
// set of rules belongs in both.
bool CanTakeFocus(eDialog* dialog)
{
    if (!dialog)
        return false;
    eDialog* modal = GetTopDialog(0);
    if (modal && !GetConsole() && !dialog->IsInSubtreeOf(modal))
        return false;
    return dialog->IsEnabledInTree() && dialog->HasInputFlag(eDialog::InputFocusable) &&
           dialog->Root() == GetDesktop() && !IsBeingDestroyed(dialog);
}

// A target outside the modal dialog leaves the focus where it is, whereas one that fails the later
// tests clears it. Null asks for the default focus, or for none while a modal dialog is open, and
// the default has to pass the same tests.
void SetKeyboardFocus(eDialog* dialog)
{
    const bool log = dbg_keyboardFocus.value != 0;
    eDialog* modal = GetTopDialog(0);
    if (dialog && modal && !GetConsole() && !dialog->IsInSubtreeOf(modal)) {
        if (log)
            LogFocus(3, 0, (Core::format("Trying to set keyboard focus (%1%) outside modal dialog") % DialogPath(dialog)).str());
        return;
    }
    if (!dialog)
        dialog = modal ? nullptr : GetDefaultFocus();
    if (dialog) {
        if (!dialog->IsEnabledInTree()) {
            if (log)
                LogFocus(3, 0, "Trying to set keyboard focus on non-enabled dialog " + DialogPath(dialog));
            dialog = nullptr;
        } else if (!dialog->HasInputFlag(eDialog::InputFocusable)) {
            if (log)
                LogFocus(1, 0xffff0000, "Trying to set keyboard focus on non-able keyboard dialog " + DialogPath(dialog));
            dialog = nullptr;
        } else if (dialog->Root() != GetDesktop() || IsBeingDestroyed(dialog)) {
            if (log)
                LogFocus(1, 0xffff0000,
                         "Trying to set keyboard focus on dialog disconnected from desktop " + DialogPath(dialog));
            dialog = nullptr;
        }
    }
    if (dialog == g_focus)
        return;
    // The handlers below may destroy either dialog, so both are held through soft links, which are
    // asked again before each call.
    SoftLink<eDialog> old = g_focus;
    SoftLink<eDialog> now = dialog;
    // Set before the handlers run, so that both the old and the new dialog see the new focus in
    // GetKeyboardFocus.
    g_focus = dialog;
    if (eDialog* d = old.Get()) {
        eDispatchScope scope(d);
        d->OnFocusChanged();
    }
    // The old focus's handler may have destroyed the new one or moved the focus on.
    if (eDialog* d = now.Get(); d && g_focus == d) {
        eDispatchScope scope(d);
        d->OnFocusChanged();
    }
    if (log) {
        Core::eLogStream line(1);
        line.AddColor(eRGBAColor::FromWord(0xff007f00));
        line << "Keyboard focus changed to " << DialogPath(g_focus);
    }
    if (eDialog* console = GetConsole()) {
        eDispatchScope scope(console);
        console->OnFocusChanged();
    }
    // A handler that moves the focus runs a complete nested change first, so this message can go
    // out more than once for one outer call. Receivers should read the focus afresh.
    eEventMessage(kEventFocusChanged).Send();
}

eDialog* GetConsole()
{
    eDialog* desktop = GetDesktop();
    if (!desktop)
        return nullptr;
    eDialog* console = desktop->FindDialog("console");
    return console && console->IsEnabled() ? console : nullptr;
}

// The order is the console (bit 1), the modal dialog, the dialog box around the focus (bit 4),
// then the desktop (bit 2). With 0 the answer is the modal dialog or null.
eDialog* GetTopDialog(int flags)
{
    eDialog* desktop = GetDesktop();
    if (!desktop)
        return nullptr;
    if (flags & 1) {
        if (eDialog* console = GetConsole())
            return console;
    }
    if (eDialog* modal = eModalDialogs::Instance().Top())
        return modal;
    if (flags & 4) {
        for (eDialog* d = g_focus; d && d != desktop; d = d->Parent()) {
            if (d->IsDialogBox())
                return d;
        }
    }
    return (flags & 2) ? desktop : nullptr;
}

eFocusOrder::eFocusOrder(eDialog* root, bool buttonsOnly)
{
    if (root)
        Collect(root, buttonsOnly);
    if (buttonsOnly && g_focus && std::find(m_dialogs.begin(), m_dialogs.end(), g_focus) != m_dialogs.end()) {
        // With the focus on a listed button, only buttons of the same Y stay, so the movement
        // keeps to one row. This Y is the dialog's own, while the sort below compares screen
        // positions.
        const int32_t row = g_focus->Y();
        m_dialogs.erase(std::remove_if(m_dialogs.begin(), m_dialogs.end(), [row](eDialog* d) { return d->Y() != row; }),
                        m_dialogs.end());
    }
    // Reading order: (50, 10), (10, 20), (10, 10) becomes (10, 10), (50, 10), (10, 20). Dialogs at
    // the same point keep their tree order.
    std::stable_sort(m_dialogs.begin(), m_dialogs.end(), [](eDialog* a, eDialog* b) {
        const Point2i pa = a->ToScreen(Point2i()), pb = b->ToScreen(Point2i());
        return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
    });
    if (dbg_keyboardFocus.value != 0) {
        LogFocus(1, 0xff7f0000, "---------Begin childs list---------");
        for (eDialog* d : m_dialogs)
            LogFocus(1, 0xff7f7f7f, DialogPath(d));
        LogFocus(1, 0xffff0000, "---------End childs list---------");
    }
    // When the focus is not in the list this equals the list's size, which callers must test
    // before using it as an index.
    m_current = size_t(std::find(m_dialogs.begin(), m_dialogs.end(), g_focus) - m_dialogs.begin());
}

void eFocusOrder::Collect(eDialog* dialog, bool buttonsOnly)
{
    for (eDialog* child : dialog->Children()) {
        // A hidden child or a nested dialog box drops out with its whole subtree, but a child that
        // merely cannot take focus is still searched.
        if (!child->IsShown() || child->IsDialogBox())
            continue;
        if (child->HasInputFlag(eDialog::InputFocusable) && (!buttonsOnly || child->IsButton()))
            m_dialogs.push_back(child);
        Collect(child, buttonsOnly);
    }
}

bool MoveFocus(int mode)
{
    const eFocusOrder order(GetTopDialog(7), (mode & 2) != 0);
    const std::vector<eDialog*>& list = order.Dialogs();
    if (list.empty())
        return false;
    const size_t current = order.Current();
    const bool inList = current < list.size();
    size_t target;
    // Bit 1 goes backwards, and both directions wrap: among 3 dialogs, back from 0 gives 2 and
    // forward from 2 gives 0. From outside the list the move starts at the last or the first.
    if (mode & 1)
        target = (!inList || current == 0) ? list.size() - 1 : current - 1;
    else
        target = (!inList || current + 1 == list.size()) ? 0 : current + 1;
    if (dbg_keyboardFocus.value != 0) {
        Core::eLogStream line(1);
        line << "Change focus from ";
        line.AddColor(eRGBAColor::FromWord(0xff00ffff));
        line << DialogPath(g_focus);
        line.AddColor(eRGBAColor::FromWord(0xff00ff00));
        line << " to " << DialogPath(list[target]);
    }
    SetKeyboardFocus(list[target]);
    // True means there was a dialog to try; SetKeyboardFocus may still have refused it.
    return true;
}

eDialog* FocusFirst(eDialog* dialog)
{
    const eFocusOrder order(dialog, false);
    // A focus already inside the dialog is kept. Otherwise the first in order is tried, and an
    // empty list passes null, which can bring in the default focus.
    if (order.Current() < order.Dialogs().size())
        return g_focus;
    SetKeyboardFocus(order.Dialogs().empty() ? nullptr : order.Dialogs().front());
    return g_focus;
}

bool FindKeyBinding(eDialog* root, const Device::Input::eEvent& event)
{
    // Hidden but enabled dialogs keep their bindings.
    if (!root->IsEnabled())
        return false;
    // The dialog's own binding goes before its children's, and the search runs depth first and
    // stops at the first match. A disabled dialog shuts out its whole subtree.
    if (root->MatchKeyBinding(event))
        return true;
    const std::vector<eDialog*>& children = root->Children();
    for (size_t i = 0; i < children.size(); ++i) {
        if (FindKeyBinding(children[i], event))
            return true;
    }
    return false;
}

void ForgetDialog(const eDialog* dialog)
{
    // The pointers are cleared without leave or focus events, since the dialog is going away and
    // must not be called again.
    if (g_capture == dialog)
        g_capture = nullptr;
    if (g_hover == dialog)
        g_hover = nullptr;
    if (g_focus == dialog)
        g_focus = nullptr;
    eModalDialogs::Instance().Forget(dialog);
    ForgetDispatching(dialog);
    DragNDrop::ForgetDialog(dialog);
}

void ResetFocus()
{
    g_capture = g_hover = g_focus = nullptr;
    // The default source goes too, so it has to be set again before a null request can find a
    // default focus.
    g_defaultFocus = nullptr;
}

} // namespace GUI
