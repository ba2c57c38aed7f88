// The environment presets: loading the mounted "/set/environment/" folder,
// the save rule, applying a preset or the defaults, and what the light,
// shadow, haze and wind sets leave in the renderer.
#include "entity/environment/eEnvironmentPresets.h"

#include "TestSupport.h"
#include "core/eEventable.h"
#include "core/eRGBAColor.h"
#include "core/eEventMessage.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/environment/eEnvironmentHaze.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/environment/eEnvironmentThunder.h"
#include "entity/environment/eEnvironmentWeather.h"
#include "entity/environment/eSkySettings.h"
#include "io/eIOStreamFile.h"
#include "io/eIOStreamMemory.h"
#include "render/ePrimitive.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eMountRoot.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "render/eRenderEnvironment.h"
#include "scene/eSceneKeywords.h"
#include "tests/io/IOTestSupport.h"
#include "tests/io/RepositoryTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace E = Scene::Environment;

namespace {

// Runs environment presets from set files through loading, saving and applying, then compares what
// reaches the renderer, the wind and the vision factor. Most tests put a small file in a temporary
// repository, load the shared preset store and apply presets by name, while a few build a
// parameter set and apply it directly. The store, repository and renderer settings are global, so
// the fixture resets them around each test. This listener counts applied events, which lets a test
// show that falling back to the defaults sends one too.
struct eAppliedCounter : eEventable
{
    eAppliedCounter() { Subscribe(E::kEventEnvironmentApplied); }
    void OnEvent(eEventMessage& message) override
    {
        if (message.id == E::kEventEnvironmentApplied)
            ++count;
        // The base class still gets the message after it has been counted.
        eEventable::OnEvent(message);
    }
    int count = 0;
};

// Gives each test an empty repository, freshly registered data types and default renderer
// settings, with a scratch folder for files written to disk.
struct EnvironmentPresets : ::testing::Test
{
    void SetUp() override
    {
        // The registry is cleared before the types are registered, so nothing left by an earlier
        // test mixes with them.
        DDA::ResetTypeRegistry();
        DDA::RegisterDataTypes();
        IO::Repository::Reset();
        IO::ResetFolders();
        eSDLReader::ResetFileSource();
        eSDLWriter::ResetFileOpener();
        IOTest::ResetRepositoryFiles();
        ResetRenderer();
    }
    void TearDown() override
    {
        // The environment is stopped while the repository it loaded from still exists; the files
        // and folders go afterwards.
        Scene::StopEnvironment();
        IOTest::ReleaseRepositoryFiles();
        IO::Repository::Reset();
        IO::DeleteBackups();
        ResetRenderer();
    }
    // Used on both sides of a test, because lights, haze and cameras outlive the fixture object.
    static void ResetRenderer()
    {
        Render::ResetEnvironmentOverrides();
        Render::SetDefaultEnvironment();
        E::ResetLight();
        Render::Haze().Reset();
        Render::ResetCameras();
    }
    // Dereferences the lookup without a check, so the preset must already be loaded. Tests that
    // are unsure call FindPreset and compare with null first.
    E::ePreset& Preset(const char* name) { return *E::Presets().FindPreset(eTag(name)); }
    IOTest::ScratchFolder scratch;
};

TEST_F(EnvironmentPresets, LoadGameDataReadsTheMountedFolder)
{
    // The files are written before the mount. Item names come out in lower case, without the
    // extension and with the subfolder kept, so Dusk.set becomes "dusk" and winter/night.set
    // becomes "winter/night". The breed file lies outside the environment folder and must not be
    // counted.
    IOTest::WriteText("resource/set/environment/Dusk.set", "{Environment}");
    IOTest::WriteText("resource/set/environment/winter/night.set", "{environment}");
    IOTest::WriteText("resource/set/breed/rifleman.set", "{breed}");
    IO::MountRoot(std::string(), -1);

    Scene::StartEnvironment();
    ASSERT_EQ(E::Presets().Size(), 2u);
    EXPECT_EQ(E::Presets().ItemName(E::Presets().At(0)), "dusk");
    EXPECT_EQ(E::Presets().ItemName(E::Presets().At(1)), "winter/night");
    EXPECT_FALSE(Preset("dusk").Modified) << "read from its file";
    EXPECT_TRUE(E::ePreset().Modified) << "made in the program";

    // Loading again replaces the items rather than adding to them.
    Scene::StartEnvironment();
    EXPECT_EQ(E::Presets().Size(), 2u);
    Scene::StopEnvironment();
    EXPECT_EQ(E::Presets().Size(), 0u);

    // The signature is the first word in the braces. A file of another kind inside the environment
    // folder stops loading with a fatal error instead of being skipped.
    IOTest::WriteText("resource/set/environment/odd.set", "{breed}");
    IO::MountRoot(std::string(), -1);
    EXPECT_FATAL(Scene::StartEnvironment(), "Wrong file signature");
}

TEST_F(EnvironmentPresets, APresetHoldsEveryKindInOrderAndAnUnknownKindIsFatal)
{
    E::ePreset preset;
    // The names are collected in the order the preset stores them, so the comparison fails on a
    // changed order as well as on a missing or extra kind.
    std::vector<std::string> kinds;
    for (const auto& set : preset.parameters)
        kinds.push_back(set->name.CStr());
    EXPECT_EQ(kinds, (std::vector<std::string>{"light", "shadow", "wind", "haze", "sky", "cloudsonwater", "weather",
                                               "thunder", "video_overlay"}));
    // Kind names match whatever their case, and the created set carries the lower-case name.
    EXPECT_EQ(E::CreateParameters("ClOuDsOnWaTeR")->name, eTag("cloudsonwater"));
    EXPECT_FATAL(E::CreateParameters("fog"), "unknown environment parameters \"fog\"");
}

TEST_F(EnvironmentPresets, SavingLeavesOutExactlyTheSaveRuleAndReadsBackTheSameValues)
{
    IOTest::AddRepositoryFile("/set/environment/a.set", "{environment}");
    E::Presets().serializer.LoadAll();
    E::ePreset& a = Preset("a");
    auto* light = a.Get<E::eLightParameters>("light");
    auto* weather = a.Get<E::eWeatherParameters>("weather");
    auto* thunder = a.Get<E::eThunderParameters>("thunder");
    auto* sky = a.Get<E::eSkyParameters>("sky");
    // The difference from the default 0.2 is 0.000004, which is under the limit, so this counts as
    // unchanged.
    light->lightsIntensity = 0.200004f; // within 0.00001 of its default: left out
    light->night_vision = 0.5f;
    light->humans_light.ally_diffuse = 0xFF102030u;
    weather->density = 0.000005f;       // below 0.00001: left out
    // The second component is tiny, but the first is not, so the pair is written whole as "10
    // 1e-06".
    thunder->interval = Vector2(10.0f, 0.000001f);
    sky->size = Vector2(0.000001f, -0.000001f); // zero rule: left out
    sky->globalEnvironment = "/texture/sky/env";
    ASSERT_TRUE(E::Presets().serializer.SaveAll(false));
    const std::string text = IOTest::ReadText(IO::RepositoryKey("/set/environment/a.set"));

    struct Case
    {
        const char* entry;
        bool written;
    };
    // Entries are found as plain substrings, so the brace and trailing space matter: "{night "
    // must be absent although "{night_vision 0.5}" is present. Some defaults are written all the
    // same, such as the sun colours and haze distances, while others, such as the thunder colour
    // 0xff686c73, are left out.
    const Case cases[] = {
        {"{direction -0.78 0 -0.62}", true}, {"{ambient 0xff4b4b4b}", true}, {"{specular 0xffffffff}", true},
        {"lightsIntensity", false},          {"{night ", false},            {"{night_vision 0.5}", true},
        {"color_saturation", false},         {"{ally_diffuse 0xff102030}", true},
        {"{user_ambient 0xffffffff}", true}, {"{alpha 0.3}", true},         {"{speed", false},
        {"{amplitude 2}", true},             {"{start 2000}", true},        {"{end 4200}", true},
        {"{enable", false},                  {"{texture", false},           {"{size", false},
        {"{density", false},                 {"{fx", false},                {"{interval 10 1e-06}", true},
        {"0xff686c73", false},               {"{on ", false},               {"{file", false},
        {"{globalEnvironment \"/texture/sky/env\"}", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text.find(c.entry) != std::string::npos, c.written) << c.entry << "\n" << text;

    // A second store reads the saved file from scratch, so the values below come from the text and
    // the defaults, not from the edited objects.
    E::ePresets again;
    again.serializer.LoadAll();
    ASSERT_EQ(again.Size(), 1u);
    E::ePreset& b = *again.FindPreset(eTag("a"));
    auto* light2 = b.Get<E::eLightParameters>("light");
    // The omitted 0.200004 returns as exactly the default, so saving drops differences below the
    // limit.
    EXPECT_FLOAT_EQ(light2->lightsIntensity, 0.2f);
    EXPECT_FLOAT_EQ(light2->night_vision, 0.5f);
    EXPECT_EQ(light2->humans_light.ally_diffuse, 0xFF102030u);
    EXPECT_EQ(light2->ambient, 0xFF4B4B4Bu);
    EXPECT_FLOAT_EQ(b.Get<E::eThunderParameters>("thunder")->interval.x, 10.0f);
    // This colour was left out of the file, so the match shows that a missing entry falls back to
    // the default.
    EXPECT_EQ(b.Get<E::eThunderParameters>("thunder")->color, 0xFF686C73u);
    EXPECT_EQ(b.Get<E::eSkyParameters>("sky")->globalEnvironment, "/texture/sky/env");
    EXPECT_FLOAT_EQ(b.Get<E::eWeatherParameters>("weather")->density, 0.0f);
}

TEST_F(EnvironmentPresets, ColoursReadAsNamesHexDigitsDecimalsOrIntegers)
{
    // Covers three notations. "255 0 0" gives decimal red, green and blue, "00ff00" gives six hex
    // digits, and both get full alpha. The bare integer 4278190335 is 0xFF0000FF, already in
    // alpha, red, green, blue order.
    IOTest::AddRepositoryFile("/set/environment/c.set",
                              "{environment {light {ambient \"255 0 0\"} {diffuse \"00ff00\"} {specular 4278190335}}"
                              " {shadow {color \"0x10203040\"}}}");
    IOTest::AddRepositoryFile("/set/environment/n.set",
                              "{environment {light {ambient \"red\"} {diffuse \"dgray\"}}}");
    E::Presets().serializer.LoadAll();
    EXPECT_EQ(Preset("n").Get<E::eLightParameters>("light")->ambient, eRGBAColor(eRGBAColor::Red).AsWord());
    EXPECT_EQ(Preset("n").Get<E::eLightParameters>("light")->diffuse, eRGBAColor(eRGBAColor::DGray).AsWord());
    auto* light = Preset("c").Get<E::eLightParameters>("light");
    EXPECT_EQ(light->ambient, 0xFFFF0000u);
    EXPECT_EQ(light->diffuse, 0xFF00FF00u);
    EXPECT_EQ(light->specular, 0xFF0000FFu);
    // In a quoted eight-digit value the alpha comes last, so "0x10203040" becomes 0x40102030. An
    // unquoted hex number is taken as it stands, with the alpha first.
    EXPECT_EQ(Preset("c").Get<E::eShadowParameters>("shadow")->color, 0x40102030u);
}

// Numbers past a float's range in a preset file: the sun stays a finite
// direction shining down, not one of no length or NaN.
TEST_F(EnvironmentPresets, AHugeSunDirectionInAFileStaysAFiniteDownwardSun)
{
    // A float ends near 3.4e38, so 1e39 would become infinite if it were simply converted, and
    // normalising infinity gives NaN.
    IOTest::AddRepositoryFile("/set/environment/h.set", "{environment {light {direction 1e39 0 -1e39}}}");
    E::Presets().serializer.LoadAll();
    ASSERT_NE(E::Presets().FindPreset(eTag("h")), nullptr);
    E::Presets().ApplyPreset(eTag("h"));
    const Gfx::eVector3 sun = Render::GetSunDirection();
    EXPECT_TRUE(std::isfinite(sun.x) && std::isfinite(sun.y) && std::isfinite(sun.z));
    // Two equal components would give about -0.707 here, so -0.5 leaves room while still requiring
    // a clearly downward sun.
    EXPECT_LT(sun.z, -0.5f);
    EXPECT_NEAR(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z, 1.0f, 1e-4f);
}

TEST_F(EnvironmentPresets, AnEmptyPresetAndAnUnknownNameApplyTheDefaults)
{
    IOTest::AddRepositoryFile("/set/environment/empty.set", "{environment}");
    // Sets values that differ from the defaults, so anything left over from this preset shows up
    // when the next one is applied.
    IOTest::AddRepositoryFile("/set/environment/dusk.set",
                              "{environment {light {ambient 0xff101010} {diffuse 0xff202020} {night 1}}"
                              " {shadow {alpha 0.8}} {haze {enable 1} {color 0xff010203} {start 100} {end 900}}"
                              " {wind {speed 10 0 0} {amplitude 3}}}");
    Scene::StartEnvironment();
    // Created after the start, so it counts only the applies made in the loop.
    eAppliedCounter applied;
    TestSupport::LogCapture log;
    struct Case
    {
        const char* name;
        bool found;
        const char* current;
        bool warned;
    };
    // "dusk" comes back between the other rows, so each fallback has to undo its values. The
    // unknown name returns false, clears the current preset and warns, yet the defaults are still
    // applied.
    const Case cases[] = {
        {"dusk", true, "dusk", false},
        {"empty", true, "empty", false},
        {"dusk", true, "dusk", false},
        {"nowhere", false, "", true},
        {"dusk", true, "dusk", false},
        {"", false, "", false},
    };
    int sends = 0;
    for (const Case& c : cases) {
        // Warnings are detected by growth of the log, so lines from earlier rows do not count
        // against this one.
        const size_t lines = log.Lines().size();
        EXPECT_EQ(E::Presets().ApplyPreset(eTag(c.name)), c.found) << c.name;
        EXPECT_EQ(E::Presets().current, eTag(c.current)) << c.name;
        EXPECT_EQ(applied.count, ++sends) << "event 1064 on every apply: " << c.name;
        EXPECT_EQ(log.Lines().size() > lines, c.warned) << c.name;
        // Every row except "dusk" must leave the same default values, whether the preset was found
        // or not.
        const bool defaults = std::string(c.name) != "dusk";
        EXPECT_EQ(Render::GetSunAmbientColour(), defaults ? 0xFF4B4B4Bu : 0xFF101010u) << c.name;
        EXPECT_EQ(Render::GetSunDiffuseColour(), defaults ? 0xFF7F7F7Fu : 0xFF202020u) << c.name;
        EXPECT_EQ(Render::EnvironmentGlobals().daylight, defaults) << c.name;
        EXPECT_FLOAT_EQ(Render::EnvironmentGlobals().shadowAlpha, defaults ? 0.3f : 0.8f) << c.name;
        EXPECT_EQ(Render::EnvironmentGlobals().shadowColor, 0xFF000A14u);
        EXPECT_FLOAT_EQ(Render::EnvironmentGlobals().lightsIntensity, 0.2f);
        EXPECT_EQ(Render::Haze().IsEnabled(), !defaults) << c.name;
        EXPECT_EQ(Render::Haze().GetColour(), defaults ? 0xFFB4BED2u : 0xFF010203u) << c.name;
        EXPECT_FLOAT_EQ(Render::Haze().GetBaseNear(), defaults ? 2000.0f : 100.0f) << c.name;
        EXPECT_FLOAT_EQ(E::GetWindStrength(), defaults ? 2.0f : 3.0f) << c.name;
        // The wind changes units on the way: 10 m/s is 0.01 m per millisecond, and 0.2 units for
        // that distance means 20 units to the metre.
        EXPECT_FLOAT_EQ(E::GetWindVelocity().x, defaults ? 0.0f : 0.2f) << "10 m/s is 0.2 units/ms: " << c.name;
    }
    EXPECT_TRUE(log.Contains("Can't apply environment preset \"nowhere\", using defaults"));
}

TEST_F(EnvironmentPresets, TheLightingCacheClearsOnlyWhenNightOrItsFactorChanged)
{
    IOTest::AddRepositoryFile("/set/environment/night.set", "{environment {light {night 1}}}");
    IOTest::AddRepositoryFile("/set/environment/owl.set", "{environment {light {night 1} {night_vision 0.5}}}");
    Scene::StartEnvironment();
    // Puts day lighting in place before the counter is read, so the first row is a real change to
    // night.
    E::Presets().ApplyPreset(eTag());
    const int first = Render::LightingCacheClears();
    struct Case
    {
        const char* name;
        int clears;
        float vision;
    };
    // Applying the same preset twice clears nothing the second time. From "night" to "owl" only
    // the factor moves, 0.13 to 0.5, and that alone clears the cache once. In daylight the factor
    // is 1.0, so the preset's night value counts only at night.
    const Case cases[] = {{"night", 1, 0.13f}, {"night", 0, 0.13f}, {"owl", 1, 0.5f}, {"owl", 0, 0.5f},
                          {"", 1, 1.0f},       {"", 0, 1.0f}};
    int expected = first;
    for (const Case& c : cases) {
        E::Presets().ApplyPreset(eTag(c.name));
        expected += c.clears;
        EXPECT_EQ(Render::LightingCacheClears(), expected) << c.name;
        EXPECT_FLOAT_EQ(E::GetVisionRangeFactor(), c.vision) << c.name;
    }
}

TEST_F(EnvironmentPresets, AHorizontalOrZeroSunShinesStraightDown)
{
    struct Case
    {
        Vector3 given, shines;
    };
    // A direction with no real downward part is replaced by straight down, even when its height is
    // a tiny 0.000001. Otherwise it is normalised: {0, 3, -4} has length 5 and gives {0, 0.6,
    // -0.8}.
    const Case cases[] = {{{1, 0, 0}, {0, 0, -1}},
                          {{0, 0, 0}, {0, 0, -1}},
                          {{0, 3, -4}, {0, 0.6f, -0.8f}},
                          {{1, 0, 0.000001f}, {0, 0, -1}}};
    for (const Case& c : cases) {
        E::eLightParameters light;
        light.direction = c.given;
        light.Apply();
        const Gfx::eVector3 sun = Render::GetSunDirection();
        EXPECT_NEAR(sun.x, c.shines.x, 1e-5f);
        EXPECT_NEAR(sun.y, c.shines.y, 1e-5f);
        EXPECT_NEAR(sun.z, c.shines.z, 1e-5f);
    }
}

TEST_F(EnvironmentPresets, LightRecordsByDiplomacyTakeTheModifiersWhiteKeepingTheSun)
{
    E::eLightParameters light;
    light.ambient = 0xFF404040u;
    light.diffuse = 0xFF808080u;
    // Only two modifiers are set; the rest stay white, which means keeping the sun's own colour.
    light.vehicles_light.enemy_diffuse = 0xFFFF0000u;
    light.humans_light.user_ambient = 0xFF00FF00u;
    light.Apply();
    // Packs the float colour back into one word, so the results compare exactly.
    auto argb = [](const Gfx::eColorValue& c) { return Render::PackColor(c.r, c.g, c.b, c.a); };
    // The modifier replaces the sun's colour and does not multiply it: green over the grey
    // 0x404040 gives 0x00FF00, where a product would give 0x004000. Slot 3 takes the human colour,
    // slot 8 the vehicle one, and slot 5 keeps the sun's.
    EXPECT_EQ(argb(Render::GetEnvironmentSlot(3).Ambient), 0xFF00FF00u);
    EXPECT_EQ(argb(Render::GetEnvironmentSlot(3).Diffuse), 0xFF808080u);
    EXPECT_EQ(argb(Render::GetEnvironmentSlot(8).Diffuse), 0xFFFF0000u);
    EXPECT_EQ(argb(Render::GetEnvironmentSlot(8).Ambient), 0xFF404040u);
    EXPECT_EQ(argb(Render::GetEnvironmentSlot(5).Ambient), 0xFF404040u);
}

TEST_F(EnvironmentPresets, TheSceneWriterKeepsTheCurrentNameOnly)
{
    IOTest::AddRepositoryFile("/set/environment/dusk.set", "{environment}");
    Scene::StartEnvironment();
    // The writer below needs the keyword table, so it is registered before the loop and released
    // after the last writer is gone.
    Scene::RegisterSceneFileKeywords();
    for (const char* name : {"", "dusk", "nowhere"}) {
        E::Presets().ApplyPreset(eTag(name));
        IO::eMemoryStream stream(512);
        eSDLWriter writer(stream);
        writer.PushKeywords(Scene::SceneFileKeywords());
        E::WriteEnvironmentBlock(writer);
        // The writer is closed before the stream is read, so the text is complete.
        writer.Close();
        const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        if (std::string(name) == "dusk")
            EXPECT_NE(text.find("\"dusk\""), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("nvironment"), std::string::npos) << name << ": " << text;
    }
    Scene::ReleaseSceneFileKeywords();
}

} // namespace
