/*
 * Tests the geometry queries behind planes, distances, contacts, ballistic launches, triangle
 * clipping, bounding fits and box edge points. Small cases use numbers that can be worked by hand;
 * the random ones compare against independent references in double precision or check a property
 * such as hitting the target or containing every point. The clipper tests follow one path: add
 * clockwise triangles, call Cut or Clip once, then sum the areas of the resulting pieces. Cut
 * results are read from Triangles(), where replaced triangles stay with a removed tag, and Clip
 * results from Output(), whose indices refer to Vertices().
 */
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eBoxEdgePoint.h"
#include "geometry/eCSG.h"
#include "geometry/eDistanceQueries.h"
#include "geometry/ePointSet.h"
#include "geometry/eTriangleClipper2.h"
#include "geometry/trace/eTraceShapes.h"

#include "ConvexMinimum.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(CSGTerms, PlaneValuesAndProbe)
{
    // Corners counter-clockwise seen from above give an upward normal. Negative values lie below
    // the plane and count as contained, as does exactly 0.
    const eCSGPlane3 p({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(p.normal, Vector3(0, 0, 1));
    EXPECT_EQ(p.d, 0.0f);
    EXPECT_EQ(p.Evaluate({0, 0, -2}), -2.0f);
    EXPECT_TRUE(p.Contains({5, 5, 0}));
    EXPECT_FALSE(p.Contains({5, 5, 0.1f}));
    eCSGProbe probe;
    // The probe receives the value even when the answer is false, so callers can read how far
    // outside the point was.
    EXPECT_FALSE(p.Probe({0, 0, 1}, probe));
    EXPECT_EQ(probe.value, 1.0f);
    EXPECT_TRUE(p.Probe({0, 0, -1}, probe));
    // The value scales with the normal's length: (0,0,3) is 2 above the plane and the normal has
    // length 2, so the result is 4. Only a unit normal gives a true distance.
    const eCSGPlane3 raw({0, 0, 1}, {0, 0, 2}); // normal kept unnormalised
    EXPECT_EQ(raw.Evaluate({0, 0, 3}), 4.0f);
}

TEST(DistanceQueries, LinesPlanesSegmentsTriangles)
{
    const eCSGPlane3 floor({0, 0, 0}, {0, 0, 1});
    // A direction almost parallel to the plane yields the marker 1e38 instead of a huge quotient.
    EXPECT_EQ(Geometry::LinePlaneParameter({0, 0, 5}, {1, 0, 0.00005f}, floor), 1e38f);
    // The result is a multiple of the direction, not a distance: 5 units at 2 per step takes 2.5.
    EXPECT_FLOAT_EQ(Geometry::LinePlaneParameter({0, 0, 5}, {0, 0, -2}, floor), 2.5f);

    Vector3 nearest;
    // The foot on the line would be x = 13, past the end, so the end (10,0,0) is used and the
    // offset (3,4) gives 5.
    EXPECT_FLOAT_EQ(Geometry::PointSegmentDistance({0, 0, 0}, {10, 0, 0}, {13, 4, 0}, nearest), 5);
    EXPECT_EQ(nearest, Vector3(10, 0, 0));
    // A segment whose ends coincide is treated as a point.
    EXPECT_FLOAT_EQ(Geometry::PointSegmentDistance({2, 2, 2}, {2, 2, 2}, {2, 2, 5}, nearest), 3);

    // Counter-clockwise seen from above: the plane through third, second,
    // first corner faces down, so a point above the middle is negative.
    const Vector3 tri[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    EXPECT_FLOAT_EQ(Geometry::PointTriangleDistance({1, 1, 3}, tri, nearest), -3);
    ExpectNear(nearest, {1, 1, 0});
    // This point lies in the triangle's plane but outside the first edge, and the distance comes
    // back positive.
    EXPECT_FLOAT_EQ(Geometry::PointTriangleDistance({1, -2, 0}, tri, nearest), 2);
    ExpectNear(nearest, {1, 0, 0});

    float roots[2];
    EXPECT_FALSE(Geometry::SolveQuadratic(1, 0, 1, roots));
    // Two real roots come back in ascending order: x² - 3x + 2 is zero at 1 and 2.
    ASSERT_TRUE(Geometry::SolveQuadratic(1, -3, 2, roots));
    EXPECT_FLOAT_EQ(roots[0], 1);
    EXPECT_FLOAT_EQ(roots[1], 2);
}

// Reference: the nearest point of a triangle by nested golden-section search
// over its barycentric coordinates, in double (the distance is convex there).
double TriangleDistanceExact(const Vector3 tri[3], const Vector3& p, Vector3& nearest)
{
    auto at = [&](double u, double v, double out[3]) {
        // Reading the coordinates through a pointer relies on x, y and z being adjacent floats in
        // Vector3. Widening to double before subtracting keeps float rounding out of the
        // reference.
        const float* a = &tri[0].x;
        const float* b = &tri[1].x;
        const float* c = &tri[2].x;
        for (int i = 0; i < 3; ++i)
            out[i] = a[i] + u * (double(b[i]) - a[i]) + v * (double(c[i]) - a[i]);
    };
    auto dist = [&](double u, double v) {
        double q[3];
        at(u, v, q);
        const double dx = q[0] - p.x, dy = q[1] - p.y, dz = q[2] - p.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    // The least over v for each u is itself convex in u.
    auto inner = [&](double u) { return ConvexMinimum([&](double v) { return dist(u, v); }, 0.0, 1.0 - u); };
    // The outer search returns only the best distance and its u, so the search over v is run once
    // more at that u to recover the point. The upper limit 1 - u keeps every sample inside the
    // triangle.
    double u, bestV;
    const double best = ConvexMinimum(inner, 0.0, 1.0, &u);
    ConvexMinimum([&](double v) { return dist(u, v); }, 0.0, 1.0 - u, &bestV);
    double q[3];
    at(u, bestV, q);
    nearest = Vector3(float(q[0]), float(q[1]), float(q[2]));
    return best;
}

TEST(DistanceQueries, PointTriangleDistanceFindsTheTrueNearestPoint)
{
    // Outside the first edge, but nearest to the second (2.0025 to the first).
    const Vector3 obtuse[3] = {{0, 0, 0}, {10, 0, 0}, {11, 1, 0}};
    Vector3 nearest;
    // From corner (10,0) the offset is (2,-0.1); along the second edge (1,1) that is t = 1.9/2 =
    // 0.95, giving (10.95,0.95) at distance 2.1/√2, about 1.485. Picking the first edge the point
    // is outside of would stop at 2.0025.
    EXPECT_NEAR(Geometry::PointTriangleDistance({12, -0.1f, 0}, obtuse, nearest), 2.1f / std::sqrt(2.0f), 1e-5f);
    ExpectNear(nearest, {10.95f, 0.95f, 0});
    std::mt19937 rng(23);
    auto r = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int i = 0; i < 1000; ++i) {
        Vector3 tri[3];
        for (Vector3& c : tri)
            c = {r(-5, 5), r(-5, 5), r(-5, 5)};
        // The cross product's length is twice the area, so this skips triangles with an area under
        // 0.25.
        if (Vector3::Cross(tri[1] - tri[0], tri[2] - tri[0]).Length() < 0.5f)
            continue; // the query is defined for proper triangles only
        const Vector3 p(r(-8, 8), r(-8, 8), r(-8, 8));
        Vector3 ref;
        const double exact = TriangleDistanceExact(tri, p, ref);
        const float got = Geometry::PointTriangleDistance(p, tri, nearest);
        // The sign only tells the side of the plane, while the reference has no sign.
        ASSERT_NEAR(std::fabs(got), exact, 1e-4) << i;
        // The point gets a looser tolerance than the distance, because near the minimum a small
        // shift of the point hardly changes the distance.
        ASSERT_NEAR(Vector3::Distance(nearest, ref), 0.0f, 2e-3f) << i;
    }
}

TEST(DistanceQueries, ContactRecords)
{
    Geometry::ContactRecord c;
    // False here means the point is apart from the line. The record is filled all the same: the
    // foot of the perpendicular, the direction towards the point and the gap of 3.
    EXPECT_FALSE(Geometry::LinePointContact({0, 0, 0}, {1, 0, 0}, {5, 0, 3}, c));
    EXPECT_EQ(c.first, Vector3(5, 0, 0));
    EXPECT_EQ(c.normal, Vector3(0, 0, 1));
    EXPECT_EQ(c.distance, 3.0f);
    // Normal (0,0,1) with -1 describes the plane z = 1. The point at 0.5 is below it, so the call
    // returns true with distance -0.5, and first is the point moved up onto the plane.
    EXPECT_TRUE(Geometry::PlanePointContact({0, 0, 1}, -1, {2, 2, 0.5f}, c));
    EXPECT_EQ(c.distance, -0.5f);
    EXPECT_EQ(c.first, Vector3(2, 2, 1));
}

// Flies a solution forward and returns where it is at its flight time.
Vector3 Fly(const Vector3& from, const Geometry::LaunchSolution& s, float speed, float g)
{
    // The direction must have unit length for speed * t to be the distance flown. Gravity enters
    // as a signed acceleration along z, so a downward pull is negative.
    const double t = s.time;
    return {float(from.x + s.direction.x * speed * t), float(from.y + s.direction.y * speed * t),
            float(from.z + s.direction.z * speed * t + g * t * t / 2)};
}

TEST(LaunchSolution, SolutionsHitTheirTarget)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> coord(-100, 100), height(-30, 30);
    int two = 0;
    for (int i = 0; i < 500; ++i) {
        const Vector3 from(coord(rng), coord(rng), height(rng)), to(coord(rng), coord(rng), height(rng));
        // These values reach about 204 on level ground (200²/196.2), while targets can be up to
        // 283 apart horizontally, so the loop meets both reachable and unreachable ones.
        const float speed = 200, g = -9.81f * 20;
        Geometry::LaunchSolution s[2];
        const int n = Geometry::SolveLaunch(speed, from, to, g, s);
        two += n == 2;
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(s[k].direction.Length(), 1.0f, 1e-4f);
            const Vector3 hit = Fly(from, s[k], speed, g);
            ASSERT_LT(Vector3::Distance(hit, to), 0.05f) << i << " " << k;
        }
        if (n == 2) {
            EXPECT_LT(s[0].time, s[1].time); // the flatter flight first
        }
    }
    // A solver that found nothing would skip every check in the loop; this count stops the test
    // from passing that way.
    EXPECT_GT(two, 50);
}

TEST(LaunchSolution, ReachAndDegenerateCases)
{
    Geometry::LaunchSolution s[2];
    const float g = -9.81f, v = 10;
    // On level ground the reach is v²/g at 45 degrees, here about 10.19. Just short of it the two
    // launch angles lie near 43.7 and 46.3 degrees, so the flight times almost agree; just beyond
    // it there is no solution.
    const float reach = v * v / 9.81f;
    EXPECT_EQ(Geometry::SolveLaunch(v, {0, 0, 0}, {reach * 0.999f, 0, 0}, g, s), 2);
    EXPECT_NEAR(s[0].time, s[1].time, 0.1);
    EXPECT_EQ(Geometry::SolveLaunch(v, {0, 0, 0}, {reach * 1.01f, 0, 0}, g, s), 0);
    // Without gravity there is one straight flight: 5 units at speed 10 takes 0.5.
    ASSERT_EQ(Geometry::SolveLaunch(v, {0, 0, 0}, {3, 4, 0}, 0, s), 1);
    ExpectNear(s[0].direction, {0.6f, 0.8f, 0});
    EXPECT_NEAR(s[0].time, 0.5, 1e-6);
    // Speed 0 must return no solution, although the target is not the starting point.
    EXPECT_EQ(Geometry::SolveLaunch(0, {0, 0, 0}, {3, 4, 0}, g, s), 0);
}

TEST(TriangleClipper, CutSplitsIntoThreeWithTheTag)
{
    TriangleClipper2 clip;
    clip.AddTriangle({0, 0}, {0, 4}, {4, 0}, 7);
    // The cut enters at (0,1) and leaves at (3,1). It leaves a triangle at the top and a
    // four-sided piece below, which takes two triangles: three in all.
    clip.Cut({-1, 1}, {5, 1});
    int live = 0;
    for (const auto& t : clip.Triangles())
        if (t.tag != TriangleClipper2::RemovedTag) {
            ++live;
            EXPECT_EQ(t.tag, 7);
        }
    EXPECT_EQ(live, 3);
    // The original keeps its slot and is only marked, so code that walks Triangles() has to skip
    // the removed tag.
    EXPECT_EQ(clip.Triangles()[0].tag, TriangleClipper2::RemovedTag);
    // A cut that stops short of the triangle leaves it whole.
    TriangleClipper2 miss;
    miss.AddTriangle({0, 0}, {0, 4}, {4, 0}, 1);
    // A cut acts as a segment, not as an endless line: extended to the right, y = 1 would have
    // crossed this triangle.
    miss.Cut({-5, 1}, {-2, 1});
    EXPECT_EQ(miss.Triangles().size(), 1u);
}

// Taking the absolute value makes the area independent of the corner order.
float TriArea(const Vector2& a, const Vector2& b, const Vector2& c) { return std::fabs(Vector2::Cross(b - a, c - a)) / 2; }

TEST(TriangleClipper, ClipKeepsInsideOrOutside)
{
    // Two clockwise triangles making the square 0..4, clipped by the square 1..3.
    ePolygonEdges window;
    window.Build({{1, 1}, {3, 1}, {3, 3}, {1, 3}}, {2, 2});
    const auto run = [&](int mode) {
        TriangleClipper2 clip;
        clip.AddTriangle({0, 0}, {0, 4}, {4, 4}, 0);
        clip.AddTriangle({0, 0}, {4, 4}, {4, 0}, 1);
        clip.Clip(window, mode);
        float area = 0;
        for (const auto& t : clip.Output())
            area += TriArea(clip.Vertices()[t.index[0]], clip.Vertices()[t.index[1]], clip.Vertices()[t.index[2]]);
        return std::make_pair(area, clip.Output().size());
    };
    EXPECT_NEAR(run(TriangleClipper2::KeepInside).first, 4.0f, 0.05f);
    EXPECT_NEAR(run(TriangleClipper2::KeepOutside).first, 12.0f, 0.05f);
    // A mode that is neither of the two named ones keeps nothing.
    EXPECT_EQ(run(2).second, 0u);

    // Shared corners within 0.00001 merge into one vertex.
    TriangleClipper2 merge;
    merge.AddTriangle({1.5f, 1.5f}, {1.5f, 2.5f}, {2.5f, 1.5f}, 0);
    merge.AddTriangle({1.500001f, 2.5f}, {2.5f, 2.5f}, {2.5f, 1.5f}, 1);
    merge.AddTriangle({2, 2}, {2, 2.000001f}, {2.2f, 2}, 2); // collapses
    merge.Clip(window, TriangleClipper2::KeepInside);
    // The first two triangles share two corners and need 4 vertices. The third adds (2,2) and
    // (2.2,2) before it collapses, which makes 6: a dropped triangle leaves its vertices in the
    // list.
    EXPECT_EQ(merge.Vertices().size(), 6u);
    EXPECT_EQ(merge.Output().size(), 2u);
}

// The clipper's contract is a convex counter-clockwise outline: a clockwise
// one is turned round, one that is concave or touches itself is refused
// with a warning naming where it came from, never cut into a wrong area.
TEST(TriangleClipper, AClockwiseOutlineIsTurnedRoundAndAConcaveOneRefused)
{
    struct Case
    {
        const char* what;
        std::vector<Vector2> corners;
        // The value Clip must return, and also whether the log must stay free of the warning.
        bool cut;
        float inside; // area kept inside the 0..4 square
    };
    // The last outline turns left at every corner, so looking at the turns alone would accept it;
    // it is refused because it goes round twice.
    const Case cases[] = {
        {"counter-clockwise", {{1, 1}, {3, 1}, {3, 3}, {1, 3}}, true, 4.0f},
        {"clockwise", {{1, 1}, {1, 3}, {3, 3}, {3, 1}}, true, 4.0f},
        {"L shape", {{1, 1}, {3, 1}, {3, 2}, {2, 2}, {2, 3}, {1, 3}}, false, 0.0f},
        {"bow tie", {{1, 1}, {3, 3}, {3, 1}, {1, 3}}, false, 0.0f},
        {"twice round", {{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}, {3, 1}, {3, 3}, {1, 3}}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ePolygonEdges outline;
        outline.Build(c.corners, {2, 2});
        for (const int mode : {int(TriangleClipper2::KeepInside), int(TriangleClipper2::KeepOutside)}) {
            TriangleClipper2 clip;
            clip.AddTriangle({0, 0}, {0, 4}, {4, 4}, 0);
            clip.AddTriangle({0, 0}, {4, 4}, {4, 0}, 1);
            // The capture has to exist before Clip runs, or the warning is missed.
            TestSupport::LogCapture log;
            EXPECT_EQ(clip.Clip(outline, mode, "test patch"), c.cut);
            EXPECT_EQ(log.Contains("The cut outline of \"test patch\" is not convex: nothing is cut", 2), !c.cut);
            float area = 0;
            for (const auto& t : clip.Output())
                area += TriArea(clip.Vertices()[t.index[0]], clip.Vertices()[t.index[1]], clip.Vertices()[t.index[2]]);
            // A refused outline gives an empty output in both modes. KeepOutside does not fall
            // back to the whole mesh, so callers must look at the return value.
            if (c.cut)
                EXPECT_NEAR(area, mode == TriangleClipper2::KeepInside ? c.inside : 16.0f - c.inside, 0.05f);
            else
                EXPECT_TRUE(clip.Output().empty());
        }
    }
}

TEST(TriangleClipper, APolygonCornerInsideATriangleCutsItWhicheverWayItRuns)
{
    // The window's corner (3, 1) lies inside each triangle of the cell 2..4 x 0..2.
    ePolygonEdges window;
    window.Build({{-1, 1}, {3, 1}, {3, 5}, {-1, 5}}, {1, 3});
    for (bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise);
        TriangleClipper2 clip;
        // The diagonal from a to c passes through (3,1), so the window's corner touches both
        // triangles, whichever order is used.
        const Vector2 a{2, 0}, b{4, 0}, c{4, 2}, d{2, 2};
        if (clockwise) {
            clip.AddTriangle(a, c, b, 0);
            clip.AddTriangle(a, d, c, 1);
        } else {
            clip.AddTriangle(a, b, c, 0);
            clip.AddTriangle(a, c, d, 1);
        }
        clip.Clip(window, TriangleClipper2::KeepInside);
        float area = 0;
        for (const auto& t : clip.Output()) {
            area += TriArea(clip.Vertices()[t.index[0]], clip.Vertices()[t.index[1]], clip.Vertices()[t.index[2]]);
            // The area alone could match by chance; this also shows that no piece reaches past the
            // window's right or lower side.
            for (uint16_t i : t.index) {
                EXPECT_LE(clip.Vertices()[i].x, 3.0f + 1e-4f);
                EXPECT_GE(clip.Vertices()[i].y, 1.0f - 1e-4f);
            }
        }
        // The part of the cell inside the window: 2..3 x 1..2.
        EXPECT_NEAR(area, 1.0f, 0.01f);
    }
}

TEST(TriangleClipper, CutsThroughTriangleCorners)
{
    // Polygon sides that run through mesh corners: the two edges that meet at
    // such a corner are hit at one point (first case), and rounding can put
    // both of those hits just outside their edges (second case). Either way
    // the triangle must still be split, or its area is lost or kept whole.
    struct Case
    {
        std::vector<Vector2> polygon;
        std::vector<std::array<Vector2, 3>> triangles; // clockwise
        // In the first case the rectangle covers -1..0 x 0..1 of a 2 x 2 square: 1 of 4. In the
        // second the side from (0,2.25) to (-2,-2) has slope 2.125 and meets y = 0 at x = -1.0588,
        // which cuts 0.941176 off a triangle of area 2.
        float inside, outside;
    } cases[] = {
        {{{3, 1}, {-1, 1}, {-1, 0}, {3, 0}}, {{{{-2, 0}, {-2, 2}, {0, 2}}}, {{{-2, 0}, {0, 2}, {0, 0}}}}, 1.0f, 3.0f},
        {{{2, 1.5f}, {0, 2.25f}, {-2, -2}, {0, -3}, {2.5f, -1.75f}, {3, -1}},
         {{{{-2, -2}, {-2, 0}, {0, 0}}}},
         1.058824f,
         0.941176f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inside);
        ePolygonEdges polygon;
        polygon.Build(c.polygon, c.polygon[0]);
        for (int mode : {TriangleClipper2::KeepInside, TriangleClipper2::KeepOutside}) {
            TriangleClipper2 clip;
            for (const auto& t : c.triangles)
                clip.AddTriangle(t[0], t[1], t[2], 0);
            clip.Clip(polygon, mode);
            float area = 0;
            for (const auto& t : clip.Output())
                area += TriArea(clip.Vertices()[t.index[0]], clip.Vertices()[t.index[1]], clip.Vertices()[t.index[2]]);
            EXPECT_NEAR(area, mode == TriangleClipper2::KeepInside ? c.inside : c.outside, 0.01f) << "mode " << mode;
        }
    }
}

// Area of a triangle inside a counter-clockwise convex polygon, exactly (in
// double) by clipping the triangle with each side's half-plane.
double InsideAreaExact(const std::array<Vector2, 3>& tri, const std::vector<Vector2>& polygon)
{
    std::vector<std::array<double, 2>> poly;
    for (const Vector2& c : tri)
        poly.push_back({c.x, c.y});
    for (size_t i = 0; i < polygon.size() && !poly.empty(); ++i) {
        const Vector2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        // Positive to the left of a to b, which is the inner side of a counter-clockwise outline.
        // A clockwise polygon would make this function keep the wrong part.
        auto side = [&](const std::array<double, 2>& p) {
            return (double(b.x) - a.x) * (p[1] - a.y) - (double(b.y) - a.y) * (p[0] - a.x);
        };
        std::vector<std::array<double, 2>> next;
        for (size_t k = 0; k < poly.size(); ++k) {
            const auto& p = poly[k];
            const auto& q = poly[(k + 1) % poly.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0)
                next.push_back(p);
            // The signs differ here, so sp - sq cannot be 0. With sp = 1 and sq = -3 the crossing
            // lies at t = 0.25 of the way from p to q.
            if ((sp >= 0) != (sq >= 0)) {
                const double t = sp / (sp - sq);
                next.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
            }
        }
        poly = next;
    }
    // Shoelace sum, twice the signed area. If every corner was clipped away the loop does not run
    // and the area is 0.
    double twice = 0;
    for (size_t k = 0; k < poly.size(); ++k) {
        const auto& p = poly[k];
        const auto& q = poly[(k + 1) % poly.size()];
        twice += p[0] * q[1] - q[0] * p[1];
    }
    return std::fabs(twice) / 2;
}

float ClippedArea(const TriangleClipper2& clip)
{
    float area = 0;
    for (const auto& t : clip.Output())
        area += TriArea(clip.Vertices()[t.index[0]], clip.Vertices()[t.index[1]], clip.Vertices()[t.index[2]]);
    return area;
}

TEST(TriangleClipper, CutsThroughCornersAtMapCoordinates)
{
    // The line through (104, 103.5) and (101, 104) leaves the triangle
    // through its corner (101, 104); rounding puts the two hits there about
    // 2e-5 apart at these coordinates, which is still one point.
    for (float offset : {0.0f, 100.0f, 1000.0f, 4000.0f}) {
        SCOPED_TRACE(offset);
        const Vector2 o(offset - 100, offset - 100);
        const std::array<Vector2, 3> tri = {o + Vector2(102, 103), o + Vector2(101, 104), o + Vector2(102, 104)};
        TriangleClipper2 cut;
        cut.AddTriangle(tri[0], tri[1], tri[2], 7);
        const Vector2 a = o + Vector2(104, 103.5f), b = o + Vector2(101, 104);
        cut.Cut(a, b);
        // Without this a cut that left the triangle whole would still pass the checks on area,
        // though not the one on sides.
        EXPECT_EQ(cut.Triangles()[0].tag, TriangleClipper2::RemovedTag);
        float area = 0;
        for (const auto& t : cut.Triangles()) {
            if (t.tag == TriangleClipper2::RemovedTag)
                continue;
            EXPECT_EQ(t.tag, 7);
            area += TriArea(t.a, t.b, t.c);
            // Every piece lies on one side of the cut.
            float low = 1e30f, high = -1e30f;
            for (const Vector2& c : {t.a, t.b, t.c}) {
                // Dividing by the cut's length turns the cross product into a distance from the
                // line, so the 0.001 below is in map units.
                const float side = Vector2::Cross(b - a, c - a) / Vector2::Distance(a, b);
                low = std::min(low, side);
                high = std::max(high, side);
            }
            // A piece passes when none of its corners is more than 0.001 to the right of the cut,
            // or none more than that to the left.
            EXPECT_TRUE(low > -1e-3f || high < 1e-3f) << low << " " << high;
        }
        EXPECT_NEAR(area, 0.5f, 1e-3f);

        const std::vector<Vector2> window = {o + Vector2(100.5f, 101.5f), o + Vector2(103.5f, 100.5f),
                                             o + Vector2(104, 103.5f), o + Vector2(101, 104)};
        ePolygonEdges polygon;
        polygon.Build(window, window[0]);
        // The cut meets x = 102 at 1/6 below the top edge, so the part outside is a triangle of
        // area 1/12, taken from the whole 0.5.
        const double inside = InsideAreaExact(tri, window); // 5/12
        for (int mode : {TriangleClipper2::KeepInside, TriangleClipper2::KeepOutside}) {
            TriangleClipper2 clip;
            clip.AddTriangle(tri[0], tri[1], tri[2], 7);
            clip.Clip(polygon, mode);
            EXPECT_NEAR(ClippedArea(clip), mode == TriangleClipper2::KeepInside ? inside : 0.5 - inside, 2e-3)
                << "mode " << mode;
        }
    }
}

TEST(TriangleClipper, PolygonSidesThroughCornersMatchExactAreas)
{
    std::mt19937 rng(29);
    auto r = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    int wrong = 0;
    for (int i = 0; i < 20000; ++i) {
        const float offset = std::array<float, 5>{0.0f, 50.0f, 100.0f, 1000.0f, 4000.0f}[size_t(i % 5)];
        const Vector2 o(offset + r(-5, 5), offset + r(-5, 5));
        std::array<Vector2, 3> tri = {o, o + Vector2(r(-3, 3), r(-3, 3)), o + Vector2(r(-3, 3), r(-3, 3))};
        const float twice = Vector2::Cross(tri[1] - tri[0], tri[2] - tri[0]);
        // Twice the area, so triangles under 0.25 are skipped.
        if (std::fabs(twice) < 0.5f)
            continue;
        if (twice > 0)
            std::swap(tri[1], tri[2]); // the clipper takes clockwise triangles
        // A quadrilateral whose first side runs through a corner of the triangle.
        const Vector2 corner = tri[size_t(i % 3)];
        const float angle = r(0, 6.2831853f);
        const Vector2 d(std::cos(angle), std::sin(angle)), n(-d.y, d.x);
        const float h = r(0.5f, 6);
        // The first side follows d through the corner and the opposite side is moved by h along n,
        // the left normal. With two parallel sides running this way the outline is always convex
        // and counter-clockwise, as both Clip and the reference need.
        const std::vector<Vector2> window = {corner - d * r(0.5f, 6), corner + d * r(0.5f, 6),
                                             corner + d * r(0.5f, 6) + n * h, corner - d * r(0.5f, 6) + n * h};
        ePolygonEdges polygon;
        polygon.Build(window, window[0]);
        const double inside = InsideAreaExact(tri, window);
        const double whole = std::fabs(twice) / 2;
        for (int mode : {TriangleClipper2::KeepInside, TriangleClipper2::KeepOutside}) {
            TriangleClipper2 clip;
            clip.AddTriangle(tri[0], tri[1], tri[2], i);
            clip.Clip(polygon, mode);
            const double expected = mode == TriangleClipper2::KeepInside ? inside : whole - inside;
            // The count rises only when an area is off, since && stops early. Every wrong case is
            // counted but only the first five are printed, out of up to 40000 checks.
            if (std::fabs(ClippedArea(clip) - expected) > 0.01 && ++wrong <= 5)
                ADD_FAILURE() << "case " << i << " at offset " << offset << ", mode " << mode << ": area "
                              << ClippedArea(clip) << " for " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TriangleClipper, OutputStopsAtSixteenBitIndices)
{
    // More corners than a 16-bit index reaches: the triangles beyond are
    // dropped with a warning rather than written with wrapped indices.
    ePolygonEdges window;
    // The window holds the whole grid, which reaches 399 by 219, so nothing is cut and the counts
    // depend only on the vertex limit.
    window.Build({{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}}, {0, 0});
    TriangleClipper2 clip;
    for (int i = 0; i < 22000; ++i) {
        // Triangles of size 1 placed 2 apart share no corner, so no vertices merge and 22000 of
        // them need 66000.
        const Vector2 o(float(i % 200) * 2.0f, float(i / 200) * 2.0f);
        clip.AddTriangle(o, o + Vector2(0, 1), o + Vector2(1, 0), i);
    }
    const TestSupport::LogCapture log;
    clip.Clip(window, TriangleClipper2::KeepInside);
    EXPECT_TRUE(log.Contains("more than 65536 vertices"));
    // 21845 triangles use 65535 vertices. One corner of the next still fits, filling the list, but
    // that triangle is dropped because its other corners have no index left.
    EXPECT_EQ(clip.Vertices().size(), 65536u);
    EXPECT_EQ(clip.Output().size(), 21845u);
    for (const auto& t : clip.Output())
        for (uint16_t index : t.index)
            ASSERT_LT(index, clip.Vertices().size());
}

TEST(TriangleClipper, PlaneInterpolation)
{
    TrianglePlaneInterpolator ip;
    ip.Set({0, 0, 5}, {4, 0, 5}, {0, 4, 5});
    ASSERT_TRUE(ip.IsInvertible());
    // Right after Set the reference is the first corner, so its value comes back unchanged.
    EXPECT_FLOAT_EQ(ip.Interpolate(1, 2, 3), 1);
    ip.SetReferenceXY(2, 2);
    EXPECT_FLOAT_EQ(ip.Reference().z, 5);
    // At (2,2) the weights of the corners are 0, 0.5 and 0.5, so 0, 4 and 8 give 6.
    EXPECT_FLOAT_EQ(ip.Interpolate(0, 4, 8), 6);
    // A sloped triangle: height and values follow the plane.
    ip.Set({0, 0, 0}, {10, 0, 10}, {0, 10, 0});
    ip.SetReferenceXY(5, 5);
    EXPECT_FLOAT_EQ(ip.Reference().z, 5);
    EXPECT_NEAR(ip.Interpolate(0, 10, 20), 15, 1e-4f);
    // A vertical triangle has no height over a point.
    ip.Set({0, 0, 0}, {10, 0, 0}, {0, 0, 10});
    // The triangle is edge-on from above and (1,1) lies off it; z becomes the marker 1e38, which
    // callers must not use as a height.
    ip.SetReferenceXY(1, 1);
    EXPECT_EQ(ip.Reference().z, 1e38f);
}

TEST(PointSetFits, BoxesAndCirclesContainEveryPoint)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> c(-20, 20);
    for (int i = 0; i < 100; ++i) {
        PointSet set;
        // Sizes run from 1 to 17, so single points and pairs, where the box has no area, are
        // covered too.
        const int n = 1 + i % 17;
        for (int k = 0; k < n; ++k)
            set.points.push_back({c(rng), c(rng) * 0.3f, c(rng)});
        eBoundingBox3 box;
        set.GetBox(box);
        eBoundingCircle2 circle;
        set.FitCircle2(circle);
        eBoundingObb2 obb;
        const float area = set.FitObb2(obb, 9);
        // The returned area must agree with the box written out; the tolerance grows with the area
        // because float error does.
        EXPECT_NEAR(area, obb.halfLength * obb.halfWidth * 4, 1e-2f + area * 1e-4f);
        const float radius = set.MaxRadius2();
        for (const Vector3& p : set.points) {
            EXPECT_TRUE(box.ContainsPoint(p));
            // The circle, the oriented box and the radius ignore z, and the radius is measured
            // from the origin, not from the circle's centre.
            EXPECT_LE(Vector2::Distance(circle.center, p.XY()), circle.radius + 1e-4f);
            EXPECT_LE(std::sqrt(obb.DistanceSquared(p.XY())), 1e-3f);
            EXPECT_LE(p.XY().Length(), radius + 1e-4f);
        }
    }
}

TEST(PointSetFits, EmptyAndSingularInputs)
{
    PointSet empty;
    eBoundingBox3 box;
    EXPECT_FATAL(empty.GetBox(box), "PointSet::GetBox: no points");
    PointSet set;
    set.points = {{1, 2, 3}};
    const TestSupport::LogCapture log;
    // The zero third axis makes the matrix impossible to invert. The points must then stay as they
    // were, with a warning in the log.
    set.ToLocal(Matrix34({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {5, 5, 5}));
    EXPECT_TRUE(log.Contains("singular matrix"));
    EXPECT_EQ(set.points[0], Vector3(1, 2, 3));
}

TEST(PointSetFits, FootprintChoice)
{
    PointSet rect;
    rect.points = {{-1, -0.5f, 0}, {1, -0.5f, 0}, {1, 0.5f, 0}, {-1, 0.5f, 0}};
    eBoundingObb2 obb;
    eBoundingCircle2 circle;
    EXPECT_FLOAT_EQ(rect.FitObb2(obb, 9), 2);
    EXPECT_EQ(obb.axis, Vector2(1, 0));
    EXPECT_FLOAT_EQ(obb.halfLength, 1);
    EXPECT_FLOAT_EQ(obb.halfWidth, 0.5f);
    // Both fits return their area, so the smaller shape can be chosen by comparing them: here the
    // box wins with 2 against about 3.93.
    EXPECT_NEAR(rect.FitCircle2(circle), 3.1415927f * 1.25f, 1e-4f);

    PointSet ring;
    for (int i = 0; i < 8; ++i)
        ring.points.push_back({std::cos(i * 0.7853982f) * 3, std::sin(i * 0.7853982f) * 3, 0});
    const float circleArea = ring.FitCircle2(circle);
    EXPECT_NEAR(circle.radius, 3, 1e-5f);
    // For eight points on a circle of radius 3 the order is reversed: the circle has 28.27, while
    // the tightest box has about 30.7.
    EXPECT_LT(circleArea, ring.FitObb2(obb, 9));

    PointSet one;
    one.points = {{2, 3, 4}};
    EXPECT_EQ(one.FitObb2(obb, 9), 0.0f);
    EXPECT_NEAR(obb.center.x, 2, 1e-5f);
    EXPECT_NEAR(obb.center.y, 3, 1e-5f);
    EXPECT_EQ(one.FitCircle2(circle), 0.0f);
    eBoundingObb2 untouched({9, 9}, {0, 1}, 1, 1);
    // With 0 as the second argument there is no fit: the result is 1e38, which loses any
    // comparison by area, and the caller's box is not written.
    EXPECT_EQ(one.FitObb2(untouched, 0), 1e38f);
    EXPECT_EQ(untouched.center, Vector2(9, 9));

    PointSet moved;
    moved.points = {{11, 0, 0}};
    Matrix34 m;
    Matrix34::Translation(m, {10, 0, 0});
    // ToLocal applies the inverse of the matrix: a frame moved by 10 sees x = 11 as 1.
    moved.ToLocal(m);
    EXPECT_EQ(moved.points[0], Vector3(1, 0, 0));
}

TEST(BoxEdgePoint, FaceTopAndMisses)
{
    const TraceVolume::eBox box({4, 4, 4}); // half sizes 2
    TraceVolume::Placement place = TraceVolume::Placement::FromWorld(Matrix34::Identity);
    place.world.T = {10, 0, 0};
    // The inverse is stored separately, so it has to be computed again after world was changed by
    // hand.
    Matrix34::Invert(place.inverse, place.world);
    // The middle of the +X face goes to the top edge straight above it.
    ExpectNear(CSG::ComputeVolumePoint(box, place, {12, 0, 0}), {12, 0, 2});
    // 1.5 units away from every face: unchanged.
    ExpectNear(CSG::ComputeVolumePoint(box, place, {10.5f, 0.5f, 0.5f}), {10.5f, 0.5f, 0.5f});
    // Tilted so that up is the face's own normal: no wall ahead.
    Matrix34 tilted;
    Math::RotationBetween(tilted, Vector3::UnitX, Vector3::UnitZ);
    const TraceVolume::Placement up = TraceVolume::Placement::FromWorld(tilted);
    ExpectNear(CSG::ComputeVolumePoint(box, up, {0, 0, 2}), {0, 0, 2});
}

} // namespace
