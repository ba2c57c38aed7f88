/*
 * Registers the console variables gathered in one list; a further switch needs its own static and
 * its address there.
 */
#include "game_ui/frontend/eFrontEndSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace FrontEnd {

namespace {
Core::eConsoleVarBool s_showStartVideo("s_showStartVideo", true);
} // namespace

void RegisterFrontEndSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{&s_showStartVideo})
        variable->Register();
}

} // namespace FrontEnd
