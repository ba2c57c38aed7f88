/*
 * Defines the debug overlay variables with their start values and registers them by name. They
 * have static storage, so the references and pointers handed out stay valid while the program
 * runs. RegisterBrainSwitches has to run before a name can be set through the console.
 */
#include "ai/brains/eBrainSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Actor {

namespace {
Core::eConsoleVarInt v_aiAccess("v_aiAccess", 0);
Core::eConsoleVarBool v_aiAttackers("v_aiAttackers", false);
Core::eConsoleVarInt v_aiAttackRate("v_aiAttackRate", 0);
Core::eConsoleVarInt v_airAttack("v_airAttack", 0);
Core::eConsoleVarInt v_aiRecon("v_aiRecon", -1);
Core::eConsoleVarInt v_aiRetreat("v_aiRetreat", 0);
Core::eConsoleVarInt v_holdback("v_holdback", 0);
Core::eConsoleVarBool v_squad("v_squad", false);
Core::eConsoleVarBool v_squadNames("v_squadNames", false);
Core::eConsoleVarInt v_locatorZone("v_locatorZone", 0);
Core::eConsoleVarInt v_capturePoints("v_capturePoints", 0);
// Marks every place the attack-position search tests.
Core::eConsoleVarInt v_locatorPoint("v_locatorPoint", 0);
} // namespace

Core::eConsoleVarInt& LocatorPointView()
{
    return v_locatorPoint;
}

void RegisterBrainSwitches()
{
    // A variable missing from this list still works in code at its default but is never
    // registered.
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &v_aiAccess, &v_aiAttackers, &v_aiAttackRate, &v_airAttack, &v_aiRecon, &v_aiRetreat, &v_holdback,
             &v_squad, &v_squadNames, &v_locatorZone, &v_capturePoints, &v_locatorPoint})
        variable->Register();
}

} // namespace Actor
