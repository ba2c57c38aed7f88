// Camera trajectories: the easing and the Hermite curve against their
// closed forms, the evaluation at key times, past the end and looping, the
// play steps on the current camera (the first step, pauses, smooth begin),
// the refused starts, the section's text (fov in degrees) and the two
// unsafe corners: an eye on its target and times before the first key.
#include "script/mission/eHelperCameraPath.h"
#include "script/mission/eHelper.h"

#include "TestSupport.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "render/eCamera.h"
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <string>

using namespace Helper;
using namespace Helper::Camera;

namespace {

// Allocates a key frame that the tests pass straight to Add and never delete themselves. The time
// is in milliseconds and the fov in radians. Easing and tension stay at the frame's own defaults,
// so a test that needs them sets them through path.Key(i) afterwards.
eKeyFrame* Key(int32_t ms, const Vector3& position, const Vector3& lookAt, float fov = 1.0f)
{
    auto* key = new eKeyFrame;
    key->time = ms;
    key->position = position;
    key->look_at = lookAt;
    key->fov = fov;
    return key;
}

// Compares axis by axis, not by distance, so a failure names the component that is off and each
// axis may differ by the full tolerance.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 0.01f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The tests work on process-wide state: the helper registry, the current camera, the quant control
// and the started flag. Both SetUp and TearDown put it back, so a test may leave a flight playing.
class eCameraPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Releasing first drops whatever an earlier test registered, so that the registration
        // below starts with empty containers.
        ReleaseMissionHelpers();
        RegisterMissionHelpers();
        Render::ResetCameras();
        Render::CurrentCamera = &Render::PerspectiveCamera;
        eQuantControl::Instance().Reset();
        // The tests' elapsed times rest on this period: each step moves a flight by 20 ms, so five
        // steps make 100.
        eQuantControl::Instance().SetQuantPeriod(20);
        Scene::SetStarted(false);
    }
    void TearDown() override
    {
        // Has to go out while the helpers are still registered, since the trajectories are among
        // those that follow the scene's end.
        eEventMessage(kEventSceneDestroyed).Send();
        ReleaseMissionHelpers();
        eQuantControl::Instance().Reset();
        Render::ResetCameras();
    }
    // Drives a flight the way the game does, through the dispatcher. Start alone does not advance
    // the time; a step event does.
    static void Step() { eEventMessage(kEventQuantStep).Send(); }
    // Appends the trajectory while it is still without keys and returns it, so the test can add
    // keys to the object the container already holds. Start finds it later by this name.
    static eTrajectory* Make(const char* name)
    {
        auto* trajectory = new eTrajectory;
        trajectory->name = name;
        Trajectories().Append(trajectory);
        return trajectory;
    }
    static Vector3 Eye() { return Render::CurrentCamera->GetEye(); }
};

TEST(CameraEase, MatchesItsClosedForms)
{
    for (float x : {0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.95f, 1.0f}) {
        // With both shares zero the easing returns its argument unchanged, which is why an exact
        // comparison is possible here.
        EXPECT_FLOAT_EQ(Ease(x, 0.0f, 0.0f), x) << "no easing";
        // A share of 2 is above one and gets scaled down to 1. The factor is then 1 / (2 - 1) = 1
        // and the whole range accelerates as x * x.
        EXPECT_NEAR(Ease(x, 2.0f, 0.0f), x * x, 1e-6f) << "pure acceleration at " << x;
        // Shares 2 and 2 scale to 0.5 each, which again gives a factor of 1: the first half is x *
        // x / 0.5 and the second its mirror image.
        const float both = x < 0.5f ? 2.0f * x * x : 1.0f - 2.0f * (1.0f - x) * (1.0f - x);
        EXPECT_NEAR(Ease(x, 2.0f, 2.0f), both, 1e-6f) << "both halves at " << x;
    }
    // Shares below one keep a constant middle: f (2t - a) with f = 1 / (2 - a - b).
    EXPECT_NEAR(Ease(0.5f, 0.2f, 0.2f), (1.0f / 1.6f) * (1.0f - 0.2f), 1e-6f);
}

TEST(CameraHermite, FollowsTheBasisWithTheKeysTangents)
{
    eTrajectory path;
    path.Add(Key(0, {0, 0, 0}, {0, 0, 0}, 1.0f));
    path.Add(Key(1000, {10, 0, 0}, {0, 10, 0}, 2.0f));
    path.Add(Key(2000, {10, 10, 0}, {0, 10, 10}, 1.0f));
    // Tangents are not kept up to date by Add or by changes to a key. They must be computed once
    // all the keys are in and again after any edit.
    path.ComputeTangents();
    // End keys take one difference, inner keys half the span; tension divides.
    ExpectNear(path.Key(0).position_tangent, {10, 0, 0});
    // Half the span between the neighbours: ((0 - 0) + (10 - 0)) / 2 = 5 in x, and (10 - 0) / 2 =
    // 5 in y.
    ExpectNear(path.Key(1).position_tangent, {5, 5, 0});
    ExpectNear(path.Key(2).position_tangent, {0, 10, 0});
    for (float u : {0.25f, 0.5f, 0.8f}) {
        const float h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
        const float h01 = 3 * u * u - 2 * u * u * u, h11 = u * u * u - u * u;
        const eState s = Interpolate(path.Key(0), path.Key(1), u);
        // Key 0 lies at the origin, so its h00 term drops out. In y only the second key's tangent
        // of 5 contributes, as both positions are 0 there.
        ExpectNear(s.position, Vector3(10 * h10 + 10 * h01 + 5 * h11, 5 * h11, 0), 1e-4f);
        // The fov follows the same tangent rule: 2 - 1 = 1 at the end key and (1 - 1) / 2 = 0 at
        // the inner one.
        EXPECT_NEAR(s.fov, h00 * 1 + h10 * 1 + h01 * 2 + h11 * 0, 1e-5f);
    }
    path.Key(1).tension = 2.0f;
    path.ComputeTangents();
    ExpectNear(path.Key(1).position_tangent, {2.5f, 2.5f, 0});
}

TEST(CameraEvaluate, HitsTheKeysEndsAfterTheLastAndLoops)
{
    eTrajectory path;
    path.Add(Key(0, {0, 0, 100}, {0, 0, 0}));
    path.Add(Key(1000, {100, 0, 100}, {10, 0, 0}));
    // Shares its time with the key before it, which makes a segment of zero length: a cut from x =
    // 100 to x = 200.
    path.Add(Key(1000, {200, 0, 100}, {20, 0, 0}));
    path.Add(Key(3000, {300, 0, 100}, {30, 0, 0}));
    path.ComputeTangents();
    struct eCase
    {
        int32_t elapsed;
        bool loop;
        float x;
        bool goesOn;
        // Evaluate takes the time by reference and sets it back to 0 when a looping path runs out.
        // That call still yields the last key's state; the first key shows from the next one on.
        int32_t elapsedAfter;
    };
    const eCase cases[] = {
        {0, false, 0, true, 0},
        {1000, false, 100, true, 1000},    // at a key: that key, from the segment ending there
        {3000, false, 300, true, 3000},    // the last key is still on the path
        {3020, false, 300, false, 3020},   // past it: the end
        {3020, true, 300, true, 0},        // looping starts again
    };
    for (const eCase& c : cases) {
        int32_t elapsed = c.elapsed;
        eState state;
        EXPECT_EQ(Evaluate(path, c.loop, elapsed, state), c.goesOn) << c.elapsed;
        EXPECT_NEAR(state.position.x, c.x, 1e-3f) << c.elapsed;
        EXPECT_EQ(elapsed, c.elapsedAfter) << c.elapsed;
    }
    // Two keys at one time: the segment between them takes the second's state.
    int32_t elapsed = 1010;
    eState state;
    Evaluate(path, false, elapsed, state);
    // 1010 lies 10 ms into the segment that leaves the second of the two keys, so x has to be
    // beyond 200 and not between 100 and 200.
    EXPECT_GT(state.position.x, 200.0f);
}

// A flight keeps the segment its last step found: stepped forward, jumped
// back, or handed a segment past the end, it shows what a fresh lookup does.
TEST(CameraEvaluate, TheKeptSegmentGivesTheStateOfAFreshLookup)
{
    eTrajectory path;
    path.Add(Key(0, {0, 0, 100}, {0, 0, 0}));
    path.Add(Key(1000, {100, 0, 100}, {10, 0, 0}));
    path.Add(Key(1000, {200, 0, 100}, {20, 0, 0}));
    path.Add(Key(3000, {300, 40, 100}, {30, 0, 0}));
    path.ComputeTangents();
    std::vector<int32_t> times;
    // Runs past the last key at 3000, so that the end is also reached with a kept segment.
    for (int32_t t = 0; t <= 3100; t += 20)
        times.push_back(t);
    // Jumps back and forth, including 1000 and 999 around the doubled key, where a segment kept
    // from the step before is the wrong one.
    for (int32_t t : {2990, 1000, 0, 1990, 999, 3000, 10})
        times.push_back(t);
    size_t segment = 0;
    // In the first round the segment carries over from call to call. In the second it is set to 7
    // before each call, although four keys give only three segments.
    for (const size_t stale : {size_t(0), size_t(7)}) {
        for (int32_t t : times) {
            if (stale)
                segment = stale;
            // Each call gets its own copy, because Evaluate may change the time it is given.
            int32_t fresh = t, kept = t;
            eState a, b;
            const bool goesOn = Evaluate(path, false, fresh, a);
            EXPECT_EQ(Evaluate(path, false, kept, b, segment), goesOn) << t;
            EXPECT_EQ(b.position, a.position) << t;
            EXPECT_EQ(b.look_at, a.look_at) << t;
            EXPECT_EQ(b.fov, a.fov) << t;
            // The segment is written back in range even when 7 was handed in, so the next step can
            // start from it.
            EXPECT_LT(segment, path.Size()) << t;
        }
    }
}

namespace {

// The step as it was worked out from the key frames on each call, before
// the keys were laid out flat: the flat curve must give the same bits.
float ReferenceEase(float t, float a, float b)
{
    // Also keeps the divisions below away from the case where both shares are zero.
    if (std::fabs(a + b) < 0.00001f)
        return t;
    if (a + b > 1.0f) {
        // Scales the shares to a sum of 1 while keeping their ratio, which leaves no constant
        // middle. Shares 0.9 and 0.8 become about 0.53 and 0.47.
        const float sum = a + b;
        a /= sum;
        b /= sum;
    }
    const float f = 1.0f / (2.0f - a - b);
    // Dividing by a is fine for t from 0 up, since a zero share never passes this test. A negative
    // t would pass it, so callers must hold times before the first key themselves.
    if (t < a)
        return t * t * f / a;
    if (t < 1.0f - b)
        return f * (2.0f * t - a);
    // With no share at the end, t = 1 fails the test above and arrives here with b = 0. It must
    // give 1 without dividing.
    if (b != 0.0f)
        return 1.0f - (1.0f - t) * (1.0f - t) * f / b;
    return 1.0f;
}

// Searches all segments afresh for each call and keeps nothing between calls. The path needs at
// least one key and computed tangents.
eState ReferenceState(const eTrajectory& path, int32_t elapsed)
{
    if (elapsed < path.Key(0).time)
        return path.Key(0);
    for (size_t i = 0; i + 1 < path.Size(); ++i) {
        const eKeyFrame& a = path.Key(i);
        const eKeyFrame& b = path.Key(i + 1);
        // A segment owns its end but not its start, so a time that falls on a key belongs to the
        // segment ending there. The first segment also owns its start, as none ends there.
        if (!(a.time < elapsed && elapsed <= b.time) && !(i == 0 && elapsed == a.time))
            continue;
        const int32_t span = b.time - a.time;
        // Reached only when the first two keys share a time and that very time is asked for. The
        // interval test above lets no other empty segment through.
        if (span == 0)
            return b;
        // A segment takes its starting share from the key it leaves and its ending share from the
        // key it reaches. Those are the two values the curve has to pair up as well.
        const float u = ReferenceEase(float(elapsed - a.time) / float(span), a.ease_from, b.ease_to);
        const float u2 = u * u, u3 = u2 * u;
        const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f, h10 = u3 - 2.0f * u2 + u;
        const float h01 = 3.0f * u2 - 2.0f * u3, h11 = u3 - u2;
        eState state;
        // The order of the terms matters: float addition is not associative, and the results are
        // compared for exact equality.
        state.position = a.position * h00 + a.position_tangent * h10 + b.position * h01 + b.position_tangent * h11;
        state.look_at = a.look_at * h00 + a.look_at_tangent * h10 + b.look_at * h01 + b.look_at_tangent * h11;
        state.fov = h00 * a.fov + h10 * a.fov_tangent + h01 * b.fov + h11 * b.fov_tangent;
        return state;
    }
    // Past the last key its state holds. A path of a single key ends up here too, because the loop
    // finds no segment.
    return path.Key(path.Size() - 1);
}

} // namespace

// Every easing regime (none, shares within 1, shares above 1 scaled down, no
// share at the end), a zero span and uneven keys: stepped 7 ms apart, as a
// flight keeps its segment, the flat curve's states equal the key frames'
// arithmetic exactly.
TEST(CameraEvaluate, TheFlatCurveStepsToTheSameBitsAsTheKeyFrames)
{
    eTrajectory path;
    path.Add(Key(100, {0, 0, 100}, {0, 0, 0}, 0.8f));
    path.Add(Key(900, {130.5f, 17, 140}, {10, 3, 0}, 0.85f));
    path.Add(Key(2100, {260, -40, 90.25f}, {21, 9, 1}, 0.9f));
    path.Add(Key(2100, {300, -45, 91}, {25, 9, 1}, 0.95f));
    path.Add(Key(3350, {410, 12.75f, 120}, {37, -4, 2}, 1.1f));
    path.Add(Key(5000, {520, 80, 150}, {41, -9, 0}, 0.7f));
    // The shares by segment: 0.3 + 0.4 stays within 1, 0.9 + 0.8 is scaled down, the third segment
    // has no length, and the last two ease only at their start with 0.25 and 0.5.
    path.Key(0).ease_from = 0.3f;
    path.Key(1).ease_to = 0.4f;
    path.Key(1).ease_from = 0.9f;
    path.Key(2).ease_to = 0.8f;
    path.Key(3).ease_from = 0.25f;
    path.Key(4).tension = 0.6f;
    path.Key(4).ease_from = 0.5f;
    path.ComputeTangents();
    // Built only after the easing, the tension and the tangents are all in place, since the curve
    // is laid out from them.
    const eCurve curve(path);
    size_t segment = 0;
    // Starts before the first key at 100 and ends after the last at 5000. The step of 7 also lands
    // on 2100 exactly (300 * 7), the time two keys share, where the earlier key must win.
    for (int32_t t = 0; t <= 5100; t += 7) {
        SCOPED_TRACE(t);
        int32_t elapsed = t;
        eState state;
        EXPECT_EQ(curve.Evaluate(false, elapsed, state, segment), t <= 5000);
        const eState expected = ReferenceState(path, t);
        EXPECT_EQ(state.position, expected.position);
        EXPECT_EQ(state.look_at, expected.look_at);
        EXPECT_EQ(state.fov, expected.fov);
    }
    // Nine pairs of shares, with sums from 0 to 1.7, at 21 points each including both ends. The
    // pair of zeros covers the unshaped case that no moving segment above has.
    for (const float a : {0.0f, 0.3f, 0.9f}) {
        for (const float b : {0.0f, 0.4f, 0.8f})
            for (int i = 0; i <= 20; ++i)
                EXPECT_EQ(Ease(float(i) / 20.0f, a, b), ReferenceEase(float(i) / 20.0f, a, b)) << a << " " << b;
    }
}

TEST(CameraEvaluate, TimesBeforeTheFirstKeyHoldItEvenWhereTheEasingWouldDivideByZero)
{
    eTrajectory path;
    path.Add(Key(500, {0, 0, 100}, {0, 0, 0}, 0.5f));
    path.Add(Key(1500, {100, 0, 100}, {10, 0, 0}, 0.7f));
    path.Key(1).ease_to = 0.5f; // ease_from 0 on the first key: x < 0 would divide by it
    path.ComputeTangents();
    int32_t elapsed = 100;
    eState state;
    // Waiting for the first key counts as still being on the path, so the flight is not ended
    // early.
    EXPECT_TRUE(Evaluate(path, false, elapsed, state));
    EXPECT_TRUE(state.position.IsFinite());
    ExpectNear(state.position, {0, 0, 100});
    EXPECT_FLOAT_EQ(state.fov, 0.5f);
}

TEST(CameraApply, AnEyeOnItsTargetKeepsTheCamerasDirection)
{
    eCamera camera;
    eState look;
    look.position = {0, -100, 100};
    look.look_at = {0, 0, 0};
    look.fov = 0.8f;
    Apply(look, camera);
    // The eye is 100 back and 100 up from its target, so the pitch is atan(100 / 100), a quarter
    // of pi.
    const float pitch = camera.GetPitch(), yaw = camera.GetYaw();
    EXPECT_NEAR(pitch, 0.785398f, 1e-4f);
    eKeyFrame back;
    back.Capture(camera);
    ExpectNear(back.position, look.position, 0.05f);

    eState flat;
    // Eye and target coincide, so no direction can be derived from them. The angles of the Apply
    // above must survive, while the target and the fov are still taken over.
    flat.position = flat.look_at = {50, 50, 0};
    flat.fov = 0.9f;
    Apply(flat, camera);
    EXPECT_TRUE(std::isfinite(camera.GetPitch()));
    EXPECT_FLOAT_EQ(camera.GetPitch(), pitch);
    EXPECT_FLOAT_EQ(camera.GetYaw(), yaw);
    EXPECT_FLOAT_EQ(camera.GetFov(), 0.9f);
    ExpectNear(camera.GetTarget(), {50, 50, 0});
}

TEST_F(eCameraPathTest, PlayStepsOneQuantAtATimeStandsStillWhilePausedWhenSyncedAndEnds)
{
    eTrajectory* tour = Make("tour");
    tour->Add(Key(0, {0, -100, 100}, {0, 0, 0}));
    tour->Add(Key(100, {100, -100, 100}, {100, 0, 0}));
    int steps = 0;
    // Counts step events as any outside listener would see them, which tells a held flight from
    // one that steps without moving.
    struct eCounter : eEventable
    {
        int* count;
        void OnEvent(eEventMessage&) override { ++*count; }
    } counter;
    counter.count = &steps;
    counter.Subscribe(kEventTrajectoryStep);

    Trajectories().Start(eTag("tour"), eTrajectories::Synced);
    ASSERT_TRUE(Trajectories().IsPlaying());
    Step();
    // The first step shows one quant period in, not time 0.
    EXPECT_EQ(Trajectories().Elapsed(), 20);
    EXPECT_GT(Render::CurrentCamera->GetTarget().x, 0.0f);
    int pauser = 0;
    // The address of the local only identifies who paused; RemovePause has to be given the same
    // one.
    eQuantControl::Instance().AddPause(&pauser);
    Step();
    EXPECT_EQ(Trajectories().Elapsed(), 20) << "a synced flight waits for the game";
    eQuantControl::Instance().RemovePause(&pauser);
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(Trajectories().Elapsed(), 100);
    EXPECT_TRUE(Trajectories().IsPlaying()) << "at the last key's time it still plays";
    // The time would now be 120, past the last key at 100. The flight ends and leaves the camera
    // on that key.
    Step();
    EXPECT_FALSE(Trajectories().IsPlaying());
    ExpectNear(Render::CurrentCamera->GetTarget(), {100, 0, 0});
    // One step before the pause, four after it and the one that ends the flight: 1 + 4 + 1.
    EXPECT_EQ(steps, 6) << "no step event while held";

    // Unsynced, a pause does not hold it.
    Trajectories().Start(eTag("tour"), 0);
    eQuantControl::Instance().AddPause(&pauser);
    Step();
    EXPECT_EQ(Trajectories().Elapsed(), 20);
    eQuantControl::Instance().RemovePause(&pauser);
}

TEST_F(eCameraPathTest, OneKeyPutsTheCameraThereAndASmoothBeginFliesInFromTheCurrentCamera)
{
    eTrajectory* one = Make("one");
    one->Add(Key(0, {0, -200, 200}, {0, 0, 0}));
    Trajectories().Start(eTag("one"), 0);
    Step();
    ExpectNear(Eye(), {0, -200, 200}, 0.05f);
    // The only key is at time 0, so the first step of 20 ms is already past the end: the camera is
    // placed and the flight is over at once.
    EXPECT_FALSE(Trajectories().IsPlaying());

    // From there, 2000 units away: 2000 / 20 * 0.01 * 1.5 s = 1.5 s of approach.
    eTrajectory* far = Make("far");
    far->Add(Key(0, {2000, -200, 200}, {2000, 0, 0}));
    Trajectories().Start(eTag("far"), eTrajectories::SmoothBegin);
    // Only one key was added. The other is the current camera, put in front at time 0, and the
    // trajectory's own key moves back by the length of the approach.
    ASSERT_EQ(Trajectories().Playing()->Size(), 2u);
    EXPECT_EQ(Trajectories().Playing()->Key(0).time, 0);
    EXPECT_FLOAT_EQ(Trajectories().Playing()->Key(0).ease_from, 2.0f);
    EXPECT_EQ(Trajectories().Playing()->Key(1).time, 1500);
    ExpectNear(Trajectories().Playing()->Key(0).position, {0, -200, 200}, 0.05f);
}

TEST_F(eCameraPathTest, RefusedStartsWarnAndLeaveTheCameraAsItIs)
{
    eTrajectory* a = Make("a");
    a->Add(Key(0, {0, -100, 100}, {0, 0, 0}));
    a->Add(Key(5000, {100, -100, 100}, {100, 0, 0}));
    Make("empty");
    eTrajectory* b = Make("b");
    b->Add(Key(0, {900, -100, 100}, {900, 0, 0}));

    TestSupport::LogCapture log;
    Trajectories().Start(eTag("a"), 0);
    Step();
    // Taken after a real step of "a", so the comparison further down shows that none of the
    // refused starts moved the camera.
    const Vector3 target = Render::CurrentCamera->GetTarget();
    Trajectories().Start(eTag("b"), 0);
    EXPECT_TRUE(log.Contains("Start camera \"b\" failed: previous camera yet not finished"));
    EXPECT_EQ(Trajectories().Playing()->name, eTag("a"));
    // Without this the next starts would be refused because "a" is still playing, and their own
    // reasons would not show.
    Trajectories().Stop();
    Trajectories().Start(eTag("missing"), 0);
    EXPECT_TRUE(log.Contains("trajectory 'missing' not found!"));
    Trajectories().Start(eTag("empty"), 0);
    EXPECT_TRUE(log.Contains("trajectory 'empty' is empty! Not starting."));
    EXPECT_FALSE(Trajectories().IsPlaying());
    ExpectNear(Render::CurrentCamera->GetTarget(), target);
    b->disabled = true;
    Trajectories().Start(eTag("b"), 0);
    EXPECT_FALSE(Trajectories().IsPlaying()) << "a disabled trajectory does not play";
}

TEST_F(eCameraPathTest, TheSectionReadsAndWritesTheFovInDegreesAndTheTimeInSeconds)
{
    eSDLReader reader(eSDLSource{R"({cameras {"Intro" {"key000" {position 1 2 3} {look_at 4 5 6} {fov 45}}
        {"key001" {time 1.5} {position 7 8 9} {look_at 0 0 0} {fov 57.3} {ease_to 2}}}})"});
    ReadSections(reader);
    // The section spells the name "Intro", so this lookup also relies on tags ignoring case.
    eTrajectory* intro = Trajectories().Find(eTag("intro"));
    ASSERT_NE(intro, nullptr);
    ASSERT_EQ(intro->Size(), 2u);
    EXPECT_NEAR(intro->Key(0).fov, 0.785398f, 1e-5f);
    EXPECT_EQ(intro->Key(1).time, 1500);
    EXPECT_FLOAT_EQ(intro->Key(1).ease_to, 2.0f);

    // 0.7854 radians are 45.0001 degrees, close to but not exactly 45. The search below looks only
    // for how the number begins.
    intro->Key(0).fov = 0.7854f;
    IO::eMemoryStream stream(256);
    {
        // The inner scope closes and destroys the writer before the stream's bytes are read.
        eSDLWriter writer(stream);
        WriteSections(writer, MissionPart);
        writer.Close();
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(text.find("fov 45"), std::string::npos) << text;
    EXPECT_NE(text.find("time 1.5"), std::string::npos) << text;
    // No key was given a tension or a starting share, and values left at their defaults are not
    // written.
    EXPECT_EQ(text.find("tension"), std::string::npos) << text;
    EXPECT_EQ(text.find("ease_from"), std::string::npos) << text;
}

TEST_F(eCameraPathTest, PlayBeginsOnStartviewUnlessTheGameBroughtItsCamera)
{
    eTrajectory* start = Make("startview");
    start->Add(Key(0, {300, -100, 100}, {300, 0, 0}));
    // The two events differ only in their last argument. With 0 the camera must stay where it is,
    // with 1 it is placed while the event is handled, without a quant step.
    eEventMessage(kEventPlayBegins, 0, 0).Send();
    EXPECT_NE(Render::CurrentCamera->GetTarget().x, 300.0f) << "only the second start counts";
    eEventMessage(kEventPlayBegins, 0, 1).Send();
    ExpectNear(Render::CurrentCamera->GetTarget(), {300, 0, 0});

    Render::CurrentCamera->SetPosition({5, 5, 0});
    // "startview" is still in the container, so only this call keeps the next event from moving
    // the camera back to x = 300.
    Trajectories().SuppressStartView();
    eEventMessage(kEventPlayBegins, 0, 1).Send();
    ExpectNear(Render::CurrentCamera->GetTarget(), {5, 5, 0});
}

} // namespace
