/*
 * Compares the closed-form distances between boxes, segments and rectangles with slower reference
 * values. The references either sample one shape finely, with a tolerance that covers the sampling
 * step, or search a convex function for its minimum in double, which allows much tighter limits.
 * Random shapes come from generators with fixed seeds, and many of the segments are nearly
 * parallel, where the closest points are hardest to settle. Hand-worked cases cover points,
 * touching, crossing and piercing. In space, the closest points that are reported are checked as
 * well as the distance.
 */
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eBox.h"
#include "geometry/eDistance3.h"
#include "geometry/eGeometry2.h"

#include "ConvexMinimum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// The generator is passed by reference, so successive calls continue one sequence, and each test
// starts its own from a fixed seed.
float Rand(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

// Reference: the segment sampled finely against the exact point-box distance.
float BruteBoxSegment(const Box2& box, const Segment2& s)
{
    // A sample can miss the closest point but not get below the true distance. The segments used
    // here are at most about 22.6 long, so the samples lie under 0.006 apart, well within the
    // tolerance of the test.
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
        const Segment2 s{{Rand(rng, -8, 8), Rand(rng, -8, 8)}, {Rand(rng, -8, 8), Rand(rng, -8, 8)}};
        const float d = Geometry::BoxSegmentDistanceSquared2(box.min.x, box.min.y, box.max.x, box.max.y, s);
        const float ref = BruteBoxSegment(box, s);
        // Compares the roots, so that the tolerance is a length and not a squared one.
        ASSERT_NEAR(std::sqrt(d), std::sqrt(ref), 2e-2f) << i;
    }
    // Wholly inside.
    EXPECT_EQ(Geometry::BoxSegmentDistanceSquared2(-2, -1, 3, 2, Segment2({0, 0}, {1, 1})), 0.0f);
}

TEST(Geometry2, PointInTriangleTakesClockwiseCorners)
{
    // The z of the point is ignored, so a height of 9 changes nothing. With the corners in
    // counter-clockwise order even an inner point is refused, so callers have to keep the winding.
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
    // From (1, 0) to (4, 4): 3 and 4 along the axes, 25 squared.
    EXPECT_FLOAT_EQ(SegmentDistanceSquared2(Segment2({0, 0}, {1, 0}), Segment2({4, 4}, {4, 8})), 25.0f);
    Segment2 flat;
    // An upright capsule shrinks to a point on the ground. It has no direction there, so (1, 0)
    // stands in and keeps the direction a unit vector.
    flat.SetFromCapsule(Segment3({1, 1, 0}, {1, 1, 9}));
    EXPECT_EQ(flat.direction, Vector2(1, 0));
    EXPECT_EQ(flat.length, 0.0f);
}

// Distance from a point to a segment, in double: convex along a line.
template <int N> double PointSegmentExact(const double p[N], const double a[N], const double b[N])
{
    double ab[N], ll = 0, t = 0;
    for (int i = 0; i < N; ++i) {
        ab[i] = b[i] - a[i];
        ll += ab[i] * ab[i];
        t += (p[i] - a[i]) * ab[i];
    }
    // The projection is clamped to the ends. A segment without length would divide by zero, so its
    // start is used.
    t = ll > 0 ? std::clamp(t / ll, 0.0, 1.0) : 0.0;
    double d = 0;
    for (int i = 0; i < N; ++i)
        d += (a[i] + t * ab[i] - p[i]) * (a[i] + t * ab[i] - p[i]);
    return std::sqrt(d);
}

// The distance between two segments as stored (start + s * unit direction,
// s up to the length): least over A's parameter of the distance to B.
template <int N, class S> double SegmentSegmentExact(const S& A, const S& B)
{
    // Reads the coordinates by index through the address of x, so x, y and z have to be floats
    // next to each other, and N must not exceed the dimension of S.
    const float* as = &A.start.x;
    const float* ad = &A.direction.x;
    double b0[N], b1[N];
    for (int i = 0; i < N; ++i) {
        b0[i] = (&B.start.x)[i];
        // The end is worked out from the stored direction and length, so the reference measures
        // the same rounded segment as the function under test.
        b1[i] = b0[i] + double(B.length) * (&B.direction.x)[i];
    }
    // The distance to a segment is convex along a line, so the search cannot get caught in a
    // minimum that is not the least.
    return ConvexMinimum(
        [&](double s) {
            double p[N];
            for (int i = 0; i < N; ++i)
                p[i] = as[i] + s * ad[i];
            return PointSegmentExact<N>(p, b0, b1);
        },
        0.0, A.length);
}

TEST(PairDistance2, NearlyParallelSegmentsMeasureTheirClosestEnds)
{
    // The second and third cases are one pair with B reversed: the result must not depend on which
    // end comes first. The sixth lies past the end of A, from (10, 0) to (12, 1), which gives the
    // root of 4 + 1.
    struct Case
    {
        Vector2 a0, a1, b0, b1;
        float distance;
    } cases[] = {
        {{0, 0}, {10, 0}, {0, 1.03f}, {10, 1}, 1.0f},
        {{0, 0}, {200, 0}, {0, 1.2f}, {200, 0.9f}, 0.9f},
        {{0, 0}, {200, 0}, {200, 0.9f}, {0, 1.2f}, 0.9f},
        {{0, 0}, {200, 0}, {100, 0.001f}, {300, 0.002f}, 0.001f},
        {{0, 0}, {10, 0}, {2, 1}, {5, 1}, 1.0f}, // exactly parallel, overlapping
        {{0, 0}, {10, 0}, {12, 1}, {15, 1}, std::sqrt(5.0f)},
        {{3, 3}, {3, 3}, {0, 0}, {10, 0}, 3.0f}, // a point
    };
    for (const Case& c : cases) {
        const Segment2 a(c.a0, c.a1), b(c.b0, c.b1);
        EXPECT_NEAR(std::sqrt(SegmentDistanceSquared2(a, b)), c.distance, 1e-4f) << c.b0.x << " " << c.b0.y;
        EXPECT_NEAR(std::sqrt(SegmentDistanceSquared2(b, a)), c.distance, 1e-4f) << c.b0.x << " " << c.b0.y;
        Distance3 d;
        // The same pair lifted to z = 5, so the spatial version has to give the same distance as
        // the flat one.
        const Segment3 a3({c.a0.x, c.a0.y, 5}, {c.a1.x, c.a1.y, 5}), b3({c.b0.x, c.b0.y, 5}, {c.b1.x, c.b1.y, 5});
        EXPECT_NEAR(std::sqrt(d.SegmentSegment(a3, b3)), c.distance, 1e-4f) << c.b0.x << " " << c.b0.y;
        EXPECT_NEAR(Vector3::Distance(d.first.point, d.second.point), c.distance, 1e-4f);
    }
    // So nearly parallel capsules that overlap meet, on the ground and in space.
    const eBoundingCapsule2 a({0, 0}, {200, 0}, 0.5f), b({0, 1.2f}, {200, 0.9f}, 0.5f);
    EXPECT_TRUE(eBoundingObject::Intersect(0x12, a, 0x12, b));
    // The axes come within 0.9 of each other and the radii add up to 1, so the capsules overlap by
    // 0.1.
    EXPECT_NEAR(eBoundingArea::Distance(a, b), -0.1f, 1e-4f);
    const eBoundingCapsule3 a3({0, 0, 0}, {200, 0, 0}, 0.5f), b3({0, 0, 1.2f}, {200, 0, 0.9f}, 0.5f);
    EXPECT_TRUE(eBoundingObject::Intersect(0x22, a3, 0x22, b3));
}

TEST(PairDistance2, SegmentDistancesMatchExactMinimum)
{
    std::mt19937 rng(41);
    for (int i = 0; i < 20000; ++i) {
        // Alternates between short and long reaches, since rounding errors grow with the
        // coordinates.
        const float reach = i % 2 ? 10.0f : 300.0f;
        const Vector3 a0{Rand(rng, -reach, reach), Rand(rng, -reach, reach), Rand(rng, -reach, reach)};
        Vector3 dir{Rand(rng, -1, 1), Rand(rng, -1, 1), Rand(rng, -1, 1)};
        Vector3::Normalize(dir);
        const Vector3 a1 = a0 + dir * Rand(rng, 0, reach);
        // The second segment runs along the first, turned by up to about a degree.
        Vector3 turn{Rand(rng, -1, 1), Rand(rng, -1, 1), Rand(rng, -1, 1)};
        // One case in three adds no turn and stays parallel up to rounding; below, one in five
        // gets an unrelated direction.
        Vector3 dir2 = dir + turn * (i % 3 == 0 ? 0.0f : Rand(rng, 0, 0.02f));
        if (i % 5 == 0)
            dir2 = Vector3{Rand(rng, -1, 1), Rand(rng, -1, 1), Rand(rng, -1, 1)};
        Vector3::Normalize(dir2);
        const float offset = Rand(rng, 0, 3);
        const Vector3 b0 = a0 + dir * Rand(rng, -reach, reach) + turn * offset;
        // One case in four runs backwards, so that opposite directions are covered too.
        const Vector3 b1 = b0 + dir2 * Rand(rng, 0, reach) * (i % 4 ? 1.0f : -1.0f);
        // Grows with the reach: about 0.0002 for 10 and 0.006 for 300.
        const float tolerance = 2e-5f * reach + 1e-5f;

        const Segment2 a2(a0.XY(), a1.XY()), b2(b0.XY(), b1.XY());
        const double ref2 = SegmentSegmentExact<2>(a2, b2);
        ASSERT_NEAR(std::sqrt(SegmentDistanceSquared2(a2, b2)), ref2, tolerance) << "2-D case " << i;

        const Segment3 a3(a0, a1), b3(b0, b1);
        Distance3 d;
        const double ref3 = SegmentSegmentExact<3>(a3, b3);
        ASSERT_NEAR(std::sqrt(d.SegmentSegment(a3, b3)), ref3, tolerance) << "3-D case " << i;
        // u is a length along the segment, not a fraction, so PointAt(u) has to give back the
        // reported point.
        ASSERT_NEAR(Vector3::Distance(d.first.point, a3.PointAt(d.first.u)), 0, tolerance);
        ASSERT_NEAR(Vector3::Distance(d.second.point, b3.PointAt(d.second.u)), 0, tolerance);
    }
}

TEST(Geometry2, BoxSegmentDistanceOfNearlyParallelSegments)
{
    // Along the box's left side, 0.17 degrees off: nearest at the bottom corner.
    EXPECT_NEAR(Geometry::BoxSegmentDistanceSquared2(0, 0, 1, 100, Segment2({-1.3f, 100}, {-1.0f, 0})), 1.0f, 1e-4f);
    EXPECT_NEAR(Geometry::BoxSegmentDistanceSquared2(0, 0, 1, 100, Segment2({-1.0f, 0}, {-1.3f, 100})), 1.0f, 1e-4f);
    std::mt19937 rng(17);
    for (int i = 0; i < 20000; ++i) {
        // The ranges lie on either side of zero, with max at least 0.1, so min stays below max on
        // both axes.
        const Box2 box{{Rand(rng, -50, 0), Rand(rng, -50, 0)}, {Rand(rng, 0.1f, 50), Rand(rng, 0.1f, 50)}};
        // A segment beside one of the sides, running along it within a degree.
        const int side = i % 4;
        // A quarter turn per side, so the direction follows the outline counter-clockwise from the
        // corner picked below: side 0 runs right from min, side 1 up from the lower right corner.
        // One case in three is left without the small tilt.
        const float angle = float(side) * 1.5707964f + Rand(rng, -0.02f, 0.02f) * (i % 3 ? 1.0f : 0.0f);
        const Vector2 dir(std::cos(angle), std::sin(angle));
        const Vector2 corner = side == 0 ? box.min : side == 1 ? Vector2(box.max.x, box.min.y)
                                                   : side == 2 ? box.max : Vector2(box.min.x, box.max.y);
        const Vector2 start = corner + dir * Rand(rng, -20, 60) + Vector2::Perpendicular(dir) * Rand(rng, 0, 3);
        const Segment2 seg(start, start + dir * Rand(rng, 0, 120) * (i % 2 ? 1.0f : -1.0f));
        const double ref = ConvexMinimum(
            [&](double t) {
                const double x = seg.start.x + t * seg.direction.x, y = seg.start.y + t * seg.direction.y;
                // The gap along x: negative terms mean the point is between the sides, and the 0
                // then wins. The distance to a box is convex along the segment, as the search
                // requires.
                const double dx = std::fmax(std::fmax(box.min.x - x, x - box.max.x), 0.0);
                const double dy = std::fmax(std::fmax(box.min.y - y, y - box.max.y), 0.0);
                return std::sqrt(dx * dx + dy * dy);
            },
            0.0, seg.length);
        const float got = Geometry::BoxSegmentDistanceSquared2(box.min.x, box.min.y, box.max.x, box.max.y, seg);
        ASSERT_NEAR(std::sqrt(got), ref, 2e-4) << i;
    }
}

// Makes a rectangle with random tilt and sides of at least 0.5, so that none collapses to a line.
// The origin is a corner, not the middle.
Rectangle3 MakeRect(std::mt19937& rng)
{
    Rectangle3 r;
    Vector3 n{Rand(rng, -1, 1), Rand(rng, -1, 1), Rand(rng, -1, 1)};
    Vector3::Normalize(n);
    Matrix34 m;
    Math::MatrixFromDirection(m, n, Vector3::UnitZ);
    r.axes = Matrix3(m.X, m.Y, m.Z);
    r.length0 = Rand(rng, 0.5f, 4);
    r.length1 = Rand(rng, 0.5f, 4);
    r.origin = {Rand(rng, -5, 5), Rand(rng, -5, 5), Rand(rng, -5, 5)};
    return r;
}

// The sampled references build on this function, which PointCases checks against hand-worked
// numbers.
float BruteRectPoint(const Rectangle3& r, const Vector3& p)
{
    Distance3 d;
    return d.RectanglePoint(r, p);
}

float BruteRectSegment(const Rectangle3& r, const Segment3& s)
{
    // Segments are at most about 20.8 long, so the samples lie about 0.01 apart, within the
    // tolerances of the tests that use this.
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
        const Segment3 s{{Rand(rng, -6, 6), Rand(rng, -6, 6), Rand(rng, -6, 6)},
                         {Rand(rng, -6, 6), Rand(rng, -6, 6), Rand(rng, -6, 6)}};
        Distance3 d;
        const float got = d.RectangleSegment(r, s);
        ASSERT_NEAR(std::sqrt(got), std::sqrt(BruteRectSegment(r, s)), 2e-2f) << i;
        // The reported points realise the distance (unless the face case holds a normal).
        ASSERT_NEAR(Vector3::DistanceSq(d.first.point, d.second.point), got, 2e-2f + got * 1e-3f) << i;
    }
}

// The corners go round the outline, so neighbours in the list share a side. The remainder closes
// the loop: edge 3 runs from the last corner back to the first. i must be 0 to 3.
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
        // Goes both ways, since the edge that comes closest may belong to either rectangle.
        for (int e = 0; e < 4; ++e) {
            ref = std::min(ref, BruteRectSegment(a, Edge(b, e)));
            ref = std::min(ref, BruteRectSegment(b, Edge(a, e)));
        }
        if (ref > 0.01f)
            ++separated;
        ASSERT_NEAR(std::sqrt(got), std::sqrt(ref), 3e-2f) << i;
    }
    // Makes sure that enough pairs really are apart; with mostly crossing ones the test would do
    // little more than compare zeros.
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
    // The nearest point is the corner (4, 2), so the squared distance is 3 * 3 + 4 * 4.
    EXPECT_FLOAT_EQ(d.RectanglePoint(r, {7, 6, 0}), 25);
    EXPECT_EQ(d.first.point, Vector3(4, 2, 0));
    // A segment piercing the rectangle.
    EXPECT_EQ(d.RectangleSegment(r, Segment3({1, 1, -2}, {1, 1, 2})), 0.0f);
    EXPECT_NEAR(d.first.point.x, 1, 1e-6f);
    EXPECT_NEAR(d.first.point.y, 1, 1e-6f);
    EXPECT_FLOAT_EQ(d.SegmentPoint(Segment3({0, 0, 0}, {10, 0, 0}), {12, 0, 0}), 4);
    // The point lies 2 past the end, so the parameter stops at the full length of 10.
    EXPECT_EQ(d.first.u, 10.0f);
    // Seen from above they cross at (5, 0), so the height of 3 is all that separates them.
    EXPECT_FLOAT_EQ(d.SegmentSegment(Segment3({0, 0, 0}, {10, 0, 0}), Segment3({5, -5, 3}, {5, 5, 3})), 9);
}

TEST(PairDistance3, SwapTwiceRestores)
{
    Distance3 d;
    d.SegmentPoint(Segment3({0, 0, 0}, {10, 0, 0}), {3, 4, 0});
    // Kept as a copy, because Swap changes the object in place: it exchanges the two points and
    // turns the difference round, so doing it twice has to bring back the starting state.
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
