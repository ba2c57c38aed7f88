// The main window's messages: activation, the background timer, layout sounds, close and destroy.
#include "core/eConsoleVar.h"
#include "core/eEngineThreads.h"
#include "core/eMainLoop.h"
#include "core/eRegistry.h"
#include "device/eDeviceInput.h"
#include "device/eDevices.h"
#include "device/eWindowMain.h"
#include "platform/input/eInputDevice.h"
#include "platform/system/eClock.h"
#include "platform/system/eDesktop.h"
#include "platform/system/eSignals.h"
#include "platform/window/eWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using Platform::eWindowEvent;

namespace {
// Paths handed to the language switch callback, in call order. It outlives the fixture object, so
// SetUp empties it before each test.
std::vector<std::string> g_sounds;
int g_frames = 0;

eWindowEvent Event(eWindowEvent::eKind kind)
{
    eWindowEvent event;
    event.kind = kind;
    return event;
}

// Nearly everything these tests touch is process-wide: the window, devices, signal flags, console
// variables, registry and environment. SetUp therefore clears what it depends on, and TearDown
// undoes what a test may have installed.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before Create(), so the window is made in headless mode; TearDown leaves that mode
        // only after CloseMainWindow().
        Platform::SetHeadless(true);
        Platform::ResetSignalFlags();
        Core::ClearQuitRequest();
        Platform::Input::ResetInputState();
        Device::Input::ResetDevices();
        g_sounds.clear();
        g_frames = 0;
        Device::MainWindow().Create();
        Device::CreateDirectInput();
        Device::Input::InitDevices();
    }
    void TearDown() override
    {
        Device::ReleaseAll();
        Device::CloseMainWindow();
        Device::Input::ResetDevices();
        Platform::Input::ResetInputState();
        Device::eWindowMain::SetLanguageSwitchSound(nullptr);
        // Assigning a default-constructed object drops the callbacks that the activation test
        // installs.
        Core::EngineTaskServices() = Core::eEngineTaskServices();
        Core::eConsoleVar::ResetValues();
        eRegistry::Reset();
        // The environment belongs to the whole process, and the layout test ends with "fr" still
        // set.
        unsetenv("XKB_DEFAULT_LAYOUT");
        Platform::ResetSignalFlags();
        Platform::ResetHeadless();
        Core::ClearQuitRequest();
    }
    static Device::eWindowMain& window() { return Device::MainWindow(); }
};
} // namespace

TEST_F(MainWindow, TheCloseRequestIsRefused)
{
    Platform::InjectWindowEvent(Event(eWindowEvent::Close));
    // A result of 1 tells the loop to carry on. The Close event has been handled here, yet no quit
    // is requested and the window keeps its id.
    EXPECT_EQ(window().PumpMessage(), 1);
    EXPECT_FALSE(Core::IsQuitRequested());
    EXPECT_NE(Device::GetMainWindow(), 0u);
}

TEST_F(MainWindow, MessageTenFortyFourDestroysTheWindowAndQuits)
{
    EXPECT_EQ(Device::GetMainWindow(), 1u);
    // SendMessage acts at once: both window ids read 0 on its return. The quit request is a
    // separate step that waits for the next pump, so the order of these checks matters.
    EXPECT_EQ(window().SendMessage({Device::kDestroySelf, 0, 0}), 1);
    EXPECT_EQ(Device::GetMainWindow(), 0u);
    EXPECT_EQ(Platform::MainWindowId(), 0u);
    EXPECT_FALSE(Core::IsQuitRequested());
    EXPECT_EQ(window().PumpMessage(), 1); // the quit message its destruction posted
    EXPECT_TRUE(Core::IsQuitRequested());
}

TEST_F(MainWindow, InTheBackgroundTheTimerKeepsTheLoopTurningOnlyWhenAskedTo)
{
    // Set before the Deactivated event, because the pump that handles that event is where the
    // timer is expected to start.
    Device::s_workInBackground.value = 1;
    window().Activate(); // shown, as start-up leaves it
    EXPECT_EQ(window().PumpMessage(), 1);
    ASSERT_TRUE(window().IsActive());
    Platform::InjectWindowEvent(Event(eWindowEvent::Deactivated));
    EXPECT_EQ(window().PumpMessage(), 1);
    EXPECT_FALSE(window().IsActive());
    EXPECT_TRUE(window().IsBackgroundTimerSet());
    // The lower bound of 15 ms shows that the pump really slept instead of spinning. The upper
    // bound of one second is loose enough for a busy machine.
    const int64_t start = Platform::MonotonicNanoseconds();
    EXPECT_EQ(window().PumpMessage(), 1); // woken by the timer, no event needed
    const int64_t waited = Platform::MonotonicNanoseconds() - start;
    EXPECT_GE(waited, 15 * 1000000LL);
    EXPECT_LT(waited, 1000 * 1000000LL);

    Platform::InjectWindowEvent(Event(eWindowEvent::Activated));
    EXPECT_EQ(window().PumpMessage(), 1);
    EXPECT_TRUE(window().IsActive());
    EXPECT_FALSE(window().IsBackgroundTimerSet());

    // Changed while the window is active and the timer is off, so the next deactivation is judged
    // by the new value alone.
    Device::s_workInBackground.value = 0;
    Platform::InjectWindowEvent(Event(eWindowEvent::Deactivated));
    window().PumpMessage();
    EXPECT_FALSE(window().IsBackgroundTimerSet());
    // Raised before the pump: with no timer and no event queued, the call would otherwise have
    // nothing to wake it and the test would hang. The 0 tells the loop to stop.
    Platform::SignalQuitForTests();
    EXPECT_EQ(window().PumpMessage(), 0); // it sleeps until a message (or the quit signal)
}

TEST_F(MainWindow, ALayoutChangePlaysTheSoundItsKeyNames)
{
    Device::eWindowMain::SetLanguageSwitchSound([](const std::string& path) { g_sounds.push_back(path); });
    // The last part of the key is the layout's name. The stored path has backslashes and capitals,
    // while the callback is expected to receive it in lower case with forward slashes.
    eRegistryKey("languageswitcher/de").SetValue("\\Sound\\Interface\\Deutsch.WAV");
    // The layout must be in place before the event is pumped, since the event itself carries no
    // layout name.
    setenv("XKB_DEFAULT_LAYOUT", "de", 1);
    Platform::InjectWindowEvent(Event(eWindowEvent::KeymapChanged));
    window().PumpMessage();
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"/sound/interface/deutsch.wav"}));

    setenv("XKB_DEFAULT_LAYOUT", "fr", 1); // no key: nothing plays
    Platform::InjectWindowEvent(Event(eWindowEvent::KeymapChanged));
    window().PumpMessage();
    EXPECT_EQ(g_sounds.size(), 1u);
}

TEST_F(MainWindow, ActivationDrawsAFrameOnlyWithADesktop)
{
    Core::eEngineTaskServices& services = Core::EngineTaskServices();
    // The reference reaches the live services, so the hook takes effect at once. With hasDesktop
    // still at its default the first activation leaves the count at 0; once it answers true, the
    // second brings it to 1, even without a deactivation in between.
    services.prepareScreen = [] { ++g_frames; };
    Platform::InjectWindowEvent(Event(eWindowEvent::Activated));
    window().PumpMessage();
    EXPECT_EQ(g_frames, 0);
    services.hasDesktop = [] { return true; };
    Platform::InjectWindowEvent(Event(eWindowEvent::Activated));
    window().PumpMessage();
    EXPECT_EQ(g_frames, 1);
}
