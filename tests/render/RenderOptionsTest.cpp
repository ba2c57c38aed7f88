// The render options on the recording device: what an apply sets and
// checks, the setters' rules, the gamma ramps, the console commands and the
// haze distances they scale.
#include "TestSupport.h"
#include "ConsoleLines.h"
#include "DeviceObjectSteps.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "platform/system/eMessageBox.h"
#include "platform/window/eWindow.h"
#include "render/eCamera.h"
#include "render/eDeviceObjects.h"
#include "render/eHaze.h"
#include "render/eRenderCommands.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eSpriteMesh.h"
#include "render/eSurface.h"
#include "render/eTextureFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Gfx;
using Lines = std::vector<std::string>;

namespace {

// Runs the render options against a recording device, so that what an apply, a setter or a console
// command does can be read back as device states, recorded calls or getter values. The fixture
// installs a device wrapper as the process's render device, and the tests usually apply the
// options, change something and then look at the device. Options, console variables, cameras,
// haze, services and the recorded gamma ramp are shared by the whole process, which is why the
// teardown puts them back. Device objects have to be released while the wrapper is still
// installed.
class RenderOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Headless mode comes first: with it gamma ramps are recorded instead of shown, and
        // message boxes take the answer set with SetHeadlessAnswer.
        Platform::SetHeadless(true);
        Platform::ClearRecordedGammaRamp();
        Render::ResetRenderOptions();
        Render::RegisterRenderOptionsVariables();
        // The budget is set before the wrapper is made; the test for too little memory keeps the
        // same order when it lowers the budget.
        device.SetVideoMemoryBudget(256ull << 20);
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        Render::InstallRenderOptions();
    }
    void TearDown() override
    {
        // The objects go first, while the device that made them is still installed and alive. Only
        // then is the global device cleared and the wrapper destroyed.
        Render::ReleaseDeviceObjects();
        Render::RemoveRenderOptions();
        Render::ResetRenderOptions();
        SetRenderDevice(nullptr);
        wrapper.reset();
        Core::eConsoleVar::ResetValues();
        Render::Haze().Reset();
        Render::ResetCameras();
        Render::HazeServices() = Render::eHazeServices();
        Platform::SetHeadlessAnswer(Platform::eMessageBoxAnswer::Ok);
        Platform::ClearRecordedGammaRamp();
        Platform::ResetHeadless();
    }

    uint32_t RenderState(uint32_t state)
    {
        // The wrapper may still hold states back, so they are flushed before the device itself is
        // asked. Without the flush the value could be the one from before the last set.
        wrapper->FlushStates();
        uint32_t value = 0;
        device.GetRenderState(state, &value);
        return value;
    }
    uint32_t Sampler(uint32_t sampler, uint32_t type)
    {
        wrapper->FlushStates();
        uint32_t value = 0;
        device.GetSamplerState(sampler, type, &value);
        return value;
    }
    static Lines StartingWith(const Lines& calls, const std::string& prefix)
    {
        Lines found;
        // A search with rfind from position 0 can match only at the start of the line, so a prefix
        // that occurs further along does not count. The order of the calls is kept.
        for (const std::string& line : calls)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

    // Declared before the wrapper, which keeps a pointer to it: members are destroyed in reverse
    // order, so the device outlives the wrapper.
    eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

TEST_F(RenderOptions, AnApplyWithoutOptionsSetsTheDeviceStatesAndTheFallbacks)
{
    Render::ApplyRenderOptions();
    EXPECT_EQ(RenderState(RS_LOCALVIEWER), 1u);
    EXPECT_EQ(RenderState(RS_NORMALIZENORMALS), 1u);
    EXPECT_EQ(RenderState(RS_DITHERENABLE), 1u);
    for (uint32_t sampler : {0u, 1u})
        EXPECT_EQ(Sampler(sampler, SAMP_MAXANISOTROPY), 16u) << sampler;
    // Taken after the state reads above, whose flushes have already sent the pending states to the
    // device.
    const Lines calls = device.TakeCalls();
    EXPECT_EQ(StartingWith(calls, "SetMaterial"), Lines{"SetMaterial 1,1,1,1"});
    EXPECT_EQ(StartingWith(calls, "CreateQuery 8 ").size(), 2u) << "the two event queries";

    // The device's pixel shader 3.0, and r_shaderVersion takes it.
    EXPECT_EQ(Render::GetPixelShaderVersion(), 30);
    EXPECT_EQ(Render::r_shaderVersion.value, 30);
    // The shader model stays 20 although the pixel shader version is 30, so the two getters cannot
    // stand in for each other.
    EXPECT_EQ(Render::GetShaderModel(), 20);
    EXPECT_EQ(Render::GetDeviceMaxAnisotropy(), 16u);

    // The readers' fallbacks.
    EXPECT_EQ(Render::GetFilterLevel(), 1);
    const Render::eMaterialOptions& material = Render::GetMaterialOptions();
    EXPECT_TRUE(material.bump && material.specular && material.environment && material.waterBump);
    EXPECT_TRUE(Render::IsGrassEnabled());
    EXPECT_EQ(Render::GetEffectsDensity(), 1.0f);
    EXPECT_EQ(Render::GetClipFactor(), 1.0f);
    EXPECT_EQ(Render::GetModelQuality(), 0);
    EXPECT_FALSE(Render::IsBloomEnabled());
    EXPECT_EQ(Render::GetWaterReflectionMode(), 0);
    // Even neutral settings count as a changed ramp after an apply, which is what makes the
    // release below put the base ramps back.
    EXPECT_TRUE(Render::IsGammaRampChanged());
    ASSERT_NE(Render::GetSceneSpriteMesh(), nullptr);
    ASSERT_NE(Render::GetDialogSpriteMesh(), nullptr);

    Render::ReleaseDeviceObjects();
    EXPECT_EQ(Render::GetSceneSpriteMesh(), nullptr);
    EXPECT_EQ(Render::GetDialogSpriteMesh(), nullptr);
    EXPECT_FALSE(Render::IsGammaRampChanged());
    uint16_t ramps[3][256];
    ASSERT_TRUE(Platform::GetRecordedGammaRamp(ramps));
    EXPECT_EQ(std::memcmp(ramps, Render::GetBaseGammaRamps(), sizeof ramps), 0) << "the base ramps are back";
}

TEST_F(RenderOptions, ReleaseAndCreateRunTheOwnersInTheirOrders)
{
    TestSupport::InstallDeviceObjectRecorders();
    Lines& order = TestSupport::DeviceObjectOrder();
    Render::ApplyRenderOptions();
    EXPECT_EQ(order, TestSupport::kCreateOrder);

    // A new water reflection mode makes the target again; the same mode does nothing.
    order.clear();
    // Two calls with the same mode must give just one release and one create in the recorded
    // order.
    Render::SetWaterReflection(2);
    Render::SetWaterReflection(2);
    EXPECT_EQ(order, (Lines{"release ReflectionTarget", "create ReflectionTarget"}));
    EXPECT_EQ(Render::GetWaterReflectionMode(), 2);

    order.clear();
    Render::ReleaseDeviceObjects();
    EXPECT_EQ(order, TestSupport::kReleaseOrder);
    // Without device objects the mode is only stored: the next apply makes the target.
    order.clear();
    Render::SetWaterReflection(1);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(Render::GetWaterReflectionMode(), 1);
}

// The level is cut to a filter level of 1 to 3, and from level 3 on it also sets the anisotropy.
// The rows fit 2 * (level - 2), limited by the device: level 5 gives 6, level 9 gives 14, and
// level 6 would give 8 but gets 4 on a device whose maximum is 4. Levels of 1 and below, negative
// ones included, behave alike.
TEST_F(RenderOptions, FilteringLevelsAsTheSamplersGetThem)
{
    struct Case
    {
        int level;
        uint32_t deviceMaximum;
        int filterLevel;
        uint32_t minification, mip, anisotropy;
    };
    const Case cases[] = {
        {1, 16, 1, TEXF_LINEAR, TEXF_POINT, 1},       {0, 16, 1, TEXF_LINEAR, TEXF_POINT, 1},
        {-4, 16, 1, TEXF_LINEAR, TEXF_POINT, 1},      {2, 16, 2, TEXF_LINEAR, TEXF_LINEAR, 1},
        {3, 16, 3, TEXF_ANISOTROPIC, TEXF_LINEAR, 2}, {4, 16, 3, TEXF_ANISOTROPIC, TEXF_LINEAR, 4},
        {5, 16, 3, TEXF_ANISOTROPIC, TEXF_LINEAR, 6}, {6, 16, 3, TEXF_ANISOTROPIC, TEXF_LINEAR, 8},
        {6, 4, 3, TEXF_ANISOTROPIC, TEXF_LINEAR, 4},  {9, 16, 3, TEXF_ANISOTROPIC, TEXF_LINEAR, 14},
        {9, 4, 3, TEXF_ANISOTROPIC, TEXF_LINEAR, 4},
    };
    for (const Case& c : cases) {
        // The device maximum changes before the apply, and the release at the end of the round
        // lets the next apply start over with the next row's maximum.
        device.caps.MaxAnisotropy = c.deviceMaximum;
        Render::ApplyRenderOptions();
        Render::SetFiltering(c.level);
        EXPECT_EQ(Render::GetFilterLevel(), c.filterLevel) << c.level;
        // What a filtered material's stage then samples with.
        Render::ApplyTextureFilter(0, true);
        EXPECT_EQ(Sampler(0, SAMP_MAGFILTER), uint32_t(TEXF_LINEAR)) << c.level;
        EXPECT_EQ(Sampler(0, SAMP_MINFILTER), c.minification) << c.level;
        EXPECT_EQ(Sampler(0, SAMP_MIPFILTER), c.mip) << c.level;
        EXPECT_EQ(Sampler(0, SAMP_MAXANISOTROPY), c.anisotropy) << c.level << " on " << c.deviceMaximum;
        Render::ReleaseDeviceObjects();
    }
}

TEST_F(RenderOptions, PixelShadersBelowTwoAreRefusedUnlessTheVersionIsSet)
{
    device.caps.PixelShaderVersion = PS_VERSION(1, 4);
    // The exit happens in a child process, so this process goes on with its options unapplied and
    // can try the same device again with the version set by hand.
    EXPECT_EXIT(Render::ApplyRenderOptions(), ::testing::ExitedWithCode(1), "fail_minimum_reqirements");
    Render::r_shaderVersion.value = 20;
    TestSupport::LogCapture log;
    Render::ApplyRenderOptions();
    EXPECT_EQ(Render::GetPixelShaderVersion(), 20);
    EXPECT_EQ(Render::GetShaderModel(), 20);
    EXPECT_FALSE(log.Contains("fail_minimum_reqirements"));
}

TEST_F(RenderOptions, TooLittleVideoMemoryAsksWhetherToGoOn)
{
    device.SetVideoMemoryBudget(32ull << 20);
    // The assignment destroys the old wrapper, whose address was given to SetRenderDevice, so the
    // new one must be installed before anything uses the device.
    wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
    SetRenderDevice(wrapper.get());
    Platform::SetHeadlessAnswer(Platform::eMessageBoxAnswer::No);
    EXPECT_EXIT(Render::ApplyRenderOptions(), ::testing::ExitedWithCode(1), "Warning: fail_minimum_memory");

    // The refusal above ended only the child process. Here the same shortage is answered with Yes,
    // and 33554432 in the log is the budget of 32 << 20 bytes.
    Platform::SetHeadlessAnswer(Platform::eMessageBoxAnswer::Yes);
    TestSupport::LogCapture log;
    Render::ApplyRenderOptions();
    EXPECT_TRUE(log.Contains("fail_minimum_memory (33554432 bytes): Yes", 3));
    EXPECT_EQ(Render::GetShaderModel(), 20);
    EXPECT_NE(Render::GetSceneSpriteMesh(), nullptr) << "the apply went on";
}

TEST_F(RenderOptions, HardwareShadowMapsNeedADepthTextureFormat)
{
    // The service lambda captures nothing, so it reaches the local recording system through this
    // static pointer.
    static eRecordingSystem* system = nullptr;
    eRecordingSystem recording;
    recording.adapters.resize(1);
    system = &recording;
    struct Case
    {
        bool services;
        int allow;
        std::vector<eFormat> depthFormats;
        bool expected;
    };
    // The expected result needs three things at once: the services, the allowing variable and
    // FMT_D24X8 among the depth formats. The third row shows that FMT_D24S8 with FMT_D16 is not
    // enough, the last that a listed format does not help without services.
    const Case cases[] = {
        {true, 1, {FMT_D24S8, FMT_D24X8}, true},
        {true, 0, {FMT_D24S8, FMT_D24X8}, false},
        {true, 1, {FMT_D24S8, FMT_D16}, false},
        {false, 1, {FMT_D24X8}, false},
    };
    for (const Case& c : cases) {
        // Cleared in each round, or the row without services would still find those of the row
        // before it.
        Render::RenderOptionsServices() = Render::eRenderOptionsServices();
        if (c.services) {
            Render::RenderOptionsServices().system = [] { return static_cast<eSystem*>(system); };
            Render::RenderOptionsServices().displayFormat = [] { return FMT_X8R8G8B8; };
        }
        Render::r_allowNVShadows.value = c.allow;
        recording.adapters[0].depthFormats = c.depthFormats;
        Render::ApplyRenderOptions();
        EXPECT_EQ(Render::HasHardwareShadowMaps(), c.expected) << c.services << c.allow;
        Render::ReleaseDeviceObjects();
    }
    // The services are cleared before the local recording system goes out of scope, so no later
    // call can receive its address.
    Render::RenderOptionsServices() = Render::eRenderOptionsServices();
    system = nullptr;
}

TEST_F(RenderOptions, GammaRampsAsATable)
{
    struct Case
    {
        float gamma, brightness, contrast;
        uint16_t at0, at1, at64, at128, at255;
    };
    // The single-precision factors put v a hair off i / 255: some entries of
    // the identity are 256 i - 1.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 0, 255, 16383, 32767, 65280},
        {1.0f, 3.0f, 1.0f, 13107, 13363, 29491, 45875, 65535},
        {1.0f, 1.0f, 0.6f, 13106, 13260, 22937, 32767, 52275},
        {1.0f, 1.0f, 0.0f, 32767, 32767, 32767, 32767, 32767},
        {2.0f, 1.0f, 1.0f, 0, 4087, 32703, 46250, 65280},
        {1.5f, 2.0f, 1.2f, 0, 1948, 31168, 49477, 65535},
        {1.0f, 1.0f, 1.4f, 0, 0, 9830, 32768, 65535},
    };
    for (const Case& c : cases) {
        Render::eGammaRamps ramps;
        Render::BuildGammaRamp(Render::GetBaseGammaRamps(), c.gamma, c.brightness, c.contrast, ramps);
        // One gamma, brightness and contrast serve all three channels, so each must hold the same
        // curve.
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(ramps[channel][0], c.at0) << c.gamma << " " << c.brightness << " " << c.contrast;
            EXPECT_EQ(ramps[channel][1], c.at1) << c.gamma << " " << c.brightness << " " << c.contrast;
            EXPECT_EQ(ramps[channel][64], c.at64) << c.gamma << " " << c.brightness << " " << c.contrast;
            EXPECT_EQ(ramps[channel][128], c.at128) << c.gamma << " " << c.brightness << " " << c.contrast;
            EXPECT_EQ(ramps[channel][255], c.at255) << c.gamma << " " << c.brightness << " " << c.contrast;
        }
    }
    Render::eGammaRamps identity;
    Render::BuildGammaRamp(Render::GetBaseGammaRamps(), 1.0f, 1.0f, 1.0f, identity);
    for (int i = 1; i < 256; ++i)
        EXPECT_TRUE(identity[0][i] == 256 * i || identity[0][i] == 256 * i - 1) << i << ": " << identity[0][i];
    Render::eGammaRamps broken;
    Render::BuildGammaRamp(Render::GetBaseGammaRamps(), 1.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), broken);
    EXPECT_EQ(broken[1][100], 0) << "a contrast that is not a number gives no wild entry";

    // Set on the display (recorded without a window), and the base ramps back once.
    Render::SetGammaRamp(2.0f, 1.0f, 1.0f);
    uint16_t shown[3][256];
    ASSERT_TRUE(Platform::GetRecordedGammaRamp(shown));
    // The same entry as in the table's gamma 2 row, now read back from what was set on the
    // display.
    EXPECT_EQ(shown[2][64], 32703);
    Render::RestoreGammaRamp();
    ASSERT_TRUE(Platform::GetRecordedGammaRamp(shown));
    // Exactly 16384, while the computed identity has 16383 here: the restore sends the base ramps
    // themselves and not a ramp built from neutral settings.
    EXPECT_EQ(shown[2][64], 64 * 256);
    // With the record emptied, a second restore that set anything would show up as a new recorded
    // ramp.
    Platform::ClearRecordedGammaRamp();
    Render::RestoreGammaRamp();
    EXPECT_FALSE(Platform::GetRecordedGammaRamp(shown)) << "nothing to restore a second time";
}

TEST_F(RenderOptions, BloomAndEffectsDensitySetters)
{
    struct BloomCase
    {
        float strength;
        bool enabled;
    };
    // The size of the strength decides and not its sign: -0.5 enables bloom, while 0.000001 is too
    // small to. The strength is stored as given even when bloom stays off.
    for (const BloomCase& c : {BloomCase{0.000001f, false}, BloomCase{0.00001f, true}, BloomCase{-0.5f, true},
                               BloomCase{0.0f, false}, BloomCase{0.3f, true}}) {
        Render::SetBloom(c.strength);
        EXPECT_EQ(Render::IsBloomEnabled(), c.enabled) << c.strength;
        EXPECT_EQ(Render::GetBloomStrength(), c.strength);
    }
    struct FxCase
    {
        float value, density;
    };
    // The density is one over the value, so 5 gives 0.2. Zero and negative values give 1, which
    // also keeps the division away from zero.
    for (const FxCase& c : {FxCase{1, 1}, FxCase{2, 0.5f}, FxCase{5, 0.2f}, FxCase{0, 1}, FxCase{-2, 1}}) {
        Render::SetFxQuality(c.value);
        EXPECT_FLOAT_EQ(Render::GetEffectsDensity(), c.density) << c.value;
    }
}

TEST_F(RenderOptions, TheMipBiasCommandSetsPrintsAndReachesTheSamplers)
{
    ActiveTemplate::ResetCommands();
    Render::RegisterRenderCommands();
    struct Case
    {
        const char* line;
        const char* error;
        float bias;
        const char* printed; // null: nothing printed
    };
    // The rows depend on their order, because the bias carries over from one to the next. With two
    // numbers the last one stays. A number before a bad word is still set, so 0.75 remains both
    // after that error and after the last row, which sets nothing.
    const Case cases[] = {
        {"r_mipbias", "", 0.0f, "0\n"},
        {"r_mipbias 0.5", "", 0.5f, "0.5\n"},
        {"r_mipbias 2", "", 2.0f, nullptr},
        {"r_mipbias -0.25 3", "", 3.0f, nullptr},
        {"r_mipbias -1.5", "", -1.5f, "-1.5\n"},
        {"r_mipbias 0.75 left", "syntax error", 0.75f, nullptr},
        {"r_mipbias left", "syntax error", 0.75f, nullptr},
    };
    for (const Case& c : cases) {
        // A new console in each round, so the log searched below holds only this command's lines.
        TestSupport::ConsoleLines console;
        EXPECT_EQ(console.Run(c.line), c.error) << c.line;
        EXPECT_EQ(Render::GetMipBias(), c.bias) << c.line;
        const bool printed = std::any_of(console.log.Lines().begin(), console.log.Lines().end(),
                                         [](const TestSupport::LogCapture::Line& l) { return l.channel == 1; });
        EXPECT_EQ(printed, c.printed != nullptr) << c.line;
        if (c.printed) {
            EXPECT_TRUE(console.log.Contains(c.printed, 1)) << c.line;
        }
        for (uint32_t sampler : {0u, 1u, 2u})
            EXPECT_EQ(Sampler(sampler, SAMP_MIPMAPLODBIAS), std::bit_cast<uint32_t>(c.bias)) << c.line;
    }
    // The bias outlives a reset: the next apply sends it again.
    Render::ReleaseDeviceObjects();
    // The device's value is overwritten directly and the wrapper's cache is dropped, so the bias
    // can only come back if the apply really sends it.
    device.SetSamplerState(1, SAMP_MIPMAPLODBIAS, 0);
    wrapper->ResetStateCache();
    Render::ApplyRenderOptions();
    EXPECT_EQ(Sampler(1, SAMP_MIPMAPLODBIAS), std::bit_cast<uint32_t>(0.75f));

    TestSupport::ConsoleLines console;
    // Drops the calls recorded so far, leaving only what the next command causes.
    device.TakeCalls();
    EXPECT_EQ(console.Run("r_memoryDiscard"), "");
    EXPECT_EQ(StartingWith(device.TakeCalls(), "EvictManagedResources"), Lines{"EvictManagedResources"});
    ActiveTemplate::ResetCommands();
}

TEST_F(RenderOptions, HazeDistancesFollowTheClipFactorAndTheZoom)
{
    static float minimum = 0.0f;
    static bool scene = false;
    Render::HazeServices().minimumCameraDistance = [](float& distance) {
        // The minimum is written even when there is no scene. The last row proves that the
        // returned false decides: 900 - 500 would otherwise push the haze out by 400.
        distance = minimum;
        return scene;
    };
    struct Case
    {
        float clip;
        bool scene;
        float cameraDistance, minimumDistance;
        bool screenshots;
        float near, far;
    };
    // Both distances are the base times the clip factor plus one shared offset, the camera's
    // distance beyond the minimum. The offset is not scaled: 1000 * 0.5 + (600 - 500) = 600 and
    // 3000 * 0.5 + 100 = 1600.
    const Case cases[] = {
        {1.0f, true, 500, 500, false, 1000, 3000},  // at the minimum distance: the base distances
        {0.5f, true, 500, 500, false, 500, 1500},   // halved by the clip factor
        {0.5f, true, 600, 500, false, 600, 1600},   // zoomed 100 further out: both pushed by 100
        {1.0f, true, 300, 500, false, 1000, 3000},  // closer than the minimum: no offset
        {1.0f, true, 900, 500, true, 1000, 3000},   // screenshots ignore the zoom
        {0.75f, false, 900, 500, false, 750, 2250}, // no scene to ask: no offset
    };
    Render::Haze().SetBaseFar(3000);
    Render::Haze().SetBaseNear(1000);
    for (const Case& c : cases) {
        // The scene, the variable and the camera are all set before SetClipDistance, so the
        // distances read afterwards belong to this row alone.
        minimum = c.minimumDistance;
        scene = c.scene;
        Render::r_hazeForScreenshots.value = c.screenshots;
        Render::CurrentCamera->SetDistance(c.cameraDistance);
        Render::SetClipDistance(c.clip);
        EXPECT_FLOAT_EQ(Render::Haze().GetNear(), c.near) << c.clip << " " << c.cameraDistance;
        EXPECT_FLOAT_EQ(Render::Haze().GetFar(), c.far) << c.clip << " " << c.cameraDistance;
        EXPECT_FLOAT_EQ(Render::Haze().GetCameraFar(), c.far);
    }
    EXPECT_EQ(Render::GetClipFactor(), 0.75f);
}

} // namespace
