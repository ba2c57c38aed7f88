/*
 * Tests containment, builds enclosing boxes and circles, and picks random points for flat shapes
 * on x and y. GetCircle reduces each shape to a circle, and the base sampler draws from that
 * circle until a point also passes the shape's own ContainsPoint2. The random points come from the
 * one current generator, so both the number and the order of draws affect whatever uses it next.
 * Polygon corners pass through DropDegenerateCorners before the edges are built, and that shares
 * its turn test with ClassifyCorners. eAreaRef::Set has to run before the two distance queries,
 * which choose their formula from the pointers it fills.
 */
#include "geometry/eBoundingAreas.h"

#include "core/XRnd.h"
#include "core/eWorldScale.h"
#include "geometry/eBoundingVolumes.h"

#include <cmath>

namespace {

using Core::kPi;

// Two draws of one area call; the tag is recorded once, before the first.
struct eAreaDraws
{
    uint32_t first, second;

    explicit eAreaDraws(const char* tag)
    {
        XRnd& rnd = XRnd::Current();
        if (XRnd::IsSyncedCurrent())
            XRndTagRing::Record(tag);
        // Two separate statements fix which draw is which. Swapping them, or folding them into one
        // expression, would give other points from the same generator state.
        first = rnd.Step();
        second = rnd.Step();
    }
};

// The factor is 2 to the power -24, so a 24-bit draw maps to 0 up to but not including 1; a draw
// of 8388608 gives 0.5.
float Unit(uint32_t bits) { return float(bits) * (1.0f / 16777216.0f); }

float ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Triangle area from the three side lengths, so corner order and sign play no part. Sides 3, 4 and
// 5 give s = 6, q = 6 * 3 * 2 * 1 = 36 and an area of 6.
float Heron(const Vector2& a, const Vector2& b, const Vector2& c)
{
    const float la = Vector2::Distance(a, b), lb = Vector2::Distance(b, c), lc = Vector2::Distance(c, a);
    const float s = (la + lb + lc) * 0.5f;
    const float q = s * (s - la) * (s - lb) * (s - lc);
    // Rounding can push a flat triangle's product just below zero.
    return q > 0.0f ? std::sqrt(q) : 0.0f;
}

} // namespace

// ---- base rule ----

bool eBoundingArea::TryRandomInnerPoint(Vector2& out) const
{
    // A circle held by value brings its own sampler, so this does not call back into the shape's
    // RandomInnerPoint.
    eBoundingCircle2 circle;
    GetCircle(circle);
    // Each attempt costs two draws, so a call uses between 2 and 20 depending on how much of its
    // circle the shape fills. Changing the limit shifts the random sequence for later users.
    for (int attempt = 0; attempt < 10; ++attempt) {
        circle.RandomInnerPoint(out);
        if (ContainsPoint2(out))
            return true;
    }
    // The fallback is the circle's centre, which has not passed ContainsPoint2; false tells the
    // caller so.
    out = circle.center;
    return false;
}

// Drops the success flag, so a caller of this form cannot tell a sampled point from the fallback
// centre.
void eBoundingArea::RandomInnerPoint(Vector2& out) const { TryRandomInnerPoint(out); }

// ---- rectangle ----

std::unique_ptr<eBoundingObject> eBoundingBox2::Clone() const { return std::make_unique<eBoundingBox2>(*this); }

// Compares x and y only, so the height of b plays no part. Shared edges count as contained.
bool eBoundingBox2::ContainsBox(const Box3& b) const
{
    return b.min.x >= min.x && b.min.y >= min.y && b.max.x <= max.x && b.max.y <= max.y;
}

void eBoundingBox2::GetBox2(eBoundingBox2& out) const { out = *this; }

void eBoundingBox2::GetCircle(eBoundingCircle2& out) const { out.SetFromBox(*this); }

void eBoundingBox2::SetCenter2(const Vector2& p)
{
    // The half size must be taken before min moves, since it is computed from both corners.
    const Vector2 half = (max - min) * 0.5f;
    min = p - half;
    max = p + half;
}

void eBoundingBox2::Translate2(const Vector2& offset)
{
    min += offset;
    max += offset;
}

void eBoundingBox2::RandomInnerPoint(Vector2& out) const
{
    const eAreaDraws d("rnd:bb2.rip");
    // x takes the second draw and y the first; the pairing is part of the result for a given
    // generator state.
    out.x = min.x + (max.x - min.x) * Unit(d.second);
    out.y = min.y + (max.y - min.y) * Unit(d.first);
}

float eBoundingBox2::Area() const { return (max.x - min.x) * (max.y - min.y); }

// Both corners are written even when the result is false. Spans 0..4 and 6..9 on x leave min 6 and
// max 4, an inverted box that SetFromBox turns into a circle of radius 0.
bool eBoundingBox2::SetIntersection(const Box2& a, const Box2& b)
{
    min = {std::fmax(a.min.x, b.min.x), std::fmax(a.min.y, b.min.y)};
    max = {std::fmin(a.max.x, b.max.x), std::fmin(a.max.y, b.max.y)};
    return max.x > min.x && max.y > min.y;
}

// ---- circle ----

std::unique_ptr<eBoundingObject> eBoundingCircle2::Clone() const { return std::make_unique<eBoundingCircle2>(*this); }

bool eBoundingCircle2::ContainsBox(const Box3& b) const
{
    const Vector2 c((b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f);
    const Vector2 half((b.max.x - b.min.x) * 0.5f, (b.max.y - b.min.y) * 0.5f);
    // No corner is farther from the circle's centre than the box centre's distance plus its half
    // diagonal, so true guarantees containment. The test is sufficient, not exact: a long box off
    // centre can be refused although its corners fit.
    return Vector2::Distance(c, center) + half.Length() <= radius;
}

void eBoundingCircle2::GetBox2(eBoundingBox2& out) const
{
    out.min = center - Vector2(radius, radius);
    out.max = center + Vector2(radius, radius);
}

bool eBoundingCircle2::ContainsPoint2(const Vector2& p) const { return (p - center).LengthSq() <= radius * radius; }

void eBoundingCircle2::RandomInnerPoint(Vector2& out) const
{
    const eAreaDraws d("rnd:bc2.rip");
    const float u1 = Unit(d.first);
    // The factor is a full turn divided by 2 to the power 24, so the draw becomes an angle in
    // radians without going through Unit. The first draw sets the distance: u1 = 0.5 gives 0.75 of
    // the radius.
    const float angle = float(d.second) * 3.7450704e-7f;
    // Not area-uniform: the points gather toward the rim, as the game expects.
    float distance = (1.0f - u1 * u1) * radius;
    const Vector2 direction(std::cos(angle), std::sin(angle));
    out = center + direction * distance;
    // Far from the origin the sum can round to just beyond the rim: the point
    // moves in by the coordinates' own step until it lies inside (the centre
    // at the very least). No further draws.
    for (int i = 0; i < 8 && !ContainsPoint2(out); ++i) {
        const float coordinate = std::fmax(std::fabs(out.x), std::fabs(out.y));
        // The gap to the next larger float at this magnitude. Near 10000 it is about 0.001, so a
        // much smaller correction could round away and leave the point where it was.
        const float step = std::nextafter(coordinate, INFINITY) - coordinate;
        distance = std::fmax(0.0f, distance - 2.0f * step);
        out = center + direction * distance;
    }
    if (!ContainsPoint2(out))
        out = center;
}

float eBoundingCircle2::Area() const { return kPi * radius * radius; }

void eBoundingCircle2::SetFromBox(const Box2& box)
{
    center = box.Center();
    // An empty box (max below min, as a failed SetIntersection leaves it) has no extent.
    radius = box.max.x < box.min.x || box.max.y < box.min.y ? 0.0f : Vector2::Distance(center, box.min);
}

void eBoundingCircle2::SetFromObb(const eBoundingObb2& obb)
{
    center = obb.center;
    radius = std::sqrt(obb.halfLength * obb.halfLength + obb.halfWidth * obb.halfWidth);
}

void eBoundingCircle2::SetFromCapsule(const eBoundingCapsule2& capsule)
{
    center = (capsule.segment.start + capsule.segment.end) * 0.5f;
    // The farthest point of a capsule from its middle is the tip of either cap: half the segment
    // plus the radius.
    radius = capsule.segment.length * 0.5f + capsule.radius;
}

void eBoundingCircle2::SetFromPolygon(const eBoundingPolygon2& p)
{
    // The circle is centred on the reference point, not on the middle of the corners, so an
    // off-centre reference gives a larger circle. Without edges the radius is just the sweep
    // radius.
    center = p.polygon.reference;
    float best = 0.0f;
    for (const ePolygonEdge& e : p.polygon.edges)
        best = std::fmax(best, Vector2::Distance(center, e.start));
    radius = best + p.radius;
}

void eBoundingCircle2::SetFromSphere(const eBoundingSphere3& sphere)
{
    center = sphere.center.XY();
    radius = sphere.radius;
}

void eBoundingCircle2::Merge(const eBoundingCircle2& other)
{
    // The distance has to be measured before center is overwritten. Radii 1 and 2 at distance 4
    // give a radius of 7 around the midpoint, so repeated merging grows the circle quickly.
    const float d = Vector2::Distance(center, other.center);
    center = (center + other.center) * 0.5f;
    radius = d + radius + other.radius;
}

bool eBoundingCircle2::SetLens(const eBoundingCircle2& a, const eBoundingCircle2& b)
{
    const float ra = a.radius, rb = b.radius;
    const float d = Vector2::Distance(a.center, b.center);
    if (d > ra + rb)
        return false;
    // One circle lies wholly inside the other, so the overlap is the inner one. This also catches
    // equal centres, which keeps d above zero for the division below.
    if (rb >= d + ra) {
        *this = a;
        return true;
    }
    if (ra >= rb + d) {
        *this = b;
        return true;
    }
    // When one centre lies inside the other circle, the overlap can bulge past the circle drawn on
    // the chord, so the smaller circle is used whole. Radii 2 and 5 at distance 4 return the
    // circle of radius 2.
    if (d < rb || d < ra) {
        *this = ra < rb ? a : b;
        return true;
    }
    // x is the distance from b's centre to the chord through the two crossing points, and half
    // that chord becomes the radius. Two radii of 5 at distance 8 give x = 4 and a radius of 3.
    const float x = (rb * rb - ra * ra + d * d) / (2.0f * d);
    center = b.center + (a.center - b.center) * (x / d);
    radius = std::sqrt(rb * rb - x * x);
    return true;
}

// ---- capsule ----

std::unique_ptr<eBoundingObject> eBoundingCapsule2::Clone() const { return std::make_unique<eBoundingCapsule2>(*this); }

void eBoundingCapsule2::GetBox2(eBoundingBox2& out) const
{
    out.min = segment.start;
    out.max = segment.start;
    Box2::AddPoint(out, segment.end);
    // The radius is added after both ends are in the box; added earlier, the second end could be
    // left without its margin.
    out.min -= Vector2(radius, radius);
    out.max += Vector2(radius, radius);
}

void eBoundingCapsule2::GetCircle(eBoundingCircle2& out) const { out.SetFromCapsule(*this); }

bool eBoundingCapsule2::ContainsPoint2(const Vector2& p) const
{
    return segment.DistanceSquared(p) <= radius * radius;
}

void eBoundingCapsule2::SetCenter2(const Vector2& p)
{
    // The centre is the middle of the segment, so the shift keeps length, direction and radius.
    segment.Translate(p - (segment.start + segment.end) * 0.5f);
}

// ---- oriented rectangle ----

std::unique_ptr<eBoundingObject> eBoundingObb2::Clone() const { return std::make_unique<eBoundingObb2>(*this); }

void eBoundingObb2::GetCorners(Vector2 out[4]) const
{
    const Vector2 l = axis * halfLength, w = Side() * halfWidth;
    out[0] = center + l + w;
    out[1] = center + l - w;
    out[2] = center - l - w;
    out[3] = center - l + w;
}

void eBoundingObb2::GetBox2(eBoundingBox2& out) const
{
    Vector2 corners[4];
    GetCorners(corners);
    // Starting from the centre is harmless because it lies within the corners.
    out.min = center;
    out.max = center;
    for (const Vector2& c : corners)
        Box2::AddPoint(out, c);
}

void eBoundingObb2::GetCircle(eBoundingCircle2& out) const { out.SetFromObb(*this); }

bool eBoundingObb2::ContainsPoint2(const Vector2& p) const
{
    const Vector2 d = p - center;
    return std::fabs(Vector2::Dot(d, axis)) <= halfLength && std::fabs(Vector2::Dot(d, Side())) <= halfWidth;
}

// Clamps the point to the rectangle in its own axes and measures what is left over. With half
// sizes 5 and 2, a point at 8 along and 6 across leaves 3 and 4, so the result is 25. Compare it
// with a squared range.
float eBoundingObb2::DistanceSquared(const Vector2& p) const
{
    const Vector2 d = p - center;
    const float t = Vector2::Dot(d, axis), n = Vector2::Dot(d, Side());
    const float ct = ClampF(t, -halfLength, halfLength), cn = ClampF(n, -halfWidth, halfWidth);
    return (t - ct) * (t - ct) + (n - cn) * (n - cn);
}

// ---- polygon ----

eBoundingPolygon2::eBoundingPolygon2(const std::vector<Vector2>& corners, const Vector2& reference, float r)
    : radius(r)
{
    // Same outline without the corners the walk cannot settle on.
    std::vector<Vector2> prepared = corners;
    // Only degenerate corners are removed here. Concave or clockwise lists are not rejected, so a
    // caller with unchecked corners should run ClassifyCorners first.
    DropDegenerateCorners(prepared);
    polygon.Build(prepared, reference);
}

std::unique_ptr<eBoundingObject> eBoundingPolygon2::Clone() const { return std::make_unique<eBoundingPolygon2>(*this); }

void eBoundingPolygon2::GetBox2(eBoundingBox2& out) const
{
    // The box starts at the reference point, so it includes that point even when it lies outside
    // the outline.
    out.min = polygon.reference;
    out.max = polygon.reference;
    for (const ePolygonEdge& e : polygon.edges)
        Box2::AddPoint(out, e.start);
    out.min -= Vector2(radius, radius);
    out.max += Vector2(radius, radius);
}

void eBoundingPolygon2::GetCircle(eBoundingCircle2& out) const { out.SetFromPolygon(*this); }

bool eBoundingPolygon2::ContainsPoint2(const Vector2& p) const
{
    return ePolygon2::DistanceToPoint(polygon, p) <= radius;
}

void eBoundingPolygon2::RandomInnerPoint(Vector2& out) const
{
    // With no corners, out keeps the centre set by the failed attempt, and the division by the
    // count below is never reached.
    if (TryRandomInnerPoint(out) || polygon.count == 0)
        return;
    // The reference point may lie outside; the mean of the corners of a
    // convex polygon never does.
    Vector2 sum;
    for (const ePolygonEdge& e : polygon.edges)
        sum += e.start;
    out = sum * (1.0f / float(polygon.count));
}

float eBoundingPolygon2::Area() const
{
    if (polygon.count < 2)
        return 0.0f;
    float sum = 0.0f;
    // Fans triangles out from the reference point. The areas are unsigned, so the sum equals the
    // outline's area only for a reference inside or on it; the sweep radius is not counted.
    for (const ePolygonEdge& e : polygon.edges)
        sum += Heron(polygon.reference, e.start, e.end);
    return sum;
}

namespace {

enum class eTurn { Left, Right, Straight, Back, Repeated };

// How the corner list turns at b, coming from a and going on to c. A corner
// counts as a turn only when it lies off the line through its neighbours by
// more than the rounding of its coordinates: corners written on one straight
// side, far from the origin, are never exact.
eTurn CornerTurn(const Vector2& a, const Vector2& b, const Vector2& c)
{
    const double reach = std::fmax(std::fmax(std::fmax(std::fabs(a.x), std::fabs(a.y)),
                                             std::fmax(std::fabs(b.x), std::fabs(b.y))),
                                   std::fmax(std::fabs(c.x), std::fabs(c.y)));
    const double tolerance = eBoundingPolygon2::StraightTolerance(reach);
    const double abx = double(b.x) - a.x, aby = double(b.y) - a.y;
    const double bcx = double(c.x) - b.x, bcy = double(c.y) - b.y;
    // Closer than the walk's own limit for a side's direction counts as repeated.
    if (abx * abx + aby * aby <= std::fmax(tolerance * tolerance, 0.00001))
        return eTurn::Repeated;
    const double acx = double(c.x) - a.x, acy = double(c.y) - a.y;
    // This cross product equals b's distance from the line a-c times the length of a-c, hence the
    // tolerance scaled by span. For (0,0), (5,0.0005), (10,0) it is -0.005 against a limit of
    // 0.0101, so the corner is Straight.
    const double turn = abx * acy - aby * acx;
    const double span = std::sqrt(acx * acx + acy * acy);
    if (turn > tolerance * span)
        return eTurn::Left;
    if (turn < -tolerance * span)
        return eTurn::Right;
    // No sideways turn remains, so the sign of the dot product tells going on from doubling back.
    // If c equals a, the outline returns on itself and the result is Back.
    return abx * bcx + aby * bcy > 0.0 ? eTurn::Straight : eTurn::Back;
}

} // namespace

eBoundingPolygon2::eCornerOrder eBoundingPolygon2::ClassifyCorners(const std::vector<Vector2>& corners)
{
    const size_t n = corners.size();
    // Too few corners to turn at, so the answer is the order the walks accept.
    if (n < 3)
        return eCornerOrder::CounterClockwise;
    bool left = false, right = false;
    double twiceArea = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vector2& a = corners[i];
        const Vector2& b = corners[(i + 1) % n];
        const Vector2& c = corners[(i + 2) % n];
        switch (CornerTurn(a, b, c)) {
        case eTurn::Left: left = true; break;
        case eTurn::Right: right = true; break;
        // Running back along the last side folds the outline onto itself.
        case eTurn::Back: return eCornerOrder::Concave;
        case eTurn::Straight:
        case eTurn::Repeated: break;
        }
        // Shoelace sum, positive for counter-clockwise. The square (0,0), (4,0), (4,4), (0,4) adds
        // up to 32, twice its area of 16.
        twiceArea += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (left && right)
        return eCornerOrder::Concave;
    // Turning one way is not enough: a star winds twice around its centre.
    double winding = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vector2 d0 = corners[(i + 1) % n] - corners[i];
        const Vector2 d1 = corners[(i + 2) % n] - corners[(i + 1) % n];
        // Adds the signed turning angle at each corner. A simple convex outline totals one full
        // turn and a five-pointed star two, so the limit of one and a half separates them.
        winding += std::atan2(double(Vector2::Cross(d0, d1)), double(Vector2::Dot(d0, d1)));
    }
    if (std::fabs(winding) > 1.5 * 6.283185307179586)
        return eCornerOrder::Concave;
    return twiceArea < 0.0 ? eCornerOrder::Clockwise : eCornerOrder::CounterClockwise;
}

size_t eBoundingPolygon2::DropDegenerateCorners(std::vector<Vector2>& corners)
{
    const size_t before = corners.size();
    bool changed = true;
    // Removing a corner gives its neighbours new partners, which can make them degenerate in turn,
    // so passes repeat until one removes nothing.
    while (changed && corners.size() >= 3) {
        changed = false;
        for (size_t i = 0; i < corners.size() && corners.size() >= 3;) {
            const size_t n = corners.size();
            const eTurn turn = CornerTurn(corners[(i + n - 1) % n], corners[i], corners[(i + 1) % n]);
            if (turn == eTurn::Repeated || turn == eTurn::Straight) {
                // The index stays put because the next corner has moved into this slot. Of an
                // exact pair, the first reads as Back and stays while the second reads as Repeated
                // and goes, so one copy survives.
                corners.erase(corners.begin() + std::ptrdiff_t(i));
                changed = true;
            } else {
                ++i;
            }
        }
    }
    // Two corners left: a repeated pair still makes a zero-length side.
    if (corners.size() == 2 && CornerTurn(corners[0], corners[1], corners[0]) == eTurn::Repeated)
        corners.pop_back();
    return before - corners.size();
}

// ---- area reference ----

void eAreaRef::Set(const eBoundingArea& area)
{
    // Keeps a pointer to the capsule or rectangle but a copy of the circle. The area must outlive
    // this record, and after it moves the circle is stale until Set runs again. Boxes and polygons
    // leave both pointers null and are treated as their circle.
    const int type = area.GetType();
    capsule = type == BoundingType::Capsule2 ? static_cast<const eBoundingCapsule2*>(&area) : nullptr;
    obb = type == BoundingType::Obb2 ? static_cast<const eBoundingObb2*>(&area) : nullptr;
    area.GetCircle(circle);
}

Vector2 eAreaRef::NearestAxisPoint(const Vector2& p) const
{
    if (capsule) {
        const Segment2& s = capsule->segment;
        const float t = ClampF(Vector2::Dot(p - s.start, s.direction), 0.0f, s.length);
        return s.PointAt(t);
    }
    if (obb) {
        const Vector2 d = p - obb->center;
        float t = Vector2::Dot(d, obb->axis), n = Vector2::Dot(d, obb->Side());
        const float L = obb->halfLength, W = obb->halfWidth;
        // The spine runs along the longer side and stops short of each end by the shorter half
        // size. With L = 5 and W = 2 it spans -3 to 3, so a point at 4 along maps to 3; a square
        // shrinks to its centre.
        if (W <= L) {
            t = ClampF(t, -(L - W), L - W);
            n = 0.0f;
        } else {
            n = ClampF(n, -(W - L), W - L);
            t = 0.0f;
        }
        return obb->center + obb->axis * t + obb->Side() * n;
    }
    return circle.center;
}

// q must not be the same variable as p: outside a rectangle q is written before the distance to p
// is measured.
float eAreaRef::SignedDistance(const Vector2& p, Vector2& q) const
{
    if (capsule) {
        const Segment2& s = capsule->segment;
        const float r = capsule->radius;
        const float t = Vector2::Dot(p - s.start, s.direction);
        // Beyond either end the nearest boundary is the round cap about that end point; between
        // the ends it is the straight side p lies on.
        if (t < 0.0f || t > s.length) {
            const Vector2& e = t < 0.0f ? s.start : s.end;
            Vector2 toward;
            const float len = Vector2::NormalizeFrom(toward, p - e, r);
            q = e + toward;
            return len - r;
        }
        const Vector2 side = Vector2::Perpendicular(s.direction);
        const float k = Vector2::Dot(p - s.start, side);
        q = s.start + s.direction * t + side * (k <= 0.0f ? -r : r);
        return std::fabs(k) - r;
    }
    if (obb) {
        const Vector2 a = obb->axis, sd = obb->Side();
        const Vector2 d = p - obb->center;
        float t = Vector2::Dot(d, a), n = Vector2::Dot(d, sd);
        const float L = obb->halfLength, W = obb->halfWidth;
        if (std::fabs(t) <= L && std::fabs(n) <= W) {
            float result;
            // Inside, the closer side wins and only that coordinate snaps outward. With L = 5, W =
            // 2 and p at (1, 1.5) the gaps are 4 and 0.5, so q goes to (1, 2) and the result is
            // -0.5. A tie goes to the end along the axis.
            if (std::fabs(std::fabs(n) - W) < std::fabs(std::fabs(t) - L)) {
                result = -std::fabs(std::fabs(n) - W);
                n = n < 0.0f ? -W : W;
            } else {
                result = -std::fabs(std::fabs(t) - L);
                t = t < 0.0f ? -L : L;
            }
            q = obb->center + a * t + sd * n;
            return result;
        }
        t = ClampF(t, -L, L);
        n = ClampF(n, -W, W);
        q = obb->center + a * t + sd * n;
        return Vector2::Distance(p, q);
    }
    Vector2 toward;
    const float len = Vector2::NormalizeFrom(toward, p - circle.center, circle.radius);
    // At the centre the fallback direction is unscaled; keep q on the rim.
    if (len == 0.0f)
        toward = Vector2(circle.radius, 0.0f);
    q = circle.center + toward;
    return len - circle.radius;
}
