// Shape areas and shape meshes: the outline of every area kind (held
// against the area's own geometry), the curved builders and their minimum
// point counts, lines and rectangles queued through a temporary shape mesh
// that the queued primitive keeps alive, the draw as a line strip, and the
// bones' debug line.
#include "MeshTestSupport.h"

#include "animation/eBone.h"
#include "core/eRectPacker.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eSegment.h"
#include "render/eLayer.h"
#include "render/eMaterialVertexColor.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "visuals/eShapeMesh.h"

#include <cmath>

using namespace MeshTest;
using ePoint = eShapeArea::ePoint;

namespace {

class ShapeMesh : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        Render::RegisterLayerFactories();
    }
    void TearDown() override
    {
        Visuals::r_shapePrecision.value = Visuals::r_shapePrecision.Default();
        Visuals::ReleaseShapeMeshes();
        eMeshFixture::TearDown();
    }

    static Vector2 At(const ePoint& p) { return {p.x, p.y}; }
    static bool Same(const ePoint& a, const Vector2& b, float tolerance = 1e-4f)
    {
        return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
    }
    static void ExpectClosed(const eShapeArea& shape)
    {
        ASSERT_GE(shape.points.size(), 2u);
        EXPECT_TRUE(Same(shape.points.back(), At(shape.points.front()), 0.0f));
    }
    static std::vector<Render::ePrimitive*> Queued(const Render::ePipeline& pipeline, int layer)
    {
        std::vector<Render::ePrimitive*> out;
        for (Render::eOperation* operation : pipeline.FindLayer(layer)->Queue())
            out.push_back(static_cast<Render::ePrimitive*>(operation));
        return out;
    }
};

} // namespace

TEST_F(ShapeMesh, EveryAreaKindGivesItsClosedOutline)
{
    eShapeArea shape;
    shape.Create(eBoundingBox2(Vector2(1, 2), Vector2(5, 7)));
    ASSERT_EQ(shape.points.size(), 5u);
    const Vector2 box[4] = {{1, 2}, {5, 2}, {5, 7}, {1, 7}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Same(shape.points[size_t(i)], box[i]));
    ExpectClosed(shape);
    for (const ePoint& p : shape.points)
        EXPECT_TRUE(p.z == 0.0f && p.colour == 0xFFFFFFFFu);

    // Radius 10 at the default precision: 18 points from due north, clockwise.
    shape.Create(eBoundingCircle2(Vector2(3, 4), 10));
    ASSERT_EQ(shape.points.size(), 19u);
    EXPECT_TRUE(Same(shape.points[0], {3, 14}));
    for (const ePoint& p : shape.points)
        EXPECT_NEAR(Vector2::Distance(At(p), Vector2(3, 4)), 10.0f, 1e-4);
    EXPECT_GT(shape.points[1].x, 3.0f);
    ExpectClosed(shape);
    // Radius 0: six points at the centre and the first again.
    shape.Create(eBoundingCircle2(Vector2(3, 4), 0));
    ASSERT_EQ(shape.points.size(), 7u);
    for (const ePoint& p : shape.points)
        EXPECT_TRUE(Same(p, {3, 4}, 0.0f));

    const eBoundingObb2 obb(Vector2(0, 0), Vector2(0.6f, 0.8f), 10, 4);
    Vector2 corners[4];
    obb.GetCorners(corners);
    shape.Create(obb);
    ASSERT_EQ(shape.points.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Same(shape.points[size_t(i)], corners[i]));

    // The stadium of a capsule: every point at its radius from the spine.
    const eBoundingCapsule2 capsule(Vector2(0, 0), Vector2(30, 0), 5);
    shape.Create(capsule);
    ExpectClosed(shape);
    EXPECT_GT(shape.points.size(), 20u);
    for (const ePoint& p : shape.points)
        EXPECT_NEAR(std::sqrt(capsule.segment.DistanceSquared(At(p))), 5.0f, 1e-3) << p.x << ", " << p.y;

    // A polygon grown by its radius: every point that far outside it.
    const eBoundingPolygon2 polygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, Vector2(10, 5), 3);
    shape.Create(polygon);
    ExpectClosed(shape);
    for (const ePoint& p : shape.points)
        EXPECT_NEAR(ePolygon2::DistanceToPoint(polygon.polygon, At(p)), 3.0f, 1e-3) << p.x << ", " << p.y;

    EXPECT_FATAL(shape.Create(eBoundingSphere3(Vector3(), 1)), "Unknown bounding object type for eShapeArea::Create");
}

TEST_F(ShapeMesh, CurvesFallBackToTheirLeastPointsWithoutPrecision)
{
    Visuals::r_shapePrecision.value = 0.0f;
    eShapeArea shape;
    shape.MakeCircle(50, 20);
    EXPECT_EQ(shape.points.size(), 4u);
    EXPECT_TRUE(Same(shape.points[0], {50, 0}));
    shape.Create(eBoundingCircle2(Vector2(), 40));
    EXPECT_EQ(shape.points.size(), 7u);
    // Four corners of six arc points and two edge ends, then the first again.
    shape.MakeRoundedOutline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 2);
    EXPECT_EQ(shape.points.size(), 33u);
    Visuals::r_shapePrecision.value = 0.2f;
    shape.MakeCircle(10, 10);
    EXPECT_EQ(shape.points.size(), size_t(int(20 * 0.2f * 6.2831855f + 3)) + 1);
}

TEST_F(ShapeMesh, ArcsSectorsAndFans)
{
    const Vector2 centre(10, 10), v(0, 20);
    const float h = 0.5f;
    auto turned = [&](float angle) {
        return centre + Vector2(v.x * std::cos(angle) - v.y * std::sin(angle), v.x * std::sin(angle) + v.y * std::cos(angle));
    };
    eShapeArea shape;
    shape.MakeOpenArc(centre, v, h);
    ASSERT_EQ(shape.points.size(), 31u);
    EXPECT_TRUE(Same(shape.points[0], turned(-h)));
    EXPECT_TRUE(Same(shape.points[15], centre + v));
    EXPECT_TRUE(Same(shape.points[30], turned(h)));
    shape.MakeArc(centre, v, h);
    EXPECT_EQ(shape.points.size(), 62u);
    shape.MakeSector(centre, v, h);
    ASSERT_EQ(shape.points.size(), 33u);
    EXPECT_TRUE(Same(shape.points[0], centre) && Same(shape.points[32], centre));

    // With exponent 1 the fan's sides are straight lines to the ends of its rim.
    shape.MakeSpreadSector(centre, v, h, 1.0f);
    ASSERT_EQ(shape.points.size(), 1u + 31 + 31 + 31 + 1);
    ExpectClosed(shape);
    EXPECT_TRUE(Same(shape.points[0], centre));
    EXPECT_TRUE(Same(shape.points[31], turned(-h), 1e-3f));
    EXPECT_TRUE(Same(shape.points[32], turned(-h), 1e-3f));
    EXPECT_TRUE(Same(shape.points[62], turned(h), 1e-3f));
    EXPECT_TRUE(Same(shape.points[63], turned(h), 1e-3f));
    EXPECT_TRUE(Same(shape.points[93], centre));
    for (int i = 1; i <= 31; ++i) {
        const Vector2 d = At(shape.points[size_t(i)]) - centre, rim = turned(-h) - centre;
        EXPECT_NEAR(Vector2::Cross(d, rim), 0.0f, 1e-2) << i;
    }
    // A steeper exponent bends the sides inward.
    shape.MakeSpreadSector(centre, v, h, 2.0f);
    const Vector2 mid = At(shape.points[16]) - centre, rim = turned(-h) - centre;
    EXPECT_LT(Vector2::Cross(rim, mid), 0.0f);
}

TEST_F(ShapeMesh, LinesAndRectanglesQueueAShapeMeshThatLivesWithThePrimitive)
{
    Render::ePipeline pipeline(true);
    eShapeMesh::DrawIntRect(&pipeline, eIntRect{0, 0, 10, 10}, 0xFF00FF00u);
    std::vector<Render::ePrimitive*> queued = Queued(pipeline, Render::LayerGroundDynamic);
    ASSERT_EQ(queued.size(), 1u);
    const Render::ePrimitive& rect = *queued[0];
    const eShapeMesh* mesh = dynamic_cast<const eShapeMesh*>(rect.GetMesh());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetRefCount(), 1); // the primitive's: the builder let go
    EXPECT_EQ(rect.primitiveCount, 5);
    EXPECT_EQ(rect.GetVertexFormat(), 0x42u);
    EXPECT_EQ(rect.flags & Render::ePrimitive::Declaration, 0);
    EXPECT_EQ(rect.GetMaterial(), &Render::SharedVertexColorMaterial());
    const Vector2 outline[5] = {{9, 9}, {0, 9}, {0, 0}, {9, 0}, {9, 9}};
    ASSERT_EQ(mesh->GetPoints().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(Same(mesh->GetPoints()[size_t(i)], outline[i]));
        EXPECT_EQ(mesh->GetPoints()[size_t(i)].z, 0.5f);
        EXPECT_EQ(mesh->GetPoints()[size_t(i)].colour, 0xFF00FF00u);
    }

    // Drawn from system memory as a strip of four segments.
    device.TakeCalls();
    const_cast<eShapeMesh*>(mesh)->Draw(&pipeline, rect);
    const std::vector<std::string> calls = device.TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawPrimitiveUP 3 4 16"), calls.end());

    // A shape area on its ground flag's layer, a line on an explicit one.
    eShapeArea area;
    area.MakeSector(Vector2(), Vector2(0, 5), 0.3f);
    area.SetColor(0xFF123456u);
    area.SetHeight(2.0f);
    area.Render(&pipeline, -1, Matrix34::Identity);
    ASSERT_EQ(Queued(pipeline, Render::LayerInfo).size(), 1u);
    const eShapeMesh* sector = static_cast<const eShapeMesh*>(Queued(pipeline, Render::LayerInfo)[0]->GetMesh());
    EXPECT_EQ(sector->GetPoints()[3].colour, 0xFF123456u);
    EXPECT_EQ(sector->GetPoints()[3].z, 2.0f);
    area.ground = true;
    area.Render(&pipeline, -1, Matrix34::Identity);
    EXPECT_EQ(Queued(pipeline, Render::LayerGroundDynamic).size(), 2u);
    eShapeMesh::DrawLine(&pipeline, Vector3(0, 0, 0), Vector3(1, 2, 3), 0xFFFFFFFFu, Render::LayerDebug);
    ASSERT_EQ(Queued(pipeline, Render::LayerDebug).size(), 1u);
    EXPECT_EQ(Queued(pipeline, Render::LayerDebug)[0]->primitiveCount, 2);

    // The bones' debug line draws through the shape mesh.
    Visuals::RegisterShapeMeshes();
    ASSERT_NE(Bone::Services().drawLine, nullptr);
    Bone::Services().drawLine(&pipeline, Vector3(), Vector3(5, 5, 5), 0xFFFF0000u);
    ASSERT_EQ(Queued(pipeline, Render::LayerGroundDynamic).size(), 3u);
    const eShapeMesh* line = static_cast<const eShapeMesh*>(Queued(pipeline, Render::LayerGroundDynamic)[2]->GetMesh());
    EXPECT_EQ(line->GetPoints()[1].x, 5.0f);
    EXPECT_EQ(line->GetPoints()[0].colour, 0xFFFF0000u);
    pipeline.ClearLayers();
}
