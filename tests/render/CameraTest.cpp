/*
 * Checks the orbit camera, which derives its eye, basis, clip planes, projection and frustum from
 * a target, a distance, pitch and yaw. Expected values are worked out by hand, or come from
 * projecting points and comparing two cameras. Setters such as SetPitch and SetDistance are read
 * back at once, while overrides and a camera that was frozen need an Update first; the update
 * counter shows which calls did the work. Later tests cover the depth bias on a recording device,
 * settings from the registry, change events, saved states and the two ways of copying.
 */
#include "TestSupport.h"

#include "core/eConsoleVar.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "core/eRegistry.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eCamera.h"
#include "render/eRenderDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kDeg = 0.017453292f;

// The named cameras, the console variables and the registry are global, so they are cleared before
// a test as well as after it.
class Cameras : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Render::ResetCameras();
        Render::RegisterRenderDeviceVariables();
        Core::eConsoleVar::ResetValues();
        eRegistry::Reset();
    }
    void TearDown() override
    {
        Render::ResetCameras();
            Core::eConsoleVar::ResetValues();
        eRegistry::Reset();
    }

    // The field of view is what makes the camera a perspective one; without it a new eCamera
    // projects in parallel. Takes degrees, while the camera itself works in radians.
    static eCamera Perspective(float fovDegrees = 32.0f)
    {
        eCamera camera;
        camera.SetFov(fovDegrees * kDeg);
        return camera;
    }
};

void ExpectNear(const Vector3& a, const Vector3& b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

using Lines = std::vector<std::string>;

// The device's depth-bias line for a level: (2 - level) / 65535 as float bits.
std::string DepthBiasLine(int level)
{
    // Level 0 gives 2 / 65535 and level 1 gives 1 / 65535. The result is compared as text of its
    // bits, so even a rounding difference in the last place would show.
    const float bias = float(2 - level) * (1.0f / 65535.0f);
    uint32_t bits = 0;
    std::memcpy(&bits, &bias, 4);
    return "SetRenderState " + std::to_string(Gfx::RS_DEPTHBIAS) + " " + std::to_string(bits);
}

Lines DepthBiasLines(const Lines& calls)
{
    Lines kept;
    // The space at the end of the prefix keeps out states whose number merely begins with the same
    // digits.
    for (const std::string& line : calls)
        if (line.rfind("SetRenderState " + std::to_string(Gfx::RS_DEPTHBIAS) + " ", 0) == 0)
            kept.push_back(line);
    return kept;
}

// (p, 1) through a row-vector 4 x 4 matrix with the perspective divide.
Vector3 Project(const Matrix44& m, const Vector3& p)
{
    Vector3 out;
    // The transform returns w, and dividing by it gives screen x and y in -1..1 and depth in 0..1
    // for points inside the view.
    const float w = Matrix44::TransformHomogeneous(out, p, m);
    return out * (1.0f / w);
}

TEST_F(Cameras, DefaultOrbitEyeAndBasis)
{
    eCamera camera; // pitch 35 degrees, yaw 0, distance 1000, target at the origin
    camera.Update();
    // The default pitch 0.6109 is 35 degrees to four places.
    ExpectNear(camera.GetEye(), {0.0f, 819.15f, 573.58f}, 0.05f);
    // At yaw 0 the eye stands on the +y side: 1000 x cos(pitch) along y and 1000 x sin(pitch) up.
    // Using the stored pitch instead of 35 degrees allows a tighter tolerance than the line above.
    ExpectNear(camera.GetEye(), {0.0f, 1000 * std::cos(0.6109f), 1000 * std::sin(0.6109f)}, 1e-3f);
    ExpectNear(camera.GetForward(), {0.0f, -std::cos(0.6109f), -std::sin(0.6109f)}, 1e-6f);
    // The view takes the eye to the origin and the target straight ahead.
    ExpectNear(camera.GetView().TransformPoint(camera.GetEye()), Vector3::Zero, 1e-3f);
    ExpectNear(camera.GetView().TransformPoint(Vector3::Zero), {0, 0, 1000}, 1e-2f);
    // The basis is orthonormal and right-up-forward.
    EXPECT_NEAR(Vector3::Dot(camera.GetRight(), camera.GetUp()), 0.0f, 1e-6f);
    // Fixes the handedness: with the factors swapped the product would be minus up.
    ExpectNear(Vector3::Cross(camera.GetForward(), camera.GetRight()), camera.GetUp(), 1e-6f);
    // The billboard has rows right, minus up, forward.
    ExpectNear(camera.GetBillboard().X, camera.GetRight(), 1e-6f);
    ExpectNear(camera.GetBillboard().Y, -camera.GetUp(), 1e-6f);
    ExpectNear(camera.GetBillboard().Z, camera.GetForward(), 1e-6f);
    EXPECT_EQ(camera.GetUpdates(), 1);
}

TEST_F(Cameras, StraightDownYawStillTurnsThePicture)
{
    // Looking straight down, the forward axis is the same for every yaw and its cross product with
    // the vertical is zero, so the right axis has to come from the yaw itself. A yaw of 0.5 gives
    // about (0.878, -0.479, 0).
    for (float yaw : {0.0f, 0.5f, -2.0f}) {
        eCamera down = Perspective();
        down.SetYaw(yaw);
        down.SetPitch(90.0f * kDeg);
        ExpectNear(down.GetForward(), {0, 0, -1}, 1e-6f);
        // The picture matches a camera tilted just short of vertical.
        eCamera almost = Perspective();
        almost.SetYaw(yaw);
        almost.SetPitch(89.9f * kDeg);
        ExpectNear(down.GetRight(), almost.GetRight(), 1e-3f);
        ExpectNear(down.GetRight(), {std::cos(yaw), -std::sin(yaw), 0}, 1e-5f);
    }
}

TEST_F(Cameras, ClipPlanesFromTheHeights)
{
    struct Case
    {
        float distance;
        float pitch;
        float expectNear; // 0: check only the lower bound
        float atLeastNear;
        float expectFar; // 0: not checked
    };
    const Case cases[] = {
        {400, 35, 10, 10, 0},     // close: the smallest near is 10
        {2000, 35, 0, 100, 0},    // otherwise 100
        {2000, 5, 10, 10, 0},     // a flat view: 10
        {1000, 35, 100, 100, 0},
    };
    for (const Case& c : cases) {
        eCamera camera = Perspective();
        camera.SetDistance(c.distance);
        camera.SetPitch(c.pitch * kDeg);
        if (c.expectNear != 0) {
            EXPECT_FLOAT_EQ(camera.GetNear(), c.expectNear) << c.distance << " " << c.pitch;
        }
        EXPECT_GE(camera.GetNear(), c.atLeastNear);
        // The far plane is capped at the distance plus 5000, whatever the height rule gives.
        EXPECT_LE(camera.GetFar(), c.distance + 5000.0f);
    }

    // The height rule itself, worked by hand for distance 3000, pitch 35.
    eCamera far = Perspective();
    far.SetDistance(3000.0f);
    far.SetPitch(35.0f * kDeg);
    // Half the 32-degree field, and the angle between the view direction and the vertical, 90 - 35
    // = 55 degrees.
    const float half = 16.0f * kDeg, a = 55.0f * kDeg;
    const float h = std::sin(35.0f * kDeg) * 3000.0f;
    // Near is where the steepest ray, 55 - 16 = 39 degrees off the vertical, meets the default
    // maximum height of 512; far is where the flattest ray, at 71 degrees, meets the ground. The
    // cosine of the half field turns the length along a ray into depth along the view. With h
    // about 1721 that is roughly 1495 and 5080.
    EXPECT_NEAR(far.GetNear(), std::cos(half) * (h - 512.0f) / std::cos(a - half), 0.05f);
    EXPECT_NEAR(far.GetFar(), std::cos(half) * h / std::cos(a + half), 0.05f);

    // Far below near by the rule: distance + 5000.
    eCamera flat = Perspective();
    // The eye is about 574 above its target, so it ends near z = -26, below the ground. The rule
    // then gives a negative far plane, and 1000 + 5000 takes its place.
    flat.SetPosition({0, 0, -600});
    EXPECT_FLOAT_EQ(flat.GetFar(), 6000.0f);

    // Overrides replace both.
    eCamera shadow = Perspective();
    shadow.SetFarOverride(777.0f);
    shadow.SetNearOverride(3.0f);
    shadow.Update();
    EXPECT_FLOAT_EQ(shadow.GetFar(), 777.0f);
    EXPECT_FLOAT_EQ(shadow.GetNear(), 3.0f);
}

TEST_F(Cameras, HazeLimitsTheFarPlaneWithoutOverrides)
{
    // The hook is static and serves every camera, so it is cleared at the end of the test. It
    // writes the limit through the reference and returns true to have it used.
    eCamera::SetHazeFarLimit([](float& farDistance) {
        farDistance = 1500.0f;
        return true;
    });
    eCamera camera = Perspective();
    camera.Update();
    EXPECT_FLOAT_EQ(camera.GetFar(), 1500.0f);
    // A near override alone is enough to switch the haze limit off; the height rule then puts the
    // far plane at about 1693 again.
    camera.SetNearOverride(5.0f);
    camera.Update();
    EXPECT_GT(camera.GetFar(), 1500.0f);
    eCamera::SetHazeFarLimit(nullptr);
}

TEST_F(Cameras, ProjectionScales)
{
    eCamera camera = Perspective();
    camera.SetViewportSize(1280, 720);
    // Points into the camera's own matrix, so the checks after the next Update read the new values
    // through it.
    const float* p = camera.GetProjection().m;
    // The field of view is horizontal here: 1 / tan(16 degrees) = 3.4874, and the vertical scale
    // is that times 1280 / 720 = 6.1998.
    EXPECT_NEAR(p[0], 3.4874f, 1e-3f);
    EXPECT_NEAR(p[5], 6.1998f, 1e-3f);
    EXPECT_FLOAT_EQ(p[10], camera.GetFar() / (camera.GetFar() - camera.GetNear()));
    EXPECT_FLOAT_EQ(p[11], 1.0f);
    EXPECT_FLOAT_EQ(p[14], -camera.GetNear() * camera.GetFar() / (camera.GetFar() - camera.GetNear()));
    EXPECT_FLOAT_EQ(p[15], 0.0f);
    camera.SetFixedAspect(true);
    camera.Update();
    // A fixed aspect takes the vertical scale from a 4:3 picture, 3.4874 x 4 / 3 = 4.6499, and
    // fits the horizontal one to the viewport: 4.6499 x 720 / 1280 = 2.6156. A wider window thus
    // shows more at the sides.
    EXPECT_NEAR(p[5], 4.6499f, 1e-3f);
    EXPECT_NEAR(p[0], 2.6156f, 1e-3f);

    // 4:3: both rules agree.
    eCamera a = Perspective(), b = Perspective();
    a.SetViewportSize(800, 600);
    b.SetFixedAspect(true);
    b.SetViewportSize(800, 600);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.GetProjection().m[i], b.GetProjection().m[i], 1e-5f);

    // A parallel camera: a diagonal of viewport and distance.
    eCamera flat;
    flat.SetViewportSize(800, 600);
    const float* q = flat.GetProjection().m;
    EXPECT_FLOAT_EQ(q[0], 2.0f / 800);
    EXPECT_FLOAT_EQ(q[5], 2.0f / 600);
    // Depth is 0.5 at the camera's distance, so the target lies in the middle of the depth range.
    EXPECT_FLOAT_EQ(q[10], 0.5f / 1000);
    EXPECT_FLOAT_EQ(q[15], 1.0f);
    EXPECT_FLOAT_EQ(q[14], 0.0f);
    EXPECT_FALSE(flat.HasHorizon());
}

TEST_F(Cameras, FrustumDepthAndScreenPoints)
{
    eCamera camera = Perspective();
    camera.SetViewportSize(1024, 768);
    camera.SetPosition({100, 200, 10});
    // Projected depth runs 0 at the near plane to 1 at the far plane.
    const Vector3 eye = camera.GetEye(), fwd = camera.GetForward();
    EXPECT_NEAR(Project(camera.GetViewProjection(), eye + fwd * camera.GetNear()).z, 0.0f, 1e-4f);
    EXPECT_NEAR(Project(camera.GetViewProjection(), eye + fwd * camera.GetFar()).z, 1.0f, 1e-4f);
    EXPECT_NEAR(camera.GetDepth(eye + fwd * camera.GetNear()), 0.0f, 1e-4f);
    EXPECT_NEAR(camera.GetDepth(eye + fwd * camera.GetFar()), 1.0f, 1e-4f);
    // The eye lies in front of the near plane, so its depth is negative and not clamped to 0.
    EXPECT_LT(camera.GetDepth(eye), 0.0f);
    EXPECT_TRUE(camera.GetFrustum().ContainsPoint({100, 200, 10}));
    EXPECT_FALSE(camera.GetFrustum().ContainsPoint(eye - fwd));

    // The world point found for a screen point projects back onto it, at the height asked.
    for (const Vector2& ndc : {Vector2(0, 0), Vector2(0.5f, -0.3f), Vector2(-0.9f, 0.8f)}) {
        const Vector3 world = camera.ScreenToWorld(ndc, 25.0f);
        EXPECT_NEAR(world.z, 25.0f, 1e-2f);
        const Vector3 back = Project(camera.GetViewProjection(), world);
        EXPECT_NEAR(back.x, ndc.x, 1e-3f);
        EXPECT_NEAR(back.y, ndc.y, 1e-3f);
    }
}

TEST_F(Cameras, HorizonWhenThePitchIsBelowHalfTheVerticalField)
{
    eCamera low = Perspective();
    // At 5 degrees down the upper edge of the picture rises above the horizontal. At 35 degrees
    // even 16 degrees, half of the horizontal field, leave it below.
    low.SetPitch(5.0f * kDeg);
    EXPECT_TRUE(low.HasHorizon());
    eCamera high = Perspective();
    high.SetPitch(35.0f * kDeg);
    EXPECT_FALSE(high.HasHorizon());
}

TEST_F(Cameras, UpdatesOnlyOnChangeAndNotWhileFrozen)
{
    eCamera camera = Perspective();
    // Perspective() has already caused updates, so the counter is compared with its value here and
    // not with 0.
    const uint16_t updates = camera.GetUpdates();
    camera.SetPosition(camera.GetTarget());
    EXPECT_EQ(camera.GetUpdates(), updates);
    camera.SetViewportSize(640, 480);
    EXPECT_EQ(camera.GetUpdates(), updates);

    camera.SetFrozen(true);
    const Vector3 eye = camera.GetEye();
    // A frozen camera still takes the new distance but keeps its eye. The value shows at the first
    // Update after the thaw.
    camera.SetDistance(3000.0f);
    EXPECT_EQ(camera.GetEye(), eye);
    EXPECT_EQ(camera.GetUpdates(), updates);
    camera.SetFrozen(false);
    camera.Update();
    EXPECT_NEAR(Vector3::Distance(camera.GetEye(), camera.GetTarget()), 3000.0f, 0.05f);

    const uint16_t angles = camera.GetAngleChanges();
    camera.SetPitch(0.3f);
    camera.SetYaw(0.1f);
    // Pitch and yaw each count as one change of angle.
    EXPECT_EQ(camera.GetAngleChanges(), angles + 2);

    // A centred camera follows the viewport's centre.
    eCamera screen;
    eRegistryKey("camera/parallel").GetOrCreateNode();
    eRegistryKey("camera/parallel/Centered").SetValue("1");
    screen.ReadSettings(eRegistryKey("camera/parallel"));
    screen.SetViewportSize(1024, 768);
    // The target becomes half the viewport, 1024 / 2 and 768 / 2, at height 0.
    EXPECT_EQ(screen.GetTarget(), Vector3(512, 384, 0));
}

TEST_F(Cameras, LookAtAndCopies)
{
    eCamera orbit = Perspective();
    orbit.SetYaw(0.7f);
    orbit.SetPitch(0.5f);
    eCamera look = Perspective();
    // LookAt must find the pitch, yaw and distance that would put an orbit camera in this place.
    // With true the clip planes still follow the height rule, so the whole view-projection matches
    // the orbit's; with false they are fixed at 2 and 5000.
    look.LookAt(orbit.GetEye(), orbit.GetTarget(), 0.0f, true);
    EXPECT_NEAR(look.GetPitch(), 0.5f, 1e-4f);
    // The yaw may come back a whole turn away, so the difference is taken modulo 2 pi.
    EXPECT_NEAR(std::remainder(look.GetYaw() - 0.7f, 6.2831853f), 0.0f, 1e-4f);
    EXPECT_NEAR(look.GetDistance(), 1000.0f, 1e-2f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(look.GetViewProjection().m[i], orbit.GetViewProjection().m[i], 1e-4f);
    eCamera fixed = Perspective();
    fixed.LookAt({0, -100, 50}, {0, 0, 0}, 0.0f, false);
    EXPECT_FLOAT_EQ(fixed.GetNear(), 2.0f);
    EXPECT_FLOAT_EQ(fixed.GetFar(), 5000.0f);

    // A copy has its own frustum over its own matrices; flags and counters stay.
    orbit.SetFixedAspect(true);
    eCamera copy;
    copy = orbit;
    EXPECT_FALSE(copy.HasFixedAspect());
    EXPECT_EQ(copy.GetUpdates(), 0);
    // Moving the source afterwards shows that the copy's frustum doesn't read the source's
    // matrices.
    orbit.SetPosition({5000, 5000, 0});
    EXPECT_TRUE(copy.GetFrustum().ContainsPoint(Vector3::Zero));
    EXPECT_FALSE(orbit.GetFrustum().ContainsPoint(Vector3::Zero));
}

TEST_F(Cameras, MirrorReflectsTheView)
{
    eCamera camera = Perspective();
    camera.SetPosition({10, 20, 30});
    const eCamera before = camera;
    camera.Mirror(0, 0, 1, -5); // the plane z = 5
    // Reflection in z = 5 takes a height z to 10 - z, so the target goes from 30 to -20.
    EXPECT_NEAR(camera.GetEye().z, 10.0f - before.GetEye().z, 1e-3f);
    EXPECT_NEAR(camera.GetTarget().z, -20.0f, 1e-4f);
    // The mirrored view of a point is the old view of its reflection.
    const Vector3 p(3, -4, 12);
    const Vector3 reflected(3, -4, 10.0f - 12.0f);
    ExpectNear(camera.GetView().TransformPoint(p), before.GetView().TransformPoint(reflected), 1e-3f);
}

TEST_F(Cameras, DepthBiasInTheProjectionOrOnTheDevice)
{
    eCamera camera = Perspective();
    const float depth = Project(camera.GetViewProjection(), camera.GetEye() + camera.GetForward() * 1000.0f).z;
    // With r_useDepthBias off the bias goes into the matrix: 655.35 / 65535 = 0.01 of depth.
    camera.SetProjectionBias(655.35f);
    const float biased = Project(camera.GetViewProjection(), camera.GetEye() + camera.GetForward() * 1000.0f).z;
    EXPECT_NEAR(depth - biased, 0.01f, 1e-5f); // toward the viewer by bias x scale / 65535

    // Under r_useDepthBias the bias, truncated, goes to the device's depth bias.
    Gfx::eRecordingDevice device;
    // Device and wrapper are local to this test, so the global pointer to them is cleared before
    // they go out of scope.
    eRenderDevice wrapper(&device, nullptr);
    SetRenderDevice(&wrapper);
    Render::r_useDepthBias.value = 1;
    device.TakeCalls();
    // 0.2 is truncated to level 0, which still sends a bias of 2 / 65535 to the device.
    camera.SetProjectionBias(0.2f);
    EXPECT_EQ(DepthBiasLines(device.TakeCalls()), Lines{DepthBiasLine(0)});
    EXPECT_FLOAT_EQ(camera.GetProjectionBias(), 0.0f); // removed from the projection
    const float back = Project(camera.GetViewProjection(), camera.GetEye() + camera.GetForward() * 1000.0f).z;
    EXPECT_NEAR(back, depth, 1e-6f);
    camera.SetProjectionBias(1.0f);
    EXPECT_EQ(DepthBiasLines(device.TakeCalls()), Lines{DepthBiasLine(1)});
    SetRenderDevice(nullptr);
    Render::r_useDepthBias.value = 0;
}

TEST_F(Cameras, ConfigurationSelectsCamerasByName)
{
    eRegistryKey("camera/perspective/ViewAngle").SetValue("45");
    // Numbers may be hexadecimal: 0x1e is 30 degrees.
    eRegistryKey("camera/perspective/Fov").SetValue("0x1e");
    eRegistryKey("camera/perspective/Distance").SetValue("1500");
    eRegistryKey("camera/preview/MaxHeight").SetValue("100");
    eRegistryKey("camera/preview/Centered").SetValue("0");
    Render::ConfigureCameras();
    EXPECT_NEAR(Render::PerspectiveCamera.GetPitch(), 45.0f * kDeg, 1e-6f);
    EXPECT_NEAR(Render::PerspectiveCamera.GetFov(), 30.0f * kDeg, 1e-6f);
    EXPECT_FLOAT_EQ(Render::PerspectiveCamera.GetDistance(), 1500.0f);
    // MaxHeight was set for the preview camera alone, so this one keeps the default of 512.
    EXPECT_FLOAT_EQ(Render::PerspectiveCamera.GetMaxHeight(), 512.0f);
    EXPECT_FLOAT_EQ(Render::PreviewCamera.GetMaxHeight(), 100.0f);
    EXPECT_FLOAT_EQ(Render::PreviewCamera.GetDistance(), 2000.0f); // the default
    EXPECT_NEAR(Render::PreviewCamera.GetPitch(), 23.0f * kDeg, 1e-6f);
    EXPECT_FALSE(Render::PreviewCamera.IsCentered());
    EXPECT_EQ(Render::PerspectiveCamera.GetUpdates(), 0); // read, not updated

    eRegistryKey("camera/perspective/Distance").SetValue("900");
    Render::ReloadPerspectiveSettings();
    EXPECT_FLOAT_EQ(Render::CurrentCamera->GetDistance(), 900.0f);

    eRegistryKey("camera/top/Fov").SetValue("10");
    // A camera name that isn't known ends the program with a fatal error. The check stands last
    // because the bad key stays in the registry until TearDown.
    EXPECT_FATAL(Render::ConfigureCameras(), "unknown camera - top");
}

// Counts the camera's change event, id 107, and ignores others.
struct eCameraListener : eEventable
{
    int count = 0;
    void OnEvent(eEventMessage& message) override { count += message.id == 107; }
};

TEST_F(Cameras, OnlyTheCurrentCameraAnnouncesChanges)
{
    eCameraListener listener;
    listener.Subscribe(107);
    Render::PerspectiveCamera.SetFov(0.5f);
    EXPECT_EQ(listener.count, 1);
    Render::ShadowMapCamera.SetFov(0.5f);
    EXPECT_EQ(listener.count, 1);
    Render::CurrentCamera = &Render::ShadowMapCamera;
    // The same camera that was silent above is now heard, because the current camera is looked up
    // at the time of the change.
    Render::ShadowMapCamera.SetDistance(10.0f);
    EXPECT_EQ(listener.count, 2);
    // The listener lives on the stack, so it unsubscribes before it goes.
    listener.Subscribe(107, false);
}

TEST_F(Cameras, CameraStateCapturesAndApplies)
{
    eCamera& camera = *Render::CurrentCamera;
    camera.SetFov(0.6f);
    camera.SetPosition({11, 22, 33});
    camera.SetPitch(0.4f);
    eCameraState state;
    EXPECT_FALSE(state.IsValid());
    state.Capture();
    EXPECT_TRUE(state.IsValid());
    EXPECT_EQ(state.position, Vector2(11, 22));
    EXPECT_FLOAT_EQ(state.altitude, 33.0f);
    EXPECT_FLOAT_EQ(state.viewAngle, 0.4f);
    EXPECT_FLOAT_EQ(state.fov, 0.6f);

    // Read from a saved block: valid, then applied once, pending the next update.
    DDA::ResetTypeRegistry();
    // Load needs the data types registered to find the fields of eCameraState by name.
    DDA::RegisterDataTypes();
    eCameraState loaded;
    {
        eSDLReader reader(eSDLSource{
            "{position 100 200} {altitude 5} {distance 800} {viewAngle 0.7} {yawAngle 1.5} {fov 0}"});
        DDA::Load(loaded, reader);
    }
    EXPECT_TRUE(loaded.IsValid());
    const uint16_t updates = camera.GetUpdates();
    // With true the values are set in the camera but its matrices wait for the next Update, so the
    // counter doesn't move. Applying also uses the state up: it is no longer valid afterwards.
    loaded.Apply(true);
    EXPECT_FALSE(loaded.IsValid());
    EXPECT_EQ(camera.GetUpdates(), updates);
    EXPECT_EQ(camera.GetTarget(), Vector3(100, 200, 5));
    EXPECT_FLOAT_EQ(camera.GetDistance(), 800.0f);
    EXPECT_FLOAT_EQ(camera.GetYaw(), 1.5f);
    EXPECT_FLOAT_EQ(camera.GetFov(), 0.6f); // a stored fov of 0 keeps the camera's
    loaded.Apply(false);                    // no longer valid: nothing happens
    EXPECT_EQ(camera.GetUpdates(), updates);
    camera.Update();
    EXPECT_NEAR(Vector3::Distance(camera.GetEye(), camera.GetTarget()), 800.0f, 0.01f);

    state.Apply(false);
    // One from the explicit Update above and one from Apply(false), which updates at once and a
    // single time for all its values.
    EXPECT_EQ(camera.GetUpdates(), updates + 2);
    EXPECT_EQ(camera.GetTarget(), Vector3(11, 22, 33));
}

} // namespace

TEST_F(Cameras, CopyAllKeepsTheSourcesCountersFlagsAndFrustum)
{
    eCamera source = Perspective();
    source.SetViewportSize(800, 600);
    source.SetFixedAspect(true);
    source.SetPitch(0.8f);
    source.SetYaw(0.4f);
    // Two updates move the counter on, so a copy that restarted it would be noticed.
    source.Update();
    source.Update();
    eCamera copy;
    copy.CopyAll(source);
    EXPECT_EQ(copy.GetUpdates(), source.GetUpdates());
    EXPECT_EQ(copy.GetAngleChanges(), source.GetAngleChanges());
    EXPECT_TRUE(copy.HasFixedAspect());
    EXPECT_EQ(copy.HasHorizon(), source.HasHorizon());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(copy.GetViewProjection().m[i], source.GetViewProjection().m[i]);
    // A tolerance of 0: the values are copied, not computed again.
    ExpectNear(copy.GetFrustum().Apex(), source.GetFrustum().Apex(), 0.0f);
    // The copy stays as it was when the source turns away.
    const Box3 box(source.GetTarget() - Vector3(5, 5, 5), source.GetTarget() + Vector3(5, 5, 5));
    // The source turns far enough away to move its view off the box around the old target; the
    // copy must still see it through its own frustum.
    source.SetYaw(3.0f);
    source.Update();
    EXPECT_TRUE(copy.GetFrustum().IntersectsBox(box));
    // The plain assignment keeps the target's counters instead.
    eCamera assigned;
    assigned = source;
    EXPECT_EQ(assigned.GetUpdates(), 0);
}
