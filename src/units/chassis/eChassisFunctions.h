// Function objects of the chassis that mission scripts store and run later:
// "chassis/Gear" and "chassis/LinkState". The chassis declares both with
// DDA::Function inside its "chassis" section and performs them; this file
// only makes the objects known by name. Registered once before the main loop.
#pragma once

#include "data/eDDAFunction.h"

namespace Actor {

class eFunctionGear : public DDA::eFunction
{
};

class eFunctionLinkState : public DDA::eFunction
{
};

void RegisterChassisFunctions();

} // namespace Actor
