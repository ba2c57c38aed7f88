// The big poly view over the recording device: the demo map read as a
// resource and parted into pool items, an empty mesh, copies sharing the
// mesh, the shadow pass's cell boxes, decal targets and the land cut's
// rebuild, and the visible cells' outline.
#include "BigMeshFixtures.h"

#include "geometry/eBoundingVolumes.h"
#include "geometry/ePolygon2.h"
#include "geometry/eTriangleClipper2.h"
#include "geometry/trace/eWireframe.h"
#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/eLineMesh.h"
#include "render/ePipeline.h"
#include "visuals/eBigMeshPoolItem.h"
#include "visuals/eBigPolyView.h"
#include "visuals/eDecalTargets.h"

#include <set>

using namespace MeshTest;

namespace {

// Reads small generated grids, and once the demo map, as view resources, runs frames on them and
// checks the pool items, visible cells and decal hits that come out. The mesh carries a rebuild
// mark: copying a view or cutting the land sets it, and the next prepared or rendered frame clears
// it and parts the triangles into items again. The tests share global state, namely the
// perspective camera, the wireframe sink and the outline switch, so the fixture sets the camera
// before each test and restores all three afterwards.
class BigPolyView : public eMeshFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the steps of this class run
        // while its environment stands.
        eMeshFixture::SetUp();
        PutTexture("/t/ground");
        Render::RegisterLayerFactories();
        Render::ResetCameras();
        LookFrom(Vector3(-100, -100, 400), Vector3(300, 300, 0));
    }
    void TearDown() override
    {
        // The outline test hands the sink a line mesh on its own stack, so the pointer has to be
        // cleared before another test draws.
        Wireframe::SetDefaultSink(nullptr);
        Visuals::v_bigMesh.value = 0;
        Render::ResetCameras();
        eMeshFixture::TearDown();
    }

    // Writes to the one shared perspective camera and makes it current. Every call counts as a
    // camera change, which is what makes stored cell boxes go stale.
    static void LookFrom(const Vector3& eye, const Vector3& target)
    {
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(64, 64);
        camera.SetFov(0.9f);
        camera.SetNearOverride(5);
        camera.SetFarOverride(3000);
        camera.LookAt(eye, target, 0, true);
        Render::CurrentCamera = &camera;
    }

    // A view read from a file of the chunks.
    eRefPtr<eBigPolyView> View(const std::string& chunks, bool ground = true)
    {
        Put("/t/land.ply", "BPLY" + chunks);
        // Adopt takes over the reference that Create returns. A resource of another type casts to
        // null and fails the check below.
        eRefPtr<eBigPolyView> view =
            eRefPtr<eBigPolyView>::Adopt(dynamic_cast<eBigPolyView*>(eResource::Create("/t/land.ply")));
        EXPECT_TRUE(view);
        view->SetFlag(eView::FlagGround, ground);
        return view;
    }

    // Every triangle held by exactly one item, and each item's corners its triangles'.
    static void ExpectItemsCoverEveryTriangle(const eBigPolyView& view)
    {
        // Counts the holders of each triangle: a gap between items leaves a 0 and an overlap makes
        // a 2, and either one lowers the number of ones below the triangle count.
        const eBigMesh& mesh = *view.GetBigMesh();
        std::vector<int> holders(size_t(mesh.GetTriangleCount()), 0);
        for (const eBigMeshPoolItem* item : view.GetPoolItems()) {
            EXPECT_LE(item->EndTriangle() - item->FirstTriangle(), eBigMeshPoolItem::kMaxTriangles);
            EXPECT_LE(item->GetVertexCount(), eBigMeshPoolItem::kMaxVertices);
            for (int32_t t = item->FirstTriangle(); t < item->EndTriangle(); ++t)
                ++holders[size_t(t)];
        }
        EXPECT_EQ(std::count(holders.begin(), holders.end(), 1), mesh.GetTriangleCount());
        // Samples the lookup from triangle to item in wide steps to keep big meshes quick. A mesh
        // of 512 triangles is sampled at triangle 0 only.
        for (int32_t t = 0; t < mesh.GetTriangleCount(); t += 9973)
            EXPECT_EQ(view.GetPoolItems()[size_t(view.ItemOf(t))]->FirstTriangle() <= t, true);
    }
};

} // namespace

TEST_F(BigPolyView, TheDemoMapReadsAsABigViewAndPartsIntoItems)
{
    MountDemo();
    eRefPtr<eResource> made = eRefPtr<eResource>::Adopt(eResource::Create("/map/demo/land.ply"));
    eBigPolyView* view = dynamic_cast<eBigPolyView*>(made.Get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetType(), eView::TypePoly);
    EXPECT_TRUE(view->IsBigView());
    const eBigMesh& mesh = *view->GetBigMesh();
    EXPECT_GE(mesh.GetTriangleCount(), 200000);
    EXPECT_EQ(mesh.GetSubMeshes().size(), 4u);
    EXPECT_FALSE(mesh.GetGrid().IsEmpty());
    EXPECT_TRUE(mesh.GetBasis().IsValid());
    Box3 box;
    EXPECT_EQ(view->GetBoundingBox(box, Matrix34::Identity), eView::BoxLocal);
    // The box ends at 320 quads of 32 units, which is 10240.
    EXPECT_EQ(box.max.x, 320 * 32.0f);
    // No items until the first frame that needs them.
    EXPECT_TRUE(view->GetPoolItems().empty());
    view->SetFlag(eView::FlagGround, true);
    view->PrepareFrame(Matrix34::Identity);
    // Division rounded up, with at most 52000 triangles to an item: 52000 triangles give one item,
    // 52001 give two and 200000 give four.
    EXPECT_EQ(view->GetPoolItems().size(), size_t((mesh.GetTriangleCount() + 51999) / 52000));
    EXPECT_EQ(view->GetSplitCount(), mesh.GetTriangleCount());
    EXPECT_FALSE(view->GetBigMesh()->rebuildMark);
    ExpectItemsCoverEveryTriangle(*view);
    EXPECT_FALSE(view->GetVisibleCells().Cells().empty());
}

TEST_F(BigPolyView, AViewOfNoTrianglesHasOneItemThatDrawsNothing)
{
    // A grid of no quads still gets one item, so code that reads the first item finds one, but
    // that item queues nothing and no triangle maps to it.
    eRefPtr<eBigPolyView> view = View(GridSpec(0, 0, 1.0f).Chunks());
    Render::ePipeline pipeline(true);
    view->Render(&pipeline, Matrix34::Identity);
    ASSERT_EQ(view->GetPoolItems().size(), 1u);
    EXPECT_EQ(view->GetPoolItems()[0]->GetIndexCount(), 0);
    EXPECT_FALSE(pipeline.FindLayer(Render::LayerGround)->HasWork());
    EXPECT_EQ(view->ItemOf(0), -1);
}

TEST_F(BigPolyView, CopiesShareTheMeshAndMarkItSoBothRebuild)
{
    eRefPtr<eBigPolyView> view = View(GridSpec(16, 16, 40.0f).Chunks());
    Render::ePipeline pipeline(true);
    view->Render(&pipeline, Matrix34::Identity);
    EXPECT_TRUE(pipeline.FindLayer(Render::LayerGround)->HasWork());
    EXPECT_FALSE(view->GetBigMesh()->rebuildMark);
    // Empties the queue of the first frame, so that the count at the end holds only what the
    // source and the copy draw after the copying.
    pipeline.ClearLayers();

    // CreateEmpty returns a bare pointer whose reference is adopted here; CopyFrom then fills the
    // new view.
    eRefPtr<eBigPolyView> copy = eRefPtr<eBigPolyView>::Adopt(static_cast<eBigPolyView*>(view->CreateEmpty()));
    copy->CopyFrom(*view, 0);
    EXPECT_EQ(copy->GetBigMesh(), view->GetBigMesh());
    EXPECT_EQ(copy->GetResourceName(), "/t/land.ply");
    EXPECT_TRUE(copy->HasFlag(eView::FlagDecalTarget));
    ASSERT_EQ(copy->GetPoolItems().size(), 1u);
    // Only the mesh is shared. Each view owns its pool items, so the copy must not point at those
    // of its source.
    EXPECT_NE(copy->GetPoolItems()[0], view->GetPoolItems()[0]);
    EXPECT_TRUE(view->GetBigMesh()->rebuildMark);
    // The source's next frame rebuilds with the whole mesh before the split.
    view->Render(&pipeline, Matrix34::Identity);
    EXPECT_FALSE(view->GetBigMesh()->rebuildMark);
    // 16 by 16 quads of two triangles each make 512.
    EXPECT_EQ(view->GetSplitCount(), 512);
    ExpectItemsCoverEveryTriangle(*view);
    copy->Render(&pipeline, Matrix34::Identity);
    // One entry for each view, as both have a single item. The copy still draws although the
    // source's frame has already cleared the shared mark.
    EXPECT_EQ(pipeline.FindLayer(Render::LayerGround)->Queue().size(), 2u);
}

TEST_F(BigPolyView, TheShadowPassBoxesFollowTheCameraChanges)
{
    eRefPtr<eBigPolyView> view = View(GridSpec(16, 16, 40.0f).Chunks());
    // No frame has been prepared yet, so this call has to gather the cells by itself.
    const std::vector<Box3> first = view->GetVisibleCellBoxes();
    ASSERT_FALSE(first.empty());
    // The stamp keeps only 16 bits of the camera's update counter, so the counter is narrowed in
    // the same way before the two are compared.
    EXPECT_EQ(view->GetFrameStamp(), int16_t(Render::PerspectiveCamera.GetUpdates()));
    std::vector<Box3> boxes;
    view->GetVisibleCells().GetWorldBoxes(boxes, Matrix34::Identity);
    EXPECT_EQ(boxes.size(), first.size());
    // Without a camera change the stored boxes stand, whatever was drawn since.
    Matrix34 moved = Matrix34::Identity;
    moved.T = Vector3(5000, 0, 0);
    // Gathers the visible cells for a view moved 5000 units away. The camera's counter has not
    // changed, so the stored boxes must not follow.
    view->PrepareFrame(moved);
    EXPECT_EQ(view->GetVisibleCellBoxes().size(), first.size());
    // A camera looking elsewhere sees none of them.
    LookFrom(Vector3(3000, 3000, 300), Vector3(3200, 3200, 0));
    EXPECT_TRUE(view->GetVisibleCellBoxes().empty());
}

TEST_F(BigPolyView, DecalsGatherTheTrianglesUnderTheirPlaneExtent)
{
    // Rising to the north: z = y / 4.
    eBigSpec spec = GridSpec(8, 8, 50.0f, Vector2(), 1, [](float, float y) { return y * 0.25f; });
    eRefPtr<eBigPolyView> view = View(spec.Chunks());
    // Clear a hole in quads (6, 6) and (7, 6) of the mesh.
    eBigMesh& mesh = *view->GetBigMesh();
    Vector3 corners[3];
    // Each row has 8 quads of two triangles, so quad (6, 6) starts at (6 * 8 + 6) * 2 = 108 and
    // quad (7, 6) at 110.
    for (int32_t t : {108, 109, 110, 111}) {
        mesh.GetTriangle(t, corners);
        // Takes the triangle out of the grid only. The mesh keeps its data and its numbering, so
        // triangle 18 below is still the first one of quad (1, 1).
        mesh.GetGrid().RemoveTriangle(corners, t);
    }
    Matrix34 world = Matrix34::Identity;
    // The shift shows that volumes are given in world space: x from 1060 to 1090 has to be matched
    // with 60 to 90 in the mesh.
    world.T = Vector3(1000, 0, 0);
    struct Case
    {
        eBoundingBox3 volume;
        size_t indices;
    };
    const Case cases[] = {
        // Beside the view's world box: nothing.
        {eBoundingBox3(Vector3(100, 100, -10), Vector3(120, 120, 10)), 0},
        // Over the hole: the box is met but no triangle in the plane.
        {eBoundingBox3(Vector3(1310, 305, -10), Vector3(1390, 345, 10)), 0},
        // Over quad (1, 1), high above it (the quad lies at 12.5 to 25): its two triangles.
        {eBoundingBox3(Vector3(1060, 60, 80), Vector3(1090, 90, 95)), 6},
    };
    for (const Case& c : cases) {
        eDecalTargets targets;
        // The targets hold a pointer to the volume, so the case must outlive the gathering.
        targets.volume = &c.volume;
        view->CollectDecalTargets(targets, world);
        if (c.indices == 0) {
            EXPECT_TRUE(targets.hits.empty());
            continue;
        }
        ASSERT_EQ(targets.hits.size(), 1u);
        const eDecalTargetHit& hit = targets.hits[0];
        EXPECT_EQ(hit.mesh, view->GetPoolItems()[0]);
        EXPECT_EQ(hit.view, view.Get());
        EXPECT_EQ(size_t(hit.indexCount), c.indices);
        ASSERT_NE(hit.lockedIndices, nullptr);
        // Quad (1, 1) starts at triangle (1 * 8 + 1) * 2 = 18. The indices count within the item's
        // own vertices, hence the lookup through LocalIndex.
        EXPECT_EQ(hit.lockedIndices[0], view->GetPoolItems()[0]->LocalIndex(18, 0));
        EXPECT_EQ(hit.subMesh, 0);
        EXPECT_TRUE(Vector3::Equals(hit.world.T, world.T));
    }
    // A view that is not the ground gathers nothing.
    view->SetFlag(eView::FlagGround, false);
    eDecalTargets targets;
    // The same volume that gave six indices above, so only the missing ground flag can account for
    // the empty result.
    targets.volume = &cases[2].volume;
    view->CollectDecalTargets(targets, world);
    EXPECT_TRUE(targets.hits.empty());
}

TEST_F(BigPolyView, ALandCutRebuildsTheItemsAtTheNextFrame)
{
    eRefPtr<eBigPolyView> view = View(GridSpec(16, 16, 40.0f).Chunks());
    view->PrepareFrame(Matrix34::Identity);
    eBigMesh& mesh = *view->GetBigMesh();
    const int32_t before = mesh.GetTriangleCount();
    std::vector<Vector2> square = {{100, 100}, {180, 100}, {180, 180}, {100, 180}};
    ePolygonEdges hole;
    hole.Build(square, Vector2(140, 140));
    TriangleClipper2 clipper;
    std::vector<int32_t> inside;
    // The order matters: collecting fills the clipper and the list of inner triangles, clipping
    // makes the pieces outside the hole, and ApplyCut adds those pieces and removes the listed
    // triangles.
    CollectGeometryInPolygon(mesh, clipper, inside, hole);
    clipper.Clip(hole, TriangleClipper2::KeepOutside);
    mesh.ApplyCut(clipper, inside);
    // The count grows although ground is lost, because cut triangles keep their places and the new
    // pieces are appended behind them.
    ASSERT_GT(mesh.GetTriangleCount(), before);
    EXPECT_TRUE(mesh.rebuildMark);
    view->PrepareFrame(Matrix34::Identity);
    EXPECT_FALSE(mesh.rebuildMark);
    EXPECT_EQ(mesh.addedTriangles, 0);
    EXPECT_EQ(mesh.removedTriangles, 0);
    EXPECT_EQ(view->GetSplitCount(), mesh.GetTriangleCount());
    ExpectItemsCoverEveryTriangle(*view);
    // Nothing drawn lies inside the hole any more.
    const eBigMeshPoolItem& item = *view->GetPoolItems()[0];
    for (const eBigMeshPoolItem::eVisible& visible : item.GetTriangleLists()[0]) {
        const Vector3 c = CentroidOf(mesh, visible.triangle);
        // The hole runs from 100 to 180. The margin of one unit keeps rounding at its edge from
        // failing a piece that borders on it.
        EXPECT_FALSE(c.x > 101 && c.x < 179 && c.y > 101 && c.y < 179) << visible.triangle;
    }
}

// A land cut by a clockwise outline removes the area of the outline, as a
// counter-clockwise one does; a concave one is refused and removes nothing.
TEST_F(BigPolyView, ALandCutRemovesTheOutlinesAreaWhicheverWayItRunsOrNothing)
{
    struct Case
    {
        const char* what;
        std::vector<Vector2> corners;
        // The plane area the cut should take, 80 * 80 = 6400 for the squares. Zero stands for an
        // outline that is refused.
        float removed;
    };
    const Case cases[] = {
        {"counter-clockwise", {{100, 100}, {180, 100}, {180, 180}, {100, 180}}, 6400.0f},
        {"clockwise", {{100, 100}, {100, 180}, {180, 180}, {180, 100}}, 6400.0f},
        {"L shape", {{100, 100}, {180, 100}, {180, 140}, {140, 140}, {140, 180}, {100, 180}}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eRefPtr<eBigPolyView> view = View(GridSpec(16, 16, 40.0f).Chunks());
        view->PrepareFrame(Matrix34::Identity);
        eBigMesh& mesh = *view->GetBigMesh();
        // Sums the area of the live triangles in the plane, 800 for each uncut one. It can run
        // before or after a rebuild, since triangles marked as removed are skipped.
        const auto area = [&] {
            float sum = 0.0f;
            const std::vector<uint16_t>& groups = mesh.GetGrid().groups;
            for (int32_t t = 0; t < mesh.GetTriangleCount(); ++t) {
                // A triangle with no entry in the group list counts as live.
                if (size_t(t) < groups.size() && (groups[size_t(t)] & eBigMesh::kRemoved))
                    continue;
                Vector3 p[3];
                mesh.GetTriangle(t, p);
                sum += 0.5f * std::fabs(Vector2::Cross(p[1].XY() - p[0].XY(), p[2].XY() - p[0].XY()));
            }
            return sum;
        };
        const float before = area();
        ePolygonEdges outline;
        outline.Build(c.corners, Vector2(140, 140));
        TriangleClipper2 clipper;
        std::vector<int32_t> inside;
        // Has to exist before the collecting, which is where the refusal is logged.
        TestSupport::LogCapture log;
        const bool collected = CollectGeometryInPolygon(mesh, clipper, inside, outline, "patch");
        EXPECT_EQ(collected, c.removed > 0.0f);
        // Both steps can refuse an outline, and the mesh is touched only when both accept it.
        if (collected && clipper.Clip(outline, TriangleClipper2::KeepOutside, "patch"))
            mesh.ApplyCut(clipper, inside);
        view->PrepareFrame(Matrix34::Identity);
        EXPECT_NEAR(before - area(), c.removed, 1.0f);
        // Checked in both directions: the refused outline must log the message and the accepted
        // ones must not.
        EXPECT_EQ(log.Contains("The cut outline of \"patch\" is not convex: nothing is cut", 2), !collected);
    }
}

TEST_F(BigPolyView, TheVisibleCellsAreOutlinedOnRequest)
{
    eRefPtr<eBigPolyView> view = View(GridSpec(16, 16, 40.0f).Chunks());
    eLineMesh lines(1000);
    Wireframe::SetDefaultSink(&lines);
    Render::ePipeline pipeline(true);
    view->Render(&pipeline, Matrix34::Identity);
    // With the switch at zero nothing is outlined, even though a sink is set.
    EXPECT_EQ(lines.GetLineCount(), 0);
    Visuals::v_bigMesh.value = 1;
    view->Render(&pipeline, Matrix34::Identity);
    // A box has 12 edges, so 5 visible cells would give 60 lines.
    EXPECT_EQ(lines.GetLineCount(), int(12 * view->GetVisibleCells().Cells().size()));
    // Without this the equality above would also hold for no cells and no lines.
    EXPECT_GT(lines.GetLineCount(), 0);
}
