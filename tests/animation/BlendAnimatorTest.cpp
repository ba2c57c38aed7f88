#include "AnimationFixture.h"

#include "animation/eBoneBlendAnimation.h"

using namespace Bone;

namespace {

constexpr float kQuarter = 1.5707964f;

void ExpectMatrixNear(const Matrix34& actual, const Matrix34& expected, float eps = 1e-4f)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(actual.Data()[i], expected.Data()[i], eps) << "element " << i;
}

const char* const kFigure = R"({bone "root"
  {Animation {blend "pose" {pose "target" end}} {blend "first" {pose "target" begin}}}
  {Bone "arm" {Position 1 0 0}}
  {Bone "leg"}
})";

class BlendAnimator : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        const Quaternion turn = Quaternion::FromAxisAngle(kQuarter, Vector3::UnitZ, false);
        // The file knows a bone the figure lacks; the leg is mirrored.
        AddFile("/test/target.anm", AnmBuilder()
                                        .Header(5, {"arm", "ghost", "leg"})
                                        .Frame2(0, {{0, 0x3, {1, 0, 0}, {}, {}},
                                                    {1, 0x1, {}, {}, {}},
                                                    {2, 0x5, {}, {}, {}}})
                                        .Frame2(4, {{0, 0x3, {11, 0, 0}, {turn.x, turn.y, turn.z}, {}},
                                                    {2, 0x1, {0, 0, 5}, {}, {}}})
                                        .bytes);
        figure = Instance(kFigure);
        system = figure->GetAnimationSystem();
        arm = figure->FindBone(eTag("arm"));
        leg = figure->FindBone(eTag("leg"));
    }

    // The arm's expected pose a share t of the way to the end frame (the
    // engine's quaternion blend is not uniform in the angle).
    static Matrix34 ArmAt(float t)
    {
        Matrix34 m;
        Quaternion::Slerp(Quaternion(), Quaternion::FromAxisAngle(kQuarter, Vector3::UnitZ, false), t).ToMatrix(m);
        m.T = Vector3(1 + 10 * t, 0, 0);
        return m;
    }

    eRefPtr<eBone> figure;
    eAnimationSystem* system = nullptr;
    eBone* arm = nullptr;
    eBone* leg = nullptr;
};

} // namespace

TEST_F(BlendAnimator, HundredMillisecondsInFiveSteps)
{
    eAnimator* blend = system->Play(eTag("pose"), ANM_START, 100.0f, 6);
    ASSERT_NE(blend, nullptr);
    // The first step comes with the command.
    ExpectMatrixNear(arm->GetLocalMatrix(), ArmAt(0.2f));
    for (int step = 2; step <= 5; ++step) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(Heard().empty());
        RunQuants(1);
        ExpectMatrixNear(arm->GetLocalMatrix(), ArmAt(0.2f * float(step)));
    }
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].listener, 6u);
    EXPECT_EQ(Heard()[0].name, "pose");
    EXPECT_EQ(system->FindActive(eTag("pose")), nullptr);
    // The mirrored leg ends with its third row negated.
    Matrix34 legEnd;
    legEnd.Z = -legEnd.Z;
    legEnd.T = Vector3(0, 0, 5);
    ExpectMatrixNear(leg->GetLocalMatrix(), legEnd);
}

TEST_F(BlendAnimator, DurationsBelowOneMillisecondAreRefused)
{
    TestSupport::LogCapture log;
    system->Play(eTag("pose"), ANM_START, 0.9f, 3);
    EXPECT_TRUE(log.Contains("Blend duration is invalid!", 2));
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].listener, 3u);
    EXPECT_EQ(arm->GetLocalMatrix().T, Vector3(1, 0, 0));
    // 1.5 is one millisecond: done in the command's own step, told at once.
    eAnimator* blend = system->Play(eTag("pose"), ANM_START, 1.5f, 4);
    ASSERT_EQ(Heard().size(), 2u);
    EXPECT_EQ(Heard()[1].listener, 4u);
    EXPECT_FALSE(blend->IsPlaying());
    ExpectMatrixNear(arm->GetLocalMatrix(), ArmAt(1.0f));
}

TEST_F(BlendAnimator, APoseAlreadyThereEndsAfterOneStep)
{
    // Frame 0 is where the figure stands (the leg mirrored back to its rest).
    Matrix34 legRest;
    legRest.Z = -legRest.Z;
    leg->SetLocalMatrix(legRest);
    eAnimator* blend = system->Play(eTag("first"), ANM_START, 5000.0f, 2);
    EXPECT_FALSE(blend->IsPlaying());
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].name, "first");
    // Nearly there counts too: within half a unit and a tenth of a radian.
    Matrix34 near;
    Matrix34::SetRotationZ(near, 0.09f);
    near.T = Vector3(1.4f, 0, 0);
    arm->SetLocalMatrix(near);
    system->Play(eTag("first"), ANM_START, 5000.0f, 0);
    EXPECT_FALSE(system->FindActive(eTag("first"))->IsPlaying());
    arm->SetLocalMatrix(Matrix34::Translation(near, Vector3(1.6f, 0, 0)));
    EXPECT_TRUE(system->Play(eTag("first"), ANM_START, 5000.0f, 0)->IsPlaying());
}

TEST_F(BlendAnimator, ToEndResumeAndStop)
{
    TestSupport::LogCapture log;
    // A resume reaching a fresh animator blends from the pose it finds.
    eAnimator* blend = system->Play(eTag("pose"), ANM_RESUME, 100.0f, 0);
    EXPECT_TRUE(log.Contains("calling ANM_RESUME for unresumable blend \"pose\"", 2));
    ASSERT_TRUE(blend->IsPlaying());
    RunQuants(2);
    ExpectMatrixNear(arm->GetLocalMatrix(), ArmAt(0.4f));
    EXPECT_EQ(blend->GetPosition(), 40.0f);
    // Stopped and resumed with a longer duration: the same poses, the elapsed time kept.
    system->Stop(eTag("pose"));
    EXPECT_FALSE(blend->IsPlaying());
    system->Play(eTag("pose"), ANM_RESUME, 200.0f, 0);
    RunQuants(1);
    ExpectMatrixNear(arm->GetLocalMatrix(), ArmAt(0.3f));
    // To the end at once, and not playing afterwards.
    system->SkipToEnd(eTag("first"), 0);
    EXPECT_EQ(arm->GetLocalMatrix().T, Vector3(1, 0, 0));
    EXPECT_FALSE(system->FindActive(eTag("first"))->IsPlaying());
    std::string text;
    blend->Describe(text);
    EXPECT_EQ(text, "* frame 60 / 200");
}
