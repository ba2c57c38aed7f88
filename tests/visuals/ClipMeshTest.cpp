// Clip-mesh filling and the land cut: clipped pieces lifted back onto their
// source triangles with interpolated values at known points, the vertical
// source that collapses, exact corners, and the big mesh cut by a polygon
// (reused corners, shared and separate new vertices, removals, the grid).
#include "BigMeshFixtures.h"

#include "geometry/ePolygon2.h"
#include "geometry/eTriangleClipper2.h"
#include "io/eIOStreamMemory.h"
#include "visuals/eBigMeshQuery.h"
#include "visuals/eClipMesh.h"

#include <cmath>
#include <set>

using namespace MeshTest;

namespace {

// Not named after the namespace: clang finds both at TEST_F.
class ClipMeshFill : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        for (const char* texture : {"/t/ground", "/t/grass", "/t/dirt"})
            PutTexture(texture);
    }

    // Vertices of format 0x152 written field by field.
    struct eSourceMesh
    {
        eVertexBytes bytes{36};
        std::vector<uint16_t> indices;

        ::ClipMesh::eSource Source() const
        {
            ::ClipMesh::eSource source;
            source.vertices = reinterpret_cast<const uint8_t*>(bytes.bytes.data());
            source.vertexCount = int32_t(bytes.count);
            source.layout = eVertexLayout(36, 0x152);
            source.indices16 = indices.data();
            source.triangleCount = int32_t(indices.size() / 3);
            return source;
        }
    };

    static ePolygonEdges Square(float x0, float y0, float x1, float y1)
    {
        ePolygonEdges polygon;
        polygon.Build(std::vector<Vector2>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}},
                      Vector2((x0 + x1) * 0.5f, (y0 + y1) * 0.5f));
        return polygon;
    }

    struct eFilled
    {
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        eVideoMesh::eLocker Reader()
        {
            return eVideoMesh::eLocker(vertices.data(), int32_t(vertices.size() / 36), eVertexLayout(36, 0x152));
        }
    };
    static eFilled Fill(const TriangleClipper2& clipper, const ::ClipMesh::eSource& source)
    {
        eFilled out;
        out.vertices.assign(clipper.Vertices().size() * 36, 0xCD);
        out.indices.assign(clipper.Output().size() * 3, 0);
        ::ClipMesh::FillBuffers(out.vertices.data(), out.indices.data(), 0x152, 36, clipper, source);
        return out;
    }
};

} // namespace

TEST_F(ClipMeshFill, PiecesTakeTheirSourcesPlaneAndInterpolatedValues)
{
    // Clockwise from above: z = 0.5 x + y; blue at A, green at B (0, 100),
    // red at C (100, 0); u = x / 100, v = y / 100.
    eSourceMesh source;
    source.bytes.Vertex({0, 0, 0, 0, 0, 1}, {0xFF0000FFu}, {0, 0});
    source.bytes.Vertex({0, 100, 100, 0, 1, 0}, {0xFF00FF00u}, {0, 1});
    source.bytes.Vertex({100, 0, 50, 1, 0, 0}, {0xFFFF0000u}, {1, 0});
    source.indices = {0, 1, 2};
    TriangleClipper2 clipper;
    clipper.AddTriangle({0, 0}, {0, 100}, {100, 0}, 0);
    clipper.Clip(Square(10, 10, 40, 30), TriangleClipper2::KeepInside);
    ASSERT_FALSE(clipper.Output().empty());
    eFilled filled = Fill(clipper, source.Source());
    for (size_t i = 0; i < clipper.Output().size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(filled.indices[i * 3 + size_t(k)], clipper.Output()[i].index[k]);

    const eVideoMesh::eLocker out = filled.Reader();
    std::set<uint16_t> used;
    for (const TriangleClipper2::eOutputTriangle& t : clipper.Output())
        used.insert(t.index, t.index + 3);
    for (uint16_t v : used) {
        const Vector2 p = clipper.Vertices()[v];
        const float wb = p.y / 100.0f, wc = p.x / 100.0f, wa = 1.0f - wb - wc;
        const float* position = out.Position(v);
        EXPECT_NEAR(position[0], p.x, 1e-4);
        EXPECT_NEAR(position[2], 0.5f * p.x + p.y, 1e-3) << p.x << ", " << p.y;
        const float* uv = out.Texture(v, 0);
        EXPECT_NEAR(uv[0], wc, 1e-5);
        EXPECT_NEAR(uv[1], wb, 1e-5);
        Vector3 normal(wc, wb, wa);
        Vector3::Normalize(normal);
        const float* n = out.Normal(v);
        EXPECT_NEAR(n[0], normal.x, 1e-4);
        EXPECT_NEAR(n[1], normal.y, 1e-4);
        EXPECT_NEAR(n[2], normal.z, 1e-4);
        const uint32_t colour = *out.Diffuse(v);
        EXPECT_EQ(colour >> 24, 0xFFu);
        EXPECT_NEAR(double(colour & 0xFF), 255.0 * wa, 1.0);
        EXPECT_NEAR(double(colour >> 8 & 0xFF), 255.0 * wb, 1.0);
        EXPECT_NEAR(double(colour >> 16 & 0xFF), 255.0 * wc, 1.0);
    }
}

TEST_F(ClipMeshFill, CornersAreExactAndAVerticalSourceCollapsesOntoItsFirstCorner)
{
    eSourceMesh source;
    // A ground triangle (kept whole by a polygon around it) and a wall standing in x = 50.
    source.bytes.Vertex({0, 0, 5, 0, 0, 1}, {0xFF336699u}, {0.25f, 0.5f});
    source.bytes.Vertex({0, 40, 5, 0, 0, 1}, {0xFF336699u}, {0.25f, 1.0f});
    source.bytes.Vertex({40, 0, 5, 0, 0, 1}, {0xFF336699u}, {0.75f, 0.5f});
    source.bytes.Vertex({50, 0, 0, 1, 0, 0}, {0xFF0000FFu}, {0.1f, 0.2f});
    source.bytes.Vertex({50, 10, 0, 1, 0, 0}, {0xFF00FF00u}, {0.3f, 0.2f});
    source.bytes.Vertex({50, 0, 30, 1, 0, 0}, {0xFFFF0000u}, {0.1f, 0.9f});
    source.indices = {0, 1, 2, 3, 4, 5};
    TriangleClipper2 clipper;
    clipper.AddTriangle({0, 0}, {0, 40}, {40, 0}, 0);
    // The wall's shadow in the plane is a sliver along x = 50.
    clipper.AddTriangle({50, 0}, {49.5f, 5}, {50.5f, 10}, 1);
    clipper.Clip(Square(-10, -10, 60, 60), TriangleClipper2::KeepInside);
    eFilled filled = Fill(clipper, source.Source());
    const eVideoMesh::eLocker out = filled.Reader();
    int walls = 0;
    for (const TriangleClipper2::eOutputTriangle& t : clipper.Output())
        for (int k = 0; k < 3; ++k) {
            const int v = t.index[k];
            if (t.tag == 0) {
                // Every piece corner of the ground triangle is one of its corners here.
                EXPECT_EQ(*out.Diffuse(v), 0xFF336699u);
                EXPECT_NEAR(out.Position(v)[2], 5.0f, 1e-5);
                continue;
            }
            ++walls;
            EXPECT_EQ(out.Position(v)[0], 50.0f);
            EXPECT_EQ(out.Position(v)[1], 0.0f);
            EXPECT_EQ(out.Position(v)[2], 0.0f);
            EXPECT_EQ(out.Normal(v)[0], 1.0f);
            EXPECT_EQ(*out.Diffuse(v), ::ClipMesh::kDefaultColour);
            EXPECT_EQ(out.Texture(v, 0)[0], 0.1f);
            EXPECT_EQ(out.Texture(v, 0)[1], 0.2f);
        }
    EXPECT_EQ(walls, 3);

    // The same through a video mesh made anew in its own format.
    eVideoMesh mesh;
    mesh.Create(0x152, 1, 3);
    ::ClipMesh::FillVideoMesh(mesh, clipper, source.Source());
    EXPECT_EQ(mesh.GetVertexCount(), int32_t(clipper.Vertices().size()));
    EXPECT_EQ(mesh.GetIndexCount(), int32_t(clipper.Output().size() * 3));
    EXPECT_EQ(Vertices(mesh), filled.vertices);
}

TEST_F(ClipMeshFill, TheLandCutReplacesCutTrianglesAndSharesNewVerticesWithinAGroup)
{
    // Two quads of 100: the left in grass (group 0), the right in dirt
    // (group 1). Heights z = 0.1 x; colours by corner.
    eBigSpec spec = GridSpec(2, 1, 100.0f, Vector2(), 1, [](float x, float) { return 0.1f * x; });
    spec.counts = {2, 2};
    spec.textures = {"/t/grass", "/t/dirt"};
    spec.colours = {0xFF000000u, 0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FFFFu};
    BigRef mesh = ReadBig(spec.Chunks());
    mesh->rebuildMark = false;
    // A square hole across the shared edge x = 100.
    const ePolygonEdges hole = Square(80, 20, 130, 60);
    TriangleClipper2 clipper;
    std::vector<int32_t> inside;
    CollectGeometryInPolygon(*mesh, clipper, inside, hole);
    ASSERT_EQ(clipper.Triangles().size(), 4u);
    clipper.Clip(hole, TriangleClipper2::KeepOutside);
    const int32_t oldVertices = mesh->GetVertexCount();
    const int32_t oldTriangles = mesh->GetTriangleCount();

    // Pieces per group; each clipper vertex that is no source corner is new once per group.
    std::set<int32_t> sources;
    std::set<std::pair<uint16_t, uint16_t>> newPoints; // (group, clipper vertex)
    int32_t pieces = 0;
    for (const TriangleClipper2::eOutputTriangle& t : clipper.Output()) {
        Vector3 c[3];
        mesh->GetTriangle(t.tag, c);
        int reused = 0;
        for (int k = 0; k < 3; ++k) {
            const Vector2& p = clipper.Vertices()[t.index[k]];
            bool corner = false;
            for (const Vector3& s : c)
                corner = corner || (std::fabs(p.x - s.x) <= 0.00001f && std::fabs(p.y - s.y) <= 0.00001f);
            reused += corner;
        }
        if (reused == 3)
            continue;
        ++pieces;
        sources.insert(t.tag);
        for (int k = 0; k < 3; ++k) {
            const Vector2& p = clipper.Vertices()[t.index[k]];
            bool corner = false;
            for (const Vector3& s : c)
                corner = corner || (std::fabs(p.x - s.x) <= 0.00001f && std::fabs(p.y - s.y) <= 0.00001f);
            if (!corner)
                newPoints.insert({uint16_t(t.tag / 2), t.index[k]});
        }
    }
    ASSERT_GT(pieces, 0);
    // The hole's corners on the shared edge are new in both groups.
    int onEdge = 0;
    for (auto [group, point] : newPoints)
        onEdge += std::fabs(clipper.Vertices()[point].x - 100.0f) < 1e-4f && group == 0;
    EXPECT_EQ(onEdge, 2);

    mesh->ApplyCut(clipper, {});
    EXPECT_EQ(mesh->GetVertexCount(), oldVertices + int32_t(newPoints.size()));
    EXPECT_EQ(mesh->GetTriangleCount(), oldTriangles + pieces);
    EXPECT_EQ(mesh->addedTriangles, pieces);
    EXPECT_EQ(mesh->removedTriangles, int32_t(sources.size()));
    EXPECT_TRUE(mesh->rebuildMark);
    // Cut triangles leave the grid; the new ones take their sources' groups.
    for (int32_t t = 0; t < oldTriangles; ++t)
        EXPECT_EQ(IsLive(*mesh, t), sources.count(t) == 0) << t;
    const std::vector<uint16_t>& groups = mesh->GetGrid().groups;
    ASSERT_EQ(groups.size(), size_t(mesh->GetTriangleCount()));
    int perGroup[2] = {0, 0};
    for (int32_t t = oldTriangles; t < mesh->GetTriangleCount(); ++t) {
        ASSERT_LT(groups[size_t(t)], 2);
        // Counter-clockwise from above, as the mesh's own triangles run.
        Vector3 c[3];
        mesh->GetTriangle(t, c);
        EXPECT_GT(Vector2::Cross(c[1].XY() - c[0].XY(), c[2].XY() - c[0].XY()), 0.0f) << t;
        ++perGroup[groups[size_t(t)]];
        const auto cell = CellOfPoint(*mesh, CentroidOf(*mesh, t));
        const std::vector<int32_t>& list = mesh->GetGrid().Cell(cell.first, cell.second).triangles;
        EXPECT_EQ(std::count(list.begin(), list.end(), t), 1);
    }
    // Triangles of one group come before the next group's.
    for (int32_t t = oldTriangles + 1; t < mesh->GetTriangleCount(); ++t)
        EXPECT_LE(groups[size_t(t - 1)], groups[size_t(t)]);
    EXPECT_GT(perGroup[0], 0);
    EXPECT_GT(perGroup[1], 0);
    // New vertices lie on their source planes, with their normals and values.
    const eVideoMesh::eLocker lock(*mesh);
    std::set<std::pair<float, float>> edgePoints;
    for (int32_t v = oldVertices; v < mesh->GetVertexCount(); ++v) {
        const float* p = lock.Position(v);
        EXPECT_NEAR(p[2], 0.1f * p[0], 1e-3) << v;
        const float* n = lock.Normal(v);
        EXPECT_NEAR(n[0], -0.1f / std::sqrt(1.01f), 1e-4);
        EXPECT_NEAR(n[2], 1.0f / std::sqrt(1.01f), 1e-4);
        EXPECT_NEAR(lock.Texture(v, 0)[0], p[0] / 64.0f, 1e-4);
        EXPECT_EQ(*lock.Diffuse(v) >> 24, 0xFFu);
        if (std::fabs(p[0] - 100.0f) < 1e-4f)
            edgePoints.insert({p[0], p[1]});
    }
    // Two hole corners on the edge, each made once per group: four vertices, two places.
    EXPECT_EQ(edgePoints.size(), 2u);
}

TEST_F(ClipMeshFill, AnUncutPieceAddsNothingAndListedTrianglesAreRemovedToo)
{
    BigRef mesh = ReadBig(GridSpec(2, 1, 100.0f).Chunks());
    TriangleClipper2 clipper;
    Vector3 c[3];
    for (int32_t t = 0; t < 2; ++t) {
        mesh->GetTriangle(t, c);
        clipper.AddTriangle(c[0].XY(), c[1].XY(), c[2].XY(), t);
    }
    // Far away: every piece is its whole source.
    clipper.Clip(Square(500, 500, 510, 510), TriangleClipper2::KeepOutside);
    ASSERT_EQ(clipper.Output().size(), 2u);
    mesh->ApplyCut(clipper, {});
    EXPECT_EQ(mesh->GetTriangleCount(), 4);
    EXPECT_EQ(mesh->GetVertexCount(), 6);
    EXPECT_TRUE(IsLive(*mesh, 0) && IsLive(*mesh, 1));
    EXPECT_EQ(mesh->removedTriangles, 0);
    EXPECT_TRUE(mesh->rebuildMark);
    mesh->ApplyCut(clipper, {1, 3});
    EXPECT_TRUE(IsLive(*mesh, 0) && IsLive(*mesh, 2));
    EXPECT_FALSE(IsLive(*mesh, 1) || IsLive(*mesh, 3));
    EXPECT_EQ(mesh->removedTriangles, 2);
    EXPECT_EQ(mesh->GetGrid().cells[0].triangles, (std::vector<int32_t>{0, 2}));
}

TEST_F(ClipMeshFill, ACutThroughATriangleWithoutAHeightKeepsTheMapReadable)
{
    // The middle vertex so far down that lifting a point onto the planes
    // around it overflows.
    eBigSpec spec = GridSpec(2, 2, 100.0f);
    spec.positions[4].z = -1.7e38f;
    BigRef mesh = ReadBig(spec.Chunks());
    const int32_t oldVertices = mesh->GetVertexCount();
    TriangleClipper2 clipper;
    std::vector<int32_t> inside;
    const ePolygonEdges hole = Square(60, 60, 140, 140);
    CollectGeometryInPolygon(*mesh, clipper, inside, hole);
    clipper.Clip(hole, TriangleClipper2::KeepOutside);
    mesh->ApplyCut(clipper, inside);
    ASSERT_GT(mesh->GetVertexCount(), oldVertices);
    for (int32_t v = oldVertices; v < mesh->GetVertexCount(); ++v) {
        const Vector3 p = mesh->Position(v);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "vertex " << v;
        // Still at the cut's point in the plane.
        EXPECT_TRUE(std::fabs(p.x - 60.0f) < 1e-3f || std::fabs(p.x - 140.0f) < 1e-3f ||
                    std::fabs(p.y - 60.0f) < 1e-3f || std::fabs(p.y - 140.0f) < 1e-3f)
            << p.x << ", " << p.y;
    }
    IO::eMemoryStream saved;
    mesh->Save(saved);
    const std::string bytes(reinterpret_cast<const char*>(saved.GetData()), size_t(saved.GetLength()));
    BigRef again = ReadBig(bytes.substr(4));
    EXPECT_EQ(again->GetVertexCount(), mesh->GetVertexCount());
    EXPECT_EQ(again->GetTriangleCount(), mesh->GetTriangleCount());
}

TEST_F(ClipMeshFill, ALandCutTakesExactlyThePolygonOutOfTheGround)
{
    // Random convex holes in a sloped ground of two sub-meshes: the live
    // triangles lose exactly the hole's area, every new vertex lies on the
    // ground, no live triangle is inside the hole, each is filed once, and
    // compaction keeps the area.
    auto height = [](float x, float y) { return 0.1f * x + 0.05f * y + 3.0f; };
    auto area = [](const Vector2& a, const Vector2& b, const Vector2& c) {
        return std::fabs(double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y)) * 0.5;
    };
    auto liveArea = [&](const eBigMesh& mesh) {
        double sum = 0;
        for (int32_t t = 0; t < mesh.GetTriangleCount(); ++t)
            if (IsLive(mesh, t)) {
                Vector3 c[3];
                mesh.GetTriangle(t, c);
                sum += area(c[0].XY(), c[1].XY(), c[2].XY());
            }
        return sum;
    };
    uint32_t seed = 12345;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        eBigSpec spec = GridSpec(6, 6, 50.0f, Vector2(), 2, height);
        spec.textures = {"/t/grass", "/t/dirt"};
        BigRef mesh = ReadBig(spec.Chunks());
        const Vector2 centre{70 + 160 * random(), 70 + 160 * random()};
        const int n = 3 + int(random() * 6);
        const float radius = 15 + 40 * random();
        std::vector<Vector2> points;
        for (int i = 0; i < n; ++i) {
            const float angle = 6.2831853f * (float(i) + 0.8f * random()) / float(n);
            points.push_back(centre + Vector2(std::cos(angle), std::sin(angle)) * radius);
        }
        double hole = 0;
        for (int i = 1; i + 1 < n; ++i)
            hole += area(points[0], points[size_t(i)], points[size_t(i) + 1]);
        ePolygonEdges polygon;
        polygon.Build(points, centre);

        const double before = liveArea(*mesh);
        const int32_t oldVertices = mesh->GetVertexCount();
        TriangleClipper2 clipper;
        std::vector<int32_t> inside;
        CollectGeometryInPolygon(*mesh, clipper, inside, polygon);
        clipper.Clip(polygon, TriangleClipper2::KeepOutside);
        mesh->ApplyCut(clipper, inside);

        const double after = liveArea(*mesh);
        EXPECT_NEAR(after, before - hole, 0.05);
        ASSERT_GT(mesh->GetVertexCount(), oldVertices);
        for (int32_t v = oldVertices; v < mesh->GetVertexCount(); ++v) {
            const Vector3 p = mesh->Position(v);
            EXPECT_NEAR(p.z, height(p.x, p.y), 1e-3f) << "vertex " << v;
        }
        std::vector<int> filed(size_t(mesh->GetTriangleCount()), 0);
        for (const eBigMesh::eCell& cell : mesh->GetGrid().cells)
            for (int32_t t : cell.triangles)
                ++filed[size_t(t)];
        for (int32_t t = 0; t < mesh->GetTriangleCount(); ++t) {
            EXPECT_EQ(filed[size_t(t)], IsLive(*mesh, t) ? 1 : 0) << "triangle " << t;
            if (IsLive(*mesh, t)) {
                EXPECT_GT(ePolygon2::DistanceToPoint(polygon, CentroidOf(*mesh, t).XY()), -1e-3f) << "triangle " << t;
            }
        }
        mesh->Compact();
        EXPECT_NEAR(liveArea(*mesh), after, 0.05);
    }
}
