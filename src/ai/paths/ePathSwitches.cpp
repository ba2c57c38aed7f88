/*
 * Defines the console variables for path, grid and cover settings and registers them by name when
 * RegisterPathSwitches is called.
 */
#include "ai/paths/ePathSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Pather {

namespace {
Core::eConsoleVarInt v_coverCache("v_coverCache", 0);
Core::eConsoleVarInt v_gridEntity("v_gridEntity", 0);
Core::eConsoleVarBool v_gridShadow("v_gridShadow", false);
Core::eConsoleVarInt v_gridView("v_gridView", 0);
Core::eConsoleVarBool v_path("v_path", false);
Core::eConsoleVarInt v_pathCollision("v_pathCollision", 0);
Core::eConsoleVarInt v_pathGrid("v_pathGrid", 0);
Core::eConsoleVarInt v_pathGridSize("v_pathGridSize", 10);
Core::eConsoleVarBool v_pathOffset("v_pathOffset", false);
Core::eConsoleVarInt v_pnet("v_pnet", 0);
Core::eConsoleVarFloat g_mpCoverThinOut("g_mpCoverThinOut", 2.0f);
} // namespace

void RegisterPathSwitches()
{
    // A variable missing from this list is not registered here, so extend it with each new
    // definition. The element type is spelled out because the variables have three different
    // classes and no common type could be deduced.
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &v_coverCache, &v_gridEntity, &v_gridShadow, &v_gridView, &v_path, &v_pathCollision, &v_pathGrid,
             &v_pathGridSize, &v_pathOffset, &v_pnet, &g_mpCoverThinOut})
        variable->Register();
}

} // namespace Pather
