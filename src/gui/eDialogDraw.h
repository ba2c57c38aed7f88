// The debug switches of dialog drawing (the drawing itself is eDialog::Draw).
//
// v_dialogs outlines every drawn dialog by its mouse role: red the
// highlighted drop target, yellow draggable, green hit-testable, white
// neither. dbg_dialogBuffered outlines buffered dialogs in yellow and what
// is painted into a buffer in cyan. Both are read while drawing; main thread.
#pragma once

#include "core/eConsoleVar.h"

namespace GUI {

extern Core::eConsoleVarInt v_dialogs;
extern Core::eConsoleVarInt dbg_dialogBuffered;

} // namespace GUI
