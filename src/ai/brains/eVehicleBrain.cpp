#include "ai/brains/eVehicleBrain.h"

namespace Actor {

namespace {
eBrainRegistration g_vehicle;
} // namespace

void RegisterVehicleBrain()
{
    RegisterBrain(g_vehicle, "vehicle", []() -> eBrain* { return new eVehicleBrain(); });
}

} // namespace Actor
