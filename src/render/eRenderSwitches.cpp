/*
 * Creates the renderer's file-local console variables and hands each to Register through a list of
 * base-class pointers, so the bool, float and int kinds share one loop. The loop registers only
 * what that list names, so a new variable needs an entry there too.
 */
#include "render/eRenderSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Render {

namespace {
Core::eConsoleVarBool r_lightEnableFake("r_lightEnableFake", false);
Core::eConsoleVarBool r_lightOff("r_lightOff", false);
Core::eConsoleVarFloat r_waterOpacityMax("r_waterOpacityMax", 1.0f);
Core::eConsoleVarFloat r_waterOpacityMin("r_waterOpacityMin", 0.8f);
Core::eConsoleVarInt v_lights("v_lights", 0);
Core::eConsoleVarInt v_shadowCasters("v_shadowCasters", 0);
Core::eConsoleVarBool dbg_matrixLoad("dbg_matrixLoad", false);
} // namespace

void RegisterRenderSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &r_lightEnableFake, &r_lightOff, &r_waterOpacityMax, &r_waterOpacityMin, &v_lights, &v_shadowCasters,
             &dbg_matrixLoad})
        variable->Register();
}

} // namespace Render
