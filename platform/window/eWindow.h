// The main window and its message queue over SDL2, or headless.
//
// Headless (no display, see eDesktop.h) there is no real window: the same
// calls work on a window record with id 1, it becomes active when shown, and
// events come from InjectWindowEvent and from SDL's own queue (what is pushed
// into it). Every SDL key and mouse event taken also reaches the input devices
// (platform/input), and activation changes give them the focus or take it
// away. Waits end early on a quit signal
// (SIGINT/SIGTERM) so the main loop can leave in order: headless at once, on a
// display within a second; a request from a second start to bring the window
// forward is handled inside the waits. Main thread.
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

struct eWindowEvent
{
    // Close: the window manager asks the window to close (the close button,
    // Alt+F4); KeymapChanged: the keyboard layout changed.
    enum eKind { None, Quit, Activated, Deactivated, Key, MouseMove, MouseButton, MouseWheel, Close, KeymapChanged };
    eKind kind = None;
    int scanCode = 0; // SDL scan code of a key
    bool down = false;
    int x = 0, y = 0; // mouse position, or motion and wheel deltas
    int button = 0;
};

bool InitWindowSystem();
void ShutdownWindowSystem();
bool IsWindowSystemHeadless();

// A borderless window covering the desktop; returns its id, 0 on failure.
uint32_t CreateMainWindow(const char* title);
void DestroyMainWindow();
uint32_t MainWindowId();
// The SDL window the graphics layer draws into (created with OpenGL); null headless.
void* MainWindowNativeHandle();
// Shows it, brings it forward and gives it the focus.
void ActivateMainWindow();
void RaiseMainWindow();
void MinimizeMainWindow();
bool IsMainWindowMinimized();
// Size of the window's client area, and of the desktop (headless: 1024 x 768).
void MainWindowClientSize(int& width, int& height);
void DesktopSize(int& width, int& height);
// Moves the window to (0, 0) and gives it this size.
void PlaceMainWindow(int width, int height);
// The display's gamma ramps (red, green, blue; 256 entries each) through the
// main window. Without a window (headless) the ramps are only recorded;
// false when the system refused them.
bool SetMainWindowGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue);
// The ramps last recorded without a window; false when none was.
bool GetRecordedGammaRamp(uint16_t (&ramps)[3][256]);
void ClearRecordedGammaRamp();
// Keeps the display's screen saver and power saving from starting (on) or
// lets them start again (off); headless only recorded.
void InhibitScreenSaver(bool on);
bool IsScreenSaverInhibited();
// A name of the current keyboard layout (the X keyboard layout, empty when unknown).
std::string KeyboardLayoutName();

// Takes one event without waiting.
bool PollWindowEvent(eWindowEvent& event);
// Waits for one event at most timeout nanoseconds (negative: until one
// arrives); false on time-out or a quit signal. The thread sleeps meanwhile:
// on the display connection, or headless, where no window event can come,
// without waking before the time is up.
bool WaitWindowEvent(eWindowEvent& event, int64_t timeoutNanoseconds);

// Headless input and tests: queued before the system's own events.
void InjectWindowEvent(const eWindowEvent& event);
void ClearInjectedEvents();

} // namespace Platform
