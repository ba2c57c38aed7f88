#include "units/sensing/eSensingData.h"

#include "units/sensing/eActorSensor.h"

namespace Actor {

namespace {
bool g_sensorsLoaded = false;
} // namespace

// The detection rules come after the vision profiles.
void LoadSensorSettings()
{
    eSensor::LoadDetectRules();
    g_sensorsLoaded = true;
}

void ReleaseSensorSettings()
{
    eSensor::ClearDetectRules();
    g_sensorsLoaded = false;
}

bool AreSensingSettingsLoaded() { return g_sensorsLoaded; }

} // namespace Actor
