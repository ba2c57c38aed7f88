// The device layer: the order in which the engine's devices come and go.
//
// Start-up creates the main window, the input system, the screen (graphics
// device and render device), then the mouse and the keyboard; shutdown
// releases the screen, the mouse, the keyboard and the input system, and at
// its very end message 1044 destroys the main window. ReleaseAll is the
// emergency path (a refused graphics card, a crash report): it lets the
// screen, the music streams, the sound device and the input go in that order
// so the desktop is left as it was. Main thread.
#pragma once

namespace Device {

// Engine start-up, steps 12 and 13: the main window, then the devices.
void CreateMainWindow();
void CreateDevices();
// Engine shutdown: the screen and the input; later CloseMainWindow as the last step.
void ReleaseScreenAndInput();
void CloseMainWindow();
// The emergency release.
void ReleaseAll();

} // namespace Device
