#include "core/eMainLoop.h"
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

#include <vector>

using Platform::eWindowEvent;

namespace {
std::vector<Device::Input::eEvent> g_delivered;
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
    void SetUp() override
    {
        Platform::SetHeadless(true);
        Platform::ResetSignalFlags();
        Core::ClearQuitRequest();
        Platform::Input::ResetInputState();
        Device::Input::ResetDevices();
        g_delivered.clear();
        Device::MainWindow().Create();
        Device::CreateDirectInput();
        Device::Input::InitDevices();
        Device::Input::SetDelivery(&Deliver);
    }
    void TearDown() override
    {
        Device::ReleaseAll();
        Device::CloseMainWindow();
        Device::Input::ResetDevices();
        Platform::Input::ResetInputState();
        Platform::ResetSignalFlags();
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
    Device::SetMainWindowActive(true);
    Platform::Input::InjectKey(30, true, 10);
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 0);
    EXPECT_TRUE(g_delivered.empty()) << "no message, no poll";
    Platform::InjectWindowEvent(Event(eWindowEvent::Key));
    Platform::InjectWindowEvent(Event(eWindowEvent::MouseMove));
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].code, 30);
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 1);
    EXPECT_EQ(g_delivered.size(), 1u);
    Platform::InjectWindowEvent(Event(eWindowEvent::Quit));
    EXPECT_FALSE(Core::IsQuitRequested());
    Device::MainWindow().PumpMessage();
    EXPECT_TRUE(Core::IsQuitRequested());
}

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
    Platform::Input::InjectKey(18, true, 20);
    Input::PollDevices();
    ASSERT_EQ(g_delivered.size(), 1u) << "the devices are back";
    EXPECT_EQ(g_delivered[0].code, 18);
}

TEST_F(MessagePump, InactiveWaitEndsOnAQuitSignal)
{
    Platform::SignalQuitForTests();
    const int64_t start = Platform::MonotonicNanoseconds();
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 0);
    EXPECT_LT(Platform::MonotonicNanoseconds() - start, 1000000000LL);
}

TEST_F(MessagePump, ActiveWaitIsBoundedByTheNextTask)
{
    Device::SetMainWindowActive(true);
    const int64_t start = Platform::MonotonicNanoseconds();
    EXPECT_EQ(Device::MainWindow().PumpMessage(20 * 1000000LL), 0);
    const int64_t waited = Platform::MonotonicNanoseconds() - start;
    EXPECT_GE(waited, 20 * 1000000LL);
    EXPECT_LT(waited, 1000000000LL);
}

TEST_F(MessagePump, LoadingSceneKeepsTheInactivePumpPolling)
{
    Scene::SetLifeState(Scene::Loading);
    EXPECT_EQ(Device::MainWindow().PumpMessage(), 0);
}
