#include "game_ui/control/eDefaultFocus.h"

#include "game_ui/dialogs/ePageGeneric.h"

namespace GameControl {

// The battle page hands the keys on to the player controller until the
// scene view is a dialog of its own.
eDialog* GetDefaultFocus()
{
    return ePageGeneric::LivePage();
}

} // namespace GameControl
