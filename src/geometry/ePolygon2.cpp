/*
 * Keeps a polygon as a ring of edges with precomputed lines, and measures signed distances to a
 * point or another polygon by walking over vertices and edges. Each Step function tests the
 * current feature, or pair of features, against the regions around it: it moves one and returns 0,
 * or ends the walk with 1 when the feature is settled, or 2 on contact or overlap. The distance
 * functions repeat these steps within a budget and read the result off the last features. The walk
 * takes a positive edgeLine as outside, which needs convex, counter-clockwise corners: SetQuad
 * orders its own by their first turn, Build takes them as given, and PrepareCutOutline checks an
 * outline and turns it if need be.
 */
#include "geometry/ePolygon2.h"

#include "core/eErrors.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Moving an edge leaves its direction alone, but the constant of each line depends on position, so
// all three lines are worked out again from the moved ends.
void ePolygonEdge::Translate(const Vector2& offset)
{
    start += offset;
    end += offset;
    const Vector2 u = UnitDirection();
    const Vector2 n = Vector2::Perpendicular(u);
    startLine = {u.x, u.y, -Vector2::Dot(u, start)};
    endLine = {-u.x, -u.y, Vector2::Dot(u, end)};
    edgeLine = {n.x, n.y, -Vector2::Dot(n, start)};
}

// startLine is positive past the start, endLine positive short of the end, so a point beside the
// edge has both positive. With a unit direction the values are true distances: for (0,0) to (4,0),
// the point (1,2) gives startLine 1 and endLine 3.
ePolygonEdge ePolygonEdges::MakeEdge(const Vector2& start, const Vector2& end)
{
    ePolygonEdge e;
    e.start = start;
    e.end = end;
    e.direction = end - start;
    Vector2 u;
    Vector2::NormalizeFrom(u, e.direction, 1.0f);
    const Vector2 n = Vector2::Perpendicular(u);
    e.startLine = {u.x, u.y, -Vector2::Dot(u, start)};
    e.endLine = {-u.x, -u.y, Vector2::Dot(u, end)};
    e.edgeLine = {n.x, n.y, -Vector2::Dot(n, start)};
    return e;
}

ePolygonEdges::ePolygonEdges(const Vector2& a, const Vector2& b) { SetSegment(a, b); }

ePolygonEdges::ePolygonEdges(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4)
{
    SetQuad(p1, p2, p3, p4);
}

// The same segment both ways round, so a point off the line has one edge facing it. The two
// edgeLine values are opposite, and the full scan in StepInnerSide carries a walk from the wrong
// edge to the right one.
void ePolygonEdges::SetSegment(const Vector2& a, const Vector2& b)
{
    reference = (a + b) * 0.5f;
    count = 2;
    edges.clear();
    edges.push_back(MakeEdge(a, b));
    edges.push_back(MakeEdge(b, a));
}

void ePolygonEdges::SetQuad(const Vector2& p1, const Vector2& p2, const Vector2& p3, const Vector2& p4)
{
    reference = (p1 + p2 + p3 + p4) * 0.25f;
    count = 4;
    edges.clear();
    // The turn at p2 decides the winding. In the other branch the ring is walked backwards, so
    // corner 0 is then p4, not p1.
    if (Vector2::Cross(p2 - p1, p3 - p1) > 0.0f) {
        edges.push_back(MakeEdge(p1, p2));
        edges.push_back(MakeEdge(p2, p3));
        edges.push_back(MakeEdge(p3, p4));
        edges.push_back(MakeEdge(p4, p1));
    } else {
        edges.push_back(MakeEdge(p4, p3));
        edges.push_back(MakeEdge(p3, p2));
        edges.push_back(MakeEdge(p2, p1));
        edges.push_back(MakeEdge(p1, p4));
    }
}

void ePolygonEdges::Build(const Vector2* corners, int cornerCount, const Vector2& referencePoint)
{
    reference = referencePoint;
    count = cornerCount;
    edges.clear();
    edges.reserve(cornerCount);
    // Edge i starts at corner i and the modulo closes the ring. A single corner gives one edge of
    // zero length, which the distance functions treat as a point.
    for (int i = 0; i < cornerCount; ++i)
        edges.push_back(MakeEdge(corners[i], corners[(i + 1) % cornerCount]));
}

void ePolygonEdges::Build(const std::vector<Vector2>& corners, const Vector2& referencePoint)
{
    Build(corners.data(), int(corners.size()), referencePoint);
}

void ePolygonEdges::Translate(const Vector2& offset)
{
    for (ePolygonEdge& e : edges)
        e.Translate(offset);
    reference += offset;
}

// Removes sides with a squared length up to 0.00001, about 0.003 long. The start of a dropped side
// disappears and the side before it is stretched to the next kept start: with A, B, C, D and a
// tiny B to C, the ring becomes A, C, D.
void ePolygonEdges::DropDegenerateEdges()
{
    // Only starts are moved down, and kept never passes i, so the directions still to be tested
    // are intact.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (edges[i].direction.LengthSq() > 0.00001f)
            edges[kept++].start = edges[i].start;
    if (kept == count)
        return;
    if (kept == 0 && count > 0)
        kept = 1; // every side degenerate: the polygon is its first corner
    edges.resize(size_t(kept));
    count = kept;
    // Ends and lines are stale after the compaction, so each edge is rebuilt from its own start
    // and the next one's. Rebuilding leaves every start as it was, which makes it possible in
    // place.
    for (int i = 0; i < kept; ++i)
        edges[i] = MakeEdge(edges[i].start, edges[(i + 1) % kept].start);
}

namespace ePolygon2 {

// Writes turned only when it returns TurnedRound; on Fine the caller goes on with polygon itself,
// repeats included. The turned outline has the repeats removed and keeps the reference point.
eCutOutline PrepareCutOutline(const ePolygonEdges& polygon, ePolygonEdges& turned)
{
    // The corners without repeats, which have no direction to turn by.
    std::vector<Vector2> corners;
    for (int i = 0; i < polygon.count; ++i) {
        const Vector2& c = polygon.Corner(i);
        if (corners.empty() || Vector2::Distance(corners.back(), c) > 1e-6f)
            corners.push_back(c);
    }
    // The ring closes from last corner to first, so a repeat across that seam has to go as well.
    while (corners.size() > 1 && Vector2::Distance(corners.back(), corners.front()) <= 1e-6f)
        corners.pop_back();
    const size_t n = corners.size();
    if (n < 3)
        return eCutOutline::Fine;
    // Twice the signed area; negative means clockwise.
    double area = 0.0;
    for (size_t i = 0; i < n; ++i)
        area += double(Vector2::Cross(corners[i], corners[(i + 1) % n]));
    const bool clockwise = area < 0.0;
    if (clockwise)
        std::reverse(corners.begin(), corners.end());
    // Convex and once round: every turn to the left (or straight on), the
    // turns adding up to one full turn.
    double turning = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vector2 a = corners[(i + 1) % n] - corners[i];
        const Vector2 b = corners[(i + 2) % n] - corners[(i + 1) % n];
        const float cross = Vector2::Cross(a, b);
        // Dividing by both lengths would give the sine of the turn, so right turns up to about
        // 0.0001 radians pass as rounding noise.
        if (cross < -1e-4f * a.Length() * b.Length())
            return eCutOutline::Refused;
        turning += std::atan2(double(cross), double(Vector2::Dot(a, b)));
    }
    // Left turns alone do not prove a simple outline: a five-pointed star drawn in one stroke
    // turns left at every corner but adds up to two full turns.
    if (std::fabs(turning - 2.0 * 3.14159265358979) > 0.01)
        return eCutOutline::Refused;
    if (!clockwise)
        return eCutOutline::Fine;
    turned.Build(corners, polygon.reference);
    return eCutOutline::TurnedRound;
}

} // namespace ePolygon2

// Needs polygon set and at least one corner, as the indices wrap by its count. Vertex i is the
// start of edge i and the end of edge previous; with four corners, index 0 has next 1 and previous
// 3. Adding n keeps the left operand from going negative.
void ePolygonFeature::Set(int featureType, int featureIndex)
{
    const int n = polygon->count;
    type = featureType;
    index = featureIndex;
    next = (featureIndex + 1) % n;
    previous = (featureIndex + n - 1) % n;
}

// Solves p1 + s*d1 = p2 + t*d2, so s and t count in lengths of d1 and d2. For p1 (0,0), d1 (2,0),
// p2 (1,-1), d2 (0,1): c is -2, s is 0.5 and t is 1, the point (1,0). Lines are unbounded; a
// caller wanting segments checks s and t against 0 to 1.
bool IntersectLines2(const Vector2& p1, const Vector2& d1, const Vector2& p2, const Vector2& d2, float& s, float& t)
{
    const float c = d2.x * d1.y - d1.x * d2.y;
    // c is a cross product of unnormalised directions, so this limit depends on their lengths as
    // well as on the angle.
    if (std::fabs(c) < 0.00001f) {
        s = 0.0f;
        t = 0.0f;
        return false;
    }
    const Vector2 w = p2 - p1;
    s = (w.y * d2.x - w.x * d2.y) / c;
    t = (w.y * d1.x - w.x * d1.y) / c;
    return true;
}

namespace {

const char* const kSource = "ePolygon2";

// The part of an edge still kept, 0 at its start and 1 at its end. A feature of -1 means that end
// is the edge's own corner; otherwise it is the caller's tag for the line that cut there.
struct ClipInterval
{
    float low = 0.0f, high = 1.0f;
    int lowFeature = -1, highFeature = -1;
};

// Cuts away the part of the edge where the line is negative.
int ClipEdge(const ePolygonEdge& e, const Line2& l, int feature, ClipInterval& in)
{
    // Returns 1 when the whole edge is cut away (the interval is then untouched), 2 when this cut
    // empties what earlier ones left, 4 when either end has been cut so far, and 0 when none has.
    // Values -1 and 3 cross at t = 0.25, which becomes the new low. The signs differ in both
    // divisions, so the divisor is not zero.
    const float d0 = l.Value(e.start), d1 = l.Value(e.end);
    if (d0 < 0.0f && d1 < 0.0f)
        return 1;
    if (d0 < 0.0f && d1 >= 0.0f) {
        const float t = d0 / (d0 - d1);
        if (t > in.low) {
            in.low = t;
            in.lowFeature = feature;
            if (in.low > in.high)
                return 2;
        }
    } else if (d0 >= 0.0f && d1 < 0.0f) {
        const float t = d0 / (d0 - d1);
        if (t < in.high) {
            in.high = t;
            in.highFeature = feature;
            if (in.high < in.low)
                return 2;
        }
    }
    return in.lowFeature == -1 && in.highFeature == -1 ? 0 : 4;
}

Vector2 EdgePoint(const ePolygonEdge& e, float t) { return e.start + e.direction * t; }

// Half the rate at which the squared distance to l changes along the edge. Positive means moving
// towards the end leads away from the line, whichever side the point is on.
float DistanceSlope(const ePolygonEdge& e, float t, const Line2& l)
{
    return l.Value(EdgePoint(e, t)) * Vector2::Dot(l.Normal(), e.UnitDirection());
}

const ePolygonEdge& EdgeOf(const ePolygonFeature& f, int i) { return f.polygon->edges[i]; }

// Steps 4 and 5 of the edge-point step: p lies on the inner side of edge e.
int StepInnerSide(ePolygonFeature& f, const Vector2& p, float d)
{
    // The comparison is strict, so two equally near edges cannot hand the walk back and forth.
    if (std::fabs(EdgeOf(f, f.previous).edgeLine.Value(p)) < std::fabs(d)) {
        f.Set(ePolygonFeature::Edge, f.previous);
        return 0;
    }
    if (std::fabs(EdgeOf(f, f.next).edgeLine.Value(p)) < std::fabs(d)) {
        f.Set(ePolygonFeature::Edge, f.next);
        return 0;
    }
    // No neighbour is nearer, so all edges are scanned for the largest signed value. If even that
    // is negative, p is behind every edge and this is the nearest one; otherwise p is outside it
    // and the walk goes on from there.
    int best = 0;
    float bestValue = f.polygon->edges[0].edgeLine.Value(p);
    for (int i = 1; i < f.polygon->count; ++i) {
        const float v = f.polygon->edges[i].edgeLine.Value(p);
        if (v > bestValue) {
            bestValue = v;
            best = i;
        }
    }
    f.Set(ePolygonFeature::Edge, best);
    return bestValue < 0.0f ? 2 : 0;
}

// A vertex owns the points past the end of the edge before it and short of the start of its own.
// Points exactly on a border stay here, and StepEdgePoint keeps them too, so a border cannot cause
// a loop.
int StepVertexPoint(ePolygonFeature& f, const Vector2& p)
{
    if (EdgeOf(f, f.previous).endLine.Value(p) > 0.0f) {
        f.Set(ePolygonFeature::Edge, f.previous);
        return 0;
    }
    if (EdgeOf(f, f.index).startLine.Value(p) > 0.0f) {
        f.Set(ePolygonFeature::Edge, f.index);
        return 0;
    }
    return 1;
}

int StepEdgePoint(ePolygonFeature& f, const Vector2& p)
{
    const ePolygonEdge& e = EdgeOf(f, f.index);
    if (e.startLine.Value(p) < 0.0f) {
        f.Set(ePolygonFeature::Vertex, f.index);
        return 0;
    }
    if (e.endLine.Value(p) < 0.0f) {
        f.Set(ePolygonFeature::Vertex, f.next);
        return 0;
    }
    const float d = e.edgeLine.Value(p);
    if (d >= 0.0f)
        return 1;
    return StepInnerSide(f, p, d);
}

// Settled only when each vertex lies in the other's region; the first test that fails moves one
// feature to the edge it points to.
int StepVertexVertex(ePolygonFeature& a, ePolygonFeature& b)
{
    const Vector2 P = EdgeOf(b, b.index).start;
    const Vector2 Q = EdgeOf(a, a.index).start;
    if (EdgeOf(a, a.previous).endLine.Value(P) > 0.0f) {
        a.Set(ePolygonFeature::Edge, a.previous);
        return 0;
    }
    if (EdgeOf(a, a.index).startLine.Value(P) > 0.0f) {
        a.Set(ePolygonFeature::Edge, a.index);
        return 0;
    }
    if (EdgeOf(b, b.previous).endLine.Value(Q) > 0.0f) {
        b.Set(ePolygonFeature::Edge, b.previous);
        return 0;
    }
    if (EdgeOf(b, b.index).startLine.Value(Q) > 0.0f) {
        b.Set(ePolygonFeature::Edge, b.index);
        return 0;
    }
    return 1;
}

// v: a vertex feature of one polygon, q: an edge feature of the other.
int StepVertexEdge(ePolygonFeature& v, ePolygonFeature& q)
{
    const Vector2 V = EdgeOf(v, v.index).start;
    const ePolygonEdge& e = EdgeOf(q, q.index);
    if (e.startLine.Value(V) < 0.0f) {
        q.Set(ePolygonFeature::Vertex, q.index);
        return 0;
    }
    if (e.endLine.Value(V) < 0.0f) {
        q.Set(ePolygonFeature::Vertex, q.next);
        return 0;
    }
    const ePolygonEdge& before = EdgeOf(v, v.previous);
    const ePolygonEdge& after = EdgeOf(v, v.index);
    ClipInterval in;
    // The lines are negated because the region of a vertex lies where both are not positive. The
    // tags 0 and 1 index the edges array below: the edge before v and the edge starting at v.
    const int r0 = ClipEdge(e, before.endLine.Negated(), 0, in);
    const int r1 = ClipEdge(e, after.startLine.Negated(), 1, in);
    if (r0 == 1) {
        v.Set(ePolygonFeature::Edge, v.previous);
        return 0;
    }
    if (r1 == 1) {
        v.Set(ePolygonFeature::Edge, v.index);
        return 0;
    }
    if (r0 == 4 || r1 == 4) {
        const int edges[2] = {v.previous, v.index};
        if (in.lowFeature == 0 || in.lowFeature == 1) {
            const int which = edges[in.lowFeature];
            // At the low cut, a distance growing into the vertex region means the nearest spot
            // lies back across the cut, beside that edge. At the high cut the same reasoning holds
            // with the sign reversed.
            if (DistanceSlope(e, in.low, EdgeOf(v, which).edgeLine) > 0.0f) {
                v.Set(ePolygonFeature::Edge, which);
                return 0;
            }
        }
        if (in.highFeature == 0 || in.highFeature == 1) {
            const int which = edges[in.highFeature];
            if (DistanceSlope(e, in.high, EdgeOf(v, which).edgeLine) < 0.0f) {
                v.Set(ePolygonFeature::Edge, which);
                return 0;
            }
        }
    }
    const float d = e.edgeLine.Value(V);
    if (d >= 0.0f)
        return 1;
    // V is behind the edge, so only q moves on; v stays as it is.
    return StepInnerSide(q, V, d);
}

// Y's edge clipped against the region of X's edge.
int StepEdgeEdge(ePolygonFeature& x, ePolygonFeature& y)
{
    const ePolygonEdge& ex = EdgeOf(x, x.index);
    const ePolygonEdge& ey = EdgeOf(y, y.index);
    ClipInterval in;
    // The tags are vertex indices of X here, so a cut end directly names the corner of X that made
    // it.
    if (ClipEdge(ey, ex.startLine, x.index, in) == 1) {
        x.Set(ePolygonFeature::Vertex, x.index);
        return 0;
    }
    if (ClipEdge(ey, ex.endLine, x.next, in) == 1) {
        x.Set(ePolygonFeature::Vertex, x.next);
        return 0;
    }
    const float l = ex.edgeLine.Value(EdgePoint(ey, in.low));
    const float h = ex.edgeLine.Value(EdgePoint(ey, in.high));
    // The kept ends lie on opposite sides of X's edge, so the edges cross and both stay edge
    // features, which DistanceToPolygon reads as distance 0.
    if (l * h < 0.0f)
        return 2;
    // A cut end belongs to a corner of X facing Y's edge; an uncut one is Y's own corner facing
    // X's edge. Either way the pair becomes vertex and edge.
    auto takeLow = [&] {
        if (in.lowFeature != -1)
            x.Set(ePolygonFeature::Vertex, in.lowFeature);
        else
            y.Set(ePolygonFeature::Vertex, y.index);
    };
    auto takeHigh = [&] {
        if (in.highFeature != -1)
            x.Set(ePolygonFeature::Vertex, in.highFeature);
        else
            y.Set(ePolygonFeature::Vertex, y.next);
    };
    if (std::fabs(l) < 0.00001f) {
        takeLow();
        return 2;
    }
    if (std::fabs(h) < 0.00001f) {
        takeHigh();
        return 2;
    }
    // Neither end touches, so the nearer end is taken. Parallel edges have slope 0 and take the
    // high end.
    if (DistanceSlope(ey, in.low, ex.edgeLine) > 0.0f)
        takeLow();
    else
        takeHigh();
    return 0;
}

Vector2 ProjectOnto(const Line2& l, const Vector2& p) { return p - l.Normal() * l.Value(p); }

} // namespace

namespace ePolygon2 {

// The result is negative when p is inside. In a counter-clockwise unit square from (0,0), p (0.5,
// 0.2) goes from vertex 0 to the left edge (-0.5), then to the bottom edge (-0.2), where the scan
// ends: the result is -0.2 at (0.5, 0).
float DistanceToPoint(const ePolygonEdges& polygon, const Vector2& p, Vector2& polygonPoint, Vector2& pointOut)
{
    pointOut = p;
    if (polygon.count <= 1) {
        // A polygon of one corner is that point, one without corners its
        // reference point: the walk would read edges that are not there, or
        // measure along the fallback direction of a zero-length edge.
        polygonPoint = polygon.count == 1 ? polygon.Corner(0) : polygon.reference;
        return Vector2::Distance(p, polygonPoint);
    }
    ePolygonFeature f;
    f.polygon = &polygon;
    f.Set(ePolygonFeature::Vertex, 0);
    // Bounds the walk; if it runs out, the feature reached so far gives the answer.
    const int budget = 2 * polygon.count + 1;
    for (int step = 0; step < budget; ++step) {
        int r;
        if (f.type == ePolygonFeature::Vertex)
            r = StepVertexPoint(f, p);
        else if (f.type == ePolygonFeature::Edge)
            r = StepEdgePoint(f, p);
        else
            Core::RaiseFatalError(kSource, __LINE__, "unknown feature type");
        if (r != 0)
            break;
    }
    if (f.type == ePolygonFeature::Vertex) {
        polygonPoint = EdgeOf(f, f.index).start;
        return Vector2::Distance(p, polygonPoint);
    }
    const Line2& l = EdgeOf(f, f.index).edgeLine;
    polygonPoint = ProjectOnto(l, p);
    return l.Value(p);
}

float DistanceToPoint(const ePolygonEdges& polygon, const Vector2& p)
{
    Vector2 q, r;
    return DistanceToPoint(polygon, p, q, r);
}

// A vertex against an edge gives a signed distance, negative when the vertex is behind that edge;
// crossing edges give 0, not a depth.
float DistanceToPolygon(const ePolygonEdges& A, const ePolygonEdges& B, Vector2& pointA, Vector2& pointB)
{
    if (A.count <= 1 || B.count <= 1) {
        // A polygon of at most one corner is a point (see DistanceToPoint).
        auto point = [](const ePolygonEdges& p) { return p.count == 1 ? p.Corner(0) : p.reference; };
        if (A.count <= 1 && B.count <= 1) {
            pointA = point(A);
            pointB = point(B);
            return Vector2::Distance(pointA, pointB);
        }
        // B is the polygon in this call, so the output points change places to keep pointA on A.
        if (A.count <= 1)
            return DistanceToPoint(B, point(A), pointB, pointA);
        return DistanceToPoint(A, point(B), pointA, pointB);
    }
    ePolygonFeature a, b;
    a.polygon = &A;
    b.polygon = &B;
    a.Set(ePolygonFeature::Vertex, 0);
    b.Set(ePolygonFeature::Vertex, 0);
    const int budget = 3 * (A.count + B.count) + 1;
    // Only the latest edge pair is remembered, and vertex steps in between do not clear it, so a
    // return to it is noticed after a detour.
    int lastEdgePairA = -1, lastEdgePairB = -1;
    for (int step = 0; step < budget; ++step) {
        int r;
        bool lastStep = false;
        if (a.type == ePolygonFeature::Vertex && b.type == ePolygonFeature::Vertex)
            r = StepVertexVertex(a, b);
        else if (a.type == ePolygonFeature::Vertex && b.type == ePolygonFeature::Edge)
            r = StepVertexEdge(a, b);
        else if (a.type == ePolygonFeature::Edge && b.type == ePolygonFeature::Vertex)
            r = StepVertexEdge(b, a);
        else if (a.type == ePolygonFeature::Edge && b.type == ePolygonFeature::Edge) {
            // A walk that comes back to the same edge pair cycles: one more step ends it.
            lastStep = a.index == lastEdgePairA && b.index == lastEdgePairB;
            lastEdgePairA = a.index;
            lastEdgePairB = b.index;
            r = StepEdgeEdge(a, b);
        } else
            Core::RaiseFatalError(kSource, __LINE__, "unknown feature type");
        if (r != 0 || lastStep)
            break;
    }
    if (a.type == ePolygonFeature::Vertex && b.type == ePolygonFeature::Vertex) {
        pointA = EdgeOf(a, a.index).start;
        pointB = EdgeOf(b, b.index).start;
        return Vector2::Distance(pointA, pointB);
    }
    if (a.type == ePolygonFeature::Vertex && b.type == ePolygonFeature::Edge) {
        const Line2& l = EdgeOf(b, b.index).edgeLine;
        pointA = EdgeOf(a, a.index).start;
        pointB = ProjectOnto(l, pointA);
        return l.Value(pointA);
    }
    if (a.type == ePolygonFeature::Edge && b.type == ePolygonFeature::Vertex) {
        const Line2& l = EdgeOf(a, a.index).edgeLine;
        pointB = EdgeOf(b, b.index).start;
        pointA = ProjectOnto(l, pointB);
        return l.Value(pointB);
    }
    if (a.type == ePolygonFeature::Edge && b.type == ePolygonFeature::Edge) {
        const Line2& l = EdgeOf(a, a.index).edgeLine;
        const ePolygonEdge& eb = EdgeOf(b, b.index);
        // The crossing is found along B's edge from its end distances to A's line: 1 and -3 give t
        // = 0.25. Both output points are that one spot.
        const float d0 = l.Value(eb.start), d1 = l.Value(eb.end);
        // Parallel edges have no crossing: keep B's start rather than divide by zero.
        const float t = d0 != d1 ? d0 / (d0 - d1) : 0.0f;
        pointB = EdgePoint(eb, t);
        pointA = pointB;
        return 0.0f;
    }
    Core::RaiseFatalError(kSource, __LINE__, "unexpected feature combination");
}

float DistanceToPolygon(const ePolygonEdges& a, const ePolygonEdges& b)
{
    Vector2 p, q;
    return DistanceToPolygon(a, b, p, q);
}

} // namespace ePolygon2
