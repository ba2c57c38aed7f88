// What the pipeline tests on the real headless device share: the device and
// the screen's frame surfaces, quads of a few vertex layouts, primitives
// queued as a submitter queues them, the pixel a world point falls on, the
// back buffer read back, and colour arithmetic for the expected values.
#pragma once

#include "PipelineTestSupport.h"

#include "platform/gfx/eGfxDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eSurface.h"
#include "render/eVideoMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace PipelineTest {

using namespace Render;

// Side in pixels of the square back buffer. Device creation, PixelOf and ReadBack share it, so the
// pixel (x, y) from PixelOf is element y * kSide + x of what ReadBack returns.
constexpr int kSide = 64;

struct eRGB
{
    float r, g, b;
};
// Splits a packed colour into 0..255 channels and drops the alpha, which callers take from the top
// byte themselves: 0xFF80C040 gives 128, 192, 64.
inline eRGB RGB(uint32_t argb)
{
    return {float(argb >> 16 & 0xFF), float(argb >> 8 & 0xFF), float(argb & 0xFF)};
}
inline eRGB Mix(eRGB a, eRGB b, float t) // a x (1 - t) + b x t
{
    return {a.r * (1 - t) + b.r * t, a.g * (1 - t) + b.g * t, a.b * (1 - t) + b.b * t};
}
// The division by 255 keeps the product in 0..255: 192 times 128 gives about 96.4, and 255 leaves
// the other factor unchanged.
inline eRGB Times(eRGB a, eRGB b) // channel by channel, as 0..1 fractions
{
    return {a.r * b.r / 255, a.g * b.g / 255, a.b * b.b / 255};
}

// A mesh with the stride of a vertex declaration (no FVF describes it).
class eKindMesh : public eVideoMesh
{
public:
    eKindMesh(int stride, int vertices, int indices)
    {
        // The create calls below take no sizes, so the stride and the counts have to be set before
        // them.
        m_vertexStride = stride;
        m_vertexCount = vertices;
        m_indexCount = indices;
        m_indicesPerPrimitive = 3;
        CreateVertexBuffer(CopyVertices);
        CreateIndexBuffer(CopyIndices);
    }
};

// A quad's two triangles.
inline void FillQuadIndices(eVideoMesh& mesh)
{
    uint16_t* indices = mesh.LockIndices(eVideoMesh::LockWrite, 0, 0);
    // Vertices 0 and 1 form one edge of the quad, 2 and 3 the opposite one. The triangles share
    // the diagonal 1-2 and wind the same way, so culling treats both alike.
    const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(indices, pattern, sizeof pattern);
    mesh.UnlockIndices();
}

// T must have exactly the mesh's stride, since the four vertices are copied as one block. The
// parameter is a reference to an array, so sizeof covers all four: 208 bytes for eVertexKind3.
template <class T> void FillVertices(eVideoMesh& mesh, const T (&vertices)[4])
{
    void* data = mesh.LockVertices(eVideoMesh::LockWrite, 0, 0);
    std::memcpy(data, vertices, sizeof vertices);
    mesh.UnlockVertices();
}

struct eVertex152
{
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
struct eVertex42
{
    float x, y, z;
    uint32_t colour;
};
// Vertex kind 3: position, normal, colour, texture set, tangent.
struct eVertexKind3
{
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
    float tx, ty, tz, tw;
};
// Thirteen four-byte fields without padding. The mesh gets its stride as a plain number, so a
// changed field would otherwise shift every vertex after the first.
static_assert(sizeof(eVertexKind3) == 52);

class GLPipeline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetPipelineVariables();
        RenderTest::MountShaderSources();
        Platform::SetHeadless(true);
        // Headless mode is switched on before the system is created, and TearDown resets it only
        // after the system is released.
        system = Gfx::CreateSystem();
        ASSERT_NE(system, nullptr) << Gfx::LastSystemError();
        Gfx::ePresentParameters parameters = Gfx::DefaultPresentParameters(kSide, kSide);
        ASSERT_EQ(system->CreateDevice(0, Gfx::DEVTYPE_HAL, nullptr, Gfx::CREATE_HARDWARE_VERTEXPROCESSING,
                                       &parameters, &device),
                  Gfx::RESULT_OK);
        wrapper = std::make_unique<eRenderDevice>(device, nullptr);
        SetRenderDevice(wrapper.get());
        // Cleared before eFrameSurfaces is made, because its constructor installs the back buffer
        // and depth callbacks here and a later reset would wipe them.
        PipelineServices() = ePipelineServices();
        frame = std::make_unique<eFrameSurfaces>(*device);
        RegisterLayerFactories();
        ResetLayerVisibility();
        ResetCameras();
        Haze().Reset();
    }
    void TearDown() override
    {
        // Goes from users to owners: the pipeline and device-bound objects first, then the kept
        // meshes, materials and surfaces, then the frame surfaces, the wrapper, and last the
        // device and system.
        DestroyFramePipeline();
        ReleaseDeviceBoundObjects();
        objects.clear();
        frame.reset();
        PipelineServices() = ePipelineServices();
        SetRenderDevice(nullptr);
        wrapper.reset();
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so device and system
        // may still be null here.
        if (device)
            device->Release();
        if (system)
            system->Release();
        Platform::ResetHeadless();
        ResetCameras();
        Haze().Reset();
        ResetPipelineVariables();
    }

    // Takes over the reference the new object was born with, so callers use the plain pointer and
    // never release it. It stays valid until TearDown clears the list.
    template <class T> T* Keep(T* object)
    {
        objects.push_back(eRefPtr<eReferenced>::Adopt(object));
        return object;
    }
    // Texels come row by row: 0 and 1 fill the first row, 2 and 3 the second. Each row is 8 bytes,
    // but rows are placed by the surface's pitch, which may be larger.
    eSurface* Texture(const uint32_t (&texels)[4])
    {
        eSurface* surface = Keep(new eSurface({2, 2}, eSurface::KindManaged, 2));
        EXPECT_EQ(surface->GetFormat(), Gfx::FMT_A8R8G8B8);
        surface->Lock();
        for (int y = 0; y < 2; ++y)
            std::memcpy(surface->GetData() + y * surface->GetPitch(), &texels[y * 2], 8);
        surface->Unlock();
        return surface;
    }
    // Queues the quad as a submitter does: state key, preparation, submission.
    ePrimitive* Submit(int32_t layer, eVideoMesh* mesh, eMaterial* material, uint32_t request)
    {
        // The primitive is only built here. The caller still sets its vertex format or kind and
        // any flags, then hands it to Queue.
        ePrimitive* primitive = new ePrimitive();
        primitive->layer = layer;
        primitive->SetMesh(mesh);
        primitive->SetMaterial(material);
        primitive->primitiveCount = 2;
        primitive->stateKey = material->StateKey(request);
        return primitive;
    }
    // Preparation reads the finished primitive, so vertex format, flags and texture factor must be
    // set before this call.
    void Queue(ePrimitive* primitive)
    {
        primitive->GetMaterial()->PreparePrimitive(*primitive);
        primitive->Submit(GetFramePipeline());
    }
    // The pixel a world point falls on through a camera (top-left origin).
    static std::pair<int, int> PixelOf(const eCamera& camera, float x, float y, float z)
    {
        // The point is a row vector with w = 1, so the translation sits in m[12] to m[15].
        const float* m = camera.GetViewProjection().m;
        float clip[4];
        for (int j = 0; j < 4; ++j)
            clip[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
        // Divides by w, so the point must lie in front of a perspective camera. With nx = ny = 0.5
        // the pixel is (48, 16), as y is flipped. Floor sends points just off the left or top edge
        // to -1, where a plain cast would give 0 and hide the miss.
        const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
        return {int(std::floor((nx + 1) / 2 * kSide)), int(std::floor((1 - ny) / 2 * kSide))};
    }
    std::vector<uint32_t> ReadBack()
    {
        // The back buffer is copied into a plain surface that can be locked, then packed row by
        // row without the pitch's padding. The copy stays in objects until TearDown.
        eSurface* copy = Keep(new eSurface({kSide, kSide}, eSurface::KindPlain, 1));
        wrapper->CopySurfaceRect(frame->Back()->GetDXSurface(), {0, 0, kSide, kSide}, copy->GetDXSurface(), {0, 0});
        std::vector<uint32_t> pixels(size_t(kSide) * kSide);
        copy->Lock();
        for (int y = 0; y < kSide; ++y)
            std::memcpy(&pixels[size_t(y) * kSide], copy->GetData() + y * copy->GetPitch(), kSide * 4);
        copy->Unlock();
        return pixels;
    }

    Gfx::eSystem* system = nullptr;
    Gfx::eDevice* device = nullptr;
    std::unique_ptr<eRenderDevice> wrapper;
    std::unique_ptr<eFrameSurfaces> frame;
    std::vector<eRefPtr<eReferenced>> objects;
};

} // namespace PipelineTest
