/*
 * Keeps five console variables at file scope, three integers starting at 0 and two switches
 * starting at false, and registers them in one loop over their common base; a new variable must
 * join that list too.
 */
#include "units/weapons/eWeaponSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Units {

namespace {
Core::eConsoleVarInt v_aimPoint("v_aimPoint", 0);
Core::eConsoleVarInt v_aimZ("v_aimZ", 0);
Core::eConsoleVarBool v_grenadeMap("v_grenadeMap", false);
Core::eConsoleVarInt v_throwTrajectories("v_throwTrajectories", 0);
Core::eConsoleVarBool dbg_weaponSelection("dbg_weaponSelection", false);
} // namespace

void RegisterWeaponSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &v_aimPoint, &v_aimZ, &v_grenadeMap, &v_throwTrajectories, &dbg_weaponSelection})
        variable->Register();
}

} // namespace Units
