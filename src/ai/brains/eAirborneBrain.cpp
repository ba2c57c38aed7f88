/*
 * Flies a route one leg at a time: Update queues the next waypoint order with a notice behind it,
 * and that notice returns to OnEvent as code 11, which stores the zone point and, for a finished
 * leg, requests the update that queues the following one.
 */
#include "ai/brains/eAirborneBrain.h"

#include "units/eOrderComplex.h"

namespace Actor {

namespace {
eBrainRegistration g_airborne;
eBrainStateKind g_airborneRoot;
} // namespace

void eABS_Root::OnEvent(const eBrainEvent& event)
{
    switch (event.code) {
    case 1:
        name = "airborne";
        break;
    case kNotifyWaypoint:
        if (eBrain* brain = GetBrain()) {
            brain->StoreZonePoint();
            // Dropped before it finished: the route is not pressed on.
            if (event.param != 0)
                brain->flags |= eBrain::FlagUpdateRequested;
        }
        break;
    default:
        break;
    }
}

void eABS_Root::Update()
{
    eBrain* brain = GetBrain();
    // Cleared before the early returns, so a brain without a further waypoint does not keep
    // showing the last one's name.
    SetLabel(std::string(), false);
    if (!brain)
        return;
    eOrder* order = brain->NextWaypointOrder();
    if (!order)
        return;
    SetLabel(brain->WaypointDebugName(), true);
    eComplexOrder* sequence = NewBrainOrder();
    sequence->Push(order);
    sequence->Push(Order::eNotifyState::Create(this, kNotifyWaypoint));
}

void RegisterAirborneBrain()
{
    RegisterBrain(g_airborne, "airborne", []() -> eBrain* { return new eAirborneBrain(); });
}

void RegisterAirborneRoot()
{
    eBrainState::Register(g_airborneRoot, "airborne", []() -> eBrainState* { return new eABS_Root(); }, 0);
}

} // namespace Actor
