// The game's main window as the engine sees it.
//
// One process-wide window with an active flag: set when the window gains the
// activation, cleared when it loses it. The task manager, the render task and
// the pump read the flag; while it is clear quants and frames stop. Headless,
// the window becomes active when it is shown. Main thread.
#pragma once

#include <cstdint>

namespace Device {

class eWindowMain
{
public:
    // Creates the window titled with the product name; fatal "Cannot create window".
    static void Create(const char* title);
    // Shows it, brings it to the foreground and gives it the focus.
    static void Activate();
    static void Destroy();

    static bool IsActive();
    static void SetActive(bool active);
    // The window's id (0 = none), stored in the single-instance guard.
    static uint32_t Handle();
};

// Releases the screen device, the input devices and the sound manager.
void ShutdownDevices();

} // namespace Device
