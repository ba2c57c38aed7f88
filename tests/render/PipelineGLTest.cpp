// The main view's frame on the real headless device: primitives of three
// vertex kinds in four layers (opaque and textured with a texture factor,
// alpha-tested, blended, screen-space), fogged by the haze, drawn through
// the pipeline and read back. Every expected colour is worked out here from
// the same inputs by plain arithmetic.
#include "PipelineTestSupport.h"

#include "platform/gfx/eGfxDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eMaterialVariants.h"
#include "TestSupport.h"
#include "render/eSurface.h"
#include "render/eVideoMesh.h"

#include <cmath>
#include <cstring>

using namespace Render;

namespace {

constexpr int kSide = 64;

struct eRGB
{
    float r, g, b;
};
eRGB RGB(uint32_t argb)
{
    return {float(argb >> 16 & 0xFF), float(argb >> 8 & 0xFF), float(argb & 0xFF)};
}
eRGB Mix(eRGB a, eRGB b, float t) // a x (1 - t) + b x t
{
    return {a.r * (1 - t) + b.r * t, a.g * (1 - t) + b.g * t, a.b * (1 - t) + b.b * t};
}
eRGB Times(eRGB a, eRGB b) // channel by channel, as 0..1 fractions
{
    return {a.r * b.r / 255, a.g * b.g / 255, a.b * b.b / 255};
}

// A mesh with the stride of a vertex declaration (no FVF describes it).
class eKindMesh : public eVideoMesh
{
public:
    eKindMesh(int stride, int vertices, int indices)
    {
        m_vertexStride = stride;
        m_vertexCount = vertices;
        m_indexCount = indices;
        m_indicesPerPrimitive = 3;
        CreateVertexBuffer(CopyVertices);
        CreateIndexBuffer(CopyIndices);
    }
};

// A quad's two triangles.
void FillQuadIndices(eVideoMesh& mesh)
{
    uint16_t* indices = mesh.LockIndices(eVideoMesh::LockWrite, 0, 0);
    const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(indices, pattern, sizeof pattern);
    mesh.UnlockIndices();
}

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
static_assert(sizeof(eVertexKind3) == 52);

class PipelineGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PipelineTest::ResetPipelineVariables();
        RenderTest::MountShaderSources();
        Platform::SetHeadless(true);
        system = Gfx::CreateSystem();
        ASSERT_NE(system, nullptr) << Gfx::LastSystemError();
        Gfx::ePresentParameters parameters = Gfx::DefaultPresentParameters(kSide, kSide);
        ASSERT_EQ(system->CreateDevice(0, Gfx::DEVTYPE_HAL, nullptr, Gfx::CREATE_HARDWARE_VERTEXPROCESSING,
                                       &parameters, &device),
                  Gfx::RESULT_OK);
        wrapper = std::make_unique<eRenderDevice>(device, nullptr);
        SetRenderDevice(wrapper.get());
        PipelineServices() = ePipelineServices();
        frame = std::make_unique<PipelineTest::eFrameSurfaces>(*device);
        RegisterLayerFactories();
        ResetLayerVisibility();
        ResetCameras();
        Haze().Reset();
    }
    void TearDown() override
    {
        DestroyFramePipeline();
        ReleaseDeviceBoundObjects();
        objects.clear();
        frame.reset();
        PipelineServices() = ePipelineServices();
        SetRenderDevice(nullptr);
        wrapper.reset();
        if (device)
            device->Release();
        if (system)
            system->Release();
        Platform::ResetHeadless();
        ResetCameras();
        Haze().Reset();
        PipelineTest::ResetPipelineVariables();
    }

    template <class T> T* Keep(T* object)
    {
        objects.push_back(eRefPtr<eReferenced>::Adopt(object));
        return object;
    }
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
        ePrimitive* primitive = new ePrimitive();
        primitive->layer = layer;
        primitive->SetMesh(mesh);
        primitive->SetMaterial(material);
        primitive->primitiveCount = 2;
        primitive->stateKey = material->StateKey(request);
        return primitive;
    }
    void Queue(ePrimitive* primitive)
    {
        primitive->GetMaterial()->PreparePrimitive(*primitive);
        primitive->Submit(GetFramePipeline());
    }
    // The pixel a world point falls on through a camera (top-left origin).
    static std::pair<int, int> PixelOf(const eCamera& camera, float x, float y, float z)
    {
        const float* m = camera.GetViewProjection().m;
        float clip[4];
        for (int j = 0; j < 4; ++j)
            clip[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
        const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
        return {int(std::floor((nx + 1) / 2 * kSide)), int(std::floor((1 - ny) / 2 * kSide))};
    }
    std::vector<uint32_t> ReadBack()
    {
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
    std::unique_ptr<PipelineTest::eFrameSurfaces> frame;
    std::vector<eRefPtr<eReferenced>> objects;
};

} // namespace

TEST_F(PipelineGL, FourLayersOfThreeVertexKindsDrawAsWorkedOut)
{
    // The perspective camera straight down on the origin from 100 units, the
    // parallel camera on the screen's pixels.
    PipelineTest::LookStraightDown(kSide);
    const eCamera& camera = PerspectiveCamera;
    // Linear fog from 50 to 400 units, toward the haze's colour.
    Haze().SetEnabled(true);
    Haze().SetBaseFar(400);
    Haze().SetBaseNear(50);
    Haze().Update();
    ASSERT_TRUE(Haze().IsOn());
    PrepareFramePipeline();

    // Opaque ground: FVF 0x152, a flat texture times the texture factor.
    const uint32_t groundTexel = 0xFF80C040u, factor = 0xFF8080FFu;
    eVideoMesh* ground = Keep(new eVideoMesh());
    ground->Create(0x152, 4, 6);
    const float g = 150;
    const eVertex152 groundQuad[4] = {{-g, -g, 0, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {g, -g, 0, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                      {-g, g, 0, 0, 0, 1, 0xFFFFFFFFu, 0, 1}, {g, g, 0, 0, 0, 1, 0xFFFFFFFFu, 1, 1}};
    FillVertices(*ground, groundQuad);
    FillQuadIndices(*ground);
    eMaterial* groundMaterial = Keep(new eMaterial());
    groundMaterial->SetBlendMode(eMaterial::BlendNone);
    groundMaterial->SetDiffuseSurface(Texture({groundTexel, groundTexel, groundTexel, groundTexel}));
    auto queueGround = [&] {
        ePrimitive* quad = Submit(LayerEntityOpaque, ground, groundMaterial, 0x02);
        quad->SetVertexFormat(0x152);
        quad->flags |= ePrimitive::UseTextureFactor;
        quad->textureFactor = factor;
        Queue(quad);
    };
    queueGround();

    // Alpha-tested board: vertex kind 3; the texture's left column has alpha 0.
    const uint32_t boardColour = 0xFF00FF00u;
    eVideoMesh* board = Keep(new eKindMesh(52, 4, 6));
    const float b = 60, bz = 10;
    const eVertexKind3 boardQuad[4] = {{-b, -b, bz, 0, 0, 1, boardColour, 0, 0, 1, 0, 0, 1},
                                       {b, -b, bz, 0, 0, 1, boardColour, 1, 0, 1, 0, 0, 1},
                                       {-b, b, bz, 0, 0, 1, boardColour, 0, 1, 1, 0, 0, 1},
                                       {b, b, bz, 0, 0, 1, boardColour, 1, 1, 1, 0, 0, 1}};
    FillVertices(*board, boardQuad);
    FillQuadIndices(*board);
    eMaterial* boardMaterial = Keep(new eMaterial());
    boardMaterial->SetFlags(boardMaterial->GetFlags() & ~eMaterial::FlagFiltered); // nearest texel
    ASSERT_EQ(boardMaterial->GetBlendMode(), eMaterial::BlendTest);
    boardMaterial->SetDiffuseSurface(Texture({0x00FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu}));
    ePrimitive* p = Submit(LayerEntityAlphaTest, board, boardMaterial, 0x04);
    p->SetVertexKind(3);
    Queue(p);

    // Half-transparent red glass over both halves of the board: FVF 0x42, vertex colour only.
    const uint32_t glassColour = 0x80FF0000u;
    eVideoMesh* glass = Keep(new eVideoMesh());
    glass->Create(0x42, 4, 6);
    const float s = 20, sz = 20;
    const eVertex42 glassQuad[4] = {
        {-s, -s, sz, glassColour}, {s, -s, sz, glassColour}, {-s, s, sz, glassColour}, {s, s, sz, glassColour}};
    FillVertices(*glass, glassQuad);
    FillQuadIndices(*glass);
    eMaterial* glassMaterial = Keep(new eMaterial());
    glassMaterial->SetBlendMode(eMaterial::BlendBlend);
    p = Submit(LayerAlpha, glass, glassMaterial, 0x04);
    p->SetVertexFormat(0x42);
    Queue(p);

    // A blue screen-space square in the top-left corner, 16 pixels wide.
    const uint32_t panelColour = 0xFF0000FFu;
    eVideoMesh* panel = Keep(new eVideoMesh());
    panel->Create(0x152, 4, 6);
    const eVertex152 panelQuad[4] = {{0, 0, 0, 0, 0, 1, panelColour, 0, 0},
                                     {16, 0, 0, 0, 0, 1, panelColour, 0, 0},
                                     {0, 16, 0, 0, 0, 1, panelColour, 0, 0},
                                     {16, 16, 0, 0, 0, 1, panelColour, 0, 0}};
    FillVertices(*panel, panelQuad);
    FillQuadIndices(*panel);
    eMaterial* panelMaterial = Keep(new eMaterial());
    panelMaterial->SetBlendMode(eMaterial::BlendNone);
    auto queuePanel = [&] {
        ePrimitive* square = Submit(LayerDialog, panel, panelMaterial, 0x04);
        square->SetVertexFormat(0x152);
        Queue(square);
    };
    queuePanel();

    DrawFramePipeline();
    const std::vector<uint32_t> pixels = ReadBack();

    // Every quad is centred under the eye, so its corners share one fog factor.
    const eRGB fog = RGB(0xFFB4BED2u);
    auto fogFactor = [](float half, float z) {
        const float distance = std::sqrt(2 * half * half + (100 - z) * (100 - z));
        return std::clamp((400 - distance) / (400 - 50), 0.0f, 1.0f);
    };
    const eRGB groundLit = Mix(fog, Times(RGB(groundTexel), RGB(factor)), fogFactor(g, 0));
    const eRGB boardLit = Mix(fog, RGB(boardColour), fogFactor(b, bz));
    const eRGB glassLit = Mix(fog, RGB(glassColour), fogFactor(s, sz));
    const float alpha = float(glassColour >> 24) / 255;
    struct eSample
    {
        const char* what;
        std::pair<int, int> pixel;
        eRGB expected;
    } samples[] = {
        {"ground alone", PixelOf(camera, 90, 90, 0), groundLit},
        {"ground through the board's cut-out half", PixelOf(camera, -45, 0, bz), groundLit},
        {"board", PixelOf(camera, 45, 0, bz), boardLit},
        {"glass over the ground", PixelOf(camera, -12, 0, sz), Mix(groundLit, glassLit, alpha)},
        {"glass over the board", PixelOf(camera, 12, 0, sz), Mix(boardLit, glassLit, alpha)},
        {"panel", PixelOf(ParallelCamera, 8, 8, 0), RGB(panelColour)},
    };
    for (const eSample& sample : samples) {
        const auto [x, y] = sample.pixel;
        ASSERT_TRUE(x >= 0 && x < kSide && y >= 0 && y < kSide) << sample.what << " " << x << "," << y;
        const eRGB got = RGB(pixels[size_t(y) * kSide + size_t(x)]);
        EXPECT_NEAR(got.r, sample.expected.r, 2.0f) << sample.what << " at " << x << "," << y;
        EXPECT_NEAR(got.g, sample.expected.g, 2.0f) << sample.what << " at " << x << "," << y;
        EXPECT_NEAR(got.b, sample.expected.b, 2.0f) << sample.what << " at " << x << "," << y;
    }
    // The panel is where screen pixels say it is.
    EXPECT_LT(PixelOf(ParallelCamera, 8, 8, 0).first, 16);
    EXPECT_LT(PixelOf(ParallelCamera, 8, 8, 0).second, 16);

    // Hiding the dialog layer with r_layer's list leaves the ground there.
    SetLayerVisible(LayerDialog, false);
    queuePanel();
    queueGround();
    DrawFramePipeline();
    const std::vector<uint32_t> hidden = ReadBack();
    const auto [px, py] = PixelOf(ParallelCamera, 8, 8, 0);
    const eRGB corner = RGB(hidden[size_t(py) * kSide + size_t(px)]);
    EXPECT_NEAR(corner.r, groundLit.r, 2.0f);
    EXPECT_NEAR(corner.b, groundLit.b, 2.0f);
    ResetLayerVisibility();
}

TEST_F(PipelineGL, TheVariantsOfThisFrameCompileOnTheDevice)
{
    // The simple material's variants the frame above draws with: FVF 0x152
    // and 0x42, declaration kind 3, vertex colour, texture factor, sprites.
    const uint32_t vertexKeys[] = {0x080, 0x082, 0x000, 0x002, 0x20082, 0x2};
    const uint32_t pixelKeys[] = {0x0C, 0x0D, 0x08, 0x0A, 0x2C};
    for (uint32_t key : vertexKeys)
        EXPECT_NE(SimpleVertexShader(key), nullptr) << std::hex << key;
    for (uint32_t key : pixelKeys)
        EXPECT_NE(SimplePixelShader(key), nullptr) << std::hex << key;
    EXPECT_FATAL(SimpleVertexShader(kSimpleVertexKeys), "outside the table");
}
