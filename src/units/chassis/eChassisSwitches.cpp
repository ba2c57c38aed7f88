/*
 * Defines two file-local float console variables, defaulting to 20 and 3, and registers both from
 * one function that start-up code can call.
 */
#include "units/chassis/eChassisSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Actor {

namespace {
Core::eConsoleVarFloat g_slowDownAcc("g_slowDownAcc", 20.0f);
Core::eConsoleVarFloat g_slowDownK("g_slowDownK", 3.0f);
} // namespace

void RegisterChassisSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{&g_slowDownAcc, &g_slowDownK})
        variable->Register();
}

} // namespace Actor
