// Light views: the block's values and errors, the light record a frame
// fills (colour, range, place), registration while shown, culling against
// the camera, the order of equal priorities, fire lights in water, the
// blinding flash of a spot light looking into the eye and the pulse.
#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "io/eRepository.h"
#include "render/eCamera.h"
#include "render/eRenderEnvironment.h"
#include "render/eSceneLights.h"
#include "visuals/eLightView.h"
#include "visuals/eViewFactory.h"
#include "visuals/eViewServices.h"
#include "tests/data/SDLTestFiles.h"
#include "TestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The service hooks below are plain functions, so what they record or hand back lives in these
// variables. A test changes them to steer the next light update, and SetUp resets them so that no
// value leaks from one test into the next.
std::vector<uint32_t> g_blind;
void FeedBlind(uint32_t colour) { g_blind.push_back(colour); }
float g_intensity = 1.0f;
float Intensity() { return g_intensity; }
bool g_underWater = false;
bool UnderWater(const Vector3&) { return g_underWater; }

// Tests drive a light in two ways. SetShown followed by Render::RebuildActiveLights goes through
// the registry, as a frame does; UpdateLight asks one light directly and returns whether it
// shines. Both depend on the camera, the hooks and the repository being set up first.
class LightView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        ViewTest::RegisterViews();
        Render::ClearLightRegistry();
        g_blind.clear();
        g_intensity = 1.0f;
        g_underWater = false;
        Visuals::ViewServices().feedBlind = &FeedBlind;
        Visuals::ViewServices().lightIntensity = &Intensity;
        Visuals::ViewServices().isUnderWater = &UnderWater;
        camera.SetViewportSize(64, 64);
        camera.SetFov(0.8f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(1000);
        // The eye stands at (0, -100, 0) and looks along +y at the origin. The expected culling,
        // order keys and flash values all follow from these two points.
        camera.LookAt({0, -100, 0}, {0, 0, 0}, 0, true);
        saved = Render::CurrentCamera;
        Render::CurrentCamera = &camera;
    }
    void TearDown() override
    {
        // Render::CurrentCamera points at a member of this fixture, so it must be put back before
        // the fixture is destroyed.
        Render::CurrentCamera = saved;
        // Released here by hand: as members the bones would otherwise live until after the
        // registry, the views and the repository had been cleared.
        bones.clear();
        Render::ClearLightRegistry();
        ViewTest::ReleaseViews();
        IO::Repository::Reset();
    }

    // Builds a bone at the given place and axes whose first view is a light made from the block.
    // The bone's number makes its name unique within a test. The returned reference stays valid
    // because bones holds the bone until TearDown.
    eLightView& Make(const std::string& block, const Vector3& at = Vector3::Zero, const Matrix3& axes = Matrix3::Identity)
    {
        Matrix34 m = Matrix34::Identity;
        static_cast<Matrix3&>(m) = axes;
        m.T = at;
        bones.push_back(ViewTest::BoneWithView(files, "/l" + std::to_string(bones.size()), "LightView " + block, m));
        return *static_cast<eLightView*>(bones.back()->GetViews().at(0).view);
    }

    SDLTestFiles files;
    std::vector<eRefPtr<eBone>> bones;
    eCamera camera;
    eCamera* saved = nullptr;
};

} // namespace

TEST_F(LightView, ReadsItsBlockAndRefusesWhatASpotOnlyMayHave)
{
    eLightView& point = Make("{Attenuation1 0.5} {Attenuation0 1} {Radius 10} {Priority 3} {EffectOnGround} "
                             "{Offset 1 2 3} {PulsePeriod 2 0.5}");
    EXPECT_EQ(point.GetLightType(), eLightView::Point);
    EXPECT_FLOAT_EQ(point.GetAttenuation(0), 1.0f);
    // The 0.5 given for Attenuation1 does not come back: slot 1 reads 0, and slot 2 holds -0.005,
    // which the block never names.
    EXPECT_FLOAT_EQ(point.GetAttenuation(1), 0.0f);
    EXPECT_FLOAT_EQ(point.GetAttenuation(2), -0.005f);
    EXPECT_EQ(point.GetPriority(), 3);
    EXPECT_TRUE(point.HasGroundEffect());
    EXPECT_EQ(point.GetOffset(), Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(point.GetPulse().centre, 2.0f);
    EXPECT_FLOAT_EQ(point.GetPulse().spread, 0.5f);
    // Only a copy puts priority and ground effect into the scene light.
    EXPECT_EQ(point.GetSceneLight().priority, 0);
    // Adopt takes over the reference that Acquire returns, so the copy is freed when this pointer
    // goes.
    eRefPtr<eResource> copy = eRefPtr<eResource>::Adopt(point.Acquire(eResource::AcquireCopy));
    const eLightView& copied = static_cast<const eLightView&>(*copy);
    EXPECT_EQ(copied.GetSceneLight().priority, 3);
    EXPECT_EQ(copied.GetSceneLight().groundEffect, 1);
    // The copy's scene light must name the copy, not the view it was made from.
    EXPECT_EQ(copied.GetSceneLight().owner, &copied);

    eLightView& spot = Make("{Type spot} {Phi 180} {Theta 400} {Falloff 2}");
    // The block gives degrees, the view keeps radians. Theta is taken as it stands, even past a
    // full turn.
    EXPECT_FLOAT_EQ(spot.GetPhi(), 180.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(spot.GetTheta(), 400.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(spot.GetFalloff(), 2.0f);

    // Entries are read in order, so {Falloff 2} before {Type spot} fails: the light is still a
    // point light at that moment.
    struct
    {
        const char* block;
        const char* message;
    } errors[] = {
        {"{Type lamp}", "Invalid light type"},
        {"{Falloff 2} {Type spot}", "Can't apply parameter falloff for non-spot lights"},
        {"{Phi 30}", "Can't apply parameter phi for non-spot lights"},
        {"{Theta 30}", "Can't apply parameter theta for non-spot lights"},
        {"{Type spot} {Phi 0}", "Phi must be greater than 0 and less than 180 degrees"},
        {"{Type spot} {Phi 181}", "Phi must be greater than 0 and less than 180 degrees"},
    };
    for (const auto& c : errors)
        EXPECT_FATAL(Make(c.block), c.message);
}

TEST_F(LightView, AShownLightFillsItsRecordAndShinesWhileTheCameraSeesIt)
{
    eLightView& light = Make("{Radius 20} {Offset 0 0 5} {Attenuation0 2}", {10, 0, 0});
    EXPECT_FALSE(light.GetSceneLight().IsRegistered());
    light.SetShown(eView::RequestShow);
    ASSERT_TRUE(light.GetSceneLight().IsRegistered());
    // Set after the light is shown and still expected in the record, so the intensity is read when
    // the active lights are rebuilt.
    g_intensity = 0.5f;
    Render::RebuildActiveLights();
    ASSERT_EQ(Render::ActiveLights().size(), 1u);
    const Gfx::eLight& record = *Render::ActiveLights()[0];
    EXPECT_EQ(record.Type, uint32_t(Gfx::LIGHT_POINT));
    // The bone's place (10, 0, 0) plus the offset (0, 0, 5).
    EXPECT_FLOAT_EQ(record.Position.x, 10.0f);
    EXPECT_FLOAT_EQ(record.Position.z, 5.0f);
    // The direction is the bone's x axis, here that of the identity. It is filled in for a point
    // light too.
    EXPECT_FLOAT_EQ(record.Direction.x, 1.0f);
    EXPECT_FLOAT_EQ(record.Range, 20.0f);
    EXPECT_FLOAT_EQ(record.Attenuation0, 2.0f);
    // White at full alpha: 255 x 0.5 x 255 / 512, truncated.
    const float channel = float(int(255.0f * 0.5f * 255.0f / 512.0f)) / 255.0f;
    // 63.5 is cut to 63, so each channel is 63 / 255, about 0.247. The intensity does not dim the
    // alpha.
    EXPECT_FLOAT_EQ(record.Diffuse.r, channel);
    EXPECT_FLOAT_EQ(record.Diffuse.b, channel);
    EXPECT_FLOAT_EQ(record.Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(record.Specular.r, 0.0f);
    EXPECT_FLOAT_EQ(light.GetSceneLight().rangeSq, 400.0f);
    // The squared distance to the camera's target at the origin: 125. Measured from the eye it
    // would be 10125.
    EXPECT_FLOAT_EQ(light.GetSceneLight().orderKey, 10.0f * 10.0f + 5.0f * 5.0f);
    // The sphere reaches a box beside it, not one far off.
    eBoundingBox3 near, far;
    // From the light at (10, 0, 5) the nearest point of this box is about 15.5 away, within the
    // range of 20; that of the other box is about 30.3 away.
    static_cast<Box3&>(near) = Box3({25, 0, 0}, {26, 1, 1});
    static_cast<Box3&>(far) = Box3({40, 0, 0}, {41, 1, 1});
    EXPECT_TRUE(light.TouchesBox(near));
    EXPECT_FALSE(light.TouchesBox(far));

    // Behind the camera: culled.
    eLightView& behind = Make("{Radius 20}", {0, -300, 0});
    behind.SetShown(eView::RequestShow);
    Render::RebuildActiveLights();
    EXPECT_EQ(Render::ActiveLights().size(), 1u);
    // Culling only keeps a light out of the active list. It stays registered, so a later rebuild
    // can pick it up again.
    EXPECT_TRUE(behind.GetSceneLight().IsRegistered());

    light.SetShown(eView::RequestHide);
    EXPECT_FALSE(light.GetSceneLight().IsRegistered());
}

TEST_F(LightView, EqualPrioritiesGoByTheDistanceToTheCamerasTarget)
{
    eLightView& far = Make("{Radius 5}", {30, 0, 0});
    eLightView& near = Make("{Radius 5}", {-10, 0, 0});
    // By distance alone this light would come second, with a key of 400 between 100 and 900. It is
    // never shown itself and only serves as the source of the copy, since the priority reaches the
    // scene light through a copy.
    eLightView& first = Make("{Radius 5} {Priority 1}", {20, 0, 0});
    eRefPtr<eResource> copy = eRefPtr<eResource>::Adopt(first.Acquire(eResource::AcquireCopy));
    eLightView& important = static_cast<eLightView&>(*copy);
    bones.back()->AttachView(static_cast<eView*>(copy.Get()), 0, 1);
    // The local pointer gives up its reference when the test ends, while the bone with the
    // attached view lives on until TearDown. This second reference outlasts the pointer.
    copy->AddRef();
    for (eLightView* light : {&far, &near, &important})
        light->SetShown(eView::RequestShow);
    Render::RebuildActiveLights();
    ASSERT_EQ(Render::ActiveLights().size(), 3u);
    EXPECT_EQ(Render::GetActiveSceneLight(0), &important.GetSceneLight());
    EXPECT_EQ(Render::GetActiveSceneLight(1), &near.GetSceneLight());
    EXPECT_EQ(Render::GetActiveSceneLight(2), &far.GetSceneLight());
}

TEST_F(LightView, AFireLightInWaterHidesItself)
{
    eLightView& fire = Make("{Fire} {Radius 5}");
    fire.SetShown(eView::RequestShow);
    // The water comes after the light is shown, so the light has to hide during the rebuild, while
    // the registered lights are being gone through.
    g_underWater = true;
    Render::RebuildActiveLights();
    EXPECT_TRUE(Render::ActiveLights().empty());
    // Unlike a culled light, this one loses both its registration and its shown flag.
    EXPECT_FALSE(fire.GetSceneLight().IsRegistered());
    EXPECT_FALSE(fire.HasFlag(eView::FlagShown));
}

TEST_F(LightView, ASpotLookingIntoTheEyeFeedsTheFlash)
{
    // Kept low so that the flash stays below a full channel: at intensity 1 the same sum would
    // give 127 x 4 = 508.
    g_intensity = 0.2f;
    // The bone's x axis points back at the eye (0, -100, 0).
    const Matrix3 toEye(Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
    eLightView& spot = Make("{Type spot} {Phi 40} {Radius 200}", {0, 0, 0}, toEye);
    spot.SetShown(eView::RequestShow);
    Render::RebuildActiveLights();
    ASSERT_EQ(g_blind.size(), 1u);
    // Each channel 25 (0.2 x 255 x 255 / 512) times (-1 + 0.99) x -400 = 4 (a rounding under it).
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int(g_blind[0] >> shift & 0xFF), 100, 1) << shift;

    // Turned away a little (dot above -0.99): no flash.
    g_blind.clear();
    // The cosine of 0.2 is about 0.980, so the dot product is -0.980, just outside the limit of
    // -0.99.
    const float a = 0.2f;
    const Matrix3 aside(Vector3(std::sin(a), -std::cos(a), 0), Vector3(std::cos(a), std::sin(a), 0), Vector3(0, 0, 1));
    eLightView& other = Make("{Type spot} {Phi 40} {Radius 200}", {0, 0, 0}, aside);
    // The first spot still faces the eye and would feed the flash again if it stayed shown.
    spot.SetShown(eView::RequestHide);
    other.SetShown(eView::RequestShow);
    Render::RebuildActiveLights();
    EXPECT_TRUE(g_blind.empty());
    // The cone's box: apex and the far rim along -y.
    const Box3 box = eLightView::eCone{{0, 0, 0}, {0, -1, 0}, 10.0f, 0.5f}.GetBox();
    // The box reaches the full length of 10 along the axis, although the rim itself lies at 10 x
    // cos(0.5), about 8.8.
    EXPECT_NEAR(box.min.y, -10.0f, 1e-4f);
    EXPECT_NEAR(box.max.y, 0.0f, 1e-4f);
    EXPECT_NEAR(box.max.x, 10.0f * std::sin(0.5f), 1e-4f);
    EXPECT_NEAR(box.min.z, -10.0f * std::sin(0.5f), 1e-4f);
}

TEST_F(LightView, APulsingLightShowsItselfAgainAndArmsTheNextPulse)
{
    eLightView& pulse = Make("{Radius 5} {PulsePeriod 0.5}");
    EXPECT_FALSE(pulse.GetSceneLight().IsRegistered());
    // Nothing has called SetShown: the update itself starts the pulse and registers the light.
    EXPECT_TRUE(pulse.UpdateLight());
    EXPECT_TRUE(pulse.GetSceneLight().IsRegistered());
    EXPECT_TRUE(const_cast<eQuantTimer&>(pulse.GetNextPulse()).IsArmed());
}

TEST_F(LightView, APulsingLightFlashesOncePerPulseAndAnEndedAnimationHidesOneThatDoesNot)
{
    // Game time counts in milliseconds. It is set before the light is made, so that the first
    // pulse falls exactly on 1000.
    eQuantControl::Instance().SetGameTime(1000);
    // A tenth of a second of light, every half second.
    eLightView& pulse = Make("{Radius 5} {PulsePeriod 0.5} {Animator {timer {duration 0.1}}}");
    // The pulses start at 1000 and 1500 and each lasts 100, which leaves 1100 to 1500 dark. The
    // times must rise, because every update builds on the state the last one left.
    const struct
    {
        int32_t time;
        bool shines;
    } steps[] = {{1000, true}, {1050, true}, {1200, false}, {1499, false}, {1500, true}, {1599, true}, {1650, false}};
    for (const auto& step : steps) {
        eQuantControl::Instance().SetGameTime(step.time);
        EXPECT_EQ(pulse.UpdateLight(), step.shines) << step.time;
        // Dark between pulses, but still registered and shown.
        EXPECT_TRUE(pulse.GetSceneLight().IsRegistered()) << step.time;
    }
    // The next pulse counts from the start of the last one, 1500 + 500, not from the latest update
    // at 1650.
    EXPECT_EQ(const_cast<eQuantTimer&>(pulse.GetNextPulse()).GetDeadline(), 2000);

    eQuantControl::Instance().SetGameTime(3000);
    // Without a pulse period nothing will light it again, so once the animation is over at 3100
    // the update hides and unregisters the light.
    eLightView& once = Make("{Radius 5} {Animator {timer {duration 0.1}}}");
    once.SetShown(eView::RequestShow | eView::RequestRestart);
    EXPECT_TRUE(once.UpdateLight());
    eQuantControl::Instance().SetGameTime(3200);
    EXPECT_FALSE(once.UpdateLight());
    EXPECT_FALSE(once.HasFlag(eView::FlagShown));
    EXPECT_FALSE(once.GetSceneLight().IsRegistered());
    // The clock is shared and TearDown leaves it alone, so it is reset here for the tests that
    // follow.
    eQuantControl::Instance().Reset();
}

TEST_F(LightView, TheAnimatorColoursAndSizesTheLight)
{
    // Red at half, visibility 0.8, scale 3 over a radius of 10.
    eLightView& light = Make("{Radius 10} {Animator {redlight 0.5} {visibility 0.8} {scale 3}}");
    light.SetShown(eView::RequestShow);
    ASSERT_TRUE(light.UpdateLight());
    // A reference to the light's own record, so the checks after the second update read the new
    // values.
    const Gfx::eLight& record = light.GetSceneLight().light;
    // Alpha 204 gives f = 204 / 512; red 127 x f = 50.6 and green, blue 255 x f = 101.6, truncated.
    EXPECT_FLOAT_EQ(record.Diffuse.r, 50.0f / 255.0f);
    EXPECT_FLOAT_EQ(record.Diffuse.g, 101.0f / 255.0f);
    EXPECT_FLOAT_EQ(record.Diffuse.b, 101.0f / 255.0f);
    // Visibility goes into the colour channels; the record's alpha stays full.
    EXPECT_FLOAT_EQ(record.Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(record.Range, 30.0f);
    EXPECT_FLOAT_EQ(light.GetSceneLight().rangeSq, 900.0f);
    // A bright environment saturates at 255.
    g_intensity = 4.0f;
    // Now f is 4 x 204 / 512 = 1.59. Green would be 406 and stops at 255, while red reaches 202.
    // The limit works per channel, so the hue shifts.
    ASSERT_TRUE(light.UpdateLight());
    EXPECT_FLOAT_EQ(record.Diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(record.Diffuse.r, 202.0f / 255.0f);
}

TEST_F(LightView, ASpotBehindTheEyeShinesOnlyWhenItsConeReachesTheView)
{
    // The eye at (0, -100, 0) looks along +y; the spot stands 50 behind it.
    const Matrix3 away(Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
    const Matrix3 ahead(Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1));
    // The first spot points away from the view. The second faces it but ends at y = -130, short of
    // the eye at -100. The third reaches y = -50, in front of the eye.
    struct
    {
        const Matrix3* axes;
        const char* radius;
        bool shines;
    } cases[] = {{&away, "100", false}, {&ahead, "20", false}, {&ahead, "100", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        eLightView& spot = Make(std::string("{Type spot} {Phi 30} {Radius ") + c.radius + "}", {0, -150, 0}, *c.axes);
        spot.SetShown(eView::RequestShow);
        EXPECT_EQ(spot.UpdateLight(), c.shines);
        // The cone's box from the apex along the axis, as wide as the rim.
        const float r = float(std::atof(c.radius));
        eBoundingBox3 probe;
        // A slab between 90 and 95 percent of the cone's length: y from -60 to -55 for the last
        // case. For the spot facing -y the two ends come out reversed, -240 and -245, hence the
        // swap.
        static_cast<Box3&>(probe) = Box3({-1, -150 + 0.9f * r * c.axes->X.y, -1}, {1, -150 + 0.95f * r * c.axes->X.y, 1});
        if (c.axes->X.y < 0)
            std::swap(probe.min.y, probe.max.y);
        // Expected in all three cases, so the cone's box must be up to date even when the light
        // does not shine.
        EXPECT_TRUE(spot.TouchesBox(probe));
        spot.SetShown(eView::RequestHide);
    }
}
