#include "game_ui/control/eActionKinds.h"

namespace Interface::Action {

eGeneric* CreateMineAction(const char*)
{
    return nullptr;
}

} // namespace Interface::Action
