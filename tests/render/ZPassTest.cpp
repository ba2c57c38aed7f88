// The z-pass layer: where it stands in the pipelines, what the opaque
// operations report while it draws them, and on the real headless device
// the same picture with fewer fragments shaded by the opaque layer.
#include "GLFrameFixture.h"

#include "render/eFrameServices.h"
#include "render/ePipeline.h"
#include "render/eZPass.h"

#include <algorithm>
#include <cstring>

using namespace Render;

namespace {

// A primitive that notes its layer and material at the moment it draws.
class eNotingPrimitive : public ePrimitive
{
public:
    explicit eNotingPrimitive(std::vector<std::pair<int32_t, eMaterial*>>& seen) : m_seen(seen) {}

    void Execute(ePipeline&) override { m_seen.push_back({layer, GetMaterial()}); }

private:
    std::vector<std::pair<int32_t, eMaterial*>>& m_seen;
};

class ZPassLayer : public PipelineTest::RecordingPipeline
{
};

} // namespace

TEST_F(ZPassLayer, OnlyPipelinesBuiltWithTheVariableHaveTheLayerAheadOfTheBackground)
{
    for (bool on : {false, true}) {
        r_useZPassLayer.value = on;
        ePipeline pipeline(false);
        std::vector<int32_t> ids;
        for (eLayer* layer : pipeline.Layers())
            ids.push_back(layer->GetId());
        const auto zpass = std::find(ids.begin(), ids.end(), LayerZPass);
        EXPECT_EQ(zpass != ids.end(), on);
        if (on) {
            ASSERT_NE(zpass + 1, ids.end());
            EXPECT_EQ(*(zpass + 1), LayerBackground);
            EXPECT_TRUE(pipeline.FindLayer(LayerZPass)->HasWork()) << "even with layer 1 empty";
        }
    }
}

TEST_F(ZPassLayer, DuringThePassEveryOpaqueOperationIsLayerMinusOneWithTheDepthOnlyMaterial)
{
    r_useZPassLayer.value = true;
    ePipeline pipeline(false);
    eRefPtr<eMaterial> own = eRefPtr<eMaterial>::Adopt(new eMaterial());
    std::vector<std::pair<int32_t, eMaterial*>> seen;
    for (int i = 0; i < 2; ++i) {
        auto* primitive = new eNotingPrimitive(seen);
        primitive->layer = LayerEntityOpaque;
        primitive->SetMaterial(own.Get());
        primitive->stateKey = own->StateKey(0);
        primitive->Submit(pipeline);
    }
    device.TakeCalls();
    pipeline.FindLayer(LayerZPass)->Render();
    const PipelineTest::Lines calls = device.TakeCalls();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& [layer, material] : seen) {
        EXPECT_EQ(layer, LayerNone);
        EXPECT_EQ(material, &ZPassMaterial());
    }
    for (eOperation* operation : pipeline.FindLayer(LayerEntityOpaque)->Queue()) {
        EXPECT_EQ(operation->layer, LayerEntityOpaque);
        EXPECT_EQ(static_cast<ePrimitive*>(operation)->GetMaterial(), own.Get());
    }
    // Depth written with LESS, colour off, inside a scene of its own.
    for (const char* line : {"SetRenderState 14 1", "SetRenderState 23 2", "SetRenderState 168 0", "BeginScene",
                             "EndScene"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), line), calls.end()) << line;
    EXPECT_EQ(ZPassMaterial().StateKey(0x7F), 10 << 8);
    EXPECT_EQ(ZPassMaterial().GetBlendMode(), 0);
    pipeline.ClearLayers();
}

namespace {
constexpr int kSide = 32;

class ZPassGL : public RenderTest::eGLFrameTest
{
protected:
    ZPassGL() : eGLFrameTest(kSide) {}
    void SetUp() override
    {
        eGLFrameTest::SetUp();
        // Submission order: the far quad first, as an unsorted queue would draw it.
        r_sortEntity.value = false;
        material = PlainColours();
    }
    void Quad(float half, float z, uint32_t colour, const Matrix34& world = Matrix34::Identity)
    {
        ePrimitive* primitive = Make(LayerEntityOpaque, ColourQuad(-half, -half, half, half, z, colour), material, 0x04);
        primitive->world = world;
        primitive->Submit(GetFramePipeline());
    }
    // Draws the frame as DrawFramePipeline does, counting the samples the opaque layer shaded.
    uint32_t DrawCountingOpaqueSamples()
    {
        ePipeline& pipeline = GetFramePipeline();
        pipeline.SetTarget(ScreenBackBuffer(), ScreenDepthBuffer());
        pipeline.Activate(true);
        pipeline.Clear();
        Gfx::eQuery* query = nullptr;
        EXPECT_EQ(gpu->device->CreateQuery(Gfx::QUERYTYPE_OCCLUSION, &query), Gfx::RESULT_OK);
        for (eLayer* layer : pipeline.Layers()) {
            if (!layer->HasWork())
                continue;
            const bool counted = layer->GetId() == LayerEntityOpaque;
            if (counted)
                query->Issue(Gfx::ISSUE_BEGIN);
            layer->Render();
            if (counted)
                query->Issue(Gfx::ISSUE_END);
        }
        pipeline.ClearLayers();
        uint32_t samples = 0;
        while (query->GetData(&samples, 4, Gfx::GETDATA_FLUSH) == Gfx::RESULT_FALSE) {
        }
        query->Release();
        return samples;
    }

    eMaterial* material = nullptr;
};
} // namespace

TEST_F(ZPassGL, TheSamePictureWithFewerFragmentsShaded)
{
    uint32_t samples[2] = {};
    uint32_t centre[2] = {}, edge[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        r_useZPassLayer.value = pass == 1;
        DestroyFramePipeline();
        PrepareFramePipeline();
        // A red floor over the whole view, a green box top nearer the eye over its middle.
        Quad(200, 0, 0xFFFF0000);
        Quad(40, 10, 0xFF00FF00);
        samples[pass] = DrawCountingOpaqueSamples();
        centre[pass] = gpu->Pixel(16, 16) & 0xFFFFFF;
        edge[pass] = gpu->Pixel(2, 2) & 0xFFFFFF;
    }
    EXPECT_EQ(centre[0], 0x00FF00u);
    EXPECT_EQ(edge[0], 0xFF0000u);
    EXPECT_EQ(centre[1], centre[0]);
    EXPECT_EQ(edge[1], edge[0]);
    // With it every pixel is shaded once; without it the floor under the box is shaded too.
    EXPECT_EQ(samples[1], uint32_t(kSide * kSide));
    EXPECT_GT(samples[0], samples[1] + 50);
}

TEST_F(ZPassGL, TheSamePictureWhenEachPrimitiveIsPlacedByItsOwnWorldMatrix)
{
    // The floor where it stands, a box top lifted and moved off the middle by its placement alone.
    Matrix34 lifted = Matrix34::Identity;
    lifted.T = {40, -30, 20};
    std::vector<uint32_t> picture[2];
    for (int pass = 0; pass < 2; ++pass) {
        r_useZPassLayer.value = pass == 1;
        DestroyFramePipeline();
        PrepareFramePipeline();
        Quad(200, 0, 0xFFFF0000);
        Quad(25, 0, 0xFF00FF00, lifted);
        DrawCountingOpaqueSamples();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                picture[pass].push_back(gpu->Pixel(x, y) & 0xFFFFFF);
    }
    const auto green = std::count(picture[0].begin(), picture[0].end(), 0x00FF00u);
    const auto red = std::count(picture[0].begin(), picture[0].end(), 0xFF0000u);
    EXPECT_GT(green, 20);
    EXPECT_GT(red, 20);
    EXPECT_EQ(green + red, kSide * kSide);
    EXPECT_EQ(picture[1], picture[0]);
}
