#include "game_ui/eDefaultFocus.h"

namespace GameControl {

eDialog* GetDefaultFocus()
{
    return nullptr;
}

} // namespace GameControl
