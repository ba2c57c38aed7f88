/*
 * Checks the line output of Wireframe's boxes, bounding boxes, spheres and cones by collecting it
 * in an in-memory sink. Each test hands a shape and a placement matrix to an Add function, which
 * sends its lines one at a time to AddLine, and then inspects the collected list by position,
 * length or extent. The order of the lines matters to the box and cone tests, which find loops,
 * joins, rays and arcs by their index. The last test works through the default sink, which is
 * shared by every caller and so has to be put back to null afterwards.
 */
#include "geometry/eBox.h"
#include "geometry/trace/eTraceShapes.h"
#include "geometry/trace/eWireframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Line
{
    Vector3 a, b;
    uint32_t colour;
};

// Takes lines up to a limit, as a line mesh does.
struct Lines : TraceVolume::eLineSink
{
    // A refused line is not stored, so taken.size() is exactly the number of lines that were
    // accepted.
    explicit Lines(size_t limit = 1000000) : limit(limit) {}
    bool AddLine(const Vector3& a, const Vector3& b, uint32_t colour) override
    {
        if (taken.size() >= limit)
            return false;
        taken.push_back({a, b, colour});
        return true;
    }
    size_t limit;
    std::vector<Line> taken;
};

// The translation is written after the rotation, so it replaces whatever SetRotationZ leaves in T.
Matrix34 Placed(float angle, const Vector3& at)
{
    Matrix34 m;
    Matrix34::SetRotationZ(m, angle);
    m.T = at;
    return m;
}

bool Near(const Vector3& a, const Vector3& b) { return (a - b).Length() < 1e-4f; }

} // namespace

TEST(Wireframe, ABoxIsTwoFaceLoopsAndFourJoins)
{
    Lines lines;
    ASSERT_TRUE(Wireframe::AddBox(Vector3(0.5f, 0.5f, 0.5f), Matrix34::Identity, 0xFF123456u, &lines));
    ASSERT_EQ(lines.taken.size(), 12u);
    int alongX = 0;
    for (size_t i = 0; i < 12; ++i) {
        const Line& l = lines.taken[i];
        EXPECT_EQ(l.colour, 0xFF123456u);
        EXPECT_NEAR((l.b - l.a).Length(), 1.0f, 1e-6f);
        // The exact comparison works because the placement is the identity and the corners lie at
        // plus or minus 0.5, which a float holds exactly.
        if (l.a.y == l.b.y && l.a.z == l.b.z)
            ++alongX;
        // The -x loop, the +x loop, then the joins from -x to +x.
        if (i < 4)
            EXPECT_TRUE(l.a.x == -0.5f && l.b.x == -0.5f) << i;
        else if (i < 8)
            EXPECT_TRUE(l.a.x == 0.5f && l.b.x == 0.5f) << i;
        else
            EXPECT_TRUE(l.a.x == -0.5f && l.b.x == 0.5f) << i;
    }
    EXPECT_EQ(alongX, 4);
    // Each loop closes on its first corner, in the order (-,-), (-,+), (+,+), (+,-).
    EXPECT_TRUE(Near(lines.taken[0].a, Vector3(-0.5f, -0.5f, -0.5f)));
    EXPECT_TRUE(Near(lines.taken[0].b, Vector3(-0.5f, -0.5f, 0.5f)));
    EXPECT_TRUE(Near(lines.taken[3].b, lines.taken[0].a));
}

TEST(Wireframe, ABoundingBoxIsPlacedAtItsCentre)
{
    Lines lines;
    const Matrix34 m = Placed(1.5707964f, Vector3(10, 0, 0));
    // The centre is (2, 1, 0) and not the origin, so a box drawn about the matrix origin would
    // fail. A quarter turn sends y 0..2 to x -2..0, which T moves to 8..10, while x 1..3 becomes y
    // 1..3.
    Wireframe::AddBoundingBox(Box3({1, 0, -1}, {3, 2, 1}), m, 1, &lines);
    ASSERT_EQ(lines.taken.size(), 12u);
    // The extent starts from a corner that was really drawn. Starting from the origin would
    // stretch it to include a point no line touches.
    Box3 reached(lines.taken[0].a, lines.taken[0].a);
    for (const Line& l : lines.taken) {
        reached.AddPoint(l.a);
        reached.AddPoint(l.b);
    }
    // Turned a quarter about Z: x of the box becomes y, y becomes -x.
    EXPECT_TRUE(Near(reached.min, Vector3(8, 1, -1)));
    EXPECT_TRUE(Near(reached.max, Vector3(10, 3, 1)));
}

TEST(Wireframe, SpheresUseTheGeodesicTableOfTheirSize)
{
    for (float radius : {5.0f, 10.0f, 20.0f}) {
        Lines lines;
        const Vector3 centre(1, 2, 3);
        Wireframe::AddSphere(radius, Placed(0.3f, centre), 7, &lines);
        // A radius of exactly 10 still uses table 1; of the three radii only 20 uses table 2. The
        // sink must get one line for each entry of the table's indices.
        const TraceVolume::GeodesicSphere& table = TraceVolume::GeodesicSphere::Get(radius > 10.0f ? 2 : 1);
        EXPECT_EQ(lines.taken.size(), table.indices.size()) << radius;
        for (const Line& l : lines.taken) {
            EXPECT_NEAR((l.a - centre).Length(), radius, radius * 1e-5f);
            EXPECT_NEAR((l.b - centre).Length(), radius, radius * 1e-5f);
        }
    }
    EXPECT_LT(TraceVolume::GeodesicSphere::Get(1).indices.size(), TraceVolume::GeodesicSphere::Get(2).indices.size());
}

TEST(Wireframe, AConeHasTenRaysARimAndCapArcs)
{
    const float slant = 4.0f, opening = 1.0f;
    const Matrix34 m = Placed(0.0f, Vector3(0, 0, 5));
    Lines lines;
    Wireframe::AddCone(slant, opening, m, 9, &lines);
    // Each ray owns 12 consecutive lines, with the ray itself at offset 0 and the arc's end at
    // offset 11. Ten such groups and the line closing the rim make 121.
    ASSERT_EQ(lines.taken.size(), 10u * 12u + 1u);
    for (int k = 0; k < 10; ++k) {
        const Line& ray = lines.taken[size_t(k) * 12];
        EXPECT_TRUE(Near(ray.a, m.T));
        const Vector3 along = ray.b - m.T;
        EXPECT_NEAR(along.Length(), slant, 1e-4f);
        // Every ray leaves the axis (+X) at half the opening angle.
        EXPECT_NEAR(along.x / slant, std::cos(opening * 0.5f), 1e-5f);
        // The arc ends on the axis.
        EXPECT_TRUE(Near(lines.taken[size_t(k) * 12 + 11].b, m.T + Vector3(slant, 0, 0)));
    }
    // The last line closes the rim from the first ray's end to the last one's.
    EXPECT_TRUE(Near(lines.taken.back().a, lines.taken[0].b));
    EXPECT_TRUE(Near(lines.taken.back().b, lines.taken[9 * 12].b));

    // With no opening every ray falls on the axis, so y stays 0 and z stays at the 5 of the
    // placement.
    Lines closed;
    Wireframe::AddCone(slant, 0.0f, m, 9, &closed);
    for (const Line& l : closed.taken) {
        EXPECT_NEAR(l.a.y, 0.0f, 1e-6f);
        EXPECT_NEAR(l.b.y, 0.0f, 1e-6f);
        EXPECT_NEAR(l.b.z, 5.0f, 1e-6f);
    }
}

TEST(Wireframe, AFullSinkAnswersFalseAndTakesNothingMore)
{
    // The first box uses 12 of the 14 places and the second gets two lines in before it is
    // refused. The sphere and the cone then fail without adding a line.
    Lines lines(14);
    EXPECT_TRUE(Wireframe::AddBox(Vector3(1, 1, 1), Matrix34::Identity, 1, &lines));
    EXPECT_FALSE(Wireframe::AddBox(Vector3(1, 1, 1), Matrix34::Identity, 1, &lines));
    EXPECT_FALSE(Wireframe::AddSphere(1.0f, Matrix34::Identity, 1, &lines));
    EXPECT_FALSE(Wireframe::AddCone(1.0f, 1.0f, Matrix34::Identity, 1, &lines));
    EXPECT_EQ(lines.taken.size(), 14u);
}

TEST(Wireframe, WithoutASinkTheDefaultTakesTheLines)
{
    Wireframe::SetDefaultSink(nullptr);
    EXPECT_FALSE(Wireframe::AddBox(Vector3(1, 1, 1), Matrix34::Identity, 1));
    Lines fallback;
    Wireframe::SetDefaultSink(&fallback);
    EXPECT_TRUE(Wireframe::AddSphere(2.0f, Matrix34::Identity, 1));
    EXPECT_TRUE(Wireframe::AddBoundingBox(Box3({0, 0, 0}, {1, 1, 1}), Matrix34::Identity, 1));
    EXPECT_EQ(fallback.taken.size(), TraceVolume::GeodesicSphere::Get(1).indices.size() + 12u);
    // The default sink points at a local object, so it is cleared before that object goes out of
    // scope.
    Wireframe::SetDefaultSink(nullptr);
}
