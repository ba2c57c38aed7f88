#include "core/eDebugStack.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "device/eScreen.h"
#include "render/eRenderCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_calls;

std::string TopFrame()
{
    const std::string dump = Core::eDebugStack::Get()->Dump();
    const size_t end = dump.rfind('\n');
    const size_t start = dump.rfind("> ", end);
    return start == std::string::npos ? std::string() : dump.substr(start + 2, end - start - 2);
}

class FakeDevice : public Device::eScreenDevice
{
public:
    bool lost = false;
    bool IsLost() override { return lost; }
    void Reset() override
    {
        g_calls.push_back("reset in " + TopFrame());
        lost = false;
    }
    void Present() override { g_calls.push_back("present"); }
};

class ResetListener : public eEventable
{
public:
    ResetListener()
    {
        Subscribe(Device::eScreen::kEventBeforeReset);
        Subscribe(Device::eScreen::kEventAfterReset);
    }
    void OnEvent(eEventMessage& message) override { g_calls.push_back(std::to_string(message.id)); }
};

class Screen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        eEventDispatcher::Instance().Reset();
        Render::TakeResetRequest();
        Device::eScreen::SetDevice(&device);
    }
    void TearDown() override
    {
        Device::eScreen::SetDevice(nullptr);
        Render::TakeResetRequest();
        eEventDispatcher::Instance().Reset();
    }
    FakeDevice device;
};
} // namespace

TEST_F(Screen, GetReadyResetsOnRequestOrLossBetweenTheTwoEvents)
{
    ResetListener listener;
    Device::eScreen::GetReady();
    EXPECT_TRUE(g_calls.empty());

    Render::RequestDeviceReset();
    Device::eScreen::GetReady();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"103", "reset in screen:getReady.reset", "104"}));
    g_calls.clear();
    Device::eScreen::GetReady(); // the request was taken
    EXPECT_TRUE(g_calls.empty());

    device.lost = true;
    Device::eScreen::GetReady();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"103", "reset in screen:getReady.deviceLost", "104"}));
    EXPECT_EQ(Core::eDebugStack::Get()->Depth(), 0u);
}

TEST_F(Screen, PresentEndsTheFrameWithOrWithoutADevice)
{
    Device::eScreen::BeginFrame();
    Device::eScreen::Present();
    EXPECT_FALSE(Device::eScreen::IsFrameBegun());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"present"}));

    Device::eScreen::SetDevice(nullptr);
    Render::RequestDeviceReset();
    Device::eScreen::GetReady();
    Device::eScreen::BeginFrame();
    Device::eScreen::Present();
    EXPECT_FALSE(Device::eScreen::IsFrameBegun());
    EXPECT_FALSE(Render::TakeResetRequest()); // not left over for a device installed later
    EXPECT_EQ(g_calls.size(), 1u);
}
