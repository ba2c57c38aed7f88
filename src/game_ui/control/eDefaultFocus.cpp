#include "game_ui/control/eDefaultFocus.h"

namespace GameControl {

eDialog* GetDefaultFocus()
{
    return nullptr;
}

} // namespace GameControl
