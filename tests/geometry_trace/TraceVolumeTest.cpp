// Line crossings, nearest surface points, samples and support mappings of
// every trace volume kind.
#include "geometry/trace/ePolyhedron.h"
#include "geometry/trace/eTraceShapes.h"
#include "io/eIOStreamMemory.h"

#include "TestSupport.h"
#include "VolBuilder.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace TraceVolume;

namespace {

const Placement kIdentity{Matrix34::Identity, Matrix34::Identity};

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// A placed volume: turned 90 degrees about z and moved to (100, 0, 0).
Placement Turned()
{
    Matrix34 m;
    Matrix34::SetRotationZ(m, 1.5707964f);
    m.T = {100, 0, 0};
    return Placement::FromWorld(m);
}

eRefPtr<ePolyhedron> LoadCube(float h, float cx = 0, float cy = 0, float cz = 0)
{
    VolBuilder b = VolBuilder::Cube(h, cx, cy, cz);
    IO::eBufferStream stream(b.bytes.data(), uint32_t(b.bytes.size()), int64_t(b.bytes.size()));
    auto p = eRefPtr<ePolyhedron>::Adopt(new ePolyhedron());
    p->Load(stream, "cube.vol");
    return p;
}

} // namespace

TEST(TraceVolume, ConstructorsSetVolumeAndBox)
{
    eSphere sphere(2);
    EXPECT_FLOAT_EQ(sphere.GetVolume(), 3.1415927f * 8);
    eBox box({2, 4, 6});
    EXPECT_FLOAT_EQ(box.GetVolume(), 48);
    ExpectNear(box.GetBoundingBox().min, {-1, -2, -3});
    eCylinder cylinder(1, 4);
    EXPECT_FLOAT_EQ(cylinder.GetVolume(), 6.2831855f * 2);
    ExpectNear(cylinder.GetBoundingBox().max, {1, 1, 2});
    EXPECT_EQ(sphere.GetKind(), 1);
    EXPECT_EQ(cylinder.GetKind(), 2);
    EXPECT_EQ(box.GetKind(), 3);
}

TEST(TraceVolume, BoxLineCrossings)
{
    eBox box({2, 2, 2});
    struct Case
    {
        Vector3 start, dir;
        int result;
        float entry, exit, inside;
        int entrySide, exitSide;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, 1, 0, 1, 1, -7, 0},       // inside, leaves through +X
        {{-5, 0.5f, 0}, {1, 0, 0}, 2, 4, 6, 2, 4, 0},    // in through -X, out through +X
        {{0.2f, 5, 0}, {0, -2, 0}, 2, 2, 3, 1, 2, 3},    // direction length 2
        {{0, 0, 5}, {0, 0, -1}, 2, 4, 6, 2, 1, 5},
        {{5, 0, 0}, {1, 0, 0}, 0, 0, 0, 0, 0, 0},        // everything behind the start
        {{-5, 1, 0}, {1, 0, 0}, 0, 0, 0, 0, 0, 0},       // along an edge plane: strict test
        {{-5, 3, 0}, {1, 0, 0}, 0, 0, 0, 0, 0, 0},
        {{0, 0, 0}, {0.00005f, 0, 0}, 0, 0, 0, 0, 0, 0}, // too short to pick a face
    };
    for (const Case& c : cases) {
        TraceResult r;
        r.entrySide = -7;
        ASSERT_EQ(box.TraceLine(kIdentity, c.start, c.dir, r), c.result) << c.start.x << " " << c.start.y;
        if (c.result == 0)
            continue;
        EXPECT_FLOAT_EQ(r.entry, c.entry);
        EXPECT_FLOAT_EQ(r.exit, c.exit);
        EXPECT_FLOAT_EQ(r.insideLength, c.inside);
        EXPECT_EQ(r.exitSide, c.exitSide);
        if (c.result == 2)
            EXPECT_EQ(r.entrySide, c.entrySide);
        else
            EXPECT_EQ(r.entrySide, -7); // entry side written only with result 2
    }
}

TEST(TraceVolume, NormalsComeBackInWorldCoordinates)
{
    const Placement placed = Turned();
    eBox box({2, 4, 2}); // local x half 1, y half 2: world x half 2, y half 1
    TraceResult r;
    ASSERT_EQ(box.TraceLine(placed, {90, 0, 0}, {1, 0, 0}, r), 2);
    EXPECT_FLOAT_EQ(r.entry, 8);
    EXPECT_FLOAT_EQ(r.exit, 12);
    ExpectNear(r.entryNormal, {-1, 0, 0});
    ExpectNear(r.exitNormal, {1, 0, 0});
    EXPECT_EQ(r.exitSide, SideNegY); // local -Y faces world +X

    eSphere sphere(3);
    ASSERT_EQ(sphere.TraceLine(placed, {100, -10, 0}, {0, 2, 0}, r), 2);
    EXPECT_FLOAT_EQ(r.entry, 3.5f);
    EXPECT_FLOAT_EQ(r.exit, 6.5f);
    ExpectNear(r.entryNormal, {0, -1, 0});
    EXPECT_EQ(r.entrySide, 0);
}

TEST(TraceVolume, SphereAndCylinderLineCrossings)
{
    eSphere sphere(2);
    TraceResult r;
    EXPECT_EQ(sphere.TraceLine(kIdentity, {0, 0, 0}, {0, 0, 1}, r), 1);
    EXPECT_FLOAT_EQ(r.exit, 2);
    EXPECT_FLOAT_EQ(r.insideLength, 2);
    EXPECT_EQ(sphere.TraceLine(kIdentity, {5, 0, 0}, {1, 0, 0}, r), 0);
    EXPECT_EQ(sphere.TraceLine(kIdentity, {-5, 3, 0}, {1, 0, 0}, r), 0);

    eCylinder cylinder(1, 4); // z from -2 to 2
    // Along the axis inside the radius: both caps.
    ASSERT_EQ(cylinder.TraceLine(kIdentity, {0.5f, 0, 10}, {0, 0, -1}, r), 2);
    EXPECT_FLOAT_EQ(r.entry, 8);
    EXPECT_FLOAT_EQ(r.exit, 12);
    ExpectNear(r.entryNormal, {0, 0, 1});
    ExpectNear(r.exitNormal, {0, 0, -1});
    EXPECT_EQ(cylinder.TraceLine(kIdentity, {1.5f, 0, 10}, {0, 0, -1}, r), 0);
    // Through the wall.
    ASSERT_EQ(cylinder.TraceLine(kIdentity, {-5, 0, 1}, {1, 0, 0}, r), 2);
    EXPECT_FLOAT_EQ(r.entry, 4);
    EXPECT_FLOAT_EQ(r.exit, 6);
    ExpectNear(r.entryNormal, {-1, 0, 0});
    // In through the wall, out through the top cap.
    ASSERT_EQ(cylinder.TraceLine(kIdentity, {-3, 0, 0}, {1, 0, 1}, r), 2);
    EXPECT_FLOAT_EQ(r.entry, 2);
    EXPECT_FLOAT_EQ(r.exit, 2);
    ASSERT_EQ(cylinder.TraceLine(kIdentity, {-2, 0, 0}, {1, 0, 1}, r), 2);
    EXPECT_FLOAT_EQ(r.entry, 1);
    EXPECT_FLOAT_EQ(r.exit, 2);
    ExpectNear(r.exitNormal, {0, 0, 1});
    // Starting inside.
    ASSERT_EQ(cylinder.TraceLine(kIdentity, {0, 0, 0}, {0, 1, 0}, r), 1);
    EXPECT_FLOAT_EQ(r.exit, 1);
    // Passing above the top.
    EXPECT_EQ(cylinder.TraceLine(kIdentity, {-5, 0, 3}, {1, 0, 0}, r), 0);
    // Behind.
    EXPECT_EQ(cylinder.TraceLine(kIdentity, {5, 0, 0}, {1, 0, 0}, r), 0);
}

TEST(TraceVolume, CylinderCrossingIsTheWallIntervalCutByTheCaps)
{
    const float r = 1.5f, hh = 2.0f;
    eCylinder cylinder(r, 2 * hh);
    XRnd rnd;
    auto coord = [&](float range) { return (float(rnd.Step()) / 16777216.0f * 2.0f - 1.0f) * range; };
    for (int i = 0; i < 3000; ++i) {
        const Vector3 a(coord(4), coord(4), coord(4));
        Vector3 d(coord(3), coord(3), coord(3));
        if (i % 10 == 0)
            d.x = d.y = 0; // along the axis
        if (d.Length() < 0.1f)
            continue;
        // Where the line is inside the infinite cylinder, and where between the cap planes.
        float w0 = -1e30f, w1 = 1e30f;
        bool empty = false;
        const float A = d.x * d.x + d.y * d.y, B = 2 * (d.x * a.x + d.y * a.y), C = a.x * a.x + a.y * a.y - r * r;
        if (A == 0.0f) {
            empty = C > 0;
        } else if (B * B - 4 * A * C < 0) {
            empty = true;
        } else {
            w0 = (-B - std::sqrt(B * B - 4 * A * C)) / (2 * A);
            w1 = (-B + std::sqrt(B * B - 4 * A * C)) / (2 * A);
        }
        const float s0 = std::min((hh - a.z) / d.z, (-hh - a.z) / d.z), s1 = std::max((hh - a.z) / d.z, (-hh - a.z) / d.z);
        const float t0 = std::max(w0, s0), t1 = std::min(w1, s1);
        if (!empty && std::fabs(t1 - t0) < 1e-3f)
            continue; // grazing
        const int want = empty || t0 > t1 || t1 < 0 ? 0 : (t0 < 0 ? 1 : 2);
        TraceResult res;
        ASSERT_EQ(cylinder.TraceLine(kIdentity, a, d, res), want) << "line " << i;
        if (want == 0)
            continue;
        EXPECT_NEAR(res.exit, t1, 1e-3f) << i;
        EXPECT_NEAR(res.insideLength, want == 1 ? t1 : t1 - t0, 1e-3f) << i;
        if (want == 2) {
            EXPECT_NEAR(res.entry, t0, 1e-3f) << i;
        }
    }
}

TEST(TraceVolume, PolyhedronCrossesLikeTheBoxItDescribes)
{
    auto cube = LoadCube(1.0f, 3, 0, 0); // centred on load
    eBox box({2, 2, 2});
    const Vector3 offset = cube->GetCentreOffset();
    const Placement placed = Placement::FromWorld(Matrix34(Vector3::UnitX, Vector3::UnitY, Vector3::UnitZ, offset));
    const Placement boxPlaced = placed;
    struct Case
    {
        Vector3 start, dir;
    } cases[] = {{{-5, 0.3f, 0.2f}, {1, 0, 0}}, {{3.1f, 0.1f, 0.2f}, {1, 0, 0}},  {{3.2f, 5, 0.1f}, {0, -1, 0}},
                 {{3.3f, 0.2f, -4}, {0, 0, 2}}, {{10, 0.2f, 0.1f}, {1, 0, 0}}, {{-5, 3, 0}, {1, 0, 0}},
                 {{1, -1, 0.3f}, {1, 0.8f, 0.1f}}};
    for (const Case& c : cases) {
        TraceResult a, b;
        const int ra = cube->TraceLine(placed, c.start, c.dir, a);
        const int rb = box.TraceLine(boxPlaced, c.start - Vector3(3, 0, 0) + offset, c.dir, b);
        ASSERT_EQ(ra, rb) << c.start.x << " " << c.start.y << " " << c.start.z;
        if (ra == 0)
            continue;
        EXPECT_NEAR(a.exit, b.exit, 1e-3f);
        EXPECT_NEAR(a.insideLength, b.insideLength, 1e-3f);
        EXPECT_EQ(a.exitSide, b.exitSide);
        ExpectNear(a.exitNormal, b.exitNormal, 1e-3f);
        if (ra == 2) {
            EXPECT_NEAR(a.entry, b.entry, 1e-3f);
            EXPECT_EQ(a.entrySide, b.entrySide);
            ExpectNear(a.entryNormal, b.entryNormal, 1e-3f);
        }
    }
}

TEST(TraceVolume, PolyhedronMatchesItsBoxOnRandomLinesAndPoints)
{
    auto cube = LoadCube(1.0f, 0.3f, -0.2f, 0.1f);
    // Both placed turned about z and moved, the polyhedron by its centre offset as well.
    Matrix34 turn;
    Matrix34::SetRotationZ(turn, 0.7f);
    turn.T = {5, -4, 2};
    Matrix34 polyWorld = turn, boxWorld = turn;
    Matrix34::TranslateLocal(polyWorld, cube->GetCentreOffset());
    Matrix34::TranslateLocal(boxWorld, {0.3f, -0.2f, 0.1f});
    const Placement polyPlaced = Placement::FromWorld(polyWorld), boxPlaced = Placement::FromWorld(boxWorld);
    eBox box({2, 2, 2});
    XRnd rnd;
    auto coord = [&](float range) { return (float(rnd.Step()) / 16777216.0f * 2.0f - 1.0f) * range; };
    for (int i = 0; i < 2000; ++i) {
        const Vector3 start = turn.TransformPoint({coord(3), coord(3), coord(3)});
        const Vector3 dir(coord(3), coord(3), coord(3));
        if (dir.Length() < 0.1f)
            continue;
        TraceResult a, b;
        const int ra = cube->TraceLine(polyPlaced, start, dir, a);
        const int rb = box.TraceLine(boxPlaced, start, dir, b);
        if (rb != 0 && b.insideLength < 0.01f)
            continue; // grazing a corner: crossings closer than the walk's step merge
        ASSERT_EQ(ra, rb) << "line " << i;
        if (ra == 0)
            continue;
        EXPECT_NEAR(a.exit, b.exit, 1e-3f) << i;
        EXPECT_NEAR(a.insideLength, b.insideLength, 1e-3f) << i;
        EXPECT_EQ(a.exitSide, b.exitSide) << i;
        ExpectNear(a.exitNormal, b.exitNormal, 1e-3f);
        if (ra == 2) {
            EXPECT_NEAR(a.entry, b.entry, 1e-3f) << i;
            EXPECT_EQ(a.entrySide, b.entrySide) << i;
        }
    }
    for (int i = 0; i < 500; ++i) {
        const Vector3 point = turn.TransformPoint({coord(2), coord(2), coord(2)});
        SurfaceResult a, b;
        const int ra = cube->NearestSurface(polyPlaced, point, a);
        const int rb = box.NearestSurface(boxPlaced, point, b);
        if (std::fabs(b.depth) < 1e-3f)
            continue;
        ASSERT_EQ(ra, rb) << "point " << i;
        EXPECT_NEAR(a.depth, b.depth, 1e-3f) << i;
        ExpectNear(a.point, b.point, 1e-3f);
    }
}

TEST(TraceVolume, PolyhedronOfTwoPiecesSumsTheInsideOfEach)
{
    // Cubes of half size 1 at x = -3 and x = 3: a line may cross four faces.
    VolBuilder b = VolBuilder::Cubes(1.0f, {-3.0f, 3.0f});
    IO::eBufferStream stream(b.bytes.data(), uint32_t(b.bytes.size()), int64_t(b.bytes.size()));
    ePolyhedron twin;
    twin.Load(stream, "twin.vol");
    // Placed back where the file had it, so world points are file points.
    const Placement placed =
        Placement::FromWorld(Matrix34(Vector3::UnitX, Vector3::UnitY, Vector3::UnitZ, twin.GetCentreOffset()));
    struct Case
    {
        Vector3 start, dir;
        int result;
        float entry, exit, inside;
        int entrySide, exitSide;
    } cases[] = {
        {{-10, 0.3f, 0.2f}, {1, 0, 0}, 2, 6, 14, 4, SideNegX, SidePosX}, // through both
        {{10, 0.3f, 0.2f}, {-1, 0, 0}, 2, 6, 14, 4, SidePosX, SideNegX},
        {{-3, 0.3f, 0.2f}, {1, 0, 0}, 1, 0, 1, 3, 0, SidePosX},          // inside the first, then the second
        {{0, 0.3f, 0.2f}, {1, 0, 0}, 2, 2, 4, 2, SideNegX, SidePosX},    // starts in the gap
        {{-2, 0.3f, 0.2f}, {1, 0, 0}, 2, 4, 6, 2, SideNegX, SidePosX},   // on a face, heading out
        {{-3, 1, 0.2f}, {0, -1, 0}, 1, 0, 2, 2, 0, SideNegY},            // on a face, heading in
        {{0, -5, 0.2f}, {0, 1, 0}, 0, 0, 0, 0, 0, 0},                    // up the gap
        {{-10, 3, 0.2f}, {1, 0, 0}, 0, 0, 0, 0, 0, 0},                   // beside both
    };
    for (const Case& c : cases) {
        TraceResult r;
        ASSERT_EQ(twin.TraceLine(placed, c.start, c.dir, r), c.result) << c.start.x << " " << c.start.y;
        if (c.result == 0)
            continue;
        EXPECT_NEAR(r.exit, c.exit, 1e-3f) << c.start.x;
        EXPECT_NEAR(r.insideLength, c.inside, 1e-3f) << c.start.x;
        EXPECT_EQ(r.exitSide, c.exitSide) << c.start.x;
        if (c.result == 2) {
            EXPECT_NEAR(r.entry, c.entry, 1e-3f) << c.start.x;
            EXPECT_EQ(r.entrySide, c.entrySide) << c.start.x;
        }
    }
}

TEST(TraceVolume, NearestSurfacePoints)
{
    SurfaceResult s;
    eSphere sphere(2);
    EXPECT_EQ(sphere.NearestSurface(kIdentity, {0, 0, 0}, s), 1);
    ExpectNear(s.point, {2, 0, 0}); // the centre has no direction of its own: a fixed axis
    EXPECT_FLOAT_EQ(s.depth, 2);
    EXPECT_EQ(sphere.NearestSurface(Turned(), {100, 0, 0.00005f}, s), 1);
    EXPECT_NEAR(Vector3::Distance(s.point, {100, 0, 0}), 2, 1e-4f);
    EXPECT_NEAR(s.depth, 2, 1e-4f);
    EXPECT_EQ(sphere.NearestSurface(kIdentity, {0, 5, 0}, s), 0);
    ExpectNear(s.point, {0, 2, 0});
    ExpectNear(s.direction, {0, -1, 0});
    EXPECT_FLOAT_EQ(s.depth, -3);

    eBox box({2, 4, 6});
    EXPECT_EQ(box.NearestSurface(kIdentity, {0.5f, 0.2f, 0.1f}, s), 1);
    ExpectNear(s.point, {1, 0.2f, 0.1f}); // X face is nearest
    EXPECT_FLOAT_EQ(s.depth, 0.5f);
    EXPECT_EQ(box.NearestSurface(kIdentity, {3, 0, 4}, s), 0);
    ExpectNear(s.point, {1, 0, 3});
    EXPECT_NEAR(s.depth, -std::sqrt(5.0f), 1e-5f);

    eCylinder cylinder(1, 4);
    EXPECT_EQ(cylinder.NearestSurface(kIdentity, {0.1f, 0, 1.9f}, s), 1);
    ExpectNear(s.point, {0.1f, 0, 2}); // the cap is nearer than the wall
    EXPECT_EQ(cylinder.NearestSurface(kIdentity, {0.5f, 0, 0}, s), 1);
    ExpectNear(s.point, {1, 0, 0});
    EXPECT_EQ(cylinder.NearestSurface(kIdentity, {0.5f, 0, 3}, s), 0);
    ExpectNear(s.point, {0.5f, 0, 2});
    EXPECT_EQ(cylinder.NearestSurface(kIdentity, {3, 0, 3}, s), 0);
    ExpectNear(s.point, {1, 0, 2});

    auto cube = LoadCube(1.0f);
    const Placement placed =
        Placement::FromWorld(Matrix34(Vector3::UnitX, Vector3::UnitY, Vector3::UnitZ, cube->GetCentreOffset()));
    EXPECT_EQ(cube->NearestSurface(placed, {0.6f, 0, 0.1f}, s), 1);
    ExpectNear(s.point, {1, 0, 0.1f}, 1e-3f);
    EXPECT_NEAR(s.depth, 0.4f, 1e-3f);
    EXPECT_EQ(cube->NearestSurface(placed, {0, 3, 0}, s), 0);
    ExpectNear(s.point, {0, 1, 0}, 1e-3f);
    EXPECT_NEAR(s.depth, -2, 1e-3f);
}

TEST(TraceVolume, CylinderMidHeightPointsFindTheNearerCap)
{
    // Half height 0.5, radius 5: a cap is the nearest surface at mid-height.
    const eCylinder flat(5, 1);
    struct Case
    {
        Vector3 point;
        float depth;
        Vector3 surface;
    } cases[] = {
        {{1, 0, 0}, 0.5f, {1, 0, 0.5f}},
        {{1, 2, 0.000005f}, 0.5f, {1, 2, 0.5f}},
        {{1, 2, -0.000005f}, 0.5f, {1, 2, 0.5f}}, // as near as the bottom one
        {{1, 2, -0.0001f}, 0.4999f, {1, 2, -0.5f}},
        {{0, 0, 0}, 0.5f, {0, 0, 0.5f}},
        {{4.8f, 0, 0}, 0.2f, {5, 0, 0}}, // the wall is nearer
        {{1, 0, 0.3f}, 0.2f, {1, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SurfaceResult s;
        EXPECT_EQ(flat.NearestSurface(kIdentity, c.point, s), 1) << c.point.x << " " << c.point.z;
        EXPECT_NEAR(s.depth, c.depth, 1e-5f) << c.point.x << " " << c.point.z;
        ExpectNear(s.point, c.surface, 1e-5f);
    }
}

TEST(TraceVolume, PolyhedronNearestSurfaceMatchesItsFaces)
{
    // A slanted, sheared box: faces meet at obtuse angles, so a point beside
    // a face triangle is often nearest to its second or third edge.
    VolBuilder b = VolBuilder::Cube(1.0f);
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f, z = (i & 4) ? 1.0f : -1.0f;
        const Vector3 p(3 * x + 1.5f * y + 0.5f * z, 0.8f * y + 0.3f * z, z * 0.6f - 0.4f * x);
        std::memcpy(&b.bytes[size_t(12 + 12 * i)], &p, 12); // after header, "VERT" and the count
    }
    IO::eBufferStream stream(b.bytes.data(), uint32_t(b.bytes.size()), int64_t(b.bytes.size()));
    ePolyhedron slab;
    slab.Load(stream, "slab.vol");
    const Placement placed =
        Placement::FromWorld(Matrix34(Vector3::UnitX, Vector3::UnitY, Vector3::UnitZ, slab.GetCentreOffset()));
    // The corners in world coordinates, as the file has them.
    std::vector<Vector3> corners(8);
    for (int i = 0; i < 8; ++i)
        std::memcpy(&corners[size_t(i)], &b.bytes[size_t(12 + 12 * i)], 12);
    const uint16_t quads[6][4] = {{1, 5, 7, 3}, {4, 6, 7, 5}, {2, 3, 7, 6}, {0, 4, 5, 1}, {0, 2, 6, 4}, {0, 1, 3, 2}};
    XRnd rnd;
    auto coord = [&](float range) { return (float(rnd.Step()) / 16777216.0f * 2.0f - 1.0f) * range; };
    int outside = 0;
    for (int i = 0; i < 1000; ++i) {
        const Vector3 point(coord(6), coord(3), coord(3));
        // Reference: the least distance to the face quads, each searched on a
        // fine grid refined around its best cell.
        double best = 1e30;
        for (const auto& q : quads) {
            const Vector3 o = corners[q[0]], u = corners[q[1]] - o, v = corners[q[3]] - o;
            double lo[2] = {0, 0}, span = 1;
            for (int level = 0; level < 6; ++level) {
                double bu = lo[0], bv = lo[1], bd = 1e30;
                for (int a = 0; a <= 16; ++a)
                    for (int c = 0; c <= 16; ++c) {
                        const double su = std::clamp(lo[0] + span * a / 16, 0.0, 1.0);
                        const double sv = std::clamp(lo[1] + span * c / 16, 0.0, 1.0);
                        const double d = Vector3::Distance(o + u * float(su) + v * float(sv), point);
                        if (d < bd) {
                            bd = d;
                            bu = su;
                            bv = sv;
                        }
                    }
                span /= 8;
                lo[0] = bu - span / 2;
                lo[1] = bv - span / 2;
                best = std::min(best, bd);
            }
        }
        SurfaceResult s;
        const int inside = slab.NearestSurface(placed, point, s);
        if (best < 1e-3)
            continue;
        ASSERT_NEAR(std::fabs(s.depth), best, 1e-3) << "point " << i;
        if (inside)
            continue; // an inside point may lie as near to two faces
        ++outside;
        // Outside, the nearest point of the solid is unique: the surface point
        // must be a point of the solid (on or inside every face plane, on
        // one of them) as far from the query point as the depth says.
        ASSERT_NEAR(Vector3::Distance(s.point, point), best, 1e-3) << "point " << i;
        float highest = -1e30f;
        for (const auto& q : quads) {
            const Vector3 o = corners[q[0]];
            Vector3 n = Vector3::Cross(corners[q[1]] - o, corners[q[3]] - o);
            Vector3::Normalize(n);
            if (Vector3::Dot(n, o) < 0.0f) // the solid is centred on the origin
                n = -n;
            highest = std::max(highest, Vector3::Dot(n, s.point - o));
        }
        ASSERT_NEAR(highest, 0.0f, 1e-4f) << "point " << i;
    }
    EXPECT_GT(outside, 500);
}

TEST(TraceVolume, SurfaceSamplesAndGeodesicTables)
{
    std::vector<Vector3> points;
    eSphere(10).GetSurfacePoints(Matrix34::Identity, points);
    EXPECT_EQ(points.size(), 12u);
    points.clear();
    eSphere(10.5f).GetSurfacePoints(Matrix34::Identity, points);
    EXPECT_EQ(points.size(), 42u);
    for (const Vector3& p : points)
        EXPECT_NEAR(p.Length(), 10.5f, 1e-3f);

    const GeodesicSphere& two = GeodesicSphere::Get(2);
    EXPECT_EQ(two.indices.size(), 80u * 3);
    EXPECT_EQ(GeodesicSphere::Get(1).indices.size(), 20u * 3);
    // Every triangle is small and wound the same way (outward).
    for (size_t i = 0; i < two.indices.size(); i += 3) {
        const Vector3 a = two.vertices[size_t(two.indices[i])], b = two.vertices[size_t(two.indices[i + 1])],
                      c = two.vertices[size_t(two.indices[i + 2])];
        EXPECT_LT((b - a).Length(), 0.7f);
        EXPECT_GT(Vector3::Dot(Vector3::Cross(b - a, c - a), a + b + c), 0.0f) << i / 3;
    }

    points.clear();
    eBox({2, 2, 2}).GetSurfacePoints(Matrix34::Identity, points);
    ASSERT_EQ(points.size(), 8u);
    ExpectNear(points[0], {-1, -1, -1});
    ExpectNear(points[4], {-1, 1, 1});
    points.clear();
    eCylinder(1, 2).GetSurfacePoints(Matrix34::Identity, points);
    ASSERT_EQ(points.size(), 20u);
    ExpectNear(points[18], {1, 0, -1});
    ExpectNear(points[19], {1, 0, 1});
}

TEST(TraceVolume, InnerPointsAreSixteenInsidePointsDrawnOnce)
{
    XRnd::ResetAll();
    XRnd::SetCurrent(&XRnd::synced);
    eCylinder cylinder(1, 4);
    const std::vector<Vector3>& points = cylinder.GetInnerPoints();
    ASSERT_EQ(points.size(), 16u);
    for (const Vector3& p : points) {
        SurfaceResult s;
        EXPECT_EQ(cylinder.NearestSurface(kIdentity, p, s), 1);
    }
    const uint32_t draws = XRnd::synced.Count();
    EXPECT_EQ(draws % 3, 0u);
    EXPECT_EQ(XRndTagRing::Position(), 16); // one tag per accepted point
    cylinder.GetInnerPoints();
    EXPECT_EQ(XRnd::synced.Count(), draws);
    XRnd::ResetAll();
}

// A loaded game's fresh shapes take the points the saved game drew in play
// from the seed it kept, without a draw of the synchronised generator.
TEST(TraceVolume, InnerPointsComeBackFromTheirSeedOffTheSynchronisedGenerator)
{
    XRnd::ResetAll();
    XRnd::SetCurrent(&XRnd::synced);
    for (int i = 0; i < 7; ++i)
        XRnd::synced.Step();
    const uint32_t seed = XRnd::synced.Seed();
    eCylinder played(1, 4);
    const std::vector<Vector3> drawn = played.GetInnerPoints();
    EXPECT_EQ(played.GetInnerSeed(), seed);
    // The loaded game stands elsewhere in the sequence.
    for (int i = 0; i < 50; ++i)
        XRnd::synced.Step();
    const uint32_t at = XRnd::synced.Seed(), count = XRnd::synced.Count();
    eCylinder loaded(1, 4);
    EXPECT_FALSE(loaded.HasInnerPoints());
    loaded.RefillInnerPoints(seed);
    EXPECT_EQ(loaded.GetInnerPoints(), drawn);
    EXPECT_EQ(loaded.GetInnerSeed(), seed);
    EXPECT_EQ(XRnd::synced.Seed(), at);
    EXPECT_EQ(XRnd::synced.Count(), count);
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    // Points a load drew already from another place are drawn again.
    eCylinder early(1, 4);
    early.GetInnerPoints();
    ASSERT_NE(early.GetInnerPoints(), drawn);
    early.RefillInnerPoints(seed);
    EXPECT_EQ(early.GetInnerPoints(), drawn);
    XRnd::ResetAll();
}

TEST(TraceVolume, AThinDiagonalRodStillFindsItsInnerPoints)
{
    // A 100 x 1 x 1 rod along (1, 1, 1) fills about 1/2000 of its bounding box.
    VolBuilder b = VolBuilder::Cube(1.0f);
    const Vector3 u = Vector3(1, 1, 1) * (50.0f / std::sqrt(3.0f));
    const Vector3 v = Vector3(1, -1, 0) * (0.5f / std::sqrt(2.0f));
    const Vector3 w = Vector3(1, 1, -2) * (0.5f / std::sqrt(6.0f));
    for (int i = 0; i < 8; ++i) {
        const Vector3 p = u * ((i & 1) ? 1.0f : -1.0f) + v * ((i & 2) ? 1.0f : -1.0f) + w * ((i & 4) ? 1.0f : -1.0f);
        std::memcpy(&b.bytes[size_t(12 + 12 * i)], &p, 12); // after header, "VERT" and the count
    }
    XRnd::ResetAll();
    TestSupport::LogCapture log;
    IO::eBufferStream stream(b.bytes.data(), uint32_t(b.bytes.size()), int64_t(b.bytes.size()));
    ePolyhedron rod;
    rod.Load(stream, "rod.vol");
    EXPECT_NEAR(rod.GetVolume(), 100.0f, 0.1f);
    EXPECT_FALSE(log.Contains("no inside"));
    const std::vector<Vector3>& points = rod.GetInnerPoints();
    ASSERT_EQ(points.size(), 16u);
    for (const Vector3& p : points) {
        SurfaceResult s;
        EXPECT_EQ(rod.NearestSurface(kIdentity, p, s), 1);
    }
    EXPECT_NE(points[0], points[1]); // drawn, not the fallback centre
    XRnd::ResetAll();
}

TEST(TraceVolume, AVolumeWithoutInsideGivesUpWithAWarning)
{
    XRnd::ResetAll();
    eCylinder flat(0, 4); // no point is ever strictly inside
    TestSupport::LogCapture log;
    const std::vector<Vector3>& points = flat.GetInnerPoints();
    ASSERT_EQ(points.size(), 16u);
    ExpectNear(points[15], {0, 0, 0});
    EXPECT_TRUE(log.Contains("no inside"));
    XRnd::ResetAll();
}

TEST(TraceVolume, SupportMappings)
{
    ExpectNear(eSphere(2).Support(Vector3(0, 3, 4)), {0, 1.2f, 1.6f});
    ExpectNear(eSphere(2).Support(Vector3(0, 0, 0)), {0, 0, 0});
    ExpectNear(eBox({2, 4, 6}).Support(Vector3(0, -1, 0)), {1, -2, 3});
    ExpectNear(eCylinder(1, 4).Support(Vector3(0, 0, -1)), {1, 0, -2});
    ExpectNear(eCylinder(2, 4).Support(Vector3(0, 3, 1)), {0, 2, 2});
    auto cube = LoadCube(1.0f);
    const Vector3 s = cube->Support(Vector3(1, 0, 0)); // four vertices tie: the first wins
    EXPECT_EQ(s, cube->GetVertices()[1]);
    // The kit sees the same mapping.
    const DT_Convex& kit = eBox({2, 2, 2});
    EXPECT_EQ(kit.GetShapeType(), 1);
    EXPECT_FLOAT_EQ(kit.SupportValue({1, 1, 0}), 2);
}

namespace {
struct CountingLines : eLineSink
{
    int lines = 0;
    bool AddLine(const Vector3&, const Vector3&, uint32_t) override
    {
        ++lines;
        return true;
    }
};
} // namespace

TEST(TraceVolume, DebugDrawingFollowsTheConsoleVariables)
{
    eBox box({2, 2, 2});
    CountingLines plain;
    box.DrawDebug(Matrix34::Identity, plain, 0xFFFFFFFFu);
    EXPECT_EQ(plain.lines, 12);
    RegisterConsoleVars();
    *Core::eConsoleVar::Find<int>("v_volumeDetails") = 1;
    CountingLines detailed;
    box.DrawDebug(Matrix34::Identity, detailed, 0xFFFFFFFFu);
    EXPECT_EQ(detailed.lines, 12 + 16 * 3 + 3 + 12);
    *Core::eConsoleVar::Find<int>("v_volumeDetails") = 0;
    *Core::eConsoleVar::Find<int>("v_volumeSides") = 1;
    CountingLines sides;
    box.DrawDebug(Matrix34::Identity, sides, 0xFFFFFFFFu);
    EXPECT_EQ(sides.lines, 24);
    *Core::eConsoleVar::Find<int>("v_volumeSides") = 0;
}
