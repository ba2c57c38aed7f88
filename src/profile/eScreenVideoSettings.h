// What the screen reads of the live video options each time it sets a mode:
// "video/vertical_sync", "video/full_screen", "video/antialiasing" and, for
// type 1 only, "video/antialiasing_quality". Installed as the screen's video
// settings source. Main thread.
#pragma once

#include "device/eDeviceScreen.h"

namespace User {

bool ReadScreenVideoSettings(Device::eScreen::eVideoSettings& settings);

} // namespace User
