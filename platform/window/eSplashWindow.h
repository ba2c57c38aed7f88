// The platform side of the splash window.
//
// SDL windows live on the main thread, while the splash paints on a thread
// of its own: that thread requests the window, hands over each painted frame
// and requests its end, and the main thread carries the requests out in
// PumpSplashWindow (start-up calls it while it waits). The window is a
// borderless, always-on-top window covering the desktop. Headless the same
// requests keep a window record without a screen. Requests: any thread;
// PumpSplashWindow: main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace Platform {

// The splash window's id (fixed; the main window's are others).
constexpr uint32_t kSplashWindowId = 2;

uint32_t RequestSplashWindow(const char* title);
// The latest frame, 0xAARRGGBB rows top first, shown at the next pump.
void PresentSplashPixels(const std::vector<uint32_t>& argb, int width, int height);
void RequestSplashDestroy();
// Carries out the pending requests and keeps the window answering.
void PumpSplashWindow();
bool IsSplashWindowShown();
bool IsSplashWindowMinimized();
// Frames shown since start (tests).
uint32_t SplashFramesShown();

} // namespace Platform
