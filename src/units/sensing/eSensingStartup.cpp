/*
 * Starts the parts of sensing in a fixed order and takes them down in reverse; the line-of-sight
 * registration has no counterpart in the release.
 */
#include "units/sensing/eSensingStartup.h"

#include "units/sensing/eActorSensor.h"
#include "units/sensing/eActorUnmasking.h"
#include "units/sensing/eActorVisor.h"
#include "units/weapons/eLineOfSight.h"

namespace Visibility {

void RegisterSensingModule()
{
    Actor::Unmask::RegisterKeywords();
    Actor::RegisterSensorKeywords();
    Actor::InstallVisorPlacement();
    Actor::RegisterLineOfSight();
}

void ReleaseSensingModule()
{
    Actor::RemoveVisorPlacement();
    Actor::ReleaseSensorKeywords();
    Actor::Unmask::ReleaseKeywords();
}

} // namespace Visibility
