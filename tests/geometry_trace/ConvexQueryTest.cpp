// Overlap and contact of placed trace volumes through the collision kit.
#include "geometry/trace/eConvexQueries.h"
#include "geometry/trace/eTraceShapes.h"
#include "platform/collision/eConvexKit.h"

#include <gtest/gtest.h>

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
