// Bloom: the frame sequences of the soft bloom and the glow over the
// recording device, the interface drawn after the composite, a hidden dialog
// layer, the reduced picture's dump, and the plain frame when the work area
// cannot be made; on the real headless device a bright patch that raises the
// pixels around it and leaves far ones alone.
#include "PipelineGLSupport.h"
#include "TestSupport.h"

#include "render/eBloom.h"
#include "render/ePostProcess.h"
#include "render/eRenderOptions.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using namespace Render;
using PipelineTest::Lines;

namespace {

// A quad of vertex-coloured corners (FVF 0x42) over x0..x1, y0..y1 at height z.
eVideoMesh* ColouredQuad(float x0, float y0, float x1, float y1, float z, uint32_t colour)
{
    eVideoMesh* mesh = new eVideoMesh();
    mesh->Create(0x42, 4, 6);
    const PipelineTest::eVertex42 quad[4] = {
        {x0, y0, z, colour}, {x1, y0, z, colour}, {x0, y1, z, colour}, {x1, y1, z, colour}};
    PipelineTest::FillVertices(*mesh, quad);
    PipelineTest::FillQuadIndices(*mesh);
    return mesh;
}

// Queues the quad on the layer with an opaque vertex-colour material.
void QueueQuad(ePipeline& pipeline, int32_t layer, eVideoMesh* mesh, eMaterial* material)
{
    ePrimitive* primitive = new ePrimitive();
    primitive->layer = layer;
    primitive->SetMesh(mesh);
    primitive->SetMaterial(material);
    primitive->primitiveCount = 2;
    primitive->SetVertexFormat(0x42);
    primitive->stateKey = material->StateKey(0x04);
    material->PreparePrimitive(*primitive);
    primitive->Submit(pipeline);
}

class Bloom : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        RecordingPipeline::SetUp();
        frame = std::make_unique<PipelineTest::eFrameSurfaces>(device);
        LoadPostProcessShaders();
        material = eRefPtr<eMaterial>::Adopt(new eMaterial());
        material->SetBlendMode(eMaterial::BlendNone);
        mesh = eRefPtr<eVideoMesh>::Adopt(ColouredQuad(-10, -10, 10, 10, 0, 0xFFFFFFFFu));
        SetBloom(0.25f);
    }
    void TearDown() override
    {
        SetBloom(0.0f);
        r_bloomGlow.value = r_bloomGlow.Default();
        r_bloomSaveMini.value = r_bloomSaveMini.Default();
        r_bloomScale.value = r_bloomScale.Default();
        ResetBloom();
        ReleasePostProcessShaders();
        mesh.Reset();
        material.Reset();
        RecordingPipeline::TearDown();
        frame.reset();
    }

    // The scene's quad and the interface's, then the frame.
    void DrawFrame()
    {
        ePipeline& pipeline = GetFramePipeline();
        QueueQuad(pipeline, LayerEntityOpaque, mesh.Get(), material.Get());
        QueueQuad(pipeline, LayerDialog, mesh.Get(), material.Get());
        device.TakeCalls();
        DrawFramePipeline();
    }
    // The recorded draws in order: "mesh" for a layer's quad, "fan" for a
    // full-screen pass, "copy" for the frame brought in.
    Lines Draws()
    {
        Lines draws;
        for (const std::string& line : device.calls) {
            if (line.rfind("DrawIndexedPrimitive", 0) == 0)
                draws.push_back("mesh");
            else if (line.rfind("DrawPrimitive 6 0 2", 0) == 0)
                draws.push_back("fan");
            else if (line.rfind("StretchRect", 0) == 0)
                draws.push_back("copy");
        }
        return draws;
    }
    bool LayersEmpty()
    {
        for (const eLayer* layer : GetFramePipeline().Layers())
            if (layer->HasWork())
                return false;
        return true;
    }

    std::unique_ptr<PipelineTest::eFrameSurfaces> frame;
    eRefPtr<eMaterial> material;
    eRefPtr<eVideoMesh> mesh;
};

TEST_F(Bloom, SoftBloomBlursAndBlendsBeforeTheInterfaceIsDrawn)
{
    DrawFrame();
    // The scene, the copy, two blurs, the shader blend, then the interface.
    EXPECT_EQ(Draws(), (Lines{"mesh", "copy", "fan", "fan", "fan", "mesh"}));
    ASSERT_NE(BloomWorkArea(), nullptr);
    EXPECT_EQ(BloomWorkArea()->Current()->GetWidth(), 256);
    // The blend's constant: the strength in alpha (after the blurs' weights in the same register).
    EXPECT_EQ(Calls("SetPixelShaderConstantF 1 ").back(), "SetPixelShaderConstantF 1 1 0,0,0,0.25");
    EXPECT_TRUE(LayersEmpty());
    EXPECT_TRUE(IsLayerVisible(LayerDialog));
    EXPECT_TRUE(BloomSecondBlurVariable().IsRegistered());
}

TEST_F(Bloom, TheGlowThresholdsBlursAndAdds)
{
    r_bloomGlow.value = 1;
    DrawFrame();
    EXPECT_EQ(Draws(), (Lines{"mesh", "copy", "fan", "fan", "fan", "fan", "mesh"}));
    // The threshold at 100 / 255, the additive composite at strength 0.25.
    EXPECT_EQ(Calls("SetPixelShaderConstantF 2 ").front(), "SetPixelShaderConstantF 2 1 0,0,0,-0.392157");
    EXPECT_EQ(Calls("SetRenderState 60 "), (Lines{"SetRenderState 60 " + std::to_string(0xFF7F7F7Fu)}));
    EXPECT_TRUE(LayersEmpty());
}

TEST_F(Bloom, AHiddenDialogLayerStaysHiddenAndTheQueuesGoAtOnce)
{
    SetLayerVisible(LayerDialog, false);
    DrawFrame();
    EXPECT_EQ(Draws(), (Lines{"mesh", "copy", "fan", "fan", "fan"}));
    EXPECT_TRUE(LayersEmpty());
    EXPECT_FALSE(IsLayerVisible(LayerDialog));
}

TEST_F(Bloom, TheReducedPictureIsWrittenOnce)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("bloom-mini");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    Bitmap::RegisterImageCodecs();
    r_bloomSaveMini.value = 1;
    DrawFrame();
    EXPECT_EQ(r_bloomSaveMini.value, 0);
    // A file the repository makes takes its normalised name.
    const std::filesystem::path file = folder / "bloommini.bmp";
    EXPECT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
    DrawFrame();
    EXPECT_FALSE(std::filesystem::exists(file));
    Bitmap::ReleaseImageCodecs();
    std::filesystem::current_path(previous);
}

TEST_F(Bloom, AWorkAreaThatCannotBeMadeGivesThePlainFrameWithOneWarning)
{
    TestSupport::LogCapture log;
    device.InjectCreateFailures(1, Gfx::ERR_OUTOFVIDEOMEMORY);
    DrawFrame();
    EXPECT_EQ(Draws(), (Lines{"mesh", "mesh"}));
    EXPECT_TRUE(LayersEmpty());
    DrawFrame();
    EXPECT_EQ(Draws(), (Lines{"mesh", "mesh"}));
    int warnings = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        if (line.text.find("Bloom is on but its work area or shaders could not be made") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 1);
}

// The screen's reset lets the bloom go and makes it anew. Its work area's
// textures may fail without a reset, its quad's buffer resets the device:
// the whole area the reset made stands, nothing made on the way is left.
void ResetBloomLikeTheScreen(bool release)
{
    if (release)
        ReleaseBloom();
    else
        CreateBloom();
}

TEST_F(Bloom, AResetWhileTheWorkAreaIsMadeLeavesOneWholeArea)
{
    ReleaseBloom();
    UseResetCallback(&ResetBloomLikeTheScreen);
    const uint64_t before = device.VideoMemoryUsed();
    device.InjectCreateFailures(3, Gfx::ERR_OUTOFVIDEOMEMORY);
    CreateBloom();
    EXPECT_EQ(device.InjectedFailuresLeft(), 0u);
    ASSERT_NE(BloomWorkArea(), nullptr);
    EXPECT_TRUE(BloomWorkArea()->IsComplete());
    EXPECT_NE(BloomWorkArea()->Current(), nullptr);
    EXPECT_NE(BloomWorkArea()->Other(), nullptr);
    EXPECT_NE(BloomPixelShader(), nullptr);
    ReleaseBloom();
    EXPECT_EQ(device.VideoMemoryUsed(), before) << "nothing made on the way is left";
    UseResetCallback(nullptr);
}

TEST_F(Bloom, WithoutTheBlurShadersTheBlendIsUnblurred)
{
    ReleasePostProcessShaders();
    TestSupport::LogCapture log;
    DrawFrame();
    EXPECT_EQ(Draws(), (Lines{"mesh", "copy", "fan", "mesh"}));
    EXPECT_TRUE(log.Contains("Bloom draws without its blur", 2));
}

TEST_F(Bloom, TheWorkAreaGoesWithTheDeviceObjectsAndTakesTheScaleWhenMadeAgain)
{
    SetBloom(0.0f);
    CreateBloom();
    EXPECT_EQ(BloomWorkArea(), nullptr);
    SetBloom(0.25f);
    CreateBloom();
    ASSERT_NE(BloomWorkArea(), nullptr);
    EXPECT_EQ(BloomWorkArea()->Current()->GetWidth(), 256);
    EXPECT_NE(BloomPixelShader(), nullptr);
    EXPECT_NE(BloomVertexShader(), nullptr);
    // A new scale waits for the next making; the next bloomed frame makes it.
    r_bloomScale.value = 2.7f;
    EXPECT_EQ(BloomWorkArea()->Current()->GetWidth(), 256);
    ReleaseBloom();
    EXPECT_EQ(BloomWorkArea(), nullptr);
    EXPECT_EQ(BloomPixelShader(), nullptr);
    DrawFrame();
    ASSERT_NE(BloomWorkArea(), nullptr);
    EXPECT_EQ(BloomWorkArea()->Current()->GetWidth(), 512);
    EXPECT_EQ(BloomWorkArea()->Current()->GetHeight(), 384);
    EXPECT_EQ(Draws(), (Lines{"mesh", "copy", "fan", "fan", "fan", "mesh"}));
}

TEST_F(Bloom, ScalesAtTheLimitsGiveTheWholeScreenOrThePlainFrame)
{
    struct Case
    {
        float scale;
        int divisor;
        int width; // 0: no work area fits, the plain frame
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{0.0f, 1, 1024},  {-3.0f, 1, 1024},        {0.5f, 1, 1024},   {nan, 1, 1024},
                          {-inf, 1, 1024},  {1.0f, 1, 1024},         {767.9f, 767, 1},  {769.0f, 769, 0},
                          {1e10f, std::numeric_limits<int>::max(), 0}, {inf, std::numeric_limits<int>::max(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ResetBloom();
        r_bloomScale.value = c.scale;
        EXPECT_EQ(BloomDivisor(), c.divisor);
        DrawFrame();
        if (c.width == 0) {
            EXPECT_EQ(Draws(), (Lines{"mesh", "mesh"}));
            continue;
        }
        EXPECT_EQ(Draws(), (Lines{"mesh", "copy", "fan", "fan", "fan", "mesh"}));
        ASSERT_TRUE(BloomWorkArea() && BloomWorkArea()->Current());
        EXPECT_EQ(BloomWorkArea()->Current()->GetWidth(), c.width);
    }
}

// A shader file the tree lacks for as long as it lives.
class eWithoutFile
{
public:
    explicit eWithoutFile(const std::string& name) : m_name(name), m_disk(IO::Repository::GetDiskPath(name))
    {
        IO::Repository::Remove(name);
    }
    ~eWithoutFile() { IO::Repository::RegisterFile(m_disk, IO::RepositoryKey(m_name)); }
    eWithoutFile(const eWithoutFile&) = delete;
    eWithoutFile& operator=(const eWithoutFile&) = delete;

private:
    std::string m_name;
    std::string m_disk;
};

TEST_F(Bloom, MissingShaderFilesGiveThePlainFrameInsteadOfAnEnd)
{
    {
        eWithoutFile luminance("/shader/postprocess/luminance.psh");
        LoadPostProcessShaders();
        EXPECT_EQ(LuminancePixelShader(), nullptr);
        EXPECT_NE(BlurPixelShader(), nullptr);
    }
    eWithoutFile bloom("/shader/postprocess/bloom.fx");
    TestSupport::LogCapture log;
    DrawFrame();
    EXPECT_EQ(Draws(), (Lines{"mesh", "mesh"}));
    EXPECT_TRUE(log.Contains("Bloom is on but its work area or shaders could not be made", 2));
}

// --- on the headless device ------------------------------------------------------

class BloomGL : public PipelineTest::GLPipeline
{
protected:
    void TearDown() override
    {
        SetBloom(0.0f);
        ResetBloom();
        ReleasePostProcessShaders();
        GLPipeline::TearDown();
    }

    // A white patch in the middle of a dark grey frame, and an interface square in a corner.
    std::vector<uint32_t> DrawPatch()
    {
        ePipeline& pipeline = GetFramePipeline();
        QueueQuad(pipeline, LayerEntityOpaque, Keep(ColouredQuad(-12, -12, 12, 12, 0, 0xFFFFFFFFu)), white);
        QueueQuad(pipeline, LayerDialog, Keep(ColouredQuad(52, 52, 60, 60, 0, 0xFF404040u)), white);
        DrawFramePipeline();
        return ReadBack();
    }
    static int Brightness(uint32_t c) { return int(c >> 16 & 0xFF) + int(c >> 8 & 0xFF) + int(c & 0xFF); }

    eMaterial* white = nullptr;
};

TEST_F(BloomGL, ABrightPatchGlowsOverItsSurroundings)
{
    PipelineTest::LookStraightDown(PipelineTest::kSide);
    PrepareFramePipeline();
    LoadPostProcessShaders();
    white = Keep(new eMaterial());
    white->SetBlendMode(eMaterial::BlendNone);
    const int side = PipelineTest::kSide;
    auto at = [side](const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * side + x]; };

    GetFramePipeline().SetClearColour(0xFF202020u);
    const int background = Brightness(0xFF202020u);

    const std::vector<uint32_t> plain = DrawPatch();
    // The patch covers the middle 8 x 8 pixels (24 units at 100 units' distance, 90 degrees wide).
    ASSERT_EQ(at(plain, 32, 32) | 0xFF000000u, 0xFFFFFFFFu);
    ASSERT_EQ(Brightness(at(plain, 40, 32)), background);

    SetBloom(0.5f);
    const std::vector<uint32_t> bloomed = DrawPatch();
    // Around the patch the glow lifts the grey.
    for (const auto& [x, y] : {std::pair{40, 32}, std::pair{24, 32}, std::pair{32, 40}, std::pair{38, 38}})
        EXPECT_GT(Brightness(at(bloomed, x, y)), background + 6) << x << "," << y;
    // Far from it the blurred grey is the grey: nothing changes.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{61, 2}, std::pair{2, 61}})
        EXPECT_NEAR(Brightness(at(bloomed, x, y)), background, 3) << x << "," << y;
    // The interface is drawn after the glow: its square is sharp and its own colour.
    EXPECT_EQ(at(bloomed, 56, 56) | 0xFF000000u, 0xFF404040u);
    EXPECT_NEAR(Brightness(at(bloomed, 50, 56)), background, 3);

    // The glow keeps only what is brighter than the threshold: the grey adds nothing.
    r_bloomGlow.value = 1;
    const std::vector<uint32_t> glowing = DrawPatch();
    r_bloomGlow.value = r_bloomGlow.Default();
    EXPECT_GT(Brightness(at(glowing, 40, 32)), background + 6);
    EXPECT_EQ(at(glowing, 2, 2), at(plain, 2, 2));
    EXPECT_EQ(at(glowing, 32, 32) | 0xFF000000u, 0xFFFFFFFFu);
}

} // namespace
