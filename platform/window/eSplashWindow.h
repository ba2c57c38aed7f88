// The splash window shown while the engine starts.
//
// A small centred window titled "Tarrine engine" whose title line carries the
// current start-up step. Headless there is none: Show answers 0 and the rest
// does nothing. Main thread (SDL windows live there).
#pragma once

#include <cstdint>

namespace Platform {

// The window's id, or 0 when there is no display or it could not be made.
uint32_t ShowSplashWindow();
void SetSplashText(const char* text);
// Handles the splash's pending window events (keeps it answering while start-up waits).
void PumpSplashWindow();
void CloseSplashWindow();
bool IsSplashWindowShown();

} // namespace Platform
