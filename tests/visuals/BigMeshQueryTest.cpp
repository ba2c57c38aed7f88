// Big-mesh geometry queries: cells under boxes, bounding objects and the
// camera frustum, the triangle and vertex sets of those cells and the
// geometry under a polygon, each held against brute force over every
// triangle of the mesh.
#include "BigMeshFixtures.h"

#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eTriangleClipper2.h"
#include "geometry/eViewFrustum.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "visuals/eBigMeshQuery.h"

#include <set>

using namespace MeshTest;

namespace {

// Reads one hilly mesh of 640 triangles before each test and compares what a query returns with a
// plain loop over those triangles. A triangle is filed in the grid cell that holds its centroid,
// so box and object queries answer in whole cells and return more than the touched triangles; the
// tests therefore bound the answer from below and from above. Faces and Coords turn results into
// standard containers, Touching computes the expected answer. The frustum tests also use the
// shared cameras in Render, which SetUp and TearDown reset.
class BigMeshQuery : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        PutTexture("/t/ground");
        Render::ResetCameras();
        // 20 x 16 quads of 64 from (-300, -200): cells -2 to 3 by -1 to 3.
        mesh = ReadBig(GridSpec(20, 16, 64.0f, Vector2(-300.0f, -200.0f), 1,
                                [](float x, float y) { return 30.0f * std::sin(x * 0.004f) * std::cos(y * 0.006f); })
                           .Chunks());
    }
    void TearDown() override
    {
        // Goes in the reverse order of SetUp: the mesh is released while everything the base class
        // prepared for it still stands.
        mesh.Reset();
        Render::ResetCameras();
        eMeshFixture::TearDown();
    }

    // Walks the set until a negative index marks its end. The result tells which triangles are
    // marked, not in which order they came.
    static std::set<int32_t> Faces(const eBigMeshFaceSet& faces)
    {
        std::set<int32_t> out;
        for (int t = faces.First(); t >= 0; t = faces.Next(t))
            out.insert(t);
        return out;
    }
    // Keeps the query's own order and any repeated cell, because the box test compares the list
    // literally and the frustum test checks its sorting.
    static std::vector<std::pair<int32_t, int32_t>> Coords(const eBigMeshQuery& query)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const eBigMeshQuery::eCellCoord& c : query.Cells())
            out.push_back({c.x, c.y});
        return out;
    }
    // Triangles with a corner in the plane box, by brute force.
    std::set<int32_t> Touching(const Box2& box, const Matrix34& world = Matrix34::Identity) const
    {
        std::set<int32_t> out;
        // Every triangle index is taken, removed or not, so the expectation holds only while no
        // test removes triangles from this mesh. A triangle that crosses the box without a corner
        // in it is not demanded.
        for (int32_t t = 0; t < mesh->GetTriangleCount(); ++t) {
            Vector3 corners[3];
            mesh->GetTriangle(t, corners);
            for (const Vector3& c : corners)
                if (box.ContainsPoint(world.TransformPoint(c).XY()))
                    out.insert(t);
        }
        return out;
    }

    static void LookFrom(eCamera& camera, const Vector3& eye, const Vector3& target)
    {
        camera.SetViewportSize(64, 64);
        camera.SetFov(0.6f);
        camera.SetNearOverride(5);
        camera.SetFarOverride(900);
        camera.LookAt(eye, target, 0, true);
    }

    BigRef mesh;
};

} // namespace

TEST_F(BigMeshQuery, BoxesListTheirCellsWithAMarginClampedToTheGrid)
{
    const eBigMesh::eGrid& grid = mesh->GetGrid();
    ASSERT_EQ((std::vector<int32_t>{grid.x0, grid.y0, grid.x1, grid.y1}), (std::vector<int32_t>{-2, -1, 4, 4}));
    using Cells = std::vector<std::pair<int32_t, int32_t>>;
    struct Case
    {
        Box2 box;
        Cells cells;
    };
    // Lists run row by row with x fastest. The numbers follow from dividing by 256, rounding down,
    // widening by one cell and clamping: x = 256 gives column 1, widened 0 to 2, and y = 600 gives
    // row 2, widened 1 to 3. x = 1030 gives column 4, widened 3 to 5, of which only 3 exists; x =
    // 1300 gives 5, widened 4 to 6, and nothing remains.
    const Case cases[] = {
        // Inside one cell: it and its ring.
        {Box2(Vector2(10, 10), Vector2(20, 20)), {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
        // On the border x = 256: both sides and one more ring.
        {Box2(Vector2(256, 600), Vector2(256, 600)), {{0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 3}, {1, 3}, {2, 3}}},
        // One cell beyond the right border (x = 4 * 256): the border column.
        {Box2(Vector2(1030, 10), Vector2(1040, 20)), {{3, -1}, {3, 0}, {3, 1}}},
        // Two cells beyond: nothing.
        {Box2(Vector2(1300, 10), Vector2(1310, 20)), {}},
        {Box2(Vector2(10, -900), Vector2(20, -800)), {}},
    };
    eBigMeshQuery query;
    query.SetMesh(mesh.Get());
    for (const Case& c : cases) {
        const int count = query.CollectRect(c.box);
        EXPECT_EQ(Coords(query), c.cells) << c.box.min.x << ", " << c.box.min.y;
        EXPECT_EQ(count, int(c.cells.size()));
    }
}

TEST_F(BigMeshQuery, FaceSetsHoldEveryTriangleTouchingTheObject)
{
    // The mesh placed turned a quarter and moved; areas and volumes in the world.
    Matrix34 world = Matrix34::Identity;
    // With the identity, mesh space and world space would coincide, and a query that mixed them up
    // would still pass.
    Matrix34::SetRotationZ(world, 1.5707964f);
    world.T = Vector3(500, -40, 7);
    const eBoundingCircle2 circle(Vector2(420, 100), 90);
    const eBoundingBox3 box(Vector3(380, -400, -100), Vector3(700, -150, 100));
    const eBoundingObject* objects[] = {&circle, &box};
    for (const eBoundingObject* object : objects) {
        eBoundingBox3 worldBox;
        object->GetBox3(worldBox);
        const eBigMeshFaceSet faces(*mesh, *object, world);
        const std::set<int32_t> found = Faces(faces);
        // The circle is held against its bounding square, so triangles in the square's corners
        // that miss the circle itself must be found as well.
        const std::set<int32_t> touching = Touching(Box2(worldBox.min.XY(), worldBox.max.XY()), world);
        ASSERT_FALSE(touching.empty());
        for (int32_t t : touching)
            EXPECT_TRUE(found.count(t)) << "triangle " << t;
        // Nothing farther than the margin of one cell (256) and a triangle (91) away.
        Box2 near(worldBox.min.XY() - Vector2(350, 350), worldBox.max.XY() + Vector2(350, 350));
        const std::set<int32_t> close = Touching(near, world);
        for (int32_t t : found)
            EXPECT_TRUE(close.count(t)) << "triangle " << t;
        EXPECT_LT(found.size(), size_t(mesh->GetTriangleCount()));
    }
}

TEST_F(BigMeshQuery, TheFrustumListsEveryCellItSeesAndNoOther)
{
    Matrix34 world = Matrix34::Identity;
    world.T = Vector3(40, 25, 0);
    LookFrom(Render::PerspectiveCamera, Vector3(-200, -500, 260), Vector3(150, 200, 0));
    Render::CurrentCamera = &Render::PerspectiveCamera;
    eBigMeshQuery query;
    query.FromFrustum(*mesh, world);
    const std::vector<std::pair<int32_t, int32_t>> listed = Coords(query);
    ASSERT_FALSE(listed.empty());
    // Storage order, non-empty cells whose world box the camera sees.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                               [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; }));
    const eViewFrustum& frustum = Render::PerspectiveCamera.GetFrustum();
    const std::set<std::pair<int32_t, int32_t>> cells(listed.begin(), listed.end());
    const eBigMesh::eGrid& grid = mesh->GetGrid();
    for (auto [x, y] : listed) {
        EXPECT_FALSE(grid.Cell(x, y).triangles.empty());
        // Adding the translation to both corners gives the world box only because this matrix has
        // no rotation; a turned mesh would need a new box around all eight corners.
        Box3 moved = grid.GetCellBox(x, y);
        moved.min += world.T;
        moved.max += world.T;
        EXPECT_TRUE(frustum.IntersectsBox(moved));
    }
    // Every triangle the camera sees lies in a listed cell.
    size_t seen = 0;
    for (int32_t t = 0; t < mesh->GetTriangleCount(); ++t) {
        Vector3 corners[3];
        mesh->GetTriangle(t, corners);
        Box3 box(corners[0] + world.T, corners[0] + world.T);
        box.AddPoint(corners[1] + world.T);
        box.AddPoint(corners[2] + world.T);
        // The box of a triangle lies within the box of its cell. If the camera sees the former it
        // must see the latter, so a triangle that passes here may not belong to an unlisted cell.
        if (!frustum.IntersectsBox(box))
            continue;
        ++seen;
        EXPECT_TRUE(cells.count(CellOfPoint(*mesh, CentroidOf(*mesh, t)))) << "triangle " << t;
    }
    // Without these two checks the test would also pass with a camera that sees no triangle, or
    // with a query that lists the whole grid.
    EXPECT_GT(seen, 0u);
    EXPECT_LT(listed.size(), grid.cells.size());

    // The cells' world boxes for the shadow pass.
    std::vector<Box3> boxes;
    query.GetWorldBoxes(boxes, world);
    ASSERT_EQ(boxes.size(), listed.size());
    // World boxes come in the order of the listed cells, so the first box belongs to the first
    // cell. The loop reads x, y and z of each corner as an array.
    const Box3& first = grid.GetCellBox(listed[0].first, listed[0].second);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR((&boxes[0].min.x)[a], (&first.min.x)[a] + (&world.T.x)[a], 1e-3);
        EXPECT_NEAR((&boxes[0].max.x)[a], (&first.max.x)[a] + (&world.T.x)[a], 1e-3);
    }
}

TEST_F(BigMeshQuery, TheReflectionCameraAddsTheCellsOnlyItSees)
{
    // The main camera looks at the left end, the reflection at the right one.
    LookFrom(Render::PerspectiveCamera, Vector3(-250, -150, 150), Vector3(-250, 60, 0));
    LookFrom(Render::ReflectionCamera, Vector3(900, -150, 150), Vector3(900, 60, 0));
    Render::CurrentCamera = &Render::PerspectiveCamera;
    const std::pair<int32_t, int32_t> right = {3, 0};
    eBigMeshQuery query;
    query.FromFrustum(*mesh, Matrix34::Identity);
    std::vector<std::pair<int32_t, int32_t>> main = Coords(query);
    EXPECT_EQ(std::count(main.begin(), main.end(), right), 0);
    // From here on the query also takes the cells in the reflection camera's view. The flag is
    // shared state outside the mesh and the query, so it is reset as soon as the second list has
    // been copied.
    Render::CollectState().waterReflection = true;
    query.FromFrustum(*mesh, Matrix34::Identity);
    const std::vector<std::pair<int32_t, int32_t>> both = Coords(query);
    Render::ResetCollectState();
    EXPECT_EQ(std::count(both.begin(), both.end(), right), 1);
    // Exactly one entry is expected per cell: one seen by both cameras must not be listed twice,
    // or its triangles would be collected twice.
    for (auto cell : main)
        EXPECT_EQ(std::count(both.begin(), both.end(), cell), 1);
}

TEST_F(BigMeshQuery, VertexSetsHoldTheCornersOfTheFaceSet)
{
    const eBoundingBox2 area(Vector2(-120, 300), Vector2(-60, 340));
    const eBigMeshFaceSet faces(*mesh, area, Matrix34::Identity);
    ASSERT_GT(faces.Count(), 0);
    std::set<int> expected;
    for (int t = faces.First(); t >= 0; t = faces.Next(t))
        for (int k = 0; k < 3; ++k)
            expected.insert(int(mesh->GetIndices()[size_t(t) * 3 + size_t(k)]));
    {
        const eBigMeshVertexSet vertices(faces);
        std::set<int> found;
        for (int v = vertices.First(); v >= 0; v = vertices.Next(v))
            found.insert(v);
        // Neighbouring triangles share corners, so both sides are compared as sets of distinct
        // vertices.
        EXPECT_EQ(found, expected);
        // The lock gives the positions of the marked vertices while the set lives.
        ASSERT_NE(vertices.Lock().data, nullptr);
        const int v = *expected.begin();
        EXPECT_EQ(vertices.Lock().Position(v)[0], mesh->Position(v).x);
        // Lock has been called twice by now and the mesh still counts one lock: the set takes it
        // once and gives it back when it is destroyed, which the count of 0 after this block
        // confirms.
        EXPECT_EQ(mesh->GetLockCount(), 1);
    }
    EXPECT_EQ(mesh->GetLockCount(), 0);

    // Cells without triangles give empty sets.
    BigRef empty = ReadBig(GridSpec(1, 1, 10.0f).Chunks());
    Vector3 corners[3];
    for (int32_t t = 0; t < 2; ++t) {
        empty->GetTriangle(t, corners);
        empty->GetGrid().RemoveTriangle(corners, t);
    }
    const eBigMeshFaceSet none(*empty, eBoundingBox2(Vector2(0, 0), Vector2(10, 10)), Matrix34::Identity);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.First(), -1);
    const eBigMeshVertexSet noVertices(none);
    EXPECT_EQ(noVertices.Count(), 0);
}

TEST_F(BigMeshQuery, APolygonCollectsTheTrianglesItCutsAndThoseInside)
{
    // A small square near a cell border: every point within 200 of the first.
    std::vector<Vector2> corners = {{230, 230}, {290, 230}, {290, 290}, {230, 290}};
    // The square is 60 wide and straddles the cell border at 256 on both axes. Its farthest corner
    // is about 85 from the first one, well below the reach of 200.
    ePolygonEdges polygon;
    polygon.Build(corners, Vector2(260, 260));
    TriangleClipper2 clipper;
    std::vector<int32_t> inside;
    CollectGeometryInPolygon(*mesh, clipper, inside, polygon);

    std::set<int32_t> listed;
    for (const TriangleClipper2::eTriangle& t : clipper.Triangles())
        listed.insert(t.tag);
    ASSERT_FALSE(listed.empty());
    const Vector2 first = corners[0];
    std::set<int32_t> expectedInside;
    for (int32_t t = 0; t < mesh->GetTriangleCount(); ++t) {
        Vector3 c[3];
        mesh->GetTriangle(t, c);
        bool near = false;
        for (const Vector3& p : c)
            near = near || Vector2::Distance(p.XY(), first) <= 200.0f;
        const Vector2 centroid = eBigMesh::Centroid(c).XY();
        // The reach is 200 although the polygon spans less.
        if (near && std::fabs(centroid.x - 260) < 250 && std::fabs(centroid.y - 260) < 250) {
            // This direction is demanded only for centroids less than 250 from the middle of the
            // square on each axis. The opposite direction, that a listed triangle has a corner
            // within reach, is checked for all of them.
            EXPECT_TRUE(listed.count(t)) << "triangle " << t;
        }
        if (listed.count(t)) {
            EXPECT_TRUE(near) << "triangle " << t;
        }
        // Zero or a negative distance means on the border or inside, so the inside list goes by
        // the centroid, not by whether the whole triangle fits.
        if (ePolygon2::DistanceToPoint(polygon, centroid) <= 0.0f)
            expectedInside.insert(t);
    }
    EXPECT_EQ(std::set<int32_t>(inside.begin(), inside.end()), expectedInside);
    EXPECT_FALSE(expectedInside.empty());
    // The clipper got each triangle's plane corners, turned clockwise.
    for (const TriangleClipper2::eTriangle& t : clipper.Triangles()) {
        Vector3 c[3];
        mesh->GetTriangle(t.tag, c);
        // The second and third corners change places, which turns a counter-clockwise triangle
        // clockwise and makes the cross product negative. Exact comparison is right here because
        // the coordinates are passed on without arithmetic.
        EXPECT_TRUE(t.a.x == c[0].x && t.a.y == c[0].y && t.b.x == c[2].x && t.b.y == c[2].y && t.c.x == c[1].x &&
                    t.c.y == c[1].y);
        EXPECT_LT(Vector2::Cross(t.b - t.a, t.c - t.a), 0.0f);
    }
}
