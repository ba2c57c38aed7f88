// Convex polygons in the map plane in their prepared form, and the
// closest-feature walk over them. Each edge record carries the three lines
// (start, end, edge) that bound its region; the walk moves from feature to
// feature (vertex or edge) until each lies in the other's region, which gives
// the distance and the closest points, or until it finds an overlap. Corners
// are expected counter-clockwise so that the edge lines face outwards.
// No allocation during a walk; main thread only (the callers share scratch).
#pragma once

#include "core/eVector.h"

#include <vector>

// a*x + b*y + c with a unit normal (a, b): the value is a signed distance.
struct Line2
{
    float a = 0.0f, b = 0.0f, c = 0.0f;

    constexpr float Value(const Vector2& p) const { return a * p.x + b * p.y + c; }
    constexpr Vector2 Normal() const { return {a, b}; }
    constexpr Line2 Negated() const { return {-a, -b, -c}; }
};

struct ePolygonEdge
{
    Vector2 start, end;
    Vector2 direction; // end - start, not normalised
    Line2 startLine;   // positive ahead of the start corner
    Line2 endLine;     // positive before the end corner
    Line2 edgeLine;    // positive on the right, the outside of a CCW polygon

    Vector2 UnitDirection() const { return startLine.Normal(); }
    void Translate(const Vector2& offset);
};

struct ePolygonEdges
{
    std::vector<ePolygonEdge> edges;
    Vector2 reference;
    int count = 0;

    ePolygonEdges() = default;
    // From a segment: two corners, edges a->b and b->a (the core of a capsule).
    ePolygonEdges(const Vector2& a, const Vector2& b);
    // From four corners, reordered so that the edges run counter-clockwise.
    ePolygonEdges(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4);

    // The same two forms in place, keeping the edge storage (no allocation once grown).
    void SetSegment(const Vector2& a, const Vector2& b);
    void SetQuad(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4);

    void Build(const std::vector<Vector2>& corners, const Vector2& referencePoint);
    void Build(const Vector2* corners, int cornerCount, const Vector2& referencePoint);
    void Translate(const Vector2& offset);
    // Removes the sides too short for a direction (squared length not above
    // 0.00001), whose fallback lines would mislead the walk: a flat rectangle
    // becomes its spine, a point-sized one its corner. In place, no allocation.
    void DropDegenerateEdges();
    const Vector2& Corner(int i) const { return edges[i].start; }

    static ePolygonEdge MakeEdge(const Vector2& start, const Vector2& end);
};

struct ePolygonFeature
{
    enum : int { Vertex = 1, Edge = 2 };

    const ePolygonEdges* polygon = nullptr;
    int type = Vertex;
    int index = 0, next = 0, previous = 0;

    void Set(int featureType, int featureIndex);
};

namespace ePolygon2 {

// A cut outline checked for the clipper, which takes a convex
// counter-clockwise polygon: Fine as it is, TurnedRound (a clockwise one,
// reversed into turned), or Refused (concave, touching or crossing itself,
// or going round more than once). Fewer than three corners are Fine.
enum class eCutOutline { Fine, TurnedRound, Refused };
eCutOutline PrepareCutOutline(const ePolygonEdges& polygon, ePolygonEdges& turned);

// Signed distance from the point to the polygon: positive outside, negative
// inside (the depth below the nearest side). polygonPoint receives the
// nearest point of the polygon, pointOut the point itself.
float DistanceToPoint(const ePolygonEdges& polygon, const Vector2& p, Vector2& polygonPoint, Vector2& pointOut);
float DistanceToPoint(const ePolygonEdges& polygon, const Vector2& p);
// Separation of two polygons; 0 or negative when they touch or overlap.
float DistanceToPolygon(const ePolygonEdges& a, const ePolygonEdges& b, Vector2& pointA, Vector2& pointB);
float DistanceToPolygon(const ePolygonEdges& a, const ePolygonEdges& b);

} // namespace ePolygon2

// p1 + s*d1 = p2 + t*d2; false and zero parameters for parallel lines.
bool IntersectLines2(const Vector2& p1, const Vector2& d1, const Vector2& p2, const Vector2& d2, float& s, float& t);
