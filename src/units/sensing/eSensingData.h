// The settings of actor vision and actor sensors, as engine start-up and the
// data reload reach them.
//
// Loaded with the game data and released before a reload. The sensing module
// owns what the settings hold; until it exists there is nothing to read, so
// these keep only the loaded state the sequences rely on. Main thread.
#pragma once

namespace Actor {

void LoadVisionSettings();
void ReleaseVisionSettings();
void LoadSensorSettings();
void ReleaseSensorSettings();
bool AreSensingSettingsLoaded();

} // namespace Actor
