// The display the game runs on: headless detection and the desktop mode.
//
// Headless means no display server to talk to (no DISPLAY or WAYLAND_DISPLAY,
// or SDL_VIDEODRIVER names the dummy or offscreen driver); then windows, boxes
// and input take their headless forms. Main thread.
#pragma once

namespace Platform {

struct eDesktopMode
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

bool IsHeadless();
// Forces headless mode on or off (tests); call before any window exists.
void SetHeadless(bool headless);
void ResetHeadless();

// The primary display's current mode; headless reports 1024 x 768 at 32 bits,
// a desktop that always passes the start-up check. The display connection it
// opens is kept until ReleaseDesktopQuery (the window system's shutdown
// calls it), so the game never leaves the display between the check and its
// window.
eDesktopMode QueryDesktopMode();
void ReleaseDesktopQuery();

// Called before every SDL initialisation: SIGINT and SIGTERM stay the
// game's own (see eSignals.h).
void KeepQuitSignalsFromSDL();

} // namespace Platform
