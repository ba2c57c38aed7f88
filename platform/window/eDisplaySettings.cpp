/*
 * Answers display mode changes from a mode list and remembers only the accepted refresh rate; no
 * call here touches the real display mode. A change is first recorded, then answered from the
 * scripted results while some are left, else by DisplayOffersMode. CurrentDisplayRefreshRate reads
 * the remembered rate and asks the desktop when it is 0.
 */
#include "platform/window/eDisplaySettings.h"

#include "platform/window/eWindow.h"

#include <SDL.h>

namespace Platform {

namespace {
std::deque<eDisplayChange> g_scripted;
std::deque<eDisplaySettings> g_changes;
uint32_t g_currentRefresh = 0; // 0: the desktop's

struct eModeSize
{
    uint32_t width, height;
};
const eModeSize kHeadlessModes[] = {{1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},  {1280, 960},
                                    {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200},
                                    {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}};

uint32_t DesktopRefreshRate()
{
    SDL_DisplayMode mode{};
    // SDL gives a rate of 0 when it does not know it, hence the 60 below.
    if (!IsWindowSystemHeadless() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        return uint32_t(mode.refresh_rate);
    return 60;
}
} // namespace

bool DisplayOffersMode(uint32_t width, uint32_t height, uint32_t frequency)
{
    if (IsWindowSystemHeadless()) {
        for (const eModeSize& size : kHeadlessModes)
            if (size.width == width && size.height == height)
                return frequency == 0 || frequency == 60;
        return false;
    }
    // SDL gives a negative count on failure, so the loop is skipped and no mode is offered.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        if (uint32_t(mode.w) == width && uint32_t(mode.h) == height &&
            (frequency == 0 || uint32_t(mode.refresh_rate) == frequency))
            return true;
    }
    return false;
}

eDisplayChange ChangeDisplaySettings(const eDisplaySettings* settings)
{
    // Recorded before the outcome is known, so refused changes are in the list too.
    g_changes.push_back(settings ? *settings : eDisplaySettings{0, 0, 0, 0});
    if (!g_scripted.empty()) {
        // One scripted result is used up per change; it stands even for a size the display lacks.
        const eDisplayChange result = g_scripted.front();
        g_scripted.pop_front();
        if (result == DisplayChanged)
            g_currentRefresh = settings ? settings->frequency : 0;
        return result;
    }
    if (!settings) {
        g_currentRefresh = 0;
        return DisplayChanged;
    }
    // Headless, 1280 x 720 at 75 is refused, while at 0 it is accepted and later reported as 60.
    if (!DisplayOffersMode(settings->width, settings->height, settings->frequency))
        return DisplayBadMode;
    g_currentRefresh = settings->frequency;
    return DisplayChanged;
}

uint32_t CurrentDisplayRefreshRate()
{
    return g_currentRefresh ? g_currentRefresh : DesktopRefreshRate();
}

void SetDisplayChangeResultsForTests(std::deque<eDisplayChange> results)
{
    g_scripted = std::move(results);
}

const std::deque<eDisplaySettings>& DisplayChangesForTests()
{
    return g_changes;
}

void ResetDisplaySettings()
{
    g_scripted.clear();
    g_changes.clear();
    g_currentRefresh = 0;
}

} // namespace Platform
