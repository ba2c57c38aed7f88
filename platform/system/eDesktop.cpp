#include "platform/system/eDesktop.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {
int g_forcedHeadless = -1;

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

eDesktopMode QueryDesktopMode()
{
    eDesktopMode mode{1024, 768, 32};
    if (IsHeadless())
        return mode;
    const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return mode;
    SDL_DisplayMode current{};
    if (SDL_GetDesktopDisplayMode(0, &current) == 0) {
        mode.width = current.w;
        mode.height = current.h;
        mode.bitsPerPixel = int(SDL_BITSPERPIXEL(current.format));
        // SDL reports 24 for 32-bit X visuals; they are 32-bit desktops.
        if (mode.bitsPerPixel == 24)
            mode.bitsPerPixel = 32;
    }
    if (!started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return mode;
}

} // namespace Platform
