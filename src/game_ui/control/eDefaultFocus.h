// The game's answer to the GUI's default keyboard focus.
//
// When nothing else holds the keyboard focus it falls back to the scene
// view's focus target (the cut-scene controls while they are shown, else
// the view itself); null while no scene view exists. The start-up table
// installs it as the GUI's default focus source. Main thread.
#pragma once

class eDialog;

namespace GameControl {

eDialog* GetDefaultFocus();

} // namespace GameControl
