// Moving and placing zone shapes: for every type with a rule, the written
// world shape holds exactly the points of the local shape carried by the
// same offset or placement (checked point by point), a mirrored polygon
// stays counter-clockwise, and the body box becomes the box around its
// placed corners.
#include "entity/eZoneShapes.h"

#include "geometry/eBoundingAreas.h"
#include "geometry/eCompoundBounds.h"
#include "geometry/eMatrix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

// Tests moving and placing by membership instead of by comparing fields. Shapes supplies local
// shapes of different types, a clone of each receives the world version, and Mismatches carries
// thousands of sample points by the same offset or matrix and counts those that change sides.
// Placement builds the matrices, plain or mirrored, and keeps them upright for flat shapes.
// Polygon winding, the body box and the refused types have tests of their own, as the point check
// would not show them.
std::vector<std::unique_ptr<eBoundingObject>> Shapes()
{
    std::vector<std::unique_ptr<eBoundingObject>> shapes;
    shapes.push_back(std::make_unique<eBoundingCircle2>(Vector2(3, -2), 4.0f));
    shapes.push_back(std::make_unique<eBoundingCapsule2>(Vector2(-5, 1), Vector2(6, 3), 2.0f));
    Vector2 axis(3, 1);
    // The oriented box gets a unit axis: (3, 1) becomes about (0.949, 0.316), so the half lengths
    // 7 and 2.5 keep their size.
    Vector2::NormalizeFrom(axis, axis, 1.0f);
    shapes.push_back(std::make_unique<eBoundingObb2>(Vector2(1, 2), axis, 7.0f, 2.5f));
    shapes.push_back(std::make_unique<eBoundingPolygon2>(
        std::vector<Vector2>{{-4, -3}, {5, -4}, {7, 2}, {0, 6}, {-5, 2}}, Vector2(0, 0), 0.0f));
    // The two parts lie apart, the circle ending at x = -4 and the box starting at x = 3, so a
    // rule that carried only one of them would show as mismatches.
    auto area = std::make_unique<eCompoundArea>();
    area->Add(std::make_unique<eBoundingCircle2>(Vector2(-6, 0), 2.0f));
    area->Add(std::make_unique<eBoundingObb2>(Vector2(4, 1), Vector2(0, 1), 3.0f, 1.0f));
    shapes.push_back(std::move(area));
    shapes.push_back(std::make_unique<eBoundingSphere3>(Vector3(1, 2, 3), 5.0f));
    shapes.push_back(std::make_unique<eBoundingCapsule3>(Vector3(-4, 0, 1), Vector3(5, 2, 6), 1.5f));
    auto volume = std::make_unique<eCompoundVolume>();
    volume->Add(std::make_unique<eBoundingSphere3>(Vector3(-5, 0, 0), 2.0f));
    volume->Add(std::make_unique<eBoundingCapsule3>(Vector3(2, 0, 0), Vector3(6, 3, 2), 1.0f));
    shapes.push_back(std::move(volume));
    return shapes;
}

// Flat shapes are sampled at z 0, moved without the z offset and never tilted; this decides which
// treatment a shape gets.
bool IsArea(const eBoundingObject& shape)
{
    return BoundingType::Family(shape.GetType()) == BoundingType::AreaFamily;
}

// Every sample point of the source's neighbourhood is inside the source
// exactly when its image is inside the written shape.
int Mismatches(const eBoundingObject& source, const eBoundingObject& written,
               const std::function<Vector3(const Vector3&)>& carry)
{
    // A fixed seed repeats the same points in every run, so a failure can be reproduced.
    std::mt19937 random(17);
    // The range reaches beyond every shape in the list, so both inside and outside points are
    // tried.
    std::uniform_real_distribution<float> coordinate(-14.0f, 14.0f);
    int mismatches = 0;
    for (int i = 0; i < 4000; ++i) {
        Vector3 p(coordinate(random), coordinate(random), IsArea(source) ? 0.0f : coordinate(random));
        // Each disagreement adds 1, so a shape that grew, shrank or shifted shows up as a count
        // above 0.
        mismatches += source.ContainsPoint(p) != written.ContainsPoint(carry(p));
    }
    return mismatches;
}

Matrix34 Placement(bool mirrored, bool upright)
{
    Matrix34 m;
    Matrix34::SetRotationZ(m, 0.6f);
    if (!upright) {
        // Then tilted about x, for the volumes.
        Matrix34 tilt;
        // Only Y and Z are set; X keeps its default, which is the axis of the tilt.
        tilt.Y = Vector3(0, std::cos(0.4f), std::sin(0.4f));
        tilt.Z = Vector3(0, -std::sin(0.4f), std::cos(0.4f));
        Matrix34 both;
        Matrix34::Multiply(both, m, tilt);
        m = both;
    }
    // Reversing one axis makes the matrix a reflection, which no rotation can produce.
    if (mirrored)
        m.Y = -m.Y;
    // An upright placement stays at height 0, so flat shapes are not lifted out of their plane.
    m.T = Vector3(40, -25, upright ? 0.0f : 9.0f);
    return m;
}

} // namespace

TEST(ZoneShapes, AMoveCarriesEveryPointByTheOffset)
{
    const Vector3 offset(30, -12, 5);
    for (const auto& source : Shapes()) {
        // The clone provides a target of the same type, which the call demands: differing types
        // are a fatal error.
        auto written = source->Clone();
        MoveBoundingObject(*source, offset, *written);
        const bool area = IsArea(*source);
        // An area ignores the offset's z of 5, so its points are carried by x and y only.
        EXPECT_EQ(Mismatches(*source, *written,
                             [&](const Vector3& p) { return area ? p + Vector3(offset.x, offset.y, 0) : p + offset; }),
                  0)
            << std::hex << source->GetType();
        // Moving from the local shape again gives the same world shape: nothing accumulates.
        MoveBoundingObject(*source, offset, *written);
        EXPECT_EQ(Mismatches(*source, *written,
                             [&](const Vector3& p) { return area ? p + Vector3(offset.x, offset.y, 0) : p + offset; }),
                  0)
            << std::hex << source->GetType();
    }
}

TEST(ZoneShapes, APlacementCarriesEveryPointItsWayEvenMirrored)
{
    for (bool mirrored : {false, true})
        for (const auto& source : Shapes()) {
            // Flat shapes get the upright matrix, because a tilted area could not be written as an
            // area again.
            const Matrix34 m = Placement(mirrored, IsArea(*source));
            auto written = source->Clone();
            RotateBoundingObject(*source, m, *written);
            EXPECT_EQ(Mismatches(*source, *written,
                                 [&](const Vector3& p) {
                                     Vector3 out;
                                     Matrix34::TransformPoint(out, p, m);
                                     return IsArea(*source) ? Vector3(out.x, out.y, 0) : out;
                                 }),
                      0)
                << std::hex << source->GetType() << " mirrored " << mirrored;
        }
}

TEST(ZoneShapes, AMirroredPolygonStaysCounterClockwise)
{
    const eBoundingPolygon2 source({{-4, -3}, {5, -4}, {7, 2}, {0, 6}}, Vector2(1, 0), 0.0f);
    eBoundingPolygon2 written = source;
    // A reflection turns counter-clockwise corners clockwise, so the corner order has to be
    // reversed as well for the check below to hold.
    RotateBoundingObject(source, Placement(true, true), written);
    std::vector<Vector2> corners;
    for (int i = 0; i < written.polygon.count; ++i)
        corners.push_back(written.polygon.Corner(i));
    EXPECT_EQ(eBoundingPolygon2::ClassifyCorners(corners), eBoundingPolygon2::eCornerOrder::CounterClockwise);
    // The reference point is (1, 0) and not the origin, so turning it matters too: a rule that
    // only added the translation would miss it.
    Vector3 reference;
    Matrix34::TransformPoint(reference, Vector3(1, 0, 0), Placement(true, true));
    EXPECT_NEAR(written.polygon.reference.x, reference.x, 1e-4f);
    EXPECT_NEAR(written.polygon.reference.y, reference.y, 1e-4f);
}

TEST(ZoneShapes, TheBodyBoxBecomesTheBoxAroundItsPlacedCorners)
{
    const eBoundingHandler source(Vector3(-2, -3, 0), Vector3(4, 5, 6));
    EXPECT_EQ(source.GetType(), 0x50);
    // The clone must keep the handler's own type, or the type comparison before a move or a
    // placement would refuse it.
    EXPECT_EQ(source.Clone()->GetType(), 0x50);
    for (bool mirrored : {false, true}) {
        const Matrix34 m = Placement(mirrored, false);
        eBoundingHandler written;
        RotateBoundingObject(source, m, written);
        Vector3 corners[8];
        // The expected box is built from all eight placed corners. Under a tilt the extremes come
        // from different corners on each axis, so placing only the minimum and maximum would give
        // too small a box.
        static_cast<const Box3&>(source).GetCorners(m, corners);
        Box3 around(corners[0], corners[0]);
        for (const Vector3& c : corners)
            around.AddPoint(c);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR((&written.min.x)[axis], (&around.min.x)[axis], 1e-4f) << axis;
            EXPECT_NEAR((&written.max.x)[axis], (&around.max.x)[axis], 1e-4f) << axis;
        }
    }
    // A move keeps the size and shifts both corners: (-2, -3, 0) and (4, 5, 6) each gain 1 on
    // every axis.
    eBoundingHandler moved;
    MoveBoundingObject(source, Vector3(1, 1, 1), moved);
    EXPECT_EQ(moved.min, Vector3(-1, -2, 1));
    EXPECT_EQ(moved.max, Vector3(5, 6, 7));
}

TEST(ZoneShapes, TypesThatDifferOrHaveNoRuleAreFatal)
{
    const eBoundingCircle2 circle(Vector2(0, 0), 1.0f);
    eBoundingSphere3 sphere(Vector3(), 1.0f);
    EXPECT_FATAL(MoveBoundingObject(circle, Vector3(), sphere), "bounding objects type doesn't match");
    EXPECT_FATAL(RotateBoundingObject(circle, Matrix34(), sphere), "bounding objects type doesn't match");
    // Source and target have the same type here, so the call gets past the type comparison and
    // ends at the error for a type without a rule.
    eBoundingBox2 box2(Vector2(0, 0), Vector2(1, 1)), box2b = box2;
    EXPECT_FATAL(MoveBoundingObject(box2, Vector3(), box2b), "move not supported for this bounding object");
    eBoundingBox3 box3(Vector3(), Vector3(1, 1, 1)), box3b = box3;
    EXPECT_FATAL(RotateBoundingObject(box3, Matrix34(), box3b), "rotate not supported for this bounding object");
}
