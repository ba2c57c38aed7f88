// Big-mesh pool items: how the triangles are parted among items (52,000
// triangles, 65,535 distinct vertices, the split), the local vertices and
// indices against the big mesh, the light sets and runs of the visible
// cells, what an item queues in each pass, and the wireframe outline.
#include "BigMeshFixtures.h"

#include "render/eBatchSubmit.h"
#include "render/eLayer.h"
#include "render/eLineMesh.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderEnvironment.h"
#include "render/text/eTextRender.h"
#include "render/eShadowLayers.h"
#include "visuals/eBigMeshPoolItem.h"
#include "visuals/eBigMeshQuery.h"

#include <memory>

using namespace MeshTest;
using Item = eBigMeshPoolItem;

namespace {

// Lights, batch submitters, text labels and the wireframe variables are global, so the fixture
// sets up what the tests need and puts back what they change. A test that changes another global
// has to restore it itself.
class BigMeshPool : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        // The texture a sub-mesh gets from eBigSpec when the spec names none, as in all the meshes
        // here.
        PutTexture("/t/ground");
        Render::RegisterLayerFactories();
        Render::InstallBatchSubmitters();
        Render::ActiveLights().clear();
        // Drops labels left by earlier tests; the wireframe test counts all labels that exist.
        TextRender::Shutdown();
    }
    void TearDown() override
    {
        Render::RemoveBatchSubmitters();
        Render::ActiveLights().clear();
        TextRender::Shutdown();
        // A test that stops at a failed ASSERT never reaches its own last lines, so the variables
        // are reset here and not in the tests.
        for (auto* variable : {&Visuals::r_allowMultipleLightsGround, &Visuals::v_bigmeshColorWireframe,
                               &Visuals::v_bigmeshFaces})
            variable->value = variable->Default();
        Render::r_wireframe.value = 0;
        eMeshFixture::TearDown();
    }

    // The item's vertex bytes of big-mesh triangle t's corner k against the mesh's.
    static void ExpectLocalCorner(const eBigMesh& mesh, const Item& item, const std::vector<uint8_t>& vertices,
                                  int32_t t, int k)
    {
        // An item has its own copy of the vertices and 16-bit indices into it. The corner is
        // looked up both ways, and the whole vertex is compared byte for byte. The triangle number
        // t counts in the big mesh and must lie in the item's range.
        const size_t stride = size_t(mesh.GetVertexStride());
        const uint32_t big = mesh.GetIndices()[size_t(t) * 3 + size_t(k)];
        const uint16_t local = item.LocalIndex(t, k);
        // This has to stop the check: with an index out of range the comparison below would read
        // past the item's vertices.
        ASSERT_LT(local, item.GetVertexCount());
        EXPECT_EQ(std::memcmp(vertices.data() + local * stride, mesh.GetVertexBytes().data() + big * stride, stride), 0)
            << "triangle " << t << " corner " << k;
    }

    static std::vector<uint16_t> IndexData(Item& item)
    {
        // The indices are copied while the lock is held, as the pointer is not to be used after
        // UnlockIndices.
        const uint16_t* data = item.LockIndices(eVideoMesh::LockRead, 0, 0);
        std::vector<uint16_t> out(data, data + item.GetIndexCount());
        item.UnlockIndices();
        return out;
    }

    // Gathers what a layer holds, whichever way it stores it. The cast is unchecked, so ask only
    // for layers whose queue holds primitives, and do so before ClearLayers.
    static std::vector<Render::ePrimitive*> Queued(const Render::ePipeline& pipeline, int layer)
    {
        std::vector<Render::ePrimitive*> out;
        for (Render::eOperation* operation : pipeline.FindLayer(layer)->Queue())
            out.push_back(static_cast<Render::ePrimitive*>(operation));
        // Shadow casters reach their layer as caster records.
        if (const auto* casters = dynamic_cast<const Render::eLayerShadowCaster*>(pipeline.FindLayer(layer)))
            for (const Render::Shadow::eCasterRecord& record : casters->Records())
                out.push_back(record.primitive);
        return out;
    }
};

Gfx::eLight PointLight(float x, float y, float z, float range)
{
    Gfx::eLight light{};
    light.Type = Gfx::LIGHT_POINT;
    light.Position = {x, y, z};
    light.Range = range;
    return light;
}

} // namespace

TEST_F(BigMeshPool, ItemsCloseAt52000TrianglesAndTheTailStartsAtTheSplit)
{
    // 260 x 100 quads of two triangles make exactly 52,000. They share 261 x 101 = 26,361
    // vertices, far below the vertex limit, so only the triangle limit is tested.
    eBigSpec spec = GridSpec(260, 100, 4.0f);
    BigRef exact = ReadBig(spec.Chunks());
    ASSERT_EQ(exact->GetTriangleCount(), 52000);
    // Turns the ranges into pairs, which can be compared with a literal list and printed when they
    // differ.
    auto ranges = [](const std::vector<Item::eRange>& runs) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const Item::eRange& r : runs)
            out.push_back({r.start, r.end});
        return out;
    };
    using Ranges = std::vector<std::pair<int32_t, int32_t>>;
    // A full item at the very end is not followed by an empty one.
    EXPECT_EQ(ranges(Item::Partition(*exact, 52000)), (Ranges{{0, 52000}}));
    // One triangle more, on vertices the mesh already has: a row holds 261 vertices, so 261 is the
    // first of the second row.
    spec.indices.insert(spec.indices.end(), {0, 261, 1});
    spec.counts[0] += 1;
    BigRef more = ReadBig(spec.Chunks());
    EXPECT_EQ(ranges(Item::Partition(*more, 52001)), (Ranges{{0, 52000}, {52000, 52001}}));
    // Below the split the regular items; from it the tail.
    EXPECT_EQ(ranges(Item::Partition(*more, 30000)), (Ranges{{0, 30000}, {30000, 52001}}));
    // One vertex and no triangles. The result is still one range, an empty one, so callers can
    // rely on a first element.
    BigRef empty = ReadBig(GridSpec(0, 0, 1.0f).Chunks());
    EXPECT_EQ(ranges(Item::Partition(*empty, 0)), (Ranges{{0, 0}}));
}

TEST_F(BigMeshPool, ItemsCloseBeforeTheVertexThatWouldWrapTheirIndices)
{
    // 30000 triangles of three vertices of their own: 90000 vertices.
    eBigSpec spec;
    // No vertex is shared, so each triangle costs three. The triangle limit of 52,000 is not
    // reached, which leaves the vertex limit to close the item.
    for (int t = 0; t < 30000; ++t) {
        const float x = float(t % 300), y = float(t / 300);
        spec.positions.insert(spec.positions.end(), {{x, y, 0}, {x, y + 0.5f, 0}, {x + 0.5f, y, 0}});
        spec.indices.insert(spec.indices.end(), {uint32_t(3 * t), uint32_t(3 * t + 1), uint32_t(3 * t + 2)});
    }
    spec.counts = {30000};
    BigRef mesh = ReadBig(spec.Chunks());
    const std::vector<Item::eRange> runs = Item::Partition(*mesh, 30000);
    ASSERT_EQ(runs.size(), 2u);
    // 21,845 x 3 = 65,535 vertices, with local indices 0 to 65,534. One more triangle would need
    // indices that 16 bits cannot hold.
    EXPECT_EQ(runs[0].end, 21845);
    eRefPtr<Item> item = eRefPtr<Item>::Adopt(new Item(*mesh, 0));
    item->Rebuild(runs[0]);
    EXPECT_EQ(item->GetVertexCount(), 65535);
    EXPECT_EQ(item->GetFirstIndex(), 0);
    EXPECT_EQ(item->EndTriangle(), 21845);
    const std::vector<uint8_t> vertices = Vertices(*item);
    // A sample is enough here: every 997th triangle, with all three corners.
    for (int32_t t = 0; t < 21845; t += 997)
        for (int k = 0; k < 3; ++k)
            ExpectLocalCorner(*mesh, *item, vertices, t, k);
    eRefPtr<Item> tail = eRefPtr<Item>::Adopt(new Item(*mesh, 1));
    tail->Rebuild(runs[1]);
    // The first index counts in the big mesh's index list, three to a triangle, while the item's
    // own vertices start again from zero: 8,155 triangles make 24,465 vertices.
    EXPECT_EQ(tail->GetFirstIndex(), 21845 * 3);
    EXPECT_EQ(tail->GetVertexCount(), (30000 - 21845) * 3);
    const std::vector<uint8_t> tailVertices = Vertices(*tail);
    // The last corner of the mesh: its big index 89,999 does not fit in 16 bits, but its local one
    // does.
    ExpectLocalCorner(*mesh, *tail, tailVertices, 29999, 2);
    // An empty range keeps only its start.
    tail->Rebuild({30000, 30000});
    // 30,000 x 3: the start is kept as an index position even though nothing follows it.
    EXPECT_EQ(tail->GetFirstIndex(), 90000);
    EXPECT_TRUE(tail->GetLocalIndices().empty());
}

TEST_F(BigMeshPool, VisibleCellsAreGroupedByTheirLightsAndMapArea)
{
    // 8 x 8 quads of 63: cells (0, 0) to (1, 1), 32 triangles each.
    BigRef mesh = ReadBig(GridSpec(8, 8, 63.0f).Chunks());
    // A light reaching only cell (0, 0); the cells of column 1 lie outside the map area.
    const Gfx::eLight lamp = PointLight(-60, -60, 10, 100);
    // The list holds a pointer to the lamp, so the lamp has to outlive the building and the
    // drawing below.
    Render::ActiveLights() = {&lamp};
    // Column 1 reaches x = 504 and column 0 ends well before 300, so the limit parts the two
    // columns.
    Visuals::MeshServices().isOutsideMapArea = [](const Box3& box) { return box.max.x > 300.0f; };
    eRefPtr<Item> item = eRefPtr<Item>::Adopt(new Item(*mesh, 0));
    item->Rebuild(Item::Partition(*mesh, mesh->GetTriangleCount())[0]);
    eBigMeshQuery cells;
    cells.SetMesh(mesh.Get());
    cells.CollectRect(Box2(Vector2(0, 0), Vector2(512, 512)));
    ASSERT_EQ(cells.Cells().size(), 4u);
    // The lights, the map area test, the item's range and the collected cells must all be in place
    // by now, since the light sets and runs are worked out from them here.
    item->BuildIndices(cells, Matrix34::Identity);

    // Sorted: no lights inside, no lights outside (two cells), the lamp's cell.
    ASSERT_EQ(item->GetLightSetCount(), 4);
    EXPECT_EQ(item->GetLightSet(0).x, 0);
    EXPECT_EQ(item->GetLightSet(0).y, 1);
    EXPECT_FALSE(item->GetLightSet(0).outside);
    EXPECT_TRUE(item->GetLightSet(1).outside && item->GetLightSet(2).outside);
    EXPECT_EQ(item->GetLightSet(0).checksum, 0u);
    const Item::eLightSet& lit = item->GetLightSet(3);
    EXPECT_TRUE(lit.x == 0 && lit.y == 0);
    ASSERT_EQ(lit.lights.Count(), 1);
    // The set names its lights by their place in the active lights, where the lamp is the first.
    EXPECT_EQ(lit.lights.Index(0), 0);
    EXPECT_NE(lit.checksum, 0u);
    // Three runs: the two outside cells share one.
    ASSERT_EQ(item->GetRuns().size(), 1u);
    const std::vector<Item::eRun>& runs = item->GetRuns()[0];
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0].lightSet == 0 && runs[0].triangles == 32);
    // Two cells of 32 triangles. The run names the first of the two equal sets, so set 2 has no
    // run of its own and the next run names set 3.
    EXPECT_TRUE(runs[1].lightSet == 1 && runs[1].triangles == 64);
    EXPECT_TRUE(runs[2].lightSet == 3 && runs[2].triangles == 32);
    // The index buffer holds the listed triangles' corners in list order.
    const std::vector<uint16_t> indices = IndexData(*item);
    const std::vector<Item::eVisible>& list = item->GetTriangleLists()[0];
    ASSERT_EQ(indices.size(), list.size() * 3);
    const std::vector<uint8_t> vertices = Vertices(*item);
    for (size_t i = 0; i < list.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            // The buffer holds the item's local indices, not those of the big mesh.
            EXPECT_EQ(indices[i * 3 + size_t(k)], item->LocalIndex(list[i].triangle, k));
            ExpectLocalCorner(*mesh, *item, vertices, list[i].triangle, k);
        }

    // The main pass queues one ground primitive a run, each with its lights.
    Render::ePipeline pipeline(true);
    item->Render(&pipeline, Matrix34::Identity, true, -1, 0);
    const std::vector<Render::ePrimitive*> queued = Queued(pipeline, Render::LayerGround);
    ASSERT_EQ(queued.size(), 3u);
    const Render::eMaterial& material = *item->GetSubMeshes()[0].material;
    int32_t first = 0;
    for (size_t r = 0; r < 3; ++r) {
        // The runs lie end to end in the index buffer, starting at triangles 0, 32 and 96.
        EXPECT_EQ(queued[r]->firstPrimitive, first);
        EXPECT_EQ(queued[r]->primitiveCount, runs[r].triangles);
        EXPECT_EQ(queued[r]->GetMesh(), item.Get());
        // Only these two bits are checked; others may be set as well.
        EXPECT_EQ(queued[r]->flags & 0x21, 0x21);
        first += runs[r].triangles;
    }
    EXPECT_EQ(queued[0]->lights, nullptr);
    // The same pointer, not equal contents: the primitive refers to the light set's own data, so
    // the item must not rebuild its sets while the primitive is queued.
    EXPECT_EQ(queued[2]->lights, lit.lights.Data());
    EXPECT_EQ(queued[0]->stateKey, material.StateKey(0x04));
    // Same material as the first run; the key differs by the bit 0x10 because these cells lie
    // outside the map area.
    EXPECT_EQ(queued[1]->stateKey, material.StateKey(0x14));
    EXPECT_TRUE(Queued(pipeline, Render::LayerShadowCaster).empty());
    // Empties the queues so that the counts of the next pass start from zero.
    pipeline.ClearLayers();

    // Shadow maps take the casters; without the main pass nothing else goes.
    Render::CollectState().shadowQuality = 2;
    Render::CollectState().mode = Render::eCollectState::ModeShadowCasters;
    item->Render(&pipeline, Matrix34::Identity, true, -1, 0x100);
    // One caster for the whole item: the parting by lights does not apply to shadows.
    EXPECT_EQ(Queued(pipeline, Render::LayerShadowCaster).size(), 1u);
    EXPECT_TRUE(Queued(pipeline, Render::LayerGround).empty());
    pipeline.ClearLayers();
    // The collect state is global; left as it is, the next Render would collect casters again.
    Render::ResetCollectState();

    // One light set for all: the multi-mesh's own drawing, one primitive.
    Visuals::r_allowMultipleLightsGround.value = false;
    item->Render(&pipeline, Matrix34::Identity, true, -1, 0);
    ASSERT_EQ(Queued(pipeline, Render::LayerGround).size(), 1u);
    // All 8 x 8 x 2 triangles in one primitive, drawn from the indices built above without
    // building them again.
    EXPECT_EQ(Queued(pipeline, Render::LayerGround)[0]->primitiveCount, 128);
    pipeline.ClearLayers();
}

TEST_F(BigMeshPool, AnItemWithNothingVisibleDrawsNothing)
{
    // 4 x 4 cells; the item holds the upper four rows of quads.
    BigRef mesh = ReadBig(GridSpec(8, 8, 127.0f).Chunks());
    eRefPtr<Item> item = eRefPtr<Item>::Adopt(new Item(*mesh, 1));
    // A row of eight quads has 16 triangles, so 64 to 127 are the rows from y = 4 x 127 = 508 up.
    item->Rebuild({64, 128});
    // Only the lower cells are visible.
    eBigMeshQuery cells;
    cells.SetMesh(mesh.Get());
    // The rectangle lies within a single quad, yet four cells come back, so the query takes in
    // neighbouring cells too. None of them holds a triangle of this item.
    cells.CollectRect(Box2(Vector2(10, 10), Vector2(20, 20)));
    ASSERT_EQ(cells.Cells().size(), 4u);
    item->BuildIndices(cells, Matrix34::Identity);
    EXPECT_EQ(item->GetSubMeshes()[0].info->triangleCount, 0);
    EXPECT_EQ(item->GetIndexCount(), 0);
    Render::ePipeline pipeline(true);
    item->Render(&pipeline, Matrix34::Identity, true, -1, 0);
    // With no visible triangles no primitive is queued at all, not even one with a count of zero.
    EXPECT_TRUE(Queued(pipeline, Render::LayerGround).empty());
}

TEST_F(BigMeshPool, TheWireframeOutlinesTheVisibleTrianglesInTheItemsColour)
{
    BigRef mesh = ReadBig(GridSpec(2, 1, 64.0f).Chunks());
    eRefPtr<Item> item = eRefPtr<Item>::Adopt(new Item(*mesh, 1));
    // Two quads, four triangles, all of them in the item.
    item->Rebuild({0, 4});
    eBigMeshQuery cells;
    cells.SetMesh(mesh.Get());
    cells.CollectRect(Box2(Vector2(0, 0), Vector2(10, 10)));
    item->BuildIndices(cells, Matrix34::Identity);
    // These are read when the item is drawn, so they are set before Render; TearDown puts them
    // back.
    Render::r_wireframe.value = 2;
    Visuals::v_bigmeshColorWireframe.value = true;
    Visuals::v_bigmeshFaces.value = true;
    Render::ePipeline pipeline(true);
    item->Render(&pipeline, Matrix34::Identity, true, -1, 0);
    ASSERT_NE(item->GetLineMesh(), nullptr);
    EXPECT_EQ(item->GetLineMesh()->GetCapacity(), Item::kWireframeLines);
    // Flushed: three lines a triangle went to the line mesh's layer.
    const std::vector<Render::ePrimitive*> lines = Queued(pipeline, item->GetLineMesh()->GetLayer());
    const Render::ePrimitive* outline = nullptr;
    // The layer may hold other primitives, so the outline is recognised by its mesh.
    for (Render::ePrimitive* p : lines)
        if (p->GetMesh() == item->GetLineMesh())
            outline = p;
    ASSERT_NE(outline, nullptr);
    // Four triangles of three lines each; an edge shared by two triangles is counted twice.
    EXPECT_EQ(outline->primitiveCount, 12);
    // Item 1 is yellow; every triangle has its label, drawn this frame.
    for (int triangle = 0; triangle < 4; ++triangle) {
        TextRender::eLabelInfo label;
        // Labels are found by the item's address and the triangle's number.
        ASSERT_TRUE(TextRender::FindLabel(item.Get(), triangle, label)) << triangle;
        EXPECT_EQ(label.text, "<c(yellow)>" + std::to_string(triangle));
        EXPECT_EQ(label.lastDrawn, TextRender::FrameCounter());
    }
    // No labels beyond the four checked above.
    EXPECT_EQ(TextRender::LabelCount(), 4);
}
