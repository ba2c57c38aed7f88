// The simple material's drawing protocol and the haze, on the recording device.
#include "PipelineTestSupport.h"

#include "render/eMaterialVertexColor.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eMaterialServices.h"
#include "render/eTextureFilter.h"

#include <memory>

using namespace Render;
using PipelineTest::Lines;

namespace {
// Drives materials, layers and the haze against a recording device and compares the calls it
// logged as lines of text. The log grows until TakeCalls returns and empties it, while Calls only
// filters it by a prefix. Tests therefore take the log once before the step they check, or earlier
// calls would mix into the comparison. Several settings are global (the alpha test switch,
// saturation, depth-only drawing, the shadow mip switch, the haze), so a test that changes one has
// to leave it fit for the next test.
class Materials : public PipelineTest::RecordingPipeline
{
protected:
    eMaterial material;
};

// A simple material in a blend mode (owned by the caller).
std::unique_ptr<eMaterial> WithBlendMode(int mode)
{
    auto m = std::make_unique<eMaterial>();
    m->SetBlendMode(mode);
    return m;
}
} // namespace

TEST_F(Materials, ANewMaterialTestsAlphaFilteredWithoutTexture)
{
    EXPECT_EQ(material.GetAlphaRef(), 127);
    EXPECT_EQ(material.GetBlendMode(), eMaterial::BlendTest);
    EXPECT_EQ(material.GetVertexType(), eMaterial::VertexPlain);
    EXPECT_EQ(material.GetFlags() & eMaterial::FlagFiltered, eMaterial::FlagFiltered);
    EXPECT_EQ(material.GetSurface(0), nullptr);
    // The one slot counts although nothing is set in it: GetSurface(0) is null just above.
    EXPECT_EQ(material.TextureCount(), 1);
    EXPECT_EQ(eMaterialVertexColor().GetBlendMode(), eMaterial::BlendNone);
}

TEST_F(Materials, StateKeysFromRequestBits)
{
    // Each wanted request bit lands on its own key bit: 0x01, 0x02, 0x10 and 0x20 keep their
    // place, 0x40 becomes 0x04 and 0x04 becomes 0x08. Bit 0x20 is dropped in modes 4, 6 and 7. So
    // 0x77 in mode 5 gives 0x3F on top of the base 0x100, while 0x88 holds no known bit and leaves
    // 0x100.
    struct Case
    {
        uint32_t request;
        int mode;
        uint16_t key;
    } cases[] = {
        {0, 2, 0x100},     {0x01, 2, 0x101}, {0x02, 2, 0x102}, {0x40, 2, 0x104}, {0x04, 2, 0x108},
        {0x10, 2, 0x110},  {0x20, 2, 0x120}, {0x20, 4, 0x100}, {0x20, 6, 0x100}, {0x20, 7, 0x100},
        {0x20, 3, 0x120},  {0x88, 2, 0x100}, {0x77, 5, 0x13F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithBlendMode(c.mode)->StateKey(c.request), c.key) << std::hex << c.request << " mode " << c.mode;
    eMaterialVertexColor lines;
    // The vertex colour kind has 0x200 as its base instead of 0x100, and carries 0x08 without
    // being asked for it by request bit 0x04.
    EXPECT_EQ(lines.StateKey(0), 0x208);
    EXPECT_EQ(lines.StateKey(0x01), 0x209);
}

TEST_F(Materials, BlendModesSetTheirStates)
{
    // The whole ordered list is compared, so a missing, additional or reordered state write fails.
    // Mode 12 writes nothing and leaves the states as they were.
    struct Case
    {
        int mode;
        // With force, mode 1 writes blend factors 5 and 6, but mode 4 blends already and gives the
        // same list as without it. With noAlphaTest, mode 2 shrinks to the list of mode 0.
        bool force, noAlphaTest;
        Lines states;
    } cases[] = {
        {0, false, false, {"SetRenderState 27 0", "SetRenderState 15 0"}},
        {1, false, false, {"SetRenderState 27 0", "SetRenderState 15 1", "SetRenderState 25 3"}},
        {2, false, false, {"SetRenderState 27 0", "SetRenderState 15 1", "SetRenderState 25 5"}},
        {2, false, true, {"SetRenderState 27 0", "SetRenderState 15 0"}},
        {4, false, false,
         {"SetRenderState 27 1", "SetRenderState 19 2", "SetRenderState 20 4", "SetRenderState 171 1",
          "SetRenderState 25 5", "SetRenderState 24 0", "SetRenderState 15 0"}},
        {5, false, false,
         {"SetRenderState 27 1", "SetRenderState 19 2", "SetRenderState 20 2", "SetRenderState 171 3",
          "SetRenderState 25 5", "SetRenderState 24 0", "SetRenderState 15 1"}},
        // Forced, the testing modes blend as mode 3, alpha test on.
        {1, true, false,
         {"SetRenderState 27 1", "SetRenderState 19 5", "SetRenderState 20 6", "SetRenderState 171 1",
          "SetRenderState 25 5", "SetRenderState 24 0", "SetRenderState 15 1"}},
        {4, true, false,
         {"SetRenderState 27 1", "SetRenderState 19 2", "SetRenderState 20 4", "SetRenderState 171 1",
          "SetRenderState 25 5", "SetRenderState 24 0", "SetRenderState 15 0"}},
        {9, false, false,
         {"SetRenderState 27 1", "SetRenderState 19 5", "SetRenderState 20 7", "SetRenderState 171 5",
          "SetRenderState 15 0"}},
        {12, false, false, {}},
    };
    for (const Case& c : cases) {
        // Written for every row; the last row has it false, which leaves the switch off for later
        // tests.
        r_noAlphaTest.value = c.noAlphaTest;
        const auto m = WithBlendMode(c.mode);
        device.TakeCalls();
        m->ApplyBlendMode(c.force);
        EXPECT_EQ(device.TakeCalls(), c.states) << c.mode << " " << c.force << " " << c.noAlphaTest;
    }
}

// A primitive's blend override (placement ghosts: mode 4) replaces its
// material's own mode for the pass it begins and for its own passes only:
// the next primitive of the same material begins its pass anew and blends
// as the material says.
TEST_F(Materials, APrimitivesBlendOverrideHoldsForItsOwnPassesOnly)
{
    ePipeline pipeline(false);
    eLayer* layer = pipeline.FindLayer(LayerAlpha);
    ASSERT_NE(layer, nullptr);
    eRefPtr<eMaterial> see = eRefPtr<eMaterial>::Adopt(new eMaterial());
    see->SetBlendMode(eMaterial::BlendBlend);
    ePrimitive ghost, plain;
    // Layer, material and state key are equal for both, so the override set below is the only
    // thing that can make them draw differently.
    for (ePrimitive* primitive : {&ghost, &plain}) {
        primitive->layer = LayerAlpha;
        primitive->SetMaterial(see.Get());
        primitive->stateKey = eMaterial::KeyTranslucent;
    }
    ghost.blendOverride = eMaterial::BlendAdd;
    // The override has to be part of the pass key, because nothing else here could tell the two
    // primitives' passes apart.
    EXPECT_NE(eLayer::PassKey(ghost), eLayer::PassKey(plain));
    // Runs one primitive through the layer and keeps just the writes of states 19 and 20. rfind
    // with position 0 is a test for a prefix, and the space at its end keeps longer state numbers
    // out.
    auto blendStates = [&](ePrimitive& primitive) {
        device.TakeCalls();
        layer->PrepareOp(primitive);
        primitive.Execute(pipeline);
        Lines states;
        for (const std::string& line : device.TakeCalls())
            if (line.rfind("SetRenderState 19 ", 0) == 0 || line.rfind("SetRenderState 20 ", 0) == 0)
                states.push_back(line);
        return states;
    };
    // Mode 4 adds (one, inverse source colour); mode 3 blends by alpha.
    EXPECT_EQ(blendStates(ghost), (Lines{"SetRenderState 19 2", "SetRenderState 20 4"}));
    // The override is read from the class, not from one material, so a value left behind would
    // reach whatever is drawn next.
    EXPECT_EQ(eMaterial::GetPassBlendOverride(), 0) << "gone with the primitive's passes";
    EXPECT_EQ(blendStates(plain), (Lines{"SetRenderState 19 5", "SetRenderState 20 6"}));
    EXPECT_EQ(see->GetBlendMode(), eMaterial::BlendBlend) << "the material keeps its own mode";
    layer->Finish();
    // The primitives give up the material while "see" still holds its reference, and before the
    // layers go.
    ghost.SetMaterial(nullptr);
    plain.SetMaterial(nullptr);
    pipeline.DestroyLayers();
}

TEST_F(Materials, LitPrimitivesTakeAPassPerGroupOfLights)
{
    // A plain material takes four lights per pass and a skinned one (type 1) two, rounded up: 6
    // lights make 2 passes, 9 make 3, and 3 on a skin make 2. Key bit 0x20 puts one more pass in
    // front, so 6 lights need 3 and no lights at all still need 2. On layers 19 and 20 the lights
    // are ignored.
    struct Case
    {
        int vertexType;
        uint16_t lightCount;
        uint16_t stateKey;
        int32_t layer;
        uint16_t passes;
    } cases[] = {
        {0, 6, 0x100, 1, 2}, {0, 6, 0x120, 1, 3}, {1, 3, 0x100, 1, 2}, {0, 4, 0x100, 1, 1},
        {0, 9, 0x100, 1, 3}, {0, 0, 0x120, 1, 2}, {0, 6, 0x100, 19, 1}, {0, 6, 0x100, 20, 1},
    };
    for (const Case& c : cases) {
        eMaterial m;
        m.SetVertexType(c.vertexType);
        // Entry 0 is the count and the light indices follow it, so nine lights fill all ten
        // entries. The primitive stores a pointer to this array, which must live until preparing
        // is done.
        const uint16_t lights[10] = {c.lightCount, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        ePrimitive p;
        p.layer = c.layer;
        p.flags = ePrimitive::Lit;
        p.lights = lights;
        p.stateKey = c.stateKey;
        m.PreparePrimitive(p);
        EXPECT_EQ(p.passCount, c.passes) << c.vertexType << " " << c.lightCount << " " << c.stateKey << " " << c.layer;
        // Preparing also picks the vertex shader of pass 0.
        EXPECT_NE(p.vertexShader, nullptr);
    }
    // Lit without a light list, or not lit: one pass.
    ePrimitive lit;
    lit.flags = ePrimitive::Lit;
    material.PreparePrimitive(lit);
    EXPECT_EQ(lit.passCount, 1);
}

TEST_F(Materials, FurtherPassesAddWithoutFogAndTheLastRestoresTheBlending)
{
    const auto m = WithBlendMode(eMaterial::BlendBlend);
    ePrimitive p;
    p.layer = LayerEntityOpaque;
    p.stateKey = m->StateKey(0);
    // Set by hand, without lights or PreparePrimitive, so Apply and AfterPass have just the pass
    // number and this count to go by.
    p.passCount = 3;
    for (int pass = 0; pass < 3; ++pass) {
        device.TakeCalls();
        m->Apply(pass, p);
        const Lines blend = Calls("SetRenderState 27 ");
        const Lines fog = Calls("SetRenderState 34 ");
        EXPECT_EQ(blend.size(), pass == 1 ? 1u : 0u) << pass;
        // 4278190080 is 0xFF000000, black, which adds nothing where a pass is added on top. Pass 1
        // writes it together with the blending, and pass 2 finds both in place and writes neither
        // again.
        EXPECT_EQ(fog, pass == 1 ? Lines{"SetRenderState 34 4278190080"} : Lines{}) << pass;
        // Apply sets a vertex shader for each further pass but none for pass 0.
        EXPECT_EQ(Calls("SetVertexShader ").size(), pass > 0 ? 1u : 0u) << pass;
        device.TakeCalls();
        m->AfterPass(pass, p);
        // Restoring after pass 1 already would take the additive blending away from pass 2, so the
        // write waits for pass passCount - 1.
        EXPECT_EQ(Calls("SetRenderState 20 ").size(), pass == 2 ? 1u : 0u) << pass;
    }
}

TEST_F(Materials, TheSaturationConstantFollowsOpacityLayerAndBlendMode)
{
    SetColourSaturation(0.5f);
    // Saturation times opacity is written where it applies: 0.5 * 0.8 = 0.4 on layer 1, and 0.5 *
    // 1.0 on layer 15. Layer 16 and the additive mode 4 get a neutral 1, and so does opacity 0,
    // which would otherwise give 0.
    struct Case
    {
        float opacity;
        int32_t layer;
        int mode;
        const char* c10;
    } cases[] = {{0.8f, 1, 2, "0.4,0,0,0"}, {0.8f, 16, 2, "1,0,0,0"}, {0.8f, 1, 4, "1,0,0,0"},
                 {0.0f, 1, 2, "1,0,0,0"},   {1.0f, 15, 3, "0.5,0,0,0"}};
    for (const Case& c : cases) {
        const auto m = WithBlendMode(c.mode);
        ePrimitive p;
        p.layer = c.layer;
        p.opacity = c.opacity;
        device.TakeCalls();
        m->Apply(0, p);
        EXPECT_EQ(Calls("SetPixelShaderConstantF 10 "), Lines{std::string("SetPixelShaderConstantF 10 1 ") + c.c10})
            << c.opacity << " " << c.layer << " " << c.mode;
    }
    // The saturation is global; 1 is the neutral value for the tests that follow.
    SetColourSaturation(1.0f);
}

TEST_F(Materials, FilteringFollowsTheMaterialAndDepthOnlyDrawing)
{
    // Depth-only drawing wins over the material: the third row asks for filtering and gets the
    // list of the unfiltered one. The shadow mip switch changes the write of sampler state 7 from
    // 1 to 0, and sampler state 10 is written for filtered drawing only.
    struct Case
    {
        bool filtered, depthOnly;
        int shadowMip;
        Lines states;
    } cases[] = {
        {true, false, 1, {"SetSamplerState 0 5 2", "SetSamplerState 0 6 2", "SetSamplerState 0 7 2", "SetSamplerState 0 10 1"}},
        {false, false, 1, {"SetSamplerState 0 5 1", "SetSamplerState 0 6 1", "SetSamplerState 0 7 1"}},
        {true, true, 1, {"SetSamplerState 0 5 1", "SetSamplerState 0 6 1", "SetSamplerState 0 7 1"}},
        {false, false, 0, {"SetSamplerState 0 5 1", "SetSamplerState 0 6 1", "SetSamplerState 0 7 0"}},
    };
    for (const Case& c : cases) {
        SetDepthOnlyDrawing(c.depthOnly);
        r_shadowMIP.value = c.shadowMip;
        device.TakeCalls();
        ApplyTextureFilter(0, c.filtered);
        EXPECT_EQ(device.TakeCalls(), c.states) << c.filtered << c.depthOnly << c.shadowMip;
    }
    SetDepthOnlyDrawing(false);
    // The last row leaves 0 here, so 1 is put back.
    r_shadowMIP.value = 1;
}

TEST_F(Materials, TheHazeFogsPerPrimitiveWithItsDistances)
{
    eHaze& haze = Haze();
    // Base distances keep near below far.
    haze.SetBaseFar(2000);
    haze.SetBaseNear(3000);
    // The distance set last wins and pushes the other one unit away: near 3000 moves far from 2000
    // to 3001, and far 2500 then pulls near down to 2499.
    EXPECT_EQ(haze.GetBaseFar(), 3001.0f);
    EXPECT_EQ(haze.GetNear(), 3000.0f);
    haze.SetBaseFar(2500);
    EXPECT_EQ(haze.GetBaseNear(), 2499.0f);
    // The distance that was set takes effect at once, but the one pushed along keeps its old
    // working value until Update: far is 2500 here while near is still 3000.
    EXPECT_EQ(haze.GetFar(), 2500.0f);
    haze.SetEnabled(true);
    EXPECT_FALSE(haze.IsOn()); // near 3000 lies beyond far until the next update
    haze.Update();
    EXPECT_TRUE(haze.IsOn());

    const auto blend = WithBlendMode(eMaterial::BlendBlend);
    const auto add = WithBlendMode(eMaterial::BlendAdd);
    ePrimitive scaled;
    scaled.SetMaterial(blend.get());
    scaled.flags = ePrimitive::ObjectSpace;
    // An X axis of length 2 scales the object by 2, so the far distance of 2500 reaches the shader
    // as 1250.
    scaled.world.X = {2, 0, 0};
    device.TakeCalls();
    haze.Apply(scaled);
    // Its shaders measure in object space, where the range is half as long.
    EXPECT_EQ(device.TakeCalls(),
              (Lines{"SetRenderState 28 1", "SetVertexShaderConstantF 4 1 2,1250,500,0",
                     "SetRenderState 34 " + std::to_string(0xFFB4BED2u), "SetRenderState 140 3",
                     "SetRenderState 48 1"}));
    ePrimitive added;
    added.SetMaterial(add.get());
    haze.Apply(added);
    // An additive material gets black instead of the haze colour, since a coloured fog would be
    // added to what lies behind it.
    EXPECT_EQ(Calls("SetRenderState 34 "), Lines{"SetRenderState 34 4278190080"});
    haze.SetEnabled(false);
    device.TakeCalls();
    haze.Apply(added);
    // Switched off, the haze writes one state and leaves distances and colour alone.
    EXPECT_EQ(device.TakeCalls(), Lines{"SetRenderState 28 0"});
}
