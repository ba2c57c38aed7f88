/*
 * Registers two script functions for extenders, Watch and Switch, each with a factory and a
 * describer of its arguments. The describers cast to the concrete type, which holds because each
 * entry's own factory makes that type.
 */
#include "entity/eExtenderFunctions.h"

#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"

namespace Entity {

namespace {
// The null name ends the table.
const DDA::eEnumName kWatchModes[] = {{"radius", eFunctionWatch::ModeRadius},
                                      {"waypoint", eFunctionWatch::ModeWaypoint},
                                      {"stop", eFunctionWatch::ModeStop},
                                      {nullptr, 0}};

DDA::eFunctionEntry g_watch{"bone_rotator/Watch", [] { return DDA::CreateFunctionObject<eFunctionWatch>(g_watch); },
                            [](DDA::eFunction& f) { DescribeWatchArguments(static_cast<eFunctionWatch&>(f)); }};
DDA::eFunctionEntry g_switch{"speaker/Switch", [] { return DDA::CreateFunctionObject<eFunctionSwitch>(g_switch); },
                             [](DDA::eFunction& f) { DDA::PropertyInt("mode", static_cast<eFunctionSwitch&>(f).mode); }};
} // namespace

void DescribeWatchArguments(eFunctionWatch& watch)
{
    const DDA::eAttributes restructures(DDA::eAttributes::Restructures, true);
    // The mode is described first because its value picks the argument that follows: a radius, a
    // waypoint, or nothing for stop. That is also why it carries the Restructures attribute.
    DDA::PropertyEnumTable("mode", watch.mode, kWatchModes, &restructures);
    if (watch.mode == eFunctionWatch::ModeRadius)
        DDA::PropertyFloat("radius", watch.radius);
    else if (watch.mode == eFunctionWatch::ModeWaypoint)
        DDA::PropertyTag("waypoint", watch.waypoint);
}

void RegisterExtenderFunctions()
{
    DDA::RegisterFunction(g_watch);
    DDA::RegisterFunction(g_switch);
}

} // namespace Entity
