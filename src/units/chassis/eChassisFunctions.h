// Function objects of the chassis that mission scripts store and run later:
// "chassis/Gear" and "chassis/LinkState". The chassis declares both with
// DDA::Function inside its "chassis" section and performs them from the
// stored arguments. Registered once before the main loop.
#pragma once

#include "core/eTag.h"
#include "data/eDDAFunction.h"

namespace Actor {

// mode 1 forward, 2 backward, others keep the gear; speed in km/h, ignored
// when about 0.
class eFunctionGear : public DDA::eFunction
{
public:
    int mode = 0;
    float speed = 0.0f;
};

// brake releases the couplings of the named coupler and hides it; false
// arms and shows it again.
class eFunctionLinkState : public DDA::eFunction
{
public:
    eTag linkName;
    bool brake = false;
};

void RegisterChassisFunctions();

} // namespace Actor
