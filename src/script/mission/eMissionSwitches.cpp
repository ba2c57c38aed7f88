/*
 * Registers the console variable "v_mineFields", which starts at 0, from a list that further
 * variables can join.
 */
#include "script/mission/eMissionSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Helper {

namespace {
Core::eConsoleVarInt v_mineFields("v_mineFields", 0);
} // namespace

void RegisterMissionSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{&v_mineFields})
        variable->Register();
}

} // namespace Helper
