/*
 * Defines one integer console variable with the default -1 and registers it through a list of
 * base-class pointers, which further variables can join.
 */
#include "entity/interaction/eInteractionSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Interaction {

namespace {
Core::eConsoleVarInt dbg_interactionBreakOnFlag("dbg_interactionBreakOnFlag", -1);
} // namespace

void RegisterInteractionSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{&dbg_interactionBreakOnFlag})
        variable->Register();
}

} // namespace Interaction
