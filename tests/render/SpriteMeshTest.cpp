// The sprite batch over the recording device: the index pattern, quads handed
// out and covered in order, the 4095-quad limit and the shared batches.
#include "TestSupport.h"

#include "HeadlessDevice.h"

#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"
#include "render/eSpriteMesh.h"
#include "render/ePrimitiveSubmit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// One call of the submit hook, copied so that a test can check it after the batch has moved on.
struct Queued
{
    Visuals::eQuadRange range;
    bool submit;
};
// Kept at namespace scope because RecordQuads is a free function and cannot reach the fixture. It
// outlives each test, so SetUp clears it.
std::vector<Queued> g_queued;

// Notes only the range and the flag. It never touches the pipeline, primitive or mesh, which is
// why the tests can pass a null pipeline and a placeholder primitive.
void RecordQuads(Render::ePipeline*, Render::ePrimitive&, eSpriteMesh&, const Visuals::eQuadRange& range,
                 bool submit)
{
    g_queued.push_back({range, submit});
}

class SpriteBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        g_queued.clear();
        Visuals::PrimitiveSubmitter().submitQuads = &RecordQuads;
    }
    void TearDown() override
    {
        // The submitter is global, so a default one is put back; otherwise later tests would still
        // call RecordQuads.
        Visuals::PrimitiveSubmitter() = Visuals::ePrimitiveSubmitter();
        // This drops the fixture's reference, unlike mesh->Reset(), which rewinds the batch. Both
        // this mesh and the shared ones are let go while the render device is still set, and the
        // wrapper goes last.
        mesh.Reset();
        Render::ReleaseSpriteMeshes();
        SetRenderDevice(nullptr);
        wrapper.reset();
    }

    // What the buffers hold, read back through read locks.
    std::vector<uint16_t> Indices()
    {
        // Offset 0 with count 0 locks the whole index buffer, from which kIndexCount entries are
        // then copied.
        const uint16_t* data = mesh->LockIndices(eVideoMesh::LockRead, 0, 0);
        std::vector<uint16_t> indices(data, data + eSpriteMesh::kIndexCount);
        mesh->UnlockIndices();
        return indices;
    }
    eSpriteVertex Vertex(int index)
    {
        const void* data = mesh->LockVertices(eVideoMesh::LockRead, index, 1);
        eSpriteVertex vertex;
        // Copied out before the unlock, because the locked pointer must not be used afterwards.
        std::memcpy(&vertex, data, sizeof vertex);
        mesh->UnlockVertices();
        return vertex;
    }

    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;

    // Primitives are only passed through to the renderer's hook.
    Render::ePrimitive& AnyPrimitive() { return *reinterpret_cast<Render::ePrimitive*>(&m_storage); }
    // Constructed with the fixture, before SetUp installs the device. That works because the
    // buffers are only made by the first AllocQuads.
    eRefPtr<eSpriteMesh> mesh = eRefPtr<eSpriteMesh>::Adopt(new eSpriteMesh());
    int m_storage = 0;
};

} // namespace

TEST_F(SpriteBatch, TheIndexPatternIsBuiltOnFirstUse)
{
    EXPECT_FALSE(mesh->HasBuffers());
    ASSERT_NE(mesh->AllocQuads(1), nullptr);
    const std::vector<uint16_t> indices = Indices();
    // Room for 4096 quads: 4096 * 6 = 24576 indices and 4096 * 4 = 16384 vertices.
    ASSERT_EQ(indices.size(), 24576u);
    EXPECT_EQ(mesh->GetVertexCount(), 16384);
    EXPECT_EQ(mesh->GetVertexStride(), 36);
    EXPECT_EQ(mesh->GetVertexFormat(), 0x152u);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
              (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));
    // Quad q uses vertices 4q to 4q + 3 as triangles (0, 1, 2) and (1, 2, 3). The last, q = 4095,
    // starts at 16380; it is indexed although the batch never hands it out.
    EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
              (std::vector<uint16_t>{16380, 16381, 16382, 16381, 16382, 16383}));
}

TEST_F(SpriteBatch, QuadsAreHandedOutAndCoveredInOrder)
{
    eSpriteVertex* first = mesh->AllocQuads(2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mesh->AllocQuads(2), first); // nothing is used until submitted
    first[7].colour = 0xFFFFFFFFu;
    mesh->SubmitQuads(nullptr, AnyPrimitive(), 2, true);
    eSpriteVertex* second = mesh->AllocQuads(3);
    // Two submitted quads take 2 * 4 = 8 vertices. The buffer stays locked between requests, so
    // the new pointer continues from the first.
    EXPECT_EQ(second, first + 8);
    mesh->SubmitQuads(nullptr, AnyPrimitive(), 3, false);
    ASSERT_EQ(g_queued.size(), 2u);
    EXPECT_EQ(g_queued[0].range.firstTriangle, 0);
    EXPECT_EQ(g_queued[0].range.triangleCount, 4);
    EXPECT_EQ(g_queued[0].range.firstVertex, 0);
    EXPECT_EQ(g_queued[0].range.vertexCount, 8);
    EXPECT_TRUE(g_queued[0].submit);
    // Each quad is two triangles, so the 8 vertices already used put the next range at triangle 4.
    // Its three quads give 6 triangles and 12 vertices.
    EXPECT_EQ(g_queued[1].range.firstTriangle, 4);
    EXPECT_EQ(g_queued[1].range.triangleCount, 6);
    EXPECT_EQ(g_queued[1].range.firstVertex, 8);
    EXPECT_EQ(g_queued[1].range.vertexCount, 12);
    // The flag is handed on to the hook unchanged; a false one still queues the range and uses up
    // the vertices.
    EXPECT_FALSE(g_queued[1].submit);
    EXPECT_EQ(mesh->GetUsedVertices(), 20);
    EXPECT_EQ(Vertex(7).colour, 0xFFFFFFFFu);

    mesh->Reset();
    EXPECT_FALSE(mesh->IsLocked());
    EXPECT_EQ(mesh->GetUsedVertices(), 0);
    EXPECT_EQ(mesh->AllocQuads(1), first);
}

TEST_F(SpriteBatch, HoldsAtMost4095QuadsWithOneWarning)
{
    TestSupport::LogCapture log;
    for (int i = 0; i < 4095; ++i) {
        eSpriteVertex* quad = mesh->AllocQuads(1);
        ASSERT_NE(quad, nullptr) << i;
        for (int k = 0; k < 4; ++k)
            quad[k].u = 1.0f;
        mesh->SubmitQuads(nullptr, AnyPrimitive(), 1, true);
    }
    EXPECT_EQ(mesh->AllocQuads(1), nullptr);
    EXPECT_EQ(mesh->AllocQuads(1), nullptr);
    // Submitting to a full batch does nothing: the hook is not called and the used count stays at
    // 4095 * 4 = 16380.
    mesh->SubmitQuads(nullptr, AnyPrimitive(), 1, true);
    EXPECT_EQ(g_queued.size(), 4095u);
    EXPECT_EQ(mesh->GetUsedVertices(), 16380);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("Sprite batch full", 2));
    // The last four vertices stay empty.
    for (int k = 16380; k < 16384; ++k)
        EXPECT_EQ(Vertex(k).u, 0.0f);
    // The last vertex of the last quad handed out: 4094 * 4 + 3 = 16379.
    EXPECT_EQ(Vertex(16379).u, 1.0f);
    // A large request on a fresh batch is refused the same way.
    mesh->Reset();
    EXPECT_EQ(mesh->AllocQuads(4096), nullptr);
    // Four vertices for each of this many quads would overflow a 32-bit int, so the limit has to
    // hold for such counts too.
    EXPECT_EQ(mesh->AllocQuads(0x7FFFFFFF), nullptr);
    EXPECT_EQ(mesh->AllocQuads(-1), nullptr);
    // Exactly the limit still fits, and the refusals before it have used nothing up.
    EXPECT_NE(mesh->AllocQuads(4095), nullptr);
    // Reset allows the warning again, yet the three refusals since then add just one line.
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(SpriteBatch, TheManagedPoolAndNoBuffersWithoutADevice)
{
    ASSERT_NE(mesh->AllocQuads(1), nullptr);
    Gfx::eBufferDesc desc{};
    mesh->GetVertexBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, Gfx::POOL_MANAGED);
    EXPECT_EQ(desc.Size, 16384u * 36);
    mesh->Reset();

    SetRenderDevice(nullptr);
    eRefPtr<eSpriteMesh> loose = eRefPtr<eSpriteMesh>::Adopt(new eSpriteMesh());
    EXPECT_EQ(loose->AllocQuads(1), nullptr);
    EXPECT_FALSE(loose->HasBuffers());
    // Puts the fixture's device back so that TearDown releases the first mesh with it set.
    SetRenderDevice(wrapper.get());
}

TEST_F(SpriteBatch, SharedBatchesAreResetEachFrameAndReleasedUnlocked)
{
    EXPECT_EQ(Render::GetSceneSpriteMesh(), nullptr);
    Render::CreateSpriteMeshes();
    eSpriteMesh* scene = Render::GetSceneSpriteMesh();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(Render::GetDialogSpriteMesh(), nullptr);
    EXPECT_NE(scene, Render::GetDialogSpriteMesh());
    ASSERT_NE(scene->AllocQuads(2), nullptr);
    scene->SubmitQuads(nullptr, AnyPrimitive(), 2, false);
    EXPECT_TRUE(scene->IsLocked());
    Render::ResetSpriteBatches();
    EXPECT_FALSE(scene->IsLocked());
    EXPECT_EQ(scene->GetUsedVertices(), 0);

    // The minimap's own batch stands in for the dialog's while it draws.
    eRefPtr<eSpriteMesh> minimap = eRefPtr<eSpriteMesh>::Adopt(new eSpriteMesh());
    // Holds the dialog's batch across the swap so that it can be put back.
    eRefPtr<eSpriteMesh> dialog = Render::GetDialogSpriteMesh();
    Render::SetDialogSpriteMesh(minimap.Get());
    EXPECT_EQ(Render::GetDialogSpriteMesh(), minimap.Get());
    Render::SetDialogSpriteMesh(dialog.Get());

    // Released while a batch is locked: it is unlocked first.
    eRefPtr<eSpriteMesh> held = scene;
    ASSERT_NE(scene->AllocQuads(1), nullptr);
    Render::ReleaseSpriteMeshes();
    EXPECT_EQ(Render::GetSceneSpriteMesh(), nullptr);
    EXPECT_EQ(Render::GetDialogSpriteMesh(), nullptr);
    // The reference in held keeps the batch alive past the release, so its lock state can still be
    // read.
    EXPECT_FALSE(held->IsLocked());
}

TEST(SpriteBatchGL, QuadsDrawnFromTheBatch)
{
    RenderTest::eHeadlessDevice gl(16);
    ASSERT_TRUE(gl.IsReady());
    // Static so that the lambda can use it without a capture; cleared because it would keep its
    // contents if the test ran again in one process.
    static std::vector<Visuals::eQuadRange> ranges;
    ranges.clear();
    Visuals::PrimitiveSubmitter().submitQuads = [](Render::ePipeline*, Render::ePrimitive&, eSpriteMesh&,
                                                   const Visuals::eQuadRange& range, bool) { ranges.push_back(range); };
    eRefPtr<eSpriteMesh> mesh = eRefPtr<eSpriteMesh>::Adopt(new eSpriteMesh());
    // A first quad covering the left half in red, a second the right half in green,
    // in clip space (identity transforms), top-left, bottom-left, top-right, bottom-right.
    const float halves[2][2] = {{-1, 0}, {0, 1}};
    const uint32_t colours[2] = {0xFFFF0000u, 0xFF00FF00u};
    int storage = 0;
    for (int q = 0; q < 2; ++q) {
        eSpriteVertex* v = mesh->AllocQuads(1);
        ASSERT_NE(v, nullptr);
        const float left = halves[q][0], right = halves[q][1];
        // This order fits the index pattern: the two triangles share the edge from bottom-left to
        // top-right and together fill the half.
        const Vector3 corners[4] = {{left, 1, 0.5f}, {left, -1, 0.5f}, {right, 1, 0.5f}, {right, -1, 0.5f}};
        for (int k = 0; k < 4; ++k)
            v[k] = eSpriteVertex{corners[k], Vector3(0, 0, 1), colours[q], 0, 0};
        mesh->SubmitQuads(nullptr, *reinterpret_cast<Render::ePrimitive*>(&storage), 1, true);
    }
    mesh->Reset(); // the frame's reset: the batch is unlocked before the layers draw
    ASSERT_EQ(ranges.size(), 2u);

    gl.Begin(0xFF0000FFu, Gfx::TA_DIFFUSE);
    gl.wrapper->SetFVF(eSpriteMesh::kVertexFormat);
    for (const Visuals::eQuadRange& r : ranges) {
        Render::ePrimitiveRange range;
        // The batch counts in triangles and vertices, as the draw does, so the values carry over
        // directly. The second quad has first triangle 2, which is index 6, and vertices 4 to 7.
        range.firstPrimitive = r.firstTriangle;
        range.primitiveCount = r.triangleCount;
        range.minVertex = r.firstVertex;
        range.vertexCount = r.vertexCount;
        mesh->Draw(nullptr, range);
    }
    // Clip x = 0 falls at column 8 of the 16 pixel target, so column 3 lies well inside the left
    // quad and column 12 inside the right.
    EXPECT_EQ(gl.Pixel(3, 8), 0xFFFF0000u);
    EXPECT_EQ(gl.Pixel(12, 8), 0xFF00FF00u);
    mesh.Reset();
    Visuals::PrimitiveSubmitter() = Visuals::ePrimitiveSubmitter();
}
