#include "game_ui/control/eActionKinds.h"

namespace Interface::Action {

eGeneric* CreateVehicleAction(const char*)
{
    return nullptr;
}

} // namespace Interface::Action
