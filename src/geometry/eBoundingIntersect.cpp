// Pair tests of bounding objects by their type codes.
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/eCompoundBounds.h"
#include "geometry/eDistance3.h"
#include "geometry/eGeometry2.h"

#include <cmath>

namespace {

// Fatal pair errors name both codes, so the data that paired them can be found.
[[noreturn]] void RaisePairError(const char* source, int line, const char* text, int code1, int code2)
{
    // Core::format fills the two placeholders through the % operator, so the text passed in must
    // hold no percent sequences of its own. Codes 0x13 and 0x21 end the message with (0x13, 0x21).
    Core::RaiseFatalErrorFormat(source, line, Core::format(std::string(text) + " (0x%02x, 0x%02x)") % code1 % code2);
}

namespace BT = BoundingType;

// Scratch corner polygons shared by all calls (the dispatch is main-thread
// only): one slot per polygon a single row holds at a time, so a test
// allocates nothing once the slots have grown.
enum eScratchSlot { SlotFirst, SlotSecond, SlotFlat, SlotCount };

// The returned reference stays meaningful only until the same slot is filled again. Two polygons
// needed at once must therefore sit in different slots.
ePolygonEdges& Scratch(eScratchSlot slot)
{
    static ePolygonEdges slots[SlotCount];
    return slots[slot];
}

// Builds the box outline for the polygon distance tests. The corners run counter-clockwise from
// min as long as min does not exceed max.
const ePolygonEdges& BoxPolygon(const Box2& b, eScratchSlot slot = SlotFirst)
{
    ePolygonEdges& p = Scratch(slot);
    p.SetQuad(b.min, {b.max.x, b.min.y}, b.max, {b.min.x, b.max.y});
    // A box with no width or height repeats corners, which would leave edges of zero length and no
    // direction.
    p.DropDegenerateEdges();
    return p;
}

// The default slot suits a row that needs one rectangle. A row that holds two has to name another
// slot for the second.
const ePolygonEdges& ObbPolygon(const eBoundingObb2& o, eScratchSlot slot = SlotFirst)
{
    Vector2 c[4];
    o.GetCorners(c);
    ePolygonEdges& p = Scratch(slot);
    p.SetQuad(c[0], c[1], c[2], c[3]);
    p.DropDegenerateEdges();
    return p;
}

// Yields only the spine, so callers must account for the radius themselves. It fills SlotSecond so
// that it can stand beside a rectangle in SlotFirst within one call.
const ePolygonEdges& CapsulePolygon(const eBoundingCapsule2& c)
{
    ePolygonEdges& p = Scratch(SlotSecond);
    p.SetSegment(c.segment.start, c.segment.end);
    p.DropDegenerateEdges();
    return p;
}

// With UnitX as the axis, the half length is the x half extent and the half width the y half
// extent. A box from (0, 0) to (6, 2) becomes centre (3, 1) with halves 3 and 1.
eBoundingObb2 BoxAsObb(const Box2& b)
{
    return eBoundingObb2(b.Center(), Vector2::UnitX, (b.max.x - b.min.x) * 0.5f, (b.max.y - b.min.y) * 0.5f);
}

// Looks for a separating direction among the rectangle's two axes and the capsule's direction and
// normal. On each, the centre distance is compared with the summed half extents, and the radius is
// added in full because a round cap reaches equally far in every direction.
bool ObbCapsule(const eBoundingObb2& A, const eBoundingCapsule2& B)
{
    const Vector2 a = A.axis, s = A.Side();
    const Vector2 e = B.segment.direction, f = Vector2::Perpendicular(e);
    const float L = A.halfLength, W = A.halfWidth, h = B.segment.length * 0.5f, r = B.radius;
    const Vector2 m = (B.segment.start + B.segment.end) * 0.5f;
    const Vector2 D = m - A.center;
    // These two projections serve all four tests. As f is e turned by a right angle, the
    // rectangle's length projects on f with es and its width with ea, the reverse of their use on
    // e. Both the axis and the direction must be of unit length.
    const float ea = std::fabs(Vector2::Dot(e, a)), es = std::fabs(Vector2::Dot(e, s));
    // With L = 4, r = 1, h = 3 and ea = 0.5 the limit is 4 + 1 + 1.5 = 6.5. A centre offset of 7
    // along the axis proves a gap, while exactly 6.5 still counts as touching.
    if (std::fabs(Vector2::Dot(D, a)) > L + r + h * ea)
        return false;
    if (std::fabs(Vector2::Dot(D, s)) > W + r + h * es)
        return false;
    if (std::fabs(Vector2::Dot(D, f)) > r + L * es + W * ea)
        return false;
    if (std::fabs(Vector2::Dot(D, e)) > r + h + L * ea + W * es)
        return false;
    return true;
}

// Separating-axis test: two rectangles are apart exactly when a gap shows along one of their four
// side directions, so the first gap found ends the test.
bool ObbObb(const eBoundingObb2& A, const eBoundingObb2& B)
{
    const Vector2 a1 = A.axis, s1 = A.Side(), a2 = B.axis, s2 = B.Side();
    const Vector2 D = B.center - A.center;
    // For unit axes, k is the absolute cosine and q the absolute sine of the angle between the
    // rectangles. At a right angle k = 0 and q = 1, so the limit along a1 shrinks to L1 + W2, the
    // second rectangle showing only its width there.
    const float k = std::fabs(Vector2::Dot(a1, a2));
    const float q = std::fabs(a1.x * a2.y - a1.y * a2.x);
    const float L1 = A.halfLength, W1 = A.halfWidth, L2 = B.halfLength, W2 = B.halfWidth;
    if (std::fabs(Vector2::Dot(D, a1)) > L1 + L2 * k + W2 * q) return false;
    if (std::fabs(Vector2::Dot(D, s1)) > W1 + L2 * q + W2 * k) return false;
    if (std::fabs(Vector2::Dot(D, a2)) > L2 + L1 * k + W1 * q) return false;
    if (std::fabs(Vector2::Dot(D, s2)) > W2 + L1 * q + W1 * k) return false;
    return true;
}

// The cast is unchecked: the type code handed along with an object is the sole evidence of its
// class, so a code that differs from GetType would read the object as the wrong shape.
template <class T> const T& As(const eBoundingObject& o) { return static_cast<const T&>(o); }

// Tests the enclosing circle first and then the parts until one meets the other area. Each part
// goes back through eBoundingArea::Intersect, so a part that is itself a compound recurses into
// here by way of the swapped lookup.
bool CompoundAreaTest(const eCompoundArea& compound, int code, const eBoundingArea& other)
{
    // This early exit is right only while the circle encloses all parts; a part reaching outside
    // it would be missed.
    if (!eBoundingArea::Intersect(BT::Circle2, compound.Circle(), code, other))
        return false;
    for (const auto& part : compound.Parts())
        if (eBoundingArea::Intersect(code, other, part->GetType(), *part))
            return true;
    return false;
}

// One direction of the area table; false in `found` when the key has no row.
bool AreaRow(int code1, const eBoundingArea& a1, int code2, const eBoundingArea& a2, bool& found)
{
    found = true;
    // The key puts the first code in the high byte, so 0x10 with 0x12 gives 0x1012. Most pairs
    // have a row in one order only, and the caller retries with the sides exchanged.
    switch (code1 * 256 + code2) {
    case 0x1010:
        return As<eBoundingBox2>(a1).Overlaps(As<eBoundingBox2>(a2));
    case 0x1011: {
        const eBoundingCircle2& c = As<eBoundingCircle2>(a2);
        // Comparing squares spares the square root, and the inclusive comparison makes shapes that
        // just touch count as meeting. The other rows keep the same rule.
        return Box2::DistanceSquared(As<eBoundingBox2>(a1), c.center) <= c.radius * c.radius;
    }
    case 0x1012: {
        const eBoundingBox2& b = As<eBoundingBox2>(a1);
        const eBoundingCapsule2& c = As<eBoundingCapsule2>(a2);
        return Geometry::BoxSegmentDistanceSquared2(b.min.x, b.min.y, b.max.x, b.max.y, c.segment) <=
               c.radius * c.radius;
    }
    case 0x1014: {
        const eBoundingPolygon2& p = As<eBoundingPolygon2>(a2);
        // A polygon area is its outline grown by a radius, so the box meets it once the outlines
        // come within that radius.
        return ePolygon2::DistanceToPolygon(BoxPolygon(As<eBoundingBox2>(a1)), p.polygon) <= p.radius;
    }
    case 0x1111: {
        const eBoundingCircle2& c1 = As<eBoundingCircle2>(a1);
        const eBoundingCircle2& c2 = As<eBoundingCircle2>(a2);
        const float r = c1.radius + c2.radius;
        // Radii 2 and 3 with centres 5 apart give 25 <= 25, a touch that counts.
        return (c1.center - c2.center).LengthSq() <= r * r;
    }
    case 0x1112: {
        const eBoundingCircle2& c = As<eBoundingCircle2>(a1);
        const eBoundingCapsule2& k = As<eBoundingCapsule2>(a2);
        const float r = c.radius + k.radius;
        return k.segment.DistanceSquared(c.center) <= r * r;
    }
    case 0x1114: {
        const eBoundingCircle2& c = As<eBoundingCircle2>(a1);
        const eBoundingPolygon2& p = As<eBoundingPolygon2>(a2);
        return ePolygon2::DistanceToPoint(p.polygon, c.center) <= c.radius + p.radius;
    }
    case 0x1212: {
        const eBoundingCapsule2& k1 = As<eBoundingCapsule2>(a1);
        const eBoundingCapsule2& k2 = As<eBoundingCapsule2>(a2);
        const float r = k1.radius + k2.radius;
        return SegmentDistanceSquared2(k1.segment, k2.segment) <= r * r;
    }
    case 0x1214: {
        const eBoundingCapsule2& k = As<eBoundingCapsule2>(a1);
        const eBoundingPolygon2& p = As<eBoundingPolygon2>(a2);
        // Both shapes are cores grown by a radius, so the spine and the outline are compared with
        // the sum of the two radii.
        return ePolygon2::DistanceToPolygon(CapsulePolygon(k), p.polygon) <= k.radius + p.radius;
    }
    case 0x1310:
        return ObbObb(As<eBoundingObb2>(a1), BoxAsObb(As<eBoundingBox2>(a2)));
    case 0x1311: {
        const eBoundingCircle2& c = As<eBoundingCircle2>(a2);
        return As<eBoundingObb2>(a1).DistanceSquared(c.center) <= c.radius * c.radius;
    }
    case 0x1312:
        return ObbCapsule(As<eBoundingObb2>(a1), As<eBoundingCapsule2>(a2));
    case 0x1313:
        return ObbObb(As<eBoundingObb2>(a1), As<eBoundingObb2>(a2));
    case 0x1314: {
        const eBoundingPolygon2& p = As<eBoundingPolygon2>(a2);
        return ePolygon2::DistanceToPolygon(ObbPolygon(As<eBoundingObb2>(a1)), p.polygon) <= p.radius;
    }
    case 0x1414: {
        const eBoundingPolygon2& p1 = As<eBoundingPolygon2>(a1);
        const eBoundingPolygon2& p2 = As<eBoundingPolygon2>(a2);
        return ePolygon2::DistanceToPolygon(p1.polygon, p2.polygon) <= p1.radius + p2.radius;
    }
    case 0x1510:
    case 0x1511:
    case 0x1512:
    case 0x1513:
    case 0x1514:
        // Only the compound's side is fixed here; the other area keeps its own code, which the
        // per-part tests dispatch on.
        return CompoundAreaTest(As<eCompoundArea>(a1), code2, a2);
    default:
        // Without this flag the caller could not tell a pair that has no row from a pair that does
        // not meet.
        found = false;
        return false;
    }
}

// Measures between the cores and then takes off the radii, so an overlap of the rounded borders
// comes out negative. Each mixed pair is stored with the higher code first, and Box2 and
// CompoundArea have no rows.
float AreaDistanceRow(int key, const eBoundingArea& a1, const eBoundingArea& a2, bool& found)
{
    found = true;
    switch (key) {
    case 0x1111: {
        const eBoundingCircle2& c1 = As<eBoundingCircle2>(a1);
        const eBoundingCircle2& c2 = As<eBoundingCircle2>(a2);
        // Radii 2 and 3 give 5 for centres 10 apart and -1 for centres 4 apart.
        return Vector2::Distance(c1.center, c2.center) - (c1.radius + c2.radius);
    }
    case 0x1211: {
        const eBoundingCapsule2& k = As<eBoundingCapsule2>(a1);
        const eBoundingCircle2& c = As<eBoundingCircle2>(a2);
        // The root is never negative, so the result bottoms out at minus the sum of the radii,
        // reached when the circle's centre lies on the spine.
        return std::sqrt(k.segment.DistanceSquared(c.center)) - (k.radius + c.radius);
    }
    case 0x1212: {
        const eBoundingCapsule2& k1 = As<eBoundingCapsule2>(a1);
        const eBoundingCapsule2& k2 = As<eBoundingCapsule2>(a2);
        return std::sqrt(SegmentDistanceSquared2(k1.segment, k2.segment)) - (k1.radius + k2.radius);
    }
    case 0x1311: {
        const eBoundingCircle2& c = As<eBoundingCircle2>(a2);
        return std::sqrt(As<eBoundingObb2>(a1).DistanceSquared(c.center)) - c.radius;
    }
    case 0x1312: {
        const eBoundingCapsule2& k = As<eBoundingCapsule2>(a2);
        // Both polygons are alive during the call, which works because they occupy SlotFirst and
        // SlotSecond.
        return ePolygon2::DistanceToPolygon(ObbPolygon(As<eBoundingObb2>(a1)), CapsulePolygon(k)) - k.radius;
    }
    case 0x1313:
        // The explicit second slot is essential: with the default for both, the two references
        // would name one polygon and it would be measured against itself.
        return ePolygon2::DistanceToPolygon(ObbPolygon(As<eBoundingObb2>(a1)),
                                            ObbPolygon(As<eBoundingObb2>(a2), SlotSecond));
    case 0x1314: {
        const eBoundingPolygon2& p = As<eBoundingPolygon2>(a2);
        return ePolygon2::DistanceToPolygon(ObbPolygon(As<eBoundingObb2>(a1)), p.polygon) - p.radius;
    }
    case 0x1411: {
        const eBoundingPolygon2& p = As<eBoundingPolygon2>(a1);
        const eBoundingCircle2& c = As<eBoundingCircle2>(a2);
        return ePolygon2::DistanceToPoint(p.polygon, c.center) - (p.radius + c.radius);
    }
    case 0x1412: {
        const eBoundingPolygon2& p = As<eBoundingPolygon2>(a1);
        const eBoundingCapsule2& k = As<eBoundingCapsule2>(a2);
        return ePolygon2::DistanceToPolygon(p.polygon, CapsulePolygon(k)) - (p.radius + k.radius);
    }
    case 0x1414: {
        const eBoundingPolygon2& p1 = As<eBoundingPolygon2>(a1);
        const eBoundingPolygon2& p2 = As<eBoundingPolygon2>(a2);
        return ePolygon2::DistanceToPolygon(p1.polygon, p2.polygon) - (p1.radius + p2.radius);
    }
    default:
        found = false;
        return 0.0f;
    }
}

// Reduces each volume to its core, a point, a segment or a rectangle, and compares the core
// distance with the summed radii. The query object is shared, so its result has to be read before
// another query runs.
bool SweptPair(int key, const eBoundingVolume& v1, const eBoundingVolume& v2)
{
    Distance3& q = Distance3::Shared();
    const float r = As<eBoundingSSV3>(v1).radius + As<eBoundingSSV3>(v2).radius;
    switch (key) {
    case 0x2020:
        q.PointPoint(As<eBoundingSphere3>(v1).center, As<eBoundingSphere3>(v2).center);
        break;
    case 0x2022:
        q.SegmentPoint(As<eBoundingCapsule3>(v2).segment, As<eBoundingSphere3>(v1).center);
        // Swap follows in just those rows that pass the second volume's core as the first
        // argument. A new row of that kind needs it too.
        q.Swap();
        break;
    case 0x2023:
        q.RectanglePoint(As<eBoundingLozenge3>(v2).rectangle, As<eBoundingSphere3>(v1).center);
        q.Swap();
        break;
    case 0x2220:
        q.SegmentPoint(As<eBoundingCapsule3>(v1).segment, As<eBoundingSphere3>(v2).center);
        break;
    case 0x2222:
        q.SegmentSegment(As<eBoundingCapsule3>(v1).segment, As<eBoundingCapsule3>(v2).segment);
        break;
    case 0x2223:
        q.RectangleSegment(As<eBoundingLozenge3>(v2).rectangle, As<eBoundingCapsule3>(v1).segment);
        q.Swap();
        break;
    case 0x2320:
        q.RectanglePoint(As<eBoundingLozenge3>(v1).rectangle, As<eBoundingSphere3>(v2).center);
        break;
    case 0x2322:
        q.RectangleSegment(As<eBoundingLozenge3>(v1).rectangle, As<eBoundingCapsule3>(v2).segment);
        break;
    // IntersectVolumes lets only the nine sphere, capsule and lozenge keys through, so 0x2323 is
    // the one left for this branch. Any further key admitted there needs its own case, or both
    // objects would be cast to lozenges.
    default: // 0x2323
        q.RectangleRectangle(As<eBoundingLozenge3>(v1).rectangle, As<eBoundingLozenge3>(v2).rectangle);
        break;
    }
    return q.squaredDistance <= r * r;
}

// The shadow of a lozenge's rectangle. Standing on edge, or so nearly that
// rounding decides, its four corners lie on one line and the quad would fold
// back on itself: the shadow is the segment between the two extreme corners
// (the same tolerance drops straight corners of polygon areas). A lozenge
// without width or length flattens to its spine or a point.
void SetShadow(ePolygonEdges& p, const Vector3 corners[4])
{
    Vector2 c[4];
    // The largest coordinate magnitude sets the tolerance, because the rounding error of a float
    // grows with its size.
    double reach = 0.0;
    for (int i = 0; i < 4; ++i) {
        c[i] = corners[i].XY();
        reach = std::fmax(reach, std::fmax(std::fabs(c[i].x), std::fabs(c[i].y)));
    }
    int a = 0, b = 0;
    // Starting below zero makes the first pair win even when all four corners coincide, so a and b
    // always name two different corners.
    double longest = -1.0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            // Widening to double before subtracting keeps the small differences between large
            // float coordinates from being rounded again.
            const double dx = double(c[j].x) - c[i].x, dy = double(c[j].y) - c[i].y;
            if (dx * dx + dy * dy > longest) {
                longest = dx * dx + dy * dy;
                a = i;
                b = j;
            }
        }
    const double tolerance = eBoundingPolygon2::StraightTolerance(reach);
    const double span = std::sqrt(longest);
    bool straight = true;
    for (int k = 0; k < 4 && straight; ++k) {
        if (k == a || k == b)
            continue;
        // The cross product equals the span times the corner's distance from the line through a
        // and b. For a = (0, 0), b = (4, 0) and a corner at (1, 0.5) it is 2, and 2 / 4 = 0.5 is
        // the distance. Scaling the tolerance by the span avoids that division, which a span of
        // zero would break.
        const double off = (double(c[b].x) - c[a].x) * (double(c[k].y) - c[a].y) -
                           (double(c[b].y) - c[a].y) * (double(c[k].x) - c[a].x);
        straight = std::fabs(off) <= tolerance * span;
    }
    if (straight)
        p.SetSegment(c[a], c[b]);
    else
        p.SetQuad(c[0], c[1], c[2], c[3]);
    // Comes after both branches, since a rectangle seen as a single point yields a segment of no
    // length.
    p.DropDegenerateEdges();
}

// Flattens a volume onto the ground plane; the result lives in the caller's slots.
struct eFlatArea
{
    eBoundingCircle2 circle;
    eBoundingCapsule2 capsule;
    int code = 0;
    // Points at this object's own circle or capsule, or at the static polygon. A copied eFlatArea
    // would still point into the one it was copied from.
    const eBoundingArea* area = nullptr;

    // volumeCode selects the shape to flatten; code1 and code2 are carried only so that the error
    // names the original pair in its original order.
    eFlatArea(int volumeCode, const eBoundingObject& volume, int code1, int code2)
    {
        // Spheres, capsules and lozenges have a flat form here. Any other code, Box3 and
        // CompoundVolume among them, ends in the fatal error.
        switch (volumeCode) {
        case BT::Sphere3:
            circle.SetFromSphere(As<eBoundingSphere3>(volume));
            code = BT::Circle2;
            area = &circle;
            break;
        case BT::Capsule3: {
            const eBoundingCapsule3& c = As<eBoundingCapsule3>(volume);
            capsule.segment.SetFromCapsule(c.segment);
            capsule.radius = c.radius;
            code = BT::Capsule2;
            area = &capsule;
            break;
        }
        case BT::Lozenge3: {
            const eBoundingLozenge3& l = As<eBoundingLozenge3>(volume);
            Vector3 c[4];
            l.GetCorners(c);
            // Flattening happens once per top-level test, so one scratch polygon serves.
            static eBoundingPolygon2 polygon;
            SetShadow(polygon.polygon, c);
            polygon.radius = l.radius;
            code = BT::Polygon2;
            // The polygon is static, so the outline behind this pointer lasts only until the next
            // lozenge is flattened.
            area = &polygon;
            break;
        }
        default:
            RaisePairError("eBoundingObject", __LINE__, "Unknown SSV3 type bounding object", code1, code2);
        }
    }
};

} // namespace

// Looks the pair up in the given order and then exchanged. Meeting is symmetric, so the second
// answer needs no adjustment: a circle with an Obb2 finds no row at 0x1113 and is settled by
// 0x1311.
bool eBoundingArea::Intersect(int code1, const eBoundingArea& a1, int code2, const eBoundingArea& a2)
{
    bool found;
    bool result = AreaRow(code1, a1, code2, a2, found);
    if (found)
        return result;
    // Codes and objects must be exchanged together, as the row casts each object by its code.
    result = AreaRow(code2, a2, code1, a1, found);
    if (found)
        return result;
    RaisePairError("eBoundingArea", __LINE__, "Unknown combination of bounding area types", code1, code2);
}

// Takes the codes from the objects themselves, then uses the same two-step lookup as Intersect.
// The distance is the same from either side, so a result from the exchanged lookup keeps its sign.
float eBoundingArea::Distance(const eBoundingArea& a1, const eBoundingArea& a2)
{
    const int c1 = a1.GetType(), c2 = a2.GetType();
    bool found;
    float result = AreaDistanceRow(c1 * 256 + c2, a1, a2, found);
    if (found)
        return result;
    result = AreaDistanceRow(c2 * 256 + c1, a2, a1, found);
    if (found)
        return result;
    RaisePairError("eBoundingArea", __LINE__, "Can't calculate distance between areas", c1, c2);
}

// Unlike the area table, this switch lists both orders of each pair it supports, so there is no
// second lookup.
bool eBoundingVolume::IntersectVolumes(int code1, const eBoundingVolume& v1, int code2, const eBoundingVolume& v2)
{
    const int key = code1 * 256 + code2;
    switch (key) {
    case 0x2020:
    case 0x2022:
    case 0x2023:
    case 0x2220:
    case 0x2222:
    case 0x2223:
    case 0x2320:
    case 0x2322:
    case 0x2323:
        return SweptPair(key, v1, v2);
    case 0x2021: {
        const eBoundingSphere3& s = As<eBoundingSphere3>(v1);
        return As<eBoundingBox3>(v2).DistanceSquared(s.center) <= s.radius * s.radius;
    }
    case 0x2120: {
        const eBoundingSphere3& s = As<eBoundingSphere3>(v2);
        return As<eBoundingBox3>(v1).DistanceSquared(s.center) <= s.radius * s.radius;
    }
    case 0x2121:
        return As<eBoundingBox3>(v1).Intersects(As<eBoundingBox3>(v2));
    case 0x2024:
    case 0x2124:
    case 0x2224:
    case 0x2324:
    case 0x2424:
        // Two compounds also land here: this loop opens v2, and each recursive call then opens v1.
        // Compounds of 3 and 4 simple parts cost at most 12 tests, and an empty one meets nothing.
        for (const auto& part : As<eCompoundVolume>(v2).Parts())
            if (IntersectVolumes(code1, v1, part->GetType(), *part))
                return true;
        return false;
    case 0x2420:
    case 0x2421:
    case 0x2422:
    case 0x2423:
        // The single volume is moved to the first place for the recursion, which changes nothing
        // in a symmetric test.
        for (const auto& part : As<eCompoundVolume>(v1).Parts())
            if (IntersectVolumes(code2, v2, part->GetType(), *part))
                return true;
        return false;
    default:
        RaisePairError("eBoundingVolume", __LINE__, "Unknown combination of bounding area types", code1, code2);
    }
}

// Sorts the pair by family before any cast. Two areas or two volumes go to their own tables, and a
// mixed pair is decided on the ground plane, where height plays no part.
bool eBoundingObject::Intersect(int code1, const eBoundingObject& o1, int code2, const eBoundingObject& o2)
{
    const int f1 = BT::Family(code1), f2 = BT::Family(code2);
    // The other side must still belong to a known family, so a handler box paired with code 0
    // reaches the fatal error instead of counting as a hit.
    if ((f1 == BT::AnyFamily && (f2 == BT::AreaFamily || f2 == BT::VolumeFamily || f2 == BT::AnyFamily)) ||
        (f2 == BT::AnyFamily && (f1 == BT::AreaFamily || f1 == BT::VolumeFamily)))
        return true;
    if (f1 == BT::AreaFamily && f2 == BT::AreaFamily)
        return eBoundingArea::Intersect(code1, As<eBoundingArea>(o1), code2, As<eBoundingArea>(o2));
    if (f1 == BT::AreaFamily && f2 == BT::VolumeFamily) {
        // The flattened shape must outlive the call below, because the area passed on may be a
        // member of this local.
        const eFlatArea flat(code2, o2, code1, code2);
        return eBoundingArea::Intersect(code1, As<eBoundingArea>(o1), flat.code, *flat.area);
    }
    if (f1 == BT::VolumeFamily && f2 == BT::AreaFamily) {
        const eFlatArea flat(code1, o1, code1, code2);
        return eBoundingArea::Intersect(flat.code, *flat.area, code2, As<eBoundingArea>(o2));
    }
    if (f1 == BT::VolumeFamily && f2 == BT::VolumeFamily)
        return eBoundingVolume::IntersectVolumes(code1, As<eBoundingVolume>(o1), code2, As<eBoundingVolume>(o2));
    RaisePairError("eBoundingObject", __LINE__, "Unknown bounding object types combination", code1, code2);
}
