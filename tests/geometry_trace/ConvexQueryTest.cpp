// Overlap and contact of placed trace volumes through the collision kit.
#include "geometry/trace/eConvexQueries.h"
#include "geometry/trace/eTraceShapes.h"
#include "platform/collision/eConvexKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using namespace TraceVolume;

namespace {

Matrix34 At(float x, float y, float z)
{
    Matrix34 m;
    Matrix34::Translation(m, {x, y, z});
    return m;
}

} // namespace

TEST(ConvexQuery, SpheresOverlapByDistance)
{
    eSphere a(1), b(1);
    EXPECT_TRUE(Intersect(&a, &b, At(0, 0, 0), At(1.5f, 0, 0)));
    EXPECT_FALSE(Intersect(&a, &b, At(0, 0, 0), At(2.5f, 0, 0)));
    EXPECT_FALSE(Intersect(&a, &b, At(0, 0, 0), At(0, 0, 2.01f)));
    // The tolerances are written before the query.
    ConvexKit::SetTolerances({1, 1, 1});
    EXPECT_TRUE(Intersect(&a, &b, At(0, 0, 0), At(1.5f, 0, 0)));
    EXPECT_FLOAT_EQ(ConvexKit::GetTolerances().absolute, 0.0001f);
    EXPECT_FLOAT_EQ(ConvexKit::GetTolerances().relative, 1.02f);
    ConvexKit::ResetTolerances();
}

TEST(ConvexQuery, ContactOfOverlappingBoxesSeparatesThemAndSwapsWithTheOrder)
{
    eBox a({2, 2, 2}), b({2, 2, 2});
    ContactResult c;
    EXPECT_FALSE(CommonPoint(&a, &b, At(0, 0, 0), At(3, 0, 0), c));
    ASSERT_TRUE(CommonPoint(&a, &b, At(0, 0, 0), At(1.5f, 0.2f, 0.1f), c));
    EXPECT_NEAR(c.direction.x, -1.0f, 0.05f);
    EXPECT_NEAR(c.distance, 0.5f, 0.05f);
    EXPECT_NEAR(c.direction.Length(), 1.0f, 1e-4f);
    // Moving the first volume by the contact vector (and a little more) parts them.
    const Vector3 move = c.direction * (c.distance + 0.01f);
    EXPECT_FALSE(Intersect(&a, &b, At(move.x, move.y, move.z), At(1.5f, 0.2f, 0.1f)));

    ContactResult swapped;
    ASSERT_TRUE(CommonPoint(&b, &a, At(1.5f, 0.2f, 0.1f), At(0, 0, 0), swapped));
    EXPECT_NEAR(swapped.direction.x, 1.0f, 0.05f);
    EXPECT_NEAR(swapped.distance, c.distance, 0.05f);
}

// The debug view keeps the witness points of the last overlap found; a
// query of shapes apart leaves them as they were. Nothing is kept while
// the view is off, and turning it off forgets them.
TEST(ConvexQuery, TheLastPenetrationsWitnessesAreKeptForTheDebugView)
{
    eBox a({2, 2, 2}), b({2, 2, 2});
    ContactResult c;
    KeepCollisionDebugLines(false);
    ASSERT_TRUE(CommonPoint(&a, &b, At(0, 0, 0), At(1.5f, 0.2f, 0.1f), c));
    EXPECT_FALSE(CollisionDebugLines().valid) << "kept while the view is off";
    KeepCollisionDebugLines(true);
    ASSERT_TRUE(CommonPoint(&a, &b, At(0, 0, 0), At(1.5f, 0.2f, 0.1f), c));
    const eCollisionDebugLines kept = CollisionDebugLines();
    ASSERT_TRUE(kept.valid);
    EXPECT_EQ(kept.first, c.point);
    const Vector3 end = c.point + c.direction * c.distance;
    EXPECT_NEAR(Vector3::Distance(kept.second, end), 0.0f, 1e-4f) << "the other shape's witness";
    EXPECT_FALSE(CommonPoint(&a, &b, At(0, 0, 0), At(3, 0, 0), c));
    EXPECT_EQ(CollisionDebugLines().first, kept.first);
    EXPECT_EQ(CollisionDebugLines().second, kept.second);
    KeepCollisionDebugLines(false);
    EXPECT_FALSE(CollisionDebugLines().valid);
}

TEST(ConvexQuery, RotatedVolumesUseTheirPlacement)
{
    // A long thin box along local X, turned onto world Y.
    eBox bar({10, 1, 1});
    eSphere ball(1);
    Matrix34 turned;
    Matrix34::SetRotationZ(turned, 1.5707964f);
    EXPECT_TRUE(Intersect(&bar, &ball, turned, At(0, 5, 0)));
    EXPECT_FALSE(Intersect(&bar, &ball, turned, At(5, 0, 0)));
    eCylinder post(1, 10); // axis along Z
    ContactResult c;
    ASSERT_TRUE(CommonPoint(&post, &ball, At(0, 0, 0), At(1.5f, 0, 3), c));
    EXPECT_NEAR(c.direction.x, -1.0f, 0.05f);
    EXPECT_NEAR(c.distance, 0.5f, 0.05f);
}

namespace {

// A placement turned by the angle about the axis (0 x, 1 y, 2 z).
Matrix34 Turned(int axis, float degrees, const Vector3& at)
{
    const float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    Matrix34 m;
    if (axis == 0)
        m = Matrix34({1, 0, 0}, {0, c, s}, {0, -s, c}, at);
    else if (axis == 1)
        m = Matrix34({c, 0, -s}, {0, 1, 0}, {s, 0, c}, at);
    else
        m = Matrix34({c, s, 0}, {-s, c, 0}, {0, 0, 1}, at);
    return m;
}

} // namespace

// A box resting on another touches along the overlap of their faces: each
// clipped corner inside the lower box is a point, on the upper box, with
// its own depth; an edge on a face gives its two ends; two crossed edges
// give none (the common point stands for them).
TEST(ConvexQuery, BoxOnBoxGivesTheClippedFaceCorners)
{
    eBox crate({16, 16, 14});
    struct eCase
    {
        const char* what;
        Matrix34 upper;
        int points;
        float z, depth; // every point's z (when not below -50) and the largest depth
    };
    const eCase cases[] = {
        {"square on top, 0.5 deep", At(0, 0, 13.5f), 4, 6.5f, 0.5f},
        {"shifted by half a side", At(8, 0, 13.5f), 4, 6.5f, 0.5f},
        {"turned 45 degrees about the vertical", Turned(2, 45, {0, 0, 13.5f}), 8, 6.5f, 0.5f},
        {"tilted 10 degrees", Turned(0, 10, {0, 0, 14.0f}), 2, -100.0f, 1.283f},
        {"standing on an edge", Turned(0, 45, {0, 0, 16.0f}), 2, 16.0f - 7.5f * 1.41421356f, 1.607f},
    };
    for (const eCase& c : cases) {
        ContactResult common;
        ASSERT_TRUE(CommonPoint(&crate, &crate, c.upper, At(0, 0, 0), common)) << c.what;
        Vector3 normal;
        ManifoldPoint points[8];
        const int n = BoxManifold(crate, crate, c.upper, At(0, 0, 0), common.direction, normal, points);
        ASSERT_EQ(n, c.points) << c.what;
        if (n == 0)
            continue;
        // Up, the lower box's top (or the tilted one's face as good as it).
        EXPECT_GT(normal.z, 0.98f) << c.what;
        float deepest = 0.0f;
        for (int i = 0; i < n; ++i) {
            EXPECT_GT(points[i].depth, 0.0f) << c.what;
            deepest = std::max(deepest, points[i].depth);
            // Within the lower box's top face, on the upper box.
            EXPECT_LE(std::fabs(points[i].point.x), 8.001f) << c.what;
            EXPECT_LE(std::fabs(points[i].point.y), 8.001f) << c.what;
            if (c.z > -50.0f) {
                EXPECT_NEAR(points[i].point.z, c.z, 1e-3f) << c.what;
                EXPECT_NEAR(points[i].point.z, 7.0f - points[i].depth, 1e-3f) << c.what;
            }
        }
        EXPECT_NEAR(deepest, c.depth, 0.05f) << c.what;
    }
    // Two edges crossed: no face meets the other.
    {
        ContactResult common;
        const Matrix34 upper = Turned(0, 45, {0, 0, 21.0f}), lower = Turned(1, 45, {0, 0, 0});
        ASSERT_TRUE(CommonPoint(&crate, &crate, upper, lower, common));
        Vector3 normal;
        ManifoldPoint points[8];
        EXPECT_EQ(BoxManifold(crate, crate, upper, lower, common.direction, normal, points), 0);
    }
    // Either order: with the lower box first its face is the reference and
    // the points are brought onto it, the normal pointing down to it.
    ContactResult common;
    ASSERT_TRUE(CommonPoint(&crate, &crate, At(0, 0, 0), At(0, 0, 13.5f), common));
    Vector3 normal;
    ManifoldPoint points[8];
    ASSERT_EQ(BoxManifold(crate, crate, At(0, 0, 0), At(0, 0, 13.5f), common.direction, normal, points), 4);
    EXPECT_NEAR(normal.z, -1.0f, 1e-5f);
    for (const ManifoldPoint& p : points) {
        if (p.depth == 0.0f)
            break;
        EXPECT_NEAR(p.point.z, 7.0f, 1e-3f);
        EXPECT_NEAR(p.depth, 0.5f, 1e-3f);
    }
}

namespace {

// A box as the brute-force reference sees it: unit axes, half sizes, centre.
struct eRefBox
{
    Vector3 axis[3];
    float half[3];
    Vector3 centre;
};

eRefBox RefBox(const Vector3& sizes, const Matrix34& m)
{
    eRefBox b;
    const Vector3 rows[3] = {m.X, m.Y, m.Z};
    const float full[3] = {sizes.x, sizes.y, sizes.z};
    for (int i = 0; i < 3; ++i) {
        const float length = rows[i].Length();
        b.axis[i] = rows[i] * (1.0f / length);
        b.half[i] = 0.5f * full[i] * length;
    }
    b.centre = m.T;
    return b;
}

// How far p lies outside the box (0 inside).
float Outside(const eRefBox& b, const Vector3& p)
{
    float worst = 0.0f;
    for (int i = 0; i < 3; ++i)
        worst = std::max(worst, std::fabs(Vector3::Dot(p - b.centre, b.axis[i])) - b.half[i]);
    return worst;
}

float Radius(const eRefBox& b, const Vector3& n)
{
    float r = 0.0f;
    for (int i = 0; i < 3; ++i)
        r += b.half[i] * std::fabs(Vector3::Dot(b.axis[i], n));
    return r;
}

// The overlap of the two boxes' projections on a unit axis.
float Overlap(const eRefBox& a, const eRefBox& b, const Vector3& n)
{
    return Radius(a, n) + Radius(b, n) - std::fabs(Vector3::Dot(a.centre - b.centre, n));
}

// The separating-axis minimum over the 15 axes: the least push that parts them.
float SatDepth(const eRefBox& a, const eRefBox& b)
{
    float least = 1e30f;
    const auto test = [&](Vector3 n) {
        const float length = n.Length();
        if (length < 1e-4f)
            return;
        least = std::min(least, Overlap(a, b, n * (1.0f / length)));
    };
    for (int i = 0; i < 3; ++i) {
        test(a.axis[i]);
        test(b.axis[i]);
        for (int j = 0; j < 3; ++j)
            test(Vector3::Cross(a.axis[i], b.axis[j]));
    }
    return least;
}

Matrix34 RandomTurn(std::mt19937& random, const Vector3& at, float scale)
{
    std::normal_distribution<float> g(0.0f, 1.0f);
    float q[4] = {g(random), g(random), g(random), g(random)};
    const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& v : q)
        v /= l;
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    const Vector3 X(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y));
    const Vector3 Y(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x));
    const Vector3 Z(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
    return Matrix34(X * scale, Y * scale, Z * scale, at);
}

} // namespace

// Against a brute-force reference on random pairs (turned, scaled by their
// matrices, of unlike sizes, one much larger, deep in each other): every
// point lies in both boxes, and pushing the first box along the normal by
// the deepest point's depth parts them, no further than the least push the
// separating axes give, by more than a little, when the normal is a face's.
TEST(ConvexQuery, BoxManifoldAgreesWithSeparatingAxesOnRandomPairs)
{
    std::mt19937 random(53);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int withPoints = 0, cases = 0, askew = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const int shape = trial % 4;
        Vector3 sizes[2];
        for (Vector3& s : sizes)
            s = {2.0f + 18.0f * unit(random), 2.0f + 18.0f * unit(random), 2.0f + 18.0f * unit(random)};
        if (shape == 1)
            sizes[1] = sizes[1] * 8.0f; // one much larger
        const float scale[2] = {shape == 2 ? 0.5f + unit(random) : 1.0f, 1.0f};
        const Matrix34 second = shape == 3 ? At(0, 0, 0) : RandomTurn(random, {0, 0, 0}, scale[1]);
        // The first somewhere near the second's surface or deep inside.
        const eRefBox rs = RefBox(sizes[1], second);
        const float reach = Radius(rs, {1, 0, 0}) + 0.5f * sizes[0].Length();
        const Vector3 at(reach * (2.0f * unit(random) - 1.0f), reach * (2.0f * unit(random) - 1.0f),
                         reach * (2.0f * unit(random) - 1.0f));
        const Matrix34 first = RandomTurn(random, at, scale[0]);
        const eRefBox ra = RefBox(sizes[0], first);
        eBox a(sizes[0]), b(sizes[1]);
        ContactResult common;
        if (!CommonPoint(&a, &b, first, second, common))
            continue;
        const float sat = SatDepth(ra, rs);
        if (sat <= 0.01f)
            continue;
        ++cases;
        Vector3 normal;
        ManifoldPoint points[8];
        const int n = BoxManifold(a, b, first, second, common.direction, normal, points);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " sat " << sat << " points " << n);
        ASSERT_LE(n, 8);
        if (n == 0)
            continue;
        ++withPoints;
        EXPECT_NEAR(normal.Length(), 1.0f, 1e-4f);
        float deepest = 0.0f;
        const float tolerance = 1e-3f * (1.0f + sizes[1].Length());
        for (int i = 0; i < n; ++i) {
            EXPECT_GT(points[i].depth, 0.0f);
            deepest = std::max(deepest, points[i].depth);
            EXPECT_LE(Outside(ra, points[i].point), tolerance) << "point " << i << " off the first box";
            EXPECT_LE(Outside(rs, points[i].point + normal * points[i].depth), tolerance)
                << "point " << i << " pushed out lands off the second box";
        }
        // Never deeper than the boxes overlap along the normal.
        EXPECT_LE(deepest, Overlap(ra, rs, normal) + tolerance);
        // A face normal is taken only where the boxes overlap along it
        // about as little as the least push (the deep cases allow for the
        // collision kit's own depth, which can pass the least one).
        if (Overlap(ra, rs, normal) > 1.5f * sat + 0.1f)
            ++askew;
    }
    EXPECT_GT(cases, 1000);
    EXPECT_GT(withPoints, cases / 2);
    EXPECT_LT(askew, cases / 15);
}

// A fire's heat sphere against a turned box or upright cylinder, as the
// burning asks it, agrees with the distance from the centre to the shape
// worked out by hand in the shape's frame (cases within 1% of the radius of
// touching are left out: the kit's tolerance decides those).
TEST(ConvexQuery, AHeatSphereMeetsAVolumeExactlyWhenTheCentreIsWithinItsRadius)
{
    std::mt19937 random(140);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int hits = 0, misses = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const bool box = trial % 2 == 0;
        const Vector3 sizes{1.0f + 30.0f * unit(random), 1.0f + 30.0f * unit(random), 1.0f + 30.0f * unit(random)};
        const Matrix34 world = RandomTurn(random, {5.0f, -3.0f, 2.0f}, 1.0f);
        // From a point inside the shape to a sphere well clear of it.
        const float radius = trial % 7 == 0 ? 0.05f : 0.2f + 20.0f * unit(random);
        const float reach = 0.5f * sizes.Length() + radius * 1.5f;
        const Vector3 centre = world.T + Vector3(reach * (2.0f * unit(random) - 1.0f),
                                                 reach * (2.0f * unit(random) - 1.0f),
                                                 reach * (2.0f * unit(random) - 1.0f));
        const Vector3 local = Matrix34::WorldToLocal(world, centre);
        float distance = 0.0f;
        std::unique_ptr<eConvex> shape;
        if (box) {
            shape = std::make_unique<eBox>(sizes);
            const Vector3 h = sizes * 0.5f;
            const Vector3 out(std::max(std::fabs(local.x) - h.x, 0.0f), std::max(std::fabs(local.y) - h.y, 0.0f),
                              std::max(std::fabs(local.z) - h.z, 0.0f));
            distance = out.Length();
        } else {
            const float r = 0.5f * sizes.x;
            shape = std::make_unique<eCylinder>(r, sizes.z);
            const float radial = std::max(std::sqrt(local.x * local.x + local.y * local.y) - r, 0.0f);
            const float axial = std::max(std::fabs(local.z) - 0.5f * sizes.z, 0.0f);
            distance = std::sqrt(radial * radial + axial * axial);
        }
        if (std::fabs(distance - radius) < 0.01f * radius + 0.01f)
            continue;
        eSphere heat(radius);
        Matrix34 at;
        Matrix34::Translation(at, centre);
        const bool expected = distance < radius;
        SCOPED_TRACE(trial);
        EXPECT_EQ(Intersect(&heat, shape.get(), at, world), expected)
            << (box ? "box " : "cylinder ") << distance << " against " << radius;
        (expected ? hits : misses)++;
    }
    EXPECT_GT(hits, 300);
    EXPECT_GT(misses, 300);
}
