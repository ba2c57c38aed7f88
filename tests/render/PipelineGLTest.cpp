// The main view's frame on the real headless device: primitives of three
// vertex kinds in four layers (opaque and textured with a texture factor,
// alpha-tested, blended, screen-space), fogged by the haze, drawn through
// the pipeline and read back. Every expected colour is worked out here from
// the same inputs by plain arithmetic.
#include "PipelineGLSupport.h"
#include "TestSupport.h"

#include "render/eMaterialVariants.h"

using namespace Render;

namespace {

using namespace PipelineTest;

class PipelineGL : public GLPipeline
{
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
