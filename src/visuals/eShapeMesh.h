// Flat debug outlines and on-map markers drawn for one frame as line strips.
//
// An eShapeArea is a list of coloured points built from a bounding area, an
// ellipse, an arc, a sector, a spread fan or a rounded outline; Render
// queues a copy of them through a new eShapeMesh, which the queued
// primitive keeps alive until it is drawn, so nothing outlives the frame's
// queue. DrawLine, DrawRect and DrawIntRect queue single lines and
// rectangles the same way. Curved outlines take their point density from
// r_shapePrecision. Drawing thread only.
#pragma once

#include "core/eConsoleVar.h"
#include "geometry/eMatrix.h"
#include "render/eVideoMesh.h"

#include <cstdint>
#include <vector>

class eBoundingObject;
struct eIntRect;

namespace Render {
class eMaterial;
class ePipeline;
} // namespace Render

namespace Visuals {
extern Core::eConsoleVarOf<float> r_shapePrecision;
}

class eShapeArea
{
public:
    static constexpr int kLayerGroundDynamic = 6;
    static constexpr int kLayerInfo = 19;

    // Also the vertex of the shape mesh (format 0x42): position, then ARGB.
    struct ePoint
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        uint32_t colour = 0xFFFFFFFFu;
    };

    void SetColor(uint32_t colour);
    void SetHeight(float z);
    // A negative layer is the ground flag's default (6 on the ground, 19 otherwise).
    void Render(Render::ePipeline* context, int layer, const Matrix34& world) const;

    // The outline of a bounding area, its first point repeated last; any
    // other kind is a fatal error.
    void Create(const eBoundingObject& area);
    // Ellipse of the radii around the origin.
    void MakeCircle(float radiusX, float radiusY);
    // 31 points of the vector turned from -halfAngle to +halfAngle about the centre, appended.
    void MakeArc(const Vector2& centre, const Vector2& vector, float halfAngle);
    // The centre, the arc, the centre.
    void MakeSector(const Vector2& centre, const Vector2& vector, float halfAngle);
    void MakeOpenArc(const Vector2& centre, const Vector2& vector, float halfAngle);
    // A fan whose sides follow y = k |x|^exponent in the vector's frame, closed by the arc.
    void MakeSpreadSector(const Vector2& origin, const Vector2& vector, float halfAngle, float exponent);
    // A counter-clockwise loop grown outward by the radius, rounded at its corners.
    void MakeRoundedOutline(const std::vector<Vector2>& loop, float radius);

    bool ground = false;
    std::vector<ePoint> points;

private:
    void Add(const Vector2& p) { points.push_back({p.x, p.y, 0.0f, 0xFFFFFFFFu}); }
    void CloseLoop();
};

class eShapeMesh : public eMesh
{
public:
    static constexpr uint32_t kVertexFormat = 0x42;

    explicit eShapeMesh(const std::vector<eShapeArea::ePoint>& points);
    ~eShapeMesh() override;

    // The points as a line strip from system memory.
    void Draw(Render::ePipeline* pipeline, const Render::ePrimitiveRange& range) override;

    Render::eMaterial* GetMaterial() const { return m_material; }
    const std::vector<eShapeArea::ePoint>& GetPoints() const { return m_points; }

    // A negative layer is 6 ("grounddynamic").
    static void DrawLine(Render::ePipeline* context, const Vector3& from, const Vector3& to, uint32_t colour,
                         int layer = -1, const Matrix34& world = Matrix34::Identity);
    // The rectangle's outline at height 0.5.
    static void DrawRect(Render::ePipeline* context, const Vector2& corner, const Vector2& opposite, uint32_t colour,
                         int layer = -1, const Matrix34& world = Matrix34::Identity);
    // Right and bottom exclusive: (0, 0, 10, 10) outlines (0, 0) to (9, 9).
    static void DrawIntRect(Render::ePipeline* context, const eIntRect& rect, uint32_t colour, int layer = -1,
                            const Matrix34& world = Matrix34::Identity);

    // Queues the points on the layer under the world matrix.
    static void Queue(Render::ePipeline* context, const std::vector<eShapeArea::ePoint>& points, int layer,
                      const Matrix34& world);

private:
    std::vector<eShapeArea::ePoint> m_points;
    Render::eMaterial* m_material = nullptr;
};

namespace Visuals {

// r_shapePrecision and r_shapeSpriteScale, and the shape mesh as the bones'
// debug line; the release also empties the ribbon builder.
void RegisterShapeMeshes();
void ReleaseShapeMeshes();

} // namespace Visuals
