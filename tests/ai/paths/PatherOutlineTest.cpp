// Obstacle outlines, segment clipping and the per-cell BSP tree.
#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePP_Outline.h"

#include "core/XRnd.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eCompoundBounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using Pather::eOutline;
using Pather::eSegment;

constexpr float kPi = 3.14159265358979f;

// Takes the cross product of each corner's edge with the line to the next corner but one.
// Collinear corners pass, and so does an empty outline, so the vertex count has to be checked
// separately.
bool CounterClockwise(const eOutline& o)
{
    for (size_t k = 0; k < o.size(); ++k) {
        const Vector2 a = o[(k + 1) % o.size()] - o[k], b = o[(k + 2) % o.size()] - o[k];
        if (a.x * b.y - a.y * b.x < 0.0f)
            return false;
    }
    return true;
}

} // namespace

TEST(PatherOutline, AreasBecomeGrownCounterClockwiseOutlines)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<eBoundingArea> area;
        float margin;
        size_t vertices;
    };
    // The vertex counts depend on shape and grown size. The capsule grown to 10 has 8 corners and
    // the one grown to 40 has 10. A square's right angles stay single corners, while the 60 degree
    // corners of the triangle are cut off into two each, giving 6.
    Case cases[] = {
        {"circle 10 + 5", std::make_unique<eBoundingCircle2>(Vector2(0, 0), 10.0f), 5.0f, 5},
        {"capsule 5 + 5", std::make_unique<eBoundingCapsule2>(Vector2(0, 0), Vector2(50, 0), 5.0f), 5.0f, 8},
        {"capsule 30 + 10", std::make_unique<eBoundingCapsule2>(Vector2(0, 0), Vector2(0, 50), 30.0f), 10.0f, 10},
        {"box", std::make_unique<eBoundingBox2>(Vector2(0, 0), Vector2(10, 20)), 2.0f, 4},
        {"obb", std::make_unique<eBoundingObb2>(Vector2(5, 5), Vector2(0.6f, 0.8f), 4.0f, 2.0f), 1.0f, 4},
        {"square polygon (mitres)",
         std::make_unique<eBoundingPolygon2>(std::vector<Vector2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, Vector2(5, 5),
                                             0.0f),
         2.0f, 4},
        {"triangle (bevels)",
         std::make_unique<eBoundingPolygon2>(std::vector<Vector2>{{0, 0}, {10, 0}, {5, 8.660254f}}, Vector2(5, 3),
                                             0.0f),
         2.0f, 6},
    };
    for (const Case& c : cases) {
        eOutline outline;
        Pather::AreaToOutline(*c.area, c.margin, outline);
        EXPECT_EQ(outline.size(), c.vertices) << c.name;
        EXPECT_TRUE(CounterClockwise(outline)) << c.name;
    }
    eOutline circle;
    Pather::AreaToOutline(*cases[0].area, 5.0f, circle);
    // The first corner lies on the +x axis at 15 / cos(36°), about 18.54. A regular pentagon with
    // that corner distance touches the circle of 10 + 5 at its edge midpoints, so the outline
    // never cuts into the grown circle.
    EXPECT_NEAR(circle[0].x, 15.0f / std::cos(kPi / 5.0f), 1e-3f);
    EXPECT_NEAR(circle[0].y, 0.0f, 1e-4f);
    eOutline obb;
    Pather::AreaToOutline(*cases[4].area, 1.0f, obb);
    // centre + (s0 + R) a + (s1 + R) n with n = (-a.y, a.x)
    EXPECT_NEAR(obb[0].x, 5.0f + 5.0f * 0.6f + 3.0f * -0.8f, 1e-4f);
    // With half sizes 4 and 2 grown by 1, the corner is (5 + 3 - 2.4, 5 + 4 + 1.8) = (5.6, 10.8).
    EXPECT_NEAR(obb[0].y, 5.0f + 5.0f * 0.8f + 3.0f * 0.6f, 1e-4f);
    eOutline square;
    Pather::AreaToOutline(*cases[5].area, 2.0f, square);
    EXPECT_NEAR(square[0].x, -2.0f, 1e-4f);
    EXPECT_NEAR(square[0].y, -2.0f, 1e-4f);
    // A compound without parts has no outline at all, not a margin-sized one.
    eCompoundArea compound;
    eOutline none;
    Pather::AreaToOutline(compound, 5.0f, none);
    EXPECT_TRUE(none.empty());
}

TEST(PatherOutline, HalfPlaneAndOutlineCuts)
{
    // A segment lying on the boundary line counts as cut away: only what is strictly on the
    // normal's side survives.
    eSegment onLine = eSegment::FromPoints(Vector2(0, 0), Vector2(10, 0));
    Pather::ClipSegmentToHalfPlane(onLine, Vector2(0, 0), Vector2(0, 1));
    EXPECT_TRUE(onLine.IsEmpty());
    eSegment crossing = eSegment::FromPoints(Vector2(0, -5), Vector2(0, 5));
    Pather::ClipSegmentToHalfPlane(crossing, Vector2(0, 0), Vector2(0, 1));
    EXPECT_NEAR(crossing.start.y, 0.0f, 1e-5f);
    EXPECT_NEAR(crossing.End().y, 5.0f, 1e-5f);

    const eOutline square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case
    {
        const char* name;
        eSegment s;
        int32_t k;
        bool firstEmpty, secondEmpty;
    };
    // The last argument of FromPoints is the obstacle the segment belongs to, and k is the
    // obstacle that cuts. They matter only where edges coincide: against cutter 1, the piece of
    // obstacle 0 vanishes and the piece of obstacle 2 stays whole, so one of two shared edges
    // remains.
    const Case cases[] = {
        {"through", eSegment::FromPoints({-5, 5}, {15, 5}, 0), 1, false, false},
        {"inside", eSegment::FromPoints({2, 2}, {8, 8}, 0), 1, true, true},
        {"outside", eSegment::FromPoints({-5, -5}, {-5, 15}, 0), 1, false, true},
        {"on an edge, lower obstacle", eSegment::FromPoints({2, 0}, {8, 0}, 0), 1, true, true},
        {"on an edge, higher obstacle", eSegment::FromPoints({2, 0}, {8, 0}, 2), 1, false, true},
        {"along an edge and beyond", eSegment::FromPoints({-5, 0}, {15, 0}, 0), 1, false, false},
    };
    for (const Case& c : cases) {
        // The cut changes its segment in place, leaving the part before the outline in s and the
        // part behind it in second.
        eSegment s = c.s, second;
        Pather::ClipSegmentByOutline(c.k, square, s, second);
        EXPECT_EQ(s.IsEmpty(), c.firstEmpty) << c.name;
        EXPECT_EQ(second.IsEmpty(), c.secondEmpty) << c.name;
    }
    eSegment through = cases[0].s, after;
    Pather::ClipSegmentByOutline(1, square, through, after);
    // The line from x = -5 to 15 loses the stretch from 0 to 10 inside the square, which leaves -5
    // to 0 and 10 to 15.
    EXPECT_NEAR(through.End().x, 0.0f, 1e-4f);
    EXPECT_NEAR(after.start.x, 10.0f, 1e-4f);
    EXPECT_NEAR(after.End().x, 15.0f, 1e-4f);
    // A point exactly on an edge counts as inside.
    EXPECT_TRUE(Pather::IsInsideOutline(square, Vector2(10, 5)));
    EXPECT_FALSE(Pather::IsInsideOutline(square, Vector2(10.001f, 5)));
}

TEST(PatherBsp, TreeShapeAndLocation)
{
    Pather::Bsp::Tree tree;
    std::vector<eSegment> one = {eSegment::FromPoints({0, 0}, {10, 0}, 0)};
    Pather::Bsp::Build(tree, one, 0, one.size());
    ASSERT_EQ(tree.size(), 1u);
    // A clear kInner bit marks a child as a leaf rather than another tree node; a single piece has
    // only leaves below it.
    EXPECT_EQ(tree[0].negative & Pather::eNetwork::kInner, 0u);
    EXPECT_EQ(tree[0].positive & Pather::eNetwork::kInner, 0u);
    // Arbitrary leaf values, chosen different so that Locate's answer shows which side it took.
    tree[0].negative = 7;
    tree[0].positive = 9;
    // The normal points right of the piece: below a piece running +x.
    EXPECT_EQ(Pather::Bsp::Locate(tree, 0, Vector2(5, -1)), 9);
    // A point on the line itself goes to the negative side, so every point gets exactly one
    // answer.
    EXPECT_EQ(Pather::Bsp::Locate(tree, 0, Vector2(5, 0)), 7);
    // A collinear piece lies on the line and vanishes.
    EXPECT_EQ(Pather::Bsp::Classify(tree[0], eSegment::FromPoints({20, 0}, {30, 0})), 4);
}

// Groups of 8 or more draw candidates from the shared random sequence, smaller ones draw nothing.
// The number of draws matters because each one shifts what later users of the synchronised
// generator get.
TEST(PatherBsp, LargeGroupsDrawFourCandidatesOnTheSynchronisedGenerator)
{
    for (const size_t count : {size_t(7), size_t(8)}) {
        std::vector<eSegment> pieces;
        // The pieces are parallel and 10 apart, so no piece's line cuts another. Nothing is split,
        // and the tree ends up with one node per piece.
        for (size_t i = 0; i < count; ++i)
            pieces.push_back(eSegment::FromPoints(Vector2(float(i) * 10, 0), Vector2(float(i) * 10 + 3, 50), 0));
        XRnd::ResetAll();
        XRndTagRing::Reset();
        // The synchronised generator is made current only for the build; the previous one is put
        // back before the checks.
        XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
        const uint32_t before = XRnd::synced.Count();
        Pather::Bsp::Tree tree;
        Pather::Bsp::Build(tree, pieces, 0, pieces.size());
        const uint32_t draws = XRnd::synced.Count() - before;
        int tags = 0;
        for (int i = 0; i < XRndTagRing::Position(); ++i)
            tags += XRndTagRing::Entry(i) && std::strcmp(XRndTagRing::Entry(i), "rnd:pather.bspt.ib") == 0;
        XRnd::SetCurrent(previous);
        if (count == 7) {
            EXPECT_EQ(draws, 0u);
            EXPECT_EQ(tags, 0);
        } else {
            // Only the root group has 8 pieces. Once one becomes the root's line, at most 7 remain
            // on either side, below the limit, so the total stays at 4.
            EXPECT_EQ(draws, 4u);
            EXPECT_GE(tags, 1);
            EXPECT_LE(tags, 4);
        }
        EXPECT_EQ(tree.size(), count);
    }
}

// ---- cuts against a point-by-point test
namespace {
// Works for convex counter-clockwise outlines, where (e.y, -e.x) points outward. In a square from
// (0,0) to (10,10), the point (5,-1) gets 1 from the bottom edge, the largest value, and so lies
// outside. An empty outline would make every point look deep inside.
float Depth(const eOutline& o, const Vector2& x)
{
    // Largest signed distance to an edge line (positive outside).
    float worst = -1e30f;
    for (size_t k = 0; k < o.size(); ++k) {
        const Vector2 q = o[k], p = o[(k + 1) % o.size()];
        const Vector2 e = Pather::UnitOr(p - q);
        worst = std::max(worst, e.y * (x.x - q.x) - e.x * (x.y - q.y));
    }
    return worst;
}
// Projects x onto the segment, then checks both the range and the distance from the line. The
// tolerances absorb rounding in the cut ends, and the empty check comes before the division by the
// squared length.
bool Covered(const eSegment& s, const Vector2& x)
{
    if (s.IsEmpty())
        return false;
    const float sq = s.direction.LengthSq();
    const float t = Vector2::Dot(x - s.start, s.direction) / sq;
    if (t < -1e-4f || t > 1 + 1e-4f)
        return false;
    return (s.PointAt(t) - x).Length() < 1e-2f;
}
} // namespace
TEST(PatherOutline, CutsKeepEveryOutsidePointAndNoInsidePoint)
{
    // The fixed seed lets a failing iteration be repeated.
    std::mt19937 draw(3);
    std::uniform_real_distribution<float> u(-60.0f, 60.0f), r(1.0f, 30.0f), a(0.0f, 6.283f);
    int bad = 0, checked = 0;
    for (int iter = 0; iter < 20000; ++iter) {
        std::unique_ptr<eBoundingArea> area;
        switch (iter % 4) {
        case 0: area = std::make_unique<eBoundingCircle2>(Vector2(u(draw), u(draw)) * 0.2f, r(draw)); break;
        case 1: { const Vector2 c(u(draw) * 0.2f, u(draw) * 0.2f); area = std::make_unique<eBoundingCapsule2>(c, c + Vector2(u(draw), u(draw)) * 0.5f, r(draw) * 0.5f); break; }
        case 2: { const float ang = a(draw); area = std::make_unique<eBoundingObb2>(Vector2(u(draw), u(draw)) * 0.2f, Vector2(std::cos(ang), std::sin(ang)), r(draw), r(draw)); break; }
        default: { const Vector2 lo(u(draw) * 0.3f, u(draw) * 0.3f); area = std::make_unique<eBoundingBox2>(lo, lo + Vector2(r(draw), r(draw))); break; }
        }
        eOutline o;
        Pather::AreaToOutline(*area, 2.0f, o);
        ASSERT_FALSE(o.empty());
        eSegment s = eSegment::FromPoints(Vector2(u(draw), u(draw)), Vector2(u(draw), u(draw)), 0);
        // Random ends seldom start inside, so every seventh segment starts halfway between two
        // opposite corners, which is inside any convex outline. As 7 and 4 share no factor, each
        // of the four shapes gets such starts.
        if (iter % 7 == 0) // ends inside
            s = eSegment::FromPoints(o[0] * 0.5f + o[o.size() / 2] * 0.5f, Vector2(u(draw), u(draw)), 0);
        const eSegment orig = s;
        eSegment second;
        Pather::ClipSegmentByOutline(1, o, s, second);
        for (int i = 0; i <= 200; ++i) {
            const Vector2 x = orig.PointAt(float(i) / 200.0f);
            const float d = Depth(o, x);
            // Points within 0.05 of an edge line are skipped, because rounding and Covered's
            // tolerances could decide them either way.
            if (std::fabs(d) < 0.05f)
                continue;
            ++checked;
            const bool kept = Covered(s, x) || Covered(second, x);
            // Catches both errors: an inside point that was kept and an outside point that was
            // lost.
            if ((d < 0) == kept) {
                if (++bad < 10)
                    ADD_FAILURE() << "iter " << iter << " type " << iter % 4 << " point " << x.x << "," << x.y
                                  << " depth " << d << " kept " << kept << " seg " << orig.start.x << ","
                                  << orig.start.y << " -> " << orig.End().x << "," << orig.End().y;
                // Stops at the first wrong point, so bad counts segments, not points. Only the
                // first nine are described in the output.
                break;
            }
        }
    }
    EXPECT_EQ(bad, 0) << checked;
}
TEST(PatherOutline, HalfPlaneCutsKeepThePositiveSideOnly)
{
    std::mt19937 draw(5);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f), a(0.0f, 6.283f);
    int bad = 0;
    for (int iter = 0; iter < 20000; ++iter) {
        eSegment s = eSegment::FromPoints(Vector2(u(draw), u(draw)), Vector2(u(draw), u(draw)), 0);
        const eSegment orig = s;
        const float ang = a(draw);
        const Vector2 n(std::cos(ang), std::sin(ang)), p(u(draw), u(draw));
        Pather::ClipSegmentToHalfPlane(s, p, n);
        for (int i = 0; i <= 100; ++i) {
            const Vector2 x = orig.PointAt(float(i) / 100.0f);
            // n has unit length, so d is a true distance and the 0.05 band means the same at every
            // angle.
            const float d = Vector2::Dot(n, x - p);
            if (std::fabs(d) < 0.05f)
                continue;
            if ((d > 0) != Covered(s, x)) {
                ++bad;
                break;
            }
        }
    }
    EXPECT_EQ(bad, 0);
}
