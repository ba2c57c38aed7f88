/*
 * Owns the main window and turns SDL's event queue into eWindowEvent values. InitWindowSystem
 * decides between display and headless, and g_headless then steers many of the other calls;
 * headless, the window is just an id and a shown flag. PollWindowEvent serves a raise request,
 * then injected events, then SDL's queue, and WaitWindowEvent repeats it between sleeps until an
 * event, a quit signal or the deadline. On the way, raw events go to the input layer and focus
 * changes switch its foreground state. The state has no lock, so calls belong on one thread.
 */
#include "platform/window/eWindow.h"

#include "platform/input/eInputDevice.h"
#include "platform/window/eHardwareCursor.h"
#include "platform/system/eClock.h"
#include "platform/system/eCrashHandler.h"
#include "platform/system/eDesktop.h"
#include "platform/system/eSignals.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace Platform {

namespace {
bool g_started = false;
// True until InitWindowSystem finds a display, so earlier callers get headless answers.
bool g_headless = true;
// Headless runs still read SDL's own event queue (events pushed into it).
bool g_headlessEvents = false;
SDL_Window* g_window = nullptr;
uint32_t g_windowId = 0;
bool g_headlessShown = false;
std::deque<eWindowEvent> g_injected;
bool g_gammaRecorded = false;
bool g_screenSaverInhibited = false;
uint16_t g_recordedGamma[3][256];

// Longest wait on the display between looks at the signal flags: SDL goes
// back to its wait when a signal interrupts it.
const int64_t kDisplaySliceNs = 1000 * 1000000LL;

// False means the event has no counterpart here; out is reset even then, so its old content is
// lost.
bool Translate(const SDL_Event& in, eWindowEvent& out)
{
    out = eWindowEvent();
    switch (in.type) {
    // The last window closing: a close request like the window's own.
    case SDL_QUIT: out.kind = eWindowEvent::Close; return true;
    case SDL_KEYMAPCHANGED: out.kind = eWindowEvent::KeymapChanged; return true;
    case SDL_WINDOWEVENT:
        // Closing the last window can bring an SDL_QUIT after this one, so one click may give two
        // Close events.
        if (in.window.event == SDL_WINDOWEVENT_CLOSE) {
            out.kind = eWindowEvent::Close;
            return true;
        }
        if (in.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            out.kind = eWindowEvent::Activated;
            return true;
        }
        if (in.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            out.kind = eWindowEvent::Deactivated;
            return true;
        }
        return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.kind = eWindowEvent::Key;
        out.scanCode = int(in.key.keysym.scancode);
        out.down = in.type == SDL_KEYDOWN;
        return true;
    case SDL_MOUSEMOTION:
        out.kind = eWindowEvent::MouseMove;
        out.x = in.motion.xrel;
        out.y = in.motion.yrel;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.kind = eWindowEvent::MouseButton;
        out.button = in.button.button;
        out.down = in.type == SDL_MOUSEBUTTONDOWN;
        out.x = in.button.x;
        out.y = in.button.y;
        return true;
    case SDL_MOUSEWHEEL:
        out.kind = eWindowEvent::MouseWheel;
        out.x = in.wheel.x;
        out.y = in.wheel.y;
        return true;
    default: return false;
    }
}

bool TakeInjected(eWindowEvent& event)
{
    if (g_injected.empty())
        return false;
    event = g_injected.front();
    g_injected.pop_front();
    return true;
}

bool ReadsSystemQueue()
{
    return !g_headless || g_headlessEvents;
}

// The input devices follow the main window's focus.
bool Taken(const eWindowEvent& event)
{
    if (event.kind == eWindowEvent::Activated)
        Input::SetForeground(true);
    else if (event.kind == eWindowEvent::Deactivated)
        Input::SetForeground(false);
    return true;
}

// Input events become device records as they are taken, and window messages too.
bool TakeSystemEvent(const SDL_Event& raw, eWindowEvent& event)
{
    // Input gets the raw event first, even one that Translate then drops.
    Input::HandleSystemEvent(raw);
    return Translate(raw, event) && Taken(event);
}

void HideForCrash()
{
    if (g_window)
        SDL_HideWindow(g_window);
}

void HandleRaiseRequest()
{
    if (TakeRaiseRequest())
        RaiseMainWindow();
}
} // namespace

bool InitWindowSystem()
{
    if (g_started)
        return true;
    g_headless = IsHeadless();
    // Comes before SDL starts its events, as SDL by default installs its own SIGINT and SIGTERM
    // handlers then.
    KeepQuitSignalsFromSDL();
    // A display that will not start turns the run headless instead of failing it, so callers see
    // true either way.
    if (!g_headless && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        g_headless = true;
    if (g_headless) {
        g_headlessEvents = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    }
    g_started = true;
    return true;
}

void ShutdownWindowSystem()
{
    if (!g_started)
        return;
    // The cursor and window go while SDL's video is still up, since quitting it would pull them
    // from under these calls.
    ReleaseHardwareCursor();
    DestroyMainWindow();
    if (!g_headless)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_screenSaverInhibited = false;
    if (g_headlessEvents)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    g_headlessEvents = false;
    ReleaseDesktopQuery();
    g_injected.clear();
    g_started = false;
    g_headless = true;
}

bool IsWindowSystemHeadless()
{
    return g_headless;
}

void InhibitScreenSaver(bool on)
{
    if (!g_headless) {
        if (on)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
    g_screenSaverInhibited = on;
}

bool IsScreenSaverInhibited()
{
    return g_screenSaverInhibited;
}

uint32_t CreateMainWindow(const char* title)
{
    InitWindowSystem();
    if (g_headless) {
        g_windowId = 1;
        g_headlessShown = false;
        return g_windowId;
    }
    SDL_DisplayMode mode{};
    int width = 1024, height = 768;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    }
    // The window's framebuffer can then be the graphics layer's back buffer
    // with its depth and stencil (the visual is chosen here, not with the context).
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // The window starts hidden until ActivateMainWindow shows it. When SDL fails, g_window is null
    // and the id returned is 0.
    g_window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                height, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    g_windowId = g_window ? SDL_GetWindowID(g_window) : 0;
    if (g_window)
        SetCrashWindowHider(&HideForCrash);
    return g_windowId;
}

void DestroyMainWindow()
{
    if (g_window) {
        // Cleared first, so HideForCrash is not called with g_window pointing to a destroyed
        // window.
        SetCrashWindowHider(nullptr);
        SDL_DestroyWindow(g_window);
    }
    g_window = nullptr;
    g_windowId = 0;
    g_headlessShown = false;
}

uint32_t MainWindowId()
{
    return g_windowId;
}

void* MainWindowNativeHandle()
{
    return g_window;
}

void ActivateMainWindow()
{
    if (g_headless) {
        // Stands in for the focus event a display would send, once per window: g_headlessShown
        // blocks a second one until the window is created or destroyed again.
        if (g_windowId != 0 && !g_headlessShown) {
            g_headlessShown = true;
            eWindowEvent activated;
            activated.kind = eWindowEvent::Activated;
            g_injected.push_back(activated);
        }
        return;
    }
    if (!g_window)
        return;
    SDL_ShowWindow(g_window);
    SDL_RaiseWindow(g_window);
}

void RaiseMainWindow()
{
    if (g_window)
        SDL_RaiseWindow(g_window);
}

void MinimizeMainWindow()
{
    if (g_window)
        SDL_MinimizeWindow(g_window);
}

bool IsMainWindowMinimized()
{
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_MINIMIZED) != 0;
}

void MainWindowClientSize(int& width, int& height)
{
    if (g_window) {
        SDL_GetWindowSize(g_window, &width, &height);
        return;
    }
    DesktopSize(width, height);
}

void DesktopSize(int& width, int& height)
{
    SDL_DisplayMode mode{};
    if (!g_headless && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        width = mode.w;
        height = mode.h;
        return;
    }
    const eDesktopMode desktop = QueryDesktopMode();
    width = desktop.width;
    height = desktop.height;
}

void PlaceMainWindow(int width, int height)
{
    if (!g_window)
        return;
    SDL_SetWindowPosition(g_window, 0, 0);
    SDL_SetWindowSize(g_window, width, height);
}

bool SetMainWindowGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue)
{
    if (g_window)
        return SDL_SetWindowGammaRamp(g_window, red, green, blue) == 0;
    // Without a window the ramps are kept for GetRecordedGammaRamp; each pointer must lead to 256
    // values, as 512 bytes are copied from each.
    const uint16_t* ramps[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        std::memcpy(g_recordedGamma[c], ramps[c], sizeof g_recordedGamma[c]);
    g_gammaRecorded = true;
    return true;
}

bool GetRecordedGammaRamp(uint16_t (&ramps)[3][256])
{
    if (g_gammaRecorded)
        std::memcpy(ramps, g_recordedGamma, sizeof ramps);
    return g_gammaRecorded;
}

void ClearRecordedGammaRamp()
{
    g_gammaRecorded = false;
}

std::string KeyboardLayoutName()
{
    // X11 and Wayland tell no layout name through SDL; the session's XKB setting names it.
    const char* layout = std::getenv("XKB_DEFAULT_LAYOUT");
    return layout ? layout : "";
}

bool PollWindowEvent(eWindowEvent& event)
{
    HandleRaiseRequest();
    // Injected events come before SDL's and skip Input::HandleSystemEvent, so an injected key
    // makes no device record here.
    if (TakeInjected(event))
        return Taken(event);
    if (!ReadsSystemQueue())
        return false;
    SDL_Event raw;
    // Goes on past events that Translate drops, so false means the queue is empty, not that the
    // next event was unknown.
    while (SDL_PollEvent(&raw)) {
        if (TakeSystemEvent(raw, event))
            return true;
    }
    return false;
}

bool WaitWindowEvent(eWindowEvent& event, int64_t timeoutNanoseconds)
{
    // A fixed deadline keeps the total time right however many slices or dropped events the loop
    // goes through.
    const int64_t deadline = timeoutNanoseconds < 0 ? -1 : MonotonicNanoseconds() + timeoutNanoseconds;
    for (;;) {
        // Also takes a pending raise request, which would otherwise make SleepUntilSignal below
        // return at once on every pass.
        if (PollWindowEvent(event))
            return true;
        // Checked after the poll, so waiting events are handed out before a quit ends the wait.
        // The request is only looked at, so later waits end early too until it is taken.
        if (QuitSignalled())
            return false;
        int64_t left = -1;
        if (deadline >= 0) {
            left = deadline - MonotonicNanoseconds();
            if (left <= 0)
                return false;
        }
        if (g_headless) {
            // No window events can come (what the program pushes into SDL's
            // queue itself was taken above): sleep the whole time; a quit or
            // raise signal ends it.
            SleepUntilSignal(left);
            continue;
        }
        // SDL sleeps on the display connection until an event or the time.
        const int64_t slice = left < 0 ? kDisplaySliceNs : std::min(left, kDisplaySliceNs);
        SDL_Event raw;
        // Rounded up, as 0 ms would make the loop spin: 1 ns gives 1 ms, 1500000 ns gives 2.
        const int ms = int((slice + 999999) / 1000000);
        // This call removes the event from SDL's queue, so it must be translated here; a dropped
        // one just starts the next pass.
        if (SDL_WaitEventTimeout(&raw, ms) && TakeSystemEvent(raw, event))
            return true;
    }
}

// Seen at the next poll; it does not wake a wait that is already sleeping.
void InjectWindowEvent(const eWindowEvent& event)
{
    g_injected.push_back(event);
}

void ClearInjectedEvents()
{
    g_injected.clear();
}

} // namespace Platform
