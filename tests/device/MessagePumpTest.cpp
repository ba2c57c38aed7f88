#include "core/eMainLoop.h"
#include "device/eInput.h"
#include "device/eMessagePump.h"
#include "device/eWindowMain.h"
#include "platform/system/eClock.h"
#include "platform/system/eDesktop.h"
#include "platform/system/eSignals.h"
#include "platform/window/eWindow.h"
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

#include <vector>

using Platform::eWindowEvent;

namespace {
std::vector<eWindowEvent::eKind> g_handled;
void Handle(const eWindowEvent& event) { g_handled.push_back(event.kind); }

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
        Device::ResetInput();
        Device::SetInputHandler(&Handle);
        g_handled.clear();
        Device::eWindowMain::Create("Velmorand");
    }
    void TearDown() override
    {
        Device::ShutdownDevices();
        Device::ResetInput();
        Platform::ResetSignalFlags();
        Platform::ResetHeadless();
        Core::ClearQuitRequest();
        Scene::SetLifeState(Scene::NoScene);
    }
};
} // namespace

TEST_F(MessagePump, ShowingTheHeadlessWindowActivatesIt)
{
    EXPECT_EQ(Device::eWindowMain::Handle(), 1u);
    EXPECT_FALSE(Device::eWindowMain::IsActive());
    Device::eWindowMain::Activate();
    EXPECT_EQ(Device::PumpMessage(), 1);
    EXPECT_TRUE(Device::eWindowMain::IsActive());
    // Active: the pump only looks.
    EXPECT_EQ(Device::PumpMessage(), 0);
    Platform::InjectWindowEvent(Event(eWindowEvent::Deactivated));
    EXPECT_EQ(Device::PumpMessage(), 1);
    EXPECT_FALSE(Device::eWindowMain::IsActive());
}

TEST_F(MessagePump, OneMessagePerCallWithInputReadFirst)
{
    Device::eWindowMain::SetActive(true);
    Platform::InjectWindowEvent(Event(eWindowEvent::Key));
    Platform::InjectWindowEvent(Event(eWindowEvent::MouseMove));
    EXPECT_EQ(Device::PumpMessage(), 1);
    EXPECT_EQ(g_handled, (std::vector<eWindowEvent::eKind>{eWindowEvent::Key}));
    EXPECT_EQ(Device::PumpMessage(), 1);
    EXPECT_EQ(g_handled.size(), 2u);
    Platform::InjectWindowEvent(Event(eWindowEvent::Quit));
    EXPECT_FALSE(Core::IsQuitRequested());
    Device::PumpMessage();
    EXPECT_TRUE(Core::IsQuitRequested());
}

TEST_F(MessagePump, DiscardDropsBufferedInputAndReportsTheMouse)
{
    Device::BufferInputEvent(Event(eWindowEvent::Key));
    EXPECT_FALSE(Device::ReadInput(true));
    Device::BufferInputEvent(Event(eWindowEvent::MouseButton));
    EXPECT_TRUE(Device::ReadInput(true));
    EXPECT_TRUE(g_handled.empty());
    for (int i = 0; i < 600; ++i)
        Device::BufferInputEvent(Event(eWindowEvent::Key));
    Device::ReadInput(false);
    EXPECT_EQ(g_handled.size(), 512u);
}

TEST_F(MessagePump, InactiveWaitEndsOnAQuitSignal)
{
    Platform::SignalQuitForTests();
    const int64_t start = Platform::MonotonicNanoseconds();
    EXPECT_EQ(Device::PumpMessage(), 0);
    EXPECT_LT(Platform::MonotonicNanoseconds() - start, 1000000000LL);
}

TEST_F(MessagePump, ActiveWaitIsBoundedByTheNextTask)
{
    Device::eWindowMain::SetActive(true);
    const int64_t start = Platform::MonotonicNanoseconds();
    EXPECT_EQ(Device::PumpMessage(20 * 1000000LL), 0);
    const int64_t waited = Platform::MonotonicNanoseconds() - start;
    EXPECT_GE(waited, 20 * 1000000LL);
    EXPECT_LT(waited, 1000000000LL);
}

TEST_F(MessagePump, LoadingSceneKeepsTheInactivePumpPolling)
{
    Scene::SetLifeState(Scene::Loading);
    EXPECT_EQ(Device::PumpMessage(), 0);
}
