// Thunder strikes and its flash, the blind and eclipse overlays, the video
// overlay values, the sky's environment texture and the clouds' scrolling.
#include "entity/environment/eEnvironmentThunder.h"

#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/environment/eSkySettings.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "render/eMaterialSky.h"
#include "render/eMeshMaterials.h"
#include "render/eRenderEnvironment.h"
#include "tests/io/IOTestSupport.h"
#include "visuals/eGroupMesh.h"
#include "tests/io/RepositoryTestFiles.h"

#include <gtest/gtest.h>

namespace E = Scene::Environment;

namespace {

// Steps the game clock by hand to exercise the timed environment effects, and checks overlays, sky
// textures and cloud scrolling beside them. Tests apply a parameter set to the thunder or sky,
// advance time through Quant, then read the sun colours, the next strike time or the effect's own
// state. Clock, random generators, sun and repository are global, so the fixture puts them in a
// known state before the environment starts and resets them after it stops.
struct EnvironmentThunder : ::testing::Test
{
    void SetUp() override
    {
        DDA::ResetTypeRegistry();
        DDA::RegisterDataTypes();
        IO::Repository::Reset();
        eSDLReader::ResetFileSource();
        IOTest::ResetRepositoryFiles();
        // Fixed generators make the random intervals and flicker the same on every run.
        XRnd::ResetAll();
        // The clock is set before the environment starts, so the schedule begins from a known
        // time.
        eQuantControl::Instance().SetGameTime(1000);
        Render::SetDefaultEnvironment();
        E::ResetLight();
        Scene::StartEnvironment();
    }
    void TearDown() override
    {
        Scene::StopEnvironment();
        IOTest::ReleaseRepositoryFiles();
        IO::Repository::Reset();
        eQuantControl::Instance().SetGameTime(0);
        Render::SetDefaultEnvironment();
        XRnd::ResetAll();
    }
    // Moves the clock first and then sends the tick event, so listeners already see the new time.
    // Setting the clock alone, as the blind test does, advances time without ticking them.
    static void Quant(int32_t ms)
    {
        eQuantControl::Instance().SetGameTime(GetGameTime() + ms);
        eEventMessage(1023).Send();
    }
    // Takes mean and spread in seconds. The sound must be filled in, because thunder without one
    // never strikes; the colour is unusual so that it stands out in the sun.
    static E::eThunderParameters Thunder(float mean, float spread)
    {
        E::eThunderParameters p;
        p.enable = true;
        p.interval = Vector2(mean, spread);
        p.color = 0xFF123456u;
        p.sound = "thunder";
        return p;
    }
    IOTest::ScratchFolder scratch;
};

TEST_F(EnvironmentThunder, StrikesComeOneIntervalApartWithinTheSpread)
{
    struct Case
    {
        float mean, spread;
        int32_t low, high;
    };
    // The interval is the mean plus or minus the spread, in milliseconds on the clock: 10 s with a
    // spread of 5 gives 5000 to 15000.
    const Case cases[] = {{10.0f, 0.0f, 10000, 10000}, {10.0f, 5.0f, 5000, 15000}, {2.0f, 0.0f, 2000, 2000}};
    for (const Case& c : cases) {
        E::GetThunder()->ApplyParameters(Thunder(c.mean, c.spread));
        int32_t last = GetGameTime();
        int strikes = 0;
        for (int32_t step = 0; step < 200 && strikes < 6; ++step) {
            const int32_t next = E::GetThunder()->NextStrike();
            ASSERT_GE(next - last, c.low) << c.mean << " " << c.spread;
            ASSERT_LE(next - last, c.high) << c.mean << " " << c.spread;
            // Jumps exactly to the due time, which is enough for the strike to happen.
            Quant(next - GetGameTime());
            // A strike schedules the next one at once, so a changed time is the sign that it
            // struck.
            ASSERT_NE(E::GetThunder()->NextStrike(), next) << "struck";
            ASSERT_TRUE(E::IsLightningFlash());
            // The next interval is measured from this strike's due time.
            last = next;
            ++strikes;
        }
        EXPECT_EQ(strikes, 6);
    }
    // Disabled, or without a sound, it never strikes.
    E::eThunderParameters silent = Thunder(1.0f, 0.0f);
    // Thunder is enabled here and lacks only the sound; the second set in the loop is simply the
    // disabled default.
    silent.sound.clear();
    for (E::eThunderParameters p : {silent, E::eThunderParameters()}) {
        E::GetThunder()->ApplyParameters(p);
        for (int i = 0; i < 50; ++i)
            Quant(100);
        EXPECT_EQ(E::GetThunder()->Flash(), nullptr);
    }
}

TEST_F(EnvironmentThunder, AFlashFlickersBetweenItsColourAndTheSunAndAlwaysPutsTheSunBack)
{
    // Known sun colours, so the test can tell the flash's colours from the restored ones.
    Render::SetSunAmbientColour(0xFF4B4B4Bu);
    Render::SetSunDiffuseColour(0xFF7F7F7Fu);
    E::GetThunder()->ApplyParameters(Thunder(1.0f, 0.0f));
    // One interval of exactly a second, so this quant lands on the first strike.
    Quant(1000);
    ASSERT_NE(E::GetThunder()->Flash(), nullptr);
    EXPECT_EQ(Render::GetSunAmbientColour(), 0xFF123456u);
    // Only the ambient light takes the thunder's colour; the diffuse light goes to full white.
    EXPECT_EQ(Render::GetSunDiffuseColour(), 0xFFFFFFFFu);
    bool sawOff = false;
    // Strikes every second while flashes last 0.9 to 1.4 s: a new strike
    // ends the old flash first, so the sun never keeps a flash colour.
    for (int i = 0; i < 300; ++i) {
        // 300 steps of 50 ms cover 15 seconds, long enough for many strikes to cut into the flash
        // before them.
        Quant(50);
        const E::eThunderFlash* flash = E::GetThunder()->Flash();
        if (flash && !flash->IsLit()) {
            sawOff = true;
            // Between flickers the sun must show its own colours, so the saved values are never
            // those of an earlier flash.
            EXPECT_EQ(Render::GetSunAmbientColour(), 0xFF4B4B4Bu);
            EXPECT_EQ(Render::GetSunDiffuseColour(), 0xFF7F7F7Fu);
        }
        if (flash && flash->IsLit()) {
            EXPECT_EQ(Render::GetSunAmbientColour(), 0xFF123456u);
        }
    }
    EXPECT_TRUE(sawOff) << "it flickers";
    // Applying disabled parameters ends a running flash at once and restores the sun.
    E::GetThunder()->ApplyParameters(E::eThunderParameters());
    EXPECT_FALSE(E::IsLightningFlash());
    EXPECT_EQ(Render::GetSunAmbientColour(), 0xFF4B4B4Bu);
    EXPECT_EQ(Render::GetSunDiffuseColour(), 0xFF7F7F7Fu);
}

TEST_F(EnvironmentThunder, APresetAppliedDuringAFlashKeepsItsOwnLight)
{
    IOTest::AddRepositoryFile("/set/environment/dark.set",
                              "{environment {light {ambient 0xff101010} {diffuse 0xff202020}}}");
    // Started again so that the file added above is loaded.
    Scene::StartEnvironment();
    E::GetThunder()->ApplyParameters(Thunder(1.0f, 0.0f));
    Quant(1000);
    ASSERT_TRUE(E::GetThunder()->Flash() && E::GetThunder()->Flash()->IsLit());
    // The flash holds the old sun colours. If it ended after the preset was applied, it would
    // write them over the new light, so it has to end first.
    E::Presets().ApplyPreset(eTag("dark"));
    EXPECT_FALSE(E::IsLightningFlash());
    EXPECT_EQ(Render::GetSunAmbientColour(), 0xFF101010u);
    EXPECT_EQ(Render::GetSunDiffuseColour(), 0xFF202020u);

    // A light set applied on its own (not through a preset) likewise: the
    // flash ends first and restores nothing over the new colours later.
    E::GetThunder()->ApplyParameters(Thunder(1.0f, 0.0f));
    Quant(1000);
    // The strike may be in a dark moment of its flicker, so up to 20 short quants are spent
    // waiting for a lit one.
    for (int i = 0; i < 20 && !(E::GetThunder()->Flash() && E::GetThunder()->Flash()->IsLit()); ++i)
        Quant(20); // it flickers
    ASSERT_TRUE(E::GetThunder()->Flash() && E::GetThunder()->Flash()->IsLit());
    E::eLightParameters light;
    light.ambient = 0xFF303030u;
    light.diffuse = 0xFF404040u;
    light.Apply();
    EXPECT_FALSE(E::IsLightningFlash());
    EXPECT_EQ(E::GetThunder()->Flash(), nullptr);
    // Had the old flash lived on, its flicker would write the old colours back during these 800
    // ms.
    for (int i = 0; i < 40; ++i)
        Quant(20);
    EXPECT_EQ(Render::GetSunAmbientColour(), 0xFF303030u);
    EXPECT_EQ(Render::GetSunDiffuseColour(), 0xFF404040u);
}

// Intervals past the game clock's range wait as long as it can count
// instead of wrapping round to a strike on every quant; zero or negative
// ones strike on every quant, as the schedule's arithmetic gives.
TEST_F(EnvironmentThunder, IntervalsOutOfTheClocksRangeSaturate)
{
    struct Case
    {
        float mean, spread;
        bool strikes; // within the next second of quants
    };
    // The clock counts milliseconds in 32 signed bits, up to 2147483647, about 2.1 million
    // seconds. A mean of 3e6 s would be 3000000000 ms and no longer fits, so it must saturate.
    const Case cases[] = {{1e30f, 0.0f, false}, {3e6f, 0.0f, false}, {3e6f, 1e6f, false}, {-1e30f, 0.0f, true},
                          {0.0f, 0.0f, true},   {-5.0f, 0.0f, true}};
    for (const Case& c : cases) {
        E::GetThunder()->ApplyParameters(Thunder(c.mean, c.spread));
        if (!c.strikes) {
            // A wrapped time would be negative and so already due; this catches it before any
            // quant runs.
            EXPECT_GT(E::GetThunder()->NextStrike(), GetGameTime()) << c.mean;
        }
        int strikes = 0;
        for (int i = 0; i < 50; ++i) {
            const int32_t before = E::GetThunder()->NextStrike();
            Quant(20);
            // For very negative intervals the next time may be the same clamped value again, so a
            // live flash also counts as a strike in the rows that expect one.
            if (E::GetThunder()->NextStrike() != before || (c.strikes && E::GetThunder()->Flash()))
                ++strikes;
        }
        EXPECT_EQ(strikes > 0, c.strikes) << c.mean << " " << c.spread;
        if (c.strikes) {
            EXPECT_EQ(strikes, 50) << "every quant: " << c.mean;
        }
    }
    E::GetThunder()->ApplyParameters(E::eThunderParameters());
}

TEST_F(EnvironmentThunder, TheThunderLeavesNoTagsInTheSyncedRing)
{
    E::GetThunder()->ApplyParameters(Thunder(1.0f, 0.5f));
    // The synced generator is made current so that the thunder's draws can be seen in its counter.
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    // Read after the parameters are applied, so only draws made during the quants are compared.
    const int ring = XRndTagRing::Position();
    const uint32_t count = XRnd::synced.Count();
    for (int i = 0; i < 40; ++i)
        Quant(100);
    // Draws advance the generator's count but record no tag, so the ring's position stays where it
    // was.
    EXPECT_EQ(XRndTagRing::Position(), ring);
    EXPECT_GT(XRnd::synced.Count(), count) << "its draws come from the current generator";
    XRnd::SetCurrent(previous);
}

TEST_F(EnvironmentThunder, OverlappingBlindsKeepTheBrighterChannelsAndFadeInHalfASecond)
{
    E::eBlind& blind = *E::GetBlind();
    EXPECT_FALSE(blind.IsActive());
    blind.Flash(0xFF800000u);
    EXPECT_EQ(blind.GetColor(), 0xFF800000u) << "full strength at first";
    eQuantControl::Instance().SetGameTime(GetGameTime() + 250);
    // At 250 of 500 ms every channel is halved, alpha included: 0xFF becomes 0x7F and 0x80 becomes
    // 0x40.
    EXPECT_EQ(blind.GetColor(), 0x7F400000u) << "half way";
    blind.Flash(0xFF002000u);
    // Each channel takes the larger value: red 0x40 from the faded first flash, green 0x20 and
    // alpha 0xFF from the new one.
    EXPECT_EQ(blind.GetColor(), 0xFF402000u) << "the first at half strength, the second's green";
    // The second flash began 250 ms after the first and runs its own half second: still active at
    // 499 ms, over at 500.
    eQuantControl::Instance().SetGameTime(GetGameTime() + 499);
    EXPECT_TRUE(blind.IsActive());
    eQuantControl::Instance().SetGameTime(GetGameTime() + 1);
    blind.Draw(nullptr);
    EXPECT_FALSE(blind.IsActive()) << "both gone 0.5 s after the second";
    // The blind and the eclipse are separate overlays, so flashing one must not switch on the
    // other.
    EXPECT_FALSE(E::GetEclipse()->enabled);
}

TEST_F(EnvironmentThunder, TheVideoOverlayIsTheFileOnlyWhileOn)
{
    E::eVideoOverlayParameters p;
    p.file = "/video/rain";
    p.color = 0x80FFFFFFu;
    p.Apply();
    // With the overlay off the file name is kept in the parameters but not reported.
    EXPECT_EQ(E::GetOverlayVideo(), "");
    p.on = true;
    p.Apply();
    EXPECT_EQ(E::GetOverlayVideo(), "/video/rain");
    EXPECT_EQ(E::GetOverlayColor(), 0x80FFFFFFu);
}

TEST_F(EnvironmentThunder, TheSkyTextureFallsBackToTheDefaultWithAWarningPerUse)
{
    // A single character is enough content, because these checks need the file only to exist.
    IOTest::AddRepositoryFile("/texture/sky/env.dds", "x");
    struct Case
    {
        const char* global;
        bool enable;
        const char* environment;
        const char* dome;
        size_t warnings;
    };
    // The environment texture is looked up whether or not the sky is enabled, the dome's only when
    // it is. A missing file therefore warns twice with the sky on and once with it off, and only
    // the environment falls back to the default; the dome gets none.
    const Case cases[] = {
        {"", true, E::kDefaultEnvironmentTexture, "", 0},
        {"/texture/sky/env.dds", false, "/texture/sky/env.dds", "", 0},
        {"/texture/sky/env.dds", true, "/texture/sky/env.dds", "/texture/sky/env.dds", 0},
        {"/texture/sky/none.dds", true, E::kDefaultEnvironmentTexture, "", 2},
        {"/texture/sky/none.dds", false, E::kDefaultEnvironmentTexture, "", 1},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps the warning counts separate.
        TestSupport::LogCapture log;
        E::eSkyParameters p;
        p.globalEnvironment = c.global;
        p.enable = c.enable;
        p.Apply();
        EXPECT_EQ(E::GetEnvironmentTexture(), c.environment) << c.global;
        EXPECT_EQ(E::GetSky()->DomeTexture(), c.dome) << c.global;
        EXPECT_EQ(E::GetSky()->IsEnabled(), c.enable);
        size_t warnings = 0;
        for (const auto& line : log.Lines())
            warnings += line.text.find("Specified texture file") != std::string::npos;
        EXPECT_EQ(warnings, c.warnings) << c.global << " " << c.enable;
    }
    // Stopping the environment must also put the default texture back, so later users do not get
    // the last sky's.
    Scene::StopEnvironment();
    EXPECT_EQ(E::GetEnvironmentTexture(), E::kDefaultEnvironmentTexture) << "outside the game data's lifetime";
}

// A new sky rekeys the mesh-group pool: groups of sky-dependent materials
// take their materials' texture identities again; the others keep theirs.
TEST_F(EnvironmentThunder, ANewSkyRekeysTheSkyDependentGroups)
{
    namespace G = ::eGroupMesh;
    // The pool is global, so it is emptied first and the count of two below is reliable.
    G::ClearGroups();
    // Builds a group under a made-up key that does not match its material, so rekeying visibly
    // replaces the mark.
    auto group = [](uint32_t flags, uintptr_t mark) {
        G::eKey key;
        key.textures[0] = key.textures[1] = key.textures[2] = mark;
        key.materialFlags = 0x1234;
        auto* made = new G::eGroup;
        made->material = new Render::eMaterialSky();
        made->material->SetFlags(flags);
        G::MutableGroups().emplace(key, made);
        return made;
    };
    // The shared environment flag is what makes a group depend on the sky; the second group lacks
    // it.
    G::eGroup* sky = group(Render::eMaterial::FlagSharedEnvironment, 0x1000);
    G::eGroup* plain = group(0, 0x2000);
    E::eSkyParameters parameters;
    parameters.Apply();
    // Still two entries: moving a group to its new key neither loses it nor leaves a copy under
    // the old one.
    ASSERT_EQ(G::Groups().size(), 2u);
    for (const auto& [key, entry] : G::Groups()) {
        // Groups are recognised by pointer, since their keys are what changes.
        if (entry == sky) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(key.textures[i], Render::MaterialTextureIdentity(*sky->material, i)) << i;
            // The key holds only the low 16 bits of the material's flags.
            EXPECT_EQ(key.materialFlags, sky->material->GetFlags() & 0xFFFF);
        } else {
            EXPECT_EQ(entry, plain);
            EXPECT_EQ(key.textures[0], uintptr_t(0x2000));
            EXPECT_EQ(key.materialFlags, 0x1234u);
        }
    }
    G::ClearGroups();
}

TEST_F(EnvironmentThunder, CloudsScrollAndWrapEveryQuant)
{
    E::eCloudsOnWater& clouds = *E::GetCloudsOnWater();
    clouds.offsetSpeed = Vector2(0.3f, -0.3f);
    // Offsets wrap into the range 0 to 1 in both directions: x goes from 0.9 to 1.2 and becomes
    // 0.2, while y starts at 0, drops to -0.3 and becomes 0.7.
    const float xs[] = {0.3f, 0.6f, 0.9f, 0.2f}, ys[] = {0.7f, 0.4f, 0.1f, 0.8f};
    for (int i = 0; i < 4; ++i) {
        Quant(100);
        EXPECT_NEAR(clouds.offset.x, xs[i], 1e-5f);
        EXPECT_NEAR(clouds.offset.y, ys[i], 1e-5f);
    }
    TestSupport::LogCapture log;
    E::eCloudsOnWaterParameters p;
    p.enable = true;
    p.texture = "/texture/none";
    p.windSpeed = Vector2(1.0f, 1.0f);
    p.Apply();
    EXPECT_EQ(clouds.Sprite(), nullptr);
    // With the texture missing, the new speed of 1.0 is not taken over even though the set was
    // enabled.
    EXPECT_FLOAT_EQ(clouds.offsetSpeed.x, 0.3f) << "the previous speeds stay";
    EXPECT_TRUE(log.Contains("Specified texture file \"/texture/none\" not exists"));
}

TEST_F(EnvironmentThunder, TheSkyMaterialTurnsItsConstantsToTheSun)
{
    struct Case
    {
        float sunX, sunY, c, s;
    };
    // Unit sun directions along the axes, for which the expected cosine and sine equal the
    // direction's own x and y.
    for (const Case& k : {Case{1, 0, 1, 0}, Case{0, 1, 0, 1}, Case{-1, 0, -1, 0}}) {
        float out[12];
        Render::SkyConstants(10.0f, 20.0f, -35.0f, k.sunX, k.sunY, out);
        // The first four values are the position and a 1; the next two rows turn by the sun's
        // direction. For a sun along y, c is 0 and s is 1, so the rows start with 0, 1 and 1, 0.
        const float expected[12] = {10, 20, -35, 1, k.c, k.s, 0, 0, k.s, -k.c, 0, 0};
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(out[i], expected[i], 1e-6f) << i << " for " << k.sunX << " " << k.sunY;
    }
}

} // namespace
