// The game's answer to the GUI's default keyboard focus.
//
// When nothing else holds the keyboard focus it falls back to the cut-scene
// control dialog while that is shown, else to the scene view dialog. Neither
// is a dialog yet: the live battle page stands in and passes keys to the
// player controller. The start-up table installs it as the GUI's default
// focus source.
// Main thread.
#pragma once

class eDialog;

namespace GameControl {

eDialog* GetDefaultFocus();

} // namespace GameControl
