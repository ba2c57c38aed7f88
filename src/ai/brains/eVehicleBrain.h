// "vehicle": the brain of a vehicle or gun. For now it runs the unit's
// order stack, its timed orders and its route and nothing else: no target
// search of its own, so a truck given orders in a mission drives them and
// a gun fires only where it is told.
// Main thread.
#pragma once

#include "units/eBrain.h"

namespace Actor {

class eVehicleBrain : public eBrain
{
public:
    eVehicleBrain() = default;
};

// "vehicle" into the brain registry (the registry's reset takes it out).
void RegisterVehicleBrain();

} // namespace Actor
