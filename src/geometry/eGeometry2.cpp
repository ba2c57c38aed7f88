/*
 * Reduces segment distances to one solver that works on dot products of the two directions and the
 * offset between the starts. The box query picks the edge that faces the segment, using the
 * crossing test when just one end lies beyond that edge's line, and then passes edge and segment
 * to the solver. Nothing is kept between calls.
 */
#include "geometry/eGeometry2.h"

#include "geometry/ePolygon2.h"

#include <cmath>

namespace Geometry {

bool PointInTriangle2(const Vector3 triangle[3], const Vector3& point)
{
    for (int i = 0; i < 3; ++i) {
        const Vector3& a = triangle[i];
        const Vector3& b = triangle[(i + 1) % 3];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float wx = point.x - a.x, wy = point.y - a.y;
        // Positive means left of the edge. The value is the distance from the edge line times the
        // edge length, so the slack shrinks on long edges: at length 100 it is 0.000001.
        if (ex * wy - ey * wx > 0.0001f)
            return false;
    }
    return true;
}

float PolygonDistance2(const ePolygonEdges& polygon, const Vector2& point)
{
    return ePolygon2::DistanceToPoint(polygon, point);
}

bool SegmentCrossesEdge2(const Segment2& segment, const Vector2& edgeStart, const Vector2& edgeDirection,
                         float edgeLength)
{
    const Vector2 outward = Vector2::Perpendicular(edgeDirection);
    const Vector2 d = segment.end - segment.start;
    const float across = Vector2::Dot(d, outward);
    if (std::fabs(across) < 0.00001f)
        return false;
    // Parameters in the segment's own length units.
    const float len = segment.length > 0.0f ? segment.length : 1.0f;
    const Vector2 dir = segment.length > 0.0f ? d * (1.0f / len) : d;
    // The point where the segment crosses the edge line is clamped onto the edge and projected
    // back onto the segment. If that moves it further outside, the edge is nearest. For the edge
    // from (0, 0) to (10, 0) and a segment from (16, 4) to (6, -6), the crossing (12, 0) clamps to
    // (10, 0), and l = 5.66 becomes 7.07: true. A crossing on the edge itself does not move, which
    // gives false.
    const float h0 = Vector2::Dot(segment.start - edgeStart, outward);
    const float dn = Vector2::Dot(dir, outward);
    float l = -h0 / dn;
    Clamp(l, 0.0f, len);
    const Vector2 crossing = segment.start + dir * l;
    float s = Vector2::Dot(crossing - edgeStart, edgeDirection);
    Clamp(s, 0.0f, edgeLength);
    const Vector2 edgePoint = edgeStart + edgeDirection * s;
    float nearest = Vector2::Dot(edgePoint - segment.start, dir);
    Clamp(nearest, 0.0f, len);
    if (dn > 0.0f) // heading out of the box across the line
        return nearest > l + 0.00001f;
    return nearest < l - 0.00001f;
}

eSegmentPair::eSegmentPair(const Vector2& P, const Vector2& u, float la, const Vector2& Q, const Vector2& v,
                           float lb)
    : firstLength(la), secondLength(lb)
{
    const double ux = u.x, uy = u.y, vx = v.x, vy = v.y;
    // Widened before subtracting, so large coordinates close to each other lose no digits in the
    // difference.
    const double wx = double(Q.x) - P.x, wy = double(Q.y) - P.y;
    uu = ux * ux + uy * uy;
    uv = ux * vx + uy * vy;
    vv = vx * vx + vy * vy;
    uw = ux * wx + uy * wy;
    vw = vx * wx + vy * wy;
    const double cross = ux * vy - uy * vx;
    sine2 = cross * cross;
}

eSegmentPair::eSegmentPair(const Vector3& P, const Vector3& u, float la, const Vector3& Q, const Vector3& v,
                           float lb)
    : firstLength(la), secondLength(lb)
{
    const double ux = u.x, uy = u.y, uz = u.z, vx = v.x, vy = v.y, vz = v.z;
    const double wx = double(Q.x) - P.x, wy = double(Q.y) - P.y, wz = double(Q.z) - P.z;
    uu = ux * ux + uy * uy + uz * uz;
    uv = ux * vx + uy * vy + uz * vz;
    vv = vx * vx + vy * vy + vz * vz;
    uw = ux * wx + uy * wy + uz * wz;
    vw = vx * wx + vy * wy + vz * wz;
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    sine2 = cx * cx + cy * cy + cz * cz;
}

namespace {

double ClampD(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

bool ClosestSegmentParams(const eSegmentPair& k, float& sOut, float& tOut)
{
    const double la = k.firstLength, lb = k.secondLength;
    const double longest = std::fmax(la, lb);
    double s, t;
    // Compares squared drift with 0.00001 squared: a sine of 0.000001 counts as parallel at length
    // 1 but not at length 100.
    if (k.sine2 * longest * longest > 1e-10) {
        // Both lines are perpendicular to the connection at the closest points; solving those two
        // equations has uu * vv - uv^2 as determinant, which equals sine2.
        const double free = (k.uw * k.vv - k.uv * k.vw) / k.sine2;
        const bool inside = free >= 0.0 && free <= la;
        s = ClampD(free, 0.0, la);
        // Uses the clamped s, so t is the best answer to the point really chosen on the first
        // segment.
        t = (k.uv * s - k.vw) / k.vv;
        bool clamped = false;
        if (t < 0.0) {
            t = 0.0;
            // With t pinned to an end, the earlier s is no longer nearest and is projected anew
            // from that end.
            s = ClampD(k.uw / k.uu, 0.0, la);
            clamped = true;
        } else if (t > lb) {
            t = lb;
            s = ClampD((k.uw + k.uv * lb) / k.uu, 0.0, la);
            clamped = true;
        }
        sOut = float(s);
        tOut = float(t);
        // In the plane this means the segments meet. In space the lines may still pass each other
        // at a distance, so a caller there must measure it.
        return inside && !clamped;
    }
    // |P + s*u - Q - t*v|^2 less the constant |w|^2.
    auto measure = [&](double cs, double ct) {
        // May be negative without the constant; good for comparing candidates, not as a distance.
        return k.uu * cs * cs + k.vv * ct * ct - 2.0 * k.uv * cs * ct - 2.0 * k.uw * cs + 2.0 * k.vw * ct;
    };
    const double ends[4][2] = {
        {0.0, ClampD(-k.vw / k.vv, 0.0, lb)},
        {la, ClampD((k.uv * la - k.vw) / k.vv, 0.0, lb)},
        {ClampD(k.uw / k.uu, 0.0, la), 0.0},
        {ClampD((k.uw + k.uv * lb) / k.uu, 0.0, la), lb},
    };
    s = ends[0][0];
    t = ends[0][1];
    double best = measure(s, t);
    for (int i = 1; i < 4; ++i) {
        const double m = measure(ends[i][0], ends[i][1]);
        if (m < best) {
            best = m;
            s = ends[i][0];
            t = ends[i][1];
        }
    }
    sOut = float(s);
    tOut = float(t);
    return false;
}

void ClosestEdgeSegment2(const Vector2& C, const Vector2& u, float edgeLength, const Segment2& segment, float& s,
                         float& t)
{
    ClosestSegmentParams(eSegmentPair(C, u, edgeLength, segment.start, segment.direction, segment.length), s, t);
}

float BoxSegmentDistanceSquared2(float minX, float minY, float maxX, float maxY, const Segment2& segment)
{
    const Vector2& a = segment.start;
    const Vector2& b = segment.end;
    // How far each end lies beyond each edge line (positive: outside).
    struct Edge
    {
        Vector2 corner, direction;
        float length, beyondA, beyondB;
    };
    const float w = maxX - minX, h = maxY - minY;
    // Directions are chosen so that the outside lies on the right, as the crossing test requires.
    const Edge edges[4] = {
        {{minX, maxY}, {0.0f, -1.0f}, h, minX - a.x, minX - b.x},
        {{maxX, minY}, {0.0f, 1.0f}, h, a.x - maxX, b.x - maxX},
        {{maxX, maxY}, {-1.0f, 0.0f}, w, a.y - maxY, b.y - maxY},
        {{minX, minY}, {1.0f, 0.0f}, w, minY - a.y, minY - b.y},
    };
    for (const Edge& e : edges) {
        const bool outA = e.beyondA > 0.0f, outB = e.beyondB > 0.0f;
        if (!outA && !outB)
            continue;
        // With both ends beyond the line, every point of the segment has its nearest box point on
        // this edge, so no crossing test is needed. Box 0..10 and a segment from (-3, 2) to (-3,
        // 8) give 9 from the left edge.
        if (!(outA && outB) && !SegmentCrossesEdge2(segment, e.corner, e.direction, e.length))
            continue;
        float s, t;
        ClosestEdgeSegment2(e.corner, e.direction, e.length, segment, s, t);
        const Vector2 d = (e.corner + e.direction * s) - segment.PointAt(t);
        return d.LengthSq();
    }
    // No edge line separates the segment from the box, so they meet.
    return 0.0f;
}

} // namespace Geometry
