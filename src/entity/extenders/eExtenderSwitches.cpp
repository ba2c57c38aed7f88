/*
 * Registers the integer console variable v_mapPoints, default 0; a further switch also needs its
 * place in the loop's list.
 */
#include "entity/extenders/eExtenderSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Entity {

namespace {
Core::eConsoleVarInt v_mapPoints("v_mapPoints", 0);
} // namespace

void RegisterExtenderSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{&v_mapPoints})
        variable->Register();
}

} // namespace Entity
