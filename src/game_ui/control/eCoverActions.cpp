#include "game_ui/control/eActionKinds.h"

namespace Interface::Action {

eGeneric* CreateCoverAction(const char*)
{
    return nullptr;
}

} // namespace Interface::Action
