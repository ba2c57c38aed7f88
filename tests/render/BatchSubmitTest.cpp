// Debug lines and sprite quads reach the pipeline's layers through the
// renderer's submitters.
#include "PipelineTestSupport.h"

#include "render/eBatchSubmit.h"
#include "render/eMaterialVertexColor.h"
#include "render/eSpriteMesh.h"
#include "render/eLineMesh.h"
#include "render/ePrimitiveSubmit.h"

using namespace Render;
using PipelineTest::Lines;

namespace {
// The pipeline lives inside the submitters' lifetime: made after they are installed and destroyed
// before they are removed, with the base fixture's device there throughout.
class BatchSubmit : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        RecordingPipeline::SetUp();
        InstallBatchSubmitters();
        pipeline = std::make_unique<ePipeline>(false);
    }
    void TearDown() override
    {
        pipeline.reset();
        RemoveBatchSubmitters();
        RecordingPipeline::TearDown();
    }
    std::unique_ptr<ePipeline> pipeline;
};
} // namespace

TEST_F(BatchSubmit, ALineMeshFlushesOneVertexColourLineListOnItsLayer)
{
    // Adopt takes over the count that new gave, so the mesh starts at 1 and the count of 2 further
    // down is the queued primitive's share.
    eRefPtr<eLineMesh> lines = eRefPtr<eLineMesh>::Adopt(new eLineMesh(64, LayerDebug));
    ASSERT_TRUE(lines->AddLine({0, 0, 0}, {1, 0, 0}, 0xFFFF0000u));
    ASSERT_TRUE(lines->AddLine({0, 0, 0}, {0, 1, 0}, 0xFF00FF00u));
    ASSERT_TRUE(lines->AddLine({0, 0, 0}, {0, 0, 1}, 0xFF0000FFu));
    lines->Flush(pipeline.get());
    // A reference to the layer's own queue, so the size checked after the second Flush is the
    // current one.
    const std::vector<eOperation*>& queue = pipeline->FindLayer(LayerDebug)->Queue();
    ASSERT_EQ(queue.size(), 1u);
    const ePrimitive* primitive = static_cast<const ePrimitive*>(queue[0]);
    EXPECT_EQ(primitive->primitiveCount, 3);
    EXPECT_EQ(primitive->GetVertexFormat(), 0x42u);
    EXPECT_EQ(primitive->flags & ePrimitive::Declaration, 0);
    EXPECT_EQ(primitive->GetMaterial(), &SharedVertexColorMaterial());
    EXPECT_EQ(primitive->stateKey, 0x208); // technique 2, vertex colour
    EXPECT_NE(primitive->vertexShader, nullptr);
    EXPECT_EQ(lines->GetRefCount(), 2); // the queued primitive holds the mesh
    // Nothing more to flush: nothing more queued.
    lines->Flush(pipeline.get());
    EXPECT_EQ(queue.size(), 1u);
    device.TakeCalls();
    pipeline->RenderLayers(true);
    EXPECT_EQ(Calls("DrawPrimitive "), Lines{"DrawPrimitive 2 0 3"}); // a line list of three lines
    // Rendering with true lets the queued primitive go, and its hold on the mesh with it.
    EXPECT_EQ(lines->GetRefCount(), 1);
}

TEST_F(BatchSubmit, SpriteQuadsGetTheirRangeAndTheBatchMesh)
{
    eRefPtr<eSpriteMesh> batch = eRefPtr<eSpriteMesh>::Adopt(new eSpriteMesh());
    eRefPtr<eMaterial> material = eRefPtr<eMaterial>::Adopt(new eMaterial());
    ASSERT_NE(batch->AllocQuads(2), nullptr);
    ePrimitive kept; // filled, not queued
    // With false the primitive is filled in and left to the caller. Two quads make 2 x 2 = 4
    // triangles and 2 x 4 = 8 vertices, starting at 0.
    batch->SubmitQuads(pipeline.get(), kept, 2, false);
    EXPECT_EQ(kept.GetMesh(), batch.Get());
    EXPECT_EQ(kept.firstPrimitive, 0);
    EXPECT_EQ(kept.primitiveCount, 4);
    EXPECT_EQ(kept.minVertex, 0);
    EXPECT_EQ(kept.vertexCount, 8);
    ASSERT_NE(batch->AllocQuads(1), nullptr);
    ePrimitive* queued = new ePrimitive();
    queued->layer = LayerDialog;
    queued->SetMaterial(material.Get());
    queued->SetVertexFormat(eSpriteMesh::kVertexFormat);
    queued->stateKey = material->StateKey(0);
    material->PreparePrimitive(*queued);
    batch->SubmitQuads(pipeline.get(), *queued, 1, true);
    ASSERT_EQ(pipeline->FindLayer(LayerDialog)->Queue(), std::vector<eOperation*>{queued});
    // Reset comes before the draw on purpose: the queued primitive must keep its range although
    // the batch starts over.
    batch->Reset();
    device.TakeCalls();
    // The two earlier quads used 2 x 6 = 12 indices, so this draw starts at index 12 with vertex 8
    // as its lowest.
    pipeline->RenderLayers(true);
    // One quad after the first two: triangles 4 and 5, vertices 8 to 11.
    EXPECT_EQ(Calls("DrawIndexedPrimitive"), Lines{"DrawIndexedPrimitive 4 0 8 4 12 2"});
}
