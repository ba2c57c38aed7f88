// The GUI in the engine's frame on the real headless device: the start-up
// table's registrations, the shipped resource tree (registry, texts and the
// generated pictures), the devices, the text system and the GUI started as
// the game starts them; frames drawn by the render task and read back
// through a lossless screenshot; the clock task's GUI part on a replaced
// clock.
#pragma once

#include "app/velmorand/eStartupTable.h"
#include "core/eConsoleVar.h"
#include "core/eClockTicks.h"
#include "core/eEngineThreads.h"
#include "core/eRegistry.h"
#include "core/eTimerQueue.h"
#include "data/eCoreInit.h"
#include "data/eText.h"
#include "device/eDeviceInput.h"
#include "device/eDevices.h"
#include "device/eWindowMain.h"
#include "gui/eDesktop.h"
#include "gui/eGUI.h"
#include "gui/ePostedEvents.h"
#include "gui/eScreenshots.h"
#include "io/eIOInit.h"
#include "io/eIOStreamFile.h"
#include "io/eRepository.h"
#include "platform/system/eDesktop.h"
#include "render/images/eImage.h"
#include "render/text/eTextRender.h"
#include "scene/eSceneSignal.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperCameraPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace GuiFrameTest {

inline int64_t g_now = 0;
inline int64_t FakeClock() { return g_now; }

struct eRGB
{
    int r, g, b;
};
inline eRGB RGB(uint32_t argb) { return {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)}; }
inline bool Near(uint32_t pixel, uint32_t colour, int tolerance)
{
    const eRGB a = RGB(pixel), b = RGB(colour);
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
inline int Brightness(uint32_t pixel)
{
    const eRGB c = RGB(pixel);
    return c.r + c.g + c.b;
}

class GuiFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::SetHeadless(true);
        SetClockSource(&FakeClock);
        g_now = 1;
        Velmorand::RunStartupRegistrations();
        IO::Repository::Reset();
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
        Core::ReadConfiguration();
        Lang::Load();
        Device::CreateMainWindow();
        Device::CreateDevices();
        TextRender::Startup();
        // The developer's test page stands still where the start page would
        // lead on into the menus; a test of that road asks for it.
        *Core::eConsoleVar::Find<bool>("ui_testPage") = !startSequence;
        GUI::Startup();
        GUI::ApplyDefaultSkin();
        Device::SetMainWindowActive(true);
        desktop = GUI::GetDesktop();
    }
    void TearDown() override
    {
        GUI::Shutdown();
        *Core::eConsoleVar::Find<bool>("ui_testPage") = false;
        TextRender::Shutdown();
        IO::Repository::ReleaseResources();
        Device::ReleaseScreenAndInput();
        Device::CloseMainWindow();
        Velmorand::RunStartupReleases();
        IO::Repository::Reset();
        eRegistry::Reset();
        Lang::Reset();
        eTimerQueue::Instance().Reset();
        ResetClock();
        Platform::ResetHeadless();
    }
    // The clock task's GUI part, 10 ms at a time.
    void RunFor(int64_t ms)
    {
        for (int64_t end = g_now + ms; g_now < end;) {
            g_now += 10;
            eTimerQueue::Instance().Tick(g_now, 10);
            GUI::ProcessPostedEvents();
            Input::PollDevices();
        }
    }
    // The demo opens with its intro flight in the letterbox, which holds the
    // camera and the bars over the scene: a battle test plays it out first.
    void PlayOutTheIntro()
    {
        Core::eQuantThread quants;
        for (int i = 0; i < 1000 && (Helper::Trajectories().IsPlaying() || Scene::IsShutterOn()); ++i) {
            quants.Execute();
            RunFor(10);
        }
        ASSERT_FALSE(Helper::Trajectories().IsPlaying());
        ASSERT_FALSE(Scene::IsShutterOn());
    }
    // A frame as the render task draws it, read back through a lossless screenshot.
    std::vector<uint32_t> Frame()
    {
        Core::RenderFrame();
        const std::string path = GUI::GetScreenshotPath("frame.png");
        EXPECT_TRUE(GUI::SaveScreenshot("frame.png"));
        auto stream = std::make_unique<IO::eFileStream>(path, uint16_t(IO::STREAM_READ));
        std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImageStream(std::move(stream), path);
        width = image->GetSize().x;
        std::vector<uint32_t> pixels(size_t(width) * size_t(image->GetSize().y));
        ePixelBuffer target;
        target.data = reinterpret_cast<uint8_t*>(pixels.data());
        target.pitch = width * 4;
        target.width = width;
        target.height = image->GetSize().y;
        image->LoadToSurface(target, eIntRect{0, 0, width, image->GetSize().y});
        return pixels;
    }
    uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const { return pixels[size_t(y) * width + x]; }

    // True: GUI::Startup shows the start page and its road into the menus.
    bool startSequence = false;
    GUI::eDesktop* desktop = nullptr;
    int width = 0;
};

} // namespace GuiFrameTest
