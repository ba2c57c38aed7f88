/*
 * Checks which pairs of bounding shapes meet, which pairs are refused, and how far apart areas
 * are. The dispatch takes a type code with each shape, so the pair matrix runs one shape of every
 * code against all the others, in both orders, near and far. Hand-worked cases then pin down
 * touching, flattening, compounds and near-zero sizes. Flattened lozenges are also compared with a
 * separate convex hull calculation in double, which shares no code with the shapes except the
 * rectangle's own fields.
 */
#include "geometry/eCompoundBounds.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <memory>
#include <vector>

namespace {

// The entity handler box of code 0x50 lives outside this module.
class HandlerBox : public eBoundingBox3
{
public:
    using eBoundingBox3::eBoundingBox3;
    // Only the code differs from an ordinary box, so a different answer for this shape must come
    // from the dispatch and not from its geometry.
    int GetType() const override { return BoundingType::HandlerBox; }
};

// One shape of every code, all around the origin, so that every pair meets
// unless the dispatch refuses it.
std::vector<std::unique_ptr<eBoundingObject>> ShapesAtOrigin()
{
    // The order follows the type codes, and FatalMessagesNameBothCodes picks shapes by position: 0
    // is the 2D box, 1 the circle, 7 the 3D box and 8 the 3D capsule. Inserting a shape before
    // those shifts them.
    std::vector<std::unique_ptr<eBoundingObject>> s;
    s.push_back(std::make_unique<eBoundingBox2>(Vector2(-1, -1), Vector2(1, 1)));
    s.push_back(std::make_unique<eBoundingCircle2>(Vector2(0, 0), 1));
    s.push_back(std::make_unique<eBoundingCapsule2>(Vector2(-1, 0), Vector2(1, 0), 0.5f));
    s.push_back(std::make_unique<eBoundingObb2>(Vector2(0, 0), Vector2(0.6f, 0.8f), 1, 0.5f));
    s.push_back(std::make_unique<eBoundingPolygon2>(std::vector<Vector2>{{-1, -1}, {1, -1}, {0, 1}}, Vector2(0, 0), 0.0f));
    auto ca = std::make_unique<eCompoundArea>();
    ca->Add(std::make_unique<eBoundingCircle2>(Vector2(0, 0), 1));
    ca->Add(std::make_unique<eBoundingBox2>(Vector2(2, 2), Vector2(3, 3)));
    s.push_back(std::move(ca));
    s.push_back(std::make_unique<eBoundingSphere3>(Vector3(0, 0, 0), 1));
    s.push_back(std::make_unique<eBoundingBox3>(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    s.push_back(std::make_unique<eBoundingCapsule3>(Vector3(-1, 0, 0), Vector3(1, 0, 0), 0.5f));
    auto lz = std::make_unique<eBoundingLozenge3>();
    // The rectangle's origin is a corner and not its centre, so two sides of 2 starting at (-1,
    // -1) put the shape around zero.
    lz->rectangle.origin = {-1, -1, 0};
    lz->rectangle.length0 = 2;
    lz->rectangle.length1 = 2;
    lz->radius = 0.5f;
    s.push_back(std::move(lz));
    auto cv = std::make_unique<eCompoundVolume>();
    cv->Add(std::make_unique<eBoundingSphere3>(Vector3(0, 0, 0), 1));
    s.push_back(std::move(cv));
    s.push_back(std::make_unique<HandlerBox>(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    return s;
}

// The pairs the dispatch refuses, with the start of their message.
std::map<int, const char*> FatalPairs()
{
    // Keys are first code * 256 + second code, so 0x10 against 0x21 becomes 0x1021. Both orders
    // are entered because the dispatch sees them as separate pairs. The table ends up with 29 of
    // the 144 pairs: 24 from the loop, one for two compound areas, and four for the 3D box with a
    // capsule or lozenge.
    std::map<int, const char*> f;
    const char* ssv = "Unknown SSV3 type bounding object";
    for (int area = 0x10; area <= 0x15; ++area)
        for (int volume : {0x21, 0x24}) {
            f[area * 256 + volume] = ssv;
            f[volume * 256 + area] = ssv;
        }
    const char* combo = "Unknown combination of bounding area types";
    f[0x1515] = combo;
    for (int key : {0x2122, 0x2123, 0x2221, 0x2321})
        f[key] = combo;
    return f;
}

TEST(IntersectDispatch, PairMatrix)
{
    const auto near = ShapesAtOrigin();
    auto far = ShapesAtOrigin();
    // The shapes are only a few units across, so a shift of 100 in x and y parts every pair. The
    // shift must lie in the plane, since an area has no height to separate by.
    for (auto& s : far)
        s->Translate({100, 100, 0});
    const auto fatal = FatalPairs();
    for (size_t i = 0; i < near.size(); ++i)
        for (size_t j = 0; j < near.size(); ++j) {
            const eBoundingObject& a = *near[i];
            const int c1 = a.GetType(), c2 = near[j]->GetType();
            const int key = c1 * 256 + c2;
            // Names the pair in hex in any failure below, which the loop indices alone would not
            // tell.
            SCOPED_TRACE(testing::Message() << std::hex << "pair 0x" << key);
            const auto f = fatal.find(key);
            if (f != fatal.end()) {
                EXPECT_FATAL(eBoundingObject::Intersect(c1, a, c2, *near[j]), f->second);
                // A refused pair has no answer to check, near or far.
                continue;
            }
            EXPECT_TRUE(eBoundingObject::Intersect(c1, a, c2, *near[j]));
            // The handler box meets everything wherever it is.
            const bool always = c1 == 0x50 || c2 == 0x50;
            EXPECT_EQ(eBoundingObject::Intersect(c1, a, c2, *far[j]), always);
        }
}

TEST(IntersectDispatch, FatalMessagesNameBothCodes)
{
    const auto s = ShapesAtOrigin();
    EXPECT_FATAL(eBoundingObject::Intersect(0x21, *s[7], 0x22, *s[8]),
                 "Unknown combination of bounding area types (0x21, 0x22)");
    // Shape 7 is a 3D box but is passed with code 0x30. The message carries 0x30, so the dispatch
    // goes by the code it is handed and callers must keep code and shape in step.
    EXPECT_FATAL(eBoundingObject::Intersect(0x30, *s[7], 0x22, *s[8]),
                 "Unknown bounding object types combination (0x30, 0x22)");
    // The static casts hold only because the first two shapes of the list are areas.
    EXPECT_FATAL(eBoundingArea::Distance(static_cast<const eBoundingArea&>(*s[0]),
                                         static_cast<const eBoundingArea&>(*s[1])),
                 "Can't calculate distance between areas (0x10, 0x11)");
}

TEST(IntersectDispatch, TouchingAndFlattening)
{
    // The centres are 2 apart and the radii add up to 2, so the gap is exactly 0, and touching
    // counts as meeting.
    const eBoundingCircle2 a({0, 0}, 1), b({2, 0}, 1);
    EXPECT_TRUE(eBoundingObject::Intersect(0x11, a, 0x11, b));
    EXPECT_FLOAT_EQ(eBoundingArea::Distance(a, b), 0.0f);
    const eBoundingBox2 box({3, -1}, {5, 1});
    const eBoundingCircle2 c({1, 0}, 2);
    EXPECT_TRUE(eBoundingObject::Intersect(0x10, box, 0x11, c));
    EXPECT_TRUE(eBoundingObject::Intersect(0x11, c, 0x10, box));
    // Reaches x = 2.9 and stops short of the box at 3, where the circle before it reached 3
    // exactly.
    const eBoundingCircle2 c2({0.9f, 0}, 2);
    EXPECT_FALSE(eBoundingObject::Intersect(0x11, c2, 0x10, box));
    // Height is dropped when a volume meets an area.
    const eBoundingSphere3 high({0, 0, 100}, 1);
    // The sphere 100 up flattens to a unit circle at the origin. Centres 1.5 apart meet, since the
    // radii sum to 2, and centres 2.5 apart do not.
    EXPECT_TRUE(eBoundingObject::Intersect(0x20, high, 0x11, eBoundingCircle2({1.5f, 0}, 1)));
    EXPECT_FALSE(eBoundingObject::Intersect(0x20, high, 0x11, eBoundingCircle2({2.5f, 0}, 1)));
    // A sphere touching a box meets it here, unlike IntersectsSphere.
    EXPECT_TRUE(eBoundingObject::Intersect(0x20, eBoundingSphere3({2, 0.5f, 0.5f}, 1), 0x21,
                                           eBoundingBox3({0, 0, 0}, {1, 1, 1})));
}

TEST(IntersectDispatch, ObbCapsuleUsesOnlyFourAxes)
{
    // The capsule's rounded end lies diagonally off the rectangle's corner
    // (1, 1): the true gap is 0.424 - 0.32, yet none of the four axes separates.
    const eBoundingObb2 obb({0, 0}, {1, 0}, 1, 1);
    // Along x and along y the gap is only 0.3, less than the radius 0.32, so both projections
    // overlap. A test of the exact distance would change the two answers expected below.
    const eBoundingCapsule2 cap({1.3f, 1.3f}, {5, 1.3f}, 0.32f);
    EXPECT_TRUE(eBoundingObject::Intersect(0x13, obb, 0x12, cap));
    EXPECT_TRUE(eBoundingObject::Intersect(0x12, cap, 0x13, obb));
    // Its left side is at 2.5 - 0.3 = 2.2, clear of the rectangle's side at 1, so the x axis
    // separates them.
    const eBoundingCapsule2 beside({2.5f, -3}, {2.5f, 3}, 0.3f);
    EXPECT_FALSE(eBoundingObject::Intersect(0x13, obb, 0x12, beside));
}

TEST(IntersectDispatch, CompoundsTestTheirParts)
{
    eCompoundVolume v;
    v.Add(std::make_unique<eBoundingSphere3>(Vector3(10, 0, 0), 1));
    // The lines are 2 apart and the radii sum to 2.5, so the capsule meets the sphere inside the
    // compound.
    const eBoundingCapsule3 cap({8, -5, 0}, {8, 5, 0}, 1.5f);
    EXPECT_TRUE(eBoundingObject::Intersect(0x22, cap, 0x24, v));
    EXPECT_TRUE(eBoundingObject::Intersect(0x24, v, 0x22, cap));
    // A compound without parts meets nothing, not even a sphere of radius a million around it.
    const eCompoundVolume empty;
    EXPECT_FALSE(eBoundingObject::Intersect(0x20, eBoundingSphere3({0, 0, 0}, 1e6f), 0x24, empty));

    eCompoundArea a;
    a.Add(std::make_unique<eBoundingCircle2>(Vector2(0, 0), 1));
    a.Add(std::make_unique<eBoundingCircle2>(Vector2(4, 0), 1));
    // Inside the kept circle but between the parts.
    EXPECT_FALSE(eBoundingObject::Intersect(0x15, a, 0x11, eBoundingCircle2({2, 0}, 0.5f)));
    // Each part is 2 away from the probe's centre: 1 + 0.5 falls short of that, 1 + 1.5 does not.
    EXPECT_TRUE(eBoundingObject::Intersect(0x11, eBoundingCircle2({2, 0}, 1.5f), 0x15, a));
}

TEST(IntersectDispatch, DegenerateCoresMeasureAsPoints)
{
    // Sides too short for a direction would walk on the fallback (1, 0) lines
    // and measure 1.80 instead of 1.5 here.
    const eBoundingPolygon2 tri({{1.5f, -1}, {3, -1}, {1.5f, 2}}, {2, 0}, 0.9f);
    const eBoundingCapsule2 stub({0, 0}, {0.001f, 0}, 0.7f);
    EXPECT_TRUE(eBoundingObject::Intersect(0x12, stub, 0x14, tri));
    // The triangle's left edge is 1.5 from the origin, so the result is 1.5 - 0.9 - 0.7 = -0.1.
    // Measuring from the capsule's far end would give -0.101, outside the tolerance, so the core
    // must count as a point at its start.
    EXPECT_NEAR(eBoundingArea::Distance(tri, stub), -0.1f, 1e-5f);
    const eBoundingBox2 dot({0, 0}, {0, 0});
    // A box has no radius, so the gap of 1.5 is compared with the polygon's 0.9 alone.
    EXPECT_FALSE(eBoundingObject::Intersect(0x10, dot, 0x14, tri));
    EXPECT_TRUE(eBoundingObject::Intersect(0x10, eBoundingBox2({0, -0.5f}, {0.001f, 0.5f}), 0x14,
                                           eBoundingPolygon2({{1.5f, -1}, {3, -1}, {1.5f, 2}}, {2, 0}, 1.5f)));
    const eBoundingObb2 needle({0, 0}, {0, 1}, 0.001f, 0.001f);
    EXPECT_NEAR(eBoundingArea::Distance(needle, tri), 0.6f, 2e-3f);
    // A lozenge without width flattens onto its spine.
    eBoundingLozenge3 flat;
    flat.rectangle.origin = {-0.0005f, 0, 7};
    flat.rectangle.length0 = 0.001f;
    flat.radius = 0.7f;
    // Radii 0.7 + 0.9 cover the gap of 1.5, while 0.55 + 0.9 = 1.45 below does not. The height of
    // 7 plays no part.
    EXPECT_TRUE(eBoundingObject::Intersect(0x23, flat, 0x14, tri));
    flat.radius = 0.55f;
    EXPECT_FALSE(eBoundingObject::Intersect(0x23, flat, 0x14, tri));
}

TEST(IntersectDispatch, AreaDistances)
{
    const eBoundingCapsule2 cap({0, 0}, {10, 0}, 1);
    const eBoundingCircle2 circle({5, 5}, 1);
    EXPECT_FLOAT_EQ(eBoundingArea::Distance(cap, circle), 3);
    EXPECT_FLOAT_EQ(eBoundingArea::Distance(circle, cap), 3);
    const eBoundingObb2 obb({0, 10}, {1, 0}, 2, 1);
    // The rectangle's underside is at y = 9 and the capsule's top at y = 1.
    EXPECT_NEAR(eBoundingArea::Distance(obb, cap), 8.0f, 1e-5f);
    EXPECT_NEAR(eBoundingArea::Distance(obb, eBoundingObb2({10, 10}, {0, 1}, 1, 1)), 7.0f, 1e-5f);
    const eBoundingPolygon2 poly({{20, 0}, {22, 0}, {22, 2}, {20, 2}}, {21, 1}, 0.5f);
    // The capsule's core ends at x = 10 and the polygon starts at 20, so 10 - 1 - 0.5 = 8.5.
    EXPECT_NEAR(eBoundingArea::Distance(poly, cap), 8.5f, 1e-5f);
    EXPECT_NEAR(eBoundingArea::Distance(poly, eBoundingCircle2({25, 1}, 1)), 1.5f, 1e-5f);
    // Overlap gives a negative distance; only the sign is checked here, not the depth.
    EXPECT_LT(eBoundingArea::Distance(poly, eBoundingPolygon2({{21, 1}, {23, 1}, {23, 3}}, {22, 2}, 0)), 0.0f);
}

} // namespace

namespace {

// ---- brute force in double for flattened lozenges ----

struct P2
{
    double x, y;
};

P2 Sub(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
// Positive when b turns counter-clockwise from a. The hull and the inside test both rely on this
// sign.
double Cross(P2 a, P2 b) { return a.x * b.y - a.y * b.x; }

// Convex hull, counter-clockwise, of 1 to n points (collinear points dropped).
std::vector<P2> Hull(std::vector<P2> p)
{
    // Sorting by x, then y, lets one pass build the lower chain from left to right and a second
    // pass build the upper chain back again.
    std::sort(p.begin(), p.end(), [](P2 a, P2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (p.size() < 3)
        return p;
    std::vector<P2> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // Drops the last point unless it makes a strict left turn. Using <= 0 also removes
        // collinear and repeated points, so a flat shadow shrinks to its two extreme ends.
        while (k >= 2 && Cross(Sub(h[k - 1], h[k - 2]), Sub(p[i], h[k - 2])) <= 0)
            --k;
        h[k++] = p[i];
    }
    // t keeps the second pass from removing points of the finished lower chain.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && Cross(Sub(h[k - 1], h[k - 2]), Sub(p[i - 1], h[k - 2])) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    // The upper chain ends on the starting point again, so that last copy is cut off.
    h.resize(k - 1);
    return h;
}

double PointSegment(P2 p, P2 a, P2 b)
{
    const P2 d = Sub(b, a), w = Sub(p, a);
    const double ll = d.x * d.x + d.y * d.y;
    // A segment of zero length would divide by zero, so its start stands in as the nearest point.
    // Clamping t keeps the nearest point between the ends.
    double t = ll > 0 ? (w.x * d.x + w.y * d.y) / ll : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * d.x - p.x, ey = a.y + t * d.y - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

bool Inside(const std::vector<P2>& hull, P2 p)
{
    // A point or a segment has no interior; HullDistance measures those through their edges
    // instead.
    if (hull.size() < 3)
        return false;
    for (size_t i = 0; i < hull.size(); ++i)
        if (Cross(Sub(hull[(i + 1) % hull.size()], hull[i]), Sub(p, hull[i])) < 0)
            return false;
    return true;
}

bool SegmentsCross(P2 a, P2 b, P2 c, P2 d)
{
    const double d1 = Cross(Sub(b, a), Sub(c, a)), d2 = Cross(Sub(b, a), Sub(d, a));
    const double d3 = Cross(Sub(d, c), Sub(a, c)), d4 = Cross(Sub(d, c), Sub(b, c));
    // Collinear segments have all four products at 0 and are reported as not crossing.
    // HullDistance still gets 0 for them if they touch, through the point distances.
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// Distance between two convex hulls, 0 when they meet.
double HullDistance(const std::vector<P2>& a, const std::vector<P2>& b)
{
    // Containment has to be checked first, because the edges of a hull lying inside another never
    // cross the outer edges.
    for (const P2& p : a)
        if (Inside(b, p))
            return 0;
    for (const P2& p : b)
        if (Inside(a, p))
            return 0;
    double best = 1e300;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) {
            // The index wraps to close the outline. A single point becomes an edge of zero length,
            // and a two-point hull has its one edge visited twice.
            const P2 a0 = a[i], a1 = a[(i + 1) % a.size()], b0 = b[j], b1 = b[(j + 1) % b.size()];
            if (SegmentsCross(a0, a1, b0, b1))
                return 0;
            // Segments that don't cross are closest at an end of one of them. Testing only the
            // first ends is enough, as each second end is the first end of the next edge.
            best = std::min({best, PointSegment(a0, b0, b1), PointSegment(b0, a0, a1)});
        }
    return best;
}

std::vector<P2> LozengeShadow(const eBoundingLozenge3& l)
{
    const Rectangle3& r = l.rectangle;
    std::vector<P2> c;
    // Walks the rectangle's four corners and drops z. The radius is left out, so callers must
    // subtract it themselves.
    for (double s : {0.0, double(r.length0)})
        for (double t : {0.0, double(r.length1)})
            c.push_back({r.origin.x + s * r.axes.X.x + t * r.axes.Y.x, r.origin.y + s * r.axes.X.y + t * r.axes.Y.y});
    return Hull(c);
}

TEST(IntersectDispatch, VerticalLozengeShadowIsASegment)
{
    // Standing on edge, the four flattened corners lie on one line and fold
    // back on themselves; the shadow is the segment between the extreme two.
    eBoundingLozenge3 l;
    l.SetAngles(251, 90);
    l.rectangle.length0 = 1;
    l.rectangle.length1 = 1;
    const eBoundingPolygon2 square({{5, -1}, {6, -1}, {6, 0}, {5, 0}}, {5.5f, -0.5f}, 0);
    EXPECT_FALSE(eBoundingObject::Intersect(0x23, l, 0x14, square));
    EXPECT_FALSE(eBoundingObject::Intersect(0x14, square, 0x23, l));
    // The shadow runs from the origin to about (0, -1.27).
    EXPECT_TRUE(eBoundingObject::Intersect(0x23, l, 0x11, eBoundingCircle2({0.5f, -1.2f}, 0.51f)));
    EXPECT_FALSE(eBoundingObject::Intersect(0x23, l, 0x11, eBoundingCircle2({0.5f, -1.2f}, 0.49f)));
    // This centre is about 1.9 - 1.27 = 0.63 beyond the lower end, which a radius of 0.5 can't
    // reach.
    EXPECT_FALSE(eBoundingObject::Intersect(0x23, l, 0x11, eBoundingCircle2({0, -1.9f}, 0.5f)));
}

TEST(IntersectDispatch, FlattenedLozengesAgreeWithBruteForce)
{
    std::mt19937 rng(15);
    // Values are rounded to float before use, so the shape under test and the double reference
    // start from the same numbers.
    auto uni = [&](double lo, double hi) { return float(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    int compared = 0, wrong = 0;
    for (int i = 0; i < 20000; ++i) {
        eBoundingLozenge3 l;
        // Standing exactly on edge, nearly on edge, or at any tilt.
        const int tilt = (i / 2) % 4;
        const float theta = tilt < 2 ? 90.0f : tilt == 2 ? 90.0f + uni(-0.01, 0.01) : uni(0, 180);
        l.SetAngles(uni(0, 360), theta);
        const float reach = (i / 8) % 3 == 0 ? 1.0f : (i / 8) % 3 == 1 ? 100.0f : 2000.0f;
        l.rectangle.origin = {uni(-reach, reach), uni(-reach, reach), uni(-50, 50)};
        l.rectangle.length0 = uni(0.1, 10);
        l.rectangle.length1 = uni(0.1, 10);
        l.radius = i % 4 ? uni(0, 2) : 0.0f;
        const std::vector<P2> shadow = LozengeShadow(l);
        // Placing the other shape within 8 units of the shadow's centre per axis yields both hits
        // and misses, even at a reach of 2000.
        const Vector2 near = l.rectangle.Center().XY() + Vector2(uni(-8, 8), uni(-8, 8));
        double truth;
        bool meets;
        if (i % 2) {
            const eBoundingCircle2 c(near, uni(0, 3));
            // The hull distance is 0 once the cores overlap, so truth is then minus the radii and
            // not a penetration depth. Only its sign and its closeness to zero are used.
            truth = HullDistance(shadow, {{c.center.x, c.center.y}}) - l.radius - c.radius;
            meets = eBoundingObject::Intersect(0x23, l, 0x11, c);
        } else {
            std::vector<Vector2> corners;
            std::vector<P2> exact;
            const int n = 3 + i % 5;
            const float rx = uni(0.5, 8), ry = uni(0.5, 8);
            for (int k = 0; k < n; ++k) {
                // The jitter stays below one full step, so the angles keep increasing and the
                // corners form a convex, counter-clockwise polygon on the ellipse.
                const float a = 6.2831853f * (float(k) + uni(0, 0.6)) / float(n);
                corners.push_back(near + Vector2(rx * std::cos(a), ry * std::sin(a)));
                exact.push_back({corners.back().x, corners.back().y});
            }
            const eBoundingPolygon2 p(corners, near, uni(0, 1));
            truth = HullDistance(shadow, Hull(exact)) - l.radius - p.radius;
            // The polygon goes first here, while the circle case puts the lozenge first, so both
            // argument orders are exercised.
            meets = eBoundingObject::Intersect(0x14, p, 0x23, l);
        }
        // Float rounding decides answers this close to touching.
        if (std::fabs(truth) < 2e-3 + 1e-5 * reach)
            continue;
        ++compared;
        // wrong goes up only on a mismatch, because && stops early, and only the first five
        // mismatches are printed.
        if (meets != (truth <= 0) && ++wrong <= 5)
            ADD_FAILURE() << "lozenge " << i << " theta " << theta << ": true distance " << truth << ", meets "
                          << meets;
    }
    EXPECT_EQ(wrong, 0) << "of " << compared;
    // Guards against the skip above leaving too few cases for the zero to mean anything.
    EXPECT_GT(compared, 15000);
}

} // namespace
