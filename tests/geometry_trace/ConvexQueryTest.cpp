// Overlap and contact of placed trace volumes through the collision kit.
#include "geometry/trace/eConvexQueries.h"
#include "geometry/trace/eTraceShapes.h"
#include "platform/collision/eConvexKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
