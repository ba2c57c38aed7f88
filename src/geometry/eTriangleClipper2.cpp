#include "geometry/eTriangleClipper2.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/eDistanceQueries.h"
#include "geometry/eGeometry2.h"
#include "geometry/ePolygon2.h"

#include <cmath>
#include <map>

bool Vector2Less::operator()(const Vector2& a, const Vector2& b) const
{
    if (std::fabs(a.x - b.x) <= 0.00001f)
        return std::fabs(a.y - b.y) > 0.00001f && a.y < b.y;
    return a.x < b.x;
}

void TriangleClipper2::Clear()
{
    m_triangles.clear();
    m_vertices.clear();
    m_output.clear();
}

TriangleClipper2::eTriangle& TriangleClipper2::AddTriangle(const Vector2& a, const Vector2& b, const Vector2& c,
                                                           int32_t tag)
{
    m_triangles.push_back({a, b, c, tag});
    return m_triangles.back();
}

namespace {

// e x (p - c) on one side (or 0) for all three edges: inside the triangle
// whichever way its corners run (decal targets come counter-clockwise).
bool InsideTriangle(const Vector2 c[3], const Vector2& p)
{
    bool left = false, right = false;
    for (int i = 0; i < 3; ++i) {
        const float side = Vector2::Cross(c[(i + 1) % 3] - c[i], p - c[i]);
        left = left || side > 0.0f;
        right = right || side < 0.0f;
    }
    return !(left && right);
}

} // namespace

void TriangleClipper2::Split(const eTriangle& t, const Vector2& start, const Vector2& u, float length)
{
    const Vector2 c[3] = {t.a, t.b, t.c};
    const Vector2 end = start + u * length;
    const bool endInside = InsideTriangle(c, start) || InsideTriangle(c, end);
    // Crossing points are rounded at the coordinates' magnitude (map
    // coordinates run to thousands): hits closer than this are one point.
    float reach = std::fmax(std::fmax(std::fabs(start.x), std::fabs(start.y)),
                            std::fmax(std::fabs(end.x), std::fabs(end.y)));
    for (const Vector2& corner : c)
        reach = std::fmax(reach, std::fmax(std::fabs(corner.x), std::fabs(corner.y)));
    const float tolerance = 0.00001f + 1e-6f * reach;
    // A corner that close to the cut's line is where the cut meets both of
    // its edges: the crossing computed on an edge nearly along the cut
    // could land far from the corner.
    bool onLine[3];
    for (int k = 0; k < 3; ++k)
        onLine[k] = std::fabs(Vector2::Cross(u, c[k] - start)) <= tolerance;
    bool hit[3];
    Vector2 point[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const Vector2 e = c[j] - c[i];
        float s = 0.0f, r = 0.0f;
        if (onLine[i] != onLine[j]) {
            point[i] = onLine[i] ? c[i] : c[j];
            s = Vector2::Dot(point[i] - start, u);
            hit[i] = true;
        } else {
            // An edge along the cut is cut nowhere; one away from it by its crossing.
            hit[i] = !onLine[i] && IntersectLines2(start, u, c[i], e, s, r) && r >= 0.0f && r <= 1.0f;
            point[i] = c[i] + e * r;
        }
        // Without an end inside, the cut must cross every edge it hits.
        if (hit[i] && !endInside && (s < -tolerance || s > length + tolerance))
            return;
    }
    // A cut through a corner hits both edges that meet there at that one
    // point; that pair cuts nothing off, so the pair that reaches the
    // opposite edge is taken instead.
    auto apart = [&](int i, int j) {
        return !(std::fabs(point[i].x - point[j].x) <= tolerance && std::fabs(point[i].y - point[j].y) <= tolerance);
    };
    int first = -1;
    for (int i = 0; i < 3; ++i)
        if (hit[i] && hit[(i + 1) % 3] && apart(i, (i + 1) % 3)) {
            first = i;
            break;
        }
    if (first < 0)
        return;
    const int second = (first + 1) % 3;
    const Vector2 X = point[first], Y = point[second];
    const Vector2 shared = c[second];
    const Vector2 Ci = c[first];
    const Vector2 Cv = c[(first + 2) % 3];
    m_scratch.push_back({X, shared, Y, t.tag});
    if (Vector2::Distance(Ci, Y) < Vector2::Distance(Cv, X)) {
        m_scratch.push_back({Ci, X, Y, t.tag});
        m_scratch.push_back({Ci, Y, Cv, t.tag});
    } else {
        m_scratch.push_back({X, Y, Cv, t.tag});
        m_scratch.push_back({Ci, X, Cv, t.tag});
    }
}

void TriangleClipper2::Cut(const Vector2& a, const Vector2& b)
{
    Vector2 u = b - a;
    if (u.LengthSq() > 0.00001f)
        u = u * (1.0f / u.Length());
    else
        u = Vector2::UnitX;
    const Vector2 start = a + u * 0.001f, end = b - u * 0.001f;
    const float length = Vector2::Distance(start, end);
    m_scratch.clear();
    const size_t count = m_triangles.size();
    for (size_t i = 0; i < count; ++i) {
        if (m_triangles[i].tag == RemovedTag)
            continue;
        const size_t before = m_scratch.size();
        Split(m_triangles[i], start, u, length);
        if (m_scratch.size() != before)
            m_triangles[i].tag = RemovedTag;
    }
    m_triangles.insert(m_triangles.end(), m_scratch.begin(), m_scratch.end());
    m_scratch.clear();
}

void TriangleClipper2::CutByPolygon(const ePolygonEdges& polygon)
{
    for (const ePolygonEdge& e : polygon.edges)
        Cut(e.start, e.end);
}

void WarnRefusedCutOutline(const std::string& origin)
{
    if (origin.empty())
        Core::LogWarning(__FILE__, __LINE__, "The cut outline is not convex: nothing is cut");
    else
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("The cut outline of \"%1%\" is not convex: nothing is cut") % origin);
}

bool TriangleClipper2::Clip(const ePolygonEdges& outline, int mode, const std::string& origin)
{
    // The cuts and the inside test below hold for a convex counter-clockwise
    // outline only; any other would cut a wrong area without a word.
    ePolygonEdges turned;
    const ePolygon2::eCutOutline checked = ePolygon2::PrepareCutOutline(outline, turned);
    if (checked == ePolygon2::eCutOutline::Refused) {
        WarnRefusedCutOutline(origin);
        m_output.clear();
        return false;
    }
    const ePolygonEdges& polygon = checked == ePolygon2::eCutOutline::TurnedRound ? turned : outline;
    CutByPolygon(polygon);
    std::map<Vector2, uint16_t, Vector2Less> merged;
    bool overflow = false;
    for (const eTriangle& t : m_triangles) {
        if (t.tag == RemovedTag)
            continue;
        const Vector2 centroid = (t.a + t.b + t.c) * (1.0f / 3.0f);
        const float d = Geometry::PolygonDistance2(polygon, centroid);
        const bool keep = (mode == KeepOutside && d > 0.0f) || (mode == KeepInside && d < 0.0f);
        if (!keep)
            continue;
        eOutputTriangle out{{0, 0, 0}, t.tag};
        const Vector2 corners[3] = {t.a, t.b, t.c};
        bool full = false;
        for (int k = 0; k < 3; ++k) {
            auto it = merged.find(corners[k]);
            if (it == merged.end()) {
                // Indices are 16-bit: a vertex beyond that cannot be addressed.
                if (m_vertices.size() > 0xFFFF) {
                    full = true;
                    break;
                }
                it = merged.emplace(corners[k], uint16_t(m_vertices.size())).first;
                m_vertices.push_back(corners[k]);
            }
            out.index[k] = it->second;
        }
        if (full) {
            overflow = true;
            continue;
        }
        if (out.index[0] != out.index[1] && out.index[1] != out.index[2] && out.index[0] != out.index[2])
            m_output.push_back(out);
    }
    if (overflow)
        LOG_WARNING("TriangleClipper2: more than 65536 vertices, triangles dropped");
    return true;
}

void TrianglePlaneInterpolator::Set(const Vector3& a, const Vector3& b, const Vector3& c)
{
    m_plane = eCSGPlane3(a, b, c);
    m_reference = a;
    m_weight = 1.0f;
    const Vector3 n(std::fabs(m_plane.normal.x), std::fabs(m_plane.normal.y), std::fabs(m_plane.normal.z));
    if (n.z >= n.x && n.z >= n.y)
        m_axis = 2;
    else if (n.x <= n.y)
        m_axis = 1;
    else
        m_axis = 0;
    Matrix3 corners({a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z});
    Vector3* rows[3] = {&corners.X, &corners.Y, &corners.Z};
    *rows[m_axis] = Vector3::One;
    m_matrix = corners;
    m_invertible = Matrix3::Invert(m_matrix, corners);
}

void TrianglePlaneInterpolator::SetReferenceXY(float x, float y)
{
    const Vector3 start(x, y, 0.0f);
    m_reference = {x, y, Geometry::LinePlaneParameter(start, Vector3::UnitZ, m_plane)};
    m_weight = 1.0f;
}

float TrianglePlaneInterpolator::Interpolate(float va, float vb, float vc) const
{
    const float* m = m_matrix.Data();
    float k[3];
    for (int j = 0; j < 3; ++j)
        k[j] = va * m[0 * 3 + j] + vb * m[1 * 3 + j] + vc * m[2 * 3 + j];
    const float ref[3] = {m_reference.x, m_reference.y, m_reference.z};
    float result = k[m_axis] * m_weight;
    for (int j = 0; j < 3; ++j)
        if (j != m_axis)
            result += k[j] * ref[j];
    return result;
}
