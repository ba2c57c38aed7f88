// The triangle clipper: cuts a set of 2-D triangles by the edges of a
// polygon and keeps the part inside or outside it as an indexed mesh, each
// output triangle tagged with the number of the source triangle it came
// from. TrianglePlaneInterpolator lifts clipped points back onto their 3-D
// source triangles and interpolates vertex values there. Decals and land
// patches use both. The clipper's scratch is its own; main thread.
#pragma once

#include "geometry/eCSG.h"
#include "geometry/eMatrix.h"

#include <cstdint>
#include <string>
#include <vector>

struct ePolygonEdges;

class TriangleClipper2
{
public:
    static constexpr int32_t RemovedTag = -1;

    struct eTriangle
    {
        Vector2 a, b, c;
        int32_t tag = RemovedTag;
    };
    struct eOutputTriangle
    {
        uint16_t index[3];
        int32_t tag;
    };

    enum eMode { KeepOutside = 0, KeepInside = 1 };

    void Clear();
    eTriangle& AddTriangle(const Vector2& a, const Vector2& b, const Vector2& c, int32_t tag = RemovedTag);
    // Cuts every live triangle by the segment a-b shortened by 0.001 at both ends.
    void Cut(const Vector2& a, const Vector2& b);
    void CutByPolygon(const ePolygonEdges& polygon);
    // Cuts, then outputs the triangles whose centroid lies outside (mode 0)
    // or inside (mode 1) the polygon; any other mode outputs nothing. A
    // clockwise polygon is turned round; one that is not convex is refused
    // with a warning naming its origin: false, and nothing is cut.
    bool Clip(const ePolygonEdges& polygon, int mode, const std::string& origin = std::string());

    const std::vector<eTriangle>& Triangles() const { return m_triangles; }
    const std::vector<Vector2>& Vertices() const { return m_vertices; }
    const std::vector<eOutputTriangle>& Output() const { return m_output; }

private:
    void Split(const eTriangle& t, const Vector2& start, const Vector2& direction, float length);

    std::vector<eTriangle> m_triangles;
    std::vector<Vector2> m_vertices;
    std::vector<eOutputTriangle> m_output;
    std::vector<eTriangle> m_scratch;
};

// The warning of a cut outline that is not convex, naming where it came from.
void WarnRefusedCutOutline(const std::string& origin);

// Vertex merging order of the clipper: x first, coordinates within 0.00001 equal.
struct Vector2Less
{
    bool operator()(const Vector2& a, const Vector2& b) const;
};

class TrianglePlaneInterpolator
{
public:
    void Set(const Vector3& a, const Vector3& b, const Vector3& c);
    // The reference point moves to (x, y) on the triangle's plane (z 1e38 for a vertical plane).
    void SetReferenceXY(float x, float y);
    // The value at the reference point of the linear function taking va, vb, vc at the corners.
    float Interpolate(float va, float vb, float vc) const;

    bool IsInvertible() const { return m_invertible; }
    const eCSGPlane3& Plane() const { return m_plane; }
    const Vector3& Reference() const { return m_reference; }
    int DominantAxis() const { return m_axis; }

private:
    Matrix3 m_matrix;
    eCSGPlane3 m_plane{Vector3::Zero, Vector3::UnitZ};
    Vector3 m_reference;
    float m_weight = 1.0f;
    int m_axis = -1;
    bool m_invertible = false;
};
