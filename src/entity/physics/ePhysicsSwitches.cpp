/*
 * Defines three console variables, zero or false by default, and registers them in one loop
 * through their common base; a further variable must join that list.
 */
#include "entity/physics/ePhysicsSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Physics {

namespace {
Core::eConsoleVarInt v_bodyContacts("v_bodyContacts", 0);
Core::eConsoleVarInt v_bodyParticles("v_bodyParticles", 0);
Core::eConsoleVarBool v_props("v_props", false);
} // namespace

void RegisterPhysicsSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &v_bodyContacts, &v_bodyParticles, &v_props})
        variable->Register();
}

} // namespace Physics
