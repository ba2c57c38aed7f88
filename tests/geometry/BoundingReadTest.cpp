/*
 * Reads bounding shapes from short SDL texts and checks the objects that come out, the warnings
 * logged on the way and the fatal errors for bad input. A text goes into a reader, the type name
 * is consumed, and one of three entry points takes the rest: any shape, an area or a volume. The
 * result comes back as a base pointer, which the tests cast down to look at the stored numbers.
 * Texts with a path instead of a literal source show that problems are reported with the file they
 * came from.
 */
#include "data/eSDLReader.h"
#include "geometry/eCompoundBounds.h"
#include "geometry/ePolygon2.h"

#include "TestSupport.h"
#include "tests/data/SDLTestFiles.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// gtest builds a new fixture for each test, so the keyword registration runs again before each one
// and has to stand being repeated in one process.
class BoundingRead : public ::testing::Test
{
protected:
    void SetUp() override { RegisterBoundingObjectKeywords(); }

    // The caller has read the type name; the shape reads its blocks.
    static std::unique_ptr<eBoundingObject> ReadAny(const std::string& text)
    {
        // The reader is local and ends with the call, so the returned shape has to stand on its
        // own.
        eSDLReader reader(eSDLSource{text});
        reader.ReadIdentifier();
        return eBoundingObject::Read(reader);
    }
    static std::unique_ptr<eBoundingArea> ReadArea(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        reader.ReadIdentifier();
        return eBoundingArea::Read(reader);
    }
    static std::unique_ptr<eBoundingVolume> ReadVolume(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        reader.ReadIdentifier();
        return eBoundingVolume::Read(reader);
    }
    // An unchecked downcast: the text read must name the type T, or the fields looked at belong to
    // another class.
    template <class T> static const T& As(const std::unique_ptr<eBoundingObject>& o)
    {
        return static_cast<const T&>(*o);
    }
};

TEST_F(BoundingRead, TypeNamesIgnoreCase)
{
    EXPECT_EQ(eBoundingObject::TypeFromName("circle2"), 0x11);
    EXPECT_EQ(eBoundingObject::TypeFromName("CIRCLE2"), 0x11);
    EXPECT_EQ(eBoundingObject::TypeFromName("compoundvolume"), 0x24);
    // 0 is the answer for a name that cannot be read. There is an eBoundingBox3 class, but no text
    // form for it, and the Errors test expects the same name to be refused.
    EXPECT_EQ(eBoundingObject::TypeFromName("Box3"), 0);
    auto c = ReadAny("CIRCLE2 {center 1 2} {RADIUS 3}");
    ASSERT_EQ(c->GetType(), 0x11);
    EXPECT_EQ(As<eBoundingCircle2>(c).center, Vector2(1, 2));
    EXPECT_EQ(As<eBoundingCircle2>(c).radius, 3.0f);
}

TEST_F(BoundingRead, DefaultsAndOverwrites)
{
    // Origin is left out, so min stays at (0, 0) and Destination alone sets max.
    auto box = ReadAny("Box2 {Destination 4 5}");
    EXPECT_EQ(As<eBoundingBox2>(box).min, Vector2(0, 0));
    EXPECT_EQ(As<eBoundingBox2>(box).max, Vector2(4, 5));
    auto obb = ReadAny("Obb2 {Center 1 1}");
    EXPECT_EQ(As<eBoundingObb2>(obb).halfLength, 5.0f);
    EXPECT_EQ(As<eBoundingObb2>(obb).halfWidth, 5.0f);
    EXPECT_EQ(As<eBoundingObb2>(obb).axis, Vector2(1, 0));
    // A repeated block overwrites the earlier one, so Radius ends at 2.5, and the blocks may come
    // in any order around Center.
    auto sphere = ReadAny("Sphere3 {Radius 1} {Center 1 2 3} {Radius 2.5}");
    EXPECT_EQ(As<eBoundingSphere3>(sphere).radius, 2.5f);
    EXPECT_EQ(As<eBoundingSphere3>(sphere).center, Vector3(1, 2, 3));
    auto cap = ReadAny("Capsule3 {Origin 0 0 1} {Destination 0 0 5} {Radius 1}");
    // The length is not written in the text but follows from the ends: z runs from 1 to 5, which
    // gives 4.
    EXPECT_EQ(As<eBoundingCapsule3>(cap).segment.length, 4.0f);
    // With Origin missing the segment starts at (0, 0), so the end (3, 4) gives a length of 5.
    auto cap2 = ReadAny("Capsule2 {Destination 3 4} {Radius 1}");
    EXPECT_EQ(As<eBoundingCapsule2>(cap2).segment.length, 5.0f);
}

TEST_F(BoundingRead, LozengeAnglesBuildTheAxes)
{
    // Psi is in degrees and turns the axes about z: at 90, X goes from (1, 0, 0) to (0, 1, 0) and
    // Y from (0, 1, 0) to (-1, 0, 0). The sine and cosine are rounded, hence the tolerance. Center
    // arrives unchanged in the rectangle's origin, the corner from which both sides run.
    auto l = ReadAny("Lozenge3 {Center 1 2 3} {Length 4} {Width 2} {Radius 1} {Psi 90}");
    const Rectangle3& r = As<eBoundingLozenge3>(l).rectangle;
    EXPECT_EQ(r.origin, Vector3(1, 2, 3));
    EXPECT_NEAR(r.axes.X.y, 1.0f, 1e-6f);
    EXPECT_NEAR(r.axes.Y.x, -1.0f, 1e-6f);
    EXPECT_EQ(r.length0, 4.0f);
    EXPECT_EQ(r.length1, 2.0f);
}

TEST_F(BoundingRead, PolygonsAndCompounds)
{
    auto p = ReadArea("Polygon2 {Center 1 1} {Radius 0.5} {Vertex 0 0} {Vertex 2 0} {Vertex 2 2} {Vertex 0 2}");
    const auto& poly = static_cast<const eBoundingPolygon2&>(*p);
    EXPECT_EQ(poly.polygon.count, 4);
    EXPECT_EQ(poly.polygon.reference, Vector2(1, 1));
    // The square ends at x = 2; the radius of 0.5 widens it to 2.5, so 2.4 is still inside.
    EXPECT_TRUE(poly.ContainsPoint2({2.4f, 1}));

    auto c = ReadArea("CompoundArea {Position 7 8} {Circle2 {Radius 1}} {Box2 {Origin 3 3} {Destination 4 4}}");
    const auto& compound = static_cast<const eCompoundArea&>(*c);
    EXPECT_EQ(compound.Position(), Vector2(7, 8));
    // A fatal assertion, because the next lines index the second part.
    ASSERT_EQ(compound.Parts().size(), 2u);
    EXPECT_EQ(compound.Parts()[1]->GetType(), 0x10);
    // Position does not shift the parts, which are written in world coordinates. Added to the box
    // it would move it to (10, 11) and this point would be outside.
    EXPECT_TRUE(compound.ContainsPoint2({3.5f, 3.5f}));

    auto v = ReadVolume("CompoundVolume {Sphere3 {Radius 1}} {CompoundVolume {Capsule3 {Radius 2}}}");
    const auto& cv = static_cast<const eCompoundVolume&>(*v);
    // The inner compound counts as one part; its capsule is not lifted into the outer list.
    ASSERT_EQ(cv.Parts().size(), 2u);
    EXPECT_EQ(cv.Parts()[1]->GetType(), 0x24);
}

TEST_F(BoundingRead, ClockwisePolygonIsReordered)
{
    auto p = ReadArea("Polygon2 {Center 1 1} {Vertex 0 2} {Vertex 2 2} {Vertex 2 0} {Vertex 0 0}");
    const auto& poly = static_cast<const eBoundingPolygon2&>(*p);
    // Edge lines face outwards again, so the inside answers inside.
    EXPECT_TRUE(poly.ContainsPoint2({1, 1}));
    EXPECT_FALSE(poly.ContainsPoint2({3, 1}));
    // Reversing the four written corners puts the last one, (0, 0), first.
    EXPECT_EQ(poly.polygon.Corner(0), Vector2(0, 0));
}

TEST_F(BoundingRead, Errors)
{
    // The cases fall into groups: a shape of the wrong kind for the entry point, also as a part of
    // a compound; a known block that the shape does not take, such as Psi on a circle; an unknown
    // block; broken numbers; and a dented polygon. A known but unsuitable block and an unknown one
    // give different messages.
    struct Case
    {
        const char* text;
        const char* message;
        int reader; // 0 any, 1 area, 2 volume
    } cases[] = {
        {"Box3 {Origin 0 0}", "Expected bounding object", 0},
        {"Sphere3 {Radius 1}", "Expected bounding area", 1},
        {"Circle2 {Radius 1}", "Expected bounding volume", 2},
        {"CompoundArea {Sphere3 {Radius 1}}", "Expected bounding area", 1},
        {"CompoundVolume {Circle2 {Radius 1}}", "Expected bounding volume", 2},
        {"Circle2 {Scale 2}", "unexpected token", 0},
        {"Circle2 {Orientation 2}", "unexpected token", 0},
        {"Sphere3 {Matrix 1}", "unexpected token", 0},
        {"Lozenge3 {Angles 1 2 3}", "unexpected token", 0},
        {"Lozenge3 {Eta 30}", "unexpected token", 0},
        {"Circle2 {Psi 30}", "unexpected token", 0},
        {"CompoundVolume {Scale 2}", "unexpected token", 2},
        {"CompoundArea {Radius 1}", "unexpected token", 1},
        {"CompoundArea {Position 1 1} {Circle2 {Radius 1}} {Vertex 1 1}", "unexpected token", 0},
        {"Circle2 {Axis 1 0}", "unexpected token", 0},
        {"Circle2 {Colour 2}", "Invalid block identifier!", 0},
        {"Circle2 {Radius}", "Number expected!", 0},
        {"Circle2 {Radius 1 2}", "Block terminator expected!", 0},
        {"Polygon2 {Vertex 0 0} {Vertex 4 0} {Vertex 1 1} {Vertex 0 4}", "Polygon2 is not convex", 1},
    };
    for (const Case& c : cases) {
        // Puts the text into the failure output, since the cases share the same source lines.
        SCOPED_TRACE(c.text);
        if (c.reader == 0)
            EXPECT_FATAL(ReadAny(c.text), c.message);
        else if (c.reader == 1)
            EXPECT_FATAL(ReadArea(c.text), c.message);
        else
            EXPECT_FATAL(ReadVolume(c.text), c.message);
    }
}

TEST_F(BoundingRead, PolygonOrderProblemsNameTheFile)
{
    // The readers below get a path alone, so the texts have to be in place before they are built.
    SDLTestFiles source;
    source.files = {
        {"/units/tower.set", "Polygon2 {Vertex 0 2} {Vertex 2 2} {Vertex 2 0} {Vertex 0 0}"},
        {"/units/wall.set", "Polygon2 {Center 1 1}\n{Vertex 0 0} {Vertex 4 0} {Vertex 1 1} {Vertex 0 4}"},
    };
    {
        const TestSupport::LogCapture log;
        eSDLReader reader("/units/tower.set");
        reader.ReadIdentifier();
        auto area = eBoundingArea::Read(reader);
        EXPECT_TRUE(log.Contains("Polygon2 vertices are clockwise, reordered", 2));
        EXPECT_TRUE(log.Contains("/units/tower.set"));
        EXPECT_EQ(static_cast<const eBoundingPolygon2&>(*area).polygon.Corner(0), Vector2(0, 0));
    }
    // Caught by hand so that one error can be searched for both the message and the path.
    try {
        eSDLReader reader("/units/wall.set");
        reader.ReadIdentifier();
        eBoundingArea::Read(reader);
        ADD_FAILURE() << "a concave polygon was accepted";
    } catch (const TestSupport::FatalError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Polygon2 is not convex"), std::string::npos) << text;
        EXPECT_NE(text.find("/units/wall.set"), std::string::npos) << text;
    }
}

TEST_F(BoundingRead, RepeatedAndCollinearCornersAreDropped)
{
    // The walk cannot settle on a corner in the middle of a side: with (2, 0)
    // kept, a point just inside that side measured as 4.9 outside.
    const TestSupport::LogCapture log;
    // Six corners are written and four remain: (2, 0) lies in the middle of the bottom side and
    // (4, 4) comes twice.
    auto p = ReadArea("Polygon2 {Center 2 2} {Vertex 0 0} {Vertex 2 0} {Vertex 4 0} {Vertex 4 4} {Vertex 4 4} "
                      "{Vertex 0 4}");
    EXPECT_TRUE(log.Contains("Polygon2 has repeated or collinear vertices, dropped", 2));
    const auto& poly = static_cast<const eBoundingPolygon2&>(*p);
    EXPECT_EQ(poly.polygon.count, 4);
    EXPECT_TRUE(poly.ContainsPoint2({0.5f, 0.5f}));
    // The distance is signed: half a unit above the bottom side gives -0.5, three units below it
    // gives 3.
    EXPECT_FLOAT_EQ(ePolygon2::DistanceToPoint(poly.polygon, {1, 0.5f}), -0.5f);
    EXPECT_FLOAT_EQ(ePolygon2::DistanceToPoint(poly.polygon, {2, -3}), 3.0f);

    // The first capture already holds a Polygon2 message, so a second one is needed to show that a
    // clean square logs nothing.
    const TestSupport::LogCapture quiet;
    ReadArea("Polygon2 {Vertex 0 0} {Vertex 4 0} {Vertex 4 4} {Vertex 0 4}");
    EXPECT_FALSE(quiet.Contains("Polygon2"));
}

TEST_F(BoundingRead, ObbAxisIsMadeUnit)
{
    const TestSupport::LogCapture log;
    // The axis (3, 4) has length 5 and becomes (0.6, 0.8). With a half length of 2 the far end is
    // at (1.2, 1.6), between the two points tested below.
    auto o = ReadArea("Obb2 {Axis 3 4} {Extent 2 1}");
    const auto& obb = static_cast<const eBoundingObb2&>(*o);
    EXPECT_TRUE(log.Contains("Obb2 axis is not of unit length, normalised", 2));
    EXPECT_FLOAT_EQ(obb.axis.x, 0.6f);
    EXPECT_FLOAT_EQ(obb.axis.y, 0.8f);
    // The far end of the long axis lies at the written half length.
    EXPECT_TRUE(obb.ContainsPoint2({1.19f, 1.59f}));
    EXPECT_FALSE(obb.ContainsPoint2({1.25f, 1.65f}));
    // A zero axis has no direction to scale, so it falls back to the default (1, 0).
    auto zero = ReadArea("Obb2 {Axis 0 0}");
    EXPECT_EQ(static_cast<const eBoundingObb2&>(*zero).axis, Vector2(1, 0));

    const TestSupport::LogCapture quiet;
    ReadArea("Obb2 {Axis 0 1}");
    EXPECT_FALSE(quiet.Contains("Obb2"));
}

TEST_F(BoundingRead, CompoundNestingIsLimited)
{
    // Builds a chain of compounds with one leaf in the innermost. For two levels it gives
    // "CompoundVolume {CompoundVolume {Sphere3 {Radius 1}}}": the outermost name has no braces, so
    // one closing brace fewer than levels is added. levels must be at least 1.
    auto nested = [](int levels, const std::string& kind = "CompoundVolume",
                     const std::string& leaf = "Sphere3 {Radius 1}") {
        std::string text = kind;
        for (int i = 1; i < levels; ++i)
            text += " {" + kind;
        text += " {" + leaf + "}";
        text += std::string(size_t(levels - 1), '}');
        return text;
    };
    // The leaf does not count as a level: 64 compounds with a sphere inside still pass.
    auto v = ReadVolume(nested(64));
    EXPECT_EQ(v->GetType(), 0x24);
    EXPECT_TRUE(v->ContainsPoint({0, 0, 0.5f}));
    EXPECT_FATAL(ReadVolume(nested(65)), "nested deeper than 64 levels");
    // Here the limit has to stop the descent early, long before the nesting of the text is used
    // up.
    EXPECT_FATAL(ReadVolume(nested(100000)), "nested deeper than 64 levels");
    // The depth count unwinds with the error: a later read starts from zero.
    EXPECT_EQ(ReadVolume(nested(64))->GetType(), 0x24);
    EXPECT_FATAL(ReadArea(nested(65, "CompoundArea", "Circle2 {Radius 1}")), "nested deeper than 64 levels");
    EXPECT_EQ(ReadArea(nested(64, "CompoundArea", "Circle2 {Radius 1}"))->GetType(), 0x15);
}

TEST_F(BoundingRead, VectorsReadNumbersInARow)
{
    // Vectors take bare numbers without braces, and the reader keeps its place: the first takes
    // three, the second the two that are left.
    eSDLReader reader(eSDLSource{"1 2.5 -3 4 5"});
    EXPECT_EQ(Vector3::Read(reader), Vector3(1, 2.5f, -3));
    EXPECT_EQ(Vector2::Read(reader), Vector2(4, 5));
}

} // namespace
