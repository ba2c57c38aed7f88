#include "units/sensing/eSensingData.h"

namespace Actor {

namespace {
bool g_visionLoaded = false;
bool g_sensorsLoaded = false;
} // namespace

void LoadVisionSettings() { g_visionLoaded = true; }
void ReleaseVisionSettings() { g_visionLoaded = false; }
void LoadSensorSettings() { g_sensorsLoaded = true; }
void ReleaseSensorSettings() { g_sensorsLoaded = false; }
bool AreSensingSettingsLoaded() { return g_visionLoaded && g_sensorsLoaded; }

} // namespace Actor
