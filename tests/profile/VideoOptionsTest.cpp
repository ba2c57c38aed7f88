// The video options against a screen on the recording graphics system: the
// repairs, the choice lists the machine allows, what a set on the live record
// pushes into the render options, what the screen and the render options
// read, and "video/shadow" across an apply.
#include "DeviceObjectSteps.h"
#include "ProfileFixture.h"

#include "core/eConsoleVar.h"
#include "core/eEventDispatcher.h"
#include "data/eDDAParameter.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "device/eDeviceScreen.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "platform/window/eDisplaySettings.h"
#include "platform/window/eWindow.h"
#include "profile/eOptions.h"
#include "profile/eScreenVideoSettings.h"
#include "render/images/eBitmapManager.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eSurface.h"
#include "render/eTextureFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

using namespace ProfileTest;
using Gfx::eDisplayMode;
using Strings = std::vector<std::string>;

// Holds the fixture's own reference from SetUp to TearDown. MakeSystem takes no arguments, so it
// reaches the system through this pointer, and tests change the adapters through it.
Gfx::eRecordingSystem* g_system = nullptr;

// Adds a reference for the caller, so a screen that gives its system up does not destroy the
// fixture's. A test can then clear the screen, change the adapter and create again on the same
// system.
Gfx::eSystem* MakeSystem()
{
    g_system->AddRef();
    return g_system;
}

Gfx::eFakeAdapter Adapter(std::vector<eDisplayMode> modes, eDisplayMode desktop)
{
    Gfx::eFakeAdapter adapter;
    Gfx::eDeviceBase::DefaultCaps(adapter.caps);
    std::strcpy(adapter.identifier.Description, "Test Adapter");
    adapter.modes = std::move(modes);
    adapter.desktop = desktop;
    adapter.multiSamples = {Gfx::MULTISAMPLE_NONE, Gfx::MULTISAMPLE_NONMASKABLE, Gfx::MULTISAMPLE_2_SAMPLES};
    // Three levels make 0, 1 and 2 the valid antialiasing qualities; the tables below use 3 as the
    // first value that is too high.
    adapter.qualityLevels = 3;
    return adapter;
}

// The rows are picked for the cases below: 1024x768 has two rates at 32 bits but one at 16,
// 1280x1024 ends at 85, 1600x1200 has only the rate 0, and 800x600 is a size the choice list
// leaves out.
const std::vector<eDisplayMode> kModes = {
    {1024, 768, 60, Gfx::FMT_X8R8G8B8},   {1024, 768, 75, Gfx::FMT_X8R8G8B8}, {1280, 1024, 60, Gfx::FMT_X8R8G8B8},
    {1280, 1024, 85, Gfx::FMT_X8R8G8B8},  {1600, 1200, 0, Gfx::FMT_X8R8G8B8}, {800, 600, 60, Gfx::FMT_X8R8G8B8},
    {1024, 768, 60, Gfx::FMT_R5G6B5}};

// Joins the live options, the render options and the screen as the game does: the render options
// ask for the live record, and the screen reads its mode settings from the same one. A value can
// therefore arrive by a push when it is set or by a read when the device is created or reset.
class VideoOptions : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        IO::MountRoot(std::string(), -1);
        Platform::SetHeadless(true);
        Platform::ResetDisplaySettings();
        Platform::ClearRecordedGammaRamp();
        eEventDispatcher::Instance().Reset();
        // The waits are replaced by functions that return at once, so creating and resetting the
        // device costs no time.
        Device::SetScreenWait([](int) {});
        eRenderDevice::SetResetWait([](int) {});
        Render::ResetRenderOptions();
        Render::InstallRenderOptions();
        Render::eRenderOptionsServices& services = Render::RenderOptionsServices();
        // These are functions, not stored values, so the render options see the live record and
        // the screen as they are at the time of each question.
        services.userOptions = [] { return static_cast<DDA::eServer*>(&User::LiveOptions()); };
        services.system = [] { return Device::Screen::Instance().GetSystem(); };
        services.displayFormat = [] { return Device::Screen::Instance().GetMode(-1).format; };
        Device::eScreen::SetVideoSettingsSource(&User::ReadScreenVideoSettings);
        g_system = new Gfx::eRecordingSystem();
        g_system->adapters = {Adapter(kModes, {1024, 768, 60, Gfx::FMT_X8R8G8B8})};
        // The factory has to be in place before a test calls Create, which is why no screen is
        // created here.
        Gfx::SetSystemFactory(&MakeSystem);
    }
    void TearDown() override
    {
        // The screen goes first, while the system it was made from is still held. The factory is
        // taken out before the pointer becomes null, since MakeSystem uses the pointer without a
        // check.
        Device::Screen::Instance().Clear();
        Gfx::SetSystemFactory(nullptr);
        g_system->Release();
        g_system = nullptr;
        Device::eScreen::SetVideoSettingsSource(nullptr);
        Render::RemoveRenderOptions();
        Render::ResetRenderOptions();
        BitmapManager::ReleaseBitmapManager();
        Device::SetScreenWait(nullptr);
        eRenderDevice::SetResetWait(nullptr);
        Core::eConsoleVar::ResetValues();
        Render::Haze().Reset();
        Render::ResetCameras();
        Platform::ClearRecordedGammaRamp();
        Platform::ResetDisplaySettings();
        eEventDispatcher::Instance().Reset();
        Platform::ResetHeadless();
        Fixture::TearDown();
    }

    static Device::eScreen& Screen() { return Device::Screen::Instance(); }
    // Two admitted quality presets, "detail_low" and "detail_high".
    static void LoadTwoPresets()
    {
        IOTest::AddRepositoryFile("/texture/texturequality",
                                  "{texturequality {detail_low {default 1}} {detail_high {memory 1000}}}");
        // The limit of 2000 is above the 1000 that detail_high asks for, so both presets pass. The
        // assert guards the tests that choose between them.
        BitmapManager::LoadQualityPresets(2000);
        ASSERT_EQ(BitmapManager::GetPresetCount(), 2);
    }
    static User::eVideo& Video() { return User::LiveOptions().video; }
    // The default profile's options, then a player's file over them; live.
    static void LoadPlayer(const std::string& video)
    {
        // The argument is the inside of the video section: "{shadow 7}" becomes "{options {video
        // {shadow 7}}}". Options it does not name keep the default profile's values, so "{}" gives
        // the defaults alone. Loading does not validate; tests call ValidateOptions themselves.
        IOTest::AddRepositoryFile("/player/options.set", "{options {video " + video + "}}");
        User::LoadOptionsSection(User::OptionsFile, "/interface/profiles/default/", true);
        User::LoadOptionsSection(User::OptionsFile, "/player/", false);
    }
    // Reads by path, as the option pages and files name the values. A path that cannot be read
    // fails with its name, and the test goes on with the text of an unset value.
    static std::string Text(DDA::eServer& server, const char* path)
    {
        DDA::eValue value;
        DDA::ePropertyPath property(path);
        property.SetTrailing(false);
        EXPECT_TRUE(DDA::GetProperty(server, property, value, nullptr)) << path;
        return DDA::ToString(value);
    }
    // Writes through the property path, so the record notices the change and can repair, flag or
    // push it. Tests that assign a field of Video() directly bypass all of that, which is how they
    // put the record into a state without side effects.
    template <class T> static void Set(DDA::eServer& server, const char* path, const T& value)
    {
        DDA::eParameter<T>(server, path).Set(value);
    }
    // A reset as r_reset asks for it: released, reset, applied again.
    static void ResetDevice()
    {
        // The two calls belong together: the first asks for the reset, the second brings the
        // device through it, so the caller can look at the result at once.
        Screen().RequestReset();
        Screen().GetReady();
    }
};

TEST_F(VideoOptions, ValidateRepairsAsATable)
{
    // The screen and the presets must exist before validation, which otherwise has no modes or
    // presets to compare with and keeps what the file says.
    Screen().Create();
    LoadTwoPresets();
    // Refresh 100 falls to 85, the last rate of 1280x1024 at 32 bits. Filtering is an index and
    // not a factor: 5 is anisotropic16x, while 6 and 16 both fall back to bilinear. The effects
    // values have gaps: low is 5, yet 3 is repaired to 1. For limits the table holds a value on
    // each side, such as bloom 0.5 kept and 0.6 put back to 0.
    struct Case
    {
        const char* file; // the player's video section
        const char* path;
        std::string want; // the value's text after validation (an enumeration's is its value)
        bool repaired;
    } cases[] = {
        {"{resolution {mode \"1152x864\"}}", "video/resolution/mode", "desktop", true},
        {"{resolution {mode \"1280x1024\"} {refresh \"85\"} {depth 32}}", "video/resolution/refresh", "85", false},
        {"{resolution {mode \"1280x1024\"} {refresh \"100\"} {depth 32}}", "video/resolution/refresh", "85", true},
        {"{resolution {mode \"1280x1024\"} {depth 24}}", "video/resolution/depth", "16", true},
        {"{detail \"detail_ultra\"}", "video/detail", "detail_low", true},
        {"{detail \"detail_high\"}", "video/detail", "detail_high", false},
        {"{shadow 7}", "video/shadow", "0", true},
        {"{shadow cross_shadowmap}", "video/shadow", "4", false}, // with hardware shadow maps
        {"{filtering 5}", "video/filtering", "anisotropic16x", false},
        {"{filtering 6}", "video/filtering", "bilinear", true},
        {"{filtering 16}", "video/filtering", "bilinear", true},
        {"{model_quality 2}", "video/model_quality", "1", true},
        {"{antialiasing 17}", "video/antialiasing", "0", true},
        {"{antialiasing nonmaskable} {antialiasing_quality 2}", "video/antialiasing_quality", "2x", false},
        {"{antialiasing nonmaskable} {antialiasing_quality 3}", "video/antialiasing_quality", "0x", true},
        {"{fx_quality 0}", "video/fx_quality", "1", true},
        {"{fx_quality 3}", "video/fx_quality", "1", true},
        {"{fx_quality low}", "video/fx_quality", "5", false},
        {"{water_reflection 3}", "video/water_reflection", "1", true},
        {"{water_reflection real}", "video/water_reflection", "2", false},
        {"{bloom 0.6}", "video/bloom", "0", true},
        {"{bloom 0.5}", "video/bloom", "0.5", false},
        {"{clip_distance 0.4}", "video/clip_distance", "1", true},
        {"{gamma 2.5}", "video/gamma", "1", true},
        {"{brightness 0.5}", "video/brightness", "1", true},
        {"{contrast 1.5}", "video/contrast", "1", true},
        {"{contrast 0.6}", "video/contrast", "0.6", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LoadPlayer(c.file);
        // The capture starts after the load, so only what validation says is counted.
        TestSupport::LogCapture log;
        User::ValidateOptions();
        EXPECT_EQ(Text(User::LiveOptions(), c.path), c.want);
        // Compared with the flag, not just expected, so a warning about a value that was fine
        // fails as well. The message names the file the value came from.
        EXPECT_EQ(log.Contains(std::string("Option \"") + c.path + "\" of \"/player/options.set\" was", 2), c.repaired);
    }
    // A value that is not a number is repaired as well.
    Video().gamma = std::numeric_limits<float>::quiet_NaN();
    // Not-a-number compares false with both limits, so a plain test for too low or too high would
    // let it pass; validation has to catch it all the same.
    Video().Validate();
    EXPECT_EQ(Video().gamma, 1.0f);
}

// Choices stored by their text: what validation keeps has a text in the
// list, so a save reads back the same on a machine that offers less.
TEST_F(VideoOptions, WhatValidationKeepsSavesAndReadsBackTheSame)
{
    // With a limit of 4 the choice 5, anisotropic16x, is no longer offered and falls to bilinear,
    // while 3, anisotropic4x, is the highest one kept.
    g_system->adapters[0].caps.MaxAnisotropy = 4;
    g_system->adapters[0].multiSamples = {Gfx::MULTISAMPLE_NONE}; // no quality levels to tell
    Screen().Create();
    struct Case
    {
        const char* file;
        // Without levels from the device, quality 3 is kept and 4 goes back to 0, so there is a
        // fixed upper end even when the machine cannot tell one.
        int filtering, quality; // after validation
        const char* saved;
    } cases[] = {
        {"{filtering 5}", 0, 0, "{filtering bilinear}"},
        {"{filtering 3}", 3, 0, "{filtering anisotropic4x}"},
        {"{antialiasing nonmaskable} {antialiasing_quality 3}", 0, 3, "{antialiasing_quality \"3x\"}"},
        {"{antialiasing nonmaskable} {antialiasing_quality 4}", 0, 0, "{antialiasing_quality \"0x\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LoadPlayer(c.file);
        User::ValidateOptions();
        EXPECT_EQ(Video().filtering, c.filtering);
        EXPECT_EQ(Video().antialiasingQuality, c.quality);
        // Saved into a profile of its own, so the reload below reads what was written and not the
        // player's file again.
        ASSERT_TRUE(User::SaveOptionsSection(User::OptionsFile, "@/profiles/kept/"));
        const std::string saved = IOTest::ReadText(IO::ExpandPath("@/profiles/kept/options.set"));
        EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
        // A new capture for the second pass: a kept value must load and validate without another
        // repair.
        TestSupport::LogCapture log;
        User::LoadOptionsSection(User::OptionsFile, "@/profiles/kept/", true);
        User::ValidateOptions();
        EXPECT_FALSE(log.Contains("Option \"video/", 2));
        EXPECT_EQ(Video().filtering, c.filtering);
        EXPECT_EQ(Video().antialiasingQuality, c.quality);
    }
}

// Create is not called, so there is no mode list. The player's choices must survive this, or
// starting without a device would lose them.
TEST_F(VideoOptions, WithoutAScreenDeviceTheModeIsKept)
{
    LoadPlayer("{resolution {mode \"1280x1024\"} {refresh \"85\"} {depth 32}} {detail \"detail_any\"}");
    TestSupport::LogCapture log;
    User::ValidateOptions();
    EXPECT_EQ(Video().mode, "1280x1024");
    EXPECT_EQ(Video().refresh, "85");
    EXPECT_EQ(Video().detail, "detail_any") << "no presets to hold it against";
    EXPECT_FALSE(log.Contains("Option \"video/", 2));
    // Without a device there is no mode to point at, and -1 says so.
    EXPECT_EQ(Video().GetScreenMode(), -1);
}

TEST_F(VideoOptions, ChoiceListsFollowTheMachine)
{
    Screen().Create();
    User::eVideo& video = Video();
    // Each size is listed once, although 1024x768 has three modes, and 800x600 is not offered.
    EXPECT_EQ(video.ResolutionChoices(), (Strings{"desktop", "1024x768", "1280x1024", "1600x1200"}));
    EXPECT_EQ(video.RefreshChoices(), (Strings{"60", "75"})) << "the desktop's size";
    video.mode = "1280x1024";
    video.depth = 32;
    EXPECT_EQ(video.RefreshChoices(), (Strings{"60", "85"}));
    video.mode = "1024x768";
    video.depth = 16;
    // At 16 bits only the R5G6B5 mode of this size matches, and it has the rate 60 alone.
    EXPECT_EQ(video.RefreshChoices(), Strings{"60"});
    video.depth = 24;
    EXPECT_EQ(video.RefreshChoices(), (Strings{"60", "75"})) << "a depth other than 16 counts as 32";
    EXPECT_EQ(video.AntialiasingChoices(), (Strings{"none", "nonmaskable", "2x"}));
    video.antialiasing = 1;
    // One choice for each of the adapter's three quality levels, counted from 0.
    EXPECT_EQ(video.AntialiasingQualityChoices(), (Strings{"0x", "1x", "2x"}));
    EXPECT_EQ(video.FilteringChoices(),
              (Strings{"bilinear", "trilinear", "anisotropic2x", "anisotropic4x", "anisotropic8x", "anisotropic16x"}));
    EXPECT_EQ(video.ShadowChoices(), (Strings{"none", "sprite", "ground_shadowmap", "cross_filter_shadowmap"}))
        << "hardware shadow maps offer no cross_shadowmap";
    EXPECT_EQ(Text(User::LiveOptions(), "video/adapter"), "Test Adapter [HAL]");
    // The mode is written with its bits and rate, and the unit is the language key itself, because
    // this test loads no text for it.
    EXPECT_EQ(Text(User::LiveOptions(), "video/current_mode"), "1024 x 768 x 32 (60 options/video/display_hz)");

    // The flag is set on a device already in use: the list is built anew at each call and now
    // stops at 1024x768.
    Screen().CurrentDevice()->lowVideoMemory = 1;
    EXPECT_EQ(video.ResolutionChoices(), (Strings{"desktop", "1024x768"}));
    Screen().Clear();

    // A device that reaches 4x anisotropy, without depth textures.
    g_system->adapters[0].caps.MaxAnisotropy = 4;
    // With only these depth formats there are no hardware shadow maps, and cross_shadowmap joins
    // the list below.
    g_system->adapters[0].depthFormats = {Gfx::FMT_D24S8, Gfx::FMT_D16};
    Screen().Create();
    EXPECT_EQ(video.FilteringChoices(), (Strings{"bilinear", "trilinear", "anisotropic2x", "anisotropic4x"}));
    EXPECT_EQ(video.ShadowChoices(),
              (Strings{"none", "sprite", "ground_shadowmap", "cross_shadowmap", "cross_filter_shadowmap"}));
}

TEST_F(VideoOptions, TheDesktopModeHasNoRefreshOrDepth)
{
    Screen().Create();
    LoadPlayer("{}");
    // In desktop mode the two values do not exist, and asking for one is a fatal error that names
    // it. A page has to look at the mode before it reads them.
    EXPECT_FATAL(DDA::eParameter<std::string>(User::LiveOptions(), "video/resolution/refresh").Get(), "refresh");
    EXPECT_FATAL(DDA::eParameter<int>(User::LiveOptions(), "video/resolution/depth").Get(), "depth");
    // A named resolution makes both readable again, with values that were not in the player's
    // file.
    Set<std::string>(User::LiveOptions(), "video/resolution/mode", "1280x1024");
    EXPECT_EQ(Text(User::LiveOptions(), "video/resolution/refresh"), "60");
    EXPECT_EQ(Text(User::LiveOptions(), "video/resolution/depth"), "16");
}

TEST_F(VideoOptions, TheScreenModeOfTheOptions)
{
    Screen().Create();
    User::eVideo& video = Video();
    // Nothing has been loaded here, so this also shows that a record starts in desktop mode.
    EXPECT_EQ(video.GetScreenMode(), Screen().CurrentDevice()->desktopMode);
    video.mode = "1280x1024";
    video.depth = 32;
    video.refresh = "85";
    const Device::eScreen::eDisplayMode& mode = Screen().GetMode(video.GetScreenMode());
    EXPECT_EQ(mode.width, 1280u);
    EXPECT_EQ(mode.refresh, 85u);
    video.mode = "640x480";
    TestSupport::LogCapture log;
    // Called for its log line only. The size 640x480 is raised to 1024x720 before the search,
    // while the rate 85 and the 32 bits set above stay, and the adapter has no such mode.
    video.GetScreenMode();
    EXPECT_TRUE(log.Contains("Can't find video mode : 1024x720,85hz,32bpp", 2));
    Screen().Clear();

    // An 800 x 600 desktop asks for 1024 x 720.
    g_system->adapters = {Adapter({{1024, 720, 60, Gfx::FMT_X8R8G8B8}, {1024, 768, 60, Gfx::FMT_X8R8G8B8}},
                                  {800, 600, 60, Gfx::FMT_X8R8G8B8})};
    Screen().Create();
    video.mode = "desktop";
    // The adapter also has 1024x768, so the height shows that the exact size was taken and not
    // just the width.
    const Device::eScreen::eDisplayMode& asked = Screen().GetMode(video.GetScreenMode());
    EXPECT_EQ(asked.width, 1024u);
    EXPECT_EQ(asked.height, 720u);
}

TEST_F(VideoOptions, AModeChangeOnTheLiveRecordRepairsTheRefreshAndOnABackupNothing)
{
    Screen().Create();
    LoadPlayer("{resolution {mode \"1280x1024\"} {refresh \"85\"} {depth 32}}");
    // Loading may have raised the flags already; they are cleared so that the checks see only the
    // sets below.
    User::ClearOptionChangeFlags();
    User::eOptionsServer* backup = User::BackupOptions(User::MaskOptions);
    // The backup may hold a pair that does not fit together: 1600x1200 has no rate of 85, yet the
    // refresh stays and no flag is raised.
    Set<std::string>(*backup, "video/resolution/mode", "1600x1200");
    EXPECT_EQ(Text(*backup, "video/resolution/refresh"), "85");
    EXPECT_FALSE(User::VideoModeChanged);

    Set<std::string>(User::LiveOptions(), "video/resolution/mode", "1600x1200");
    // The only 32-bit mode of 1600x1200 has the rate 0, so 85 cannot stay and becomes "0".
    EXPECT_EQ(Video().refresh, "0") << "the last rate of the new resolution";
    EXPECT_TRUE(User::VideoModeChanged);
    User::ClearOptionChangeFlags();
    // The texture preset has a flag of its own and must not ask for a new video mode, while the
    // full screen switch below does.
    Set<std::string>(User::LiveOptions(), "video/detail", "detail_high");
    EXPECT_TRUE(User::TextureDetailChanged);
    EXPECT_FALSE(User::VideoModeChanged);
    Set<bool>(User::LiveOptions(), "video/full_screen", true);
    EXPECT_TRUE(User::VideoModeChanged);
    EXPECT_EQ(User::GetLiveScreenMode(), Video().GetScreenMode());
    EXPECT_TRUE(User::IsLiveFullScreen());
}

TEST_F(VideoOptions, SetsOnTheLiveRecordReachTheRenderOptions)
{
    Screen().Create();
    LoadPlayer("{}");
    struct Case
    {
        // Takes the record as an argument, so the very same change can be made on a backup first
        // and on the live options after it.
        std::function<void(DDA::eServer&)> set;
        std::function<bool()> pushed;
        const char* what;
    } cases[] = {
        {[](DDA::eServer& o) { Set<int>(o, "video/filtering", 3); },
         [] { return Render::GetFilterLevel() == 3 && Render::TextureFilters().maxAnisotropy == 4; }, "filtering"},
        {[](DDA::eServer& o) { Set<int>(o, "video/model_quality", 0); }, [] { return Render::GetModelQuality() == 0; },
         "model quality"},
        {[](DDA::eServer& o) { Set<int>(o, "video/fx_quality", 2); },
         [] { return Render::GetEffectsDensity() == 0.5f; }, "effects"},
        {[](DDA::eServer& o) { Set<bool>(o, "video/specular", true); },
         [] {
             // Only specular may be on, so the set of one switch must not turn on its neighbours.
             const Render::eMaterialOptions& m = Render::GetMaterialOptions();
             return !m.bump && m.specular && !m.environment && !m.waterBump;
         },
         "material switches"},
        {[](DDA::eServer& o) { Set<int>(o, "video/water_reflection", 2); },
         [] { return Render::GetWaterReflectionMode() == 2; }, "water reflection"},
        {[](DDA::eServer& o) { Set<bool>(o, "video/grass", true); }, [] { return Render::IsGrassEnabled(); },
         "grass"},
        {[](DDA::eServer& o) { Set<float>(o, "video/bloom", 0.25f); },
         [] { return Render::IsBloomEnabled() && Render::GetBloomStrength() == 0.25f; }, "bloom"},
        {[](DDA::eServer& o) { Set<float>(o, "video/clip_distance", 0.5f); },
         [] { return Render::GetClipFactor() == 0.5f; }, "clip distance"},
        {[](DDA::eServer& o) { Set<float>(o, "video/gamma", 1.5f); },
         [] {
             uint16_t shown[3][256];
             Render::eGammaRamps wanted;
             // The expected ramp is built from the base ramps with gamma 1.5 and neutral
             // brightness and contrast, then all 3 x 256 entries are compared. With nothing
             // recorded the check is false.
             Render::BuildGammaRamp(Render::GetBaseGammaRamps(), 1.5f, 1.0f, 1.0f, wanted);
             return Platform::GetRecordedGammaRamp(shown) && std::memcmp(shown, wanted, sizeof shown) == 0;
         },
         "gamma ramp"},
    };
    // The default profile's values first, as the apply read them.
    Render::ReadVideoOptions();
    for (const Case& c : cases) {
        User::eOptionsServer* backup = User::BackupOptions(User::MaskOptions);
        // Drops the ramp left by earlier sets, so the gamma case can only see one that its own
        // change made.
        Platform::ClearRecordedGammaRamp();
        c.set(*backup);
        // This also proves that the wanted value was not there beforehand; otherwise the check on
        // the live options would pass without a push.
        EXPECT_FALSE(c.pushed()) << c.what << " reached the engine from a backup";
        c.set(User::LiveOptions());
        EXPECT_TRUE(c.pushed()) << c.what;
    }
}

TEST_F(VideoOptions, TheApplyReadsTheLiveOptions)
{
    // Presets and player options come before Create, because creating the device runs the apply
    // that reads them. No set through a path has happened yet, so the values below can only come
    // from that read.
    LoadTwoPresets();
    LoadPlayer("{detail \"detail_high\"} {filtering anisotropic4x} {model_quality low} {fx_quality low} {bump 0} "
               "{specular} {grass 0} {clip_distance 0.75} {bloom 0.125} {water_reflection real} {brightness 2}");
    Screen().Create();
    // The name anisotropic4x is stored as the index 3, and the filters turn that into a factor of
    // 4.
    EXPECT_EQ(Render::GetFilterLevel(), 3);
    EXPECT_EQ(Render::TextureFilters().maxAnisotropy, 4u);
    ASSERT_NE(BitmapManager::GetCurrentPreset(), nullptr);
    EXPECT_EQ(BitmapManager::GetCurrentPreset()->name, "detail_high");
    EXPECT_EQ(Render::GetModelQuality(), 1);
    // The density is one divided by the quality value: low is 5 and gives 0.2, as 2 gives 0.5 and
    // 1 gives 1 in the other tests.
    EXPECT_FLOAT_EQ(Render::GetEffectsDensity(), 0.2f);
    EXPECT_FALSE(Render::GetMaterialOptions().bump);
    // The file names specular without a value, which counts as switched on.
    EXPECT_TRUE(Render::GetMaterialOptions().specular);
    EXPECT_FALSE(Render::IsGrassEnabled());
    EXPECT_EQ(Render::GetClipFactor(), 0.75f);
    EXPECT_EQ(Render::GetBloomStrength(), 0.125f);
    EXPECT_EQ(Render::GetWaterReflectionMode(), 2);
    uint16_t shown[3][256];
    ASSERT_TRUE(Platform::GetRecordedGammaRamp(shown));
    EXPECT_EQ(shown[0][0], 6553) << "brightness 2 lifts entry 0";

    // The screen reads its mode settings from the same record.
    Set<int>(User::LiveOptions(), "video/antialiasing", 1);
    Set<int>(User::LiveOptions(), "video/antialiasing_quality", 2);
    Set<bool>(User::LiveOptions(), "video/vertical_sync", true);
    Device::eScreen::eVideoSettings settings;
    // The settings show the new values at once; the device gets them with the reset below.
    ASSERT_TRUE(User::ReadScreenVideoSettings(settings));
    EXPECT_EQ(settings.antialiasing, Gfx::MULTISAMPLE_NONMASKABLE);
    EXPECT_EQ(settings.antialiasingQuality, 2u);
    EXPECT_TRUE(settings.verticalSync);
    EXPECT_FALSE(settings.fullScreen);
    ResetDevice();
    EXPECT_EQ(Screen().PresentParameters().MultiSampleQuality, 2u);
    EXPECT_EQ(Screen().PresentParameters().PresentationInterval, uint32_t(Gfx::PRESENT_INTERVAL_DEFAULT));
    // The option for the quality still holds 2 here, but the type is now two samples, so the
    // screen is told 0.
    Set<int>(User::LiveOptions(), "video/antialiasing", 2);
    ASSERT_TRUE(User::ReadScreenVideoSettings(settings));
    EXPECT_EQ(settings.antialiasingQuality, 0u) << "the quality counts only for type 1";
}

TEST_F(VideoOptions, TheShadowChoiceReadsBackTheSameAcrossAnApply)
{
    // Static, so that the handlers below can use them without a capture. They outlive the test,
    // hence the clearing when it starts.
    static std::vector<int> readByShadows;
    static std::vector<int> pushed;
    readByShadows.clear();
    pushed.clear();
    // Reads the option at the point of the apply where the shadow objects are made, which is the
    // value those objects would be built with.
    Render::SetDeviceObjectSteps(Render::eDeviceObjectOwner::Shadows,
                                 [] { readByShadows.push_back(Render::ReadShadowOption()); }, nullptr);
    Render::SetShadowModeHandler([](int mode) { pushed.push_back(mode); });
    Screen().Create();
    // The case depends on it: only with hardware shadow maps is cross_shadowmap missing from the
    // choices.
    ASSERT_TRUE(Render::HasHardwareShadowMaps());
    LoadPlayer("{shadow cross_filter_shadowmap}");

    // Two rounds, because a read that wrote a changed value back would only show in the next
    // apply.
    for (int apply = 0; apply < 2; ++apply) {
        ResetDevice();
        EXPECT_EQ(readByShadows.back(), User::eVideo::ShadowCrossFilter) << apply;
        EXPECT_EQ(DDA::eParameter<int>(User::LiveOptions(), "video/shadow").Get(), User::eVideo::ShadowCrossFilter)
            << apply;
    }
    // Set as a page sets it: the offered list lacks cross_shadowmap, which becomes the filtered kind.
    Set<int>(User::LiveOptions(), "video/shadow", User::eVideo::ShadowCross);
    // Exactly one entry: the two resets before read the option but pushed nothing, and the single
    // set pushed the replaced kind.
    EXPECT_EQ(pushed, std::vector<int>{User::eVideo::ShadowCrossFilter});
    Set<int>(User::LiveOptions(), "video/shadow", User::eVideo::ShadowGround);
    ResetDevice();
    EXPECT_EQ(readByShadows.back(), User::eVideo::ShadowGround);

    // Saved by name and read back as the same value.
    ASSERT_TRUE(User::SaveOptionsSection(User::OptionsFile, "@/profiles/shadow/"));
    const std::string saved = IOTest::ReadText(IO::ExpandPath("@/profiles/shadow/options.set"));
    // The file holds the name and not the number, so the value does not depend on its place in the
    // offered list.
    EXPECT_NE(saved.find("{shadow ground_shadowmap}"), std::string::npos) << saved;
    User::LoadOptionsSection(User::OptionsFile, "@/profiles/shadow/", true);
    ResetDevice();
    EXPECT_EQ(readByShadows.back(), User::eVideo::ShadowGround);
    EXPECT_EQ(Video().shadow, User::eVideo::ShadowGround);
}

TEST_F(VideoOptions, TheReflectionModeOfTheOptionsMakesTheTargetOnceInItsPlace)
{
    LoadPlayer("{water_reflection real}");
    // The recorders go in before Create, or the first steps would be missing from the order.
    TestSupport::InstallDeviceObjectRecorders();
    std::vector<std::string>& order = TestSupport::DeviceObjectOrder();
    Screen().Create();
    // The mode set releases first, with nothing made yet.
    ASSERT_GE(order.size(), TestSupport::kCreateOrder.size());
    // Only the tail is compared, because the releases of the mode set stand in front of it.
    EXPECT_EQ(std::vector<std::string>(order.end() - std::ptrdiff_t(TestSupport::kCreateOrder.size()), order.end()),
              TestSupport::kCreateOrder);
    // The apply changes the reflection mode and also makes the device objects; the target must not
    // be made by both.
    EXPECT_EQ(std::count(order.begin(), order.end(), "create ReflectionTarget"), 1) << "the apply read a new mode";
    EXPECT_EQ(Render::GetWaterReflectionMode(), 2);

    // Restored without reaching the engine, then read at the next reset.
    User::BackupOptions(User::MaskOptions);
    Set<int>(User::LiveOptions(), "video/water_reflection", 0);
    // Taking the backup again copies the live 0, and then 2 is written into the copy, which
    // reaches nothing.
    Set<int>(*User::BackupOptions(User::MaskOptions), "video/water_reflection", 2);
    // The live record now says 2 while the engine still has 0, a difference that only a reset
    // settles.
    User::RestoreOptions(User::MaskOptions);
    ASSERT_EQ(Render::GetWaterReflectionMode(), 0);
    order.clear();
    ResetDevice();
    std::vector<std::string> expected = TestSupport::kReleaseOrder;
    expected.insert(expected.end(), TestSupport::kCreateOrder.begin(), TestSupport::kCreateOrder.end());
    // The whole order is compared: each object is released and made once, even though the mode
    // changes on the way.
    EXPECT_EQ(order, expected);
    EXPECT_EQ(Render::GetWaterReflectionMode(), 2);

    // Between applies a new mode makes the target again at once.
    order.clear();
    Set<int>(User::LiveOptions(), "video/water_reflection", 1);
    // Only the target is touched; the other device objects stay as they are.
    EXPECT_EQ(order, (std::vector<std::string>{"release ReflectionTarget", "create ReflectionTarget"}));
}

TEST_F(VideoOptions, EffectsQualityHasABuiltInDefault)
{
    // A record no file was loaded into. The path has no "video/" in front, because the section
    // itself is the server here.
    User::eVideo fresh;
    EXPECT_EQ(DDA::eParameter<int>(fresh, "fx_quality").Get(), 1);
    Render::SetFxQuality(float(fresh.fxQuality));
    EXPECT_EQ(Render::GetEffectsDensity(), 1.0f);
}

} // namespace

// On the headless GL device a 4x choice is real: offered, kept by validation,
// and the back buffer the screen makes with it is multisampled.
TEST_F(VideoOptions, TheRealDeviceKeepsFourSamples)
{
    // Takes the recording system out before Create, so the screen is made on the real one; the
    // test adapter has no 4x to offer.
    Gfx::SetSystemFactory(nullptr);
    LoadPlayer("{antialiasing 4x}");
    Screen().Create();
    User::eVideo& video = Video();
    const Strings choices = video.AntialiasingChoices();
    EXPECT_NE(std::find(choices.begin(), choices.end(), "4x"), choices.end());
    EXPECT_EQ(std::find(choices.begin(), choices.end(), "3x"), choices.end()) << "llvmpipe has no 3 samples";
    EXPECT_EQ(choices.front(), "none");
    TestSupport::LogCapture log;
    User::ValidateOptions();
    EXPECT_EQ(video.antialiasing, 4);
    // The text has no closing quote, so a repair of the antialiasing quality would be caught too.
    EXPECT_FALSE(log.Contains("Option \"video/antialiasing", 2));
    EXPECT_EQ(Screen().PresentParameters().MultiSampleType, Gfx::MULTISAMPLE_4_SAMPLES);
    Gfx::eSurface* back = nullptr;
    ASSERT_EQ(Screen().GetDevice()->GetBackBuffer(0, 0, Gfx::BACKBUFFER_TYPE_MONO, &back), Gfx::RESULT_OK);
    Gfx::eSurfaceDesc desc{};
    back->GetDesc(&desc);
    // The back buffer was handed out with a reference, which is given back here; the description
    // is a copy and can still be read.
    back->Release();
    EXPECT_EQ(desc.MultiSampleType, Gfx::MULTISAMPLE_4_SAMPLES);
    // "nonmaskable" has one quality level per sample count above one, each a choice.
    video.antialiasing = 1;
    // Counts the names that end in x, such as 2x and 4x; "none" and "nonmaskable" do not.
    const size_t counts = size_t(std::count_if(choices.begin(), choices.end(), [](const std::string& choice) {
        return choice.size() > 1 && choice.back() == 'x';
    }));
    EXPECT_EQ(video.AntialiasingQualityChoices().size(), counts);
    // A type the driver lacks, kept from a file, leaves the screen drawing without it.
    Set<int>(User::LiveOptions(), "video/antialiasing", 3);
    ResetDevice();
    EXPECT_EQ(Screen().PresentParameters().MultiSampleType, Gfx::MULTISAMPLE_NONE);
    EXPECT_NE(Screen().GetDevice(), nullptr);
}

TEST_F(VideoOptions, AnotherTexturePresetAppliedByAResetRunsTheTextureQualityHandlerOnce)
{
    LoadTwoPresets();
    Screen().Create();
    // Loaded after Create, so a reset is needed to put detail_low in force before the counting
    // starts.
    LoadPlayer("{detail \"detail_low\"}");
    ResetDevice();
    ASSERT_EQ(BitmapManager::GetCurrentPreset()->name, "detail_low");
    static int reloads;
    // Set apart from the declaration, since a static is initialised only once even if the test
    // runs again.
    reloads = 0;
    // Installed only now, so the switch to the first preset is not counted.
    Render::SetTextureQualityHandler([] { ++reloads; });
    ResetDevice();
    EXPECT_EQ(reloads, 0) << "the preset in force again";
    Set<std::string>(User::LiveOptions(), "video/detail", "detail_high");
    ResetDevice();
    EXPECT_EQ(BitmapManager::GetCurrentPreset()->name, "detail_high");
    EXPECT_EQ(reloads, 1);
    // The new preset is now the one in force, so another reset must leave the count at 1.
    ResetDevice();
    EXPECT_EQ(reloads, 1);
    Render::SetTextureQualityHandler(nullptr);
}
