/*
 * Checks the bounding shapes when built directly: containment, enclosing circles, spheres and
 * boxes, merging, moving, corner order and random points. Many expected values are small
 * hand-worked cases, placed just on and just off a boundary, because areas count their rim as
 * inside while spheres and capsules in space do not. The random tests draw from the shared XRnd
 * generators, which a fixture resets around each test; some read the draw counter or tag ring too,
 * so that the number and order of draws is held fixed as well as the points. The last tests check
 * that compounds keep their bounds, position and parts in step.
 */
#include "core/XRnd.h"
#include "geometry/eCompoundBounds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(BoundingAreas, BoundaryPointsAreInside)
{
    const eBoundingCircle2 circle({0, 0}, 2);
    const eBoundingBox2 box({0, 0}, {2, 1});
    const eBoundingObb2 obb({0, 0}, {1, 0}, 2, 1);
    EXPECT_TRUE(circle.ContainsPoint2({2, 0}));
    EXPECT_FALSE(circle.ContainsPoint2({2.001f, 0}));
    EXPECT_TRUE(box.ContainsPoint2({2, 0.5f}));
    EXPECT_TRUE(obb.ContainsPoint2({2, 1}));
    EXPECT_FALSE(obb.ContainsPoint2({2, 1.001f}));
    // The 3-D forms ignore z.
    EXPECT_TRUE(circle.ContainsPoint(Vector3(1, 1, 500)));
    eBoundingBox3 b3;
    circle.GetBox3(b3);
    // An area has no height, so its box spans a huge but finite z range, still below the float
    // limit of about 3.4e38.
    EXPECT_EQ(b3.min.z, -1e38f);
    EXPECT_EQ(b3.max.z, 1e38f);
}

TEST(BoundingAreas, OnlyBoxAndCircleContainBoxes)
{
    // The z range of -5 to 5 plays no part for areas. The corners lie 0.7071 from the middle (0.5,
    // 0.5), so a radius of 0.71 holds the box and 0.70 does not.
    const Box3 small({0, 0, -5}, {1, 1, 5});
    EXPECT_TRUE(eBoundingBox2({-1, -1}, {2, 2}).ContainsBox(small));
    EXPECT_TRUE(eBoundingCircle2({0.5f, 0.5f}, 0.71f).ContainsBox(small));
    EXPECT_FALSE(eBoundingCircle2({0.5f, 0.5f}, 0.70f).ContainsBox(small));
    // These three shapes do cover the small box and still answer false, so from them a false does
    // not mean that the box sticks out.
    EXPECT_FALSE(eBoundingCapsule2({-10, 0}, {10, 0}, 10).ContainsBox(small));
    EXPECT_FALSE(eBoundingObb2({0, 0}, {1, 0}, 10, 10).ContainsBox(small));
    EXPECT_FALSE(eBoundingPolygon2({{-9, -9}, {9, -9}, {9, 9}, {-9, 9}}, {0, 0}, 0).ContainsBox(small));
}

TEST(BoundingAreas, CirclesAroundShapes)
{
    eBoundingCircle2 c;
    eBoundingBox2({0, 0}, {6, 8}).GetCircle(c);
    EXPECT_EQ(c.center, Vector2(3, 4));
    // Half the diagonal of a 6 by 8 box: 10 / 2.
    EXPECT_FLOAT_EQ(c.radius, 5);
    // The overlap of two apart boxes is empty and so is its circle.
    eBoundingBox2 none;
    EXPECT_FALSE(none.SetIntersection(Box2({0, 0}, {1, 1}), Box2({5, 5}, {6, 6})));
    none.GetCircle(c);
    EXPECT_EQ(c.radius, 0.0f);
    eBoundingCapsule2({0, 0}, {4, 0}, 1).GetCircle(c);
    EXPECT_EQ(c.center, Vector2(2, 0));
    // Half the length plus the radius: 2 + 1.
    EXPECT_FLOAT_EQ(c.radius, 3);
    eBoundingObb2({1, 1}, {0, 1}, 3, 4).GetCircle(c);
    // The half extents 3 and 4 put the corners 5 from the centre.
    EXPECT_FLOAT_EQ(c.radius, 5);
    eBoundingPolygon2({{0, 0}, {4, 0}, {0, 3}}, {0, 0}, 1).GetCircle(c);
    // Measured from the reference point (0, 0): the farthest corner is 4 away, and the polygon's
    // radius adds 1.
    EXPECT_FLOAT_EQ(c.radius, 5);

    eBoundingCircle2 a({0, 0}, 1);
    // The merged centre is the midpoint, and the radius is the centre distance plus both radii: 2
    // + 1 + 1 = 4. The result encloses both circles without being the smallest that does. The
    // sphere merge further down gives a tight fit instead.
    a.Merge(eBoundingCircle2({2, 0}, 1));
    EXPECT_EQ(a.center, Vector2(1, 0));
    EXPECT_FLOAT_EQ(a.radius, 4);
}

// SetLens gives a circle around the overlap of two others. The order of the cases follows the
// distance of the centres: apart, one inside the other, one centre inside the other circle, and a
// true lens.
TEST(BoundingAreas, LensCases)
{
    eBoundingCircle2 lens({9, 9}, 9);
    EXPECT_FALSE(lens.SetLens(eBoundingCircle2({0, 0}, 1), eBoundingCircle2({3, 0}, 1)));
    EXPECT_EQ(lens.radius, 9.0f); // unchanged
    ASSERT_TRUE(lens.SetLens(eBoundingCircle2({0, 0}, 1), eBoundingCircle2({1, 0}, 5)));
    EXPECT_EQ(lens.radius, 1.0f); // b contains a
    // The centres are 1.5 apart and the second radius is 2, so the first centre lies inside the
    // second circle. Half the chord would then be too small to cover the overlap.
    ASSERT_TRUE(lens.SetLens(eBoundingCircle2({0, 0}, 1), eBoundingCircle2({1.5f, 0}, 2)));
    EXPECT_EQ(lens.radius, 1.0f); // a centre inside the other circle: the smaller one
    EXPECT_EQ(lens.center, Vector2(0, 0));
    // Neither centre is inside the other circle. The chord crosses halfway at 0.9, and half of it
    // is sqrt(1 - 0.9 * 0.9), about 0.436.
    ASSERT_TRUE(lens.SetLens(eBoundingCircle2({0, 0}, 1), eBoundingCircle2({1.8f, 0}, 1)));
    EXPECT_NEAR(lens.center.x, 0.9f, 1e-5f);
    EXPECT_NEAR(lens.radius, std::sqrt(1 - 0.81f), 1e-5f);
}

TEST(BoundingAreas, BoxOverlapRegion)
{
    eBoundingBox2 r;
    // SetIntersection wants a region with some area, so a shared edge is refused, while Overlaps
    // at the end of this test accepts a single shared corner.
    EXPECT_FALSE(r.SetIntersection(Box2({0, 0}, {1, 1}), Box2({1, 0}, {2, 1}))); // an edge only
    ASSERT_TRUE(r.SetIntersection(Box2({0, 0}, {2, 2}), Box2({1, -1}, {3, 1})));
    // The larger of the two minima and the smaller of the two maxima, taken per axis.
    EXPECT_EQ(r.min, Vector2(1, 0));
    EXPECT_EQ(r.max, Vector2(2, 1));
    EXPECT_TRUE(Box2({0, 0}, {1, 1}).Overlaps(Box2({1, 1}, {2, 2}))); // touching overlaps
}

TEST(BoundingAreas, MovingKeepsShape)
{
    eBoundingBox2 box({0, 0}, {2, 4});
    box.SetCenter2({10, 10});
    // The box is 2 by 4, so it reaches 1 and 2 to either side of the new centre.
    EXPECT_EQ(box.min, Vector2(9, 8));
    EXPECT_EQ(box.max, Vector2(11, 12));
    eBoundingCapsule2 cap({0, 0}, {4, 0}, 1);
    // The z of 99 is dropped. The midpoint goes to the origin and the ends keep their distance of
    // 4.
    cap.SetCenter(Vector3(0, 0, 99));
    EXPECT_EQ(cap.segment.start, Vector2(-2, 0));
    EXPECT_EQ(cap.segment.end, Vector2(2, 0));
    EXPECT_EQ(cap.segment.length, 4.0f);
    eBoundingPolygon2 poly({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {1, 1}, 0);
    // The reference goes from (1, 1) to (5, 5), and the corners go along by (4, 4), so the square
    // now covers 4 to 6. The old middle has to be outside, which fails if the edge lines stay
    // behind.
    poly.SetCenter2({5, 5});
    EXPECT_EQ(poly.polygon.reference, Vector2(5, 5));
    EXPECT_TRUE(poly.ContainsPoint2({5.9f, 5.9f}));
    EXPECT_FALSE(poly.ContainsPoint2({1, 1}));
}

TEST(BoundingAreas, SurfaceAreas)
{
    EXPECT_FLOAT_EQ(eBoundingBox2({0, 0}, {2, 3}).Area(), 6);
    EXPECT_FLOAT_EQ(eBoundingCircle2({0, 0}, 2).Area(), 3.1415927f * 4);
    // The polygon's radius is not counted: the unit square still has an area of 1 with a radius of
    // 2. A single corner encloses nothing and gives 0.
    EXPECT_NEAR(eBoundingPolygon2({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0.5f, 0.5f}, 2).Area(), 1.0f, 1e-5f);
    EXPECT_EQ(eBoundingPolygon2({{0, 0}}, {0, 0}, 2).Area(), 0.0f);
    EXPECT_EQ(eBoundingCapsule2({0, 0}, {1, 0}, 1).Area(), 0.0f);
}

TEST(BoundingAreas, PolygonCornerOrderClassification)
{
    using Order = eBoundingPolygon2::eCornerOrder;
    EXPECT_EQ(eBoundingPolygon2::ClassifyCorners({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), Order::CounterClockwise);
    EXPECT_EQ(eBoundingPolygon2::ClassifyCorners({{0, 1}, {1, 1}, {1, 0}, {0, 0}}), Order::Clockwise);
    // The corner (1, 0.5) dents the bottom side, so one turn goes right while the others go left.
    EXPECT_EQ(eBoundingPolygon2::ClassifyCorners({{0, 0}, {2, 0}, {1, 0.5f}, {2, 2}, {0, 2}}), Order::Concave);
    // (1, 0) lies on a straight side. It turns neither way and does not spoil the order.
    EXPECT_EQ(eBoundingPolygon2::ClassifyCorners({{0, 0}, {1, 0}, {2, 0}, {2, 2}}), Order::CounterClockwise);
    // Running back along a side folds the outline: not convex.
    EXPECT_EQ(eBoundingPolygon2::ClassifyCorners({{0, 0}, {4, 0}, {2, 0}, {2, 2}}), Order::Concave);
    // A corner on a straight side far from the origin is off the line only by
    // rounding; a real dent there still counts.
    for (int k = 0; k < 200; ++k) {
        const Vector2 o(1000.37f + k * 3.71f, 2000.91f + k * 1.13f), d(137.3f, 52.9f);
        const Vector2 side(-d.y, d.x);
        // side is as long as d, so scaling it by 0.5 / d.Length() moves the corner half a unit
        // inwards, whatever the size of the outline.
        const Vector2 onSide = o + d * 0.37f, dent = onSide + side * (0.5f / d.Length());
        EXPECT_EQ(eBoundingPolygon2::ClassifyCorners({o, onSide, o + d, o + d + side, o + side}),
                  Order::CounterClockwise);
        EXPECT_EQ(eBoundingPolygon2::ClassifyCorners({o, dent, o + d, o + d + side, o + side}), Order::Concave);
    }
    // A pentagram turns one way at every corner yet is not convex.
    std::vector<Vector2> star;
    // The step is 144 degrees, so five steps make 720, two full turns where a convex outline makes
    // one. Looking at the sign of the turns alone would accept it.
    for (int i = 0; i < 5; ++i)
        star.push_back(Vector2::FromPolar(i * 2.5132742f, 1));
    EXPECT_EQ(eBoundingPolygon2::ClassifyCorners(star), Order::Concave);
}

// The generators are shared by the whole process and the tests seed or switch them. Resetting on
// both sides keeps a test from seeing another's state and from leaving its own behind. The tests
// that seed XRnd::local without choosing a generator count on the reset to leave that one current.
class RandomPoints : public ::testing::Test
{
protected:
    void SetUp() override { XRnd::ResetAll(); }
    void TearDown() override { XRnd::ResetAll(); }
};

TEST_F(RandomPoints, InnerPointsLieInside)
{
    // A fixed seed repeats the same points on each run, so a failure can be reproduced.
    XRnd::local.SetSeed(1234);
    const eBoundingBox2 box({-3, 1}, {5, 2});
    const eBoundingCircle2 circle({1, 1}, 4);
    const eBoundingObb2 obb({0, 0}, {0.6f, 0.8f}, 5, 0.5f);
    const eBoundingPolygon2 poly({{0, 0}, {4, 0}, {0, 3}}, {1, 1}, 0);
    const eBoundingArea* areas[] = {&box, &circle, &obb, &poly};
    for (const eBoundingArea* a : areas)
        for (int i = 0; i < 200; ++i) {
            Vector2 p;
            a->RandomInnerPoint(p);
            // Stops at the first bad point and prints it with the type number, as the loop runs
            // over several shapes.
            ASSERT_TRUE(a->ContainsPoint2(p)) << a->GetType() << " " << p.x << "," << p.y;
        }
}

// Far from the origin the sum of centre and offset can round to just beyond
// the rim of a small circle: such a point is kept inside.
TEST_F(RandomPoints, SmallCirclesFarOutKeepTheirPointsInside)
{
    XRnd::local.SetSeed(99);
    // Near 4000 neighbouring floats are about 0.00024 apart, which is no longer small against a
    // radius of 0.1.
    for (const Vector2 centre : {Vector2(50, 0), Vector2(-1000, 333), Vector2(4000, -4000)}) {
        const eBoundingCircle2 circle(centre, 0.1f);
        // Counts the misses instead of failing on the first, so that the output tells how often
        // rounding goes wrong.
        int outside = 0;
        for (int i = 0; i < 200000; ++i) {
            Vector2 p;
            circle.RandomInnerPoint(p);
            outside += !circle.ContainsPoint2(p);
        }
        EXPECT_EQ(outside, 0) << centre.x << "," << centre.y;
    }
}

TEST_F(RandomPoints, SyncedDrawsRecordOneTagPerCall)
{
    XRnd::SetCurrent(&XRnd::synced);
    // The ring position before the call is the index of the entry the call will write, so it
    // serves below to read that entry back.
    const int before = XRndTagRing::Position();
    const uint32_t count = XRnd::synced.Count();
    Vector2 p;
    eBoundingBox2({0, 0}, {1, 1}).RandomInnerPoint(p);
    // Two numbers are drawn, one per axis, but they share a single tag.
    EXPECT_EQ(XRnd::synced.Count(), count + 2);
    EXPECT_EQ(XRndTagRing::Position(), before + 1);
    EXPECT_STREQ(XRndTagRing::Entry(before), "rnd:bb2.rip");
}

TEST_F(RandomPoints, BoxDrawOrderAndCapsuleFallback)
{
    // First draw goes to y, second to x.
    XRnd probe;
    // A private generator with the same seed foretells the two draws. The declarators are
    // evaluated from left to right, so u1 is the first. The sides of 10 and 100 differ, so swapped
    // axes would show.
    probe.SetSeed(77);
    const float u1 = float(probe.Step()) / 16777216.0f, u2 = float(probe.Step()) / 16777216.0f;
    XRnd::local.SetSeed(77);
    Vector2 p;
    eBoundingBox2({0, 0}, {10, 100}).RandomInnerPoint(p);
    EXPECT_FLOAT_EQ(p.x, 10 * u2);
    EXPECT_FLOAT_EQ(p.y, 100 * u1);
    // A capsule that is only a sliver of its circle: after ten misses the
    // circle's centre, which is the capsule's midpoint.
    const eBoundingCapsule2 sliver({-100, 0}, {100, 0}, 0.0f);
    int centres = 0;
    for (int i = 0; i < 50; ++i) {
        sliver.RandomInnerPoint(p);
        // The capsule has no width, so this holds for the midpoint because a point on the rim
        // counts as inside.
        EXPECT_TRUE(sliver.ContainsPoint2(p));
        centres += p == Vector2(0, 0);
    }
    EXPECT_GT(centres, 0);
}

TEST_F(RandomPoints, FallbacksLieInsideToo)
{
    // Areas that fill little of their circle, or whose circle's centre lies
    // outside them, so that ten misses happen often.
    eCompoundArea twoCircles;
    // The kept circle has its centre at (2, 0), in neither part, and a radius of 6. The two unit
    // circles fill 2 of its 36 parts by area, so ten misses in a row are common.
    twoCircles.Add(std::make_unique<eBoundingCircle2>(Vector2(0, 0), 1));
    twoCircles.Add(std::make_unique<eBoundingCircle2>(Vector2(4, 0), 1));
    // The reference (5, 5) lies far outside the square and its circle reaches about 7.07 to (0,
    // 0), so nearly all tries miss.
    const eBoundingPolygon2 square({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {5, 5}, 0);
    eCompoundArea nested;
    // One part is itself a compound, so the fallback has to work through two levels.
    nested.Add(std::make_unique<eBoundingPolygon2>(std::vector<Vector2>{{20, 0}, {21, 0}, {20, 1}}, Vector2(30, 30), 0));
    auto inner = std::make_unique<eCompoundArea>();
    inner->Add(std::make_unique<eBoundingCapsule2>(Vector2(-30, 0), Vector2(-29, 0), 0.1f));
    inner->Add(std::make_unique<eBoundingCircle2>(Vector2(-20, 20), 0.5f));
    nested.Add(std::move(inner));
    // The draw count is read from this generator, so it has to be the one in use.
    XRnd::SetCurrent(&XRnd::synced);
    const eBoundingArea* areas[] = {&twoCircles, &square, &nested};
    for (const eBoundingArea* a : areas) {
        int fallbacks = 0;
        for (int i = 0; i < 2000; ++i) {
            const uint32_t before = XRnd::synced.Count();
            Vector2 p;
            a->RandomInnerPoint(p);
            ASSERT_TRUE(a->ContainsPoint2(p)) << a->GetType() << " " << p.x << "," << p.y;
            // The ten tries draw two each as before; only after them does a
            // compound draw again, for a part and then in it.
            const uint32_t draws = XRnd::synced.Count() - before;
            // Ten tries use up to 20 draws in pairs. The fallback of a compound adds one for the
            // part and at least two for the point, so 21 and 22 cannot occur.
            EXPECT_TRUE(draws <= 20 ? draws % 2 == 0 : draws >= 23) << draws;
            // The square falls back to its middle without drawing, so the count does not give it
            // away and the point itself is compared.
            fallbacks += draws > 20 || (a == &square && p == Vector2(0.5f, 0.5f));
        }
        EXPECT_GT(fallbacks, 100) << a->GetType();
    }
}

TEST(AreaRef, SignedDistanceAndAxisPoint)
{
    const eBoundingCapsule2 cap({0, 0}, {10, 0}, 1);
    eAreaRef ref;
    ref.Set(cap);
    Vector2 q;
    EXPECT_FLOAT_EQ(ref.SignedDistance({5, 3}, q), 2);
    EXPECT_EQ(q, Vector2(5, 1));
    EXPECT_FLOAT_EQ(ref.SignedDistance({5, -3}, q), 2);
    EXPECT_EQ(q, Vector2(5, -1));
    // Past the end the nearest axis point is (10, 0): 5 away, less the radius of 1.
    EXPECT_FLOAT_EQ(ref.SignedDistance({13, 4}, q), 4);
    EXPECT_EQ(ref.NearestAxisPoint({12, 5}), Vector2(10, 0));

    const eBoundingObb2 obb({0, 0}, {1, 0}, 4, 1);
    ref.Set(obb);
    // Inside the box the value is negative: the nearest side is y = 1, half a unit away.
    EXPECT_FLOAT_EQ(ref.SignedDistance({0, 0.5f}, q), -0.5f);
    EXPECT_EQ(q, Vector2(0, 1));
    EXPECT_FLOAT_EQ(ref.SignedDistance({7, 0}, q), 3);
    // The axis of a box stops short of its ends by the half width: 4 - 1 = 3.
    EXPECT_EQ(ref.NearestAxisPoint({9, 9}), Vector2(3, 0));

    ref.Set(eBoundingCircle2({1, 1}, 2));
    // A new Set has to clear the shape that was set before, or the next distances would still be
    // measured to the box.
    EXPECT_EQ(ref.capsule, nullptr);
    EXPECT_EQ(ref.obb, nullptr);
    EXPECT_FLOAT_EQ(ref.SignedDistance({1, 5}, q), 2);
    EXPECT_EQ(q, Vector2(1, 3));
    // From the centre every rim point is nearest; the one given is on the rim.
    EXPECT_FLOAT_EQ(ref.SignedDistance({1, 1}, q), -2);
    EXPECT_EQ(q, Vector2(3, 1));
}

TEST(BoundingVolumes, SurfacePointsAndContainment)
{
    const eBoundingSphere3 sphere({0, 0, 0}, 1);
    const eBoundingBox3 box({0, 0, 0}, {1, 1, 1});
    // A point on the surface of a sphere is outside, unlike the rim of a circle, while the faces
    // of a box belong to it.
    EXPECT_FALSE(sphere.ContainsPoint({1, 0, 0}));
    EXPECT_TRUE(box.ContainsPoint({1, 0.5f, 0.5f}));
    // Both ends coincide, so this capsule acts as a sphere of radius 2, and (3, 1, 1) is just on
    // its surface.
    const eBoundingCapsule3 point({1, 1, 1}, {1, 1, 1}, 2);
    EXPECT_TRUE(point.ContainsPoint({2.9f, 1, 1}));
    EXPECT_FALSE(point.ContainsPoint({3, 1, 1}));
    eBoundingCapsule3 moved = point;
    moved.SetCenter({5, 5, 5});
    EXPECT_EQ(moved.segment.start, Vector3(5, 5, 5));
    // Moving a capsule without length must keep the length at zero, with no direction to work out
    // from its ends.
    EXPECT_EQ(moved.segment.length, 0.0f);
    EXPECT_TRUE(box.ContainsBox(Box3({0, 0, 0}, {1, 1, 0.5f})));
    EXPECT_FALSE(moved.ContainsBox(Box3({5, 5, 5}, {5, 5, 5})));
}

TEST(BoundingVolumes, TransformedBoxAndSphereTests)
{
    eBoundingBox3 world;
    Matrix34 rot;
    Matrix34::SetIdentity(rot);
    Matrix34::SetRotationZ(rot, 0.78539819f);
    rot.T = {10, 0, 0};
    // Turned by 45 degrees, a half side of 0.5 reaches 0.5 * sqrt(2), about 0.707, along x and y.
    // The height does not change, and the shift by 10 comes on top in x.
    world.SetTransformed(Box3({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}), rot);
    EXPECT_NEAR(world.max.x - 10, std::sqrt(2.0f) * 0.5f, 1e-5f);
    EXPECT_NEAR(world.max.y, std::sqrt(2.0f) * 0.5f, 1e-5f);
    EXPECT_NEAR(world.max.z, 0.5f, 1e-6f);

    const eBoundingBox3 box({0, 0, 0}, {1, 1, 1});
    // The nearest point of the box is at x = 1, exactly one radius away: touching does not count.
    // At 1.9 the gap is 0.9.
    EXPECT_FALSE(box.IntersectsSphere(eBoundingSphere3({2, 0.5f, 0.5f}, 1)));
    EXPECT_TRUE(box.IntersectsSphere(eBoundingSphere3({1.9f, 0.5f, 0.5f}, 1)));
}

TEST(BoundingVolumes, SphereMerge)
{
    eBoundingSphere3 s({0, 0, 0}, 5);
    // The small sphere lies within the large one (1 + 1 is below 5), so nothing changes.
    s.Merge(eBoundingSphere3({1, 0, 0}, 1));
    EXPECT_EQ(s.radius, 5.0f);
    EXPECT_EQ(s.center, Vector3(0, 0, 0));
    // The centres coincide, so there is no direction between them, and the larger radius is taken
    // over.
    s.Merge(eBoundingSphere3({0, 0, 0}, 7));
    EXPECT_EQ(s.radius, 7.0f);
    eBoundingSphere3 a({0, 0, 0}, 1);
    a.Merge(eBoundingSphere3({4, 0, 0}, 1));
    // Together they span x from -1 to 5, which gives a centre of 2 and a radius of 3.
    EXPECT_FLOAT_EQ(a.center.x, 2);
    EXPECT_FLOAT_EQ(a.radius, 3);
    eBoundingSphere3 inner({0, 0, 0}, 1);
    inner.Merge(eBoundingSphere3({1, 0, 0}, 5));
    // Here the sphere passed in holds the one merged into, so its centre is taken too.
    EXPECT_EQ(inner.center, Vector3(1, 0, 0));
    EXPECT_EQ(inner.radius, 5.0f);
}

TEST(BoundingVolumes, LozengeAxesAndSphere)
{
    eBoundingLozenge3 l;
    l.SetAngles(90, 0);
    EXPECT_NEAR(l.rectangle.axes.X.x, 0, 1e-6f);
    EXPECT_NEAR(l.rectangle.axes.X.y, 1, 1e-6f);
    EXPECT_NEAR(l.rectangle.axes.Y.x, -1, 1e-6f);
    EXPECT_NEAR(l.rectangle.axes.Z.z, 1, 1e-6f);
    l.SetAngles(0, 0);
    l.rectangle.length0 = 4;
    l.rectangle.length1 = 2;
    l.radius = 1;
    eBoundingSphere3 s;
    l.GetSphere(s);
    // The origin is a corner, so the middle lies half of each side away: 4 / 2 and 2 / 2.
    EXPECT_EQ(s.center, Vector3(2, 1, 0));
    // The sphere encloses the whole lozenge, corners included.
    Vector3 corners[4];
    l.GetCorners(corners);
    for (const Vector3& c : corners)
        EXPECT_LE(Vector3::Distance(c, s.center) + l.radius, s.radius + 1e-5f);
    // Measured to the flat rectangle, without taking off the radius: 3 * 3 above its middle, and
    // from the corner (4, 2) to (7, 6) it is 9 + 16.
    EXPECT_FLOAT_EQ(l.DistanceSquared({2, 1, 3}), 9);
    EXPECT_FLOAT_EQ(l.DistanceSquared({7, 6, 0}), 25);
    l.SetCenter({0, 0, 0});
    // The middle goes to the new centre, so the origin ends up half of each side before it.
    EXPECT_EQ(l.rectangle.origin, Vector3(-2, -1, 0));
}

TEST(CompoundBounds, AreaKeepsCircleAndBox)
{
    eCompoundArea c;
    c.Add(std::make_unique<eBoundingCircle2>(Vector2(0, 0), 1));
    c.Add(std::make_unique<eBoundingCircle2>(Vector2(4, 0), 1));
    eBoundingCircle2 circle;
    eBoundingBox2 box;
    c.GetCircle(circle);
    c.GetBox2(box);
    EXPECT_EQ(circle.center, Vector2(2, 0));
    // The circle merge adds the distance and both radii: 4 + 1 + 1.
    EXPECT_EQ(circle.radius, 6.0f);
    EXPECT_EQ(box.min, Vector2(-1, -1));
    EXPECT_EQ(box.max, Vector2(5, 1));
    // The point is the very centre of the kept circle, but lies in the gap between the parts, and
    // it is the parts that decide.
    EXPECT_FALSE(c.ContainsPoint2({2, 0}));
    EXPECT_TRUE(c.ContainsPoint2({4.5f, 0}));
    EXPECT_FALSE(c.ContainsBox(Box3({0, 0, 0}, {0, 0, 0})));

    // SetPosition leaves the parts alone, while SetCenter2 moves them by the way from the old
    // position to the new one: (9, 9) here, so the second circle goes from (4, 0) to (13, 9).
    c.SetPosition({1, 1});
    c.SetCenter2({10, 10});
    EXPECT_EQ(c.Position(), Vector2(10, 10));
    EXPECT_EQ(static_cast<const eBoundingCircle2&>(*c.Parts()[1]).center, Vector2(13, 9));
    auto copy = c.Clone();
    auto& cc = static_cast<eCompoundArea&>(*copy);
    EXPECT_EQ(cc.Position(), Vector2(10, 10));
    ASSERT_EQ(cc.Parts().size(), 2u);
    EXPECT_EQ(static_cast<const eBoundingCircle2&>(*cc.Parts()[1]).center, Vector2(13, 9));
}

TEST(CompoundBounds, VolumeSphereAndClone)
{
    eCompoundVolume v;
    EXPECT_FALSE(v.ContainsPoint({0, 0, 0}));
    v.SetPosition({1, 2, 3});
    v.Add(std::make_unique<eBoundingSphere3>(Vector3(0, 0, 0), 1));
    v.Add(std::make_unique<eBoundingCapsule3>(Vector3(4, 0, 0), Vector3(6, 0, 0), 1));
    eBoundingSphere3 s;
    v.GetSphere(s);
    // The capsule's own sphere spans x from 3 to 7 and the first part from -1 to 1, so together
    // they run from -1 to 7: centre 3, radius 4.
    EXPECT_FLOAT_EQ(s.center.x, 3);
    EXPECT_FLOAT_EQ(s.radius, 4);
    EXPECT_TRUE(v.ContainsPoint({5, 0.5f, 0}));
    EXPECT_FALSE(v.ContainsPoint({2.5f, 0, 0}));
    auto copy = v.Clone();
    EXPECT_EQ(static_cast<eCompoundVolume&>(*copy).Position(), Vector3(1, 2, 3));
    EXPECT_EQ(static_cast<eCompoundVolume&>(*copy).Parts().size(), 2u);
    // The position goes from (1, 2, 3) to (2, 2, 3), and the parts follow by (1, 0, 0).
    v.SetCenter({2, 2, 3});
    EXPECT_EQ(static_cast<const eBoundingSphere3&>(*v.Parts()[0]).center, Vector3(1, 0, 0));
}

} // namespace
