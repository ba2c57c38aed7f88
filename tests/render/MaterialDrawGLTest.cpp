// Every material kind read from a material file and drawn through the main
// pipeline on the real headless device, with known pixels read back: blend
// modes and the alpha test, the texture matrix, frame animation, the second
// textures of the two-texture kinds, the environment map and the sun.
#include "HeadlessDevice.h"
#include "MaterialFixtures.h"
#include "PipelineTestSupport.h"

#include "core/eQuantControl.h"
#include "render/eEnvmapMaterial.h"
#include "render/eFogOfWar.h"
#include "render/eMaterialServices.h"
#include "render/eRenderEnvironment.h"
#include "render/eRenderOptions.h"
#include "render/eVideoMesh.h"

#include "io/eIOSystem.h"
#include "io/eResourceName.h"
#include "render/eShaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace Render;
using RenderTest::QuadrantTga;

namespace {

constexpr int kSide = 32;

struct eVertex152
{
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
struct eVertex252
{
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v, u2, v2;
};

int Channel(uint32_t argb, int shift)
{
    return int(argb >> shift & 0xFF);
}

class MaterialDrawGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PipelineTest::ResetPipelineVariables();
        gpu = std::make_unique<RenderTest::eHeadlessDevice>(kSide);
        ASSERT_TRUE(gpu->IsReady());
        resources = std::make_unique<RenderTest::eShippedResources>();
        fixtures = std::make_unique<RenderTest::eFixtureFolder>("drawtest");
        frame = std::make_unique<PipelineTest::eFrameSurfaces>(*gpu->device);
        RegisterLayerFactories();
        ResetLayerVisibility();
        ResetCameras();
        Haze().Reset();
        PipelineTest::LookStraightDown(kSide);
        SetMaterialOptions(true, true, true, true);
        PrepareFramePipeline();
    }
    void TearDown() override
    {
        DestroyFramePipeline();
        ReleaseDeviceBoundObjects();
        objects.clear();
        frame.reset();
        fixtures.reset();
        resources.reset();
        gpu.reset();
        ResetCameras();
        Haze().Reset();
        MaterialServices() = eMaterialServices();
        SetMaterialOptions(false, false, false, false);
        eQuantControl::Instance().ResetGameTime();
        PipelineTest::ResetPipelineVariables();
    }

    template <class T> T* Keep(T* object)
    {
        objects.push_back(eRefPtr<eReferenced>::Adopt(object));
        return object;
    }
    eMaterial* Read(const std::string& text)
    {
        const std::string path = fixtures->Write("m" + std::to_string(++m_files) + ".mtl", text);
        return Keep(eMaterial::FromFile(path, 1, 3));
    }
    // A quad over the pixels, its texture spread once over it (and its second set twice).
    eVideoMesh* Quad(float x0, float y0, float x1, float y1, uint32_t colour, bool twoSets = false, float z = 0)
    {
        eVideoMesh* mesh = Keep(new eVideoMesh());
        mesh->Create(twoSets ? 0x252 : 0x152, 4, 6);
        void* data = mesh->LockVertices(eVideoMesh::LockWrite, 0, 0);
        if (twoSets) {
            const eVertex252 v[4] = {{x0, y0, z, 0, 0, 1, colour, 0, 0, 0, 0}, {x1, y0, z, 0, 0, 1, colour, 1, 0, 1, 0},
                                     {x0, y1, z, 0, 0, 1, colour, 0, 1, 0, 1}, {x1, y1, z, 0, 0, 1, colour, 1, 1, 1, 1}};
            std::memcpy(data, v, sizeof v);
        } else {
            const eVertex152 v[4] = {{x0, y0, z, 0, 0, 1, colour, 0, 0}, {x1, y0, z, 0, 0, 1, colour, 1, 0},
                                     {x0, y1, z, 0, 0, 1, colour, 0, 1}, {x1, y1, z, 0, 0, 1, colour, 1, 1}};
            std::memcpy(data, v, sizeof v);
        }
        mesh->UnlockVertices();
        uint16_t* indices = mesh->LockIndices(eVideoMesh::LockWrite, 0, 0);
        const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(indices, pattern, sizeof pattern);
        mesh->UnlockIndices();
        return mesh;
    }
    // Queued as a submitter does: state key, preparation, submission.
    ePrimitive* Queue(int32_t layer, eVideoMesh* mesh, eMaterial* material, uint32_t request = 0x04,
                      uint16_t flags = 0)
    {
        ePrimitive* primitive = new ePrimitive();
        primitive->layer = layer;
        primitive->flags = flags;
        primitive->SetMesh(mesh);
        primitive->SetMaterial(material);
        primitive->primitiveCount = 2;
        primitive->SetVertexFormat(mesh->GetVertexFormat());
        primitive->stateKey = material->StateKey(request);
        material->PreparePrimitive(*primitive);
        primitive->Submit(GetFramePipeline());
        return primitive;
    }
    // A full-screen backdrop of one colour in the layer below the dialogs.
    void Backdrop(uint32_t colour)
    {
        eMaterial* plain = Read("{material vertex_color}");
        Queue(LayerInfo, Quad(0, 0, kSide, kSide, colour), plain);
    }
    uint32_t Pixel(int x, int y) { return gpu->Pixel(x, y); }
    // The four quadrant centres of the screen: top left, top right, bottom left, bottom right.
    std::vector<uint32_t> Quadrants()
    {
        return {Pixel(8, 8), Pixel(24, 8), Pixel(8, 24), Pixel(24, 24)};
    }
    static void ExpectNear(uint32_t got, uint32_t expected, const std::string& what, int tolerance = 2)
    {
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(Channel(got, shift), Channel(expected, shift), tolerance)
                << what << std::hex << " got " << got << " expected " << expected;
    }

    std::unique_ptr<RenderTest::eHeadlessDevice> gpu;
    std::unique_ptr<RenderTest::eShippedResources> resources;
    std::unique_ptr<RenderTest::eFixtureFolder> fixtures;
    std::unique_ptr<PipelineTest::eFrameSurfaces> frame;
    std::vector<eRefPtr<eReferenced>> objects;

private:
    int m_files = 0;
};

} // namespace

TEST_F(MaterialDrawGL, TheSimpleKindShowsItsTextureInEveryBlendMode)
{
    fixtures->Write("four.tga", QuadrantTga(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF));
    eMaterial* opaque = Read("{material simple {Diffuse \"/drawtest/four\"} {Blend NONE}}");
    opaque->SetFlags(opaque->GetFlags() & ~eMaterial::FlagFiltered); // whole texels only
    Queue(LayerDialog, Quad(0, 0, kSide, kSide, 0xFFFFFFFF), opaque);
    DrawFramePipeline();
    const std::vector<uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const std::vector<uint32_t> got = Quadrants();
    for (size_t i = 0; i < 4; ++i)
        ExpectNear(got[i], texels[i], "opaque quadrant " + std::to_string(i));

    // Blend modes over a backdrop: the source, the backdrop and what the mode makes of them.
    fixtures->Write("half.tga", QuadrantTga(0x80FF0000, 0x80FF0000, 0x80FF0000, 0x80FF0000));
    fixtures->Write("dark.tga", QuadrantTga(0xFF804020, 0xFF804020, 0xFF804020, 0xFF804020));
    fixtures->Write("grey.tga", QuadrantTga(0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080));
    struct Case
    {
        const char* blocks;
        uint32_t backdrop;
        uint32_t expected;
    } cases[] = {
        // src alpha x src + (1 - src alpha) x dst
        {"{Diffuse \"/drawtest/half\"} {Blend BLEND}", 0xFF0000FF, 0xFF80007F},
        // src + (1 - src) x dst
        {"{Diffuse \"/drawtest/dark\"} {Blend ADD}", 0xFF404040, 0xFFA07058},
        // dst - src
        {"{Diffuse \"/drawtest/dark\"} {Blend SUB}", 0xFFFFFFFF, 0xFF7FBFDF},
        // 2 x src x dst with the source at half scale: the texture times the backdrop
        {"{Diffuse \"/drawtest/grey\"} {Blend MOD2X}", 0xFFC08040, 0xFF604020},
    };
    for (const Case& c : cases) {
        Backdrop(c.backdrop);
        Queue(LayerDialog, Quad(0, 0, kSide, kSide, 0xFFFFFFFF), Read(std::string("{material simple ") + c.blocks + "}"));
        DrawFramePipeline();
        ExpectNear(Pixel(16, 16), c.expected, c.blocks);
    }
}

TEST_F(MaterialDrawGL, TheAlphaTestKeepsTexelsAboveTheReference)
{
    fixtures->Write("alpha.tga", QuadrantTga(0x32FF0000, 0xC8FF0000, 0xFFFF0000, 0x00FF0000));
    struct Case
    {
        const char* blocks;
        bool drawn[4];
    } cases[] = {
        {"{Blend TEST} {Alpharef 100}", {false, true, true, false}},
        {"{Blend TEST_EQUAL} {Alpharef 200}", {false, true, false, false}},
        {"{Blend TEST} {Alpharef 0}", {true, true, true, false}},
    };
    for (const Case& c : cases) {
        Backdrop(0xFF0000FF);
        eMaterial* material = Read(std::string("{material simple {Diffuse \"/drawtest/alpha\"} ") + c.blocks + "}");
        material->SetFlags(material->GetFlags() & ~eMaterial::FlagFiltered); // whole texels only
        Queue(LayerDialog, Quad(0, 0, kSide, kSide, 0xFFFFFFFF), material);
        DrawFramePipeline();
        const std::vector<uint32_t> got = Quadrants();
        for (size_t i = 0; i < 4; ++i)
            ExpectNear(got[i], c.drawn[i] ? 0xFFFF0000 : 0xFF0000FF, std::string(c.blocks) + " " + std::to_string(i));
    }
}

TEST_F(MaterialDrawGL, TheTextureMatrixMovesTheTexture)
{
    fixtures->Write("four.tga", QuadrantTga(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF));
    eMaterial* material = Read("{material simple {Diffuse \"/drawtest/four\"} {Blend NONE}}");
    material->SetFlags(material->GetFlags() & ~eMaterial::FlagFiltered);
    // Half the texture across the quad, moved down by half: the bottom-left texel everywhere on the left.
    const float matrix[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1};
    material->SetTextureMatrix(matrix);
    Queue(LayerDialog, Quad(0, 0, kSide, kSide, 0xFFFFFFFF), material);
    DrawFramePipeline();
    // v + 0.5 wraps: the top half shows the texture's bottom row and the bottom half its top row.
    ExpectNear(Pixel(8, 8), 0xFF0000FF, "top left");
    ExpectNear(Pixel(24, 8), 0xFF0000FF, "top right");
    ExpectNear(Pixel(8, 24), 0xFFFF0000, "bottom left");
}

TEST_F(MaterialDrawGL, AnAnimatedTextureShowsTheFrameOfTheTime)
{
    const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    std::string header = "{bitmap {TextureAnimation 1} {Animation Play Loop}";
    for (int i = 0; i < 4; ++i) {
        fixtures->Write("frame" + std::to_string(i) + ".tga", QuadrantTga(colours[i], colours[i], colours[i], colours[i]));
        header += " {Frame \"frame" + std::to_string(i) + ".tga\" 200}";
    }
    fixtures->Write("flag.ebm", header + "}");
    eMaterial* material = Read("{material simple {Diffuse \"/drawtest/flag\"} {Blend NONE}}");
    EXPECT_TRUE(material->IsAnimated(0));
    eVideoMesh* quad = Quad(0, 0, kSide, kSide, 0xFFFFFFFF);
    // The texture loads when first drawn, and its cycle runs from then.
    constexpr int32_t kFirstDraw = 100;
    for (int32_t time : {kFirstDraw, 400, 600, 800, 1000}) {
        eQuantControl::Instance().SetGameTime(time);
        Queue(LayerDialog, quad, material);
        DrawFramePipeline();
        ExpectNear(Pixel(16, 16), colours[((time - kFirstDraw) % 801) / 200], "at " + std::to_string(time));
    }
}

TEST_F(MaterialDrawGL, TheVertexColourKindShowsItsVertices)
{
    eMaterial* opaque = Read("{material vertex_color}");
    Queue(LayerDialog, Quad(0, 0, 16, kSide, 0xFF20C060), opaque);
    eMaterial* blended = Read("{material vertex_color {Blend BLEND}}");
    Backdrop(0xFF0000FF);
    Queue(LayerDialog, Quad(16, 0, kSide, kSide, 0x80FF0000), blended);
    DrawFramePipeline();
    ExpectNear(Pixel(8, 16), 0xFF20C060, "opaque");
    ExpectNear(Pixel(24, 16), 0xFF80007F, "blended");
}

TEST_F(MaterialDrawGL, TwoTextureKindsCombineTheirTextures)
{
    fixtures->Write("cut.tga", QuadrantTga(0xFFFF0000, 0x00FF0000, 0x00FF0000, 0xFFFF0000));
    fixtures->Write("green.tga", QuadrantTga(0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00));
    fixtures->Write("red.tga", QuadrantTga(0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000));
    fixtures->Write("grey.tga", QuadrantTga(0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080));
    fixtures->Write("light.tga", QuadrantTga(0xFFFF8000, 0xFFFF8000, 0xFFFF8000, 0xFFFF8000));

    // Blend: the second texture where the first is clear.
    eMaterial* blend = Read("{material blend {Diffuse \"/drawtest/cut\"} {Diffuse1 \"/drawtest/green\"}}");
    blend->SetFlags(blend->GetFlags() & ~eMaterial::FlagFiltered);
    Queue(LayerDialog, Quad(0, 0, kSide, kSide, 0xFFFFFFFF), blend);
    DrawFramePipeline();
    const std::vector<uint32_t> got = Quadrants();
    const uint32_t expected[4] = {0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFFFF0000};
    for (size_t i = 0; i < 4; ++i)
        ExpectNear(got[i], expected[i], "blend " + std::to_string(i));

    // Morph: the first texture fades into the second as the morph amount grows.
    eMaterial* morph = Read("{material morph {Diffuse \"/drawtest/red\"} {Diffuse1 \"/drawtest/green\"}}");
    for (int amount : {0, 255, 102}) {
        static int current = 0;
        current = amount;
        MaterialServices().morphAmount = [] { return current; };
        Queue(LayerDialog, Quad(0, 0, kSide, kSide, 0xFFFFFFFF), morph);
        DrawFramePipeline();
        const float w = float(255 - amount) / 255;
        ExpectNear(Pixel(16, 16), 0xFF000000u | uint32_t(std::lround(255 * w)) << 16 | uint32_t(std::lround(255 * (1 - w))) << 8,
                   "morph " + std::to_string(amount));
    }
    MaterialServices().morphAmount = nullptr;

    // Multiply: the diffuse times the lightmap on the second set, twice with Modulate2x.
    eMaterial* twice = Read("{material multiply {Diffuse \"/drawtest/grey\"} {Diffuse1 \"/drawtest/light\"} {Modulate2x} {Blend NONE}}");
    Queue(LayerDialog, Quad(0, 0, 16, kSide, 0xFFFFFFFF, true), twice);
    eMaterial* once = Read("{material multiply {Diffuse \"/drawtest/grey\"} {Diffuse1 \"/drawtest/light\"} {Blend NONE}}");
    Queue(LayerDialog, Quad(16, 0, kSide, kSide, 0xFFFFFFFF, true), once);
    DrawFramePipeline();
    ExpectNear(Pixel(8, 16), 0xFFFF8000, "multiply twice");
    ExpectNear(Pixel(24, 16), 0xFF804000, "multiply once");
}

TEST_F(MaterialDrawGL, TheEnvmapKindAddsItsReflectionByMaskOrAmount)
{
    fixtures->Write("black.tga", QuadrantTga(0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000));
    fixtures->Write("grey.tga", QuadrantTga(0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080));
    fixtures->Write("mask.tga", QuadrantTga(0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000));
    // No reflection at amount 0: the diffuse alone. (The amount is a pass
    // constant: materials that share a state key share it within a run, so
    // each draws in a frame of its own.)
    eMaterial* none = Read("{material envmap {Diffuse \"/drawtest/grey\"} {Amount 0} {Blend NONE}}");
    ASSERT_EQ(none->StateKey(0) >> 8, eEnvmapMaterial::kTechnique);
    Queue(LayerDialog, Quad(0, 0, kSide, kSide, 0xFFFFFFFF), none);
    DrawFramePipeline();
    ExpectNear(Pixel(8, 8), 0xFF808080, "amount 0");
    // Full reflection on black: the sky's cube, bright.
    eMaterial* full = Read("{material envmap {Diffuse \"/drawtest/black\"} {Amount 1} {Blend NONE}}");
    Queue(LayerDialog, Quad(0, 0, kSide, kSide, 0xFFFFFFFF), full);
    DrawFramePipeline();
    const uint32_t reflected = Pixel(8, 8);
    EXPECT_GT(Channel(reflected, 16) + Channel(reflected, 8) + Channel(reflected, 0), 150) << std::hex << reflected;
    // A mask: reflection on its white half only.
    eMaterial* masked = Read("{material envmap {Diffuse \"/drawtest/black\"} {Mask \"/drawtest/mask\"} {Blend NONE}}");
    masked->SetFlags(masked->GetFlags() & ~eMaterial::FlagFiltered);
    Queue(LayerDialog, Quad(0, 0, kSide, kSide, 0xFFFFFFFF), masked);
    DrawFramePipeline();
    ExpectNear(Pixel(8, 8), reflected, "under the white mask", 24);
    ExpectNear(Pixel(24, 8), 0xFF000000, "under the black mask");
}

TEST_F(MaterialDrawGL, EnvmapMaterialsOfOneStateKeyEachReflectTheirOwnAmount)
{
    fixtures->Write("black.tga", QuadrantTga(0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000));
    eMaterial* none = Read("{material envmap {Diffuse \"/drawtest/black\"} {Amount 0} {Blend NONE}}");
    eMaterial* full = Read("{material envmap {Diffuse \"/drawtest/black\"} {Amount 1} {Blend NONE}}");
    ASSERT_EQ(none->StateKey(0x04), full->StateKey(0x04));
    ASSERT_EQ(none->GetFlags() & 0xFFFF, full->GetFlags() & 0xFFFF);
    // One run: the second draws after the first's BeginPass.
    Queue(LayerDialog, Quad(0, 0, 16, kSide, 0xFFFFFFFF), none);
    Queue(LayerDialog, Quad(16, 0, kSide, kSide, 0xFFFFFFFF), full);
    DrawFramePipeline();
    ExpectNear(Pixel(8, 16), 0xFF000000, "amount 0");
    const uint32_t reflected = Pixel(24, 16);
    EXPECT_GT(Channel(reflected, 16) + Channel(reflected, 8) + Channel(reflected, 0), 150) << std::hex << reflected;
}

TEST_F(MaterialDrawGL, TheSunLightsAPrimitiveInTheScene)
{
    // The perspective camera looks straight down at a grey ground lit by the default sun.
    SetDefaultEnvironment();
    fixtures->Write("grey.tga", QuadrantTga(0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080));
    eMaterial* ground = Read("{material simple {Diffuse \"/drawtest/grey\"} {Blend NONE}}");
    eVideoMesh* quad = Quad(-200, -200, 200, 200, 0xFFFFFFFF);
    Queue(LayerEntityOpaque, quad, ground, 0, ePrimitive::Lit);
    DrawFramePipeline();
    const Gfx::eLight& sun = GetEnvironmentSlot(9);
    // Half of ambient plus the sun on the upward normal, doubled by the pixel stage, times the texture.
    auto lit255 = [&](float ambient, float diffuse) {
        const float light = std::min(1.0f, 0.5f * (ambient + diffuse * std::max(0.0f, -sun.Direction.z)));
        return uint32_t(std::lround(std::min(1.0f, light * 2 * 128.0f / 255) * 255));
    };
    const uint32_t r = lit255(sun.Ambient.r, sun.Diffuse.r), g = lit255(sun.Ambient.g, sun.Diffuse.g),
                   b = lit255(sun.Ambient.b, sun.Diffuse.b);
    ExpectNear(Pixel(16, 16), 0xFF000000u | r << 16 | g << 8 | b, "sunlit ground", 3);
}

TEST_F(MaterialDrawGL, TheBumpKindLightsEachPixelByTheSunWithItsHighlightAndFogOfWarLeavesItAlone)
{
    SetDefaultEnvironment();
    // The fog-of-war constants as the fog module gives them, without its map.
    MaterialServices().applyFogMap = [](bool bind) { Fog::ApplyFogMap(bind); };
    fixtures->Write("grey.tga", QuadrantTga(0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080));
    fixtures->Write("shine.tga", QuadrantTga(0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080));
    // Colour text is red, green, blue, alpha: white with a specular power of 0x20 x 100 / 255.
    eMaterial* stone = Read("{material bump {Diffuse \"/drawtest/grey\"} {Specular \"/drawtest/shine\"} "
                            "{Color \"0xFFFFFF20\"} {Blend NONE}}");
    ASSERT_EQ(stone->StateKey(0) >> 8, 3);
    ASSERT_TRUE(stone->StateKey(0x40) & eMaterial::KeyFogOfWar);
    eVideoMesh* quad = Quad(-200, -200, 200, 200, 0xFFFFFFFF);
    uint32_t pixels[2] = {};
    for (const uint32_t request : {0u, 0x40u}) {
        Queue(LayerEntityOpaque, quad, stone, request, ePrimitive::Lit);
        DrawFramePipeline();
        pixels[request ? 1 : 0] = Pixel(16, 16);
    }
    // Per pixel: texture x (ambient + sun x lambert) + specular colour x the record's x highlight x map.
    const Gfx::eLight& sun = GetEnvironmentSlot(9);
    Vector3 toSun{-sun.Direction.x, -sun.Direction.y, -sun.Direction.z};
    Vector3::Normalize(toSun);
    Vector3 halfway{toSun.x, toSun.y, toSun.z + 1.0f}; // the eye straight above
    Vector3::Normalize(halfway);
    const float lambert = std::max(0.0f, toSun.z), power = float(0x20) * 100.0f / 255.0f, texel = 128.0f / 255;
    const float highlight = lambert > 0 ? std::pow(std::max(0.0f, halfway.z), power) * texel : 0.0f;
    auto lit255 = [&](float ambient, float diffuse, float specular) {
        const float value = texel * (ambient + diffuse * lambert) + specular * highlight;
        return uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
    };
    const uint32_t expected = 0xFF000000u | lit255(sun.Ambient.r, sun.Diffuse.r, sun.Specular.r) << 16 |
                              lit255(sun.Ambient.g, sun.Diffuse.g, sun.Specular.g) << 8 |
                              lit255(sun.Ambient.b, sun.Diffuse.b, sun.Specular.b);
    ExpectNear(pixels[0], expected, "lit stone", 3);
    // The kind has no fog map: its fog-of-war variant must not read stage 2 (the specular map) as one.
    ExpectNear(pixels[1], pixels[0], "stone under the fog of war", 1);
}

// A bump primitive is drawn in its object space: the haze measures its
// distance there too, so the same world quad fogs alike through any world
// matrix (identity, moved, scaled).
TEST_F(MaterialDrawGL, TheHazeOfAnObjectSpacePrimitiveDoesNotDependOnItsWorldMatrix)
{
    SetDefaultEnvironment();
    fixtures->Write("grey.tga", QuadrantTga(0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080));
    eMaterial* stone = Read("{material bump {Diffuse \"/drawtest/grey\"} {Specular \"/drawtest/grey\"} "
                            "{Color \"0xFFFFFF20\"} {Blend NONE}}");
    eHaze& haze = Haze();
    // Black haze from 200 to 600: the quad under the eye is fogged part way.
    haze.SetColour(0xFF000000u);
    haze.SetBaseFar(600);
    haze.SetBaseNear(200);
    haze.Update();
    struct Case
    {
        const char* what;
        float x0, y0, x1, y1, z; // the mesh in object space
        Matrix34 world;
    };
    Matrix34 moved = Matrix34::Identity;
    moved.T = {120, -60, 150};
    Matrix34 scaled = Matrix34::Identity;
    scaled.X = {2, 0, 0};
    scaled.Y = {0, 2, 0};
    scaled.Z = {0, 0, 2};
    scaled.T = {0, 0, 10};
    const Case cases[] = {
        {"identity", -200, -200, 200, 200, 0, Matrix34::Identity},
        {"moved", -320, -140, 80, 260, -150, moved},
        {"scaled", -100, -100, 100, 100, -5, scaled},
    };
    const auto draw = [&](const Case& c) {
        ePrimitive* primitive = new ePrimitive();
        primitive->layer = LayerEntityOpaque;
        primitive->flags = ePrimitive::Lit;
        eVideoMesh* mesh = Quad(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF, false, c.z);
        primitive->SetMesh(mesh);
        primitive->SetMaterial(stone);
        primitive->primitiveCount = 2;
        primitive->SetVertexFormat(mesh->GetVertexFormat());
        primitive->stateKey = stone->StateKey(0);
        primitive->world = c.world;
        stone->PreparePrimitive(*primitive);
        EXPECT_TRUE(primitive->flags & ePrimitive::ObjectSpace);
        primitive->Submit(GetFramePipeline());
        DrawFramePipeline();
        return Pixel(16, 16);
    };
    haze.SetEnabled(false);
    const uint32_t clear = draw(cases[0]);
    haze.SetEnabled(true);
    const uint32_t hazed = draw(cases[0]);
    EXPECT_GT(Channel(clear, 0) - Channel(hazed, 0), 20) << std::hex << hazed << " " << clear;
    EXPECT_GT(Channel(hazed, 0), 20) << "fogged part way, not wholly";
    for (const Case& c : cases)
        ExpectNear(draw(c), hazed, c.what);
}

namespace {
// The cached files of the cache folder with the extension, by name.
std::map<std::string, std::string> CachedFiles(const char* extension)
{
    std::map<std::string, std::string> files;
    const std::filesystem::path folder = IO::ExpandPath(Shader::CacheFolder());
    if (!std::filesystem::exists(folder))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    return files;
}

int Invalidations(const TestSupport::LogCapture& log)
{
    int n = 0;
    for (const auto& line : log.Lines())
        n += line.text.find("Invalidating shader cache") != std::string::npos;
    return n;
}
} // namespace

class ShaderCacheGL : public MaterialDrawGL
{
protected:
    // No cache folder yet, and a material of one vertex and one pixel variant.
    eMaterial* EmptyCacheAndPlainMaterial()
    {
        IO::System::DeleteFolder(IO::GetUserFolder() + "shader_cache", true);
        return Read("{material vertex_color}");
    }
    void DrawsItsColour(eMaterial* material, const std::string& what)
    {
        Queue(LayerDialog, Quad(0, 0, kSide, kSide, 0xFF3080C0), material);
        DrawFramePipeline();
        ExpectNear(Pixel(16, 16), 0xFF3080C0, what);
    }
};

TEST_F(ShaderCacheGL, TheShaderCacheLoadsWhatItCompiledAndRecompilesWhatChangedOrBroke)
{
    eMaterial* material = EmptyCacheAndPlainMaterial();
    auto drawsItsColour = [&](const std::string& what) { DrawsItsColour(material, what); };
    auto restart = [] {
        ReleaseDeviceBoundObjects();
        Shader::Init();
    };

    // Cold: the folder is made with its checksum, and every variant compiled goes into it.
    {
        TestSupport::LogCapture log;
        Shader::Init();
        EXPECT_EQ(Invalidations(log), 1);
    }
    ASSERT_TRUE(Shader::IsDiskCacheEnabled()) << "llvmpipe offers program binaries";
    EXPECT_EQ(Shader::VertexShaders().Size(), 0u);
    drawsItsColour("cold");
    const std::map<std::string, std::string> vertexFiles = CachedFiles(".vso");
    // One quad of one material: one vertex and one pixel variant.
    EXPECT_EQ(vertexFiles.size(), 1u);
    EXPECT_EQ(CachedFiles(".pso").size(), 1u);

    // Warm: the next start loads them; the same variant is found without compiling.
    {
        TestSupport::LogCapture log;
        restart();
        EXPECT_EQ(Invalidations(log), 0);
    }
    EXPECT_EQ(Shader::VertexShaders().Size(), vertexFiles.size());
    EXPECT_EQ(Shader::PixelShaders().Size(), 1u);
    drawsItsColour("warm");
    EXPECT_EQ(CachedFiles(".vso"), vertexFiles);

    // A damaged file is not loaded; its variant is compiled and written again.
    const std::string damaged = vertexFiles.begin()->first;
    {
        const std::filesystem::path path = std::filesystem::path(IO::ExpandPath(Shader::CacheFolder())) / damaged;
        std::string bytes = vertexFiles.begin()->second;
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    restart();
    EXPECT_EQ(Shader::VertexShaders().Size(), vertexFiles.size() - 1);
    drawsItsColour("after damage");
    EXPECT_EQ(Shader::VertexShaders().Size(), vertexFiles.size());
    EXPECT_EQ(CachedFiles(".vso").at(damaged).size(), vertexFiles.at(damaged).size());
    restart();
    EXPECT_EQ(Shader::VertexShaders().Size(), vertexFiles.size());

    // A changed source throws the whole folder away once.
    RenderTest::eFixtureFolder sources("changedsource", "/shader/");
    std::ifstream original(std::string(TARRINE_SOURCE_DIR) + "/data/resource/shader/simple_ps.fx", std::ios::binary);
    sources.Write("simple_ps.fx", std::string(std::istreambuf_iterator<char>(original), {}) + "\n// changed\n");
    {
        TestSupport::LogCapture log;
        restart();
        EXPECT_EQ(Invalidations(log), 1);
    }
    EXPECT_EQ(Shader::VertexShaders().Size(), 0u);
    EXPECT_TRUE(CachedFiles(".vso").empty());
    drawsItsColour("after the change");
    EXPECT_EQ(CachedFiles(".vso").size(), vertexFiles.size());
    ReleaseDeviceBoundObjects();
}

TEST_F(ShaderCacheGL, ACacheEntryOfTheOtherStageOrCutShortIsCompiledAgain)
{
    eMaterial* material = EmptyCacheAndPlainMaterial();
    auto drawsItsColour = [&](const std::string& what) { DrawsItsColour(material, what); };
    Shader::Init();
    drawsItsColour("cold");
    const auto vertex = *CachedFiles(".vso").begin();
    const std::string pixelBytes = CachedFiles(".pso").begin()->second;
    const std::string& bytes = vertex.second;
    const struct { const char* what; std::string bytes; } damages[] = {
        {"the pixel variant's code", pixelBytes},
        {"empty", ""},
        {"the header alone", bytes.substr(0, 16)},
        {"cut in half", bytes.substr(0, bytes.size() / 2)},
        {"one byte short", bytes.substr(0, bytes.size() - 1)},
        {"one byte more", bytes + 'x'},
        {"last byte changed", bytes.substr(0, bytes.size() - 1) + char(bytes.back() ^ 1)},
    };
    const std::filesystem::path file = std::filesystem::path(IO::ExpandPath(Shader::CacheFolder())) / vertex.first;
    for (const auto& damage : damages) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damage.bytes;
        ReleaseDeviceBoundObjects();
        Shader::Init();
        EXPECT_EQ(Shader::VertexShaders().Size(), 0u) << damage.what;
        EXPECT_EQ(Shader::PixelShaders().Size(), 1u) << damage.what;
        drawsItsColour(damage.what);
        EXPECT_EQ(CachedFiles(".vso").at(vertex.first).size(), bytes.size()) << damage.what;
    }
    ReleaseDeviceBoundObjects();
}
