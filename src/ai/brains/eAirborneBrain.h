// The brain of aircraft (kind "airborne") and its root state ("airborne"):
// an aircraft flies its waypoint route and does nothing else of its own.
// Each finished waypoint move moves the zone point to the aircraft and asks
// for a rethink, so the next update takes the route's next move at once.
// Main thread, inside quants.
#pragma once

#include "units/eBrain.h"
#include "units/eBrainState.h"

namespace Actor {

class eAirborneBrain : public eBrain
{
public:
    ~eAirborneBrain() override = default;
    eBrain* CreateNew() const override { return new eAirborneBrain(); }
};

class eABS_Root : public eBrainState
{
public:
    static constexpr int32_t kNotifyWaypoint = 11;
    ~eABS_Root() override = default;
    void OnEvent(const eBrainEvent& event) override;
    void Update() override;
};

// The brain kind "airborne" and the root state "airborne".
void RegisterAirborneBrain();
void RegisterAirborneRoot();

} // namespace Actor
