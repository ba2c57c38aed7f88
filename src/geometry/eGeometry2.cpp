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

void ClosestEdgeSegment2(const Vector2& C, const Vector2& u, float edgeLength, const Segment2& segment, float& s,
                         float& t)
{
    const Vector2& v = segment.direction;
    const Vector2 w = segment.start - C;
    const float c = Vector2::Dot(u, v), d = Vector2::Dot(u, w), e = Vector2::Dot(v, w);
    const float det = 1.0f - c * c;
    s = std::fabs(det) < 0.00001f ? 0.0f : (d - c * e) / det;
    Clamp(s, 0.0f, edgeLength);
    t = c * s - e;
    if (t < 0.0f || t > segment.length) {
        Clamp(t, 0.0f, segment.length);
        s = d + c * t;
        Clamp(s, 0.0f, edgeLength);
    }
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
        if (!(outA && outB) && !SegmentCrossesEdge2(segment, e.corner, e.direction, e.length))
            continue;
        float s, t;
        ClosestEdgeSegment2(e.corner, e.direction, e.length, segment, s, t);
        const Vector2 d = (e.corner + e.direction * s) - segment.PointAt(t);
        return d.LengthSq();
    }
    return 0.0f;
}

} // namespace Geometry
