#include "game_ui/control/eActionKinds.h"

namespace Interface::Action {

eGeneric* CreateItemAction(const char*)
{
    return nullptr;
}

} // namespace Interface::Action
