#include "geometry/eDistance3.h"

#include "geometry/eGeometry2.h"

#include <cmath>
#include <utility>

namespace {
// With s already on the first segment [0, a], puts t on the second [0, b] and,
// when t had to be clamped, moves s to the point nearest that end. Returns
// whether t was inside without clamping.
bool ClampSecondParam(float a, float b, float c, float d, float e, float& s, float& t)
{
    t = c * s - e;
    if (t < 0.0f) {
        t = 0.0f;
        s = d;
        Geometry::Clamp(s, 0.0f, a);
        return false;
    }
    if (t > b) {
        t = b;
        s = d + c * b;
        Geometry::Clamp(s, 0.0f, a);
        return false;
    }
    return true;
}
} // namespace

float SegmentDistanceSquared2(const Segment2& A, const Segment2& B)
{
    float s, t;
    if (Geometry::ClosestSegmentParams(Geometry::eSegmentPair(A.start, A.direction, A.length, B.start, B.direction,
                                                              B.length),
                                       s, t))
        return 0.0f; // non-parallel lines meeting inside both segments
    const Vector2 r = (B.start - A.start) + B.direction * t - A.direction * s;
    return r.LengthSq();
}

Distance3& Distance3::Shared()
{
    static Distance3 shared;
    return shared;
}

void Distance3::ClampSegmentParams(float a, float b, float c, float d, float e, float& s, float& t)
{
    const float det = 1.0f - c * c;
    if (det == 0.0f)
        s = 0.0f;
    else {
        s = (d - c * e) / det;
        Geometry::Clamp(s, 0.0f, a);
    }
    ClampSecondParam(a, b, c, d, e, s, t);
}

float Distance3::PointPoint(const Vector3& p, const Vector3& q)
{
    first = {0.0f, 0.0f, p};
    second = {0.0f, 0.0f, q};
    difference = q - p;
    squaredDistance = difference.LengthSq();
    return squaredDistance;
}

float Distance3::SegmentPoint(const Segment3& S, const Vector3& p)
{
    float t = Vector3::Dot(p - S.start, S.direction);
    Vector3 q;
    if (t < 0.0f) {
        t = 0.0f;
        q = S.start;
    } else if (t > S.length) {
        t = S.length;
        q = S.end;
    } else
        q = S.PointAt(t);
    first = {t, 0.0f, q};
    second = {0.0f, 0.0f, p};
    difference = p - q;
    squaredDistance = difference.LengthSq();
    return squaredDistance;
}

float Distance3::SegmentSegment(const Segment3& A, const Segment3& B)
{
    float s, t;
    Geometry::ClosestSegmentParams(Geometry::eSegmentPair(A.start, A.direction, A.length, B.start, B.direction,
                                                          B.length),
                                   s, t);
    first = {s, 0.0f, A.PointAt(s)};
    second = {t, 0.0f, B.PointAt(t)};
    difference = second.point - first.point;
    squaredDistance = difference.LengthSq();
    return squaredDistance;
}

float Distance3::RectanglePoint(const Rectangle3& R, const Vector3& p)
{
    const Vector3 local = R.ToLocal(p);
    float x = local.x, y = local.y;
    Geometry::Clamp(x, 0.0f, R.length0);
    Geometry::Clamp(y, 0.0f, R.length1);
    first = {x, y, R.PointAt(x, y)};
    second = {0.0f, 0.0f, p};
    difference = p - first.point;
    squaredDistance = difference.LengthSq();
    return squaredDistance;
}

namespace {

// A rectangle edge in frame coordinates: start corner, unit direction and
// length; its outside lies on the right of the direction.
struct eRectEdge
{
    Vector2 start, direction;
    float length;
};

// Left, right, top, bottom: the order in which edges are examined.
void RectangleEdges(float l0, float l1, eRectEdge out[4])
{
    out[0] = {{0.0f, l1}, {0.0f, -1.0f}, l1};
    out[1] = {{l0, 0.0f}, {0.0f, 1.0f}, l1};
    out[2] = {{l0, l1}, {-1.0f, 0.0f}, l0};
    out[3] = {{0.0f, 0.0f}, {1.0f, 0.0f}, l0};
}

} // namespace

float Distance3::RectangleSegment(const Rectangle3& R, const Segment3& S)
{
    // Exact over every candidate: the shadow of a 3-D segment can cross an
    // edge while the segment passes far above the rectangle, so the first
    // edge whose line the segment reaches is not always the nearest feature.
    const Segment3 local(R.ToLocal(S.start), R.ToLocal(S.end));
    const float l0 = R.length0, l1 = R.length1;
    auto inside = [&](const Vector2& p) { return p.x >= 0.0f && p.x <= l0 && p.y >= 0.0f && p.y <= l1; };
    const float z0 = local.start.z, z1 = local.end.z;

    float best = 1e38f;
    float bestT = 0.0f;
    Vector2 bestFrame;
    bool onFace = false;
    auto offerFace = [&](float d2, float t, const Vector2& frame) {
        if (d2 < best) {
            best = d2;
            bestT = t;
            bestFrame = frame;
            onFace = true;
        }
    };
    if (z0 * z1 < 0.0f) {
        const float t = -z0 / local.direction.z;
        const Vector2 crossing = local.PointAt(t).XY();
        if (inside(crossing))
            offerFace(0.0f, t, crossing);
    }
    if (inside(local.start.XY()))
        offerFace(z0 * z0, 0.0f, local.start.XY());
    if (inside(local.end.XY()))
        offerFace(z1 * z1, local.length, local.end.XY());

    eRectEdge edges[4];
    RectangleEdges(l0, l1, edges);
    for (const eRectEdge& e : edges) {
        const Vector3 C(e.start.x, e.start.y, 0.0f), u(e.direction.x, e.direction.y, 0.0f);
        const Vector3 w = local.start - C;
        float s, t;
        ClampSegmentParams(e.length, local.length, Vector3::Dot(u, local.direction), Vector3::Dot(w, u),
                           Vector3::Dot(w, local.direction), s, t);
        const float d2 = Vector3::DistanceSq(C + u * s, local.PointAt(t));
        if (d2 < best) {
            best = d2;
            bestT = t;
            bestFrame = e.start + e.direction * s;
            onFace = false;
        }
    }
    first = {bestFrame.x, bestFrame.y, R.PointAt(bestFrame.x, bestFrame.y)};
    second = {bestT, 0.0f, S.PointAt(bestT)};
    if (onFace) {
        // The distance runs along the normal; the point difference may vanish.
        difference = z0 + z1 > 0.0f ? R.axes.Z : -R.axes.Z;
        squaredDistance = best;
    } else {
        difference = second.point - first.point;
        squaredDistance = difference.LengthSq();
    }
    return squaredDistance;
}

namespace {

Segment3 RectangleEdge(const Rectangle3& r, int i, Vector2& startFrame, Vector2& direction)
{
    const Vector2 corners[4] = {{0.0f, 0.0f}, {r.length0, 0.0f}, {r.length0, r.length1}, {0.0f, r.length1}};
    const Vector2& a = corners[i];
    const Vector2& b = corners[(i + 1) % 4];
    startFrame = a;
    Vector2::NormalizeFrom(direction, b - a, 1.0f);
    return Segment3(r.PointAt(a.x, a.y), r.PointAt(b.x, b.y));
}

} // namespace

float Distance3::RectangleRectangle(const Rectangle3& A, const Rectangle3& B)
{
    // Two rectangles meet or come closest with a point on an edge of one of
    // them, so the exact distance is the least of the eight edge-rectangle
    // distances; the first edge pair whose lines reach beyond each other is
    // not always the nearest one.
    Distance3 q;
    float best = 1e38f;
    squaredDistance = 0.0f;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 4; ++i) {
            const Rectangle3& own = side == 0 ? A : B;   // the edge's rectangle
            const Rectangle3& other = side == 0 ? B : A; // the one it is measured against
            Vector2 startFrame, direction;
            const Segment3 edge = RectangleEdge(own, i, startFrame, direction);
            const float d2 = q.RectangleSegment(other, edge);
            if (!(d2 < best))
                continue;
            best = d2;
            const Vector2 edgeFrame = startFrame + direction * q.second.u;
            const eSide onOwn{edgeFrame.x, edgeFrame.y, q.second.point};
            const eSide onOther{q.first.u, q.first.v, q.first.point};
            // q's difference runs from the other rectangle to the edge.
            if (side == 0) {
                first = onOwn;
                second = onOther;
                difference = -q.difference;
            } else {
                first = onOther;
                second = onOwn;
                difference = q.difference;
            }
            squaredDistance = d2;
        }
    return squaredDistance;
}

void Distance3::Swap()
{
    std::swap(first, second);
    difference = -difference;
}
