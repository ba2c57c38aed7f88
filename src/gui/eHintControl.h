// What the dialogs and the desktop ask of the hint window.
//
// The hint window shows the hint text of the dialog under the pointer after
// a delay. It is not built yet: until it is, these calls have nothing to
// restart, cancel or refresh. Main thread.
#pragma once

class eDialog;

namespace GUI {

// The pointer came to rest on another dialog: the delay starts again.
void RestartHint();
// The hover changed: a shown hint goes.
void CancelHint();
// The dialog's hint text changed: a hint of it that is shown is shown anew.
void RefreshHint(eDialog* dialog);

} // namespace GUI
