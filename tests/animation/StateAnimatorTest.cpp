/*
 * Plays key-framed clips on small bone trees and checks, quant by quant, the poses, visibility,
 * mesh writes, listener calls and saved states that follow. Clips are built as bytes in memory,
 * registered under /test/ and named by the tree's text; Play or Command then changes an animator,
 * RunQuants steps it, and Heard tells which listeners were called. Starting a clip poses its first
 * frame at once and moves the position on, so between quants the position is the frame the next
 * quant will pose, one step ahead of the bones. A clip whose last frame is 8 therefore shows nine
 * poses at speed 1, and ends or loops in the ninth quant.
 */
#include "AnimationFixture.h"
#include "FakeMeshView.h"

#include "animation/eAnimationQueue.h"
#include "animation/eBoneStateAnimation.h"
#include "animation/eBoneStateAnimationAction.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <cmath>
#include <limits>

using namespace Bone;

namespace {

using Record = AnmBuilder::Record;

// Keys at frames 0, 4 and 8: the arm turns about z by 0.1 per frame and
// moves 1/4 unit along x per frame; the pelvis and the placement bone walk
// 5 units per frame. Frame 0 hides the arm, frame 4 shows the leg, frame 8
// hides the hand.
std::string Walk()
{
    // The first number of a record is its slot in the header's name list. Records with 0x3 give a
    // position and a rotation, those with 0x1 a position alone. At frame 8 the arm is at x = 1 +
    // 0.25 x 8 = 3 and the pelvis at 40, values the tests below count on.
    auto key = [](int frame) {
        const Quaternion q = Quaternion::FromAxisAngle(0.1f * float(frame), Vector3::UnitZ, false);
        const float x = 5.0f * float(frame);
        return std::vector<Record>{
            {0, 0x3, {1 + 0.25f * float(frame), 0, 0}, {q.x, q.y, q.z}, {}},
            {1, 0x1, {0, 1, 0}, {}, {}},
            {2, 0x1, {0, 0, 1}, {}, {}},
            {3, 0x1, {x, 0, 10}, {}, {}},
            {4, 0x1, {x, 0, 0}, {}, {}},
        };
    };
    std::vector<Record> f0 = key(0), f4 = key(4), f8 = key(8);
    // The index picks the record, which here equals the slot: 0 the arm, 1 the leg, 2 the hand.
    // The bits are added to the key flags, so these frames still pose the bone they show or hide.
    f0[0].flags |= 0x10;
    f4[1].flags |= 0x8;
    f8[2].flags |= 0x10;
    // The header's count is one more than the last frame: 9 for key frames up to 8.
    return AnmBuilder()
        .Header(9, {"arm", "leg", "hand", "pelvis", "placement"})
        .Frame2(0, f0)
        .Frame2(4, f4)
        .Frame2(8, f8)
        .bytes;
}

// "walk" and "morph" name no file and so play the one called after them. The leg starts hidden, so
// that frame 4 has something to show. "body" is in no file, which makes arm, leg and pelvis the
// topmost posed bones under it, while the hand hangs below the arm.
const char* const kFigure = R"({bone "root"
  {Animation
    {sequence "plain" {file "walk.anm"}}
    {sequence "walk" {resume}}
    {sequence "smooth" {file "walk.anm"} {smooth 0.5}}
    {sequence "store" {file "walk.anm"} {store} {resume}}
    {sequence "march" {file "walk.anm"} {movement}}
    {sequence "pinned" {file "walk.anm"} {pinback}}
    {sequence "dyn" {file "long.anm"} {dynamicspeed {10 20 3}}}
    {sequence "morph"}
    {sequence "idle" {file "walk.anm"} {autostart}}
  }
  {Bone "body" {Bone "pelvis"} {Bone "arm" {Bone "hand"}} {Bone "leg" {Visibility 0}}}
  {Bone "placement"}
})";

class StateAnimator : public AnimationTest
{
protected:
    // The files are registered before the figure is made, because its text names them. A test that
    // needs another file adds it before making its own tree.
    void SetUp() override
    {
        AnimationTest::SetUp();
        AddFile("/test/walk.anm", Walk());
        // With key frames at 0 and 30 only, the clip is long enough to run into, through and out
        // of the speed range 10 to 20 that "dyn" sets.
        AddFile("/test/long.anm", AnmBuilder().Header(31, {"arm"}).Frame2(0, TurnRecords(1, 0)).Frame2(30, TurnRecords(1, 1)).bytes);
        AddFile("/test/morph.anm", Morph());
        figure = Instance(kFigure);
        system = figure->GetAnimationSystem();
        // The autostart one would pose the bones too.
        system->Stop(eTag("idle"));
        RunQuants(1);
        arm = Find("arm");
        leg = Find("leg");
        hand = Find("hand");
        pelvis = Find("pelvis");
    }

    // Frame 2 of three carries mesh data for the arm's level-0 and level-1 views.
    static std::string Morph()
    {
        // A record's first two numbers are the first vertex and how many follow, its last the
        // value written, rising by one each: level 0 gets 5 in vertex 1 and 6 in vertex 2, level 1
        // gets 9 in vertex 0.
        const std::string level0 = MeshData().Record(1, 2, 0, 16, 5.0f).End().bytes;
        const std::string level1 = MeshData().Record(0, 1, 0, 16, 9.0f).End().bytes;
        // The second name stands for no bone of its own in the figure: the "_lod1" ending leads
        // its mesh data to the arm's level-1 view.
        return AnmBuilder()
            .Header(5, {"arm", "arm_lod1"})
            .Frame2(0, TurnRecords(1, 0))
            .Frame2(2, {{0, 0x20, {}, {}, level0}, {1, 0x20, {}, {}, level1}})
            .Frame2(4, {})
            .bytes;
    }

    eBone* Find(const char* name) { return figure->FindBone(eTag(name)); }
    // Null when the animation is not in the active list, which some tests check for. The cast is
    // unchecked, so it suits only names of sequences, as all in kFigure are.
    eStateAnimator* Animator(const char* name)
    {
        return static_cast<eStateAnimator*>(system->FindActive(eTag(name)));
    }

    // Holds the tree; the plain pointers below point into it and are valid only as long as it is
    // held.
    eRefPtr<eBone> figure;
    eAnimationSystem* system = nullptr;
    eBone* arm = nullptr;
    eBone* leg = nullptr;
    eBone* hand = nullptr;
    eBone* pelvis = nullptr;
};

} // namespace

// Covers a whole pass at speed 1: one pose from the start itself, one from each of eight quants,
// and a ninth quant that poses nothing new but tells the listener.
TEST_F(StateAnimator, ForwardsFrameByFrameThenTheListenerHears)
{
    system->Play(eTag("plain"), ANM_START, 1.0f, 1);
    EXPECT_FALSE(arm->IsVisible());
    EXPECT_FALSE(leg->IsVisible());
    // Step 0 checks the pose that Play made, before any quant has run. The listener must stay
    // silent even at step 8, where the last frame is showing.
    for (int n = 0; n <= 8; ++n) {
        SCOPED_TRACE(n);
        if (n > 0)
            RunQuants(1);
        EXPECT_NEAR(arm->GetLocalMatrix().T.x, 1 + 0.25f * float(n), 1e-4f);
        EXPECT_TRUE(Heard().empty());
    }
    EXPECT_TRUE(leg->IsVisible());
    EXPECT_FALSE(hand->IsVisible());
    // Between key frames the rotation is the quaternion blend of theirs.
    Matrix34 expected;
    // The arm stands exactly on frame 8, so the weight is 1 and the blend comes to that frame's
    // key, a turn of 0.8.
    Quaternion::Slerp(Quaternion::FromAxisAngle(0.4f, Vector3::UnitZ, false),
                      Quaternion::FromAxisAngle(0.8f, Vector3::UnitZ, false), 1.0f)
        .ToMatrix(expected);
    EXPECT_NEAR(arm->GetLocalMatrix().X.y, expected.X.y, 1e-5f);
    RunQuants(1);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].listener, 1u);
    EXPECT_EQ(Heard()[0].name, "plain");
    // "plain" is not resumable, so its animator leaves the list when it ends.
    EXPECT_EQ(Animator("plain"), nullptr);
}

TEST_F(StateAnimator, BackwardsAtTwiceTheSpeedInvertsMiddleFrames)
{
    // Shown beforehand, since the tree starts the leg hidden and the hiding at frame 4 could not
    // be seen otherwise.
    leg->SetVisibility(true);
    system->Play(eTag("plain"), ANM_START, -2.0f, 3);
    eStateAnimator* animator = Animator("plain");
    // A negative speed starts from the last frame: frame 8 is posed, x = 3, and the position has
    // already moved two frames to 6.
    EXPECT_NEAR(arm->GetLocalMatrix().T.x, 3.0f, 1e-5f);
    EXPECT_NEAR(animator->GetPosition(), 6.0f, 1e-4f);
    // Frame 8 hides the hand: not inverted at the last frame.
    EXPECT_FALSE(hand->IsVisible());
    // The poses of frames 6, 4, 2 and 0: for frame 6, x = 1 + 0.25 x 6 = 2.5.
    const float expected[] = {2.5f, 2.0f, 1.5f, 1.0f};
    for (float x : expected) {
        RunQuants(1);
        EXPECT_NEAR(arm->GetLocalMatrix().T.x, x, 1e-4f);
    }
    // Frame 4 shows the leg on the way forward, so hides it on the way back;
    // frame 0 hides the arm either way.
    EXPECT_FALSE(leg->IsVisible());
    EXPECT_FALSE(arm->IsVisible());
    EXPECT_TRUE(Heard().empty());
    // Frame 0 is shown for a full quant; the end comes with the step that would go below it.
    RunQuants(1);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].listener, 3u);
}

TEST_F(StateAnimator, ToEndWithoutMeshDataPosesTheLastOrFirstFrameAtOnce)
{
    // No quant runs in this test: the pose, the stop and the listener's call must all have
    // happened by the time the command returns.
    eAnimator* animator = system->Command(eTag("plain"), ANM_START | ANM_TO_END, 1.0f, 5);
    EXPECT_NEAR(arm->GetLocalMatrix().T.x, 3.0f, 1e-5f);
    EXPECT_FALSE(animator->IsPlaying());
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].listener, 5u);
    // With the reverse flag the end is the first frame, so the arm goes back to x = 1.
    system->SkipToEnd(eTag("plain"), ANM_REVERSE);
    EXPECT_NEAR(arm->GetLocalMatrix().T.x, 1.0f, 1e-5f);
    EXPECT_FALSE(animator->IsPlaying());
}

TEST_F(StateAnimator, ALoopRestartKeepsNoMeshAnimationAndClearsTheOtherOptions)
{
    Matrix34 marker;
    // No key puts the arm anywhere near 99, so an x still at exactly 99 proves that nothing posed
    // it.
    marker.T = Vector3(99, 0, 0);
    arm->SetLocalMatrix(marker);
    system->Play(eTag("plain"), ANM_START | ANM_LOOP | ANM_NO_POSE | ANM_IN_PLACE, 1.0f, 2);
    RunQuants(8);
    EXPECT_EQ(arm->GetLocalMatrix().T.x, 99.0f);
    EXPECT_TRUE(Heard().empty());
    // The restart drops the no-pose and in-place options but keeps looping, so the arm leaves 99
    // for frame 0's x of 1.
    RunQuants(1);
    // The pass ended: told, restarted, and posed from now on.
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].listener, 2u);
    EXPECT_NEAR(arm->GetLocalMatrix().T.x, 1.0f, 1e-5f);
    EXPECT_TRUE(Animator("plain")->IsPlaying());
    EXPECT_TRUE(Animator("plain")->IsLooping());
    // A restart poses frame 0 just as a start does, so the second pass ends after nine more
    // quants.
    RunQuants(9);
    EXPECT_EQ(Heard().size(), 2u);

    FakeMeshView* view = new FakeMeshView();
    arm->AttachView(view, 0);
    system->Play(eTag("morph"), ANM_START | ANM_LOOP | ANM_NO_MESH_ANIMATION, 1.0f, 0);
    // A pass of "morph" takes five quants, so frame 2 with its mesh data is reached in quants 2, 7
    // and 12. The option must hold through both restarts for nothing to be queued.
    RunQuants(12);
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 0);
    EXPECT_EQ(view->lastFrame, -1);
}

TEST_F(StateAnimator, SpeedCommands)
{
    TestSupport::LogCapture log;
    // The speed is not exactly 0: values this near to it count as zero as well. The start is
    // refused, yet the listener hears, so whoever waits for the end is not left waiting.
    system->Play(eTag("plain"), ANM_START, 0.000001f, 4);
    EXPECT_TRUE(log.Contains("Zero animation speed is invalid!", 2));
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].listener, 4u);
    // Ignored while stopped, fatal while moving.
    system->SetSpeed(eTag("plain"), 0.0f);
    system->Play(eTag("plain"), ANM_START, 1.0f, 0);
    system->SetSpeed(eTag("plain"), 3.0f);
    RunQuants(1);
    // The start left the position at 1 and the quant adds the new speed: 1 + 3 = 4.
    EXPECT_NEAR(Animator("plain")->GetPosition(), 4.0f, 1e-4f);
    EXPECT_FATAL(system->SetSpeed(eTag("plain"), 0.0f), "Wrong animation speed!");
    // Nine frames at 0.05 x 2 = 0.1 frames per unit of time make 90.
    EXPECT_FLOAT_EQ(system->FindAnimation(eTag("plain"))->GetDuration(2.0f), 9.0f / (0.05f * 2.0f));
    std::string text;
    Animator("plain")->Describe(text);
    EXPECT_EQ(text, "* frame 4 inc 0.15 = speed 3 * scale 0.05");
}

// A NaN speed is refused as speed 0 is: the animation would never end.
TEST_F(StateAnimator, ANaNSpeedIsRefusedLikeZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestSupport::LogCapture log;
    // NaN is false in every ordered comparison, so a plain "smaller than the limit" test would let
    // it through; it has to be caught as its own case.
    system->Play(eTag("plain"), ANM_START, nan, 4);
    EXPECT_TRUE(log.Contains("Zero animation speed is invalid!", 2));
    ASSERT_EQ(Heard().size(), 1u) << "the listener hears the end at once";
    EXPECT_EQ(Heard()[0].listener, 4u);
    system->Play(eTag("plain"), ANM_START, 1.0f, 0);
    EXPECT_FATAL(system->SetSpeed(eTag("plain"), nan), "Wrong animation speed!");
    // The refused speed must leave no trace: once stored, NaN would spread to the position with
    // the next step and could never be stepped out again.
    EXPECT_FLOAT_EQ(Animator("plain")->GetSpeed(), 1.0f);
    EXPECT_FALSE(std::isnan(Animator("plain")->GetPosition()));
}

// Inside frames 10 to 20 the clip runs three times as fast, outside at the speed it was started
// with. A quant that crosses a border is split there, not run at one speed throughout.
TEST_F(StateAnimator, DynamicSpeedRanges)
{
    system->Play(eTag("dyn"), ANM_START, 1.0f, 0);
    eStateAnimator* animator = Animator("dyn");
    std::vector<float> positions = {animator->GetPosition()};
    for (int i = 0; i < 15; ++i) {
        RunQuants(1);
        positions.push_back(animator->GetPosition());
    }
    // From 19, a third of the quant reaches frame 20 at speed 3 and the other two thirds run at
    // speed 1, which gives 20.6667. The first value is the position right after the start.
    const float expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 16, 19, 20.6667f, 21.6667f, 22.6667f};
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_NEAR(positions[i], expected[i], 1e-3f) << i;
}

TEST_F(StateAnimator, SmoothingBlendsInFromThePoseFound)
{
    // The pose to blend from lies far from any key, so that a wrong share shows clearly.
    Matrix34 start;
    start.T = Vector3(-7, 0, 0);
    arm->SetLocalMatrix(start);
    system->Play(eTag("smooth"), ANM_START, 1.0f, 0);
    EXPECT_TRUE(Animator("smooth")->IsSmoothing());
    // Smoothing over int(8 x 0.5 + 1) = 5 frames: a share (position + 1) / 5 of the key pose.
    const float keyX[] = {1.0f, 1.25f, 1.5f, 1.75f};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        if (p > 0)
            RunQuants(1);
        // At position 0 the share is 1/5 and the key x is 1, so the arm stands at -7 + 8 x 0.2 =
        // -5.4.
        const float s = float(p + 1) / 5.0f;
        EXPECT_NEAR(arm->GetLocalMatrix().T.x, -7.0f + (keyX[p] + 7.0f) * s, 1e-4f);
    }
    // The fifth pose has the share 5/5: the key of frame 4 alone, with nothing left of the
    // starting pose.
    RunQuants(1);
    EXPECT_NEAR(arm->GetLocalMatrix().T.x, 2.0f, 1e-4f);
    arm->SetLocalMatrix(start);
    // Put back at -7 and started without smoothing, the arm takes frame 0's key at once.
    system->Play(eTag("smooth"), ANM_START | ANM_NO_SMOOTH, 1.0f, 0);
    EXPECT_FALSE(Animator("smooth")->IsSmoothing());
    EXPECT_NEAR(arm->GetLocalMatrix().T.x, 1.0f, 1e-5f);
}

TEST_F(StateAnimator, ResumeContinuesWhereTheAnimationStopped)
{
    TestSupport::LogCapture log;
    system->Play(eTag("walk"), ANM_START, 1.0f, 0);
    // The start and five quants pose frames 0 to 5 and leave the position at 6, the frame that
    // must come first after the resume.
    RunQuants(5);
    system->Stop(eTag("walk"));
    RunQuants(1);
    // Resumable: it stays in the list, stopped at its position.
    eStateAnimator* animator = Animator("walk");
    ASSERT_NE(animator, nullptr);
    EXPECT_NEAR(animator->GetPosition(), 6.0f, 1e-4f);
    system->Play(eTag("walk"), ANM_RESUME, 1.0f, 0);
    // Position 6 lies between key frames 4 and 8, indices 1 and 2; resuming has to find the
    // earlier of them again.
    EXPECT_EQ(animator->GetCurrentKeyFrame(), 1);
    RunQuants(1);
    EXPECT_NEAR(arm->GetLocalMatrix().T.x, 2.5f, 1e-4f);
    EXPECT_FALSE(log.Contains("calling ANM_RESUME", 2));
    // "plain" lacks the resume option in the figure's text, so the command is answered with a
    // warning.
    system->Play(eTag("plain"), ANM_RESUME, -1.0f, 0);
    EXPECT_TRUE(log.Contains("calling ANM_RESUME for unresumable animation \"plain\" in NULL!", 2));
}

TEST_F(StateAnimator, MovementCarriesTheEntityAndKeepsTheTopBonesWhereTheFileHasThem)
{
    Matrix34 placement;
    placement.T = Vector3(100, 50, 0);
    figure->SetLocalMatrix(placement);
    system->Play(eTag("march"), ANM_START, 1.0f, 0);
    RunQuants(3);
    // At frame 3 the placement bone is 15 units on.
    EXPECT_NEAR(figure->GetLocalMatrix().T.x, 115.0f, 1e-3f);
    EXPECT_NEAR(figure->GetLocalMatrix().T.y, 50.0f, 1e-3f);
    // The pelvis key is itself at 15 in the file, as is the placement bone. The entity has already
    // been moved by those 15, so the pelvis must end at 115, not at 130.
    EXPECT_NEAR(pelvis->GetWorldPosition().x, 115.0f, 1e-3f);
    EXPECT_NEAR(pelvis->GetWorldPosition().z, 10.0f, 1e-3f);
    Matrix34 final;
    // The final placement adds the placement bone's last key, 8 x 5 = 40, to where the entity
    // stands now, x = 115. An animation without the movement option has none and returns false.
    ASSERT_TRUE(system->FindAnimation(eTag("march"))->GetFinalPlacement(final, figure.Get()));
    EXPECT_NEAR(final.T.x, 40.0f + 115.0f, 1e-3f);
    EXPECT_FALSE(system->FindAnimation(eTag("plain"))->GetFinalPlacement(final, figure.Get()));

    // Backwards, the start is chosen so that the animation ends where the entity stands.
    Matrix34 turned;
    // Turned, so that movement applied along the world's x instead of the entity's heading would
    // be noticed.
    Matrix34::SetRotationZ(turned, 0.5f);
    turned.T = Vector3(-30, 20, 0);
    figure->SetLocalMatrix(turned);
    system->Play(eTag("march"), ANM_START, -1.0f, 0);
    // Frame 8's placement key of 40 must not show here: the entity stays where it was put when the
    // backward clip starts.
    EXPECT_NEAR(figure->GetLocalMatrix().T.x, -30.0f, 1e-3f);
    EXPECT_NEAR(figure->GetLocalMatrix().T.y, 20.0f, 1e-3f);
    EXPECT_NEAR(figure->GetLocalMatrix().X.x, std::cos(0.5f), 1e-4f);
    RunQuants(8);
    // Frame 0 is 40 units back along the heading.
    EXPECT_NEAR(figure->GetLocalMatrix().T.x, -30.0f - 40.0f * std::cos(0.5f), 1e-2f);
    EXPECT_NEAR(figure->GetLocalMatrix().T.y, 20.0f - 40.0f * std::sin(0.5f), 1e-2f);
}

TEST_F(StateAnimator, TheCameraLetsGoOfAMovingEntityWhileItMoves)
{
    // Static, so the service callbacks can reach it without a capture and hold no reference to
    // this function's frame. It is emptied first because it outlives a single run of the test.
    static std::vector<std::string> calls;
    calls.clear();
    AnimationServices().isCameraFollowing = [](eBone&) { return true; };
    AnimationServices().setCameraFollowing = [](eBone&, bool follow) { calls.push_back(follow ? "on" : "off"); };
    // This callback takes the placing over, so it has to set the matrix itself or the figure would
    // not move.
    AnimationServices().applyPlacement = [](eBone& root, const Matrix34& m) {
        calls.push_back("placed");
        root.SetLocalMatrix(m);
    };
    // The start alone already places the entity. The camera must be let go before that and follow
    // again only afterwards, hence the exact order of the three calls.
    system->Play(eTag("march"), ANM_START, 1.0f, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"off", "placed", "on"}));
}

TEST_F(StateAnimator, PinbackInPlaceAndVerticalShift)
{
    system->Play(eTag("pinned"), ANM_START, 1.0f, 0);
    RunQuants(3);
    // The placement key of frame 0 is the identity: the top bones keep their keys.
    EXPECT_NEAR(pelvis->GetLocalMatrix().T.x, 15.0f, 1e-3f);
    // The shift grows with the position: after the next quant the pelvis is raised by 9 x 4 / 9 =
    // 4, to 14. The hand hangs below the arm and keeps its key's height of 1, since only topmost
    // bones are raised.
    Animator("pinned")->SetVerticalShift(9.0f);
    RunQuants(1);
    // 9 x position 4 / 9 frames.
    EXPECT_NEAR(pelvis->GetLocalMatrix().T.z, 10.0f + 4.0f, 1e-3f);
    EXPECT_NEAR(hand->GetLocalMatrix().T.z, 1.0f, 1e-5f);

    system->Stop(eTag("pinned"));
    Matrix34 placement;
    placement.T = Vector3(7, 8, 0);
    figure->SetLocalMatrix(placement);
    system->Play(eTag("plain"), ANM_START | ANM_IN_PLACE, 1.0f, 0);
    RunQuants(4);
    // At frame 4 the pelvis key has x = 20 and the arm key x = 2. In place both lose their x and y
    // and stay above the figure at 7, 8, while the key's height of 10 is kept.
    EXPECT_NEAR(pelvis->GetWorldPosition().x, 7.0f, 1e-4f);
    EXPECT_NEAR(pelvis->GetWorldPosition().y, 8.0f, 1e-4f);
    EXPECT_NEAR(pelvis->GetWorldPosition().z, 10.0f, 1e-4f);
    EXPECT_NEAR(arm->GetWorldPosition().x, 7.0f, 1e-4f);
}

TEST_F(StateAnimator, MeshActionsGoToTheViewOfTheirLevelAtTheNextFrame)
{
    FakeMeshView* sprite = new FakeMeshView(eView::TypeSprite);
    FakeMeshView* level0 = new FakeMeshView();
    FakeMeshView* level1 = new FakeMeshView();
    FakeMeshView* second = new FakeMeshView();
    // The order of attaching matters: the sprite comes first at level 0 but is no mesh, so level0
    // is the first mesh view there and gets the data, and the later view at the same level gets
    // none.
    arm->AttachView(sprite, 0);
    arm->AttachView(level1, 1);
    arm->AttachView(level0, 0);
    arm->AttachView(second, 0);
    system->Play(eTag("morph"), ANM_START, 1.0f, 0);
    // Frame 1 lies between key frames and carries no action; the second quant reaches frame 2 with
    // one update for each level.
    RunQuants(1);
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 0);
    RunQuants(1);
    // Queued during the quant, written when the frame commits.
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 2);
    // Queuing already tells the view which animation and frame it is at, but its vertices change
    // only on the commit.
    EXPECT_EQ(level0->mesh.Float(1, 0), 0.0f);
    EXPECT_EQ(level0->lastAnimation, "morph");
    EXPECT_EQ(level0->lastFrame, 2);
    Animation::CommitAnimationUpdates();
    EXPECT_EQ(level0->mesh.Float(1, 0), 5.0f);
    EXPECT_EQ(level0->mesh.Float(2, 0), 6.0f);
    EXPECT_EQ(level1->mesh.Float(0, 0), 9.0f);
    EXPECT_EQ(second->mesh.refreshes + sprite->mesh.refreshes, 0);

    // Dropped views are not written; the replay applies at once.
    system->Play(eTag("morph"), ANM_START, 1.0f, 0);
    RunQuants(2);
    // Removes the one update waiting for this view and leaves that of level 1. Null in place of a
    // view empties the queue.
    DropMeshAnimations(level0);
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 1);
    DropMeshAnimations(nullptr);
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 0);
    level0->mesh.bytes.assign(level0->mesh.bytes.size(), 0);
    // The replay takes in actions up to the given frame: up to 0 there are none, up to 2 the mesh
    // data is written. It writes straight to the view, so nothing needs committing.
    system->FindActive(eTag("morph"))->ReplayMeshActions(arm, 0);
    EXPECT_EQ(level0->mesh.Float(1, 0), 0.0f);
    system->FindActive(eTag("morph"))->ReplayMeshActions(arm, 2);
    EXPECT_EQ(level0->mesh.Float(1, 0), 5.0f);
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 0);

    // A file with mesh data runs to its end through every key frame in one quant.
    level0->mesh.bytes.assign(level0->mesh.bytes.size(), 0);
    // The vertices have just been set back to zero, so a 5 can come only from frame 2 being passed
    // on the way to the end.
    system->SkipToEnd(eTag("morph"), 0);
    RunQuants(2);
    Animation::CommitAnimationUpdates();
    EXPECT_EQ(level0->mesh.Float(1, 0), 5.0f);
    EXPECT_FALSE(system->FindActive(eTag("morph")));
}

TEST_F(StateAnimator, SavedStatesRoundTripThroughText)
{
    system->Play(eTag("walk"), ANM_START | ANM_LOOP, 1.0f, 7);
    system->Play(eTag("store"), ANM_START, 1.0f, 0);
    system->Play(eTag("idle"), ANM_START | ANM_LOOP, 1.0f, 0);
    RunQuants(3);
    system->Stop(eTag("store"));
    // "walk" stood at 4 after three quants and goes on to 6 in the next, so its saved position and
    // speed differ from those of a fresh start.
    system->SetSpeed(eTag("walk"), 2.0f);
    RunQuants(1);
    std::vector<AnimationState> saved;
    system->SaveStates(saved);
    // The stopped one with "store" stays; the autostart one is never saved.
    ASSERT_EQ(saved.size(), 2u);

    // The states go through written text and back instead of being handed over directly, so a
    // field lost in writing or reading shows in the comparison below.
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        eAnimationSystem::WriteStates(saved, writer);
        ASSERT_TRUE(writer.Close());
    }
    std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    std::vector<AnimationState> read;
    eSDLReader reader(eSDLSource{text});
    eAnimationSystem::ReadStates(read, reader);
    ASSERT_EQ(read.size(), saved.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].name, saved[i].name);
        EXPECT_FLOAT_EQ(read[i].position, saved[i].position);
        EXPECT_FLOAT_EQ(read[i].speed, saved[i].speed);
        EXPECT_EQ(read[i].loop, saved[i].loop);
        EXPECT_EQ(read[i].listener, saved[i].listener);
    }

    // A separate figure with the same animations, under a path of its own: nothing played on the
    // first can leak into it except through the states read.
    eRefPtr<eBone> other = Instance(kFigure, "/test/other.bone");
    eAnimationSystem* restored = other->GetAnimationSystem();
    restored->RestoreStates(read);
    const eStateAnimator* walk = static_cast<const eStateAnimator*>(restored->FindActive(eTag("walk")));
    ASSERT_NE(walk, nullptr);
    EXPECT_FLOAT_EQ(walk->GetPosition(), saved[0].position);
    EXPECT_FLOAT_EQ(walk->GetSpeed(), 2.0f);
    EXPECT_TRUE(walk->IsLooping());
    EXPECT_EQ(walk->GetListener(), 7u);
    // Speed 0: made without starting, at its position.
    const eStateAnimator* store = static_cast<const eStateAnimator*>(restored->FindActive(eTag("store")));
    ASSERT_NE(store, nullptr);
    // "store" was stopped at position 4. It must be there after the restore, so that it can be
    // resumed, but must not move or pose.
    EXPECT_FALSE(store->IsPlaying());
    EXPECT_NEAR(store->GetPosition(), 4.0f, 1e-4f);
    // Both now step alike.
    system->Stop(eTag("idle"));
    restored->Stop(eTag("idle"));
    RunQuants(1);
    EXPECT_EQ(other->FindBone(eTag("arm"))->GetLocalMatrix().T.x, arm->GetLocalMatrix().T.x);
}

TEST_F(StateAnimator, ATurnOrAJumpBackPosesBetweenTheKeyFramesAroundThePosition)
{
    // The arm's x goes 8, 0, 8 over key frames 0, 4 and 8; frame 8 hides the hand.
    std::vector<Record> f8 = TurnRecords(1, 0, {8, 0, 0});
    // Slot 1 has an action but no key: it only marks whether frame 8 was passed.
    f8.push_back({1, 0x10, {}, {}, {}});
    AddFile("/test/vee.anm", AnmBuilder()
                                 .Header(9, {"arm", "hand"})
                                 .Frame2(0, TurnRecords(1, 0, {8, 0, 0}))
                                 .Frame2(4, TurnRecords(1, 0))
                                 .Frame2(8, f8)
                                 .bytes);
    struct Case
    {
        const char* what;
        float speed;     // of the start
        int quants;      // before the change
        // Also decides how the value below is read: as the new speed or as the new position.
        uint32_t change; // ANM_SPEED to turn round, or ANM_POSITION
        float value;
        // Turning round does not step back first. Started forwards, five quants pose frame 5 and
        // leave the position at 6; after the turn the next quant still poses 6, and the one after
        // it 5.
        float applied; // the position the next quant poses
    } cases[] = {
        {"turned back between frames 4 and 8", 1.0f, 5, ANM_SPEED, -1.0f, 6.0f},
        {"turned forwards between frames 0 and 4", -1.0f, 4, ANM_SPEED, 1.0f, 3.0f},
        {"set back behind frame 4 while going forwards", 1.0f, 6, ANM_POSITION, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case, so that a hand hidden in one does not stay hidden in the next.
        eRefPtr<eBone> vee = Instance(R"({bone "root" {Animation {sequence "vee"}} {Bone "arm" {Bone "hand"}}})");
        eAnimationSystem* animations = vee->GetAnimationSystem();
        eBone* movingArm = vee->FindBone(eTag("arm"));
        eBone* theHand = vee->FindBone(eTag("hand"));
        animations->Play(eTag("vee"), ANM_START, c.speed, 0);
        RunQuants(c.quants);
        animations->Command(eTag("vee"), c.change, c.value, 0);
        RunQuants(1);
        // The arm's path is a V with its foot at frame 4: for position 6, x = 2 x (6 - 4) = 4, and
        // for position 3, x = 8 - 2 x 3 = 2. Blending between the wrong pair of keys misses these.
        const float x = c.applied <= 4.0f ? 8.0f - 2.0f * c.applied : 2.0f * (c.applied - 4.0f);
        EXPECT_NEAR(movingArm->GetLocalMatrix().T.x, x, 1e-4f);
        // Frame 8 was not passed: its action did not run.
        EXPECT_EQ(theHand->IsVisible(), c.speed > 0.0f);
        RunQuants(1);
        // After a turn the new speed is added; after a jump the clip keeps its starting speed,
        // which is 1 in that case.
        const float next = c.applied + (c.change == ANM_SPEED ? c.value : 1.0f);
        EXPECT_NEAR(movingArm->GetLocalMatrix().T.x, next <= 4.0f ? 8.0f - 2.0f * next : 2.0f * (next - 4.0f), 1e-4f);
    }
}

TEST_F(StateAnimator, AFileWithoutKeysOnlyShowsAndHidesBones)
{
    // No record keys a bone: the frames hold no keys at all.
    AddFile("/test/blink.anm", AnmBuilder()
                                   .Header(3, {"hand"})
                                   .Frame2(0, {{0, 0x10, {}, {}, {}}})
                                   .Frame2(2, {{0, 0x8, {}, {}, {}}})
                                   .bytes);
    eRefPtr<eBone> blink = Instance(R"({bone "root" {Animation {sequence "blink"}} {Bone "hand" {Position 1 2 3}}})");
    eBone* blinking = blink->FindBone(eTag("hand"));
    blink->GetAnimationSystem()->Play(eTag("blink"), ANM_START, 1.0f, 0);
    EXPECT_FALSE(blinking->IsVisible());
    // Frame 2 shows the hand again. Its position must still be the tree's 1, 2, 3: a bone with an
    // action but no key is not moved to a default.
    RunQuants(2);
    EXPECT_TRUE(blinking->IsVisible());
    EXPECT_EQ(blinking->GetLocalMatrix().T, Vector3(1, 2, 3));
}

TEST_F(StateAnimator, APoseCountsItsBonesAndThoseBelowThemOnceAQuantWhateverTheTreeHolds)
{
    // Keys turning by bone and frame, so each bone's matrix is its own.
    std::vector<Record> first, last;
    for (int b = 0; b < 4; ++b) {
        const Quaternion q0 = Quaternion::FromAxisAngle(0.3f * float(b + 1), Vector3::UnitZ, false);
        const Quaternion q8 = Quaternion::FromAxisAngle(-0.5f * float(b + 1), Vector3(1, 1, 0), true);
        // The third bone's matrices are mirrored.
        first.push_back({uint8_t(b), uint16_t(b == 2 ? 0x7 : 0x3), {float(b), 0, 0}, {q0.x, q0.y, q0.z}, {}});
        last.push_back({uint8_t(b), 0x3, {0, float(b), 1}, {q8.x, q8.y, q8.z}, {}});
    }
    AddFile("/test/four.anm", AnmBuilder().Header(9, {"a", "b", "c", "d"}).Frame2(0, first).Frame2(8, last).bytes);
    // Trees whose marking list is the pose's own (a chain, siblings in map
    // order), one marking in another order, one with a bone below a posed
    // one that no key sets, and one without a mapped bone (slots of its own).
    const char* const trees[] = {
        R"({Bone "a" {Bone "b" {Bone "c" {Bone "d"}}}})",
        R"({Bone "a"} {Bone "b"} {Bone "c"} {Bone "d"})",
        R"({Bone "d"} {Bone "c"} {Bone "b"} {Bone "a"})",
        R"({Bone "a" {Bone "x" {Bone "y"}}} {Bone "b"} {Bone "z"} {Bone "c"} {Bone "d"})",
        R"({Bone "a"} {Bone "c" {Bone "x"}} {Bone "b"})",
    };
    // For each of the bones a to d, its last matrix from every tree that holds it.
    std::vector<Matrix34> posed[4];
    int made = 0;
    for (const char* tree : trees) {
        SCOPED_TRACE(tree);
        eRefPtr<eBone> root = Instance(std::string(R"({bone "root" {Animation {sequence "four"}} )") + tree + "}",
                                       "/test/four" + std::to_string(++made) + ".bone");
        std::vector<eBone*> bones;
        std::vector<bool> counted;
        std::vector<eBone*> stack{root.Get()};
        while (!stack.empty()) {
            eBone* bone = stack.back();
            stack.pop_back();
            // A bone counts as posed when it or a bone above it has a one-letter name up to "d".
            // So "x" below "a" counts, while "z" beside it and the root do not.
            bool below = false;
            for (eBone* up = bone; up && !below; up = up->GetParent())
                below = up->GetNameTag().Str().size() == 1 && up->GetNameTag().Str() <= "d";
            bones.push_back(bone);
            counted.push_back(below);
            for (eBone* child : bone->GetChildren())
                stack.push_back(child);
        }
        eAnimationSystem* animations = root->GetAnimationSystem();
        animations->Play(eTag("four"), ANM_START | ANM_LOOP | ANM_NO_SMOOTH, 1.0f, 0);
        // Puts the position between the key frames, so the three quants pose 2.5, 3.5 and 4.5 and
        // the matrices compared come from blended keys.
        animations->FindActive(eTag("four"))->Command(ANM_POSITION, 2.5f);
        // Taken after the start, whose own pose would otherwise be counted too.
        std::vector<uint16_t> before;
        for (eBone* bone : bones)
            before.push_back(bone->GetChangeCounter());
        RunQuants(3);
        // The counter has 16 bits and may wrap. Cutting the difference back to 16 bits keeps it
        // right: from 65535 to 2 still counts as 3.
        for (size_t i = 0; i < bones.size(); ++i)
            EXPECT_EQ(uint16_t(bones[i]->GetChangeCounter() - before[i]), counted[i] ? 3 : 0)
                << bones[i]->GetNameTag().Str();
        for (int b = 0; b < 4; ++b)
            if (const eBone* bone = root->FindBone(eTag(std::string(1, char('a' + b)))))
                posed[b].push_back(bone->GetLocalMatrix());
        animations->Stop(eTag("four"));
    }
    // Every tree poses a bone alike, whether its pose took the file's slots or its own.
    for (int b = 0; b < 4; ++b) {
        ASSERT_FALSE(posed[b].empty());
        // Compared bit for bit, not within a tolerance: the way a tree's slots are laid out may
        // not change even the rounding.
        for (const Matrix34& m : posed[b])
            EXPECT_EQ(std::memcmp(&m, &posed[b][0], sizeof m), 0) << char('a' + b);
    }
    // The fifth tree has no "d", so four of the five poses are left, which shows that the others
    // did find it.
    EXPECT_EQ(posed[3].size(), 4u);
}

namespace {

// A root that notes, when it hears of a change, which of the bones a to d
// are dirty by then: the bones a pose marks before it, in marking order.
class MarkWatcher : public eBone
{
public:
    // Without this flag the root is not told of changes below it and nothing would be recorded.
    MarkWatcher() { SetFlag(FlagNotifyRoot, true); }
    // Copying code that asks for an empty bone of the same kind gets a watcher, not a plain bone.
    // The caller takes over the new object.
    eBone* CreateEmpty() const override { return new MarkWatcher(); }
    void OnTreeChanged() override
    {
        std::string dirty;
        // The letters are gathered in alphabetical order, not in the order of marking, so a result
        // names the first marked bone only while it holds a single letter.
        for (char name = 'a'; name <= 'd'; ++name)
            if (const eBone* bone = FindBone(eTag(std::string(1, name))); bone && (bone->GetFlags() & FlagWorldDirty))
                dirty += name;
        seen.push_back(dirty);
    }
    std::vector<std::string> seen;
};

} // namespace

TEST_F(StateAnimator, APoseMarksItsBonesInTreeOrderWhereverTheFileListsThem)
{
    std::vector<Record> first, last;
    for (int b = 0; b < 4; ++b) {
        first.push_back({uint8_t(b), 0x3, {float(b), 0, 0}, {0, 0, 0.1f * float(b)}, {}});
        last.push_back({uint8_t(b), 0x3, {0, float(b), 1}, {0.2f, 0, 0}, {}});
    }
    AddFile("/test/order.anm", AnmBuilder().Header(9, {"a", "b", "c", "d"}).Frame2(0, first).Frame2(8, last).bytes);
    // The first bone in tree order is the one a listening root hears of
    // first, whether the tree's order is the file's or not.
    const struct
    {
        const char* tree;
        // The one bone expected to be dirty when the root hears.
        const char* first;
    } cases[] = {
        {R"({Bone "a" {Bone "b" {Bone "c" {Bone "d"}}}})", "a"},
        {R"({Bone "a"} {Bone "b"} {Bone "c"} {Bone "d"})", "a"},
        {R"({Bone "d"} {Bone "c"} {Bone "b"} {Bone "a"})", "d"},
        {R"({Bone "b"} {Bone "a"} {Bone "c"} {Bone "d"})", "b"},
        {R"({Bone "c" {Bone "d"}} {Bone "a" {Bone "b"}})", "c"},
        {R"({Bone "b" {Bone "x"}} {Bone "a"} {Bone "c"} {Bone "d"})", "b"},
    };
    int made = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.tree);
        // The text yields a plain root, so its tree and animations are copied into a watcher made
        // by hand.
        const eRefPtr<eBone> text = Instance(std::string(R"({bone "root" {Animation {sequence "order"}} )") + test.tree + "}",
                                             "/test/order" + std::to_string(++made) + ".bone");
        const eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new MarkWatcher());
        root->CopyFrom(*text, 0);
        MarkWatcher& watcher = static_cast<MarkWatcher&>(*root);
        root->GetAnimationSystem()->Play(eTag("order"), ANM_START | ANM_LOOP | ANM_NO_SMOOTH, 1.0f, 0);
        for (int quant = 0; quant < 3; ++quant) {
            // Each quant must start clean: the matrices are brought up to date so no bone is dirty
            // from the last pose, and the root's notice is taken back so that it can hear again.
            // Otherwise the root would see old marks or nothing.
            root->UpdateSubtreeWorldMatrices();
            root->SetNotifyFlag(false);
            watcher.seen.clear();
            RunQuants(1);
            // Four bones are marked, but the root is told once, at the first; the later marks find
            // the notice already given.
            ASSERT_EQ(watcher.seen.size(), 1u);
            EXPECT_EQ(watcher.seen[0], test.first) << "quant " << quant;
        }
    }
}

TEST_F(StateAnimator, AnimatorsPastAReferenceCountOfTheirFilePoseAlike)
{
    // More animators of one walk than a reference count holds: their file
    // is the definition's to keep, not each animator's.
    eAnimation* definition = system->FindAnimation(eTag("plain"));
    ASSERT_NE(definition, nullptr);
    // Two past the limit, so that a reference for every animator could not fit in the file's
    // count.
    constexpr size_t kMany = size_t(eReferenced::kMaxCount) + 2;
    std::vector<std::unique_ptr<eAnimator>> animators;
    animators.reserve(kMany);
    for (size_t i = 0; i < kMany; ++i)
        animators.emplace_back(definition->CreateAnimator(figure.Get()));
    // The last one made is stepped, since it would be the first to suffer from a count that had
    // run over.
    animators.back()->Command(ANM_START | ANM_NO_SMOOTH, 1.0f);
    animators.back()->Command(ANM_POSITION, 3.5f);
    animators.back()->Step();
    const Matrix34 posed = arm->GetLocalMatrix();
    // The animators go first, so the definition's file has to outlive them for the same pose to be
    // made again through the system. Position 3.5 puts the arm at x = 1 + 0.25 x 3.5 = 1.875 both
    // times.
    animators.clear();
    system->Play(eTag("plain"), ANM_START | ANM_NO_SMOOTH, 1.0f, 0);
    system->FindActive(eTag("plain"))->Command(ANM_POSITION, 3.5f);
    RunQuants(1);
    EXPECT_EQ(std::memcmp(&posed, &arm->GetLocalMatrix(), sizeof posed), 0);
}

TEST_F(StateAnimator, ADefinitionGivenAnotherFileWhilePlayingPosesFromItsKeys)
{
    // The first file goes with the change (the definition held it alone):
    // the playing animator's pose reads the new one's keys, and nothing of
    // the old file's.
    eStateAnimation definition;
    definition.SetName(eTag("swapped"));
    // The parsed file's temporary pointer is gone after this line, so the definition alone keeps
    // it, and setting another file later frees it.
    definition.SetAnimation(Parse(Walk(), "/anim/first.anm").Get());
    // Made while the first file is set and never made anew, so whatever it keeps of that file
    // would be out of date after the change.
    const std::unique_ptr<eAnimator> playing(definition.CreateAnimator(figure.Get()));
    playing->Command(ANM_START | ANM_NO_SMOOTH | ANM_LOOP, 1.0f);
    playing->Step();
    // The same map, the arm further out.
    std::vector<Record> keys = {{0, 0x3, {7, 0, 0}, {0, 0, 0.3f}, {}},
                                {1, 0x1, {0, 1, 0}, {}, {}},
                                {2, 0x1, {0, 0, 1}, {}, {}},
                                {3, 0x1, {0, 0, 10}, {}, {}},
                                {4, 0x1, {0, 0, 0}, {}, {}}};
    const std::string turned = AnmBuilder()
                                   .Header(9, {"arm", "leg", "hand", "pelvis", "placement"})
                                   .Frame2(0, keys)
                                   .Frame2(8, keys)
                                   .bytes;
    definition.SetAnimation(Parse(turned, "/anim/second.anm").Get());
    playing->Command(ANM_POSITION, 0.0f);
    playing->Step();
    // Copied, because the fresh animator below poses the same arm.
    const Matrix34 posed = arm->GetLocalMatrix();
    const std::unique_ptr<eAnimator> fresh(definition.CreateAnimator(figure.Get()));
    fresh->Command(ANM_START | ANM_NO_SMOOTH | ANM_LOOP, 1.0f);
    fresh->Command(ANM_POSITION, 0.0f);
    fresh->Step();
    EXPECT_EQ(std::memcmp(&posed, &arm->GetLocalMatrix(), sizeof posed), 0);
    // The old file has the arm at x = 1 in frame 0, so 7 proves that the new keys were read; the
    // comparison before it could pass with both wrong.
    EXPECT_EQ(posed.T.x, 7.0f);
}

// A looping clip saved in any quant, a step past its last frame included,
// goes on in the restored copy exactly as in the original: same positions,
// the loop's restart in the same quant.
TEST_F(StateAnimator, ARestoredLoopStepsAsTheOriginalWhereverItWasSaved)
{
    // A pass takes nine quants, so the saves cover all of the first pass and part of the second.
    // After eight quants the position is 9, already beyond the last frame.
    for (int saveAt = 0; saveAt < 16; ++saveAt) {
        SCOPED_TRACE("saved after " + std::to_string(saveAt) + " quants");
        eRefPtr<eBone> first = Instance(kFigure, "/test/loop_a" + std::to_string(saveAt) + ".bone");
        eAnimationSystem* original = first->GetAnimationSystem();
        original->Play(eTag("walk"), ANM_START | ANM_LOOP | ANM_NO_SMOOTH, 1.0f, 0);
        RunQuants(saveAt);
        std::vector<AnimationState> saved;
        original->SaveStates(saved);
        eRefPtr<eBone> second = Instance(kFigure, "/test/loop_b" + std::to_string(saveAt) + ".bone");
        eAnimationSystem* restored = second->GetAnimationSystem();
        restored->RestoreStates(saved);
        // Twelve quants are longer than a pass, so from any saving point at least one restart
        // falls into the comparison. Positions are compared before each step, which checks the
        // restored state itself first.
        for (int q = 0; q < 12; ++q) {
            const eAnimator* a = original->FindActive(eTag("walk"));
            const eAnimator* b = restored->FindActive(eTag("walk"));
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            ASSERT_FLOAT_EQ(b->GetPosition(), a->GetPosition()) << "quant " << q;
            RunQuants(1);
        }
    }
}

// A clip saved in any quant, played either way, goes on in the restored copy
// as in the original and ends in the same quant: one played backwards and
// saved standing on its first frame stays there, it does not start over
// from its last.
TEST_F(StateAnimator, ARestoredClipStepsAndEndsAsTheOriginalEitherWayWhereverItWasSaved)
{
    for (const float speed : {1.0f, -1.0f, 0.5f, -0.5f}) {
        // At half speed a clip shows frames 0 to 8 in the start and 16 quants and ends in the
        // 17th, so the saves run from the start to just past the slowest end.
        for (int saveAt = 0; saveAt < 18; ++saveAt) {
            SCOPED_TRACE("speed " + std::to_string(speed) + ", saved after " + std::to_string(saveAt) + " quants");
            // Gives each speed its own number, 4, 0, 3 and 1 in the loop's order, so that no two
            // trees share a path.
            const std::string tail = std::to_string(int(speed * 2.0f) + 2) + "_" + std::to_string(saveAt) + ".bone";
            eRefPtr<eBone> first = Instance(kFigure, "/test/once_a" + tail);
            eAnimationSystem* original = first->GetAnimationSystem();
            original->Stop(eTag("idle"));
            original->Play(eTag("walk"), ANM_START | ANM_NO_SMOOTH, speed, 0);
            // At speed -1 the start leaves the position at 7, and seven quants bring it to 0, the
            // case where a restored clip could be mistaken for one not yet begun.
            RunQuants(saveAt);
            std::vector<AnimationState> saved;
            original->SaveStates(saved);
            eRefPtr<eBone> second = Instance(kFigure, "/test/once_b" + tail);
            eAnimationSystem* restored = second->GetAnimationSystem();
            restored->Stop(eTag("idle"));
            restored->RestoreStates(saved);
            // Enough quants for even a half-speed clip saved at its start to end within the
            // comparison.
            for (int q = 0; q < 20; ++q) {
                const eAnimator* a = original->FindActive(eTag("walk"));
                const eAnimator* b = restored->FindActive(eTag("walk"));
                // "walk" is resumable, so an ended one may remain in the list, stopped. Absent and
                // stopped count as the same here, and positions are compared only while the clip
                // plays.
                const bool playing = a && a->IsPlaying();
                ASSERT_EQ(b && b->IsPlaying(), playing) << "quant " << q;
                if (playing)
                    ASSERT_FLOAT_EQ(b->GetPosition(), a->GetPosition()) << "quant " << q;
                RunQuants(1);
            }
        }
    }
}
