#include "units/sensing/eSensingData.h"

namespace Actor {

namespace {
bool g_sensorsLoaded = false;
} // namespace

void LoadSensorSettings() { g_sensorsLoaded = true; }
void ReleaseSensorSettings() { g_sensorsLoaded = false; }
bool AreSensingSettingsLoaded() { return g_sensorsLoaded; }

} // namespace Actor
