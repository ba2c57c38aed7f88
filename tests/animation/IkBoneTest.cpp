#include "IkFixture.h"

#include "animation/eIkKinds.h"
#include "animation/eIkSteps.h"

#include <bit>
#include <cmath>
#include <new>
#include <random>

namespace {

// The joint hangs below a tilted, moved root so that every solve has to
// carry the target into the joint's own frame; targets are written in that
// frame and turned into world space by the test.
std::string Rig(const std::string& joint)
{
    return R"({bone "root" {Matrix34 {pos 5 -3 1} {xform 10 20 30}} {Bone )" + joint + "}}";
}

enum class Outcome { Reached, Clamped, OutOfReach };

struct Solved
{
    eRefPtr<eBone> root;
    eBone* joint = nullptr;
    eBone* effector = nullptr;
    bool answer = false;
    bool again = false; // the answer of the same solve right after
    Vector3 target;     // in the joint's base frame
    // The effector after the solve, in the joint's base frame.
    Vector3 origin, aim;
};

class IkReach : public IkBones
{
protected:
    // Loads the rig, lets the effector's chain reach once for the target
    // (given in the joint's base frame) and recomputes the effector.
    Solved Solve(const std::string& joint, int mode, const Vector3& target, void (*prepare)(eBone&) = nullptr)
    {
        Solved s;
        s.root = Load(Rig(joint));
        s.joint = s.root->FindBone(eTag("joint"));
        s.effector = s.root->FindBone(eTag("effector"));
        if (prepare)
            prepare(*s.joint);
        const BaseFrame frame(*s.joint);
        eIkRequest request;
        request.mode = mode;
        request.point = mode == eIkRequest::ModeDirection ? frame.ToWorldDirection(target) : frame.ToWorldPoint(target);
        s.answer = eBone::ApplyChainTransform(s.effector, request, nullptr, 0);
        const Matrix34& world = s.effector->GetWorldMatrix();
        s.origin = frame.Point(world.T);
        s.aim = frame.Direction(world.X);
        s.again = eBone::ApplyChainTransform(s.effector, request, nullptr, 0);
        s.target = target;
        return s;
    }
};

float Heading(const Vector3& v)
{
    return std::atan2(v.y, v.x);
}

float HeadingDifference(const Vector3& a, const Vector3& b)
{
    float d = Heading(a) - Heading(b);
    while (d > 3.14159265f)
        d -= 6.28318531f;
    while (d < -3.14159265f)
        d += 6.28318531f;
    return std::fabs(d);
}

} // namespace

TEST_F(IkReach, RevoluteReachesClampsOrStays)
{
    // Turns about its Z; the effector sits 2 units along Y with its aim axis along X.
    const std::string joint = R"(revolute "joint" {Orientation 0 0 1  1 0 0  0 1 0} {Position 1 2 3} {Limits 30 -30}
        {Bone "effector" {Position 0 2 0}})";
    struct Case
    {
        const char* what;
        int mode;
        Vector3 target;
        Outcome outcome;
        float degrees; // the clamped value
    } cases[] = {
        {"aim 20 degrees", 0, {std::cos(20 * kDegree), std::sin(20 * kDegree), 0.4f}, Outcome::Reached, 0},
        {"aim 100 degrees", 0, {std::cos(100 * kDegree), std::sin(100 * kDegree), -1}, Outcome::Clamped, 30},
        {"aim -170 degrees", 0, {std::cos(-170 * kDegree), std::sin(-170 * kDegree), 0}, Outcome::Clamped, -30},
        {"point 10 degrees past the effector", 1, {-std::sin(10 * kDegree) * 5, std::cos(10 * kDegree) * 5, 7},
         Outcome::Reached, 0},
        {"point behind the effector", 1, {0.5f, -4, 0}, Outcome::Clamped, -30},
        {"ray through a point", 2, {5, 3, -2}, Outcome::Reached, 0},
        {"ray through a point inside its circle", 2, {0.5f, 1, 0}, Outcome::OutOfReach, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Solved s = Solve(joint, c.mode, c.target, [](eBone& b) {
            static_cast<eRevoluteBone&>(b).SetValue(5 * kDegree);
        });
        const float value = static_cast<eRevoluteBone*>(s.joint)->GetValue();
        switch (c.outcome) {
        case Outcome::Reached:
            if (c.mode == 0)
                EXPECT_LT(HeadingDifference(s.aim, c.target), 1e-4f);
            else if (c.mode == 1)
                EXPECT_LT(HeadingDifference(s.origin, c.target), 1e-4f);
            else
                EXPECT_LT(DistanceFromRay(Vector3(c.target.x, c.target.y, 0), Vector3(s.origin.x, s.origin.y, 0),
                                          Vector3(s.aim.x, s.aim.y, 0)),
                          1e-4f);
            EXPECT_FALSE(s.answer);
            EXPECT_TRUE(s.again);
            break;
        case Outcome::Clamped:
            EXPECT_NEAR(value, c.degrees * kDegree, 1e-5f);
            EXPECT_FALSE(s.answer);
            EXPECT_TRUE(s.again);
            break;
        case Outcome::OutOfReach:
            EXPECT_NEAR(value, 5 * kDegree, 1e-6f);
            EXPECT_TRUE(s.answer);
            break;
        }
    }
}

TEST_F(IkReach, PrizmaticComesLevelWithAPointWithinItsLimits)
{
    // Slides along its Z between 0 and 2 m (40 units); the effector is offset.
    const std::string joint = R"(prizmatic "joint" {Position 1 2 3} {Limits 2 0}
        {Bone "effector" {Position 1 0 0.5}})";
    struct Case
    {
        const char* what;
        int mode;
        Vector3 target;
        Outcome outcome;
        float units;
    } cases[] = {
        {"level with a point", 1, {3, 4, 10}, Outcome::Reached, 9.5f},
        {"above the upper limit", 1, {0, 0, 100}, Outcome::Clamped, 40},
        {"below the lower limit", 1, {0, 0, -5}, Outcome::Clamped, 0},
        {"a direction leaves the slide", 0, {0, 0, 1}, Outcome::OutOfReach, 0},
        {"an aim ray leaves the slide", 2, {0, 0, 30}, Outcome::OutOfReach, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Solved s =
            Solve(joint, c.mode, c.target, [](eBone& b) { static_cast<ePrizmaticBone&>(b).SetValue(3.0f); });
        const float value = static_cast<ePrizmaticBone*>(s.joint)->GetValue();
        if (c.outcome == Outcome::Reached) {
            EXPECT_NEAR(s.origin.z, c.target.z, 1e-4f);
        }
        if (c.outcome == Outcome::OutOfReach) {
            EXPECT_EQ(value, 3.0f);
            EXPECT_TRUE(s.answer);
        } else {
            EXPECT_NEAR(value, c.units, 1e-4f);
            EXPECT_FALSE(s.answer);
            EXPECT_TRUE(s.again);
        }
    }
}

TEST_F(IkReach, SocketReachesInsideItsCone)
{
    // The effector lies on the socket's Z axis with its aim axis along that Z.
    const std::string onAxis = R"(socket "joint" {Position 1 2 3} {Limits 60}
        {Bone "effector" {Position 0 0 3} {Orientation 0 0 1  0 1 0  -1 0 0}})";
    // Off the axis: its aim ray keeps at least 2 units from the joint.
    const std::string offAxis = R"(socket "joint" {Limits 60}
        {Bone "effector" {Position 2 0 0} {Orientation 0 0 1  0 1 0  -1 0 0}})";
    struct Case
    {
        const char* what;
        const std::string& rig;
        int mode;
        Vector3 target;
        Outcome outcome;
        Vector3 clamped;
    } cases[] = {
        {"aim inside the cone", onAxis, 0, {1, 1, 2}, Outcome::Reached, {}},
        {"aim across the cone", onAxis, 0, {1, 0, 0}, Outcome::Clamped, {std::sin(60 * kDegree), 0, 0.5f}},
        // Straight down has no side to lean to: a fixed one is taken, no NaN.
        {"aim straight down", onAxis, 0, {0, 0, -1}, Outcome::Clamped, {std::sin(60 * kDegree), 0, 0.5f}},
        {"point inside the cone", onAxis, 1, {2, 3, 4}, Outcome::Reached, {}},
        {"point below the joint", onAxis, 1, {0, 0, -4}, Outcome::Clamped, {std::sin(60 * kDegree), 0, 0.5f}},
        {"ray through a point", onAxis, 2, {1, 2, 3}, Outcome::Reached, {}},
        {"ray that cannot come that near", offAxis, 2, {0.5f, 0.5f, 0}, Outcome::OutOfReach, {}},
    };
    const Vector3 start = Vector3(0.1f, 0.2f, std::sqrt(1 - 0.05f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Solved s = Solve(c.rig, c.mode, c.target, [](eBone& b) {
            static_cast<eSocketBone&>(b).SetDirection(Vector3(0.1f, 0.2f, std::sqrt(1 - 0.05f)));
        });
        const Vector3 value = static_cast<eSocketBone*>(s.joint)->GetValue();
        EXPECT_TRUE(IsFinite(s.effector->GetWorldMatrix()));
        switch (c.outcome) {
        case Outcome::Reached:
            if (c.mode == 0)
                EXPECT_LT(AngleBetween(s.aim, c.target), 1e-4f);
            else if (c.mode == 1)
                EXPECT_LT(AngleBetween(s.origin, c.target), 1e-4f);
            else
                EXPECT_LT(DistanceFromRay(c.target, s.origin, s.aim), 1e-4f);
            EXPECT_FALSE(s.answer);
            EXPECT_TRUE(s.again);
            break;
        case Outcome::Clamped:
            EXPECT_NEAR(value.x, c.clamped.x, 1e-5f);
            EXPECT_NEAR(value.y, c.clamped.y, 1e-5f);
            EXPECT_NEAR(value.z, c.clamped.z, 1e-5f);
            EXPECT_LT(AngleBetween(s.aim, value), 1e-4f);
            EXPECT_FALSE(s.answer);
            EXPECT_TRUE(s.again);
            break;
        case Outcome::OutOfReach:
            EXPECT_NEAR(value.x, start.x, 1e-6f);
            EXPECT_NEAR(value.y, start.y, 1e-6f);
            EXPECT_TRUE(s.answer);
            break;
        }
    }
}

TEST_F(IkReach, PlanarSocketAimsWithinThePlaneOfItsAxes)
{
    // The effector stands 2 units up the joint's Z with a horizontal aim
    // axis: the plane of the solve is the joint's XZ plane.
    const std::string joint = R"(planarsocket "joint" {Position 1 2 3} {Limits 90}
        {Bone "effector" {Position 0 0 2}})";
    struct Case
    {
        const char* what;
        int mode;
        Vector3 target;
        Outcome outcome;
        Vector3 inPlane; // where the aim ray must pass
    } cases[] = {
        {"ray through a point in the plane", 2, {5, 0, 3}, Outcome::Reached, {5, 0, 3}},
        {"ray through a point off the plane", 2, {3, 4, 3}, Outcome::Reached, {3, 0, 3}},
        {"ray below its circle", 2, {1, 0, 1}, Outcome::OutOfReach, {}},
        {"aim along a direction", 0, {1, 0, 1}, Outcome::Reached, {}},
        {"point", 1, {1, 1, 1}, Outcome::Reached, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Solved s = Solve(joint, c.mode, c.target);
        const Vector3 value = static_cast<eSocketBone*>(s.joint)->GetValue();
        if (c.outcome == Outcome::OutOfReach) {
            EXPECT_TRUE(Vector3::Equals(value, Vector3::UnitZ));
            EXPECT_TRUE(s.answer);
            continue;
        }
        if (c.mode == 2) {
            EXPECT_LT(DistanceFromRay(c.inPlane, s.origin, s.aim), 1e-4f);
            EXPECT_NEAR(value.y, 0.0f, 1e-6f);
        } else if (c.mode == 0) {
            EXPECT_LT(AngleBetween(s.aim, c.target), 1e-4f);
        } else {
            EXPECT_LT(AngleBetween(s.origin, c.target), 1e-4f);
        }
        EXPECT_FALSE(s.answer);
        EXPECT_TRUE(s.again);
    }
}

TEST_F(IkReach, NoTargetMakesABoneMatrixNotANumber)
{
    const char* const joints[] = {
        R"(revolute "joint" {Bone "effector" {Position 0 2 0}})",
        R"(prizmatic "joint" {Bone "effector" {Position 0 2 0}})",
        R"(socket "joint" {Limits 170} {Bone "effector" {Position 0 0 3} {Orientation 0 0 1  0 1 0  -1 0 0}})",
        R"(planarsocket "joint" {Limits 170} {Bone "effector" {Position 0 0 2}})",
        // Effectors at the joint itself and aim axes along the joint's Z.
        R"(socket "joint" {Limits 45} {Bone "effector" {Orientation 0 0 1  0 1 0  -1 0 0}})",
        R"(planarsocket "joint" {Limits 45} {Bone "effector" {Orientation 0 0 1  0 1 0  -1 0 0}})",
        R"(planarsocket "joint" {Limits 45} {Bone "effector" {Orientation 0 0 -1  0 1 0  1 0 0}})",
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-10.0f, 10.0f);
    std::vector<Vector3> targets = {{0, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, 2}, {0, 0, -2}, {1e-20f, 0, -1}};
    for (int i = 0; i < 40; ++i)
        targets.emplace_back(any(random), any(random), any(random));
    for (const char* joint : joints)
        for (int mode = 0; mode < 3; ++mode)
            for (const Vector3& target : targets) {
                const Solved s = Solve(joint, mode, target);
                ASSERT_TRUE(IsFinite(s.effector->GetWorldMatrix()))
                    << joint << " mode " << mode << " at " << target.x << " " << target.y << " " << target.z;
            }
}

TEST_F(IkBones, KeywordsSetSpeedsAndLimitsInTheirUnits)
{
    eRefPtr<eBone> root = Load(R"({bone
      {Bone revolute "turn" {Speed2 90} {Limits 30 -30}}
      {Bone revolute "quick" {Speed 2}}
      {Bone revolute "free" {Limits 30 -30} {Limits}}
      {Bone revolute "backwards" {Speed2 -45}}
      {Bone prizmatic "slide" {Speed2 0.5} {Limits -1 2}}
      {Bone socket "cone" {Limits 45}}
      {Bone planarsocket "plane"}
      {Bone wild "plain"}
    })");
    eRevoluteBone* turn = Find<eRevoluteBone>(root.Get(), "turn");
    EXPECT_NEAR(turn->GetSpeed(), 90.0f, 1e-3f);
    EXPECT_NEAR(turn->GetRawSpeed(), 90 * kDegree / 1000, 1e-9f);
    float a = 0, b = 0;
    turn->GetLimits(a, b);
    EXPECT_NEAR(a, -30.0f, 1e-4f);
    EXPECT_NEAR(b, 30.0f, 1e-4f);
    EXPECT_TRUE(turn->HasLimits());
    // "Speed" is per 20 ms quant for every kind: 2 / 1000 x 50 per millisecond.
    EXPECT_FLOAT_EQ(Find<eRevoluteBone>(root.Get(), "quick")->GetRawSpeed(), 0.1f);
    EXPECT_FALSE(Find<eRevoluteBone>(root.Get(), "free")->HasLimits());
    // A negative speed would run away from its target: the sign goes.
    EXPECT_NEAR(Find<eRevoluteBone>(root.Get(), "backwards")->GetSpeed(), 45.0f, 1e-3f);
    ePrizmaticBone* slide = Find<ePrizmaticBone>(root.Get(), "slide");
    EXPECT_FLOAT_EQ(slide->GetRawSpeed(), 0.01f);
    EXPECT_FLOAT_EQ(slide->GetLimitValues().minimum, -20.0f);
    EXPECT_FLOAT_EQ(slide->GetLimitValues().maximum, 40.0f);
    slide->GetLimits(a, b);
    EXPECT_FLOAT_EQ(b, 2.0f);
    eSocketBone* cone = Find<eSocketBone>(root.Get(), "cone");
    EXPECT_NEAR(cone->GetLimitValues(), 45 * kDegree, 1e-6f);
    EXPECT_TRUE(cone->HasLimits());
    EXPECT_NE(dynamic_cast<ePlanarSocketBone*>(root->FindBone(eTag("plane"))), nullptr);
    EXPECT_EQ(dynamic_cast<eParametricBone*>(root->FindBone(eTag("plain"))), nullptr);
    // Defaults: 0.25 m/s, 30 degrees per second; IK bones carry the IK flag.
    EXPECT_FLOAT_EQ(ePrizmaticBone().GetRawSpeed(), 0.005f);
    EXPECT_NEAR(eSocketBone().GetSpeed(), 30.0f, 1e-3f);
    EXPECT_TRUE(eRevoluteBone().IsIkBone());

    EXPECT_FATAL(Load(R"({bone {Bone revolute "gun" {Speed 0}}})"), "Zero speed in ik-bone \"gun\"");
    EXPECT_FATAL(Load(R"({bone {Bone socket "eye" {Speed2 0.00001}}})"), "Zero speed in ik-bone \"eye\"");
    // Bone keywords still reach the bone below the IK keywords.
    eRefPtr<eBone> mixed = Load(R"({bone revolute "top" {Position 1 2 3} {Terminator} {Bone "child"}})");
    EXPECT_TRUE(mixed->IsTerminator());
    EXPECT_EQ(mixed->GetChildren().size(), 1u);
}

TEST_F(IkBones, RevoluteLimitsTakeTheNearerLimitRoundTheCircle)
{
    eRevoluteBone limited;
    limited.SetLimits(-30, 30);
    struct Case
    {
        float asked, expected; // degrees
    } cases[] = {{170, 30}, {-170, -30}, {180, -30}, {10, 10}, {-30, -30}, {400, 30}, {-200, 30}};
    for (const Case& c : cases) {
        float value = c.asked * kDegree;
        limited.Constrain(value);
        EXPECT_NEAR(value, c.expected * kDegree, 1e-5f) << c.asked;
    }
    // Without limits the wanted angle is the turn nearest the current one.
    eRevoluteBone free;
    free.SetValue(170 * kDegree);
    float value = -170 * kDegree;
    free.Constrain(value);
    EXPECT_NEAR(value, 190 * kDegree, 1e-5f);
}

TEST_F(IkBones, RevoluteSteppingGoesTheShortWayRound)
{
    eRevoluteBone bone; // 30 degrees per second: 0.6 degrees per quant
    bone.SetValue(170 * kDegree);
    int quants = 0;
    bool crossed = false;
    while (std::fabs(bone.GetValue() - (-170 * kDegree)) > 1e-5f && quants < 100) {
        bone.StepToward(-170 * kDegree);
        EXPECT_GE(std::fabs(bone.GetValue()), 170 * kDegree - 1e-5f);
        crossed = crossed || bone.GetValue() < 0.0f;
        ++quants;
    }
    EXPECT_TRUE(crossed);
    EXPECT_EQ(quants, 34); // 20 degrees at 0.6 a quant
    EXPECT_NEAR(bone.GetValue(), -170 * kDegree, 1e-5f);
    EXPECT_EQ(bone.TimeToStepTarget(), 0);
    // Arriving across 180 degrees: the step target one turn away is the same angle.
    eRevoluteBone across;
    across.SetValue(179.9f * kDegree);
    across.StepToward(-179.9f * kDegree);
    EXPECT_NEAR(across.GetValue(), -179.9f * kDegree, 1e-5f);
    EXPECT_EQ(across.TimeToStepTarget(), 0);
}

TEST_F(IkBones, OneParameterBonesStepAtTheirSpeed)
{
    ePrizmaticBone slide; // 0.25 m/s: 0.1 units a quant
    slide.StepToward(1.0f);
    EXPECT_FLOAT_EQ(slide.GetValue(), 0.1f);
    EXPECT_EQ(slide.GetStepTarget(), 1.0f);
    EXPECT_NEAR(slide.TimeToStepTarget(), 180, 1); // 0.9 units at 0.005 a millisecond
    for (int i = 0; i < 10; ++i)
        slide.StepToward(1.0f);
    EXPECT_EQ(slide.GetValue(), 1.0f);
    EXPECT_EQ(slide.TimeToStepTarget(), 0);
    // A step target beyond the limits is the limit.
    slide.SetLimits(0, 0.06f); // 1.2 units
    slide.StepToward(10.0f);
    EXPECT_FLOAT_EQ(slide.GetStepTarget(), 1.2f);
    EXPECT_FLOAT_EQ(slide.GetValue(), 1.1f);
    slide.StepToward(10.0f);
    slide.StepToward(10.0f);
    EXPECT_FLOAT_EQ(slide.GetValue(), 1.2f);
    // Back to rest at once, and the time back to a saved value.
    slide.SaveValue();
    slide.GoToRest(true);
    EXPECT_EQ(slide.GetValue(), 0.0f);
    EXPECT_NEAR(slide.TimeToSaved(), 240, 1);
    slide.RestoreValue();
    EXPECT_FLOAT_EQ(slide.GetValue(), 1.2f);
    EXPECT_FALSE(slide.IsValueSaved());
}

TEST_F(IkBones, TimesCountTheWayTheBoneSteps)
{
    // Within limits of -170 and 170 degrees a revolute bone at 160 goes to
    // -160 the long way, through 0: 320 degrees at 0.6 a quant.
    eRevoluteBone limited;
    limited.SetLimits(-170, 170);
    limited.SetValue(160 * kDegree);
    limited.StepToward(-160 * kDegree);
    EXPECT_LT(limited.GetValue(), 160 * kDegree);
    const int32_t time = limited.TimeToStepTarget();
    EXPECT_NEAR(time, 319.4f / 30.0f * 1000.0f, 2.0f);
    int quants = 0;
    while (limited.GetValue() != limited.GetStepTarget() && quants < 1000) {
        limited.StepToward(-160 * kDegree);
        ++quants;
    }
    EXPECT_EQ(quants, (time + 19) / 20);
    limited.SaveValue();
    limited.SetValue(160 * kDegree);
    EXPECT_NEAR(limited.TimeToSaved(), 320.0f / 30.0f * 1000.0f, 2.0f);

    // One quant's step from the target is one whole quant, at any speed.
    struct Case
    {
        const char* what;
        eSingleParameterIkBone* bone;
        float speed; // in the kind's text unit per second
    } cases[] = {
        {"prizmatic at 0.25 m/s", new ePrizmaticBone(), 0.25f},
        {"prizmatic at 2 m/s", new ePrizmaticBone(), 2.0f},
        {"revolute at 45 degrees a second", new eRevoluteBone(), 45.0f},
        {"revolute at 90 degrees a second", new eRevoluteBone(), 90.0f},
        {"revolute at 10 degrees a second", new eRevoluteBone(), 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eRefPtr<eBone> owner = eRefPtr<eBone>::Adopt(c.bone);
        c.bone->SetSpeed(c.speed);
        const float step = 20.0f * c.bone->GetRawSpeed();
        c.bone->StepToward(2.0f * step);
        EXPECT_EQ(c.bone->GetValue(), step);
        EXPECT_EQ(c.bone->TimeToStepTarget(), 20);
    }
}

TEST_F(IkBones, SocketsArriveAfterLongSlowTurns)
{
    // Hundreds of quants of turning must not wear the direction's length
    // down until the angle to the target no longer reads below one step.
    for (float speed : {5.0f, 10.0f, 12.5f, 30.0f}) {
        for (int i = 0; i < 24; ++i) {
            SCOPED_TRACE(testing::Message() << speed << " degrees a second, target " << i);
            eSocketBone socket;
            socket.SetLimits(180, 0);
            socket.SetSpeed(speed);
            socket.SetDirection(Vector3(0.48f, -0.64f, 0.6f));
            const float turn = 15.0f * kDegree * float(i);
            const Vector3 target(std::cos(turn) * 0.6f, std::sin(turn) * 0.6f, -0.8f);
            int quants = 0;
            const int enough = int(AngleBetween(socket.GetValue(), target) / (20.0f * socket.GetRawSpeed())) + 2;
            do {
                socket.StepToward(target);
                ++quants;
            } while (!Vector3::Equals(socket.GetValue(), socket.GetStepTarget()) && quants < 10 * enough);
            EXPECT_LE(quants, enough);
            EXPECT_NEAR(socket.GetValue().Length(), 1.0f, 1e-6f);
            EXPECT_EQ(socket.TimeToStepTarget(), 0);
        }
    }
}

TEST_F(IkBones, SocketsTurnByTheirSpeedAboutTheShortestAxis)
{
    eSocketBone socket;
    socket.SetLimits(180, 0);
    const float step = 0.6f * kDegree;
    socket.StepToward(Vector3(1, 0, 0));
    EXPECT_NEAR(AngleBetween(socket.GetValue(), Vector3::UnitZ), step, 1e-5f);
    EXPECT_NEAR(socket.GetValue().y, 0.0f, 1e-6f);
    EXPECT_GT(socket.GetValue().x, 0.0f);
    EXPECT_NEAR(socket.TimeToStepTarget(), 2980, 1); // 89.4 degrees at 0.03 a millisecond
    // Straight back: the turn needs an axis across the current direction.
    eSocketBone opposite;
    opposite.SetLimits(180, 0);
    opposite.StepToward(Vector3(0, 0, -1));
    EXPECT_TRUE(std::isfinite(opposite.GetValue().x) && std::isfinite(opposite.GetValue().z));
    EXPECT_NEAR(AngleBetween(opposite.GetValue(), Vector3::UnitZ), step, 1e-5f);
    // Close enough: the last step lands on the target.
    eSocketBone near;
    near.SetLimits(90, 0);
    const Vector3 target(std::sin(0.3f * kDegree), 0, std::cos(0.3f * kDegree));
    near.StepToward(target);
    EXPECT_TRUE(Vector3::Equals(near.GetValue(), near.GetStepTarget()));
    EXPECT_EQ(near.TimeToStepTarget(), 0);
}

TEST_F(IkBones, SocketConstraintKeepsDirectionsInsideTheCone)
{
    eSocketBone held; // no numeric "Limits": a cone of 0
    Vector3 v(1, 0, 0);
    held.Constrain(v);
    EXPECT_TRUE(Vector3::Equals(v, Vector3::UnitZ));
    eSocketBone cone;
    cone.SetLimits(45, 0);
    struct Case
    {
        Vector3 asked, expected;
    } cases[] = {
        {{1, 0, 0}, {std::sin(45 * kDegree), 0, std::cos(45 * kDegree)}},
        {{0, 3, 0}, {0, std::sin(45 * kDegree), std::cos(45 * kDegree)}},
        {{0.1f, 0, 1}, {0.1f / std::sqrt(1.01f), 0, 1 / std::sqrt(1.01f)}},
        {{0, 0, -1}, {std::sin(45 * kDegree), 0, std::cos(45 * kDegree)}},
        {{0, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Vector3 value = c.asked;
        cone.Constrain(value);
        EXPECT_NEAR(value.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(value.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(value.z, c.expected.z, 1e-6f);
    }
}

TEST_F(IkBones, ADisabledBoneDoesNotReach)
{
    eRefPtr<eBone> root = Load(R"({bone {Bone revolute "joint" {Bone "effector" {Position 0 2 0}}}})");
    eRevoluteBone* joint = Find<eRevoluteBone>(root.Get(), "joint");
    joint->SetValue(0.25f);
    joint->SetEnabled(false);
    eIkRequest request{Vector3(1, 1, 0), eIkRequest::ModeDirection};
    EXPECT_TRUE(joint->Reach(Matrix34::Identity, request));
    EXPECT_EQ(joint->GetValue(), 0.25f);
    EXPECT_FALSE(joint->IsSolutionPending());
    // An unknown request mode is a data fault.
    joint->SetEnabled(true);
    request.mode = 7;
    EXPECT_FATAL(joint->Reach(Matrix34::Identity, request), "undefined IK mode");
}

TEST_F(IkBones, CopiesKeepValuesAndLimitsButNoClaim)
{
    eRefPtr<eBone> root = Load(R"({bone {Bone revolute "turn" {Speed2 90} {Limits -30 30}}
      {Bone socket "eye" {Limits 40}}})");
    eRevoluteBone* turn = Find<eRevoluteBone>(root.Get(), "turn");
    turn->SetValue(0.3f);
    turn->StepToward(0.5f);
    int token = 0;
    turn->SetClaim(reinterpret_cast<const Actor::Weapon::eAimer*>(&token), 4);
    Find<eSocketBone>(root.Get(), "eye")->SetDirection(Vector3(0.6f, 0, 0.8f));
    eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(root->CreateEmpty());
    copy->CopyFrom(*root, 0);
    eRevoluteBone* turned = Find<eRevoluteBone>(copy.Get(), "turn");
    EXPECT_EQ(turned->GetValue(), turn->GetValue());
    EXPECT_EQ(turned->GetStepTarget(), 0.5f);
    EXPECT_EQ(turned->GetRawSpeed(), turn->GetRawSpeed());
    EXPECT_TRUE(turned->HasLimits());
    EXPECT_EQ(turned->GetLimitValues().maximum, turn->GetLimitValues().maximum);
    EXPECT_EQ(turned->GetController(), nullptr);
    EXPECT_EQ(turned->GetPriority(), eParametricBone::kNoPriority);
    eSocketBone* eye = Find<eSocketBone>(copy.Get(), "eye");
    EXPECT_TRUE(Vector3::Equals(eye->GetValue(), Vector3(0.6f, 0, 0.8f)));
    EXPECT_EQ(eye->GetLimitValues(), Find<eSocketBone>(root.Get(), "eye")->GetLimitValues());
    // A plain bone made a copy of an IK bone stays a plain bone.
    eBone plain;
    plain.CopyFrom(*turn, 0);
    EXPECT_FALSE(plain.IsIkBone());
    EXPECT_EQ(IkChain::AsIkBone(&plain), nullptr);
}

// A copy made between a solve and its apply carries the pending target and
// the saved value, so it applies and restores as its source does; the
// solved value is the solve's own and is left behind (it is made again by
// the next reach before anything reads it).
TEST_F(IkBones, CopiesMadeMidSolveApplyAndRestoreAsTheirSource)
{
    eRefPtr<eBone> root = Load(R"({bone {Bone revolute "turn" {Speed2 90} {Limits -30 30}}})");
    eRevoluteBone* turn = Find<eRevoluteBone>(root.Get(), "turn");
    turn->SetValue(0.1f);
    turn->SaveValue();
    EXPECT_FALSE(turn->Reach(Matrix34::Identity, {Vector3(0.2f, 1.0f, 0.0f), eIkRequest::ModeDirection}));
    eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(root->CreateEmpty());
    copy->CopyFrom(*root, 0);
    eRevoluteBone* turned = Find<eRevoluteBone>(copy.Get(), "turn");
    EXPECT_EQ(turned->GetTargetValue(), turn->GetTargetValue());
    EXPECT_NEAR(turned->GetTargetValue(), 30 * kDegree, 1e-6f);
    EXPECT_EQ(turned->GetSavedValue(), 0.1f);
    EXPECT_TRUE(turned->IsSolutionPending());
    EXPECT_TRUE(turned->IsValueSaved());
    EXPECT_EQ(turned->GetSolvedValue(), 0.0f);
    EXPECT_NE(turn->GetSolvedValue(), 0.0f);
    for (eRevoluteBone* bone : {turn, turned}) {
        bone->RestoreValue();
        bone->ApplySolution(false);
    }
    EXPECT_EQ(turned->GetValue(), turn->GetValue());
    EXPECT_EQ(turned->GetStepTarget(), turn->GetStepTarget());
    EXPECT_EQ(turned->GetFlags(), turn->GetFlags());
    EXPECT_NEAR(turn->GetValue(), 0.1f + 20 * 90 * kDegree / 1000.0f, 1e-6f);
}

TEST_F(IkBones, DebugNamesShowLevelAndValues)
{
    eRefPtr<eBone> root = Load(R"({bone
      {Bone prizmatic "slide" {Limits -1 2}}
      {Bone revolute "turn" {Limits -30.5 45.5}}
      {Bone socket "eye" {Limits 40.5}}})");
    Find<ePrizmaticBone>(root.Get(), "slide")->SetValue(7.5f);
    Find<eRevoluteBone>(root.Get(), "turn")->SetValue(10.9f * kDegree);
    Find<eSocketBone>(root.Get(), "eye")->SetDirection(Vector3(std::sin(20.5f * kDegree), 0, std::cos(20.5f * kDegree)));
    root->FindBone(eTag("turn"))->SetIkLevel(2);
    root->FindBone(eTag("eye"))->SetIkLevel(3);
    EXPECT_EQ(root->FindBone(eTag("slide"))->GetName(), "slide");
    Core::eConsoleVar::Find<int>("v_bonesIk")[0] = 1;
    EXPECT_EQ(root->FindBone(eTag("slide"))->GetName(), "slide +{-100 200 - 37}");
    EXPECT_EQ(root->FindBone(eTag("turn"))->GetName(), "turn ={-30 45 - 10}");
    EXPECT_EQ(root->FindBone(eTag("eye"))->GetName(), "eye x{40 - 20}");
    // Unlimited limits of 1e38 do not overflow the whole numbers.
    ePrizmaticBone free;
    free.SetNameTag(eTag("free"));
    EXPECT_EQ(free.GetName(), "free +{-2147483648 2147483647 - 0}");
    EXPECT_EQ(root->GetName(), "");
}

// The second block's rewrite after a turn must keep the floats just written
// in it, bit for bit (NaN payloads and denormals included), wherever the
// matrix lies: the floats are written here plainly, the way a joint's turn
// writes them, right before the rewrite reads them back.
TEST(IkJointMatrix, SecondBlockRewriteKeepsTheFloatsJustWritten)
{
    const uint32_t patterns[] = {0x3F800000u, 0x7FC01234u, 0xFFC0ABCDu, 0x7F800001u,
                                 0x00000001u, 0x80000000u, 0x7F800000u, 0xC2F6E979u};
    alignas(16) unsigned char buffer[sizeof(Matrix34) + 16];
    for (size_t offset = 0; offset < 16; offset += 4) {
        for (uint32_t bits : patterns) {
            Matrix34& m = *new (buffer + offset) Matrix34();
            m.Y.y = std::bit_cast<float>(bits);
            m.Y.z = std::bit_cast<float>(bits ^ 0x80000000u);
            m.Z.x = std::bit_cast<float>(bits + 1);
            m.Z.y = std::bit_cast<float>(bits ^ 0x00400000u);
            Bone::RejoinSecondBlock(m);
            const uint32_t expected[12] = {0x3F800000u, 0, 0, 0, bits, bits ^ 0x80000000u, bits + 1,
                                           bits ^ 0x00400000u, 0x3F800000u, 0, 0, 0};
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(std::bit_cast<uint32_t>(m.Data()[i]), expected[i])
                    << "offset " << offset << ", pattern " << std::hex << bits << ", float " << std::dec << i;
        }
    }
}

// A revolute bone's world matrix is turned in registers when read: it must
// be its joint-local matrix (the virtual turn) times the parent's world
// matrix, bit for bit, where the joint's value and its local matrix hold
// NaNs of other payloads (of two NaNs each product and sum keeps one, by
// the order of its operands), infinities, zeros of both signs and denormals.
TEST(IkJointMatrix, RevoluteWorldMatrixIsTheJointLocalTimesTheParent)
{
    const uint32_t odd[] = {0x7FC01234u, 0xFFC0ABCDu, 0x7F800001u, 0x7FA00005u, 0x7F800000u,
                            0xFF800000u, 0x00000001u, 0x80000000u, 0x00000000u};
    std::mt19937 random(43);
    const auto pick = [&](float plain) {
        const uint32_t r = uint32_t(random());
        return r % 3 == 0 ? std::bit_cast<float>(odd[(r >> 2) % std::size(odd)]) : plain;
    };
    std::uniform_real_distribution<float> number(-4.0f, 4.0f);
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    eRevoluteBone* joint = new eRevoluteBone();
    joint->SetParent(root.Get());
    int mismatches = 0;
    for (int trial = 0; trial < 4000 && mismatches < 5; ++trial) {
        Matrix34 parent, local;
        for (int i = 0; i < 12; ++i) {
            parent.Data()[i] = trial % 4 == 0 ? pick(number(random)) : number(random);
            local.Data()[i] = pick(number(random));
        }
        root->SetLocalMatrix(parent);
        joint->SetLocalMatrix(local);
        joint->SetValue(pick(number(random)));
        const Matrix34 world = joint->GetWorldMatrix();
        Matrix34 jointLocal, expected;
        joint->GetJointLocalMatrix(jointLocal);
        Matrix34::Multiply(expected, jointLocal, root->GetWorldMatrix());
        for (int i = 0; i < 12; ++i) {
            const uint32_t got = std::bit_cast<uint32_t>(world.Data()[i]);
            const uint32_t want = std::bit_cast<uint32_t>(expected.Data()[i]);
            if (got != want) {
                ++mismatches;
                ADD_FAILURE() << "trial " << trial << ", float " << i << ": " << std::hex << got << " for " << want;
            }
        }
    }
}

namespace {

// A turn and a translation with two NaNs, of the payloads nan gives, in each
// pair of its twelve floats.
template <class NaN> std::vector<Matrix34> FramesWithNaNPairs(const NaN& nan)
{
    Matrix34 frame;
    Matrix34::SetRotationZ(frame, 0.6f);
    frame.T = Vector3(3.0f, -2.0f, 5.0f);
    std::vector<Matrix34> frames;
    for (int i = 0; i < 12; ++i)
        for (int j = i; j < 12; ++j) {
            Matrix34 m = frame;
            m.Data()[i] = nan(i);
            m.Data()[j] = nan(j);
            frames.push_back(m);
        }
    return frames;
}

} // namespace

// The base frame's inverse the solves keep is worked out in lanes: its bits
// must be those of Matrix34::Invert, NaNs included, which shows a product or
// sum whose operands were taken the other way round. Every pair of the
// frame's twelve floats holds two NaNs of payloads of their own, then
// random frames hold odd floats here and there. Where a frame holds a NaN
// or an infinity the bits are compared with those recorded from Invert as
// the release build compiles it: another build (a sanitizer's) may take
// Invert's NaNs the other way round, where the lanes' pinned orders stay.
TEST(IkBaseInverse, GivesTheBitsOfTheMatrixInverse)
{
    const auto nan = [](int i) {
        return std::bit_cast<float>(0x7FC00000u | uint32_t(i + 1) << 8 | (i & 1 ? 0x80000000u : 0u));
    };
    std::vector<Matrix34> frames = FramesWithNaNPairs(nan);
    std::mt19937 random(43);
    const uint32_t odd[] = {0x7FC00123u, 0xFFC00456u, 0x7FA00789u, 0x7F800000u, 0xFF800000u,
                            0x00000001u, 0x80000000u, 0x7E000000u, 0x00000000u};
    std::uniform_real_distribution<float> number(-4.0f, 4.0f);
    for (int trial = 0; trial < 20000; ++trial) {
        Matrix34 m;
        for (int i = 0; i < 12; ++i)
            m.Data()[i] = random() % 7 == 0 ? std::bit_cast<float>(odd[random() % std::size(odd)]) : number(random);
        frames.push_back(m);
    }
    int mismatches = 0;
    uint64_t recorded = 14695981039346656037ull;
    const auto record = [&recorded](uint32_t word) {
        for (int b = 0; b < 4; ++b)
            recorded = (recorded ^ ((word >> (8 * b)) & 0xFFu)) * 1099511628211ull;
    };
    for (size_t f = 0; f < frames.size(); ++f) {
        Matrix34 want = Matrix34::Identity, got = Matrix34::Identity;
        const bool gotten = Bone::IkSteps::InvertRows(got, Matrix34::LoadRows(frames[f]));
        record(gotten);
        for (int i = 0; i < 12; ++i)
            record(std::bit_cast<uint32_t>(got.Data()[i]));
        bool finite = true;
        for (int i = 0; i < 12; ++i)
            finite = finite && std::isfinite(frames[f].Data()[i]);
        if (!finite || mismatches >= 5)
            continue;
        const bool wanted = Matrix34::Invert(want, frames[f]);
        EXPECT_EQ(wanted, gotten) << "frame " << f;
        for (int i = 0; i < 12; ++i) {
            const uint32_t a = std::bit_cast<uint32_t>(got.Data()[i]), b = std::bit_cast<uint32_t>(want.Data()[i]);
            if (a != b) {
                ++mismatches;
                ADD_FAILURE() << "frame " << f << ", float " << i << ": " << std::hex << a << " for " << b;
            }
        }
    }
    EXPECT_EQ(recorded, 0xe8fcc1eb854e7107ull) << std::hex << recorded;
}

// The drive works out only the x and y of the inverse's rows (InvertRowsXY):
// they must be InvertRows' bits, NaN payloads included, and false must come
// where InvertRows gives false, with the rows untouched. Two NaNs of their
// own in every pair of the twelve floats show a translation product or sum
// taken the other way round; frames whose determinant lies at the 0.00001
// threshold show a test of its own; fourth lanes hold NaNs, as the rows of
// a product may.
TEST(IkBaseInverse, TheDrivesXAndYAreThoseOfTheWholeInverse)
{
    const auto nan = [](int i) {
        return std::bit_cast<float>((i & 2 ? 0x7FC00000u : 0x7F800000u) | uint32_t(i + 1) << 8 |
                                    (i & 1 ? 0x80000000u : 0u));
    };
    std::vector<Matrix34> frames = FramesWithNaNPairs(nan);
    // A diagonal scale of determinant k^3 at and beside the threshold.
    for (const uint32_t k : {0x3CB07DC4u, 0x3CB07DC5u, 0x3CB07DC6u, 0x3CB07DC7u, 0xBCB07DC5u, 0xBCB07DC6u}) {
        Matrix34 m;
        const float s = std::bit_cast<float>(k);
        m.X = Vector3(s, 0.0f, 0.0f);
        m.Y = Vector3(0.0f, s, 0.0f);
        m.Z = Vector3(0.0f, 0.0f, s);
        m.T = Vector3(nan(1), 2.0f, nan(6));
        frames.push_back(m);
    }
    std::mt19937 random(17);
    // Axes of zeros, ones and huge floats whose products overflow: an
    // infinite determinant makes its reciprocal 0 and the inverse's
    // infinite terms NaNs, beside finite ones, which meet the translation's
    // NaNs in its products and sums.
    const float axis[] = {0.0f, 1.0f, -1.0f, 1e30f, -1e30f};
    for (int trial = 0; trial < 4000; ++trial) {
        Matrix34 m;
        for (int i = 0; i < 9; ++i)
            m.Data()[i] = axis[random() % std::size(axis)];
        for (int i = 9; i < 12; ++i)
            m.Data()[i] = random() % 2 ? nan(int(random() % 12)) : float(int(random() % 7) - 3);
        frames.push_back(m);
    }
    const uint32_t odd[] = {0x7FC00123u, 0xFFC00456u, 0x7FA00789u, 0xFF900ABCu, 0x7F800000u, 0xFF800000u,
                            0x00000001u, 0x807FFFFFu, 0x80000000u, 0x7E000000u, 0x00000000u};
    std::uniform_real_distribution<float> number(-4.0f, 4.0f);
    for (int trial = 0; trial < 20000; ++trial) {
        Matrix34 m;
        for (int i = 0; i < 12; ++i)
            m.Data()[i] = random() % 5 == 0 ? std::bit_cast<float>(odd[random() % std::size(odd)]) : number(random);
        frames.push_back(m);
    }
    const auto lane = [](__m128 v, int i) {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        return std::bit_cast<uint32_t>(f[i]);
    };
    const __m128 untouched = _mm_castsi128_ps(_mm_set1_epi32(0x7FA5A5A5));
    int mismatches = 0, inverted = 0, refused = 0;
    for (size_t f = 0; f < frames.size() && mismatches < 5; ++f) {
        Matrix34::Rows rows = Matrix34::LoadRows(frames[f]);
        const __m128 w = _mm_set1_ps(nan(int(f % 12)));
        const auto withW = [w](__m128 v) { return _mm_shuffle_ps(v, _mm_unpackhi_ps(v, w), _MM_SHUFFLE(3, 2, 1, 0)); };
        rows = {withW(rows.x), withW(rows.y), withW(rows.z), withW(rows.t)};
        Matrix34 whole = Matrix34::Identity;
        const bool wanted = Bone::IkSteps::InvertRows(whole, rows);
        Matrix34::Rows got{untouched, untouched, untouched, untouched};
        const bool gotten = Bone::IkSteps::InvertRowsXY(got, rows);
        ASSERT_EQ(wanted, gotten) << "frame " << f;
        (gotten ? inverted : refused) += 1;
        const __m128 lanes[] = {got.x, got.y, got.z, got.t};
        const Vector3* axes[] = {&whole.X, &whole.Y, &whole.Z, &whole.T};
        for (int r = 0; r < 4; ++r) {
            const uint32_t want[] = {gotten ? std::bit_cast<uint32_t>(axes[r]->x) : 0x7FA5A5A5u,
                                     gotten ? std::bit_cast<uint32_t>(axes[r]->y) : 0x7FA5A5A5u};
            for (int i = 0; i < 2; ++i)
                if (lane(lanes[r], i) != want[i]) {
                    ++mismatches;
                    ADD_FAILURE() << "frame " << f << ", row " << r << ", lane " << i << ": " << std::hex
                                  << lane(lanes[r], i) << " for " << want[i];
                }
        }
    }
    EXPECT_GT(inverted, 1000);
    EXPECT_GT(refused, 100);
}
