// The scene view's camera steering without a battle: wheel steps, the 95
// lift directions and the lift's bounds over flat ground, the clamp into
// the player's camera box (a box of no area limits nothing) and how it
// holds the follow offset, glides and what cancels them. The step needs
// a scene to exist; only its pointer is read.
#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "device/eDeviceSoundManager.h"
#include "device/eKeyNames.h"
#include "entity/eEntity.h"
#include "game_ui/control/eMovingAverage.h"
#include "game_ui/control/eSceneView.h"
#include "geometry/eMatrix.h"
#include "geometry/trace/eTraceVolume.h"
#include "render/eCamera.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneClippers.h"
#include "scene/eScenePlayers.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperCameraPath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

int64_t g_now = 1000;
int64_t FakeClock() { return g_now; }

class CameraSteering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetClockSource(&FakeClock);
        Scene::RegisterClipperVariables();
        Scene::Clippers().Reset();
        Scene::ResetPlayers();
        Scene::SetScene(reinterpret_cast<Scene::eScene*>(placeholder));
        camera = Render::CurrentCamera;
        camera->SetViewportSize(640, 480);
        camera->SetFov(0.9f);
        camera->LookAt(Vector3(0, -400, 400), Vector3(0, 0, 0), 0, true);
    }
    void TearDown() override
    {
        Scene::SetScene(nullptr);
        Scene::Clippers().Reset();
        cam_liftAuto.value = 1;
        SetClockSource(nullptr);
    }
    // Every player's camera box, by a named clipper.
    static void LimitCamera(const Box2& box)
    {
        auto* clipper = new Scene::eClipper;
        clipper->name = eTag("box");
        clipper->world = clipper->pather = clipper->camera = eBoundingBox2(box);
        Scene::Clippers().Append(clipper);
        Scene::Clippers().BuildCommon();
        Scene::Clippers().SetForAllPlayers(eTag("box"));
    }
    void Frame(eSceneView& view, int ms)
    {
        g_now += ms * TicksPerMs();
        view.UpdateCamera(false);
    }

    alignas(16) static inline unsigned char placeholder[64] = {};
    eCamera* camera = nullptr;
};

} // namespace

TEST_F(CameraSteering, ScreenRightPansTowardTheScreensRight)
{
    eSceneView view;
    const Vector2 pan = eSceneView::PanVector(Vector2(1, 0), 1.0f);
    const Vector3 t = camera->GetTarget();
    const Vector3 a = Matrix44::TransformCoord(t, camera->GetViewProjection());
    const Vector3 b = Matrix44::TransformCoord(t + Vector3(pan.x, pan.y, 0), camera->GetViewProjection());
    EXPECT_GT(b.x, a.x) << pan.x << " " << pan.y;
}

TEST(CameraWheel, StepsByModifierAndDirection)
{
    struct
    {
        int steps;
        int32_t modifiers;
        bool inverted;
        float distance;
    } const rows[] = {
        {1, 0, false, 50.0f},  {-1, 0, false, -50.0f},           {1, Input::kCtrl, false, 150.0f},
        {1, Input::kShift, false, 10.0f}, {1, Input::kCtrl | Input::kShift, false, 150.0f},
        {1, 0, true, -50.0f},  {-2, Input::kShift, true, 20.0f},
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(eSceneView::WheelDistance(row.steps, row.modifiers, row.inverted), row.distance)
            << row.steps << " " << row.modifiers << " " << row.inverted;
}

TEST(CameraLift, NinetyFiveDirectionsInSixRingsOnTheLowerHemisphere)
{
    const std::vector<Vector3> samples = eSceneView::BuildLiftSamples();
    ASSERT_EQ(samples.size(), size_t(eSceneView::kLiftSamples));
    EXPECT_EQ(samples[0], Vector3(0, 0, -1)) << "straight below first";
    const int rings[] = {1, 7, 13, 19, 25, 30};
    size_t at = 0;
    for (int k = 0; k < 6; ++k) {
        for (int i = 0; i < rings[k]; ++i, ++at) {
            const Vector3& s = samples[at];
            EXPECT_NEAR(std::sqrt(s.x * s.x + s.y * s.y), 0.2f * float(k), 1e-5f) << k << ":" << i;
            EXPECT_NEAR(s.Length(), 1.0f, 1e-5f);
            EXPECT_LE(s.z, 0.0f);
        }
    }
    EXPECT_NEAR(samples.back().z, 0.0f, 1e-6f) << "the outer ring is horizontal";
}

TEST(CameraLift, OverFlatGroundTheEyeMustStayOneRadiusUp)
{
    const std::vector<Vector3> samples = eSceneView::BuildLiftSamples();
    // No territory: the ground is 0 everywhere.
    EXPECT_FLOAT_EQ(eSceneView::LiftHeight(Vector3(5, 5, 100), 30.0f, samples), 30.0f);
    EXPECT_FLOAT_EQ(eSceneView::LiftHeight(Vector3(5, 5, -50), 30.0f, samples), 30.0f);
}

// The eye keeps its height over the target, held between the lift height
// plus 20 x steady-up and plus 20 x steady-down; it never sinks below it.
TEST_F(CameraSteering, TheLiftRaisesALowEyeAndLeavesAHighOneAlone)
{
    eSceneView view;
    struct
    {
        float eye, target, expected;
    } const rows[] = {
        {10.0f, 0.0f, 20.0f},   // below the lift height (30): the eye rises to it
        {500.0f, 0.0f, 0.0f},   // high above: inside the band, no change
        {25.0f, 20.0f, 25.0f},  // 5 over the target: the eye goes to 30
    };
    for (const auto& row : rows) {
        camera->LookAt(Vector3(0, -1, row.eye), Vector3(0, 0, row.target), 0, true);
        view.LookAt(Vector3(40, 0, row.target));
        EXPECT_NEAR(camera->GetTarget().z, row.expected, 0.01f) << row.eye << " " << row.target;
        EXPECT_NEAR(camera->GetTarget().x, 40.0f, 1e-3f);
    }
    cam_liftAuto.value = 0;
    view.LookAt(Vector3(10, 10, 77));
    EXPECT_EQ(camera->GetTarget().z, 0.0f) << "without the lift the target lies at 0";
}

TEST_F(CameraSteering, ABoxOfNoAreaLimitsNothingAndARealOneClampsTheTarget)
{
    cam_liftAuto.value = 0;
    Vector2 low, high;
    eSceneView::GetClampBox(low, high);
    EXPECT_EQ(low.x, -100000.0f) << "the [auto] clipper of a fresh scene has no area";
    EXPECT_EQ(high.y, 100000.0f);

    LimitCamera(Box2(Vector2(-100, -100), Vector2(100, 100)));
    eSceneView::GetClampBox(low, high);
    EXPECT_EQ(low, Vector2(-100, -100));
    eSceneView view;
    view.LookAt(Vector3(0, 0, 0));
    view.SetEdgeScroll(200, 0);
    for (int i = 0; i < 50; ++i)
        Frame(view, 30);
    const Vector3 target = camera->GetTarget();
    EXPECT_TRUE(std::fabs(target.x) >= 99.99f || std::fabs(target.y) >= 99.99f) << "scrolled to the edge";
    EXPECT_LE(std::fabs(target.x), 100.0f);
    EXPECT_LE(std::fabs(target.y), 100.0f);
}

// While an entity is followed the player's panning shifts the offset, but
// the clamp takes back what the box refused: the offset stops growing.
TEST_F(CameraSteering, PanningIntoTheBoxEdgeWhileFollowingStopsTheOffset)
{
    cam_liftAuto.value = 0;
    LimitCamera(Box2(Vector2(-100, -100), Vector2(100, 100)));
    eEntity unit;
    unit.Placement().T = Vector3(0, 0, 0);
    eSceneView view;
    view.LookAt(Vector3(0, 0, 0));
    view.SetFollow(&unit, eSceneView::FollowKeep);
    EXPECT_EQ(view.GetFollowOffset(), Vector3(0, 0, 0));
    view.SetEdgeScroll(200, 200);
    for (int i = 0; i < 60; ++i)
        Frame(view, 30);
    const Vector3 offset = view.GetFollowOffset();
    for (int i = 0; i < 20; ++i)
        Frame(view, 30);
    EXPECT_NEAR((view.GetFollowOffset() - offset).Length(), 0.0f, 1e-3f) << "no growth against the edge";
    EXPECT_LE(std::fabs(offset.x), 100.01f);
    EXPECT_LE(std::fabs(offset.y), 100.01f);
    // The unit walks back inside: the camera comes along with it.
    view.SetEdgeScroll(0, 0);
    const Vector3 before = camera->GetTarget();
    const Vector3 inward(before.x > 0 ? -30.0f : 30.0f, before.y > 0 ? -10.0f : 10.0f, 0.0f);
    unit.Placement().T = inward;
    Frame(view, 30);
    EXPECT_NEAR(camera->GetTarget().x - before.x, inward.x, 1e-3f);
    EXPECT_NEAR(camera->GetTarget().y - before.y, inward.y, 1e-3f);
    view.SetFollow(nullptr, eSceneView::FollowKeep);
    EXPECT_EQ(view.GetFollowed(), nullptr);
}

// A quick flight glides for 0.1 s of real time; a scroll or a wheel turn
// cancels the glide where it stands.
TEST_F(CameraSteering, AQuickFlightGlidesInATenthOfASecondAndAScrollCancelsIt)
{
    cam_liftAuto.value = 0;
    eSceneView view;
    view.LookAt(Vector3(0, 0, 0));
    view.UpdateCamera(false);
    view.FlyTo(Vector3(300, -200, 0), true);
    Frame(view, 50);
    EXPECT_NEAR(camera->GetTarget().x, 150.0f, 0.5f) << "halfway after 50 ms";
    Frame(view, 50);
    EXPECT_NEAR(camera->GetTarget().x, 300.0f, 1e-3f);
    EXPECT_NEAR(camera->GetTarget().y, -200.0f, 1e-3f);
    EXPECT_FALSE(view.GetTimedPan().IsActive()) << "the glide ends at its point";

    view.FlyTo(Vector3(0, 0, 0), true);
    Frame(view, 30);
    ASSERT_TRUE(view.GetTimedPan().IsActive());
    view.SetEdgeScroll(1, 0);
    EXPECT_FALSE(view.GetTimedPan().IsActive()) << "edge scrolling cancels";
    view.SetEdgeScroll(0, 0);
    view.FlyTo(Vector3(300, 0, 0), true);
    ASSERT_TRUE(view.GetTimedPan().IsActive());
    view.Zoom(50.0f);
    EXPECT_FALSE(view.GetTimedPan().IsActive()) << "a wheel turn cancels";
}

// The slow flight is one key frame on the trajectory player: the camera
// arrives over the point with its height over the target, angles and
// distance kept, taking the smooth beginning and then the key's two seconds;
// a scroll stops it where it stands.
TEST_F(CameraSteering, ASlowFlightPlaysOneKeyFrameAndAScrollStopsIt)
{
    cam_liftAuto.value = 0;
    Helper::ReleaseMissionHelpers();
    Helper::RegisterMissionHelpers();
    eQuantControl::Instance().Reset();
    eQuantControl::Instance().SetQuantPeriod(20);
    auto quant = [] { eEventMessage(Helper::Camera::kEventQuantStep).Send(); };
    eSceneView view;
    camera->LookAt(Vector3(0, -400, 430), Vector3(0, 0, 30), 0, true);
    const Vector3 height = camera->GetEye() - camera->GetTarget();
    const float distance = camera->GetDistance();
    view.FlyTo(Vector3(600, 200, 55), false);
    EXPECT_FALSE(view.GetTimedPan().IsActive()) << "no glide";
    Helper::Camera::eTrajectories& player = Helper::Trajectories();
    ASSERT_TRUE(player.IsPlaying());
    ASSERT_EQ(player.Playing()->Count(), 2u) << "the smooth beginning's key, then the flight's";
    const Helper::Camera::eKeyFrame& key = player.Playing()->Key(1);
    EXPECT_GT(key.time, eSceneView::kFlightMs) << "the smooth beginning comes first";
    EXPECT_NEAR(key.look_at.x, 600.0f, 0.01f);
    EXPECT_NEAR(key.look_at.y, 200.0f, 0.01f);
    EXPECT_NEAR(key.look_at.z, 0.0f, 0.01f) << "the target's height is taken off";
    int quants = 0;
    for (; player.IsPlaying() && quants < 1000; ++quants)
        quant();
    EXPECT_EQ(quants, key.time / 20 + 1) << "the flight ends at the first quant past its key";
    const Vector3 target = camera->GetTarget();
    EXPECT_NEAR(target.x, 600.0f, 0.05f);
    EXPECT_NEAR(target.y, 200.0f, 0.05f);
    EXPECT_NEAR(target.z, 0.0f, 0.05f);
    const Vector3 over = camera->GetEye() - target;
    EXPECT_NEAR(over.x, height.x, 0.05f);
    EXPECT_NEAR(over.y, height.y, 0.05f);
    EXPECT_NEAR(over.z, height.z, 0.05f);
    EXPECT_NEAR(camera->GetDistance(), distance, 0.05f);

    view.FlyTo(Vector3(0, 0, 0), false);
    quant();
    ASSERT_TRUE(player.IsPlaying());
    const Vector3 stopped = camera->GetTarget();
    view.SetEdgeScroll(0, -1);
    EXPECT_FALSE(player.IsPlaying()) << "a scroll stops the flight";
    quant();
    EXPECT_EQ(camera->GetTarget(), stopped);
    view.FlyTo(Vector3(0, 0, 0), false);
    view.Zoom(50.0f);
    EXPECT_FALSE(player.IsPlaying()) << "a wheel turn stops it";
    eEventMessage(Helper::kEventSceneDestroyed).Send();
    Helper::ReleaseMissionHelpers();
    eQuantControl::Instance().Reset();
}

// The listener timer moves the sound listener to the camera only when the
// camera moved since its last run.
TEST_F(CameraSteering, TheListenerTimerMovesTheListenerAfterACameraMove)
{
    cam_liftAuto.value = 0;
    Device::Sound::eManager& sound = Device::Sound::GetManager();
    sound.SetListenerCamera(camera);
    eSceneView view;
    view.OnTimer(eSceneView::kListenerTimer);
    const Vector3 start = sound.GetListener();
    view.LookAt(Vector3(500, 300, 0));
    EXPECT_EQ(sound.GetListener(), start) << "not before the timer";
    view.OnTimer(eSceneView::kListenerTimer);
    const Vector3 moved = sound.GetListener();
    EXPECT_NEAR(moved.x - start.x, 500.0f, 0.01f);
    EXPECT_NEAR(moved.y - start.y, 300.0f, 0.01f);
    EXPECT_EQ(view.StateFlags() & eSceneView::kFlagListener, 0u);
    // A camera moved by something else waits for its own signal.
    camera->LookAt(Vector3(0, -400, 400), Vector3(0, 0, 0), 0, true);
    view.OnTimer(eSceneView::kListenerTimer);
    EXPECT_EQ(sound.GetListener(), moved);
    sound.SetListenerCamera(nullptr);
}

// The lift overlay: per sample three crossing lines 10 units long, the
// yellow set at the radius around the eye, then the red one at half of it.
TEST(CameraLift, TheOverlayCrossesEverySampleAtTheRadiusAndAtHalfOfIt)
{
    struct eRecorder : TraceVolume::eLineSink
    {
        struct eLine
        {
            Vector3 a, b;
            uint32_t colour;
        };
        std::vector<eLine> lines;
        bool AddLine(const Vector3& a, const Vector3& b, uint32_t colour) override
        {
            lines.push_back({a, b, colour});
            return true;
        }
    } recorder;
    const std::vector<Vector3> samples = eSceneView::BuildLiftSamples();
    const Vector3 eye(100, -50, 400);
    eSceneView::AddLiftCrosses(recorder, eye, 30.0f, samples);
    ASSERT_EQ(recorder.lines.size(), samples.size() * 6);
    for (size_t i = 0; i < recorder.lines.size(); ++i) {
        const auto& line = recorder.lines[i];
        const bool outer = i < samples.size() * 3;
        const Vector3 centre = eye + samples[(i / 3) % samples.size()] * (outer ? 30.0f : 15.0f);
        EXPECT_EQ(line.colour, outer ? eSceneView::kLiftOuterColour : eSceneView::kLiftInnerColour) << i;
        EXPECT_NEAR(Vector3::Distance(line.a, line.b), 10.0f, 1e-4f) << i;
        EXPECT_NEAR(Vector3::Distance((line.a + line.b) * 0.5f, centre), 0.0f, 1e-4f) << i;
        const Vector3 d = line.b - line.a;
        const float along[3] = {d.x, d.y, d.z};
        EXPECT_NEAR(along[i % 3], 10.0f, 1e-4f) << "axis " << i % 3 << " of line " << i;
    }
}

TEST(MovingAverage, TheFirstSampleAfterAResetFillsTheWindow)
{
    eMovingAverage<float> average(3, 0.0f);
    average.Add(9.0f);
    EXPECT_FLOAT_EQ(average.Current(), 9.0f);
    EXPECT_FLOAT_EQ(average.Change(), 0.0f);
    average.Add(0.0f);
    EXPECT_FLOAT_EQ(average.Current(), 6.0f);
    EXPECT_FLOAT_EQ(average.Change(), -3.0f);
    average.Add(0.0f);
    average.Add(0.0f);
    EXPECT_FLOAT_EQ(average.Current(), 0.0f) << "the 9 left the window";
    average.Reset();
    EXPECT_TRUE(average.IsReset());
    average.Add(-3.0f);
    EXPECT_FLOAT_EQ(average.Current(), -3.0f);
}

// Where the objective arrow sits for points around the camera looking north
// from the south (east lies on the screen's left): none near the middle; on
// the rim otherwise, its tip turned toward the point, a point behind the
// camera included: it points down, toward the camera's back, where the
// point's own projection lies flipped up. The rim leaves the bottom 200
// pixels to the panels.
TEST_F(CameraSteering, TheObjectiveArrowSitsOnTheRimTurnedTowardThePoint)
{
    constexpr float kPi = 3.14159265f;
    const int width = 800, height = 600;
    const float cx = 400.0f, cy = 200.0f;
    struct
    {
        const char* what;
        Vector3 point;
        bool shown;
        float angle;
    } const rows[] = {
        {"the target", Vector3(0, 0, 0), false, 0},
        {"near the target", Vector3(60, 40, 0), false, 0},
        {"far east", Vector3(5000, 0, 0), true, kPi},
        {"far west", Vector3(-5000, 0, 0), true, 0},
        {"far north", Vector3(0, 5000, 0), true, kPi / 2},
        {"behind the camera", Vector3(0, -5000, 0), true, -kPi / 2},
        {"behind and east", Vector3(3000, -3000, 0), true, -3 * kPi / 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Vector2 at;
        float turn = 0.0f;
        const bool shown = eSceneView::ArrowPlacement(*camera, row.point, width, height, at, turn);
        ASSERT_EQ(shown, row.shown);
        if (!shown)
            continue;
        // A diagonal is bent by the perspective; the axes are exact.
        const float slack = std::fabs(std::remainder(row.angle, kPi / 2)) > 0.01f ? 0.35f : 0.01f;
        const float a = kPi - turn;
        EXPECT_NEAR(std::remainder(a - row.angle, 2 * kPi), 0.0f, slack);
        EXPECT_NEAR(at.x, cx * (1.0f + 0.8f * std::cos(a)), 0.01f);
        EXPECT_NEAR(at.y, cy * (1.0f - 0.8f * std::sin(a)), 0.01f);
    }
}
