// Leaf operations of the map-plane geometry: point in triangle, the signed
// polygon distance, segment against edge and box, and a clamp. Pure
// functions of their arguments, callable from any thread.
#pragma once

#include "geometry/eSegment.h"

struct ePolygonEdges;

namespace Geometry {

// Raises value to low when low exceeds it, else lowers it to high.
inline void Clamp(float& value, float low, float high)
{
    if (low > value)
        value = low;
    else if (high < value)
        value = high;
}

// x and y only; true for points inside a triangle whose corners run
// clockwise (false as soon as the point lies left of an edge by 0.0001).
bool PointInTriangle2(const Vector3 triangle[3], const Vector3& point);

// Signed distance from a point to a polygon, negative inside.
float PolygonDistance2(const ePolygonEdges& polygon, const Vector2& point);

// With one end of the segment beyond the line of an edge (its outside is on
// the right of the edge direction): whether the part beyond lies nearest to
// that edge, so the edge holds the closest point.
bool SegmentCrossesEdge2(const Segment2& segment, const Vector2& edgeStart, const Vector2& edgeDirection,
                         float edgeLength);

// Two segments P + s*u (s in 0..firstLength) and Q + t*v (t in 0..secondLength)
// by their dot products with w = Q - P, in double: the closest points divide
// by the squared sine of the angle between them, which float loses for nearly
// parallel segments.
struct eSegmentPair
{
    double firstLength, secondLength;
    double uu, uv, vv, uw, vw;
    double sine2; // |u x v|^2, from the cross product rather than 1 - (u.v)^2

    eSegmentPair(const Vector2& P, const Vector2& u, float firstLength, const Vector2& Q, const Vector2& v,
                 float secondLength);
    eSegmentPair(const Vector3& P, const Vector3& u, float firstLength, const Vector3& Q, const Vector3& v,
                 float secondLength);
};

// Parameters s, t of the closest points of the pair: the lines' solution
// clamped to the first segment, then to the second (moving s to the point
// nearest the clamped end). Segments whose lines drift apart by less than
// 0.00001 along the longer one count as parallel; their closest points lie
// at an end of one of them, so the four ends are tried (the first wins ties,
// s = 0). True when the lines meet inside both segments without clamping.
bool ClosestSegmentParams(const eSegmentPair& pair, float& s, float& t);

// Closest parameters of edge C + s*u (s in 0..edgeLength, u unit) and segment
// P + t*v, as ClosestSegmentParams.
void ClosestEdgeSegment2(const Vector2& C, const Vector2& u, float edgeLength, const Segment2& segment, float& s,
                         float& t);

// Squared distance between a segment and the box (minX, minY, maxX, maxY); 0 when they meet.
float BoxSegmentDistanceSquared2(float minX, float minY, float maxX, float maxY, const Segment2& segment);

} // namespace Geometry
