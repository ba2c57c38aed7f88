// The settings of actor sensors, as engine start-up and the data reload
// reach them (the vision profiles load through Actor::Vision).
//
// Loaded with the game data and released before a reload. The sensor module
// owns what the settings hold; until it exists there is nothing to read, so
// these keep only the loaded state the sequences rely on. Main thread.
#pragma once

namespace Actor {

void LoadSensorSettings();
void ReleaseSensorSettings();
bool AreSensingSettingsLoaded();

} // namespace Actor
