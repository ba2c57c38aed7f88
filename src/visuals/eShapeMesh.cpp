/*
 * Turns bounding areas and simple curves into lists of coloured points and queues them as line
 * strips. The building methods append points that are white and at height 0, so colour and height
 * are set after building. Queue copies such a list into a new mesh, wraps that in a primitive and
 * submits it; Draw later sends the copied points to the device. The static line and rectangle
 * helpers build their own short lists and join the same path at Queue.
 */
#include "visuals/eShapeMesh.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "core/eRectPacker.h"
#include "geometry/eBoundingAreas.h"
#include "platform/gfx/eGfxEnums.h"
#include "render/eMaterialVertexColor.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "visuals/eRibbonBuilder.h"

#include <cmath>

namespace Visuals {

Core::eConsoleVarFloat r_shapePrecision("r_shapePrecision", 0.2f, "point density of curved debug outlines");

} // namespace Visuals

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr int kArcPoints = 31;
// 31 points span 30 intervals, so this step and the literal 30 in MakeSpreadSector must change
// together with kArcPoints.
constexpr float kArcStep = 0.033333335f; // 1/30
// An edge shorter than this has no direction of its own.
constexpr float kShortEdgeSq = 0.00001f;

Vector2 Turn(const Vector2& v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

float Precision()
{
    return Visuals::r_shapePrecision.value;
}

} // namespace

// ---- shape area

void eShapeArea::SetColor(uint32_t colour)
{
    for (ePoint& p : points)
        p.colour = colour;
}

void eShapeArea::SetHeight(float z)
{
    for (ePoint& p : points)
        p.z = z;
}

void eShapeArea::CloseLoop()
{
    // A line strip does not join its ends, so the first point is repeated, with its colour and
    // height. An empty list stays empty, since front() needs an element.
    if (!points.empty())
        points.push_back(points.front());
}

void eShapeArea::Render(Render::ePipeline* context, int layer, const Matrix34& world) const
{
    if (layer < 0)
        layer = ground ? kLayerGroundDynamic : kLayerInfo;
    eShapeMesh::Queue(context, points, layer, world);
}

void eShapeArea::Create(const eBoundingObject& object)
{
    points.clear();
    switch (object.GetType()) {
    case BoundingType::Box2: {
        const eBoundingBox2& box = static_cast<const eBoundingBox2&>(object);
        Add(box.min);
        Add({box.max.x, box.min.y});
        Add(box.max);
        Add({box.min.x, box.max.y});
        CloseLoop();
        return;
    }
    case BoundingType::Circle2: {
        const eBoundingCircle2& circle = static_cast<const eBoundingCircle2&>(object);
        // The count grows with the circumference: at the default precision a radius of 10 gives
        // int(12.57 + 6) = 18 points, and a radius of 0 still gives 6. They start at the top and
        // run clockwise, as sine drives x.
        const int n = int(circle.radius * Precision() * kTwoPi + 6.0f);
        for (int i = 0; i < n; ++i) {
            const float angle = float(i) * kTwoPi / float(n);
            Add({circle.center.x + circle.radius * std::sin(angle), circle.center.y + circle.radius * std::cos(angle)});
        }
        CloseLoop();
        return;
    }
    case BoundingType::Capsule2: {
        const eBoundingCapsule2& capsule = static_cast<const eBoundingCapsule2&>(object);
        // Two points make a loop of two opposite edges, so each end is swept through half a turn.
        MakeRoundedOutline({capsule.segment.start, capsule.segment.end}, capsule.radius);
        return;
    }
    case BoundingType::Obb2: {
        Vector2 corners[4];
        static_cast<const eBoundingObb2&>(object).GetCorners(corners);
        for (const Vector2& corner : corners)
            Add(corner);
        CloseLoop();
        return;
    }
    case BoundingType::Polygon2: {
        const eBoundingPolygon2& polygon = static_cast<const eBoundingPolygon2&>(object);
        std::vector<Vector2> loop;
        for (const ePolygonEdge& edge : polygon.polygon.edges)
            loop.push_back(edge.start);
        MakeRoundedOutline(loop, polygon.radius);
        return;
    }
    default:
        RAISE_FATAL("Unknown bounding object type for eShapeArea::Create");
    }
}

void eShapeArea::MakeCircle(float radiusX, float radiusY)
{
    points.clear();
    const int n = int((radiusX + radiusY) * Precision() * kTwoPi + 3.0f);
    for (int i = 0; i < n; ++i) {
        const float angle = float(i) * kTwoPi / float(n);
        Add({radiusX * std::cos(angle), radiusY * std::sin(angle)});
    }
    CloseLoop();
}

// Does not clear the list, so that the sector shapes can put their own points first. Points 0, 15
// and 30 are turned by -halfAngle, 0 and +halfAngle.
void eShapeArea::MakeArc(const Vector2& centre, const Vector2& vector, float halfAngle)
{
    for (int i = 0; i < kArcPoints; ++i)
        Add(centre + Turn(vector, -halfAngle + float(i) * 2.0f * halfAngle * kArcStep));
}

void eShapeArea::MakeSector(const Vector2& centre, const Vector2& vector, float halfAngle)
{
    points.clear();
    Add(centre);
    MakeArc(centre, vector, halfAngle);
    Add(centre);
}

void eShapeArea::MakeOpenArc(const Vector2& centre, const Vector2& vector, float halfAngle)
{
    points.clear();
    MakeArc(centre, vector, halfAngle);
}

void eShapeArea::MakeSpreadSector(const Vector2& origin, const Vector2& vector, float halfAngle, float exponent)
{
    points.clear();
    const float d = vector.Length();
    Vector2 up = vector;
    up.Normalize();
    const Vector2 right(up.y, -up.x);
    // k is chosen so that the side curve meets the end of the arc: at x = w it rises by k *
    // w^exponent = t. With d = 10, a half angle of 30 degrees and an exponent of 2, w is 5, t is
    // 8.66 and k is 0.346, so x = 2.5 rises 2.17.
    const float w = std::fabs(d * std::sin(halfAngle));
    const float t = std::fabs(d * std::cos(halfAngle));
    // A fan without width has no sides to bend.
    const float k = w > 0.0f ? t / std::pow(w, exponent) : 0.0f;
    auto side = [&](float x) { return origin + right * x + up * (k * std::pow(std::fabs(x), exponent)); };
    Add(origin);
    for (int i = 0; i < kArcPoints; ++i)
        Add(side(float(i) * w / 30.0f));
    MakeArc(origin, vector, halfAngle);
    // For a positive halfAngle the arc ends at x = -w, so this side runs from there back to x = 0
    // and the strip stays one continuous line.
    for (int j = 0; j < kArcPoints; ++j)
        Add(side(-w + float(j) * w / 30.0f));
    CloseLoop();
}

// Each corner gets a fan of points between the outward normals of the two edges meeting there,
// then the edge leaving it is added, shifted out by the radius. The sweep is forced
// counter-clockwise, so the loop must be too: a clockwise square would swing 270 degrees at each
// corner instead of 90.
void eShapeArea::MakeRoundedOutline(const std::vector<Vector2>& loop, float radius)
{
    points.clear();
    const size_t n = loop.size();
    if (n == 0)
        return;
    // Coinciding corners would divide by zero; an edge shorter than about 0.003 gets the direction
    // (1, 0) instead.
    auto unit = [&](size_t from, size_t to) {
        const Vector2 d = loop[to] - loop[from];
        const float lengthSq = Vector2::Dot(d, d);
        return lengthSq < kShortEdgeSq ? Vector2(1.0f, 0.0f) : d * (1.0f / std::sqrt(lengthSq));
    };
    // Outward (to the right of the edge) normal angles.
    auto normalAngle = [](const Vector2& u) { return std::atan2(-u.x, u.y); };
    float a = normalAngle(unit(n - 1, 0));
    for (size_t m = 0; m < n; ++m) {
        const size_t next = (m + 1) % n;
        const Vector2 u = unit(m, next);
        float b = normalAngle(u);
        // atan2 wraps at half a turn, so whole turns are added until b is no less than a. For a =
        // 170 and b = -100 degrees, b becomes 260 and the fan turns by 90.
        while (b < a)
            b += kTwoPi;
        // A quarter turn at radius 10 and precision 0.2 gives int(3.14 + 6) = 9 steps. The fan
        // stops one step short of b, because the offset corner added after it is the point at b.
        const int k = int(radius * Precision() * std::fabs(b - a) + 6.0f);
        for (int i = 0; i < k; ++i) {
            const float phi = a + float(i) * (b - a) / float(k);
            Add(loop[m] + Vector2(std::cos(phi), std::sin(phi)) * radius);
        }
        const Vector2 offset = Vector2(u.y, -u.x) * radius;
        Add(loop[m] + offset);
        Add(loop[next] + offset);
        a = b;
    }
    CloseLoop();
}

// ---- shape mesh

eShapeMesh::eShapeMesh(const std::vector<eShapeArea::ePoint>& points) : m_points(points)
{
    m_vertexCount = int32_t(points.size());
    m_vertexStride = int32_t(sizeof(eShapeArea::ePoint));
    m_indicesPerPrimitive = 1;
    m_vertexFormat = kVertexFormat;
    eRefPtr<Render::eMaterial>::Assign(m_material, &Render::SharedVertexColorMaterial());
}

eShapeMesh::~eShapeMesh()
{
    eRefPtr<Render::eMaterial>::Assign(m_material, nullptr);
}

void eShapeMesh::Draw(Render::ePipeline*, const Render::ePrimitiveRange&)
{
    eRenderDevice* device = RenderDevice();
    // n points make n - 1 lines, so a five-point box outline draws four. The size test also keeps
    // that subtraction from wrapping on an empty list.
    if (!device || m_points.size() < 2)
        return;
    device->SetFVF(kVertexFormat);
    device->DrawPrimitiveUP(Gfx::PT_LINESTRIP, uint32_t(m_points.size() - 1), m_points.data(),
                            uint32_t(sizeof(eShapeArea::ePoint)));
}

void eShapeMesh::Queue(Render::ePipeline* context, const std::vector<eShapeArea::ePoint>& points, int layer,
                       const Matrix34& world)
{
    if (!context || points.empty())
        return;
    eRefPtr<eShapeMesh> mesh = eRefPtr<eShapeMesh>::Adopt(new eShapeMesh(points));
    Render::eMaterial* material = mesh->GetMaterial();
    Render::ePrimitive* primitive = new Render::ePrimitive();
    primitive->layer = layer;
    primitive->world = world;
    primitive->primitiveCount = int32_t(points.size());
    primitive->SetVertexFormat(kVertexFormat);
    primitive->flags = uint16_t(primitive->flags & ~Render::ePrimitive::Declaration);
    primitive->SetMesh(mesh.Get());
    primitive->SetMaterial(material);
    primitive->stateKey = material->StateKey(0);
    material->PreparePrimitive(*primitive);
    primitive->Submit(*context);
}

void eShapeMesh::DrawLine(Render::ePipeline* context, const Vector3& from, const Vector3& to, uint32_t colour,
                          int layer, const Matrix34& world)
{
    const std::vector<eShapeArea::ePoint> line = {{from.x, from.y, from.z, colour}, {to.x, to.y, to.z, colour}};
    Queue(context, line, layer < 0 ? eShapeArea::kLayerGroundDynamic : layer, world);
}

void eShapeMesh::DrawRect(Render::ePipeline* context, const Vector2& corner, const Vector2& opposite, uint32_t colour,
                          int layer, const Matrix34& world)
{
    const float z = 0.5f;
    const std::vector<eShapeArea::ePoint> outline = {{opposite.x, opposite.y, z, colour},
                                                     {corner.x, opposite.y, z, colour},
                                                     {corner.x, corner.y, z, colour},
                                                     {opposite.x, corner.y, z, colour},
                                                     {opposite.x, opposite.y, z, colour}};
    Queue(context, outline, layer < 0 ? eShapeArea::kLayerGroundDynamic : layer, world);
}

void eShapeMesh::DrawIntRect(Render::ePipeline* context, const eIntRect& rect, uint32_t colour, int layer,
                             const Matrix34& world)
{
    DrawRect(context, Vector2(float(rect.left), float(rect.top)), Vector2(float(rect.right - 1), float(rect.bottom - 1)),
             colour, layer, world);
}

namespace Visuals {

void RegisterShapeMeshes()
{
    r_shapePrecision.Register();
    RibbonBuilder::RegisterVariables();
    // The lambda leaves out the layer and the matrix, so bone lines land on layer 6 under the
    // identity and their end points count as world positions.
    Bone::Services().drawLine = [](Render::ePipeline* context, const Vector3& from, const Vector3& to,
                                   uint32_t colour) { eShapeMesh::DrawLine(context, from, to, colour); };
}

void ReleaseShapeMeshes()
{
    Bone::Services().drawLine = nullptr;
    RibbonBuilder::Reset();
}

} // namespace Visuals
