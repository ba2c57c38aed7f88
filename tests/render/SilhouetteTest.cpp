// The silhouette and highlight layers: the queue doubled by the silhouette
// layer, the flat materials' keys and states over the recording device, and
// on the real headless device a unit behind a wall shown as its silhouette
// only where the wall hides it, a cut-out texture keeping its outline, and a
// highlight seen through the wall without fog.
#include "PipelineGLSupport.h"

#include "render/eMaterialTexture.h"
#include "render/eSilhouette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace Render;
using PipelineTest::Lines;

namespace {

class SilhouetteLayers : public PipelineTest::RecordingPipeline
{
protected:
    void TearDown() override
    {
        ReleaseSilhouetteMaterials();
        RecordingPipeline::TearDown();
    }

    // A simple material showing a 2 x 2 texture, with the blend mode.
    eRefPtr<eMaterial> Textured(int blendMode)
    {
        eRefPtr<eMaterial> material = eRefPtr<eMaterial>::Adopt(new eMaterial());
        eSurface* surface = new eSurface({2, 2}, eSurface::KindManaged, 2);
        material->SetDiffuseSurface(surface);
        surface->Release();
        material->SetBlendMode(blendMode);
        return material;
    }
    ePrimitive* Flagged(int32_t layer, eMaterial* material, uint32_t factor)
    {
        ePrimitive* primitive = Primitive(layer, material);
        primitive->flags |= ePrimitive::UseTextureFactor;
        primitive->textureFactor = factor;
        return primitive;
    }
};

TEST_F(SilhouetteLayers, EveryQueuedPrimitiveIsFollowedByANeutralCopy)
{
    ePipeline pipeline(false);
    eLayer* layer = pipeline.FindLayer(LayerSilhouette);
    ASSERT_NE(dynamic_cast<e_LAYER_SILHOUETTE*>(layer), nullptr);
    eRefPtr<eMaterial> material = Textured(eMaterial::BlendTest);
    const uint32_t factors[3] = {0x80FF0000u, 0xFF00FF00u, 0x400000FFu};
    for (uint32_t factor : factors)
        Flagged(LayerSilhouette, material.Get(), factor)->Submit(pipeline);
    layer->SetViewProj();

    const std::vector<eOperation*>& queue = layer->Queue();
    ASSERT_EQ(queue.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        const ePrimitive* pass = static_cast<const ePrimitive*>(queue[size_t(i)]);
        const ePrimitive* copy = static_cast<const ePrimitive*>(queue[size_t(i) + 3]);
        EXPECT_EQ(pass->stateKey, 0x0D00);
        EXPECT_EQ(pass->textureFactor, factors[i]);
        EXPECT_EQ(copy->stateKey, 0x100);
        EXPECT_EQ(copy->textureFactor, (factors[i] & 0xFF000000u) | 0x00FFFFFFu);
        EXPECT_EQ(copy->GetMaterial(), material.Get());
    }
    EXPECT_EQ(Calls("SetRenderState 7 "), (Lines{"SetRenderState 7 1"}));
    pipeline.DestroyLayers();
}

TEST_F(SilhouetteLayers, EachPassTakesTheAlphaTestOfItsOwnTexture)
{
    ePipeline pipeline(false);
    eLayer* layer = pipeline.FindLayer(LayerSilhouette);
    // Tested alpha keeps the outline; an opaque material (mode 0) gives a flat shape.
    eRefPtr<eMaterial> tested = Textured(eMaterial::BlendTest);
    eRefPtr<eMaterial> opaque = Textured(eMaterial::BlendNone);
    Flagged(LayerSilhouette, tested.Get(), 0xFFFF0000u)->Submit(pipeline);
    Flagged(LayerSilhouette, opaque.Get(), 0xFFFF0000u)->Submit(pipeline);
    Flagged(LayerSilhouette, tested.Get(), 0xFFFF0000u)->Submit(pipeline);
    layer->SetViewProj();
    device.TakeCalls();

    const std::vector<eOperation*>& queue = layer->Queue();
    const uint16_t keys[3] = {0x0D01, 0x0D00, 0x0D01};
    const char* alphaTest[3] = {"SetRenderState 15 1", "SetRenderState 15 0", "SetRenderState 15 1"};
    for (int i = 0; i < 3; ++i) {
        ePrimitive& pass = *static_cast<ePrimitive*>(queue[size_t(i)]);
        layer->PrepareOp(pass);
        EXPECT_EQ(pass.GetMaterial(), &SilhouetteMaterial());
        EXPECT_EQ(pass.stateKey, keys[i]);
        EXPECT_EQ(Calls("SetRenderState 15 "), (Lines{alphaTest[i]})) << i;
        // Drawn only where something nearer is already there, without writing depth or fog.
        EXPECT_EQ(Calls("SetRenderState 23 "), (Lines{"SetRenderState 23 5"}));
        EXPECT_EQ(Calls("SetRenderState 14 "), (Lines{"SetRenderState 14 0"}));
        device.TakeCalls();
    }
    ePrimitive& copy = *static_cast<ePrimitive*>(queue[3]);
    layer->PrepareOp(copy);
    EXPECT_EQ(copy.GetMaterial(), tested.Get());
    EXPECT_EQ(Calls("SetRenderState 23 "), (Lines{"SetRenderState 23 4"}));
    EXPECT_EQ(Calls("SetRenderState 14 "), (Lines{"SetRenderState 14 1"}));
    layer->Finish();
    EXPECT_EQ(SilhouetteMaterial().GetTexture(), nullptr);
    pipeline.DestroyLayers();
}

// Through the shifted view-projection every point lands the same screen
// and depth distance from where the camera's own puts it, near or far.
TEST(OutlineRimShift, EveryDepthMovesByTheSameScreenAndDepthDistance)
{
    PipelineTest::LookStraightDown(200);
    const Matrix44& own = PerspectiveCamera.GetViewProjection();
    const Matrix44 shifted = ShiftedInClipSpace(own, 0.02f, -0.01f, 0.003f);
    for (const Vector3 point : {Vector3(0, 0, 0), Vector3(30, -20, 90), Vector3(-50, 40, -600)}) {
        const Vector3 a = Matrix44::TransformCoord(point, own);
        const Vector3 b = Matrix44::TransformCoord(point, shifted);
        EXPECT_NEAR(b.x - a.x, 0.02f, 1e-5f) << point.z;
        EXPECT_NEAR(b.y - a.y, -0.01f, 1e-5f) << point.z;
        EXPECT_NEAR(b.z - a.z, 0.003f, 1e-5f) << point.z;
    }
    ResetCameras();
}

// A rim copy draws under the projection shifted two pixels its way and set
// back behind its figure, is not doubled, and keeps the depth test of
// ordinary drawing; the primitive after it and the layer's end have the
// camera's own projection again.
TEST_F(SilhouetteLayers, ARimDrawsShiftedAndTheNextPrimitiveUnshifted)
{
    PipelineTest::LookStraightDown(200);
    ePipeline pipeline(false);
    eLayer* layer = pipeline.FindLayer(LayerSilhouette);
    eRefPtr<eMaterial> material = Textured(eMaterial::BlendNone);
    ePrimitive* rim = Flagged(LayerSilhouette, material.Get(), 0xFF0000FFu);
    rim->flags |= ePrimitive::OutlineRim;
    rim->rimStep = 1; // to the right
    rim->rimDepth = 20;
    rim->Submit(pipeline);
    Flagged(LayerSilhouette, material.Get(), 0xFFFF0000u)->Submit(pipeline);
    layer->SetViewProj();
    ASSERT_EQ(layer->Queue().size(), 3u) << "the rim alone has no copy";

    const auto projection = [this] {
        Gfx::eMatrix m;
        device.GetTransform(Gfx::TS_PROJECTION, &m);
        Matrix44 out;
        std::copy(&m.m[0][0], &m.m[0][0] + 16, out.m);
        return out;
    };
    const Matrix44 own = PerspectiveCamera.GetProjection();
    device.TakeCalls();
    layer->PrepareOp(*layer->Queue()[0]);
    EXPECT_EQ(Calls("SetRenderState 23 "), (Lines{"SetRenderState 23 4"}));
    EXPECT_EQ(Calls("SetVertexShaderConstantF 9 4").size(), 1u);
    // At the rim's own depth, x moves by two pixels of the 200 wide view
    // and the depth grows by what 20 units further back add.
    const Vector3 at = rim->world.T;
    Vector3 clip, plain;
    const float w = Matrix44::TransformHomogeneous(clip, at + Vector3(0, 0, -50), projection());
    const float w0 = Matrix44::TransformHomogeneous(plain, at + Vector3(0, 0, -50), own);
    EXPECT_NEAR(clip.x / w - plain.x / w0, 4.0f / 200.0f, 1e-5f);
    EXPECT_NEAR(clip.y / w - plain.y / w0, 0.0f, 1e-6f);
    const Vector3 near = Matrix44::TransformCoord(at, PerspectiveCamera.GetViewProjection());
    const Vector3 back = Matrix44::TransformCoord(at + PerspectiveCamera.GetForward() * 20.0f,
                                                  PerspectiveCamera.GetViewProjection());
    EXPECT_GT(back.z - near.z, 0.0f);
    EXPECT_NEAR(clip.z / w - plain.z / w0, back.z - near.z, 1e-6f);

    layer->PrepareOp(*layer->Queue()[1]);
    const Matrix44 after = projection();
    EXPECT_TRUE(std::equal(after.m, after.m + 16, own.m)) << "the pass after the rim is not shifted";
    layer->PrepareOp(*layer->Queue()[0]);
    layer->Finish();
    const Matrix44 end = projection();
    EXPECT_TRUE(std::equal(end.m, end.m + 16, own.m)) << "the layer ends unshifted";
    pipeline.DestroyLayers();
}

TEST_F(SilhouetteLayers, AHighlightHoldsTheMaterialWhoseTextureItUses)
{
    ePipeline pipeline(false);
    eLayer* layer = pipeline.FindLayer(LayerHighlight);
    ASSERT_NE(dynamic_cast<e_LAYER_HIGHLIGHT*>(layer), nullptr);
    eRefPtr<eMaterial> own = Textured(eMaterial::BlendBlend);
    Flagged(LayerHighlight, own.Get(), 0xFF00FF00u)->Submit(pipeline);
    ASSERT_EQ(own->GetRefCount(), 2); // ours and the primitive's
    layer->SetViewProj();
    EXPECT_EQ(Calls("SetRenderState 7 "), (Lines{"SetRenderState 7 0"}));
    ePrimitive& primitive = *static_cast<ePrimitive*>(layer->Queue()[0]);
    layer->PrepareOp(primitive);
    // The primitive let its material go; the highlight keeps it while it draws from its slot.
    EXPECT_EQ(primitive.GetMaterial(), &HighlightMaterial());
    EXPECT_EQ(primitive.stateKey, 0x0E01);
    EXPECT_EQ(HighlightMaterial().GetTexture(), &own->Diffuse());
    EXPECT_EQ(own->GetRefCount(), 2);
    layer->Finish();
    EXPECT_EQ(own->GetRefCount(), 1);
    pipeline.DestroyLayers();
}

// --- on the headless device ------------------------------------------------------

class SilhouettesGL : public PipelineTest::GLPipeline
{
protected:
    void TearDown() override
    {
        ReleaseSilhouetteMaterials();
        GLPipeline::TearDown();
    }

    // A flat quad of FVF 0x152 over x0..x1, y0..y1 at height z.
    eVideoMesh* Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour)
    {
        eVideoMesh* mesh = Keep(new eVideoMesh());
        mesh->Create(0x152, 4, 6);
        const PipelineTest::eVertex152 quad[4] = {{x0, y0, z, 0, 0, 1, colour, 0, 0}, {x1, y0, z, 0, 0, 1, colour, 1, 0},
                                                  {x0, y1, z, 0, 0, 1, colour, 0, 1}, {x1, y1, z, 0, 0, 1, colour, 1, 1}};
        PipelineTest::FillVertices(*mesh, quad);
        PipelineTest::FillQuadIndices(*mesh);
        return mesh;
    }
    eMaterial* Material(int blendMode, const uint32_t (&texels)[4])
    {
        eMaterial* material = Keep(new eMaterial());
        material->SetFlags(material->GetFlags() & ~eMaterial::FlagFiltered);
        material->SetDiffuseSurface(Texture(texels));
        material->SetBlendMode(blendMode);
        return material;
    }
    void QueueFlagged(int32_t layer, eVideoMesh* mesh, eMaterial* material, uint32_t factor)
    {
        ePrimitive* primitive = Submit(layer, mesh, material, 0x06);
        primitive->SetVertexFormat(0x152);
        primitive->flags |= ePrimitive::UseTextureFactor;
        primitive->textureFactor = factor;
        Queue(primitive);
    }
    // The wall's fogged grey, and the unit's own blue fogged toward the haze.
    static bool Grey(uint32_t c)
    {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return r > 64 && std::abs(r - g) < 16 && std::abs(g - b) < 16;
    }
    static bool Blue(uint32_t c)
    {
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        return b > r + 64 && b > g + 64;
    }
    uint32_t At(const std::vector<uint32_t>& pixels, float x, float y, float z)
    {
        const auto [px, py] = PixelOf(PerspectiveCamera, x, y, z);
        return pixels[size_t(py) * PipelineTest::kSide + size_t(px)] | 0xFF000000u;
    }
};

TEST_F(SilhouettesGL, HiddenPartsShowFlatAndTheHighlightShowsThroughWalls)
{
    PipelineTest::LookStraightDown(PipelineTest::kSide);
    // Fog from 50 to 400 units: the wall and the units' own colours are fogged.
    Haze().SetEnabled(true);
    Haze().SetBaseFar(400);
    Haze().SetBaseNear(50);
    Haze().Update();
    PrepareFramePipeline();

    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // The texture's left column is cut out by the alpha test.
    const uint32_t cutOut[4] = {0x00FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFFFFFFFFu};
    eMaterial* wall = Material(eMaterial::BlendNone, white);
    eMaterial* solid = Material(eMaterial::BlendTest, white);
    eMaterial* cut = Material(eMaterial::BlendTest, cutOut);

    // A grey wall over the left half, above the units.
    ePrimitive* p = Submit(LayerEntityOpaque, Quad(-100, -100, 0, 100, 20, 0xFF808080u), wall, 0x04);
    p->SetVertexFormat(0x152);
    Queue(p);
    // Two blue units across the wall's edge, one of them cut out on its left.
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u;
    QueueFlagged(LayerSilhouette, Quad(-50, -40, 50, -10, 0, 0xFF0000FFu), solid, red);
    QueueFlagged(LayerSilhouette, Quad(-50, 10, 50, 40, 0, 0xFF0000FFu), cut, red);
    // A highlighted object entirely under the wall.
    QueueFlagged(LayerHighlight, Quad(-90, -90, -60, -60, 0, 0xFF0000FFu), solid, green);
    DrawFramePipeline();
    const std::vector<uint32_t> pixels = ReadBack();

    // Behind the wall the solid unit is its flat colour, unfogged.
    EXPECT_EQ(At(pixels, -25, -25, 0), red);
    // In the open it is itself, fogged; the wall where no unit is stays the wall.
    EXPECT_TRUE(Blue(At(pixels, 25, -25, 0)));
    EXPECT_TRUE(Grey(At(pixels, -75, 50, 20)));
    // The cut-out half keeps its outline: the wall shows there; its other half is itself.
    EXPECT_TRUE(Grey(At(pixels, -25, 25, 0)));
    EXPECT_TRUE(Blue(At(pixels, 25, 25, 0)));
    // The highlight ignores the wall and the fog.
    EXPECT_EQ(At(pixels, -75, -75, 0), green);
}

} // namespace
