#include "platform/system/eDesktop.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {
int g_forcedHeadless = -1;
// The display connection QueryDesktopMode opened and keeps.
bool g_videoHeld = false;

bool DetectHeadless()
{
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        if (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)
            return true;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(x11 && *x11) && !(wayland && *wayland);
}
} // namespace

bool IsHeadless()
{
    return g_forcedHeadless >= 0 ? g_forcedHeadless == 1 : DetectHeadless();
}

void SetHeadless(bool headless)
{
    g_forcedHeadless = headless ? 1 : 0;
}

void ResetHeadless()
{
    g_forcedHeadless = -1;
}

void KeepQuitSignalsFromSDL()
{
    // Overrides an environment setting too: a SIGTERM that SDL took would
    // become a window-close request, and the game refuses those.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
}

eDesktopMode QueryDesktopMode()
{
    eDesktopMode mode{1024, 768, 32};
    if (IsHeadless())
        return mode;
    KeepQuitSignalsFromSDL();
    // The connection made here stays until the window system's end: a bare X
    // server whose last client leaves resets itself, and the window's own
    // connection would then race that reset (and lose to it under load).
    if (!g_videoHeld && SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return mode;
        g_videoHeld = true;
    }
    SDL_DisplayMode current{};
    if (SDL_GetDesktopDisplayMode(0, &current) == 0) {
        mode.width = current.w;
        mode.height = current.h;
        mode.bitsPerPixel = int(SDL_BITSPERPIXEL(current.format));
        // SDL reports 24 for 32-bit X visuals; they are 32-bit desktops.
        if (mode.bitsPerPixel == 24)
            mode.bitsPerPixel = 32;
    }
    return mode;
}

void ReleaseDesktopQuery()
{
    if (!g_videoHeld)
        return;
    g_videoHeld = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace Platform
