/*
 * Makes two script functions known by name, each through an entry that pairs a creator with a
 * describer of its arguments. The creator refers back to its own entry, so the entries are named
 * objects of static lifetime. RegisterExtenderFunctions hands both to the DDA registry.
 */
#include "entity/extenders/eExtenderFunctions.h"

#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"

namespace Entity {

namespace {
// The entry with a null name ends the table, as no count is passed along with it.
const DDA::eEnumName kWatchModes[] = {{"radius", eFunctionWatch::ModeRadius},
                                      {"waypoint", eFunctionWatch::ModeWaypoint},
                                      {"stop", eFunctionWatch::ModeStop},
                                      {nullptr, 0}};

DDA::eFunctionEntry g_watch{"bone_rotator/Watch", [] { return DDA::CreateFunctionObject<eFunctionWatch>(g_watch); },
                            [](DDA::eFunction& f) { DescribeWatchArguments(static_cast<eFunctionWatch&>(f)); }};
const DDA::eEnumName kSwitchModes[] = {{"off", eFunctionOn::ModeOff}, {"on", eFunctionOn::ModeOn}, {nullptr, 0}};

DDA::eFunctionEntry g_switch{"speaker/Switch", [] { return DDA::CreateFunctionObject<eFunctionOn>(g_switch); },
                             [](DDA::eFunction& f) { DescribeSwitchArguments(static_cast<eFunctionOn&>(f)); }};
} // namespace

void DescribeWatchArguments(eFunctionWatch& watch)
{
    const DDA::eAttributes restructures(DDA::eAttributes::Restructures, true);
    DDA::PropertyEnumTable("mode", watch.mode, kWatchModes, &restructures);
    // The mode decides which argument follows, so it is described first; stop mode adds none.
    if (watch.mode == eFunctionWatch::ModeRadius)
        DDA::PropertyFloat("radius", watch.radius);
    else if (watch.mode == eFunctionWatch::ModeWaypoint)
        DDA::PropertyTag("waypoint", watch.waypoint);
}

void DescribeSwitchArguments(eFunctionOn& on)
{
    DDA::PropertyEnumTable("mode", on.mode, kSwitchModes, nullptr);
}

void RegisterExtenderFunctions()
{
    DDA::RegisterFunction(g_watch);
    DDA::RegisterFunction(g_switch);
}

} // namespace Entity
