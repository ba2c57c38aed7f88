// The GUI-wide mouse capture, hover and keyboard focus, the dialog that owns
// input, and focus navigation.
//
// Each value is one dialog or none; Detach clears whichever points at the
// dialog being destroyed, and hiding or disabling a dialog drops its capture
// and focus. Capture changes post a hover refresh. Setting the hover sends
// the old hover a leave event and then the new one an enter event; setting
// the focus calls OnFocusChanged on the old and then the new focus and sends
// engine event 106. The focus may not leave the top modal dialog unless the
// console is enabled; a dialog that is disabled, not focusable or not under
// the desktop gets no focus; none falls back to the game's default focus
// dialog when no modal dialog is open. The log lines of focus changes need
// dbg_keyboardFocus. Main thread.
#pragma once

#include "core/eConsoleVar.h"

#include <vector>

class eDialog;

namespace Device::Input {
struct eEvent;
}

namespace GUI {

extern Core::eConsoleVarInt dbg_keyboardFocus;

eDialog* GetMouseCapture();
void SetMouseCapture(eDialog* dialog);
// Only when the dialog holds the capture.
void ReleaseMouseCapture(eDialog* dialog);

eDialog* GetHoverDialog();
void SetHoverDialog(eDialog* dialog);

eDialog* GetKeyboardFocus();
void SetKeyboardFocus(eDialog* dialog);
// Whether SetKeyboardFocus would give the dialog the focus now (a refused
// dialog leaves nobody focused): callers that give a remembered focus back
// ask first.
bool CanTakeFocus(eDialog* dialog);

// The game's dialog that takes the focus when nothing else holds it; the
// game control installs it, null until a scene view dialog exists.
using DefaultFocusSource = eDialog* (*)();
void SetDefaultFocusSource(DefaultFocusSource source);
eDialog* GetDefaultFocus();

// Flags: 1 the enabled console first, 2 the desktop last, 4 the nearest
// dialog box of the focus; the top modal dialog in between.
eDialog* GetTopDialog(int flags);
// The desktop's child "console" while it is enabled.
eDialog* GetConsole();

// Bit 0 backward, bit 1 only the buttons of the focused row; false when
// there was nothing to move to.
bool MoveFocus(int mode);
// Keeps a focus inside the dialog, else focuses its first focusable dialog.
eDialog* FocusFirst(eDialog* dialog);

// The focusable dialogs under a root in reading order (top to bottom, then
// left to right); nested dialog boxes are scopes of their own.
class eFocusOrder
{
public:
    eFocusOrder(eDialog* root, bool buttonsOnly);

    const std::vector<eDialog*>& Dialogs() const { return m_dialogs; }
    // The focus's index, or the size when the focus is not in the list.
    size_t Current() const { return m_current; }

private:
    void Collect(eDialog* dialog, bool buttonsOnly);

    std::vector<eDialog*> m_dialogs;
    size_t m_current = 0;
};

// The key bindings of a dialog and of its enabled descendants, depth first;
// true when one fired.
bool FindKeyBinding(eDialog* root, const Device::Input::eEvent& event);

// A dialog being deleted: the capture, hover, focus, modal stack, dispatch
// stack and drag let go of it.
void ForgetDialog(const eDialog* dialog);
// Capture, hover and focus none, the default focus source gone (tests).
void ResetFocus();

} // namespace GUI
