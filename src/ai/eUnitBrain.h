// The brain every soldier has until the behaviour modules come: it queues
// and runs the orders its actor takes, one single order at a time, keeps
// the flags, settings and squad pointer of the brain base and resets by
// mask. Registered by the brain type "human". Main thread, inside quants.
#pragma once

#include "units/eActorParts.h"

namespace Actor {

class eUnitBrain : public eBrain
{
public:
    eBrain* Clone() const override;
};

void RegisterBrainKinds();
void ReleaseBrainKinds();

} // namespace Actor
