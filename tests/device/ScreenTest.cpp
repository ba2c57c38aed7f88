// The screen against the recording graphics system, and once on the real headless device.
#include "TestSupport.h"
#include "core/eConsoleVar.h"
#include "core/eDebugStack.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "device/eDeviceScreen.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "platform/window/eDisplaySettings.h"
#include "render/images/eImage.h"
#include "io/eIOStreamFile.h"
#include "render/eRenderDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Gfx;
using Device::eScreen;
using Lines = std::vector<std::string>;

namespace {
// Global so that the plain function given to SetSystemFactory can reach it. The fixture holds one
// reference from SetUp to TearDown.
eRecordingSystem* g_system = nullptr;
// The screen gets a copy of this through the settings source. A test changes it and then calls
// SetMode with force to make the change count.
eScreen::eVideoSettings g_video;
// Adds up the milliseconds that the screen and the render device ask to wait. Nothing sleeps, so
// long retry loops cost no time and their total can be compared exactly.
int g_waited = 0;
Lines g_events;

// Hands out a reference of its own for the screen to release. The fixture's reference stays, so
// the count is back at 1 after the screen's Release.
eSystem* MakeSystem()
{
    g_system->AddRef();
    return g_system;
}

// Records each reset event with the debug stack frame it was sent from, which tells the ways into
// a reset apart. SetMode runs under none of the three frames, so its events read plain "103" and
// "104"; a requested reset reads "103 in screen:getReady.reset".
class EventListener : public eEventable
{
public:
    EventListener()
    {
        Subscribe(eScreen::kEventBeforeReset);
        Subscribe(eScreen::kEventAfterReset);
    }
    void OnEvent(eEventMessage& message) override
    {
        const std::string dump = Core::eDebugStack::Get()->Dump();
        std::string where;
        // The search does not stop at the first match: if several of these frames are on the
        // stack, the last one in this list is named.
        for (const char* frame : {"screen:getReady.reset", "screen:getReady.deviceLost", "rdev:reset"})
            if (dump.find(frame) != std::string::npos)
                where = std::string(" in ") + frame;
        g_events.push_back(std::to_string(message.id) + where);
    }
};

eFakeAdapter Adapter(std::vector<Gfx::eDisplayMode> modes, Gfx::eDisplayMode desktop)
{
    eFakeAdapter adapter;
    eDeviceBase::DefaultCaps(adapter.caps);
    adapter.modes = std::move(modes);
    adapter.desktop = desktop;
    return adapter;
}

// Runs the screen on one fake adapter, with the video settings, the waits and the display changes
// under the test's control. Tests alter g_system->adapters before Create or Enumerate, since that
// is when the screen reads them.
class Screen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::SetHeadless(true);
        Platform::ResetDisplaySettings();
        eEventDispatcher::Instance().Reset();
        g_system = new eRecordingSystem();
        // Tests use the indices of the sorted list, not of this one: 0 is 1024x768 in 16 bits, 1
        // and 2 are 1024x768 at 60 and 75 Hz, 3 and 4 are the two 1280x1024 modes, 5 is 1600x1200.
        // Adding or removing a mode here shifts the numbers used throughout the tests.
        g_system->adapters = {Adapter({{1024, 768, 60, FMT_X8R8G8B8},
                                       {1024, 768, 75, FMT_X8R8G8B8},
                                       {1280, 1024, 60, FMT_X8R8G8B8},
                                       {1280, 1024, 85, FMT_X8R8G8B8},
                                       {1600, 1200, 0, FMT_X8R8G8B8},
                                       {800, 600, 60, FMT_X8R8G8B8},
                                       {1024, 768, 60, FMT_R5G6B5}},
                                      {1024, 768, 60, FMT_X8R8G8B8})};
        SetSystemFactory(&MakeSystem);
        g_video = eScreen::eVideoSettings();
        eScreen::SetVideoSettingsSource([](eScreen::eVideoSettings& settings) {
            settings = g_video;
            return true;
        });
        g_waited = 0;
        Device::SetScreenWait([](int ms) { g_waited += ms; });
        eRenderDevice::SetResetWait([](int ms) { g_waited += ms; });
        g_events.clear();
    }
    void TearDown() override
    {
        // The screen goes first, while the recording system and the wait hooks are still in place.
        // After that the fixture gives back its own reference and clears the pointer.
        screen().Clear();
        SetSystemFactory(nullptr);
        eScreen::SetVideoSettingsSource(nullptr);
        Device::SetScreenWait(nullptr);
        eRenderDevice::SetResetWait(nullptr);
        g_system->Release();
        g_system = nullptr;
        Core::eConsoleVar::ResetValues();
        Platform::ResetDisplaySettings();
        eEventDispatcher::Instance().Reset();
        Platform::ResetHeadless();
    }
    static eScreen& screen() { return Device::Screen::Instance(); }
    eRecordingDevice* device() const { return g_system->lastDevice; }
    // Counts the recorded calls that begin with "Reset"; rfind with position 0 tests just the
    // start of the line. TakeCalls empties the record, so the count runs from the last TakeCalls
    // or, without one, from the creation of the device.
    int Resets() const
    {
        return int(std::count_if(device()->calls.begin(), device()->calls.end(),
                                 [](const std::string& line) { return line.rfind("Reset", 0) == 0; }));
    }
};
} // namespace

TEST_F(Screen, EnumerationSortsTheModesAndStartsInTheDesktopMode)
{
    screen().Create();
    const eScreen::eDeviceInfo* info = screen().CurrentDevice();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, "HAL");
    // 800 x 600 is dropped; 16-bit modes (the higher format number) come first.
    ASSERT_EQ(info->modes.size(), 6u);
    EXPECT_EQ(info->modes[0].format, FMT_R5G6B5);
    EXPECT_EQ(info->modes[0].bits, 16u);
    EXPECT_EQ(info->modes[1].refresh, 60u);
    EXPECT_EQ(info->modes[2].refresh, 75u);
    EXPECT_EQ(info->modes[5].width, 1600u);
    EXPECT_EQ(info->modes[1].behaviour, uint32_t(CREATE_HARDWARE_VERTEXPROCESSING | CREATE_PUREDEVICE));
    // Index 0 has the same size and rate as the desktop but 16 bits, so the format has to match
    // too before a mode counts as the desktop's.
    EXPECT_EQ(info->desktopMode, 1);
    EXPECT_EQ(info->currentMode, 1);
    EXPECT_TRUE(info->windowedCapable);
    EXPECT_TRUE(screen().Flags() & eScreen::kWindowed);
    EXPECT_EQ(screen().Width(), 1024);
    // The numbers are the adapter, the device type and the behaviour flags: 0x50 is hardware
    // vertex processing (0x40) with a pure device (0x10), the pair checked in the mode above.
    EXPECT_EQ(g_system->calls.back(), "CreateDevice 0 1 0x50 1024x768");
    EXPECT_NE(screen().BackBuffer(), nullptr);
    EXPECT_NE(RenderDevice(), nullptr);
}

TEST_F(Screen, FindModeMatchesSizeFormatAndRefresh)
{
    screen().Create();
    struct Case
    {
        eScreen::eModeRequest request;
        int index;
        const char* warning;
    };
    // A request is width, height, bits and refresh, where a refresh of 0 takes the best there is.
    // The rows with a warning fall back to mode 1, the desktop's. The warning shows the request
    // after it was raised to the minimum: 800x600 is reported as 1024x720, and 8 bits as 16. A
    // rate between two existing ones, 70 between 60 and 85, is not rounded to either.
    const Case cases[] = {
        {{1024, 768, 32, 0}, 2, nullptr},   // the highest refresh
        {{1024, 768, 24, 75}, 2, nullptr},  // 24 bits looks for X8R8G8B8
        {{1024, 768, 16, 0}, 0, nullptr},
        {{1600, 1200, 32, 85}, 5, nullptr}, // a mode of refresh 0 takes any
        {{800, 600, 32, 60}, 1, "Can't find video mode : 1024x720,60hz,32bpp"},
        {{1280, 1024, 32, 70}, 1, "Can't find video mode : 1280x1024,70hz,32bpp"},
        {{1280, 1024, 8, 0}, 1, "Can't find video mode : 1280x1024,0hz,16bpp"},
    };
    for (const Case& c : cases) {
        // One capture for each case, so the check for an empty log is not upset by the warning of
        // an earlier row.
        TestSupport::LogCapture log;
        EXPECT_EQ(screen().FindMode(c.request), c.index) << c.request.width << "x" << c.request.height;
        if (c.warning)
            EXPECT_TRUE(log.Contains(c.warning)) << c.warning;
        else
            EXPECT_TRUE(log.Lines().empty());
    }
}

TEST_F(Screen, ADesktopMissingFromTheListIsAdded)
{
    // Only its refresh rate is missing: a copy with the rate the display reports.
    g_system->adapters[0].desktop = {1280, 1024, 70, FMT_X8R8G8B8};
    screen().Create();
    const eScreen::eDeviceInfo* info = screen().CurrentDevice();
    // Six modes are kept from the adapter's list and the desktop makes seven. It is appended at
    // index 6 and not sorted in, so the indices of the other modes stay as they were.
    ASSERT_EQ(info->modes.size(), 7u);
    EXPECT_EQ(info->desktopMode, 6);
    EXPECT_EQ(info->modes[6].width, 1280u);
    EXPECT_EQ(info->modes[6].refresh, Platform::CurrentDisplayRefreshRate());
    screen().Clear();

    // A desktop below 1024 x 720 in a palette format: the desktop itself and a 16-bit twin, both software.
    g_system->adapters[0].desktop = {800, 600, 20, FMT_P8};
    // The start-up check refuses such a desktop; here its mode cannot be found and the screen stops.
    g_system->adapters[0].displayFormats.push_back(FMT_P8);
    // The modes are listed before the mode lookup stops the screen, so the list can still be
    // examined below.
    EXPECT_FATAL(screen().Create(), "Unknown screen mode");
    const eScreen::eDeviceInfo& added = screen().Adapter(0).devices[0];
    // Six kept modes and two added ones: the palette desktop at 6 and its 16-bit twin at 7. The
    // minimum size that drops 800x600 from the adapter's list does not apply to the desktop.
    ASSERT_EQ(added.modes.size(), 8u);
    EXPECT_EQ(added.desktopMode, 6);
    EXPECT_EQ(added.modes[7].width, 800u);
    EXPECT_EQ(added.modes[6].format, FMT_P8);
    EXPECT_EQ(added.modes[6].bits, 8u);
    EXPECT_EQ(added.modes[7].format, FMT_R5G6B5);
    EXPECT_EQ(added.modes[7].refresh, 0u); // below 25
    EXPECT_EQ(added.modes[7].behaviour, uint32_t(CREATE_SOFTWARE_VERTEXPROCESSING));
}

TEST_F(Screen, VertexProcessingFollowsTheCaps)
{
    struct Case
    {
        uint32_t devCaps, vertexShader, behaviour;
    };
    // Hardware transform and lighting decides first: without it the result is software, even with
    // vertex shader 3.0. With it, shader version 0.0 gives mixed processing and the pure device
    // bit is ignored; from 1.1 on it is hardware, with the pure flag added if the caps offer it.
    const Case cases[] = {
        {DEVCAPS_HWTRANSFORMANDLIGHT | DEVCAPS_PUREDEVICE, VS_VERSION(2, 0), CREATE_HARDWARE_VERTEXPROCESSING | CREATE_PUREDEVICE},
        {DEVCAPS_HWTRANSFORMANDLIGHT, VS_VERSION(1, 1), CREATE_HARDWARE_VERTEXPROCESSING},
        {DEVCAPS_HWTRANSFORMANDLIGHT | DEVCAPS_PUREDEVICE, VS_VERSION(0, 0), CREATE_MIXED_VERTEXPROCESSING},
        {0, VS_VERSION(3, 0), CREATE_SOFTWARE_VERTEXPROCESSING},
    };
    screen().Create();
    for (const Case& c : cases) {
        g_system->adapters[0].caps.DevCaps = c.devCaps;
        g_system->adapters[0].caps.VertexShaderVersion = c.vertexShader;
        // Enumerate reads the changed caps again without a new device, so one Create serves all
        // the rows.
        screen().Enumerate();
        EXPECT_EQ(screen().Adapter(0).devices[0].modes[0].behaviour, c.behaviour) << std::hex << c.devCaps;
    }
}

TEST_F(Screen, NoUsableDeviceIsFatal)
{
    g_system->adapters[0].deviceTypes.clear();
    EXPECT_FATAL(screen().Create(), "No Compatible devices found");
}

TEST_F(Screen, AnAdapterWithoutDevicesIsSkippedAndTheNextIsAskedByItsOwnNumber)
{
    eFakeAdapter unusable = g_system->adapters[0];
    unusable.deviceTypes.clear();
    // The useless adapter takes number 0 and the working one moves to 1. The screen then knows one
    // usable adapter, but must pass the system's number 1 and not its own position in the list, or
    // it would ask the wrong adapter.
    g_system->adapters.insert(g_system->adapters.begin(), unusable);
    screen().Create();
    EXPECT_EQ(screen().UsableAdapterCount(), 1);
    EXPECT_EQ(g_system->calls.back(), "CreateDevice 1 1 0x50 1024x768");
    EXPECT_EQ(screen().PresentParameters().AutoDepthStencilFormat, FMT_D24X8);
    uint32_t quality = 0;
    // With mode -1 the format is that of the mode in use. The recorded call reads adapter 1,
    // device type 1, format 22 (X8R8G8B8), windowed 1, sample type 0.
    EXPECT_TRUE(screen().CheckMultiSample(-1, false, MULTISAMPLE_NONE, &quality));
    EXPECT_EQ(g_system->calls.back(), "CheckDeviceMultiSampleType 1 1 22 1 0");
}

TEST_F(Screen, DeviceCreationLogsTheVideoMemoryAndFailsFatally)
{
    Device::r_lowMemoryThresholdMB.value = 40;
    {
        TestSupport::LogCapture log;
        screen().Create();
        EXPECT_TRUE(log.Contains("Total video memory reported: 268435456", 1));
        // (32 / 8 + 2) bytes a pixel of the frame buffers, plus the measured 256 MB.
        EXPECT_TRUE(log.Contains("Local video memory detected: " + std::to_string(6 * 1024 * 768 + (256 << 20)), 1));
        EXPECT_FALSE(log.Contains("Low video memory restrictions applied"));
        EXPECT_EQ(screen().CurrentDevice()->lowVideoMemory, 0);
    }
    screen().Clear();
    // The frame buffers take 6 * 1024 * 768 bytes, or 4.5 MB, which with the measured 256 MB makes
    // 260.5 MB. That lies above the first threshold of 40 and below this one of 300, so the
    // restrictions appear in the second run alone.
    Device::r_lowMemoryThresholdMB.value = 300;
    {
        TestSupport::LogCapture log;
        screen().Create();
        EXPECT_TRUE(log.Contains("Low video memory restrictions applied", 2));
        EXPECT_EQ(screen().CurrentDevice()->lowVideoMemory, 1);
    }
    screen().Clear();
    // The screen was cleared just before, so Create asks for a new device and meets this error;
    // its code is turned into the readable end of the message.
    g_system->createDeviceResult = ERR_NOTAVAILABLE;
    EXPECT_FATAL(screen().Create(), "Error initializing Direct3D! Device is not available.");
}

TEST_F(Screen, ModeChangesSendTheResetEventsAndSkipUnchangedModes)
{
    screen().Create();
    EventListener listener;
    // The second argument forces the change. Without it the current mode is left alone: SetMode
    // returns false and sends no events.
    EXPECT_FALSE(screen().SetMode(screen().CurrentDevice()->currentMode, false));
    EXPECT_TRUE(g_events.empty());
    EXPECT_TRUE(screen().SetMode(screen().CurrentDevice()->currentMode, true));
    EXPECT_EQ(g_events, (Lines{"103", "104"}));
    g_events.clear();
    EXPECT_TRUE(screen().SetMode(3, false));
    EXPECT_EQ(g_events, (Lines{"103", "104"}));
    EXPECT_EQ(screen().Width(), 1280);
    EXPECT_EQ(screen().PresentParameters().BackBufferWidth, 1280u);
    EXPECT_EQ(Platform::DisplayChangesForTests().back().width, 1280u);
    // One reset from the forced call and one from the change to mode 3; the unforced call for the
    // current mode adds none.
    EXPECT_EQ(Resets(), 2);
    EXPECT_FATAL(screen().SetMode(-1, true), "Unknown screen mode");
}

TEST_F(Screen, BackBufferCountAndMultisamplingComeFromTheSettings)
{
    screen().Create();
    struct Case
    {
        bool full;
        int requested;
        uint32_t count;
    };
    // Windowed, the count is held to 1 to 3, so 0 gives 1 and 5 gives 3. Full screen it is held to
    // 2 to 3, so 1 gives 2 and 9 gives 3.
    for (const Case& c : {Case{false, 1, 1}, Case{false, 0, 1}, Case{false, 5, 3}, Case{true, 1, 2}, Case{true, 3, 3},
                          Case{true, 9, 3}}) {
        g_video.fullScreen = c.full;
        Device::r_backBufferCount.value = c.requested;
        // Mode 1 is already the current mode, so the change has to be forced for the new settings
        // to be read.
        screen().SetMode(1, true);
        EXPECT_EQ(screen().PresentParameters().BackBufferCount, c.count) << c.full << " " << c.requested;
        EXPECT_EQ(screen().PresentParameters().Windowed, c.full ? 0 : 1);
    }
    g_system->adapters[0].multiSamples = {MULTISAMPLE_NONE, MULTISAMPLE_NONMASKABLE, MULTISAMPLE_2_SAMPLES};
    // Four levels make the valid qualities 0 to 3, so the 3 asked for below is the highest that
    // passes unchanged.
    g_system->adapters[0].qualityLevels = 4;
    g_video = eScreen::eVideoSettings();
    g_video.antialiasingQuality = 3;
    g_video.antialiasing = MULTISAMPLE_NONMASKABLE;
    screen().SetMode(1, true);
    EXPECT_EQ(screen().PresentParameters().MultiSampleQuality, 3u);
    // The quality setting is still 3 here, but it goes with the nonmaskable type; a fixed sample
    // count gets quality 0.
    g_video.antialiasing = MULTISAMPLE_2_SAMPLES;
    screen().SetMode(1, true);
    EXPECT_EQ(screen().PresentParameters().MultiSampleType, MULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(screen().PresentParameters().MultiSampleQuality, 0u);
    EXPECT_EQ(screen().PresentParameters().AutoDepthStencilFormat, FMT_D24X8);
}

// A choice the machine lacks must not end the program at device creation.
TEST_F(Screen, AnUnavailableMultisampleTypeDrawsWithoutIt)
{
    screen().Create();
    g_system->adapters[0].multiSamples = {MULTISAMPLE_NONE, MULTISAMPLE_NONMASKABLE, MULTISAMPLE_2_SAMPLES};
    // Two levels are the qualities 0 and 1. In the rows below 1 therefore passes, while 2 falls
    // back to 0 with a warning and keeps its type.
    g_system->adapters[0].qualityLevels = 2;
    struct Case
    {
        eMultisampleType type;
        uint32_t quality;
        eMultisampleType wantType;
        uint32_t wantQuality;
        const char* warning; // nullptr: none
    };
    const Case cases[] = {
        {MULTISAMPLE_4_SAMPLES, 0, MULTISAMPLE_NONE, 0, "Antialiasing type 4 is not available: drawing without it"},
        {MULTISAMPLE_NONMASKABLE, 2, MULTISAMPLE_NONMASKABLE, 0,
         "Antialiasing quality 2 is not available: using quality 0"},
        {MULTISAMPLE_NONMASKABLE, 1, MULTISAMPLE_NONMASKABLE, 1, nullptr},
        {MULTISAMPLE_2_SAMPLES, 0, MULTISAMPLE_2_SAMPLES, 0, nullptr},
    };
    for (const Case& c : cases) {
        g_video = eScreen::eVideoSettings();
        g_video.antialiasing = c.type;
        g_video.antialiasingQuality = c.quality;
        TestSupport::LogCapture log;
        screen().SetMode(1, true);
        EXPECT_EQ(screen().PresentParameters().MultiSampleType, c.wantType) << c.type;
        EXPECT_EQ(screen().PresentParameters().MultiSampleQuality, c.wantQuality) << c.type;
        // The quiet rows look for the word "Antialiasing" and not for an empty log, so other
        // messages of the mode change do not fail them.
        if (c.warning)
            EXPECT_TRUE(log.Contains(c.warning)) << c.warning;
        else
            EXPECT_FALSE(log.Contains("Antialiasing")) << c.type;
    }
}

TEST_F(Screen, LeavingFullScreenResetsTheDeviceTwice)
{
    screen().Create();
    g_video.fullScreen = true;
    screen().SetMode(1, true);
    EXPECT_FALSE(screen().Flags() & eScreen::kWindowed);
    // Entering full screen has recorded resets of its own; they are dropped here so that the two
    // counted below belong to the way back to a window.
    device()->TakeCalls();
    g_video.fullScreen = false;
    screen().SetMode(1, true);
    EXPECT_EQ(Resets(), 2);
    EXPECT_TRUE(screen().Flags() & eScreen::kWindowed);
}

TEST_F(Screen, ARefusedResolutionChangesNothingButTheModeIndex)
{
    screen().Create();
    EventListener listener;
    device()->TakeCalls();
    // One refusal for the try with the mode's frequency and one for the try without it. With both
    // refused SetMode gives up before the events and the reset, so the device objects are left
    // alone.
    Platform::SetDisplayChangeResultsForTests({Platform::DisplayBadMode, Platform::DisplayBadMode});
    EXPECT_FALSE(screen().SetMode(3, false));
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(Resets(), 0);
    EXPECT_EQ(screen().Width(), 1024);
    EXPECT_EQ(screen().CurrentDevice()->currentMode, 3);
    // The second try went without a frequency.
    EXPECT_EQ(Platform::DisplayChangesForTests().back().frequency, 0u);

    // A refused mode with retry gives up after its tries, with a warning.
    TestSupport::LogCapture log;
    // Sixty failures are more than the fifty tries, so the prepared results cannot run out and let
    // a later try succeed.
    Platform::SetDisplayChangeResultsForTests(std::deque<Platform::eDisplayChange>(60, Platform::DisplayFailed));
    EXPECT_FALSE(screen().ChangeDisplayMode(4, true));
    // Fifty tries have 49 gaps of 100 ms, 4900 in all. The two refusals of SetMode above added no
    // waiting.
    EXPECT_EQ(g_waited, 49 * 100);
    EXPECT_TRUE(log.Contains("The display refused 1280x1024 through 50 tries", 2));
}

TEST_F(Screen, DepthFormatIsTheFirstCandidateTheDeviceTakes)
{
    screen().Create();
    struct Case
    {
        std::vector<eFormat> accepted;
        eFormat chosen;
    };
    // The order is the screen's own and not that of the accepted formats: D16 stands first in two
    // of the rows, yet D24S8 and D32 are chosen over it. D15S1 is not a candidate, so a device
    // that takes nothing else yields FMT_UNKNOWN.
    for (const Case& c : {Case{{FMT_D16, FMT_D24S8}, FMT_D24S8}, Case{{FMT_D16, FMT_D32}, FMT_D32},
                          Case{{FMT_D15S1}, FMT_UNKNOWN}, Case{{FMT_D24X8, FMT_D16}, FMT_D24X8}}) {
        g_system->adapters[0].depthFormats = c.accepted;
        EXPECT_EQ(screen().ChooseDepthFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8), c.chosen);
    }
}

TEST_F(Screen, GetReadyResetsOnRequestOrLoss)
{
    screen().Create();
    EventListener listener;
    screen().GetReady();
    EXPECT_TRUE(g_events.empty());

    screen().RequestReset();
    screen().GetReady();
    EXPECT_EQ(g_events, (Lines{"103 in screen:getReady.reset", "104 in screen:getReady.reset"}));
    // The request is used up by the reset it caused; a flag left standing would reset the device
    // again on the next frame.
    EXPECT_FALSE(screen().Flags() & eScreen::kResetRequested);
    g_events.clear();

    device()->cooperativeLevels = {ERR_DEVICELOST};
    // The first resets are scripted to fail. GetReady keeps trying within the same call, and
    // listeners still get one 103 and one 104, not a pair for each try.
    device()->resetResults = {ERR_DEVICELOST, ERR_DEVICENOTRESET};
    screen().GetReady();
    EXPECT_EQ(g_events, (Lines{"103 in screen:getReady.deviceLost", "104 in screen:getReady.deviceLost"}));
    EXPECT_EQ(g_waited, 200); // the lost device was waited for
    // Every debug frame pushed on the way through the reset has been popped again, the failed
    // tries included.
    EXPECT_EQ(Core::eDebugStack::Get()->Depth(), 0u);
}

TEST_F(Screen, TheRenderDeviceResetRunsTheScreensHandler)
{
    screen().Create();
    EventListener listener;
    // Here the reset starts at the render device and not at the screen. The screen must still send
    // its events and fetch a back buffer, which its handler does under the frame "rdev:reset".
    RenderDevice()->DoReset();
    EXPECT_EQ(g_events, (Lines{"103 in rdev:reset", "104 in rdev:reset"}));
    EXPECT_TRUE(screen().WasDeviceReset());
    EXPECT_NE(screen().BackBuffer(), nullptr);
    device()->TakeCalls();
    // WasDeviceReset holds until the next Present, so code that draws the frame after a reset can
    // still ask for it.
    screen().Present();
    EXPECT_FALSE(screen().WasDeviceReset());
    EXPECT_EQ(device()->calls, (Lines{"Present null null"}));
}

TEST_F(Screen, ReleasePutsTheDesktopModeBack)
{
    screen().Create();
    screen().SetMode(3, true);
    // Empties the record of display changes, so that the change found below is one made by Release
    // and not by the SetMode above.
    Platform::ResetDisplaySettings();
    screen().Release();
    ASSERT_FALSE(Platform::DisplayChangesForTests().empty());
    EXPECT_EQ(Platform::DisplayChangesForTests().back().width, 1024u);
    EXPECT_EQ(RenderDevice(), nullptr);
    EXPECT_EQ(screen().GetDevice(), nullptr);
    EXPECT_EQ(g_system->RefCount(), 1u); // only the test's reference is left
    screen().Release(); // twice is harmless (the emergency path may follow shutdown)
}

TEST_F(Screen, CheckMultiSampleAsksForTheModesFormat)
{
    screen().Create();
    g_system->adapters[0].multiSamples = {MULTISAMPLE_NONE, MULTISAMPLE_2_SAMPLES};
    g_system->adapters[0].qualityLevels = 4;
    uint32_t quality = 0;
    // The second argument is full screen, while the recorded call carries the opposite, windowed:
    // true gives 0 here and false gives 1 below. Mode 0 is the 16-bit one, hence format 23 in
    // place of 22.
    EXPECT_TRUE(screen().CheckMultiSample(0, true, MULTISAMPLE_2_SAMPLES, &quality));
    EXPECT_EQ(quality, 4u);
    EXPECT_EQ(g_system->calls.back(), "CheckDeviceMultiSampleType 0 1 23 0 2");
    EXPECT_FALSE(screen().CheckMultiSample(-1, false, MULTISAMPLE_NONMASKABLE, &quality));
    EXPECT_EQ(g_system->calls.back(), "CheckDeviceMultiSampleType 0 1 22 1 1");
}

// Does without the fixture: no recording system is installed, so real pixels are drawn, saved in
// two formats and read back.
TEST(ScreenGL, TheHeadlessDeviceDrawsAndStoresAScreenshot)
{
    Platform::SetHeadless(true);
    Bitmap::RegisterImageCodecs();
    eScreen& screen = Device::Screen::Instance();
    {
        TestSupport::LogCapture log;
        screen.Create();
        EXPECT_TRUE(log.Contains("Total video memory reported: ", 1));
        EXPECT_TRUE(log.Contains("Local video memory detected: ", 1));
    }
    ASSERT_EQ(screen.Width(), 1024);
    ASSERT_EQ(screen.Height(), 768);
    eRenderDevice* render = RenderDevice();
    ASSERT_NE(render, nullptr);
    render->Clear(0, nullptr, CLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    // Paints rows 0 to 99 in a second colour, so that a picture stored upside down can be told
    // from a right one.
    const eRect top{0, 0, 1024, 100};
    render->Clear(1, &top, CLEAR_TARGET, 0xFFC08040u, 1.0f, 0);
    const std::filesystem::path folder = TestSupport::ScratchFolder("screenshot");
    for (const char* name : {"shot.png", "shot.bmp"})
        ASSERT_TRUE(screen.SaveScreenshotGDI((folder / name).string())) << name;
    screen.Present();
    screen.Clear();

    for (const char* name : {"shot.png", "shot.bmp"}) {
        const std::string path = (folder / name).string();
        auto stream = std::make_unique<IO::eFileStream>(path, uint16_t(IO::STREAM_READ));
        ASSERT_TRUE(stream->IsOpen()) << name;
        std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImageStream(std::move(stream), path);
        ASSERT_EQ(image->GetSize().x, 1024) << name;
        ASSERT_EQ(image->GetSize().y, 768) << name;
        std::vector<uint32_t> pixels(1024 * 768);
        ePixelBuffer target;
        target.data = reinterpret_cast<uint8_t*>(pixels.data());
        // The pitch is in bytes, four for each 32-bit pixel, while the vector is indexed in
        // pixels.
        target.pitch = 1024 * 4;
        target.width = 1024;
        target.height = 768;
        image->LoadToSurface(target, eIntRect{0, 0, 1024, 768});
        // Row 10 lies in the strip and row 700 below it. If the picture were flipped, row 10 would
        // come from row 757 and show the background, and row 700 would come from row 67 and show
        // the strip. The mask leaves alpha out of the comparison.
        EXPECT_EQ(pixels[10 * 1024 + 10] & 0xFFFFFF, 0xC08040u) << name; // the top strip stays at the top
        EXPECT_EQ(pixels[700 * 1024 + 10] & 0xFFFFFF, 0x102030u) << name;
    }
    Bitmap::ReleaseImageCodecs();
    Platform::ResetHeadless();
}
