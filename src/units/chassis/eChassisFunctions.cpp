/*
 * Registers the two stored script functions of the chassis with DDA. An entry pairs a script name
 * with a creator and with a describer that binds the argument fields, under the same property
 * names the railway chassis uses for a direct call.
 */
#include "units/chassis/eChassisFunctions.h"

#include "data/eDDABinders.h"

namespace Actor {

namespace {
// The creator lambda may name the entry it helps initialise because g_gear has static storage and
// is read when the lambda runs.
DDA::eFunctionEntry g_gear{"chassis/Gear", [] { return DDA::CreateFunctionObject<eFunctionGear>(g_gear); },
                           [](DDA::eFunction& object) {
                               eFunctionGear& gear = static_cast<eFunctionGear&>(object);
                               DDA::PropertyInt("mode", gear.mode);
                               DDA::PropertyFloat("speed", gear.speed);
                           }};
DDA::eFunctionEntry g_linkState{"chassis/LinkState",
                                [] { return DDA::CreateFunctionObject<eFunctionLinkState>(g_linkState); },
                                [](DDA::eFunction& object) {
                                    eFunctionLinkState& state = static_cast<eFunctionLinkState&>(object);
                                    DDA::PropertyTag("linkName", state.linkName);
                                    DDA::PropertyBool("brake", state.brake);
                                }};
} // namespace

void RegisterChassisFunctions()
{
    DDA::RegisterFunction(g_gear);
    DDA::RegisterFunction(g_linkState);
}

} // namespace Actor
