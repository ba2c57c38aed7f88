// Tests that draw frames through the main view's pipeline on the real
// headless device: the device, the shipped resource tree, the screen's frame
// surfaces and the cameras looking straight down (the perspective camera
// from 100 units above the origin, the parallel one over the pixels), with
// quads of one vertex colour queued as the submitters do.
#pragma once

#include "HeadlessDevice.h"
#include "MaterialFixtures.h"
#include "PipelineTestSupport.h"

#include "render/eFrameServices.h"
#include "render/eVideoMesh.h"

#include <cstring>
#include <memory>
#include <vector>

namespace RenderTest {

class eGLFrameTest : public ::testing::Test
{
protected:
    explicit eGLFrameTest(int side) : m_side(side) {}

    void SetUp() override
    {
        PipelineTest::ResetPipelineVariables();
        gpu = std::make_unique<eHeadlessDevice>(m_side);
        ASSERT_TRUE(gpu->IsReady());
        resources = std::make_unique<eShippedResources>();
        frame = std::make_unique<PipelineTest::eFrameSurfaces>(*gpu->device);
        Render::RegisterLayerFactories();
        Render::ResetLayerVisibility();
        Render::ResetCameras();
        PipelineTest::LookStraightDown(m_side);
    }
    void TearDown() override
    {
        Render::DestroyFramePipeline();
        objects.clear();
        Render::ReleaseDeviceBoundObjects();
        frame.reset();
        resources.reset();
        gpu.reset();
        Render::ResetCameras();
        PipelineTest::ResetPipelineVariables();
    }

    template <class T> T* Keep(T* object)
    {
        objects.push_back(eRefPtr<eReferenced>::Adopt(object));
        return object;
    }
    // A quad from (x0, y0) to (x1, y1) at height z in one colour (format 0x42).
    eVideoMesh* ColourQuad(float x0, float y0, float x1, float y1, float z, uint32_t colour)
    {
        struct eVertex
        {
            float x, y, z;
            uint32_t colour;
        };
        eVideoMesh* mesh = Keep(new eVideoMesh());
        mesh->Create(0x42, 4, 6);
        const eVertex v[4] = {{x0, y0, z, colour}, {x1, y0, z, colour}, {x0, y1, z, colour}, {x1, y1, z, colour}};
        std::memcpy(mesh->LockVertices(eVideoMesh::LockWrite, 0, 0), v, sizeof v);
        mesh->UnlockVertices();
        FillQuadIndices(*mesh);
        return mesh;
    }
    static void FillQuadIndices(eVideoMesh& mesh)
    {
        const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(mesh.LockIndices(eVideoMesh::LockWrite, 0, 0), pattern, sizeof pattern);
        mesh.UnlockIndices();
    }
    // A primitive as a submitter makes it: state key, then preparation.
    static Render::ePrimitive* Make(int32_t layer, eMesh* mesh, Render::eMaterial* material, uint32_t request,
                                    int32_t triangles = 2, uint32_t format = 0)
    {
        auto* primitive = new Render::ePrimitive();
        primitive->layer = layer;
        primitive->SetMesh(mesh);
        primitive->SetMaterial(material);
        primitive->primitiveCount = triangles;
        const auto* video = dynamic_cast<const eVideoMesh*>(mesh);
        primitive->SetVertexFormat(format ? format : video ? video->GetVertexFormat() : 0x42);
        primitive->stateKey = material->StateKey(request);
        material->PreparePrimitive(*primitive);
        return primitive;
    }
    // A material of the vertex colours, not blended.
    Render::eMaterial* PlainColours()
    {
        Render::eMaterial* material = Keep(Render::eMaterial::Create("vertex_color"));
        material->SetBlendMode(Render::eMaterial::BlendNone);
        return material;
    }

    std::unique_ptr<eHeadlessDevice> gpu;
    std::unique_ptr<eShippedResources> resources;
    std::unique_ptr<PipelineTest::eFrameSurfaces> frame;
    std::vector<eRefPtr<eReferenced>> objects;

private:
    int m_side;
};

} // namespace RenderTest
