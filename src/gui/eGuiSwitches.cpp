/*
 * Defines the dbg_checkWindow console variable, off by default, and registers it by name when
 * RegisterGuiSwitches is called.
 */
#include "gui/eGuiSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace GUI {

namespace {
Core::eConsoleVarBool dbg_checkWindow("dbg_checkWindow", false);
} // namespace

void RegisterGuiSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{&dbg_checkWindow})
        variable->Register();
}

} // namespace GUI
