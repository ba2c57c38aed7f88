/*
 * Turns platform window events and posted messages into the main window's own messages and acts on
 * them. PumpMessage takes one posted message or one platform event, Dispatch diverts quit and
 * close requests, and the rest go to SendMessage. OnMessage lets the base class act first, then
 * handles activation, the background timer and layout changes. The free functions forward to the
 * single window that MainWindow holds.
 */
#include "device/eWindowMain.h"

#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "core/eEngineThreads.h"
#include "core/eErrors.h"
#include "core/eMainLoop.h"
#include "core/eRegistry.h"
#include "data/eText.h"
#include "device/eDeviceInput.h"
#include "device/eDeviceSoundPlayback.h"
#include "io/eResourceName.h"
#include "platform/window/eWindow.h"
#include "scene/eSceneState.h"

namespace Device {

Core::eConsoleVarInt s_workInBackground("s_workInBackground", 0,
                                        "not 0: the game keeps running while its window is in the background");

namespace {
// 20,000,000 ns, the longest background wait while m_backgroundTimer is set.
const int64_t kBackgroundTimerNs = 20 * 1000000LL;
void PlayLanguageSound(const std::string& path)
{
    Sound::Play2D(path);
}
eWindowMain::SoundPlayer g_soundPlayer = &PlayLanguageSound;
} // namespace

void RegisterWindowVariables()
{
    s_workInBackground.Register();
}

eWindowMain& MainWindow()
{
    // Constructed on the first call, so callers need not care in which order the program's globals
    // are set up.
    static eWindowMain window;
    return window;
}

uint32_t GetMainWindow()
{
    return MainWindow().Handle();
}

void SetMainWindowActive(bool active)
{
    MainWindow().SetActive(active);
}

bool IsMainWindowActive()
{
    return MainWindow().IsActive();
}

void eWindowMain::SetLanguageSwitchSound(SoundPlayer player)
{
    g_soundPlayer = player ? player : &PlayLanguageSound;
}

void eWindowMain::Create()
{
    if (!Platform::InitWindowSystem())
        Core::RaiseFatalError("eDeviceWindow", __LINE__, "Cannot register window class");
    // A window created again must not start with messages or a timer left from the one before.
    ClearPosted();
    m_backgroundTimer = false;
    if (!CreatePlatformWindow())
        Core::RaiseFatalError("eDeviceWindow", __LINE__, "Cannot create window");
}

uint32_t eWindowMain::PlatformCreate()
{
    return Platform::CreateMainWindow(Lang::GetText("product_name"));
}

void eWindowMain::PlatformShow()
{
    Platform::ActivateMainWindow();
}

void eWindowMain::PlatformRaise()
{
    Platform::RaiseMainWindow();
}

void eWindowMain::PlatformDestroy()
{
    Platform::DestroyMainWindow();
}

void eWindowMain::PlatformClientSize(int& width, int& height)
{
    Platform::MainWindowClientSize(width, height);
}

void eWindowMain::PlatformPlace(int width, int height)
{
    Platform::PlaceMainWindow(width, height);
}

bool eWindowMain::OnMessage(const eMessage& message)
{
    // A fatal error's box may hand the activation back: the game must not resume under it.
    if (message.id == kActivateApp && message.wParam && Core::IsFatalErrorInProgress())
        return false;
    // When the base class reports the message as handled, none of the steps below run.
    if (eWindow::OnMessage(message))
        return true;
    switch (message.id) {
    case kActivateApp:
        if (message.wParam) {
            m_backgroundTimer = false;
        } else {
            // The variable is read only at this moment: changing it while the window is in the
            // background takes effect at the next deactivation.
            if (s_workInBackground.value != 0)
                m_backgroundTimer = true;
            Platform::MinimizeMainWindow();
        }
        // Keys held across an activation change would never see their release.
        Input::Keyboard().Reset();
        ::Input::FlushDevices();
        break;
    case kInputLanguageChange: {
        // The key's value is the path of the sound. A layout without a key of its own plays
        // nothing.
        eRegistryKey key("languageswitcher/" + Platform::KeyboardLayoutName());
        if (key.Exists() && g_soundPlayer) {
            std::string path = key.GetNode()->Value();
            IO::NormalizePath(path);
            g_soundPlayer(path);
        }
        break;
    }
    case kActivate:
        // Draws a frame at once instead of leaving it to the loop's next turn. On activation
        // kActivateApp has been dispatched just before this message.
        if (message.wParam && !Core::IsFatalErrorInProgress())
            Core::RenderFrameNow();
        break;
    default: break;
    }
    return false;
}

namespace {
// The engine event of a quit request (the console's "q" sends it too).
constexpr int32_t kEventQuitRequest = 1;
} // namespace

void SendQuitRequest()
{
    eEventMessage(kEventQuitRequest).Send();
}

// Neither a quit nor a close reaches SendMessage: a quit goes straight to the main loop, a close
// only sends the quit event.
void eWindowMain::Dispatch(const eMessage& message)
{
    if (message.id == kQuit) {
        Core::RequestQuit();
        return;
    }
    // Closing the window asks to quit like the console's "q": the exit runs in order.
    if (message.id == kClose) {
        SendQuitRequest();
        return;
    }
    SendMessage(message);
}

int eWindowMain::PumpMessage(int64_t maxWaitNanoseconds)
{
    // Two slots are enough: a platform event becomes at most two messages, a posted message or a
    // timer just one.
    eMessage messages[2];
    int count = 0;
    // While posted messages are waiting, the platform queue is not looked at in this call.
    if (TakePosted(messages[0], false, 0)) {
        count = 1;
    } else {
        Platform::eWindowEvent event;
        bool taken = false;
        bool timer = false;
        // A network game counts like an active window here, so the loop keeps turning in the
        // background.
        if (IsActive() || Scene::GetLifeState() == Scene::Loading || Core::IsNetworkGame()) {
            taken = maxWaitNanoseconds > 0 ? Platform::WaitWindowEvent(event, maxWaitNanoseconds)
                                           : Platform::PollWindowEvent(event);
        } else {
            // Without the background timer the wait has no time limit. With it, a wait that ends
            // with no event is taken as the timer's tick.
            taken = Platform::WaitWindowEvent(event, m_backgroundTimer ? kBackgroundTimerNs : -1);
            timer = !taken && m_backgroundTimer;
        }
        if (timer) {
            messages[count++] = {kTimer, 1, 0};
        } else if (taken) {
            switch (event.kind) {
            case Platform::eWindowEvent::Activated:
                // Activation tells the application first and the window second; deactivation runs
                // the other way round.
                messages[count++] = {kActivateApp, 1, 0};
                messages[count++] = {kActivate, 1, 0};
                break;
            case Platform::eWindowEvent::Deactivated:
                messages[count++] = {kActivate, 0, 0};
                messages[count++] = {kActivateApp, 0, 0};
                break;
            case Platform::eWindowEvent::Close: messages[count++] = {kClose, 0, 0}; break;
            case Platform::eWindowEvent::Quit: messages[count++] = {kQuit, 0, 0}; break;
            case Platform::eWindowEvent::KeymapChanged: messages[count++] = {kInputLanguageChange, 0, 0}; break;
            // No message is made, yet the devices are polled below and the call still returns 1.
            default: break; // input: the devices have it already
            }
        } else {
            return 0;
        }
    }
    ::Input::PollDevices();
    for (int i = 0; i < count; ++i)
        Dispatch(messages[i]);
    return 1;
}

} // namespace Device
