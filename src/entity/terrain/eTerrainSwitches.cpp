/*
 * Defines the v_areaTerritory console variable, default 0, and registers it through a list that
 * can take further variables.
 */
#include "entity/terrain/eTerrainSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Terrain {

namespace {
Core::eConsoleVarInt v_areaTerritory("v_areaTerritory", 0);
} // namespace

void RegisterTerrainSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{&v_areaTerritory})
        variable->Register();
}

} // namespace Terrain
