/*
 * Defines three console variables, off or 0 by default and alive for the whole run;
 * RegisterDamageSwitches has to run before they answer by name.
 */
#include "units/damage/eDamageSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Damage {

namespace {
Core::eConsoleVarBool v_armor("v_armor", false);
Core::eConsoleVarInt v_damage("v_damage", 0);
Core::eConsoleVarBool dbg_piercing("dbg_piercing", false);
} // namespace

void RegisterDamageSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{&v_armor, &v_damage, &dbg_piercing})
        variable->Register();
}

} // namespace Damage
