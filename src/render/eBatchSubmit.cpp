/*
 * Line meshes and sprite quad ranges become primitives for a pipeline here, through two functions
 * handed out as pointers in the shared submitter record, which installation fills and removal
 * resets.
 */
#include "render/eBatchSubmit.h"

#include "render/eLineMesh.h"
#include "render/eMaterialVertexColor.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eSpriteMesh.h"
#include "render/ePrimitiveSubmit.h"

namespace Render {

namespace {

void SubmitLines(ePipeline* pipeline, eLineMesh& mesh, int lineCount)
{
    // Tested before the allocation, so a call without a pipeline creates no primitive.
    if (!pipeline)
        return;
    eMaterialVertexColor& material = SharedVertexColorMaterial();
    ePrimitive* primitive = new ePrimitive();
    primitive->layer = mesh.GetLayer();
    primitive->SetMesh(&mesh);
    primitive->primitiveCount = lineCount;
    primitive->SetVertexFormat(eLineMesh::kVertexFormat);
    primitive->SetMaterial(&material);
    primitive->stateKey = material.StateKey(0);
    material.PreparePrimitive(*primitive);
    primitive->Submit(*pipeline);
}

void SubmitQuads(ePipeline* pipeline, ePrimitive& primitive, eSpriteMesh& mesh, const Visuals::eQuadRange& range,
                 bool submit)
{
    primitive.baseVertex = 0;
    primitive.firstPrimitive = range.firstTriangle;
    primitive.primitiveCount = range.triangleCount;
    primitive.minVertex = range.firstVertex;
    primitive.vertexCount = range.vertexCount;
    primitive.SetMesh(&mesh);
    // The range and mesh are already written by now, so the caller's primitive is filled in even
    // when nothing is queued.
    if (submit && pipeline)
        primitive.Submit(*pipeline);
}

} // namespace

void InstallBatchSubmitters()
{
    Visuals::ePrimitiveSubmitter& submitter = Visuals::PrimitiveSubmitter();
    submitter.submitLines = &SubmitLines;
    submitter.submitQuads = &SubmitQuads;
}

void RemoveBatchSubmitters()
{
    // A newly constructed record replaces the old one, dropping both installed pointers together.
    Visuals::PrimitiveSubmitter() = Visuals::ePrimitiveSubmitter();
}

} // namespace Render
