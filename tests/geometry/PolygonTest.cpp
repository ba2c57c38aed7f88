/*
 * Checks signed point distance and polygon separation for convex polygons in two ways: hand-worked
 * cases with known numbers, and random polygons compared with slow reference functions. The
 * references walk every edge, so they share the edge data that Build makes but not the search
 * being tested. The random tests use fixed seeds, so a reported index leads back to the same
 * polygons on the same toolchain. The last tests cover corner order, line intersection and
 * polygons with fewer than two corners.
 */
#include "geometry/ePolygon2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

ePolygonEdges Square(float x0, float y0, float size)
{
    ePolygonEdges p;
    p.Build({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}}, {x0 + size / 2, y0 + size / 2});
    return p;
}

float SegmentPointDistance(const Vector2& a, const Vector2& b, const Vector2& p)
{
    const Vector2 d = b - a;
    // A zero-length segment takes t = 0 and is measured as the point a, which avoids dividing by
    // zero.
    float t = d.LengthSq() > 0 ? Vector2::Dot(p - a, d) / d.LengthSq() : 0.0f;
    // Clamping turns the distance to the line into one to the segment. From (0,0)-(4,0) to (7,4),
    // t = 28/16 = 1.75 becomes 1, so the distance is 5 from the end (4,0).
    t = std::clamp(t, 0.0f, 1.0f);
    return Vector2::Distance(a + d * t, p);
}

bool SegmentsCross(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d)
{
    const float d1 = Vector2::Cross(b - a, c - a), d2 = Vector2::Cross(b - a, d - a);
    const float d3 = Vector2::Cross(d - c, a - c), d4 = Vector2::Cross(d - c, b - c);
    // Both tests are strict, so segments that only touch or lie on one line do not count as
    // crossing; the end point distances in BrutePolygonDistance then give a value near 0 for them.
    return d1 * d2 < 0 && d3 * d4 < 0;
}

// Reference: negative depth below the nearest side inside, else the nearest edge.
float BrutePointDistance(const ePolygonEdges& poly, const Vector2& p)
{
    float maxValue = -1e30f;
    for (const ePolygonEdge& e : poly.edges)
        maxValue = std::max(maxValue, e.edgeLine.Value(p));
    // Inside, the greatest value belongs to the nearest side: (1,2) in the square 0..4 gives -1,
    // -3, -2 and -2, so -1. Outside it can be too small: (7,8) gives 4 where the corner is 5 away,
    // hence the segment search below.
    if (maxValue <= 0.0f)
        return maxValue;
    float best = 1e30f;
    for (const ePolygonEdge& e : poly.edges)
        best = std::min(best, SegmentPointDistance(e.start, e.end, p));
    return best;
}

bool Inside(const ePolygonEdges& poly, const Vector2& p)
{
    for (const ePolygonEdge& e : poly.edges)
        if (e.edgeLine.Value(p) > 0.0f)
            return false;
    return true;
}

// Reference separation; 0 for overlapping polygons.
float BrutePolygonDistance(const ePolygonEdges& a, const ePolygonEdges& b)
{
    // Testing corners for containment catches a polygon lying wholly within the other, where no
    // edges cross and the edge distances would wrongly report a gap.
    for (const ePolygonEdge& e : a.edges)
        if (Inside(b, e.start))
            return 0.0f;
    for (const ePolygonEdge& e : b.edges)
        if (Inside(a, e.start))
            return 0.0f;
    float best = 1e30f;
    for (const ePolygonEdge& ea : a.edges)
        for (const ePolygonEdge& eb : b.edges) {
            if (SegmentsCross(ea.start, ea.end, eb.start, eb.end))
                return 0.0f;
            // Testing start points alone is enough, because in a closed outline each edge's end is
            // the start of the next edge.
            best = std::min({best, SegmentPointDistance(ea.start, ea.end, eb.start),
                             SegmentPointDistance(eb.start, eb.end, ea.start)});
        }
    return best;
}

// Places corners on a circle at sorted angles, which makes the outline convex and
// counter-clockwise. The centre c goes to Build as the reference point, yet it can lie outside the
// polygon when the angles all fall within one half of the circle.
ePolygonEdges RandomConvex(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int n = 3 + int(unit(rng) * 6);
    const Vector2 c{unit(rng) * 40 - 20, unit(rng) * 40 - 20};
    const float r = 1 + unit(rng) * 8;
    std::vector<float> angles(n);
    for (float& a : angles)
        a = unit(rng) * 6.2831853f;
    std::sort(angles.begin(), angles.end());
    std::vector<Vector2> corners;
    for (float a : angles) {
        const Vector2 p = c + Vector2(std::cos(a), std::sin(a)) * r;
        // Dropping corners closer than 0.05 avoids tiny edges with unreliable directions. It can
        // leave fewer than three corners.
        if (corners.empty() || Vector2::Distance(corners.back(), p) > 0.05f)
            corners.push_back(p);
    }
    // The loop compares neighbours only, so the pair that closes the outline, last and first,
    // needs its own check.
    if (corners.size() >= 2 && Vector2::Distance(corners.front(), corners.back()) < 0.05f)
        corners.pop_back();
    ePolygonEdges poly;
    poly.Build(corners, c);
    return poly;
}

TEST(Polygon2, PointDistanceCases)
{
    const ePolygonEdges sq = Square(0, 0, 4);
    Vector2 q, p;
    EXPECT_NEAR(ePolygon2::DistanceToPoint(sq, {4, 4}, q, p), 0.0f, 1e-6f);
    EXPECT_EQ(q, Vector2(4, 4));
    // Inside, the result is negative, q lies on the nearest side and p is the query point itself.
    EXPECT_NEAR(ePolygon2::DistanceToPoint(sq, {1, 2}, q, p), -1.0f, 1e-5f);
    EXPECT_NEAR(q.x, 0.0f, 1e-5f);
    EXPECT_NEAR(q.y, 2.0f, 1e-5f);
    EXPECT_EQ(p, Vector2(1, 2));
    EXPECT_NEAR(ePolygon2::DistanceToPoint(sq, {7, 8}), 5.0f, 1e-5f);
    EXPECT_NEAR(ePolygon2::DistanceToPoint(sq, {2, -3}, q, p), 3.0f, 1e-5f);
    EXPECT_NEAR(q.x, 2.0f, 1e-5f);
    EXPECT_NEAR(q.y, 0.0f, 1e-5f);
}

TEST(Polygon2, PointDistanceMatchesBruteForceOnRandomConvex)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-35.0f, 35.0f);
    for (int i = 0; i < 300; ++i) {
        const ePolygonEdges poly = RandomConvex(rng);
        for (int j = 0; j < 20; ++j) {
            const Vector2 p(coord(rng), coord(rng));
            Vector2 q, pp;
            const float d = ePolygon2::DistanceToPoint(poly, p, q, pp);
            ASSERT_NEAR(d, BrutePointDistance(poly, p), 1e-3f) << "polygon " << i << " point " << j;
            // The two reported points must be as far apart as the distance says, inside as well,
            // where d is negative.
            ASSERT_NEAR(Vector2::Distance(q, p), std::fabs(d), 1e-3f);
        }
    }
}

TEST(Polygon2, PolygonDistanceCases)
{
    Vector2 a, b;
    EXPECT_NEAR(ePolygon2::DistanceToPolygon(Square(0, 0, 1), Square(3, 0, 1), a, b), 2.0f, 1e-5f);
    EXPECT_NEAR(Vector2::Distance(a, b), 2.0f, 1e-5f);
    // The height ranges 0..1 and 0.5..1.5 overlap, so the gap is measured straight across from x =
    // 1 to x = 3.
    EXPECT_NEAR(ePolygon2::DistanceToPolygon(Square(0, 0, 1), Square(3, 0.5f, 1)), 2.0f, 1e-5f);
    EXPECT_LE(ePolygon2::DistanceToPolygon(Square(0, 0, 2), Square(1, 1, 2)), 0.0f);
    EXPECT_LE(ePolygon2::DistanceToPolygon(Square(0, 0, 10), Square(4, 4, 1)), 0.0f);
    // A capsule core against a square.
    const ePolygonEdges core(Vector2(-5, 3), Vector2(5, 3));
    EXPECT_NEAR(ePolygon2::DistanceToPolygon(Square(-1, -1, 2), core), 2.0f, 1e-5f);
}

TEST(Polygon2, PolygonDistanceMatchesBruteForceOnRandomConvex)
{
    std::mt19937 rng(11);
    int overlapping = 0;
    for (int i = 0; i < 3000; ++i) {
        const ePolygonEdges a = RandomConvex(rng), b = RandomConvex(rng);
        Vector2 pa, pb;
        const float d = ePolygon2::DistanceToPolygon(a, b, pa, pb);
        const float ref = BrutePolygonDistance(a, b);
        // An exact comparison works because the reference returns a literal 0 on overlap. It knows
        // no depth, so d is only required not to be clearly positive.
        if (ref == 0.0f) {
            ++overlapping;
            ASSERT_LE(d, 1e-3f) << "pair " << i;
        } else {
            ASSERT_NEAR(d, ref, 1e-3f) << "pair " << i;
            ASSERT_NEAR(Vector2::Distance(pa, pb), d, 1e-3f) << "pair " << i;
        }
    }
    EXPECT_GT(overlapping, 100); // both outcomes are exercised
}

TEST(Polygon2, FourCornerOrderIsAlwaysCounterClockwise)
{
    const Vector2 p1(0, 0), p2(1, 0), p3(1, 1), p4(0, 1);
    const ePolygonEdges ccw(p1, p2, p3, p4), cw(p4, p3, p2, p1);
    ASSERT_EQ(ccw.edges.size(), cw.edges.size());
    for (const ePolygonEdge& e : cw.edges)
        EXPECT_LT(e.edgeLine.Value({0.5f, 0.5f}), 0.0f); // edge lines face outwards
    EXPECT_EQ(cw.reference, Vector2(0.5f, 0.5f));
}

TEST(Polygon2, IntersectLines)
{
    // Starting from 9 shows that the call itself writes zeros when the lines are parallel.
    float s = 9, t = 9;
    EXPECT_FALSE(IntersectLines2({0, 0}, {1, 0}, {0, 1}, {2, 0}, s, t));
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(t, 0.0f);
    // The arguments are point, direction, point, direction: (0,0) + 2(1,0) and (2,-1) + 0.5(0,2)
    // both give (2,0).
    ASSERT_TRUE(IntersectLines2({0, 0}, {1, 0}, {2, -1}, {0, 2}, s, t));
    EXPECT_FLOAT_EQ(s, 2.0f);
    EXPECT_FLOAT_EQ(t, 0.5f);
}

TEST(Polygon2, PolygonsOfAtMostOneCornerArePoints)
{
    ePolygonEdges empty;
    // With no corners the reference point stands for the polygon: (3,4) is 5 from the origin and 2
    // below the square's corner (3,6).
    empty.Build(std::vector<Vector2>{}, {3, 4});
    EXPECT_FLOAT_EQ(ePolygon2::DistanceToPoint(empty, {0, 0}), 5.0f);
    EXPECT_FLOAT_EQ(ePolygon2::DistanceToPolygon(empty, Square(3, 6, 1)), 2.0f);
    ePolygonEdges single;
    // With one corner, that corner counts and the reference does not: each point below is 5 from
    // (10,10), not from (0,0).
    single.Build(std::vector<Vector2>{{10, 10}}, {0, 0});
    for (const Vector2& p : {Vector2(7, 6), Vector2(13, 14), Vector2(10, 5)})
        EXPECT_FLOAT_EQ(ePolygon2::DistanceToPoint(single, p), 5.0f);
    EXPECT_FLOAT_EQ(ePolygon2::DistanceToPolygon(Square(0, 10, 1), single), 9.0f);
}

} // namespace
