/*
 * Holds the sensing console variables as file-level objects and enters them all by name in one
 * pass.
 */
#include "units/sensing/eSensingSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Visibility {

namespace {
Core::eConsoleVarInt v_fogVisor("v_fogVisor", 0);
Core::eConsoleVarInt v_visor("v_visor", 0);
Core::eConsoleVarInt v_visorInfo("v_visorInfo", 0);
Core::eConsoleVarBool v_sensorBasic("v_sensorBasic", false);
Core::eConsoleVarBool v_sensorCategory("v_sensorCategory", false);
Core::eConsoleVarInt v_sensorSuspect("v_sensorSuspect", 0);
Core::eConsoleVarBool dbg_fog("dbg_fog", false);
Core::eConsoleVarFloat g_revealTimeHuman("g_revealTimeHuman", 2.0f);
Core::eConsoleVarFloat g_revealTimeVehicle("g_revealTimeVehicle", 5.0f);
} // namespace

void RegisterSensingSwitches()
{
    // Base pointers let one loop take the int, bool and float variables; one defined above but
    // left out here would not be registered by this function.
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &v_fogVisor, &v_visor, &v_visorInfo, &v_sensorBasic, &v_sensorCategory, &v_sensorSuspect, &dbg_fog,
             &g_revealTimeHuman, &g_revealTimeVehicle})
        variable->Register();
}

} // namespace Visibility
