/*
 * Drives the main window's message pump without a display, by injecting window events and key
 * presses and checking what one call of PumpMessage does with them. A call returns 1 when it took
 * a message and 0 when it did not; taking one polls the input devices first, and their events end
 * up in a list the tests read. The fixture creates the window, then the input devices, then hooks
 * in that list, and puts the process-wide state back afterwards. Several tests time the call,
 * because an idle pump sleeps until a message, a timer, the next task or a quit signal ends the
 * wait.
 */
#include "core/eConsoleVar.h"
#include "core/eEngineThreads.h"
#include "core/eEventable.h"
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
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

using Platform::eWindowEvent;

namespace {
// These are globals because the delivery hook is a plain function that has no test object to write
// to. SetUp empties them, as they outlive the single test.
std::vector<Device::Input::eEvent> g_delivered;
std::vector<std::string> g_sounds;
int g_frames = 0;
bool Deliver(Device::Input::eEvent& event)
{
    g_delivered.push_back(event);
    return false;
}

eWindowEvent Event(eWindowEvent::eKind kind)
{
    eWindowEvent event;
    event.kind = kind;
    return event;
}

class MessagePump : public ::testing::Test
{
protected:
    // Headless mode has to be on before the window is created, so that no display is needed.
    // Signal flags, quit request and input state are cleared first, since a leftover quit signal
    // would end the waits that some tests measure.
    void SetUp() override
    {
        Platform::SetHeadless(true);
        Platform::ResetSignalFlags();
        Core::ClearQuitRequest();
        Platform::Input::ResetInputState();
        Device::Input::ResetDevices();
        g_delivered.clear();
        g_sounds.clear();
        g_frames = 0;
        Device::MainWindow().Create();
        Device::CreateDirectInput();
        Device::Input::InitDevices();
        Device::Input::SetDelivery(&Deliver);
    }
    // The devices are released before the window closes. The rest undoes what single tests change:
    // the layout variable, the task services, the console variables, the registry and the scene's
    // life state.
    void TearDown() override
    {
        Device::ReleaseAll();
        Device::CloseMainWindow();
        Device::Input::ResetDevices();
        Platform::Input::ResetInputState();
        Platform::ResetSignalFlags();
        Device::eWindowMain::SetLanguageSwitchSound(nullptr);
        Core::EngineTaskServices() = Core::eEngineTaskServices();
        Core::eConsoleVar::ResetValues();
        eRegistry::Reset();
        unsetenv("XKB_DEFAULT_LAYOUT");
        Platform::ResetHeadless();
        Core::ClearQuitRequest();
        Scene::SetLifeState(Scene::NoScene);
    }
};
} // namespace

TEST_F(MessagePump, ShowingTheHeadlessWindowActivatesIt)
{
    EXPECT_EQ(Device::GetMainWindow(), 1u);
    EXPECT_FALSE(Device::IsMainWindowActive());
    // Activate only queues the activation. The window counts as active once the pump has taken
    // that message, which is the 1 returned below.
    Device::MainWindow().Activate();
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    EXPECT_TRUE(Device::IsMainWindowActive());
    // Active: the pump only looks.
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 0);
    Platform::InjectWindowEvent(Event(eWindowEvent::Deactivated));
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    EXPECT_FALSE(Device::IsMainWindowActive());
}

TEST_F(MessagePump, EachMessageTakenPollsTheDevicesFirst)
{
    // Sets the state directly, without a message, so the queue is empty and the first pump has
    // nothing to take.
    Device::SetMainWindowActive(true);
    Platform::Input::InjectKey(30, true, 10);
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 0);
    EXPECT_TRUE(g_delivered.empty()) << "no message, no poll";
    Platform::InjectWindowEvent(Event(eWindowEvent::Key));
    Platform::InjectWindowEvent(Event(eWindowEvent::MouseMove));
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].code, 30);
    // The second message polls as well, but the key was already drained by the first, so the list
    // stays at one entry.
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    EXPECT_EQ(g_delivered.size(), 1u);
    Platform::InjectWindowEvent(Event(eWindowEvent::Quit));
    EXPECT_FALSE(Core::IsQuitRequested());
    Device::MainWindow().PumpMessage();
    EXPECT_TRUE(Core::IsQuitRequested());
}

// The release of a key held during a switch to another window would never arrive, and the key
// would seem stuck. The pump therefore delivers the release of key 17 itself when the window loses
// its activation.
TEST_F(MessagePump, ActivationChangesReleaseHeldKeysAndDropBufferedInput)
{
    Device::SetMainWindowActive(true);
    Platform::Input::InjectKey(17, true, 10);
    Platform::InjectWindowEvent(Event(eWindowEvent::Key));
    Device::MainWindow().PumpMessage();
    ASSERT_TRUE(Device::Input::Keyboard().IsKeyDown(17));
    g_delivered.clear();

    Platform::InjectWindowEvent(Event(eWindowEvent::Deactivated));
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    EXPECT_FALSE(Device::IsMainWindowActive());
    EXPECT_FALSE(Platform::Input::IsForeground());
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].code, 17);
    EXPECT_EQ(g_delivered[0].flags, Device::Input::kReleased);
    EXPECT_FALSE(Device::Input::Keyboard().IsKeyDown(17));

    g_delivered.clear();
    Platform::InjectWindowEvent(Event(eWindowEvent::Activated));
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    EXPECT_TRUE(Platform::Input::IsForeground());
    EXPECT_TRUE(g_delivered.empty());
    // The devices are polled here without the pump, so the key's arrival shows that they were
    // acquired again by the activation itself.
    Platform::Input::InjectKey(18, true, 20);
    Input::PollDevices();
    ASSERT_EQ(g_delivered.size(), 1u) << "the devices are back";
    EXPECT_EQ(g_delivered[0].code, 18);
}

TEST_F(MessagePump, InactiveWaitEndsOnAQuitSignal)
{
    // The signal is given before the call, so the wait has to notice a flag that is already set. A
    // missed one would leave the pump asleep with no message to wake it.
    Platform::SignalQuitForTests();
    const int64_t start = Platform::MonotonicNanoseconds();
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 0);
    EXPECT_LT(Platform::MonotonicNanoseconds() - start, 1000000000LL);
}

TEST_F(MessagePump, ActiveWaitIsBoundedByTheNextTask)
{
    Device::SetMainWindowActive(true);
    const int64_t start = Platform::MonotonicNanoseconds();
    // The argument is in nanoseconds, here 20 ms. The lower bound shows that the pump really
    // waits, and the upper one is wide so that a busy machine does not fail the test.
    EXPECT_EQ(Device::MainWindow().PumpMessage(20 * 1000000LL), 0);
    const int64_t waited = Platform::MonotonicNanoseconds() - start;
    EXPECT_GE(waited, 20 * 1000000LL);
    EXPECT_LT(waited, 1000000000LL);
}

TEST_F(MessagePump, HeadlessTheWaitSleepsUntilTheNextTaskWithoutWaking)
{
    Device::SetMainWindowActive(true);
    rusage before{}, after{};
    // The voluntary context switches of this thread count how often it went to sleep. Waiting 200
    // ms in steps of one millisecond would give about 200, where at most 5 are accepted.
    getrusage(RUSAGE_THREAD, &before);
    const int64_t start = Platform::MonotonicNanoseconds();
    EXPECT_EQ(Device::MainWindow().PumpMessage(200 * 1000000LL), 0);
    const int64_t waited = Platform::MonotonicNanoseconds() - start;
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_GE(waited, 200 * 1000000LL);
    // One sleep, not one a millisecond.
    EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, 5);
}

TEST_F(MessagePump, LoadingSceneKeepsTheInactivePumpPolling)
{
    // The window is inactive and no message is queued, so without the loading state this call
    // would sleep. An error here shows as a test that hangs, not as a wrong value.
    Scene::SetLifeState(Scene::Loading);
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 0);
}

TEST_F(MessagePump, TheCloseRequestBecomesAQuitRequestAndTheWindowStays)
{
    // Engine event 1: whoever runs the exit (the front end's shutdown manager) decides.
    struct eListener : eEventable
    {
        eListener() { Subscribe(1); }
        // Adds 1 for event 1 and 0 for another id, so a request that was sent twice would show as
        // 2.
        void OnEvent(eEventMessage& message) override { heard += message.id == 1; }
        int heard = 0;
    } listener;
    Platform::InjectWindowEvent(Event(eWindowEvent::Close));
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    EXPECT_EQ(listener.heard, 1);
    EXPECT_FALSE(Core::IsQuitRequested()) << "not at once";
    EXPECT_NE(Device::GetMainWindow(), 0u);
}

TEST_F(MessagePump, MessageTenFortyFourDestroysTheWindowAndQuits)
{
    EXPECT_EQ(Device::GetMainWindow(), 1u);
    // SendMessage handles the message before it returns, so the window is gone at once. The quit
    // request comes a step later, through a message that the pump still has to take.
    EXPECT_EQ(Device::MainWindow().SendMessage({Device::kDestroySelf, 0, 0}), 1);
    EXPECT_EQ(Device::GetMainWindow(), 0u);
    EXPECT_EQ(Platform::MainWindowId(), 0u);
    EXPECT_FALSE(Core::IsQuitRequested());
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1); // the quit message its destruction posted
    EXPECT_TRUE(Core::IsQuitRequested());
}

TEST_F(MessagePump, InTheBackgroundTheTimerKeepsTheLoopTurningOnlyWhenAskedTo)
{
    Device::s_workInBackground.value = 1;
    Device::MainWindow().Activate(); // shown, as start-up leaves it
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    ASSERT_TRUE(Device::MainWindow().IsActive());
    Platform::InjectWindowEvent(Event(eWindowEvent::Deactivated));
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    EXPECT_FALSE(Device::MainWindow().IsActive());
    EXPECT_TRUE(Device::MainWindow().IsBackgroundTimerSet());
    const int64_t start = Platform::MonotonicNanoseconds();
    // No event has been injected since the deactivation, so the 1 comes from the timer's own
    // message. The lower bound of 15 ms shows that the pump slept until then and did not spin.
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1); // woken by the timer, no event needed
    const int64_t waited = Platform::MonotonicNanoseconds() - start;
    EXPECT_GE(waited, 15 * 1000000LL);
    EXPECT_LT(waited, 1000 * 1000000LL);

    Platform::InjectWindowEvent(Event(eWindowEvent::Activated));
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    EXPECT_TRUE(Device::MainWindow().IsActive());
    EXPECT_FALSE(Device::MainWindow().IsBackgroundTimerSet());

    // Changed while the window is active and its timer is off. The next deactivation reads the new
    // value and sets no timer.
    Device::s_workInBackground.value = 0;
    Platform::InjectWindowEvent(Event(eWindowEvent::Deactivated));
    Device::MainWindow().PumpMessage();
    EXPECT_FALSE(Device::MainWindow().IsBackgroundTimerSet());
    Platform::SignalQuitForTests();
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 0); // it sleeps until a message (or the quit signal)
}

TEST_F(MessagePump, ALayoutChangePlaysTheSoundItsKeyNames)
{
    Device::eWindowMain::SetLanguageSwitchSound([](const std::string& path) { g_sounds.push_back(path); });
    // The key is named after the keyboard layout. Its path is written with backslashes and
    // capitals and reaches the sound hook with forward slashes in lower case.
    eRegistryKey("languageswitcher/de").SetValue("\\Sound\\Interface\\Deutsch.WAV");
    setenv("XKB_DEFAULT_LAYOUT", "de", 1);
    Platform::InjectWindowEvent(Event(eWindowEvent::KeymapChanged));
    Device::MainWindow().PumpMessage();
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"/sound/interface/deutsch.wav"}));

    setenv("XKB_DEFAULT_LAYOUT", "fr", 1); // no key: nothing plays
    Platform::InjectWindowEvent(Event(eWindowEvent::KeymapChanged));
    Device::MainWindow().PumpMessage();
    EXPECT_EQ(g_sounds.size(), 1u);
}

TEST_F(MessagePump, ActivationDrawsAFrameOnlyWithADesktop)
{
    // A reference to the shared services, so the functions set here are the ones the pump calls.
    // TearDown replaces them with defaults.
    Core::eEngineTaskServices& services = Core::EngineTaskServices();
    services.prepareScreen = [] { ++g_frames; };
    Platform::InjectWindowEvent(Event(eWindowEvent::Activated));
    Device::MainWindow().PumpMessage();
    EXPECT_EQ(g_frames, 0);
    // The second activation finds the window active already and still draws. With the desktop
    // reported, exactly one frame is added.
    services.hasDesktop = [] { return true; };
    Platform::InjectWindowEvent(Event(eWindowEvent::Activated));
    Device::MainWindow().PumpMessage();
    EXPECT_EQ(g_frames, 1);
}
