/*
 * Answers line and nearest-surface queries for a sphere, a cylinder and a box, and builds the unit
 * spheres used for sphere surface points. A query is carried into the shape's local space with the
 * placement's stored inverse, solved there around the origin, and carried back with the world
 * matrix, so the two matrices must match. Line parameters need no conversion: they count multiples
 * of the given direction, which need not have unit length. Line queries return 0 for a miss, 1
 * when the start is inside and 2 for an entry and an exit, while nearest-surface queries return 1
 * for inside and 0 for outside.
 */
#include "geometry/trace/eTraceShapes.h"
#include "core/eWorldScale.h"

#include "geometry/eBoxEdgePoint.h"
#include "geometry/eDistanceQueries.h"
#include "geometry/trace/eWireframe.h"

#include <cmath>
#include <utility>

namespace TraceVolume {

namespace {

using Core::kPi;

Vector3 ToLocalPoint(const Placement& p, const Vector3& v) { return p.inverse.TransformPoint(v); }
Vector3 ToLocalVector(const Placement& p, const Vector3& v) { return p.inverse.RotateVector(v); }

// Accepts a local normal of any length, so callers can pass a hit point or its radial part
// directly and leave the scaling to the end.
Vector3 WorldNormal(const Placement& p, const Vector3& local)
{
    Vector3 n = p.world.RotateVector(local);
    Vector3::Normalize(n, 1.0f);
    return n;
}

// Surface point (local) to the result; depth from the distance, signed by inside.
void FinishSurface(const Placement& p, const Vector3& point, const Vector3& localSurface, bool inside,
                   SurfaceResult& result)
{
    result.point = p.world.TransformPoint(localSurface);
    // The direction runs from the query point to the surface: the way out for an inside point,
    // towards the solid for an outside one. For an unscaled sphere of radius 5, a point 3 from the
    // centre gets depth 2 and a point 7 away gets depth -2.
    const float length = Vector3::NormalizeFrom(result.direction, result.point - point, 1.0f);
    result.depth = inside ? length : -length;
}


} // namespace

// ---- sphere

eSphere::eSphere(float radius) : m_radius(radius)
{
    m_volume = 3.1415927f * radius * radius * radius;
    m_box = Box3({-radius, -radius, -radius}, {radius, radius, radius});
}

// Farthest point of the sphere along v, which may have any length. A zero vector has no direction
// and gives the centre instead of a division by zero.
Vector3 eSphere::Support(const Vector3& v) const
{
    const float length = v.Length();
    if (length == 0.0f)
        return Vector3::Zero;
    return v * (m_radius / length);
}

// Solves |a + d * t| = radius as a quadratic in t. With radius 5, start (-10, 0, 0) and direction
// (1, 0, 0), A = 1, B = -20 and C = 75, so disc = 100 and the roots are 5 and 15: entry 5, exit
// 15, insideLength 10, result 2.
int eSphere::TraceLine(const Placement& p, const Vector3& start, const Vector3& direction, TraceResult& r) const
{
    // A sphere has no separate sides; clearing both keeps values of an earlier query out of a
    // reused result.
    r.entrySide = 0;
    r.exitSide = 0;
    const Vector3 a = ToLocalPoint(p, start), d = ToLocalVector(p, direction);
    const float A = Vector3::Dot(d, d), B = 2.0f * Vector3::Dot(a, d), C = Vector3::Dot(a, a) - m_radius * m_radius;
    const float disc = B * B - 4.0f * A * C;
    // A zero direction makes disc zero, not negative, so A needs its own test before the divisions
    // below.
    if (disc < 0.0f || A == 0.0f)
        return 0;
    const float root = std::sqrt(disc);
    const float t1 = (-B - root) / (2.0f * A), t2 = (-B + root) / (2.0f * A);
    if (t1 < 0.0f && t2 < 0.0f)
        return 0;
    r.exit = t2;
    // The centre is the local origin, so the hit point itself points along the outward normal.
    r.exitNormal = WorldNormal(p, a + d * t2);
    // The start is inside: the entry is put at the start, and entryNormal is not written, so it
    // has meaning only when 2 is returned.
    if (t1 < 0.0f) {
        r.entry = 0.0f;
        r.insideLength = t2;
        return 1;
    }
    r.entry = t1;
    r.entryNormal = WorldNormal(p, a + d * t1);
    r.insideLength = t2 - t1;
    return 2;
}

int eSphere::NearestSurface(const Placement& p, const Vector3& point, SurfaceResult& result) const
{
    const Vector3 local = ToLocalPoint(p, point);
    const float e = local.Length();
    // A point exactly on the sphere counts as outside.
    const bool inside = e < m_radius;
    // Too near the centre for a direction of its own: every way out is as
    // near, so a fixed axis gives a true surface point at depth r.
    const Vector3 surface = e < 0.0001f ? Vector3(m_radius, 0.0f, 0.0f) : local * (m_radius / e);
    FinishSurface(p, point, surface, inside, result);
    return inside ? 1 : 0;
}

void eSphere::GetSurfacePoints(const Matrix34& world, std::vector<Vector3>& points) const
{
    for (const Vector3& v : GeodesicSphere::Get(m_radius > 10.0f ? 2 : 1).vertices)
        points.push_back(world.TransformPoint(v * m_radius));
}

void eSphere::DrawDebug(const Matrix34& world, eLineSink& lines, uint32_t colour) const
{
    Wireframe::AddSphere(m_radius, world, colour, &lines);
    DrawBase(world, lines);
}

// ---- cylinder

eCylinder::eCylinder(float radius, float height) : m_halfHeight(height * 0.5f), m_radius(radius)
{
    m_volume = 6.2831855f * radius * radius * (height * 0.5f);
    m_box = Box3({-radius, -radius, -m_halfHeight}, {radius, radius, m_halfHeight});
}

// The farthest point lies on a cap rim. For v along the axis the whole cap is equally far, so the
// rim point on +X is used; v.z = 0 picks the top cap.
Vector3 eCylinder::Support(const Vector3& v) const
{
    const float z = v.z >= 0.0f ? m_halfHeight : -m_halfHeight;
    const float s = std::sqrt(v.x * v.x + v.y * v.y);
    if (s == 0.0f)
        return {m_radius, 0.0f, z};
    return {m_radius * v.x / s, m_radius * v.y / s, z};
}

// Finds where the line crosses the endless wall, then cuts that stretch at the two cap planes.
// With radius 1, half height 2, start (-4, 0, 6) and direction (1, 0, -1), the wall is crossed at
// t = 3 (z = 3) and t = 5 (z = 1). The first crossing is above the top, so the entry moves to the
// cap at t = 4, and insideLength is 1.
int eCylinder::TraceLine(const Placement& p, const Vector3& start, const Vector3& direction, TraceResult& r) const
{
    r.entrySide = 0;
    r.exitSide = 0;
    const Vector3 a = ToLocalPoint(p, start), d = ToLocalVector(p, direction);
    const float hh = m_halfHeight;
    float tIn, tOut;
    Vector3 nIn, nOut;
    bool wallIn = true, wallOut = true;

    // Parallel to the axis the wall quadratic loses its t * t term, so only the caps can be hit,
    // and only if the start lies within the radius.
    if (std::fabs(d.x) < 0.00001f && std::fabs(d.y) < 0.00001f) {
        if (a.x * a.x + a.y * a.y > m_radius * m_radius)
            return 0;
        tIn = (hh - a.z) / d.z;
        tOut = (-hh - a.z) / d.z;
        // The top plane was put in tIn without regard to travel direction. From z = -5 going up
        // with half height 2, the values are 7 and 3; after the swap the entry is 3, at the bottom
        // cap.
        if (tOut < tIn)
            std::swap(tIn, tOut);
        const bool entryOnTop = a.z + tIn * d.z > 0.0f;
        nIn = entryOnTop ? Vector3::UnitZ : -Vector3::UnitZ;
        nOut = -nIn;
        // The cap normals are already set, so the wall normal steps further down must not replace
        // them.
        wallIn = wallOut = false;
    } else {
        const float A = d.x * d.x + d.y * d.y;
        const float B = 2.0f * (d.x * a.x + d.y * a.y);
        const float C = a.x * a.x + a.y * a.y - m_radius * m_radius;
        float roots[2];
        if (!Geometry::SolveQuadratic(A, B, C, roots))
            return 0;
        tIn = roots[0];
        tOut = roots[1];
        const float zIn = a.z + tIn * d.z, zOut = a.z + tOut * d.z;
        // The stretch within the wall lies wholly above or wholly below the caps. Past this test
        // at most one end is beyond each cap, which is what lets the else branches below exclude
        // each other.
        if ((zIn > hh && zOut > hh) || (zIn < -hh && zOut < -hh))
            return 0;
        if (zIn > hh) {
            // d.z cannot be zero here, because one wall crossing is above this plane and the other
            // is not.
            tIn = (hh - a.z) / d.z;
            nIn = Vector3::UnitZ;
            wallIn = false;
        } else if (zOut > hh) {
            tOut = (hh - a.z) / d.z;
            nOut = Vector3::UnitZ;
            wallOut = false;
        }
        // Tested separately from the top, using the uncut heights, since a line may enter above
        // the top and leave below the bottom; then both ends are moved.
        if (zIn < -hh) {
            tIn = (-hh - a.z) / d.z;
            nIn = -Vector3::UnitZ;
            wallIn = false;
        } else if (zOut < -hh) {
            tOut = (-hh - a.z) / d.z;
            nOut = -Vector3::UnitZ;
            wallOut = false;
        }
    }
    if (tIn < 0.0f && tOut < 0.0f)
        return 0;
    // Wall normals wait until the cuts are done, so they are worked out only for ends that stayed
    // on the wall. Dropping z leaves the vector from the axis to the hit.
    if (wallIn) {
        const Vector3 c = a + d * tIn;
        nIn = {c.x, c.y, 0.0f};
    }
    if (wallOut) {
        const Vector3 c = a + d * tOut;
        nOut = {c.x, c.y, 0.0f};
    }
    r.exit = tOut;
    r.exitNormal = WorldNormal(p, nOut);
    if (tIn < 0.0f) {
        r.entry = 0.0f;
        r.insideLength = tOut;
        return 1;
    }
    r.entry = tIn;
    r.entryNormal = WorldNormal(p, nIn);
    r.insideLength = tOut - tIn;
    return 2;
}

// Splits space into three regions: over a cap, level with the wall, and beyond both, where the rim
// is nearest. A point exactly on the wall counts as outside, while one on a cap within the radius
// counts as inside.
int eCylinder::NearestSurface(const Placement& p, const Vector3& point, SurfaceResult& result) const
{
    const Vector3 l = ToLocalPoint(p, point);
    const float hh = m_halfHeight;
    const float s = std::sqrt(l.x * l.x + l.y * l.y);
    const float f = l.z > 0.00001f ? 1.0f : (l.z < -0.00001f ? -1.0f : 0.0f);
    const bool withinHeight = std::fabs(l.z) <= hh;
    Vector3 surface;
    bool inside = false;
    if (!withinHeight && s <= m_radius) {
        surface = {l.x, l.y, f * hh};
    } else {
        // On the axis every radial direction is equally near, so +X is used and the division by s
        // is avoided.
        const Vector2 radial = s < 0.00001f ? Vector2(m_radius, 0.0f) : Vector2(l.x, l.y) * (m_radius / s);
        if (withinHeight) {
            surface = {radial.x, radial.y, l.z};
            if (s < m_radius) {
                inside = true;
                // At mid-height both caps are as near; take the top one.
                if (hh - std::fabs(l.z) < m_radius - s)
                    surface = {l.x, l.y, (f < 0.0f ? -1.0f : 1.0f) * hh};
            }
        } else {
            surface = {radial.x, radial.y, f * hh};
        }
    }
    FinishSurface(p, point, surface, inside, result);
    return inside ? 1 : 0;
}

void eCylinder::GetSurfacePoints(const Matrix34& world, std::vector<Vector3>& points) const
{
    // Ten steps of 36 degrees, each adding the bottom point and then the top one. DrawDebug relies
    // on this pairing: even entries are the bottom ring, odd entries the top ring.
    for (int k = 9; k >= 0; --k) {
        const float angle = float(k) * 0.62831855f;
        const float c = m_radius * std::cos(angle), s = m_radius * std::sin(angle);
        points.push_back(world.TransformPoint({c, s, -m_halfHeight}));
        points.push_back(world.TransformPoint({c, s, m_halfHeight}));
    }
}

void eCylinder::DrawDebug(const Matrix34& world, eLineSink& lines, uint32_t colour) const
{
    std::vector<Vector3> pts;
    GetSurfacePoints(world, pts);
    for (size_t k = 0; k < 10; ++k) {
        const size_t next = (k + 1) % 10;
        lines.AddLine(pts[2 * k], pts[2 * k + 1], colour);
        lines.AddLine(pts[2 * k], pts[2 * next], colour);
        lines.AddLine(pts[2 * k + 1], pts[2 * next + 1], colour);
    }
    DrawBase(world, lines);
}

// ---- box

eBox::eBox(const Vector3& sizes) : m_half(sizes * 0.5f)
{
    m_volume = 8.0f * m_half.x * m_half.y * m_half.z;
    m_box = Box3(-m_half, m_half);
}

// Farthest corner along v; a zero component takes the positive side.
Vector3 eBox::Support(const Vector3& v) const
{
    return {v.x >= 0.0f ? m_half.x : -m_half.x, v.y >= 0.0f ? m_half.y : -m_half.y,
            v.z >= 0.0f ? m_half.z : -m_half.z};
}

// Intersects the line with the six face planes and keeps the crossings that fall within their
// face. For a box of sizes 4, start (-5, 1, 0) and direction (1, 0, 0), the +X face gives t = 7
// and the -X face t = 3, so the entry is 3 on SideNegX and insideLength is 4.
int eBox::TraceLine(const Placement& p, const Vector3& start, const Vector3& direction, TraceResult& r) const
{
    const Vector3 a = ToLocalPoint(p, start), d = ToLocalVector(p, direction);
    struct Hit
    {
        float t;
        Vector3 normal;
        int32_t side;
    };
    Hit hits[6];
    int count = 0;
    const float av[3] = {a.x, a.y, a.z}, dv[3] = {d.x, d.y, d.z}, hv[3] = {m_half.x, m_half.y, m_half.z};
    static const int32_t plusSide[3] = {SidePosX, SidePosY, SidePosZ};
    static const int32_t minusSide[3] = {SideNegX, SideNegY, SideNegZ};
    for (int axis = 0; axis < 3; ++axis) {
        // A line almost parallel to this pair of faces is skipped, which avoids dividing by a tiny
        // component. The negated test also skips NaN.
        if (!(std::fabs(dv[axis]) > 0.0001f))
            continue;
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        for (int sign = 1; sign >= -1; sign -= 2) {
            const float t = (float(sign) * hv[axis] - av[axis]) / dv[axis];
            const float cu = av[u] + t * dv[u], cw = av[w] + t * dv[w];
            // The strict bounds make a crossing exactly on an edge count for neither face rather
            // than for both, where hits[0] and hits[1] would be the same point.
            if (!(std::fabs(cu) < hv[u] && std::fabs(cw) < hv[w]))
                continue;
            Vector3 n;
            (&n.x)[axis] = float(sign);
            hits[count++] = {t, n, sign > 0 ? plusSide[axis] : minusSide[axis]};
        }
    }
    if (count < 2 || (hits[0].t < 0.0f && hits[1].t < 0.0f))
        return 0;
    // Hits are stored in face order, + before -, not in order along the line, so the nearer one is
    // chosen here.
    const Hit& in = hits[0].t <= hits[1].t ? hits[0] : hits[1];
    const Hit& out = hits[0].t <= hits[1].t ? hits[1] : hits[0];
    r.exit = out.t;
    r.exitNormal = WorldNormal(p, out.normal);
    r.exitSide = out.side;
    // With the start inside, entryNormal and entrySide are not written; they have meaning only
    // when 2 is returned.
    if (in.t < 0.0f) {
        r.entry = 0.0f;
        r.insideLength = out.t;
        return 1;
    }
    r.entry = in.t;
    r.entryNormal = WorldNormal(p, in.normal);
    r.entrySide = in.side;
    r.insideLength = out.t - in.t;
    return 2;
}

bool ClampToBox(Vector3& p, const Vector3& h)
{
    bool moved = false;
    // Indexing from x relies on x, y and z lying next to each other as floats; PushToNearestFace
    // does the same.
    float* c = &p.x;
    const float* hv = &h.x;
    for (int axis = 0; axis < 3; ++axis) {
        const float clamped = c[axis] < -hv[axis] ? -hv[axis] : (c[axis] > hv[axis] ? hv[axis] : c[axis]);
        // The tolerance lets a point that rounding put just off a face still count as inside,
        // though its coordinate is clamped all the same.
        if (std::fabs(clamped - c[axis]) > 0.00001f)
            moved = true;
        c[axis] = clamped;
    }
    return moved;
}

// Compares signed distances to the nearer face on each axis. With h = (2, 3, 4) and p = (1.5, 0,
// -3.8) they are 0.5, 3 and -0.2, so z moves to -4. A coordinate of zero goes to the positive
// face.
void PushToNearestFace(Vector3& p, const Vector3& h)
{
    float* c = &p.x;
    const float* hv = &h.x;
    int best = 0;
    float bestDistance = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float up = hv[axis] - c[axis], down = -hv[axis] - c[axis];
        const float d = std::fabs(up) <= std::fabs(down) ? up : down;
        if (axis == 0 || std::fabs(d) < std::fabs(bestDistance)) {
            best = axis;
            bestDistance = d;
        }
    }
    c[best] += bestDistance;
}

int eBox::NearestSurface(const Placement& p, const Vector3& point, SurfaceResult& result) const
{
    Vector3 l = ToLocalPoint(p, point);
    Vector3 surface = l;
    const bool outside = ClampToBox(surface, m_half);
    if (!outside) {
        // ClampToBox may have shifted a coordinate by less than its tolerance, so the push starts
        // again from the untouched point.
        surface = l;
        PushToNearestFace(surface, m_half);
    }
    FinishSurface(p, point, surface, !outside, result);
    return outside ? 0 : 1;
}

void eBox::GetSurfacePoints(const Matrix34& world, std::vector<Vector3>& points) const
{
    Vector3 corners[8];
    m_box.GetCorners(world, corners);
    points.insert(points.end(), corners, corners + 8);
}

void eBox::DrawDebug(const Matrix34& world, eLineSink& lines, uint32_t colour) const
{
    Vector3 c[8];
    if (GetVolumeSides()) {
        // Each face's outline, one unit outside along its normal.
        struct FaceDef
        {
            int corners[4];
            Vector3 normal;
            int side;
        };
        // The indices fix the corner order expected from GetCorners: 0 is the minimum corner, 7
        // the maximum, 0 to 3 run round the bottom and 4 to 7 lie on top. Changing that order
        // breaks these outlines.
        static const FaceDef faces[6] = {
            {{1, 2, 7, 6}, Vector3::UnitX, SidePosX},  {{4, 5, 6, 7}, Vector3::UnitZ, SidePosZ},
            {{2, 3, 4, 7}, Vector3::UnitY, SidePosY},  {{0, 1, 6, 5}, -Vector3::UnitY, SideNegY},
            {{0, 3, 4, 5}, -Vector3::UnitX, SideNegX}, {{0, 1, 2, 3}, -Vector3::UnitZ, SideNegZ}};
        for (const FaceDef& f : faces) {
            Matrix34 moved = world;
            Matrix34::TranslateLocal(moved, f.normal);
            m_box.GetCorners(moved, c);
            for (int k = 0; k < 4; ++k)
                lines.AddLine(c[f.corners[k]], c[f.corners[(k + 1) % 4]], kSideColours[f.side]);
        }
    } else {
        Wireframe::AddBoundingBox(m_box, world, colour, &lines);
    }
    DrawBase(world, lines);
}

// ---- geodesic spheres

GeodesicSphere GeodesicSphere::Build(int level)
{
    GeodesicSphere g;
    g.level = level;
    const int n = level;
    // The base is an icosahedron on the unit sphere: vertex 0 is the top pole, 1 to 5 the upper
    // ring, 6 to 10 the lower ring turned by 36 degrees, and 11 the bottom pole. The edge and face
    // tables below depend on this numbering.
    g.vertices.push_back({0.0f, 0.0f, 1.0f});
    for (int k = 0; k < 5; ++k) {
        const float angle = float(k) * 1.2566371f;
        g.vertices.push_back({0.8944272f * std::cos(angle), 0.8944272f * std::sin(angle), 0.4472136f});
    }
    for (int k = 0; k < 5; ++k) {
        const float angle = float(2 * k + 1) * 0.62831855f;
        g.vertices.push_back({0.8944272f * std::cos(angle), 0.8944272f * std::sin(angle), -0.4472136f});
    }
    g.vertices.push_back({0.0f, 0.0f, -1.0f});

    // The order of these 30 edges decides where their inner points go: edge k owns n - 1 vertices
    // starting at 12 + k * (n - 1), the position edgePoint computes.
    int edges[30][2];
    int e = 0;
    for (int k = 1; k <= 5; ++k) edges[e][0] = 0, edges[e++][1] = k;
    for (int k = 1; k <= 5; ++k) edges[e][0] = k, edges[e++][1] = k % 5 + 1;
    for (int k = 1; k <= 5; ++k) edges[e][0] = k, edges[e++][1] = k + 5;
    for (int k = 1; k <= 5; ++k) edges[e][0] = k, edges[e++][1] = (k + 3) % 5 + 6;
    for (int k = 1; k <= 5; ++k) edges[e][0] = k + 5, edges[e++][1] = k % 5 + 6;
    for (int k = 0; k <= 4; ++k) edges[e][0] = 11, edges[e++][1] = k + 6;

    for (const auto& edge : edges) {
        const Vector3 A = g.vertices[size_t(edge[0])], B = g.vertices[size_t(edge[1])];
        if (A.LengthSq() < 0.00001f) {
            for (int i = 1; i < n; ++i)
                g.vertices.push_back(A);
            continue;
        }
        float cosTheta = Vector3::Dot(A, B) / (A.Length() * B.Length());
        // Rounding can push the cosine slightly past 1, where acos gives NaN.
        cosTheta = cosTheta < -1.0f ? -1.0f : (cosTheta > 1.0f ? 1.0f : cosTheta);
        const float theta = std::acos(cosTheta), sinTheta = std::sin(theta);
        for (int i = 1; i < n; ++i) {
            // Blends along the arc, so new points stay on the unit sphere. For n = 2 both weights
            // are about 0.588; a plain average of the ends would have a length of only about 0.85.
            const float wa = std::sin(float(n - i) * theta / float(n)) / sinTheta;
            const float wb = std::sin(float(i) * theta / float(n)) / sinTheta;
            g.vertices.push_back(A * wa + B * wb);
        }
    }

    // Point i (1 .. n-1) of the edge between x and y, counted from x.
    auto edgePoint = [&](int x, int y, int i) {
        if (i == 0)
            return x;
        if (i == n)
            return y;
        // An edge is found from either end, with the count reversed for the second case, so
        // neighbouring faces share one vertex. At level 2 the midpoint of edge 1-2 (k = 5) is
        // vertex 17 whichever way it is asked for.
        for (int k = 0; k < 30; ++k) {
            if (edges[k][0] == x && edges[k][1] == y)
                return 12 + k * (n - 1) + (i - 1);
            if (edges[k][0] == y && edges[k][1] == x)
                return 12 + k * (n - 1) + (n - i - 1);
        }
        return x;
    };
    // Corners run counterclockwise seen from outside in right-handed axes, and the subdivision
    // below keeps that winding.
    static const int faces[20][3] = {{0, 1, 2},   {0, 2, 3},  {0, 3, 4},  {0, 4, 5},   {0, 5, 1},
                                     {1, 10, 6},  {2, 6, 7},  {3, 7, 8},  {4, 8, 9},   {5, 9, 10},
                                     {6, 2, 1},   {7, 3, 2},  {8, 4, 3},  {9, 5, 4},   {10, 1, 5},
                                     {11, 7, 6},  {11, 8, 7}, {11, 9, 8}, {11, 10, 9}, {11, 6, 10}};
    for (const auto& f : faces) {
        const int a = f[0], b = f[1], c = f[2];
        // Row i runs from the a-b edge point i to the a-c edge point i; row n is the b-c edge.
        auto P = [&](int i, int j) {
            if (i == n)
                return edgePoint(b, c, j);
            if (j == 0)
                return edgePoint(a, b, i);
            if (j == i)
                return edgePoint(a, c, i);
            return a; // interior points exist only above level 2
        };
        // Row i gives i + 1 triangles pointing like the face and i turned ones between them, n * n
        // per face. Level 2 gives 1 + 3 = 4 per face, 80 in all.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
                g.indices.insert(g.indices.end(), {P(i, j), P(i + 1, j), P(i + 1, j + 1)});
                if (j < i)
                    g.indices.insert(g.indices.end(), {P(i, j), P(i + 1, j + 1), P(i, j + 1)});
            }
    }
    return g;
}

// The first call builds both levels whichever is asked for, and the references stay valid while
// the program runs. Levels below 2 give the 12-vertex sphere, higher ones the 42-vertex sphere.
const GeodesicSphere& GeodesicSphere::Get(int level)
{
    static const GeodesicSphere one = Build(1);
    static const GeodesicSphere two = Build(2);
    return level >= 2 ? two : one;
}

} // namespace TraceVolume

namespace CSG {

// Passes the box's half sizes, not its full sizes, and the inverse already held by the placement,
// so nothing is inverted here.
Vector3 ComputeVolumePoint(const TraceVolume::eBox& box, const TraceVolume::Placement& placement,
                           const Vector3& worldPoint)
{
    return ComputeVolumePoint(box.GetHalfSizes(), placement.world, placement.inverse, worldPoint);
}

} // namespace CSG
