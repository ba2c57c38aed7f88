// The contact solve: the penetration bias a resting contact keeps, seven
// contacts reduced to four, islands that do not touch each other, the
// friction cone (sticking inside it, sliding on its edge), contacts whose
// response is broken (skipped, no NaN reaches a body) and bodies that go
// away after their contacts were recorded.
#include "entity/physics/eRigidBody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <limits>

using Physics::eRigidBody;
using Contact = eRigidBody::Contact;

namespace {

constexpr float kTol = 0.00005f;

struct Solver : ::testing::Test
{
    void SetUp() override { eRigidBody::ClearContacts(); }
    void TearDown() override { eRigidBody::ClearContacts(); }

    static void Body(eRigidBody& body, const Vector3& com, const Vector3& velocity)
    {
        body.SetComPosition(com);
        body.SetVelocity(velocity);
        body.Refresh();
    }
};

} // namespace

TEST_F(Solver, FrictionlessLandingKeepsOnlyThePenetrationBias)
{
    eRigidBody body;
    Body(body, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -0.2f});
    const float depth = 3.0f;
    eRigidBody::AddContact(Contact(&body, nullptr, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, depth, 0.0f, 0.0f));
    EXPECT_TRUE(body.UsesEulerNext());
    eRigidBody::SolveContacts(20.0f);
    EXPECT_NEAR(body.Velocity().z, depth / 120.0f + kTol, 1e-7f);
    EXPECT_EQ(body.AngularVelocity(), Vector3());
    EXPECT_TRUE(eRigidBody::Contacts().empty());
}

TEST_F(Solver, RestitutionReturnsPartOfTheApproachSpeed)
{
    eRigidBody body;
    Body(body, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -0.2f});
    eRigidBody::AddContact(Contact(&body, nullptr, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 0.5f));
    eRigidBody::SolveContacts(20.0f);
    // (1 + e) v_n < -tol leaves with -e v_n + tol.
    EXPECT_NEAR(body.Velocity().z, 0.1f + kTol, 1e-6f);
}

TEST_F(Solver, SeparatingContactsGetNoImpulse)
{
    eRigidBody body;
    Body(body, {0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.01f});
    eRigidBody::AddContact(Contact(&body, nullptr, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.0f, 1.0f, 0.0f));
    eRigidBody::SolveContacts(20.0f);
    EXPECT_EQ(body.Velocity(), Vector3(0.0f, 0.0f, 0.01f));
}

TEST_F(Solver, SevenContactsReduceToTheDeepestAndTheFarthestSpread)
{
    eRigidBody body;
    eRigidBody other;
    // A record before the reducer's start is not the reducer's business.
    eRigidBody::AddContact(Contact(&other, nullptr, {99, 0, 0}, {0, 0, 1}, 50.0f, 0.0f, 0.0f));
    eRigidBody::ContactReducer reducer(4);
    const struct
    {
        float x, depth;
    } points[] = {{0, 1}, {10, 3}, {20, 1}, {30, 0.5f}, {40, 2}, {5, 0}, {35, 0}};
    for (const auto& p : points)
        eRigidBody::AddContact(Contact(&body, nullptr, {p.x, 0, 0}, {0, 0, 1}, p.depth, 0.0f, 0.0f));
    reducer.Reduce();
    const auto& list = eRigidBody::Contacts();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].point.x, 99.0f);
    // Deepest (10); then the largest smallest distance plus depth: 40 (30 + 2);
    // then 20 and 0 tie at 11 and the earlier in the list wins; then 0.
    const float expected[] = {10, 40, 20, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list[1 + i].point.x, expected[i]) << i;
}

TEST_F(Solver, FourOrFewerContactsAreKeptAsTheyCame)
{
    eRigidBody body;
    eRigidBody::ContactReducer reducer(4);
    for (float x : {3.0f, 1.0f, 2.0f})
        eRigidBody::AddContact(Contact(&body, nullptr, {x, 0, 0}, {0, 0, 1}, x, 0.0f, 0.0f));
    reducer.Reduce();
    ASSERT_EQ(eRigidBody::Contacts().size(), 3u);
    EXPECT_EQ(eRigidBody::Contacts()[0].point.x, 3.0f);
    EXPECT_EQ(eRigidBody::Contacts()[2].point.x, 2.0f);
}

TEST_F(Solver, BodiesThatShareNothingAreSolvedApart)
{
    // Solving two separate bodies together gives exactly what each gets alone.
    const auto setup = [](eRigidBody& a, eRigidBody& b) {
        Body(a, {0, 0, 10}, {0.01f, 0.0f, -0.1f});
        Body(b, {100, 0, 10}, {0.0f, -0.02f, -0.3f});
    };
    const auto contactsOf = [](eRigidBody& body, float x) {
        eRigidBody::AddContact(Contact(&body, nullptr, {x - 5, 0, 0}, {0, 0, 1}, 1.0f, 0.6f, 0.1f));
        eRigidBody::AddContact(Contact(&body, nullptr, {x + 5, 2, 0}, {0, 0, 1}, 2.0f, 0.6f, 0.1f));
    };
    eRigidBody a, b;
    setup(a, b);
    contactsOf(a, 0);
    contactsOf(b, 100);
    eRigidBody::SolveContacts(20.0f);

    eRigidBody a1, b1;
    setup(a1, b1);
    contactsOf(a1, 0);
    eRigidBody::SolveContacts(20.0f);
    contactsOf(b1, 100);
    eRigidBody::SolveContacts(20.0f);

    EXPECT_EQ(a.Velocity(), a1.Velocity());
    EXPECT_EQ(a.AngularVelocity(), a1.AngularVelocity());
    EXPECT_EQ(b.Velocity(), b1.Velocity());
    EXPECT_EQ(b.AngularVelocity(), b1.AngularVelocity());
}

TEST_F(Solver, AStackIsOneIslandThroughItsMiddleBody)
{
    // Ground - lower - upper: the upper box's push reaches the ground contact
    // through the shared lower body, so the lower body ends up not sinking.
    eRigidBody lower, upper;
    lower.SetGravity({});
    upper.SetGravity({});
    Body(lower, {0, 0, 10}, {0, 0, 0});
    Body(upper, {0, 0, 30}, {0, 0, -0.1f});
    eRigidBody::AddContact(Contact(&upper, &lower, {0, 0, 20}, {0, 0, 1}, 0.0f, 0.0f, 0.0f));
    eRigidBody::AddContact(Contact(&lower, nullptr, {0, 0, 0}, {0, 0, 1}, 0.0f, 0.0f, 0.0f));
    eRigidBody::SolveContacts(20.0f);
    EXPECT_GE(lower.Velocity().z, -kTol);
    // Eight impulses (4 x 2 contacts) leave the pair a small remainder of
    // its approach, a sixteenth or so.
    EXPECT_GT(upper.Velocity().z - lower.Velocity().z, -0.1f / 12.0f);
    EXPECT_LT(upper.Velocity().z - lower.Velocity().z, 0.0f);
    EXPECT_LT(upper.Velocity().z, 0.0f); // the momentum went into both
}

TEST_F(Solver, FrictionConeSticksInsideAndSlidesOnItsEdge)
{
    struct Case
    {
        float slide;
        bool sticks;
    };
    const Case cases[] = {{0.001f, true}, {0.004f, true}, {0.1f, false}, {0.5f, false}};
    const float mu = 0.5f;
    for (const Case& c : cases) {
        eRigidBody body;
        body.SetGravity({});
        Body(body, {0, 0, 0}, {c.slide, 0.0f, -0.01f});
        // The point at the centre of mass: no turning, so K is diagonal 1/m.
        eRigidBody::AddContact(Contact(&body, nullptr, {0, 0, 0}, {0, 0, 1}, 0.0f, mu, 0.0f));
        eRigidBody::SolveContacts(20.0f);
        const float pushN = (body.Velocity().z + 0.01f) * body.GetMass();
        const float pushT = (c.slide - body.Velocity().x) * body.GetMass();
        EXPECT_NEAR(pushN, (0.01f + kTol) * body.GetMass(), 1e-6f) << c.slide;
        if (c.sticks) {
            EXPECT_NEAR(body.Velocity().x, 0.0f, 1e-7f) << c.slide;
            EXPECT_LE(pushT, mu * pushN * 1.0001f);
        } else {
            EXPECT_NEAR(pushT, mu * pushN, 1e-6f) << c.slide;
            EXPECT_GT(body.Velocity().x, 0.0f);
        }
        EXPECT_NEAR(body.Velocity().y, 0.0f, 1e-7f);
    }
}

TEST_F(Solver, ABodyOnASlopeWithEnoughFrictionStopsSliding)
{
    eRigidBody body;
    Body(body, {0, 0, 10}, {0.01f, 0.0f, -0.01f});
    const float a = 0.3f;
    const Vector3 normal(-std::sin(a), 0.0f, std::cos(a));
    eRigidBody::AddContact(Contact(&body, nullptr, {0, 0, 0}, normal, 0.0f, 1.0f, 0.0f));
    eRigidBody::SolveContacts(20.0f);
    // The contact point's velocity along both tangents is gone (gravity's
    // half step is part of what friction holds back).
    Vector3 t1, t2;
    Physics::TangentBasis(normal, t1, t2);
    const Vector3 u = body.PointVelocity({0, 0, 0}) + body.GetGravity() * 10.0f;
    EXPECT_NEAR(Vector3::Dot(u, t1), 0.0f, 1e-6f);
    EXPECT_NEAR(Vector3::Dot(u, t2), 0.0f, 1e-6f);
}

TEST_F(Solver, AContactWithABrokenResponseIsSkipped)
{
    // A lever too long for a float makes K00 infinite, a NaN normal makes it
    // NaN: that contact gets no impulse, the island's other contact is still
    // solved, and no NaN reaches the body.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        Vector3 point, normal;
    } broken[] = {{{1e30f, 0, 10}, {0, 0, 1}}, {{0, 0, 0}, {nan, 0, 1}}};
    for (const auto& b : broken) {
        eRigidBody body;
        Body(body, {0, 0, 10}, {0.0f, 0.0f, -0.1f});
        eRigidBody::AddContact(Contact(&body, nullptr, b.point, b.normal, 1.0f, 0.5f, 0.0f));
        eRigidBody::AddContact(Contact(&body, nullptr, {0, 0, 10}, {0, 0, 1}, 0.0f, 0.0f, 0.0f));
        eRigidBody::SolveContacts(20.0f);
        EXPECT_NEAR(body.Velocity().z, kTol, 1e-7f);
        EXPECT_EQ(body.Velocity().x, 0.0f);
        EXPECT_EQ(body.AngularVelocity(), Vector3());
    }
}

TEST_F(Solver, ADegenerateNormalGetsNoImpulseAndLeavesNoNaN)
{
    // A zero-length normal from coinciding witness points: the contact gets
    // no impulse and nothing becomes NaN.
    eRigidBody body;
    Body(body, {0, 0, 10}, {0.0f, 0.0f, -0.1f});
    eRigidBody::AddContact(Contact(&body, nullptr, {0, 0, 10}, {0, 0, 0}, 1.0f, 0.5f, 0.0f));
    eRigidBody::SolveContacts(20.0f);
    EXPECT_TRUE(std::isfinite(body.Velocity().x) && std::isfinite(body.Velocity().z));
    EXPECT_TRUE(std::isfinite(body.AngularVelocity().y));
}

TEST_F(Solver, ABodyThatWentAwayLeavesNoContact)
{
    eRigidBody kept, gone;
    Body(kept, {0, 0, 10}, {0, 0, -0.1f});
    Body(gone, {0, 0, 30}, {0, 0, -0.5f});
    eRigidBody::ContactReducer reducer(4);
    eRigidBody::AddContact(Contact(&gone, &kept, {0, 0, 20}, {0, 0, 1}, 1.0f, 0.0f, 0.0f));
    for (float x : {-5.0f, 5.0f, 0.0f, 3.0f, -3.0f})
        eRigidBody::AddContact(Contact(&kept, nullptr, {x, 0, 0}, {0, 0, 1}, 0.0f, 0.0f, 0.0f));
    eRigidBody::AddContact(Contact(&gone, nullptr, {0, 0, 25}, {0, 0, 1}, 1.0f, 0.0f, 0.0f));
    eRigidBody::RemoveContactsOf(&gone);
    for (const Contact& c : eRigidBody::Contacts())
        EXPECT_FALSE(c.Names(&gone));
    // The removed records do not take the reducer's slots.
    reducer.Reduce();
    ASSERT_EQ(eRigidBody::Contacts().size(), 4u);
    for (const Contact& c : eRigidBody::Contacts())
        EXPECT_EQ(c.bodyA, &kept);
    eRigidBody::SolveContacts(20.0f);
    EXPECT_GE(kept.Velocity().z, -kTol * 1.01f);
    EXPECT_EQ(gone.Velocity(), Vector3(0, 0, -0.5f));
}

TEST_F(Solver, ADegenerateContactDoesNotStarveTheRestOfItsIsland)
{
    // A zero or non-finite normal can change no velocity: chosen again and
    // again it would use up the island's impulses, and the real contact
    // under the body would never be treated.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vector3 normals[] = {{0, 0, 0}, {nan, 0, 0}, {inf, 0, 0}, {1e-30f, 0, 0}};
    for (const Vector3& bad : normals) {
        eRigidBody::ClearContacts();
        eRigidBody body;
        Body(body, {0, 0, 10}, {0.0f, 0.0f, -0.2f});
        eRigidBody::AddContact(Contact(&body, nullptr, {0, 0, 10}, bad, 100.0f, 0.5f, 0.0f));
        eRigidBody::AddContact(Contact(&body, nullptr, {0, 0, 0}, {0, 0, 1}, 0.0f, 0.0f, 0.0f));
        eRigidBody::SolveContacts(20.0f);
        EXPECT_NEAR(body.Velocity().z, kTol, 1e-6f) << bad.x;
        EXPECT_TRUE(std::isfinite(body.AngularVelocity().x) && std::isfinite(body.AngularVelocity().y));
    }
    // A body touching itself: no impulse changes its velocity either.
    {
        eRigidBody::ClearContacts();
        eRigidBody body;
        Body(body, {0, 0, 10}, {0.0f, 0.0f, -0.2f});
        eRigidBody::AddContact(Contact(&body, &body, {0, 0, 10}, {1, 0, 0}, 100.0f, 0.5f, 0.0f));
        eRigidBody::AddContact(Contact(&body, nullptr, {0, 0, 0}, {0, 0, 1}, 0.0f, 0.0f, 0.0f));
        eRigidBody::SolveContacts(20.0f);
        EXPECT_NEAR(body.Velocity().z, kTol, 1e-6f) << "self";
    }
    // A normal only off unit length is the unit one.
    eRigidBody::ClearContacts();
    eRigidBody body;
    Body(body, {0, 0, 10}, {0.0f, 0.0f, -0.2f});
    eRigidBody::AddContact(Contact(&body, nullptr, {0, 0, 0}, {0, 0, 2}, 3.0f, 0.0f, 0.0f));
    eRigidBody::SolveContacts(20.0f);
    EXPECT_NEAR(body.Velocity().z, 3.0f / 120.0f + kTol, 1e-6f);
}

TEST_F(Solver, ContactsAtOnePointReduceWithoutNaN)
{
    // Seven records at the same point: the spread term is zero for all, so
    // the deepest and then the deepest of the rest are kept.
    eRigidBody body;
    Body(body, {0, 0, 10}, {});
    eRigidBody::ContactReducer reducer(4);
    const float depths[] = {1, 5, 2, 7, 3, 6, 4};
    for (float d : depths)
        eRigidBody::AddContact(Contact(&body, nullptr, {1, 2, 0}, {0, 0, 1}, d, 0.0f, 0.0f));
    reducer.Reduce();
    ASSERT_EQ(eRigidBody::Contacts().size(), 4u);
    const float kept[] = {7, 6, 5, 4};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(eRigidBody::Contacts()[i].depth, kept[i]) << i;
}

TEST_F(Solver, AStackSettlingOnTheGroundNeverGainsEnergy)
{
    // Three 1 m boxes, dropped 2 units each onto the ground and each other;
    // corners below the face under them are the contacts, four kept a box,
    // as the simulators do. Kinetic plus potential energy never grows above
    // what the stack started with, and it comes to rest stacked.
    constexpr int kBoxes = 3;
    constexpr float kHalf = 10.0f;
    eRigidBody boxes[kBoxes];
    for (int i = 0; i < kBoxes; ++i) {
        boxes[i].SetMass(Physics::BoxInertia(20.0f, 20.0f, 20.0f, 20.0f), 20.0f);
        Body(boxes[i], {0.0f, 0.0f, kHalf + 2.0f + float(i) * (2.0f * kHalf + 2.0f)}, {});
    }
    const auto energy = [&] {
        float e = 0.0f;
        for (eRigidBody& b : boxes) {
            const Vector3 w = b.AngularVelocity();
            const Matrix3& r = b.GetRotation();
            const Vector3 local(Vector3::Dot(r.X, w), Vector3::Dot(r.Y, w), Vector3::Dot(r.Z, w));
            const Vector3& toi = b.GetInertia();
            e += 0.5f * b.GetMass() * b.Velocity().LengthSq() +
                 0.5f * (toi.x * local.x * local.x + toi.y * local.y * local.y + toi.z * local.z * local.z) +
                 b.GetMass() * eRigidBody::kGravity * b.ComPosition().z;
        }
        return e;
    };
    const float start = energy();
    float highest = start;
    for (int quant = 0; quant < 600; ++quant) {
        for (int i = 0; i < kBoxes; ++i) {
            eRigidBody& b = boxes[i];
            eRigidBody* below = i > 0 ? &boxes[i - 1] : nullptr;
            const float face = below ? below->ComPosition().z + kHalf : 0.0f;
            const Matrix3& r = b.GetRotation();
            eRigidBody::ContactReducer reducer(4);
            for (int c = 0; c < 8; ++c) {
                const Vector3 corner = b.ComPosition() + r.X * ((c & 1) ? kHalf : -kHalf) +
                                       r.Y * ((c & 2) ? kHalf : -kHalf) + r.Z * ((c & 4) ? kHalf : -kHalf);
                if (corner.z < face)
                    eRigidBody::AddContact(Contact(&b, below, corner, {0, 0, 1}, face - corner.z, 0.6f, 0.0f));
            }
            reducer.Reduce();
        }
        if (!eRigidBody::Contacts().empty())
            eRigidBody::SolveContacts(20.0f);
        for (eRigidBody& b : boxes)
            b.Step(20.0f);
        const float now = energy();
        highest = std::max(highest, now);
        ASSERT_LE(now, start + 1e-4f * std::fabs(start)) << "quant " << quant;
    }
    for (int i = 0; i < kBoxes; ++i) {
        EXPECT_NEAR(boxes[i].ComPosition().z, kHalf + float(i) * 2.0f * kHalf, 1.0f) << i;
        EXPECT_LT(boxes[i].Velocity().Length(), 0.001f) << i;
        EXPECT_GT(boxes[i].GetRotation().Z.z, 0.999f) << i;
    }
}

namespace {

// A 40 kg crate (16.8 x 16.6 x 14) over flat ground at z = 0: its corners
// below the ground are the contacts, four kept, as the body simulator makes
// them; then the solve and the step.
struct eDroppedCrate
{
    static constexpr float kX = 8.4f, kY = 8.3f, kZ = 7.0f;
    eRigidBody body;
    float friction, restitution;

    eDroppedCrate(float height, float tiltX, float tiltY, float mu, float e) : friction(mu), restitution(e)
    {
        body.SetMass(Physics::BoxInertia(40.0f, 2 * kX, 2 * kY, 2 * kZ), 40.0f);
        body.SetRestWeights({kX, kY, kZ});
        body.SetComPositionAwake({0.0f, 0.0f, kZ + height});
        body.RotateAboutWorldAxis(tiltX, 0);
        body.RotateAboutWorldAxis(tiltY, 1);
        body.Refresh();
    }
    // One quant; the number of contacts it had.
    size_t Quant()
    {
        const Matrix3& r = body.GetRotation();
        eRigidBody::ContactReducer reducer(4);
        for (int i = 0; i < 8; ++i) {
            const Vector3 corner = body.ComPosition() + r.X * ((i & 1) ? kX : -kX) + r.Y * ((i & 2) ? kY : -kY) +
                                   r.Z * ((i & 4) ? kZ : -kZ);
            if (corner.z < 0.0f)
                eRigidBody::AddContact(Contact(&body, nullptr, corner, {0, 0, 1}, -corner.z, friction, restitution));
        }
        reducer.Reduce();
        const size_t n = eRigidBody::Contacts().size();
        if (n)
            eRigidBody::SolveContacts(20.0f);
        body.Step(20.0f);
        return n;
    }
    float Energy()
    {
        const Vector3 w = body.AngularVelocity();
        const Matrix3& r = body.GetRotation();
        const Vector3 local(Vector3::Dot(r.X, w), Vector3::Dot(r.Y, w), Vector3::Dot(r.Z, w));
        const Vector3& toi = body.GetInertia();
        return 0.5f * body.GetMass() * body.Velocity().LengthSq() +
               0.5f * (toi.x * local.x * local.x + toi.y * local.y * local.y + toi.z * local.z * local.z) +
               body.GetMass() * eRigidBody::kGravity * body.ComPosition().z;
    }
};

} // namespace

// Four corners meeting the ground at once, with friction and restitution:
// the bounce is e times each corner's approach speed when the solve began,
// so the speed one corner's impulse adds at the diagonal one (through the
// turn it gives the box) is not bounced back as well, and the box leaves
// straight up without a turn.
TEST_F(Solver, AFlatLandingOnFourCornersLeavesWithoutATurn)
{
    eDroppedCrate crate(0.0f, 0.0f, 0.0f, 1.0f, 0.3f);
    crate.body.SetVelocity({0.0f, 0.0f, -0.18f});
    crate.body.MoveCom({0.0f, 0.0f, -3.0f}, false);
    crate.body.Refresh();
    const Matrix3& r = crate.body.GetRotation();
    for (int i = 0; i < 4; ++i) {
        const Vector3 corner = crate.body.ComPosition() + r.X * ((i & 1) ? crate.kX : -crate.kX) +
                               r.Y * ((i & 2) ? crate.kY : -crate.kY) - r.Z * crate.kZ;
        eRigidBody::AddContact(Contact(&crate.body, nullptr, corner, {0, 0, 1}, 3.0f, 1.0f, 0.3f));
    }
    eRigidBody::SolveContacts(20.0f);
    EXPECT_LT(crate.body.AngularVelocity().Length(), 1e-5f);
    EXPECT_LT(std::hypot(crate.body.Velocity().x, crate.body.Velocity().y), 1e-4f);
    // It leaves at e times its approach plus the tolerance: the penetration
    // bias (3 / 120 on top of e times the biased approach) would throw it
    // out faster than its bounce, and a bounce that fast is what it may keep.
    EXPECT_NEAR(crate.body.Velocity().z, 0.3f * 0.18f + kTol, 1e-4f);
}

// Dropped flat from 6 m, with the materials' default friction and bounce,
// a crate lands flat; dropped on a corner it tumbles, loses energy on the
// way and comes to rest lying on a face.
TEST_F(Solver, ACrateDroppedFlatLandsFlatAndOneDroppedOnACornerTumblesOntoAFace)
{
    struct eCase
    {
        const char* what;
        float tiltX, tiltY;
        bool flat;
    };
    const eCase cases[] = {
        {"flat", 0.0f, 0.0f, true},
        {"on a corner", 0.6f, 0.5f, false},
        {"on an edge", 0.5f, 0.0f, false},
    };
    for (const eCase& c : cases) {
        eRigidBody::ClearContacts();
        eDroppedCrate crate(120.0f, c.tiltX, c.tiltY, 1.0f, 0.3f);
        const float start = crate.Energy();
        float before = start;
        int quants = 0, touching = 0;
        for (; quants < 1500 && !(quants > 10 && crate.body.IsAtRest()); ++quants) {
            touching += crate.Quant() > 0;
            const float now = crate.Energy();
            // Free fall keeps it (to rounding); contacts only take it out,
            // but for the penetration bias lifting a corner out of the ground.
            ASSERT_LE(now, before + 0.02f) << c.what << " quant " << quants;
            before = std::min(now, before);
        }
        ASSERT_TRUE(crate.body.IsAtRest()) << c.what;
        EXPECT_GT(touching, 0) << c.what;
        const Matrix3& r = crate.body.GetRotation();
        // Some axis stands up: it lies on a face, not on an edge.
        const float standing = std::max({std::fabs(r.X.z), std::fabs(r.Y.z), std::fabs(r.Z.z)});
        EXPECT_GT(standing, 0.999f) << c.what;
        if (c.flat) {
            EXPECT_GT(r.Z.z, 0.999f) << c.what;
            EXPECT_LT(std::hypot(crate.body.ComPosition().x, crate.body.ComPosition().y), 0.5f) << c.what;
        }
        // Its centre at the height of the face it lies on, into the ground
        // by the penetration the bias holds at most.
        const float half = std::fabs(r.X.z) > 0.9f ? crate.kX : std::fabs(r.Y.z) > 0.9f ? crate.kY : crate.kZ;
        EXPECT_NEAR(crate.body.ComPosition().z, half, 1.0f) << c.what;
        EXPECT_LT(crate.Energy(), start) << c.what;
    }
}

// A crate driven deep into the ground in one quant: the penetration bias
// lifts it out, but the speed it leaves the ground with is no more than
// restitution returns of the speed it came in with (or, with little of that,
// the speed that just lifts it out of its depth). It is never thrown out.
TEST_F(Solver, ACrateDrivenIntoTheGroundLeavesNoFasterThanItsBounce)
{
    struct eCase
    {
        float speed, restitution;
    };
    const eCase cases[] = {{5.0f, 0.0f}, {5.0f, 0.2f}, {2.0f, 0.5f}, {0.3f, 0.3f}};
    for (const eCase& c : cases) {
        eRigidBody::ClearContacts();
        // Its bottom 40.5 above the ground: the first quant takes it deep below.
        eDroppedCrate crate(40.5f, 0.0f, 0.0f, 1.0f, c.restitution);
        crate.body.SetVelocity({0.0f, 0.0f, -c.speed});
        crate.body.Refresh();
        float approach = 0.0f, deepest = 0.0f, leaving = -1.0f;
        bool touched = false;
        for (int quant = 0; quant < 400 && leaving < 0.0f; ++quant) {
            const float before = crate.body.Velocity().z;
            const bool touching = crate.Quant() > 0;
            if (touching && !touched)
                approach = -before;
            touched = touched || touching;
            const float bottom = crate.body.ComPosition().z - crate.kZ;
            deepest = std::min(deepest, bottom);
            if (touched && bottom > 0.0f)
                leaving = crate.body.Velocity().z;
        }
        ASSERT_GT(approach, c.speed * 0.9f) << c.speed;
        if (c.speed > 1.0f) {
            EXPECT_LT(deepest, -20.0f) << c.speed << " it went deep";
        }
        // Once out, it bounces at most with e times the approach (and the
        // tolerance and the rounding of the steps).
        if (leaving >= 0.0f) {
            EXPECT_LE(leaving, c.restitution * approach + 0.002f) << c.speed << " e " << c.restitution;
        }
    }
}

// With restitution near 1 and above a dropped box never bounces higher than
// it fell: the bias that lifts it out of the ground adds nothing to the
// restitution's bounce.
TEST_F(Solver, ABouncyBoxNeverBouncesHigherThanItFell)
{
    for (const float e : {0.85f, 0.95f, 1.0f}) {
        for (const float drop : {10.0f, 120.0f, 400.0f}) {
            eRigidBody::ClearContacts();
            eDroppedCrate crate(drop, 0.0f, 0.0f, 0.0f, e);
            crate.body.SetDamping(0.0f, 0.0f);
            // Down, up, and until it touches again.
            int landings = 0;
            bool touching = false;
            float highest = -1e30f;
            for (int quant = 0; quant < 1500 && landings < 2; ++quant) {
                const bool now = crate.Quant() > 0;
                landings += now && !touching;
                touching = now;
                if (landings == 1)
                    highest = std::max(highest, crate.body.ComPosition().z - crate.kZ);
            }
            ASSERT_EQ(landings, 2) << "e " << e << " from " << drop;
            EXPECT_LE(highest, drop) << "e " << e << " from " << drop;
            EXPECT_GT(highest, drop * e * e * 0.9f) << "e " << e << " from " << drop << ": it bounced";
        }
    }
}

// Tilted a little, a bouncy box lands on one corner first: that corner's
// bounce sets it turning, and the turn makes the other corners bounce off
// harder still. Whatever the turn, it never rises higher than it fell.
TEST_F(Solver, ATiltedBouncyBoxNeverBouncesHigherThanItFell)
{
    uint32_t seed = 777u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (const float e : {0.85f, 0.95f, 1.0f}) {
        for (int drop = 0; drop < 40; ++drop) {
            const float height = 5.0f + next() * 400.0f;
            const float tiltX = (next() - 0.5f) * 0.1f, tiltY = (next() - 0.5f) * 0.1f;
            const float mu = next() < 0.3f ? 0.0f : next() * 1.5f;
            eRigidBody::ClearContacts();
            eDroppedCrate crate(height, tiltX, tiltY, mu, e);
            crate.body.SetDamping(0.0f, 0.0f);
            const float start = crate.body.ComPosition().z;
            // Down, up, and until it touches again.
            int landings = 0;
            bool touching = false;
            float highest = -1e30f;
            for (int quant = 0; quant < 3000 && landings < 2; ++quant) {
                const bool now = crate.Quant() > 0;
                landings += now && !touching;
                touching = now;
                if (landings == 1)
                    highest = std::max(highest, crate.body.ComPosition().z);
            }
            ASSERT_GE(landings, 1) << "e " << e << " drop " << drop;
            // The solver's tolerance on each bounce, and no more.
            EXPECT_LE(highest, start + 0.5f) << "e " << e << " drop " << drop << " from " << height << " tilt "
                                             << tiltX << " " << tiltY << " mu " << mu;
        }
    }
}

// The islands are found through each body's contacts, not by scanning the
// whole list for each island contact: on a random web of contacts every
// velocity comes out as the plain walk gives it (first contact, then each
// island contact's scan of the rest from the last to the first, a taken
// contact replaced by the last).
TEST_F(Solver, IslandsComeOutInTheOrderOfThePlainWalk)
{
    constexpr int kBodies = 40, kContacts = 300;
    std::vector<eRigidBody> fast(kBodies), plain(kBodies);
    uint32_t seed = 12345u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < kBodies; ++i) {
        const Vector3 com(next() * 100.0f, next() * 100.0f, next() * 20.0f);
        const Vector3 v(next() * 0.2f - 0.1f, next() * 0.2f - 0.1f, -next() * 0.2f);
        Body(fast[size_t(i)], com, v);
        Body(plain[size_t(i)], com, v);
    }
    std::vector<Contact> reference;
    for (int k = 0; k < kContacts; ++k) {
        // Few bodies a contact, so there are several islands; some against
        // the world, some of a body with itself.
        const int a = int(next() * kBodies) % kBodies;
        const int pick = int(next() * (kBodies + 8));
        const int b = pick >= kBodies ? -1 : (next() < 0.7f ? (a + pick % 3) % kBodies : pick);
        Vector3 normal(next() - 0.5f, next() - 0.5f, next() + 0.2f);
        normal = normal * (1.0f / normal.Length());
        const Vector3 point(next() * 100.0f, next() * 100.0f, next() * 20.0f);
        const float depth = next() * 2.0f, mu = next() < 0.3f ? 0.0f : next() * 1.5f, e = next() * 0.4f;
        eRigidBody::AddContact(Contact(&fast[size_t(a)], b < 0 ? nullptr : &fast[size_t(b)], point, normal, depth, mu, e));
        reference.push_back(Contact(&plain[size_t(a)], b < 0 ? nullptr : &plain[size_t(b)], point, normal, depth, mu, e));
    }
    // A body that went away leaves removed records in the list.
    eRigidBody::RemoveContactsOf(&fast[7]);
    for (Contact& c : reference)
        if (c.Names(&plain[7]))
            c.bodyA = c.bodyB = nullptr;
    eRigidBody::SolveContacts(20.0f);
    // The plain walk, solving each island as it is found.
    std::vector<Contact> island;
    while (!reference.empty()) {
        island.clear();
        island.push_back(reference.front());
        reference.front() = reference.back();
        reference.pop_back();
        for (size_t w = 0; w < island.size(); ++w)
            for (size_t j = reference.size(); j-- > 0;) {
                const Contact& c = island[w];
                if (c.Names(reference[j].bodyA) || c.Names(reference[j].bodyB)) {
                    island.push_back(reference[j]);
                    reference[j] = reference.back();
                    reference.pop_back();
                }
            }
        island.erase(std::remove_if(island.begin(), island.end(), [](const Contact& c) { return c.IsRemoved(); }),
                     island.end());
        if (!island.empty())
            eRigidBody::SolveIsland(island, 120.0f, 20.0f, kTol);
    }
    int moved = 0;
    for (int i = 0; i < kBodies; ++i) {
        EXPECT_EQ(fast[size_t(i)].Velocity(), plain[size_t(i)].Velocity()) << i;
        EXPECT_EQ(fast[size_t(i)].AngularVelocity(), plain[size_t(i)].AngularVelocity()) << i;
        moved += fast[size_t(i)].AngularVelocity() != Vector3();
    }
    EXPECT_GT(moved, kBodies / 2) << "the contacts did something";
    EXPECT_TRUE(eRigidBody::Contacts().empty());
}
