// The demo crate on the real headless device: drawn sub-mesh by sub-mesh
// through multi-mesh drawing and drawn from the group-mesh pool, the two
// frames read back pixel for pixel.
#include "MeshTestSupport.h"

#include "tests/render/HeadlessDevice.h"

#include "platform/gfx/eGfxDevice.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/eHaze.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/eSurface.h"
#include "render/eMaterial.h"

#include <cstring>

using namespace MeshTest;

namespace {

constexpr int kSide = 64;

eSurface* g_back = nullptr;
eSurface* g_depth = nullptr;
eSurface* BackBuffer() { return g_back; }
eSurface* Depth() { return g_depth; }

class MeshDrawGL : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        // The recording device of the fixture gives way to the real one.
        headless = std::make_unique<RenderTest::eHeadlessDevice>(kSide);
        ASSERT_TRUE(headless->IsReady());
        Gfx::eDevice* gl = headless->device;
        Gfx::eSurface* back = nullptr;
        Gfx::eSurface* depth = nullptr;
        gl->GetBackBuffer(0, 0, Gfx::BACKBUFFER_TYPE_MONO, &back);
        gl->GetDepthStencilSurface(&depth);
        g_back = eSurface::FromDXSurface(back, eSurface::BackBufferFormat);
        g_depth = eSurface::FromDXSurface(depth, eSurface::BackBufferFormat);
        Render::PipelineServices() = Render::ePipelineServices();
        Render::PipelineServices().backBuffer = &BackBuffer;
        Render::PipelineServices().backBufferDepth = &Depth;
        Render::RegisterLayerFactories();
        Render::ResetLayerVisibility();
        Render::ResetCameras();
        Render::Haze().Reset();
        // Textures with their mip levels, as the render options make them.
        Render::SetFilterLevel(1);
    }
    void TearDown() override
    {
        mesh.Reset();
        eGroupMesh::ClearGroups();
        Render::DestroyFramePipeline();
        Render::ReleaseDeviceBoundObjects();
        Render::PipelineServices() = Render::ePipelineServices();
        if (g_back)
            g_back->Release();
        if (g_depth)
            g_depth->Release();
        g_back = g_depth = nullptr;
        IO::Repository::Reset(); // the bitmaps' textures go while the device is there
        headless.reset();
        Render::ResetCameras();
        Render::Haze().Reset();
        Render::SetFilterLevel(0);
        SetRenderDevice(wrapper.get());
        eMeshFixture::TearDown();
    }

    std::vector<uint32_t> ReadBack()
    {
        eRefPtr<eSurface> copy = eRefPtr<eSurface>::Adopt(new eSurface({kSide, kSide}, eSurface::KindPlain, 1));
        headless->wrapper->CopySurfaceRect(g_back->GetDXSurface(), {0, 0, kSide, kSide}, copy->GetDXSurface(), {0, 0});
        std::vector<uint32_t> pixels(size_t(kSide) * kSide);
        copy->Lock();
        for (int y = 0; y < kSide; ++y)
            std::memcpy(&pixels[size_t(y) * kSide], copy->GetData() + y * copy->GetPitch(), kSide * 4);
        copy->Unlock();
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        return pixels;
    }

    std::unique_ptr<RenderTest::eHeadlessDevice> headless;
    MeshRef mesh;
};

} // namespace

TEST_F(MeshDrawGL, TheCrateLooksTheSameDrawnDirectlyAndFromThePool)
{
    MountDemo();
    mesh = Read(ReadDemoFile("mesh/demo/crate.ply").substr(4), "/mesh/demo/crate.ply");
    // Seen from above and aside, 45 degrees wide.
    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(kSide, kSide);
    camera.SetFov(0.785398f);
    camera.SetNearOverride(1);
    camera.SetFarOverride(500);
    camera.LookAt({36, -28, 30}, {2, -1, 6}, 0, true);
    Matrix34 world;
    world.T = Vector3(2, -1, 0);

    Render::PrepareFramePipeline();
    mesh->Render(&Render::GetFramePipeline(), world, false, -1, 0);
    Render::DrawFramePipeline();
    const std::vector<uint32_t> direct = ReadBack();

    eGroupMesh::eContext context;
    context.world = world;
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, context);
    ASSERT_TRUE(mesh->HasFlag(eMultiMesh::FlagPooled));
    for (const eMultiMesh::eSubMesh& subMesh : mesh->GetSubMeshes())
        ASSERT_NE(subMesh.group, nullptr);
    // Settled since it was made: the sub-meshes register with their groups and queue nothing themselves.
    Render::PrepareFramePipeline();
    mesh->Render(&Render::GetFramePipeline(), world, false, -1, 0);
    EXPECT_FALSE(Render::GetFramePipeline().FindLayer(Render::LayerEntityAlphaTest)->HasWork());
    eGroupMesh::DrawGroups(&Render::GetFramePipeline());
    EXPECT_TRUE(Render::GetFramePipeline().FindLayer(Render::LayerEntityAlphaTest)->HasWork());
    Render::DrawFramePipeline();
    const std::vector<uint32_t> pooled = ReadBack();

    // The crate fills a good part of the picture.
    const uint32_t background = direct[0];
    int covered = 0;
    for (uint32_t p : direct)
        covered += p != background;
    EXPECT_GT(covered, kSide * kSide / 8);
    size_t differing = 0;
    for (size_t i = 0; i < direct.size(); ++i)
        differing += direct[i] != pooled[i];
    EXPECT_EQ(differing, 0u);
}
