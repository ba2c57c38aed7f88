// The weather on the real headless device: the effect file's reader and its
// fatal errors, the budget from the visible ground, the private random
// sequence, landing on water and ground, snow reversal, camera-jump
// mirroring, and drops read back from the frame with the weather on and off.
#include "tests/visuals/MeshGLFixture.h"

#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/environment/eEnvironmentWeather.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingAreas.h"
#include "render/images/eBitmap.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/eFrameServices.h"
#include "render/eLineMesh.h"
#include "render/particles/eParticleBatch.h"
#include "render/particles/eParticleServices.h"
#include "render/ePipeline.h"
#include "render/sprites/eSprite.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneDebugLines.h"
#include "visuals/eViewServices.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MeshTest;
namespace E = Scene::Environment;

namespace {

// Gives each test the same start: clock at 1000, a 20 ms quant, reset random generators, three
// effect files and a world box around the origin. Tests load an effect with Apply, step it with
// Quant or call Move and Spawn directly, and read pixels back through Frame.
class Weather : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first and its tear-down last, so the textures, files and weather
        // are made and dropped while the fixture is up.
        eMeshGLFixture::SetUp();
        eQuantControl::Instance().SetQuantPeriod(20);
        eQuantControl::Instance().SetGameTime(1000);
        XRnd::ResetAll();
        PutTexture("/t/drop", 0xFFFFFFFFu);
        PutTexture("/t/splash", 0xFFFFFFFFu);
        // Rain has no water stage and splash has no ground stage, which the landing test relies on
        // to see drops die. The 0.2 second timer is what gives a splash its lifetime of 200 there.
        Put("/interface/scene/weather/rain.fx",
            "{weatherfx rain {stage air \"/t/drop\"} {stage ground \"/t/splash\" {timer {duration 0.2}}}}");
        Put("/interface/scene/weather/snow.fx", "{weatherfx snow {stage air \"/t/drop\"}}");
        Put("/interface/scene/weather/splash.fx",
            "{weatherfx rain {stage air \"/t/drop\"} {stage water \"/t/splash\" {timer {duration 0.2}}}}");
        Look({0, -300, 300}, {0, 0, 0});
        // The world every player may see: spawns outside it stay dead.
        Scene::Clippers().Reset();
        Scene::Clippers().EnsureDefault();
        Scene::Clippers().Item(0)->world = eBoundingBox2(Vector2(-10000, -10000), Vector2(10000, 10000));
        Scene::Clippers().BuildCommon();
        Scene::Clippers().SetForAllPlayers(eTag("[auto]"));
        // Apply and Quant dereference GetWeather() without a check, so the weather object has to
        // exist before a test body runs.
        E::CreateWeather();
    }
    void TearDown() override
    {
        E::DestroyWeather();
        Scene::Clippers().Reset();
        Terrain::ReleaseTerritory();
        // The landing test puts its own functions into these shared service tables. They outlive
        // the fixture, so both are put back here even when a test stops early at a failed ASSERT.
        Visuals::ViewServices().isUnderWater = savedUnderWater;
        E::WeatherServices() = E::eWeatherServices();
        Core::eConsoleVar::ResetValues();
        eQuantControl::Instance().Reset();
        XRnd::ResetAll();
        eMeshGLFixture::TearDown();
    }
    // The angle of view is in radians; the budget test passes 1.5707963 for a right angle.
    static void Look(const Vector3& eye, const Vector3& target, float fov = 0.8f)
    {
        eMeshGLFixture::Look(eye, target, fov, 2000);
    }
    // Returns the visualizer now held by the weather object, or null when none is running. The
    // pointer is borrowed: a later Apply can replace the visualizer, so a test that still needs
    // its particles copies them first.
    static E::eVisualizer* Apply(const char* fx, float density, bool enable = true)
    {
        E::eWeatherParameters set;
        set.enable = enable;
        set.density = density;
        set.fx = fx;
        set.Apply();
        return E::GetWeather()->Visualizer();
    }
    static void Quant()
    {
        // The clock moves before the update, so Update sees the new time. The step of 20 has to
        // match the quant period set in SetUp.
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        if (E::GetWeather()->Visualizer())
            E::GetWeather()->Visualizer()->Update();
    }
    std::vector<uint32_t> Frame()
    {
        // DrawWeather only adds to the frame pipeline, so it has to sit between preparing the
        // pipeline and drawing it; the pixels are read back last.
        Render::PrepareFramePipeline();
        E::DrawWeather(&Render::GetFramePipeline());
        Render::DrawFramePipeline();
        return ReadBack();
    }
    // Counts pixels whose three channels add up to more than 300 out of 765. A white drop gives
    // 765 and counts; a dark grey of 16 per channel gives 48 and does not, nor does pure red at
    // 255.
    static int Bright(const std::vector<uint32_t>& pixels)
    {
        int count = 0;
        for (uint32_t p : pixels)
            count += ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) > 300 ? 1 : 0;
        return count;
    }
    // The quad's own area: the shoelace sum over its corners.
    static float QuadArea(const Vector3* p)
    {
        // Only x and y enter, so this is the area seen from above. A square (0,0), (2,0), (2,2),
        // (0,2) sums to 0 + 4 + 4 + 0 = 8, and half of that is 4. The absolute value makes the
        // corners' winding irrelevant.
        float twice = 0.0f;
        for (int i = 0; i < 4; ++i)
            twice += p[i].x * p[(i + 1) % 4].y - p[(i + 1) % 4].x * p[i].y;
        return std::fabs(twice) * 0.5f;
    }

    // Initialised when the test object is built, before SetUp and the test body, so it holds the
    // function that was installed before this test.
    bool (*savedUnderWater)(const Vector3&) = Visuals::ViewServices().isUnderWater;
};

} // namespace

TEST_F(Weather, TheEffectFileNamesItsKindAndStagesAndBadFilesAreFatalNamingTheFile)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"{weatherfx hail}", "Unknown weather fx type : \"hail\""},
        {"{weatherfx rain {stage mud \"/t/drop\"}}", "Unknown stage \"mud\" in weather fx"},
        {"{weatherfx rain {stage air \"/t/drop\"} {stage air \"/t/drop\"}}", "Stage \"air\" already defined"},
        {"{weatherfx rain {phase air \"/t/drop\"}}", "unexpected token"},
    };
    for (const Case& c : cases) {
        Put("/interface/scene/weather/bad.fx", c.text);
        // Each EXPECT_FATAL loads the file afresh, so the reason and the file name are checked in
        // two separate runs of the same failure.
        EXPECT_FATAL(Apply("bad", 1.0f), c.error);
        EXPECT_FATAL(Apply("bad", 1.0f), "bad.fx");
    }

    // Loading a good file right after four fatal ones also shows that a failed load does not block
    // the next.
    E::eVisualizer* rain = Apply("rain", 1.0f);
    ASSERT_NE(rain, nullptr);
    EXPECT_FALSE(rain->IsSnow());
    EXPECT_TRUE(E::IsRaining());
    // The particle pool has 2000 entries, the same number as the cap on the budget; how many of
    // them come alive is a separate matter.
    EXPECT_EQ(rain->Particles().size(), 2000u);
    ASSERT_NE(rain->StageSprite(E::eWeatherParticle::StageAir), nullptr);
    ASSERT_NE(rain->StageSprite(E::eWeatherParticle::StageGround), nullptr);
    EXPECT_EQ(rain->StageSprite(E::eWeatherParticle::StageWater), nullptr);
    EXPECT_NE(rain->StageSprite(0)->GetMaterial()->GetFlags() & 4u, 0u);

    E::eVisualizer* snow = Apply("snow", 1.0f);
    ASSERT_NE(snow, nullptr);
    EXPECT_TRUE(snow->IsSnow());
    EXPECT_FALSE(E::IsRaining());

    // A missing file warns and leaves no visualizer; so does an empty fx or a disabled set.
    TestSupport::LogCapture log;
    EXPECT_EQ(Apply("fog", 1.0f), nullptr);
    EXPECT_TRUE(log.Contains("Undefined weather fx '/interface/scene/weather/fog.fx'")) ;
    EXPECT_FALSE(E::IsRaining());
    EXPECT_EQ(Apply("", 1.0f), nullptr);
    EXPECT_EQ(Apply("rain", 1.0f, false), nullptr);
    EXPECT_FALSE(E::IsRaining());
}

// A file that fails after its first stages were read leaves nothing held:
// the sprites read so far let their textures go.
TEST_F(Weather, AFatalErrorAfterSomeStagesReleasesTheirSprites)
{
    // The test holds a sprite of its own so that the bitmap stays alive, and its count readable,
    // after the failed loads have let go of theirs.
    eRefPtr<eSprite> own = eRefPtr<eSprite>::Adopt(new eSprite());
    own->Load("/t/drop.tga", eSprite::kWorldKind, 0);
    ASSERT_NE(own->GetMaterial(), nullptr);
    eBitmap* bitmap = own->GetMaterial()->GetBitmap(0);
    ASSERT_NE(bitmap, nullptr);
    // The baseline already includes what the test's own sprite holds, so any higher count after a
    // failure is a reference left behind by the load.
    const int held = bitmap->GetRefCount();
    // The first text fails with one stage read, the second with two. Both use the same texture, so
    // a sprite kept from either stage would show in the one count.
    for (const char* text : {"{weatherfx rain {stage air \"/t/drop\"} {stage air \"/t/drop\"}}",
                             "{weatherfx rain {stage ground \"/t/drop\"} {stage air \"/t/drop\"} {stage mud}}"}) {
        Put("/interface/scene/weather/half.fx", text);
        EXPECT_FATAL(Apply("half", 1.0f), "half.fx");
        EXPECT_EQ(bitmap->GetRefCount(), held) << text;
    }
    EXPECT_EQ(E::GetWeather()->Visualizer(), nullptr);
}

TEST_F(Weather, TheEffectFilesWordsMatchIgnoringCaseAndMessagesKeepTheWordAsWritten)
{
    struct Case
    {
        const char* text;
        bool snow;
        uint32_t stage; // the one stage defined
    };
    const Case cases[] = {
        {"{weatherfx RAIN {STAGE Air \"/t/drop\"}}", false, E::eWeatherParticle::StageAir},
        {"{weatherfx Snow {stage GROUND \"/t/drop\"}}", true, E::eWeatherParticle::StageGround},
        {"{weatherfx rain {Stage wAtEr \"/t/drop\"}}", false, E::eWeatherParticle::StageWater},
    };
    for (const Case& c : cases) {
        Put("/interface/scene/weather/mixed.fx", c.text);
        E::eVisualizer* weather = Apply("mixed", 1.0f);
        ASSERT_NE(weather, nullptr) << c.text;
        EXPECT_EQ(weather->IsSnow(), c.snow) << c.text;
        // Checks all three stages, so a word matched to the wrong stage fails twice: once for the
        // stage missing and once for the stage wrongly filled.
        for (uint32_t stage = 0; stage < 3; ++stage)
            EXPECT_EQ(weather->StageSprite(stage) != nullptr, stage == c.stage) << c.text << " " << stage;
    }
    Put("/interface/scene/weather/mixed.fx", "{weatherfx Hail}");
    EXPECT_FATAL(Apply("mixed", 1.0f), "Unknown weather fx type : \"Hail\"");
    // The two stage words differ only in case, so they must collide as duplicates. The message
    // quotes the second one as written, \"air\", not the first one's \"AIR\".
    Put("/interface/scene/weather/mixed.fx", "{weatherfx rain {stage AIR \"/t/drop\"} {stage air \"/t/drop\"}}");
    EXPECT_FATAL(Apply("mixed", 1.0f), "Stage \"air\" already defined");
    Put("/interface/scene/weather/mixed.fx", "{weatherfx rain {stage Mud \"/t/drop\"}}");
    EXPECT_FATAL(Apply("mixed", 1.0f), "Unknown stage \"Mud\" in weather fx");
}

// A drop keeps the texture frame it drew when its sprite was assigned: the
// quad builder does not run the texture's own animation over it.
TEST_F(Weather, ADropShowsTheFrameItDrewNotTheTexturesAnimation)
{
    PutTexture("/t/red", 0xFFFF0000u);
    PutTexture("/t/green", 0xFF00FF00u);
    Put("/t/two.ebm", "{bitmap {Frame \"red.tga\" 100} {Frame \"green.tga\" 100} {Animation Play Loop}}");
    Put("/interface/scene/weather/frames.fx", "{weatherfx rain {stage air \"/t/two.ebm\"}}");
    E::eVisualizer* weather = Apply("frames", 40.0f);
    ASSERT_NE(weather, nullptr);
    // Several updates are needed because particles are brought to life by Update; a newly applied
    // effect has none alive.
    for (int i = 0; i < 4; ++i)
        Quant();
    int alive = 0;
    const int32_t now = eQuantControl::Instance().GetGameTime();
    for (E::eWeatherParticle& p : weather->Particles())
        if (p.Alive()) {
            ++alive;
            // Just assigned, where the texture's animation shows its first (red) frame.
            p.start = now;
            // Frame 1 is the green one. With the start time set to now, an animation played over
            // the drop would show red, so the two possible behaviours give different colours.
            p.SetFrame(1);
        }
    ASSERT_GT(alive, 50);
    // Counts strong single-colour pixels: a channel above 120 with the other below 60. Black
    // background and white pixels fall in neither count.
    int red = 0, green = 0;
    for (uint32_t p : Frame()) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF);
        red += r > 120 && g < 60 ? 1 : 0;
        green += g > 120 && r < 60 ? 1 : 0;
    }
    // The green count has to be checked too, since a frame without any drops would also have no
    // red.
    EXPECT_GT(green, 5);
    EXPECT_EQ(red, 0);
}

// The expected budget is area times density over 20000, rounded down. For 40,000,000 square units
// that is 20 at density 0.01, 500 at 0.25 and 2000 at 1.0, while 3.0 would give 6000 and is cut to
// 2000.
TEST_F(Weather, TheBudgetIsTheVisibleGroundTimesTheDensityPer20000UnitsCappedAt2000)
{
    // Straight down from 3162 units with a right angle of view: a square of
    // about 6325 units a side, 40,000,000 square units.
    Look({0, -0.01f, 3162.2777f}, {0, 0, 0}, 1.5707963f);
    struct Case
    {
        float density;
    };
    for (const Case& c : {Case{0.0f}, Case{0.01f}, Case{0.25f}, Case{0.5f}, Case{1.0f}, Case{3.0f}}) {
        E::eVisualizer* weather = Apply("rain", c.density);
        ASSERT_NE(weather, nullptr);
        const float area = QuadArea(weather->GroundQuad());
        EXPECT_NEAR(area, 40000000.0f, 40000.0f);
        const double wanted = double(area) * 0.00005 * double(c.density);
        // The slack of one is for density 1.0, where a tiny rounding error in the area decides
        // whether the product rounds down to 1999 or 2000.
        EXPECT_NEAR(double(weather->Budget()), std::min(2000.0, std::floor(wanted)), 1.0) << c.density;
        EXPECT_LE(weather->Budget(), 2000);
    }
    // Density 1.01 would give about 2020, far enough over the cap for an exact comparison.
    EXPECT_EQ(Apply("rain", 1.01f)->Budget(), 2000);
    // This has to stay the last Apply before the loop below, which steps and inspects whatever
    // visualizer is current.
    EXPECT_EQ(Apply("rain", 0.0f)->Budget(), 0);
    // Density 0: nothing ever spawns.
    for (int i = 0; i < 5; ++i)
        Quant();
    for (const E::eWeatherParticle& p : E::GetWeather()->Visualizer()->Particles())
        EXPECT_FALSE(p.Alive());
}

TEST_F(Weather, TheUpdateDrawsOnlyFromItsOwnSequenceAndLeavesTheSyncedGeneratorAsItWas)
{
    E::eVisualizer* weather = Apply("snow", 20.0f);
    ASSERT_NE(weather, nullptr);
    // A recognisable seed and draw count are planted, so even one draw from the synced generator
    // during the updates would change the count.
    XRnd::synced.Restore(0xCAFEF00Du, 77);
    // The synced generator is made current on purpose: the update must switch away from it for its
    // own draws and then put it back.
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    const int ring = XRndTagRing::Position();
    const uint32_t seed = weather->RandomSeed();
    EXPECT_EQ(seed, E::eVisualizer::kInitialSeed);
    for (int i = 0; i < 3; ++i)
        Quant();
    EXPECT_EQ(XRnd::synced.Seed(), 0xCAFEF00Du);
    EXPECT_EQ(XRnd::synced.Count(), 77u);
    EXPECT_EQ(&XRnd::Current(), &XRnd::synced);
    EXPECT_EQ(XRndTagRing::Position(), ring);
    EXPECT_NE(weather->RandomSeed(), seed);
    // The local generator is left at the weather's last draw.
    EXPECT_EQ(XRnd::local.Seed(), weather->RandomSeed());
    XRnd::SetCurrent(before);

    // The same seed, camera and time give the same particles.
    std::vector<E::eWeatherParticle> first = weather->Particles();
    E::eVisualizer* again = Apply("snow", 20.0f);
    // The clock is rewound so that the three quants fall on 1020, 1040 and 1060 again, as in the
    // first run. The first run's particles were copied before the second Apply.
    eQuantControl::Instance().SetGameTime(1000);
    for (int i = 0; i < 3; ++i)
        Quant();
    eQuantControl::Instance().SetGameTime(1000);
    ASSERT_EQ(again->Particles().size(), first.size());
    int alive = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again->Particles()[i].flags, first[i].flags);
        alive += first[i].Alive() ? 1 : 0;
    }
    // Without this, two pools with nothing alive would pass as equal.
    EXPECT_GT(alive, 0);
}

TEST_F(Weather, AfterACameraJumpAirborneParticlesKeepTheirScreenPlaceMirrored)
{
    E::eVisualizer* weather = Apply("rain", 20.0f);
    ASSERT_NE(weather, nullptr);
    // Copied by value before the camera moves; it plays the part of the view the particles were
    // last drawn with.
    const Matrix44 old = Render::CurrentCamera->GetViewProjection();
    Look({400, -300, 300}, {400, 0, 0});
    // Pairs the old matrix with the old target. The camera now looks at a point 400 units away
    // from it, which counts as a jump.
    weather->SetSavedCamera(old, {0, 0, 0});
    EXPECT_TRUE(weather->CameraMoved());
    E::eWeatherParticle& p = weather->Particles()[0];
    p.position = Vector3(20, 10, 100);
    p.velocity = Vector3(0.5f, -0.5f, -14.0f);
    p.SetAlive(true);
    p.SetStage(E::eWeatherParticle::StageAir);
    // Update is not called here, so the region has to be computed by hand, and after the new
    // camera is set.
    weather->ComputeRegion();
    // One quant's movement without the jump: (20, 10, 100) plus (0.5, -0.5, -14) is (20.5, 9.5,
    // 86), plus the sway. Move must start its mirroring from this point, not from the position
    // before the fall.
    const Vector3 fallen = p.position + weather->Sway() + p.velocity;
    const Vector3 before = Matrix44::TransformCoord(fallen, old);
    weather->Move(p, true);
    const Vector3 after = Matrix44::TransformCoord(p.position, Render::CurrentCamera->GetViewProjection());
    // Only the horizontal screen coordinate changes sign: a drop at 0.3 in the old view appears at
    // -0.3 in the new one, at the same height and depth.
    EXPECT_NEAR(after.x, -before.x, 1e-3f);
    EXPECT_NEAR(after.y, before.y, 1e-3f);
    EXPECT_NEAR(after.z, before.z, 1e-3f);

    // Still camera: spawned particles start where their fall line enters the
    // view, at the top of it; after a jump anywhere in the region.
    weather->SetSavedCamera(Render::CurrentCamera->GetViewProjection(), Render::CurrentCamera->GetTarget());
    EXPECT_FALSE(weather->CameraMoved());
    int spawned = 0;
    for (int i = 0; i < 200; ++i) {
        E::eWeatherParticle q;
        weather->Spawn(q, false);
        // Spawn may leave a particle dead, so those are skipped and the count checked after the
        // loop shows that some did start.
        if (!q.Alive())
            continue;
        ++spawned;
        const Vector3 s = Matrix44::TransformCoord(q.position, Render::CurrentCamera->GetViewProjection());
        EXPECT_LE(std::fabs(s.x), 1.0001f);
        EXPECT_LE(std::fabs(s.y), 1.0001f);
        // A particle on the border has x or y at plus or minus 1, or a depth at one of the two
        // ends accepted here. The tolerance covers rounding in the transform there and back.
        const bool onEdge = std::fabs(std::fabs(s.x) - 1.0f) < 1e-3f || std::fabs(std::fabs(s.y) - 1.0f) < 1e-3f ||
                            std::fabs(s.z - 0.1f) < 1e-3f || std::fabs(s.z - 1.0f) < 1e-3f;
        EXPECT_TRUE(onEdge) << s.x << " " << s.y << " " << s.z;
    }
    EXPECT_GT(spawned, 0);
}

TEST_F(Weather, SnowReversesItsDriftOneQuantInTenAndRainNever)
{
    for (const char* fx : {"snow", "rain"}) {
        E::eVisualizer* weather = Apply(fx, 20.0f);
        ASSERT_NE(weather, nullptr);
        int reversed = 0;
        // Move draws from the current generator. As Update is bypassed, the test selects the local
        // one itself and restores the previous one afterwards.
        XRnd* before = XRnd::SetCurrent(&XRnd::local);
        for (E::eWeatherParticle& p : weather->Particles()) {
            p.SetAlive(true);
            p.SetStage(E::eWeatherParticle::StageAir);
            p.position = Vector3(0, 0, 100);
            p.velocity = Vector3(1, 1, -3);
            weather->Move(p, false);
            reversed += p.velocity.x < 0 ? 1 : 0;
            // A reversal flips both horizontal components together, (1, 1) to (-1, -1), so they
            // stay equal whether or not the particle turned.
            EXPECT_EQ(p.velocity.x, p.velocity.y);
        }
        XRnd::SetCurrent(before);
        if (weather->IsSnow()) {
            // One in ten of 2000 particles is 200 expected. The standard deviation is about 13, so
            // bounds 60 away on either side leave room for the random spread.
            EXPECT_GT(reversed, 140);
            EXPECT_LT(reversed, 260);
        } else {
            EXPECT_EQ(reversed, 0);
        }
    }
}

TEST_F(Weather, DropsLandOnWaterAndGroundAndDieWithoutTheirStageSprite)
{
    Terrain::CreateTerritory();
    // The landing heights expected below are one unit above the surface: water at 10 gives 11,
    // ground at 50 gives 51.
    Terrain::GetTerritory()->waterLevel = 10.0f;
    // Water west of x = 0; the ground stands at 50 everywhere.
    Visuals::ViewServices().isUnderWater = [](const Vector3& p) { return p.x < 0.0f && p.z < 11.0f; };
    E::WeatherServices().groundHeight = [](float, float, float& h) {
        h = 50.0f;
        return true;
    };
    struct Case
    {
        const char* fx;
        Vector3 at;
        bool alive;
        uint32_t stage;
        float z;
    };
    // In the first two cases the drop ends below both the water and the ground, and the water
    // stage is expected, so water takes precedence. The last case stays above the ground and
    // remains in the air.
    const Case cases[] = {
        {"splash", {-20, 0, 5}, true, E::eWeatherParticle::StageWater, 11.0f},
        {"rain", {-20, 0, 5}, false, E::eWeatherParticle::StageWater, 11.0f}, // no water sprite
        {"rain", {20, 0, 40}, true, E::eWeatherParticle::StageGround, 51.0f},
        {"splash", {20, 0, 40}, false, E::eWeatherParticle::StageGround, 51.0f}, // no ground sprite
        {"rain", {20, 0, 90}, true, E::eWeatherParticle::StageAir, 90.0f - 14.0f},
    };
    for (const Case& c : cases) {
        E::eVisualizer* weather = Apply(c.fx, 1.0f);
        ASSERT_NE(weather, nullptr);
        E::eWeatherParticle& p = weather->Particles()[0];
        p.SetAlive(true);
        p.SetStage(E::eWeatherParticle::StageAir);
        p.velocity = Vector3(0, 0, -14);
        // The velocity and the added -14 cancel, leaving c.at minus the sway; Move then adds sway
        // and velocity. So z of 90 ends at 76, still in the air, while 40 ends at 26, under the
        // ground at 50, and is lifted to 51.
        p.position = c.at - weather->Sway() - p.velocity + Vector3(0, 0, -14); // lands on c.at - 14 in z
        weather->Move(p, false);
        EXPECT_EQ(p.Alive(), c.alive) << c.fx << " " << c.at.x << " " << c.at.z;
        // Stage and height are checked for dead particles as well: a drop without a sprite for its
        // landing stage is still moved to the surface before it dies.
        EXPECT_EQ(p.Stage(), c.stage);
        EXPECT_NEAR(p.position.z, c.z, 1e-3f);
        if (c.alive && c.stage != E::eWeatherParticle::StageAir) {
            EXPECT_EQ(p.lifetime, 200);
            // The splash lives its animation's time, then dies.
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 201);
            weather->Move(p, false);
            EXPECT_FALSE(p.Alive());
            eQuantControl::Instance().SetGameTime(1000);
        }
        if (c.stage == E::eWeatherParticle::StageAir) {
            EXPECT_EQ(p.lifetime, 0) << "an air sprite without its animation block lives on";
        }
    }
}

TEST_F(Weather, RainShowsAsDropsInTheFrameAndNothingWithTheWeatherOff)
{
    E::eVisualizer* weather = Apply("rain", 40.0f);
    ASSERT_NE(weather, nullptr);
    // Also shows that the empty background stays below the brightness threshold, so the pixels
    // counted later come from drops.
    EXPECT_EQ(Bright(Frame()), 0) << "nothing alive before the first update";
    for (int i = 0; i < 4; ++i)
        Quant();
    int alive = 0;
    for (const E::eWeatherParticle& p : weather->Particles())
        alive += p.Alive() ? 1 : 0;
    EXPECT_GT(alive, 50);
    const int drops = Bright(Frame());
    EXPECT_GT(drops, 20);
    EXPECT_LT(drops, kSide * kSide / 2) << "drops, not a covered screen";
    ASSERT_GE(weather->BatchCount(), 1u);
    EXPECT_EQ(weather->BatchAt(0).GetCount(), 0) << "unlocked after the frame";

    Apply("rain", 40.0f, false);
    EXPECT_EQ(E::GetWeather()->Visualizer(), nullptr);
    EXPECT_EQ(Bright(Frame()), 0);
}

// With v_weather on, each weather draw outlines its region (a box, twelve
// edges) and the visible ground quad (four edges); off, it adds nothing.
TEST_F(Weather, VWeatherOutlinesTheRegionAndTheGroundQuad)
{
    Scene::CreateDebugLines();
    eLineMesh* lines = Scene::GetDebugLines();
    ASSERT_NE(lines, nullptr);
    ASSERT_NE(Apply("rain", 1.0f), nullptr);
    struct Case
    {
        int value;
        int lines;
    };
    // The value -3 shows that the variable is tested for being non-zero, not for being positive.
    // Sixteen is twelve box edges plus four quad edges.
    for (const Case& c : {Case{0, 0}, Case{1, 16}, Case{-3, 16}}) {
        // The comparison is by difference, because the line mesh may still hold lines from the
        // previous round.
        const int before = lines->GetLineCount();
        E::v_weather.value = c.value;
        Render::PrepareFramePipeline();
        E::DrawWeather(&Render::GetFramePipeline());
        EXPECT_EQ(lines->GetLineCount() - before, c.lines) << c.value;
    }
    E::v_weather.value = 0;
    Scene::DestroyDebugLines();
}

// The engine's quant event moves the weather; the scene's end drops it.
TEST_F(Weather, TheQuantEventRunsTheWeatherAndTheScenesEndDropsIt)
{
    E::eVisualizer* weather = Apply("rain", 20.0f);
    ASSERT_NE(weather, nullptr);
    for (int i = 0; i < 3; ++i) {
        // The clock is advanced by hand instead of through Quant, which would call Update itself
        // and hide whether the dispatched event reaches the weather.
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        eEventMessage quant(1023);
        eEventDispatcher::Instance().Dispatch(quant);
    }
    int alive = 0;
    for (const E::eWeatherParticle& p : weather->Particles())
        alive += p.Alive() ? 1 : 0;
    EXPECT_GT(alive, 0);
    // The seed moves only if the update has drawn random numbers, so this confirms that the event
    // ran it.
    EXPECT_NE(weather->RandomSeed(), E::eVisualizer::kInitialSeed);
    eEventMessage ending(1013);
    // From here on the local weather pointer must not be used, since this event makes the weather
    // object drop its visualizer.
    eEventDispatcher::Instance().Dispatch(ending);
    EXPECT_EQ(E::GetWeather()->Visualizer(), nullptr);
    EXPECT_EQ(E::GetWeather()->SoundHandle(), -1);
    EXPECT_FALSE(E::IsRaining());
}

TEST_F(Weather, TheQuadBatchLocksOneQuadAtATimeUntilFullThenGrows)
{
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load("/t/drop.tga", eSprite::kWorldKind, 0);
    ParticleSystem::eQuadBatch batch(ParticleSystem::eQuadBatch::KeyFromSprite(sprite.Get()), false);
    // A failed Lock returns null and marks the batch as overflowed; the caller has to grow the
    // batch before trying again.
    EXPECT_EQ(batch.Lock(), nullptr) << "no room before the first growth";
    EXPECT_TRUE(batch.IsOverflowed());
    batch.Grow();
    EXPECT_EQ(batch.GetCapacity(), 2000);
    int locked = 0;
    while (eSpriteVertex* quad = batch.Lock()) {
        quad[0].position = Vector3(float(locked), 0, 0);
        ++locked;
    }
    EXPECT_EQ(locked, 1999) << "one slot stays free";
    EXPECT_TRUE(batch.IsFull());
    batch.Unlock();
    EXPECT_EQ(batch.GetCount(), 0);
    for (int capacity = 4000; capacity <= 16000; capacity += 2000) {
        // SetFull marks the batch without locking thousands of quads. Each round then adds 2000,
        // from 4000 up to 16000, and one further growth after the loop must change nothing.
        batch.SetFull();
        batch.Grow();
        EXPECT_EQ(batch.GetCapacity(), capacity);
    }
    batch.SetFull();
    batch.Grow();
    EXPECT_EQ(batch.GetCapacity(), 16000) << "at most 16000";
}

TEST_F(Weather, WindSpeedInMetresPerSecondIsWorldUnitsPerMillisecondForTheParticles)
{
    // TearDown does not restore this hook, so the test must reach its last line: use EXPECT here,
    // not ASSERT, which would return early.
    Vector3 (*saved)() = ParticleSystem::Services().wind;
    E::InstallWind();
    E::eWindParameters wind;
    wind.speed = Vector3(10, 0, 0);
    wind.Apply();
    // 10 metres a second is 0.01 metres a millisecond; the result of 0.2 therefore means 20 world
    // units to the metre.
    EXPECT_NEAR(E::GetWindVelocity().x, 0.2f, 1e-6f);
    EXPECT_NEAR(ParticleSystem::Wind().x, 0.2f, 1e-6f);
    // The wind is not the weather's: making and dropping the weather object
    // (a game-data reload) leaves the particles their wind.
    E::DestroyWeather();
    EXPECT_NEAR(ParticleSystem::Wind().x, 0.2f, 1e-6f) << "after the weather went";
    E::CreateWeather();
    EXPECT_NEAR(ParticleSystem::Wind().x, 0.2f, 1e-6f);
    // Nor does the weather take over a wind someone else installed.
    ParticleSystem::Services().wind = [] { return Vector3(0, 3, 0); };
    E::DestroyWeather();
    E::CreateWeather();
    EXPECT_EQ(ParticleSystem::Wind().y, 3.0f);
    E::eWindParameters calm;
    // Applying default parameters replaces the speed set above, so it does not carry over into
    // later tests.
    calm.Apply();
    ParticleSystem::Services().wind = saved;
}
