/*
 * Carries splash requests from any thread to the main thread through flags and a pixel copy, all
 * under g_lock. The request calls only store what is wanted; PumpSplashWindow then creates the
 * window, shows the waiting frame and destroys the window, in that order. A create, a frame and a
 * destroy that arrive between two pumps thus still run in sequence. Create, Show and Destroy take
 * no lock themselves and expect the pump to hold it.
 */
#include "platform/window/eSplashWindow.h"

#include "platform/window/eWindow.h"

#include <SDL.h>

#include <mutex>
#include <string>

namespace Platform {

namespace {
std::mutex g_lock;
bool g_createRequested = false;
bool g_destroyRequested = false;
// Stands for the newest frame only: one presented before the last was pumped replaces it.
bool g_frameWaiting = false;
bool g_shown = false;
uint32_t g_framesShown = 0;
std::string g_title;
std::vector<uint32_t> g_pixels;
int g_width = 0, g_height = 0;
SDL_Window* g_window = nullptr;

void Create()
{
    // Set even when headless or when SDL makes no window, so frames are still taken and counted.
    g_shown = true;
    if (IsWindowSystemHeadless())
        return;
    int width = 1024, height = 768;
    DesktopSize(width, height);
    // An accelerated window surface would make GL contexts of SDL's own current on this
    // thread and leave the game's device without its context once the splash goes.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    g_window = SDL_CreateWindow(g_title.c_str(), 0, 0, width, height,
                                SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
    if (g_window) {
        SDL_RaiseWindow(g_window);
        SDL_ShowCursor(SDL_DISABLE);
    }
}

void Show()
{
    ++g_framesShown;
    if (!g_window)
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(g_window);
    if (!surface)
        return;
    // The surface borrows g_pixels without copying; the lock held by the pump keeps a new frame
    // from replacing them meanwhile.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(g_pixels.data(), g_width, g_height, 32, g_width * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
    if (frame) {
        SDL_BlitScaled(frame, nullptr, surface, nullptr);
        SDL_FreeSurface(frame);
    }
    SDL_UpdateWindowSurface(g_window);
}

void Destroy()
{
    if (g_window) {
        SDL_DestroyWindow(g_window);
        SDL_ShowCursor(SDL_ENABLE);
    }
    g_window = nullptr;
    g_shown = false;
}
} // namespace

uint32_t RequestSplashWindow(const char* title)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_title = title ? title : "";
    g_createRequested = true;
    g_destroyRequested = false;
    return kSplashWindowId;
}

void PresentSplashPixels(const std::vector<uint32_t>& argb, int width, int height)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_pixels = argb;
    g_width = width;
    g_height = height;
    g_frameWaiting = true;
}

void RequestSplashDestroy()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_destroyRequested = true;
}

void PumpSplashWindow()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_createRequested) {
        g_createRequested = false;
        Create();
    }
    // A frame that comes before the window is requested stays waiting until the window is marked
    // shown.
    if (g_frameWaiting && g_shown) {
        g_frameWaiting = false;
        Show();
    }
    if (g_destroyRequested) {
        g_destroyRequested = false;
        g_frameWaiting = false;
        Destroy();
    }
    // Pumping moves the system's messages into SDL's queue and leaves them there for
    // PollWindowEvent.
    if (g_window)
        SDL_PumpEvents();
}

bool IsSplashWindowShown()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_shown;
}

bool IsSplashWindowMinimized()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_MINIMIZED) != 0;
}

uint32_t SplashFramesShown()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_framesShown;
}

} // namespace Platform
