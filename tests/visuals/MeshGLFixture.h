// The mesh tests on the real headless device: a 64 x 64 back buffer behind
// the frame pipeline in place of the fixture's recording device, the frame
// read back as opaque ARGB pixels, top row first.
#pragma once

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
#include <filesystem>
#include <fstream>
#include <string>

namespace MeshTest {


inline constexpr int kSide = 64;

inline eSurface* g_back = nullptr;
inline eSurface* g_depth = nullptr;
inline eSurface* BackBuffer() { return g_back; }
inline eSurface* Depth() { return g_depth; }

class eMeshGLFixture : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        // The recording device of the fixture gives way to the real one; what
        // an earlier test made on another device (programs, declarations) goes first.
        Render::ReleaseDeviceBoundObjects();
        headless = std::make_unique<RenderTest::eHeadlessDevice>(side);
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

    // The perspective camera made current, looking from eye at target over the back buffer.
    static void Look(const Vector3& eye, const Vector3& target, float fov, float farPlane)
    {
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(kSide, kSide);
        camera.SetFov(fov);
        camera.SetNearOverride(1);
        camera.SetFarOverride(farPlane);
        camera.LookAt(eye, target, 0, true);
        Render::CurrentCamera = &camera;
    }

    std::vector<uint32_t> ReadBack()
    {
        eRefPtr<eSurface> copy = eRefPtr<eSurface>::Adopt(new eSurface({side, side}, eSurface::KindPlain, 1));
        headless->wrapper->CopySurfaceRect(g_back->GetDXSurface(), {0, 0, side, side}, copy->GetDXSurface(), {0, 0});
        std::vector<uint32_t> pixels(size_t(side) * side);
        copy->Lock();
        for (int y = 0; y < side; ++y)
            std::memcpy(&pixels[size_t(y) * side], copy->GetData() + y * copy->GetPitch(), side * 4);
        copy->Unlock();
        for (uint32_t& p : pixels)
            p |= 0xFF000000u;
        return pixels;
    }

    // A 32-bit TGA of a read-back frame in the test's scratch folder, made
    // empty at the first shot only: the frames of one test stay side by side.
    void WriteScreenshot(const std::vector<uint32_t>& pixels, const std::string& folder, const char* name)
    {
        if (shots.empty() || shots.filename() != folder)
            shots = TestSupport::ScratchFolder(folder);
        std::string bytes(18, '\0');
        bytes[2] = 2;
        bytes[12] = char(side & 0xFF), bytes[13] = char(side >> 8);
        bytes[14] = char(side & 0xFF), bytes[15] = char(side >> 8);
        bytes[16] = 32, bytes[17] = 0x28;
        for (uint32_t p : pixels)
            for (int shift : {0, 8, 16, 24})
                bytes.push_back(char((p >> shift) & 0xFF));
        std::ofstream(shots / name, std::ios::binary) << bytes;
    }
    std::filesystem::path shots;

    std::unique_ptr<RenderTest::eHeadlessDevice> headless;
    MeshRef mesh;
    // The back buffer's side in pixels; a test that needs more sets it before SetUp.
    int side = kSide;
};


} // namespace MeshTest
