// The rigid body against closed forms: free fall, the damped terminal speed,
// the speed clamp, the two-check rest rule and its step-length factor, the
// mass checks (triangle rule, mass not positive), the step guard that undoes
// an invalid step (and a state that came in invalid), and the entity
// transform through the centre-of-mass offset.
#include "entity/physics/eRigidBody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using Physics::eRigidBody;

namespace {

struct RecordingBody : eRigidBody
{
    std::vector<std::string> errors;
    void ReportError(const char* message) override { errors.emplace_back(message); }
};

constexpr float G = eRigidBody::kGravity;

} // namespace

TEST(RigidBody, FallsFromRestAlongTheParabolaWithoutDamping)
{
    eRigidBody body;
    body.SetDamping(0.0f, 0.0f);
    body.SetComPosition({5.0f, 7.0f, 1000.0f});
    const Quaternion start = body.GetOrientation();
    for (int n = 1; n <= 50; ++n) {
        body.Step(20.0f);
        const float t = 20.0f * float(n);
        EXPECT_NEAR(body.ComPosition().z, 1000.0f - G * t * t / 2.0f, 0.002f) << "step " << n;
        EXPECT_NEAR(body.Velocity().z, -G * t, 1e-6f);
    }
    EXPECT_EQ(body.ComPosition().x, 5.0f);
    EXPECT_EQ(body.ComPosition().y, 7.0f);
    // No angular velocity: the orientation is kept bit for bit.
    EXPECT_EQ(body.GetOrientation().w, start.w);
    EXPECT_EQ(body.GetOrientation().x, start.x);
    EXPECT_EQ(body.GetOrientation().y, start.y);
    EXPECT_EQ(body.GetOrientation().z, start.z);
}

TEST(RigidBody, DampedFallApproachesTerminalSpeedAndNeverPassesIt)
{
    eRigidBody body;
    const float terminal = 2000.0f * G; // 0.3924
    float previous = 0.0f;
    for (int n = 0; n < 3000; ++n) {
        body.Step(20.0f);
        const float speed = body.Velocity().Length();
        ASSERT_LE(speed, terminal) << "step " << n;
        ASSERT_GE(speed, previous);
        previous = speed;
    }
    EXPECT_NEAR(previous, 0.3924f, 0.0005f);
}

TEST(RigidBody, UndampedFallIsHeldAtTheSpeedLimit)
{
    eRigidBody body;
    body.SetDamping(-1.0f, 0.0f);
    float top = 0.0f;
    for (int n = 0; n < 2000; ++n) {
        body.Step(20.0f);
        top = std::max(top, body.Velocity().Length());
    }
    EXPECT_GE(top, 5.0f);
    EXPECT_LE(top, 5.0f + G * 20.0f * 1.0001f);
}

TEST(RigidBody, AngularSpeedIsHeldToAQuarterTurnPerStep)
{
    eRigidBody body;
    body.SetGravity({});
    body.SetDamping(0.0f, 0.0f);
    body.SetMass({1.0f, 1.0f, 1.0f}, 1.0f);
    body.SetAngularVelocity({0.0f, 0.0f, 1.0f});
    body.Step(20.0f);
    EXPECT_NEAR(body.AngularVelocity().Length(), 1.5707964f / 20.0f, 1e-6f);
}

TEST(RigidBody, RestNeedsTwoPassingChecksOneStepApart)
{
    eRigidBody body;
    body.SetGravity({});
    body.SetEntityTransform(Matrix34::Identity);
    ASSERT_FALSE(body.IsAtRest());
    // 30 steps bring the timer to 600: no check yet.
    for (int n = 0; n < 30; ++n)
        body.Step(20.0f);
    EXPECT_FALSE(body.IsRestCheckArmed());
    body.Step(20.0f); // 620: the first check passes and arms
    EXPECT_TRUE(body.IsRestCheckArmed());
    EXPECT_FALSE(body.IsAtRest());
    body.Step(20.0f); // checked at once and confirmed
    EXPECT_TRUE(body.IsAtRest());
    EXPECT_FALSE(body.IsRestCheckArmed());
}

TEST(RigidBody, RestToleranceGrowsWithLongStepsOnly)
{
    // A body drifting at a constant speed moves speed * 600 or so between two
    // periodic checks; the tolerance is max(1, h / 20).
    struct Case
    {
        float h, speed;
        bool rest;
    };
    const Case cases[] = {
        {20.0f, 0.0015f, true},  // 0.93 by the first check < 1
        {20.0f, 0.0018f, false}, // 1.1
        {40.0f, 0.003f, true},   // 1.9 < 2
        {40.0f, 0.0036f, false}, // 2.3
        {10.0f, 0.0015f, true},  // 0.92 < 1
        {10.0f, 0.0018f, false}, // 1.1: 10 ms steps keep the tolerance at 1
    };
    for (const Case& c : cases) {
        eRigidBody body;
        body.SetGravity({});
        body.SetDamping(0.0f, 0.0f);
        body.SetEntityTransform(Matrix34::Identity);
        body.SetVelocity({c.speed, 0.0f, 0.0f});
        bool everAtRest = false;
        for (int n = 0; n < int(2000.0f / c.h); ++n) {
            body.Step(c.h);
            everAtRest = everAtRest || body.IsAtRest();
        }
        EXPECT_EQ(everAtRest, c.rest) << "h " << c.h << " speed " << c.speed;
    }
}

TEST(RigidBody, MassPropertiesFollowTheTriangleRuleAndNeedAPositiveMass)
{
    struct Case
    {
        Vector3 toi;
        float mass;
        bool accepted;
        const char* message;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{1, 1, 2}, 3.0f, true, ""},
        {{2, 1, 1}, 3.0f, true, ""},
        {{1, 1, 2.5f}, 3.0f, false, "TOI_body does not follow the triangle rule: TOI_body[0]+TOI_body[1]>TOI_body[2] (and cyclically)"},
        {{2.5f, 1, 1}, 3.0f, false, "TOI_body does not follow the triangle rule: TOI_body[0]+TOI_body[1]>TOI_body[2] (and cyclically)"},
        {{1, -1, 1}, 3.0f, false, "TOI_body cannot be negative."},
        {{1, nan, 1}, 3.0f, false, "TOI_body cannot be negative."},
        {{1, 1, 1}, 0.0f, false, "mass must be positive and finite."},
        {{1, 1, 1}, -2.0f, false, "mass must be positive and finite."},
        {{1, 1, 1}, nan, false, "mass must be positive and finite."},
        {{1, 1, 1}, inf, false, "mass must be positive and finite."},
    };
    for (const Case& c : cases) {
        RecordingBody body;
        const Vector3 before = body.GetInertia();
        EXPECT_EQ(body.SetMass(c.toi, c.mass), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(body.GetMass(), c.mass);
            EXPECT_TRUE(body.errors.empty());
        } else {
            EXPECT_EQ(body.GetMass(), 20.0f);
            EXPECT_EQ(body.GetInertia(), before);
            ASSERT_EQ(body.errors.size(), 1u);
            EXPECT_EQ(body.errors[0], c.message);
        }
    }
}

// Point masses in a plane: the moment about its normal is the sum of the
// other two, which float rounding can leave a last bit above them. Such a
// set follows the rule; one clearly outside it still does not.
TEST(RigidBody, CoplanarMomentsFollowTheTriangleRuleDespiteRounding)
{
    uint32_t seed = 2024u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    int refused = 0;
    for (int set = 0; set < 2000; ++set) {
        const int points = 2 + int(next() * 30.0f);
        const int flat = set % 3;
        const float scale = 0.01f + next() * 100.0f;
        Vector3 moments;
        for (int i = 0; i < points; ++i) {
            float r[3] = {(next() - 0.5f) * scale, (next() - 0.5f) * scale, (next() - 0.5f) * scale};
            r[flat] = 0.0f;
            const Vector3 p(r[0], r[1], r[2]);
            moments += Vector3(p.y * p.y + p.z * p.z, p.x * p.x + p.z * p.z, p.x * p.x + p.y * p.y) * (next() + 0.1f);
        }
        RecordingBody body;
        refused += !body.SetMass(moments * (7.0f / 3.0f), 7.0f);
    }
    EXPECT_EQ(refused, 0);
    RecordingBody body;
    EXPECT_FALSE(body.SetMass({1.0f, 1.0f, 2.001f}, 1.0f));
    EXPECT_FALSE(body.SetMass({2.001f, 1.0f, 1.0f}, 1.0f));
    // Moments whose sum overflows: the allowance stays finite.
    EXPECT_FALSE(body.SetMass({3.4e38f, 1e38f, 1.0f}, 1.0f));
    EXPECT_FALSE(body.SetMass({1.0f, 2e38f, 3.3e38f}, 1.0f));
    EXPECT_TRUE(body.SetMass({3e38f, 3e38f, 3e38f}, 1.0f));
}

TEST(RigidBody, ConstructedWithTheDefaultBox)
{
    eRigidBody body;
    EXPECT_EQ(body.GetMass(), 20.0f);
    EXPECT_NEAR(body.GetInertia().x, 6041.6667f, 0.01f);
    EXPECT_NEAR(body.GetInertia().y, 11541.667f, 0.01f);
    EXPECT_NEAR(body.GetInertia().z, 10833.333f, 0.01f);
    EXPECT_EQ(body.GetLinearDamping(), 2000.0f);
    EXPECT_EQ(body.GetGravity(), Vector3(0.0f, 0.0f, -G));
}

TEST(RigidBody, StepGuardUndoesAStepThatProducedInvalidNumbers)
{
    eRigidBody body;
    body.SetComPosition({1.0f, 2.0f, 3.0f});
    body.SetVelocity({0.01f, 0.0f, 0.0f});
    body.AddImpulse({0.2f, 0.0f, 0.0f}, false); // +0.01 per ms on 20 kg
    body.AddStepForce({std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, false);
    body.Step(20.0f);
    EXPECT_EQ(body.ComPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(body.Velocity().x, 0.02f, 1e-7f);
    EXPECT_TRUE(std::isfinite(body.AngularVelocity().x));
}

TEST(RigidBody, StepGuardDropsVelocitiesThatCameInInvalid)
{
    // What the solver or a caller wrote before the step is the guard's saved
    // state: restoring it must not keep the NaN alive.
    eRigidBody body;
    body.SetComPosition({0.0f, 0.0f, 50.0f});
    body.SetVelocity({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
    body.Step(20.0f);
    EXPECT_EQ(body.Velocity(), Vector3());
    EXPECT_EQ(body.ComPosition(), Vector3(0.0f, 0.0f, 50.0f));
    body.Step(20.0f);
    EXPECT_TRUE(std::isfinite(body.Velocity().z));
    EXPECT_LT(body.ComPosition().z, 50.0f);
}

// What the guard restores is finite in every part: an impulse whose velocity
// overflows is not applied again, and a position or turn that is no number
// goes back to the last finite one, so the body still comes to rest.
TEST(RigidBody, StepGuardRestoresOnlyFiniteStates)
{
    struct Case
    {
        const char* what;
        void (*spoil)(eRigidBody& body);
    };
    const Case cases[] = {
        {"an impulse that overflows", [](eRigidBody& b) { b.AddImpulse({1e36f, 0.0f, 0.0f}, false); }},
        {"an angular impulse that overflows", [](eRigidBody& b) { b.AddAngularImpulse({1e36f, 0.0f, 0.0f}, false); }},
        {"a position of NaN", [](eRigidBody& b) { b.SetComPosition({std::numeric_limits<float>::quiet_NaN(), 0.0f, 5.0f}); }},
        {"an infinite position", [](eRigidBody& b) { b.SetComPosition({0.0f, std::numeric_limits<float>::infinity(), 5.0f}); }},
        {"a turn of NaN", [](eRigidBody& b) { b.SetOrientation(Quaternion(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f)); }},
    };
    for (const Case& c : cases) {
        eRigidBody body;
        ASSERT_TRUE(body.SetMass(Physics::BoxInertia(1e-3f, 1.0f, 1.0f, 1.0f), 1e-3f));
        body.SetGravity({});
        body.SetComPosition({1.0f, 2.0f, 3.0f});
        body.Step(20.0f);
        c.spoil(body);
        body.Step(20.0f);
        const Quaternion q = body.GetOrientation();
        EXPECT_TRUE(body.Velocity().IsFinite()) << c.what;
        EXPECT_TRUE(body.AngularVelocity().IsFinite()) << c.what;
        EXPECT_TRUE(body.ComPosition().IsFinite()) << c.what;
        EXPECT_TRUE(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << c.what;
        EXPECT_EQ(body.ComPosition(), Vector3(1.0f, 2.0f, 3.0f)) << c.what;
        // Nothing of it is left pending: the next impulse acts alone.
        body.AddImpulse({1e-5f, 0.0f, 0.0f}, false);
        body.Step(20.0f);
        EXPECT_NEAR(body.Velocity().x, 0.01f, 2e-4f) << c.what; // less its damping
        body.SetVelocity({});
        int steps = 0;
        while (!body.IsAtRest() && steps < 200) {
            body.Step(20.0f);
            ++steps;
        }
        EXPECT_TRUE(body.IsAtRest()) << c.what;
    }
}

TEST(RigidBody, FiniteOnlyAngularSetterIgnoresNaN)
{
    eRigidBody body;
    body.SetAngularVelocity({0.1f, 0.0f, 0.0f});
    body.SetAngularVelocity({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
    EXPECT_EQ(body.AngularVelocity(), Vector3(0.1f, 0.0f, 0.0f));
}

TEST(RigidBody, ZeroOrientationBecomesTheIdentity)
{
    eRigidBody body;
    body.SetOrientation(Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    const Matrix3& r = body.GetRotation();
    EXPECT_EQ(r.X, Vector3(1, 0, 0));
    EXPECT_EQ(r.Y, Vector3(0, 1, 0));
    EXPECT_EQ(r.Z, Vector3(0, 0, 1));
}

TEST(RigidBody, EntityTransformRoundTripsThroughTheComOffset)
{
    eRigidBody body;
    Matrix34 placement;
    Matrix34::SetRotationZ(placement, 0.7f);
    placement.T = Vector3(100.0f, -40.0f, 12.0f);
    // The centre of mass 3 units up and 2 forward in the entity's frame.
    body.SetComOffset(placement.TransformPoint({2.0f, 0.0f, 3.0f}), placement);
    EXPECT_NEAR(body.GetComOffset().x, 2.0f, 1e-5f);
    EXPECT_NEAR(body.GetComOffset().z, 3.0f, 1e-5f);
    body.SetEntityTransform(placement);
    const Vector3 com = placement.TransformPoint({2.0f, 0.0f, 3.0f});
    EXPECT_NEAR(body.ComPosition().x, com.x, 1e-4f);
    EXPECT_NEAR(body.ComPosition().y, com.y, 1e-4f);
    EXPECT_NEAR(body.ComPosition().z, com.z, 1e-4f);
    const Matrix34 back = body.GetEntityTransform();
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(back.Data()[i], placement.Data()[i], 1e-4f) << i;
}

TEST(RigidBody, ImpulseAtAPointSpinsAboutTheCentreOfMass)
{
    eRigidBody body;
    body.SetMass({2.0f, 2.0f, 2.0f}, 4.0f);
    body.SetGravity({});
    body.AddImpulseAt({0.0f, 4.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, false);
    body.RefreshGuarded();
    EXPECT_NEAR(body.Velocity().y, 1.0f, 1e-6f);
    // (1, 0, 0) x (0, 4, 0) = (0, 0, 4), over the moment 2.
    EXPECT_NEAR(body.AngularVelocity().z, 2.0f, 1e-6f);
    EXPECT_NEAR(body.PointVelocity({0.0f, 1.0f, 0.0f}).x, -2.0f, 1e-6f);
}

TEST(RigidBody, ItsOwnEntityTransformKeepsTheStateAndOneBitOffIsTakenAsGiven)
{
    eRigidBody body;
    body.SetDamping(0.0f, 0.0f);
    Matrix34 placement;
    Matrix34::SetRotationZ(placement, 0.7f);
    placement.T = Vector3(100.0f, -40.0f, 12.0f);
    body.SetComOffset(placement.TransformPoint({2.0f, 0.5f, 3.0f}), placement);
    body.SetEntityTransform(placement);
    body.SetAngularVelocity({0.001f, 0.002f, -0.0015f});
    for (int n = 0; n < 7; ++n)
        body.Step(20.0f);
    const auto same = [](const eRigidBody::State& a, const eRigidBody::State& b) {
        return a.orientation.w == b.orientation.w && a.orientation.x == b.orientation.x &&
               a.orientation.y == b.orientation.y && a.orientation.z == b.orientation.z && a.com.x == b.com.x &&
               a.com.y == b.com.y && a.com.z == b.com.z;
    };
    const Matrix34 own = body.GetEntityTransform();
    const eRigidBody::State before = body.GetState();
    eRigidBody kept = body;
    kept.SetEntityTransform(own);
    EXPECT_TRUE(same(kept.GetState(), before)) << "its own placement handed back";
    // Each of the twelve numbers a last bit off: the body is placed from the
    // matrix, as one that stood elsewhere would be.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        Matrix34 given = own;
        given.Data()[i] = std::nextafter(given.Data()[i], 1e30f);
        eRigidBody moved = body;
        moved.SetEntityTransform(given);
        eRigidBody reference = body;
        reference.SetComPosition({-500.0f, 0.0f, 0.0f});
        reference.SetEntityTransform(given);
        EXPECT_TRUE(same(moved.GetState(), reference.GetState()));
    }
}

// A body taken up from its state alone (a load) uses the same rotation and
// inertia as the body it came from, whether a refresh was pending there or
// not: its first use does not normalise the turn once more where the
// original's did not, so the transform and the next step agree to the bit.
TEST(RigidBody, ARestoredBodyKeepsItsRefreshPendingOrNotAndStepsAsTheOriginal)
{
    const auto bits = [](const Matrix34& m) {
        std::vector<float> out(m.Data(), m.Data() + 12);
        return out;
    };
    const auto same = [](const eRigidBody::State& a, const eRigidBody::State& b) {
        return a.orientation.w == b.orientation.w && a.orientation.x == b.orientation.x &&
               a.orientation.y == b.orientation.y && a.orientation.z == b.orientation.z && a.com.x == b.com.x &&
               a.com.y == b.com.y && a.com.z == b.com.z && a.velocity.x == b.velocity.x &&
               a.velocity.y == b.velocity.y && a.velocity.z == b.velocity.z &&
               a.angularVelocity.x == b.angularVelocity.x && a.angularVelocity.y == b.angularVelocity.y &&
               a.angularVelocity.z == b.angularVelocity.z;
    };
    // A tumbling body stepped until its turn, normalised by the step, moves
    // by a last bit when normalised once more: the turn the fault shows on.
    eRigidBody original;
    original.SetDamping(0.0f, 0.0f);
    original.SetMass(Physics::BoxInertia(3.0f, 1.0f, 2.0f, 4.0f), 3.0f);
    original.SetAngularVelocity({0.003f, -0.002f, 0.0041f});
    bool found = false;
    for (int n = 0; n < 500 && !found; ++n) {
        original.Step(20.0f);
        const Quaternion q = original.GetOrientation();
        const Quaternion again = q.Normalised();
        found = again.w != q.w || again.x != q.x || again.y != q.y || again.z != q.z;
    }
    ASSERT_TRUE(found) << "no turn that normalising again moves";

    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "a refresh pending" : "no refresh pending");
        eRigidBody unsaved = original;
        if (pending)
            unsaved.SetVelocity(unsaved.Velocity());
        ASSERT_EQ(unsaved.IsRefreshPending(), pending);
        eRigidBody loaded;
        loaded.SetDamping(0.0f, 0.0f);
        loaded.SetMass(unsaved.GetInertia(), unsaved.GetMass());
        loaded.RestoreState(unsaved.GetState());
        loaded.RestoreRefreshPending(unsaved.IsRefreshPending());
        EXPECT_EQ(loaded.IsRefreshPending(), pending);
        EXPECT_EQ(bits(loaded.GetEntityTransform()), bits(unsaved.GetEntityTransform()));
        EXPECT_TRUE(same(loaded.GetState(), unsaved.GetState())) << "after the first use";
        loaded.AddImpulseAt({0.01f, 0.0f, 0.02f}, loaded.GetEntityTransform().TransformPoint({1.0f, 0.5f, 0.0f}),
                            false);
        unsaved.AddImpulseAt({0.01f, 0.0f, 0.02f}, unsaved.GetEntityTransform().TransformPoint({1.0f, 0.5f, 0.0f}),
                             false);
        loaded.Step(20.0f);
        unsaved.Step(20.0f);
        EXPECT_TRUE(same(loaded.GetState(), unsaved.GetState())) << "after one step";
        EXPECT_EQ(bits(loaded.GetEntityTransform()), bits(unsaved.GetEntityTransform()));
    }
}
