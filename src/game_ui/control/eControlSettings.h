// The player controller's settings that come from the game options: camera
// scroll speed, the mouse wheel's direction, auto aiming (for vehicles only
// while auto aiming is on), the threat markers' flag, subtitles, hints, and
// how clicks select and act (RTS-style selection, action by left click).
//
// Read from the live options once the profiles are read and by the game options page when it
// applies; engine event 134 (the game options changed) reads them again, so
// any module that changes the options by hand can have them followed.
// Process-wide, not saved with a game (they are the player's, not the
// mission's). Main thread.
#pragma once

namespace GameControl {

struct eControlSettings
{
    float cameraScrollSpeed = 0.165f;
    bool invertMouseWheel = false;
    bool autoAiming = false;
    bool autoAimVehicle = false;
    bool threatMarkers = true;
    bool subtitles = true;
    bool rtsStyleSelection = false;
    bool actionByLeftClick = false;
    bool hints = true;
};

constexpr int kEventGameOptionsChanged = 134;
constexpr int kEventKeyBindingsChanged = 133;

eControlSettings& ControlSettings();
// The live options into the settings.
void ReadControlSettings();
// How many times 133 and 134 were heard since the listener was installed.
int KeyBindingChanges();
int GameOptionChanges();

// Subscribes the settings to 134 and the key map to 133 (reads nothing yet).
void InstallControlSettings();
void RemoveControlSettings();

} // namespace GameControl
