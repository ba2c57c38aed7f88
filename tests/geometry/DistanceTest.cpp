#include "geometry/eBox.h"
#include "geometry/eDistance3.h"
#include "geometry/eGeometry2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

float Rand(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

// Reference: the segment sampled finely against the exact point-box distance.
float BruteBoxSegment(const Box2& box, const Segment2& s)
{
    float best = 1e30f;
    for (int i = 0; i <= 4000; ++i)
        best = std::min(best, Box2::DistanceSquared(box, s.PointAt(s.length * float(i) / 4000.0f)));
    return best;
}

TEST(Geometry2, BoxSegmentDistanceMatchesSampling)
{
    std::mt19937 rng(3);
    const Box2 box({-2, -1}, {3, 2});
    for (int i = 0; i < 2000; ++i) {
        const Segment2 s({Rand(rng, -8, 8), Rand(rng, -8, 8)}, {Rand(rng, -8, 8), Rand(rng, -8, 8)});
        const float d = Geometry::BoxSegmentDistanceSquared2(box.min.x, box.min.y, box.max.x, box.max.y, s);
        const float ref = BruteBoxSegment(box, s);
        ASSERT_NEAR(std::sqrt(d), std::sqrt(ref), 2e-2f) << i;
    }
    // Wholly inside.
    EXPECT_EQ(Geometry::BoxSegmentDistanceSquared2(-2, -1, 3, 2, Segment2({0, 0}, {1, 1})), 0.0f);
}

TEST(Geometry2, PointInTriangleTakesClockwiseCorners)
{
    const Vector3 cw[3] = {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}};
    EXPECT_TRUE(Geometry::PointInTriangle2(cw, {0.5f, 0.5f, 9}));
    EXPECT_FALSE(Geometry::PointInTriangle2(cw, {2, 2, 0}));
    const Vector3 ccw[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    EXPECT_FALSE(Geometry::PointInTriangle2(ccw, {0.5f, 0.5f, 0}));
    float v = 5;
    Geometry::Clamp(v, 0, 3);
    EXPECT_EQ(v, 3.0f);
}

TEST(PairDistance2, ParallelAndCrossingSegments)
{
    EXPECT_FLOAT_EQ(SegmentDistanceSquared2(Segment2({0, 0}, {4, 0}), Segment2({1, 1}, {3, 1})), 1.0f);
    EXPECT_EQ(SegmentDistanceSquared2(Segment2({0, 0}, {4, 4}), Segment2({0, 4}, {4, 0})), 0.0f);
    EXPECT_FLOAT_EQ(SegmentDistanceSquared2(Segment2({0, 0}, {1, 0}), Segment2({4, 4}, {4, 8})), 25.0f);
    Segment2 flat;
    flat.SetFromCapsule(Segment3({1, 1, 0}, {1, 1, 9}));
    EXPECT_EQ(flat.direction, Vector2(1, 0));
    EXPECT_EQ(flat.length, 0.0f);
}

Rectangle3 MakeRect(std::mt19937& rng)
{
    Rectangle3 r;
    Vector3 n(Rand(rng, -1, 1), Rand(rng, -1, 1), Rand(rng, -1, 1));
    Vector3::Normalize(n);
    Matrix34 m;
    Math::MatrixFromDirection(m, n, Vector3::UnitZ);
    r.axes = Matrix3(m.X, m.Y, m.Z);
    r.length0 = Rand(rng, 0.5f, 4);
    r.length1 = Rand(rng, 0.5f, 4);
    r.origin = {Rand(rng, -5, 5), Rand(rng, -5, 5), Rand(rng, -5, 5)};
    return r;
}

float BruteRectPoint(const Rectangle3& r, const Vector3& p)
{
    Distance3 d;
    return d.RectanglePoint(r, p);
}

float BruteRectSegment(const Rectangle3& r, const Segment3& s)
{
    float best = 1e30f;
    for (int i = 0; i <= 2000; ++i)
        best = std::min(best, BruteRectPoint(r, s.PointAt(s.length * float(i) / 2000.0f)));
    return best;
}

TEST(PairDistance3, RectangleSegmentMatchesSampling)
{
    std::mt19937 rng(5);
    for (int i = 0; i < 500; ++i) {
        const Rectangle3 r = MakeRect(rng);
        const Segment3 s({Rand(rng, -6, 6), Rand(rng, -6, 6), Rand(rng, -6, 6)},
                         {Rand(rng, -6, 6), Rand(rng, -6, 6), Rand(rng, -6, 6)});
        Distance3 d;
        const float got = d.RectangleSegment(r, s);
        ASSERT_NEAR(std::sqrt(got), std::sqrt(BruteRectSegment(r, s)), 2e-2f) << i;
        // The reported points realise the distance (unless the face case holds a normal).
        ASSERT_NEAR(Vector3::DistanceSq(d.first.point, d.second.point), got, 2e-2f + got * 1e-3f) << i;
    }
}

Segment3 Edge(const Rectangle3& r, int i)
{
    const Vector3 c[4] = {r.PointAt(0, 0), r.PointAt(r.length0, 0), r.PointAt(r.length0, r.length1),
                          r.PointAt(0, r.length1)};
    return Segment3(c[i], c[(i + 1) % 4]);
}

TEST(PairDistance3, RectangleRectangleMatchesSampling)
{
    std::mt19937 rng(9);
    int separated = 0;
    for (int i = 0; i < 300; ++i) {
        const Rectangle3 a = MakeRect(rng), b = MakeRect(rng);
        Distance3 d;
        const float got = d.RectangleRectangle(a, b);
        // The closest pair of two rectangles has a point on an edge of one.
        float ref = 1e30f;
        for (int e = 0; e < 4; ++e) {
            ref = std::min(ref, BruteRectSegment(a, Edge(b, e)));
            ref = std::min(ref, BruteRectSegment(b, Edge(a, e)));
        }
        if (ref > 0.01f)
            ++separated;
        ASSERT_NEAR(std::sqrt(got), std::sqrt(ref), 3e-2f) << i;
    }
    EXPECT_GT(separated, 50);
}

TEST(PairDistance3, PointCases)
{
    Rectangle3 r;
    r.length0 = 4;
    r.length1 = 2;
    Distance3 d;
    EXPECT_FLOAT_EQ(d.RectanglePoint(r, {2, 1, 3}), 9);
    EXPECT_EQ(d.first.point, Vector3(2, 1, 0));
    EXPECT_FLOAT_EQ(d.RectanglePoint(r, {7, 6, 0}), 25);
    EXPECT_EQ(d.first.point, Vector3(4, 2, 0));
    // A segment piercing the rectangle.
    EXPECT_EQ(d.RectangleSegment(r, Segment3({1, 1, -2}, {1, 1, 2})), 0.0f);
    EXPECT_NEAR(d.first.point.x, 1, 1e-6f);
    EXPECT_NEAR(d.first.point.y, 1, 1e-6f);
    EXPECT_FLOAT_EQ(d.SegmentPoint(Segment3({0, 0, 0}, {10, 0, 0}), {12, 0, 0}), 4);
    EXPECT_EQ(d.first.u, 10.0f);
    EXPECT_FLOAT_EQ(d.SegmentSegment(Segment3({0, 0, 0}, {10, 0, 0}), Segment3({5, -5, 3}, {5, 5, 3})), 9);
}

TEST(PairDistance3, SwapTwiceRestores)
{
    Distance3 d;
    d.SegmentPoint(Segment3({0, 0, 0}, {10, 0, 0}), {3, 4, 0});
    const Distance3 before = d;
    d.Swap();
    EXPECT_EQ(d.first.point, before.second.point);
    EXPECT_EQ(d.difference, -before.difference);
    d.Swap();
    EXPECT_EQ(d.first.point, before.first.point);
    EXPECT_EQ(d.first.u, before.first.u);
    EXPECT_EQ(d.difference, before.difference);
    EXPECT_EQ(d.squaredDistance, before.squaredDistance);
}

} // namespace
