// The render task of the start-up table reaches the screen: every frame gets the device ready and presents.
#include "app/velmorand/eStartupTable.h"
#include "core/eEngineThreads.h"
#include "core/eErrors.h"
#include "device/eDeviceScreen.h"
#include "device/eWindowMain.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Runs frames against a recording graphics system and checks the order of the device calls, which
// come back as text. The pointer is at file scope so that the factory lambda, which captures
// nothing, can reach it.
Gfx::eRecordingSystem* g_system = nullptr;
}

TEST(FrameWiring, EveryRenderedFramePresentsAndAResetRequestReachesTheScreen)
{
    Platform::SetHeadless(true);
    Velmorand::RunStartupRegistrations();
    g_system = new Gfx::eRecordingSystem();
    Gfx::SetSystemFactory([]() -> Gfx::eSystem* {
        // Each caller gets a reference of its own; the test keeps the one from new until its
        // Release at the end.
        g_system->AddRef();
        return g_system;
    });
    Device::eScreen& screen = Device::Screen::Instance();
    screen.Create();
    Gfx::eRecordingDevice* device = g_system->lastDevice;
    // Takes out the calls made while the screen was created, so the count of 2 below covers the
    // two frames alone.
    device->TakeCalls();

    Device::SetMainWindowActive(true);
    Core::RenderFrame();
    Core::RenderFrame();
    const std::vector<std::string> calls = device->TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Present null null"), 2);

    Core::RequestDeviceReset(); // what r_reset and a reported device error do
    EXPECT_TRUE(screen.Flags() & Device::eScreen::kResetRequested);
    Core::RenderFrame();
    const std::vector<std::string> after = device->TakeCalls();
    ASSERT_FALSE(after.empty());
    // rfind from position 0 can match only at the start, so this accepts a Reset with any
    // parameters.
    EXPECT_EQ(after.front().rfind("Reset ", 0), 0u);
    EXPECT_EQ(after.back(), "Present null null");

    Device::SetMainWindowActive(false);
    screen.Clear();
    Gfx::SetSystemFactory(nullptr);
    g_system->Release();
    Velmorand::RunStartupReleases();
    Platform::ResetHeadless();
}
