/*
 * Defines a single boolean console variable, off by default, that becomes known by name once
 * RegisterHumanSwitches has run.
 */
#include "ai/humans/eHumanSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Human {

namespace {
Core::eConsoleVarBool v_headAltitude("v_headAltitude", false);
} // namespace

void RegisterHumanSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{&v_headAltitude})
        variable->Register();
}

} // namespace Human
