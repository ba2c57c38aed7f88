#include "platform/window/eSplashWindow.h"

#include "platform/window/eWindow.h"

#include <SDL.h>

#include <string>

namespace Platform {

namespace {
SDL_Window* g_splash = nullptr;
const char kTitle[] = "Tarrine engine";

void Paint()
{
    if (SDL_Surface* surface = SDL_GetWindowSurface(g_splash)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x20, 0x24, 0x1c));
        SDL_UpdateWindowSurface(g_splash);
    }
    SDL_PumpEvents();
}
} // namespace

uint32_t ShowSplashWindow()
{
    InitWindowSystem();
    if (IsWindowSystemHeadless() || g_splash)
        return g_splash ? SDL_GetWindowID(g_splash) : 0;
    g_splash = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 480, 240,
                                SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    if (!g_splash)
        return 0;
    Paint();
    return SDL_GetWindowID(g_splash);
}

void SetSplashText(const char* text)
{
    if (!g_splash)
        return;
    const std::string title = text && *text ? std::string(kTitle) + " - " + text : std::string(kTitle);
    SDL_SetWindowTitle(g_splash, title.c_str());
    Paint();
}

void PumpSplashWindow()
{
    if (g_splash)
        Paint();
}

void CloseSplashWindow()
{
    if (g_splash)
        SDL_DestroyWindow(g_splash);
    g_splash = nullptr;
}

bool IsSplashWindowShown()
{
    return g_splash != nullptr;
}

} // namespace Platform
