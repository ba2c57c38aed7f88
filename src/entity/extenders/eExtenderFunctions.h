// Function objects of the entity extenders that mission scripts store and run
// later: the bone rotator's "bone_rotator/Watch" and the speaker's
// "speaker/Switch" with its argument "mode". The extenders declare them with
// DDA::Function inside the sections the names give and perform them; this
// file only makes the objects known by name. Registered once before the main
// loop.
#pragma once

#include "core/eTag.h"
#include "data/eDDAFunction.h"

namespace Entity {

class eFunctionWatch : public DDA::eFunction
{
public:
    enum eMode : int { ModeRadius = 0, ModeWaypoint = 1, ModeStop = 2 };
    int mode = ModeWaypoint;
    float radius = 0.0f; // metres
    eTag waypoint;
};

// "mode" (a choice that restructures the list), then "radius" in radius
// mode or "waypoint" in waypoint mode.
void DescribeWatchArguments(eFunctionWatch& watch);

// The speaker's "Switch": mode "off" (0) or "on" (1).
class eFunctionOn : public DDA::eFunction
{
public:
    enum eMode : int { ModeOff = 0, ModeOn = 1 };
    int mode = ModeOff;
};

// "mode" as a choice of "off" and "on".
void DescribeSwitchArguments(eFunctionOn& on);

void RegisterExtenderFunctions();

} // namespace Entity
