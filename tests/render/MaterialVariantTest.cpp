// Shader variants of the materials and their passes on the recording
// device: keys and macro lists, cache paths, light constants per pass, the
// shader files and the failures of compiling.
#include "MaterialFixtures.h"
#include "PipelineTestSupport.h"

#include "render/eEnvmapMaterial.h"
#include "render/eMaterialServices.h"
#include "render/eMaterialVariants.h"
#include "render/eMaterialVertexColor.h"
#include "render/eRenderEnvironment.h"
#include "render/eShaders.h"
#include "render/eTextureFilter.h"
#include "io/eIOSystem.h"
#include "io/eResourceName.h"

#include <cmath>

using namespace Render;
using PipelineTest::Lines;

namespace {

// Checks how a material, a primitive and a pass become a shader variant, and what that variant's
// passes then send to the recording device. A state key made from request bits goes into a vertex
// or pixel key; the key expands to a macro list, and the list yields both the cache path and the
// defines put before the source. This setting stands in for the shadow system, whose answers also
// enter the pixel key. Lights, services, the cache switch and the shader tables are global, so
// TearDown or the test itself has to put them back.
struct eShadowSetting
{
    int quality = 0;
    bool hardware = false;
    bool depth = false;
};
// Kept at file level so that the lambdas in SetUp can read it without capturing anything.
eShadowSetting g_shadow;

class MaterialVariants : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        PipelineTest::RecordingPipeline::SetUp();
        // Every test starts without shadows, whatever the test before it chose.
        g_shadow = eShadowSetting();
        // The lambdas read g_shadow when they are called, so a test may change it at any time
        // after SetUp and the next key follows.
        MaterialServices().shadowQuality = [] { return g_shadow.quality; };
        MaterialServices().hardwareShadowMaps = [] { return g_shadow.hardware; };
        MaterialServices().depthTextures = [] { return g_shadow.depth; };
    }
    void TearDown() override
    {
        // The list holds pointers to lights that are locals of a test and are gone by now, so it
        // is emptied without touching them.
        ActiveLights().clear();
        // Replacing the whole object also removes services that a single test installed, such as
        // the shadow and fog hooks of the last test.
        MaterialServices() = eMaterialServices();
        Shader::r_cacheGeneratedShaders.value = true;
        // Lets the device compile every source again.
        device.failingShaderText = nullptr;
        PipelineTest::RecordingPipeline::TearDown();
    }

    // The macros a vertex key stands for, as the cache path names them.
    static std::string VertexPath(uint32_t key)
    {
        // The key is expanded first and the path built from the macros, so tests compare readable
        // names instead of bits. A macro becomes "$name" in lower case, with "#value" if it has
        // one.
        eMacroList macros;
        SimpleVertexMacros(key, macros);
        return Shader::BuildCacheKey("simple_vs", "VS", macros.Get(), ".vso");
    }
    static std::string PixelPath(uint32_t key)
    {
        eMacroList macros;
        SimplePixelMacros(key, macros);
        return Shader::BuildCacheKey("simple_ps", "PS", macros.Get(), ".pso");
    }
    // The constant registers a call wrote, in order.
    std::vector<int> VertexRegisters()
    {
        std::vector<int> registers;
        for (const std::string& line : Calls("SetVertexShaderConstantF ")) {
            int first = 0, count = 0;
            // A call names its first register and the number of rows: "19 4" stands for registers
            // 19 to 22. A line that does not parse leaves the count at 0 and adds nothing.
            std::sscanf(line.c_str(), "SetVertexShaderConstantF %d %d", &first, &count);
            for (int i = 0; i < count; ++i)
                registers.push_back(first + i);
        }
        return registers;
    }
};

} // namespace

TEST_F(MaterialVariants, CachePathsNameEveryMacro)
{
    // A skinned variant with two texture sets, three lights and the sun.
    eMaterial skinned;
    skinned.SetVertexType(eMaterial::VertexSkin);
    ePrimitive primitive;
    primitive.SetVertexFormat(0x252);
    primitive.stateKey = skinned.StateKey(0);
    // Pass 0 with a light count of 3. The path then shows the count and also parallel_light, which
    // further passes do not get.
    const uint32_t key = SimpleVertexKey(skinned, 0, primitive, 3);
    EXPECT_EQ(VertexPath(key),
              Shader::CacheFolder() + "simple_vs[VS]$skin$texcoords#2$lights#3$uv_from_position#0$parallel_light.vso");
    // Neither the skin nor the lights reach the pixel variant, so skinned and plain materials can
    // share it. It names one texture set even though the vertex variant has two.
    EXPECT_EQ(PixelPath(SimplePixelKey(skinned, 0, primitive)),
              Shader::CacheFolder() + "simple_ps[PS]$texcoords#1$mod_x#2.pso");

    // An entry without a name in the middle changes neither the path nor the variant.
    const Shader::ShaderMacro with[] = {{"SKIN", nullptr}, {"", "7"}, {"LIGHTS", "2"}, {nullptr, nullptr}};
    // A null name ends the list. The empty name in the list above does not: it is skipped and the
    // entries after it still count.
    const Shader::ShaderMacro without[] = {{"SKIN", nullptr}, {"LIGHTS", "2"}, {nullptr, nullptr}};
    EXPECT_EQ(Shader::BuildCacheKey("simple_vs", "VS", with, ".vso"),
              Shader::BuildCacheKey("simple_vs", "VS", without, ".vso"));
    Gfx::eVertexShader* a = Shader::FindVertexShader("simple_vs", "VS", with);
    Gfx::eVertexShader* b = Shader::FindVertexShader("simple_vs", "VS", without);
    EXPECT_EQ(a, b);
    // Both requests returned the same shader, yet each handed out a reference of its own, so it is
    // released twice.
    a->Release();
    b->Release();
}

TEST_F(MaterialVariants, KeysFromMaterialPrimitiveAndPass)
{
    // Each row states the complete macro lists in path order, so a macro that is added, lost or
    // moved fails the row named by "what".
    struct Case
    {
        const char* what;
        int vertexType;
        // Flag bits reach the macros directly: the two sprite rows differ only in 0x4, which
        // raises mod_x from 1 to 2. Bit 0x800000 yields replicate_t0_t1, and 0x42 on top of the
        // usual 0x101 yields uv_from_position#1 and compressed_normal.
        uint32_t flags;
        int blendMode;
        // Goes through StateKey first: 0x16 is 0x02 for tfactor, 0x04 for vcolor and 0x10 for
        // boundary_haze. 0x40 asks for the fog of war, and which of its two macros comes out
        // depends on the vertex type and the layer.
        uint32_t request;
        int32_t layer;
        // Past pass 0 the pixel variant gets additive_pass, and the fog of war is left out even
        // when 0x40 asks for it.
        int pass;
        // A count above 0 in pass 0 also brings parallel_light; in pass 1 the same kind of count
        // gives the lights alone.
        int lights;
        const char* vertexMacros;
        const char* pixelMacros;
    } cases[] = {
        {"plain", 0, 0x101, 2, 0, 1, 0, 0, "$texcoords#1$lights#0$uv_from_position#0", "$texcoords#1$mod_x#2"},
        {"colour, factor, haze", 0, 0x101, 2, 0x16, 1, 0, 1,
         "$vcolor$texcoords#1$lights#1$uv_from_position#0$boundary_haze$parallel_light", "$tfactor$texcoords#1$mod_x#2"},
        {"sprite", 4, 0x101, 3, 0, 12, 0, 0, "$sprite$texcoords#1$lights#0$uv_from_position#0", "$texcoords#1$mod_x#1"},
        {"sprite twice", 4, 0x105, 3, 0, 12, 0, 0, "$sprite$texcoords#1$lights#0$uv_from_position#0",
         "$texcoords#1$mod_x#2"},
        {"mod2x", 0, 0x101, 6, 0, 12, 0, 0, "$texcoords#1$lights#0$uv_from_position#0", "$texcoords#1$mod_x#1"},
        {"further pass", 0, 0x101, 2, 0, 1, 1, 3, "$texcoords#1$lights#3$uv_from_position#0",
         "$texcoords#1$mod_x#2$additive_pass"},
        {"ground fog", 0, 0x143, 2, 0x40, 3, 0, 0,
         "$texcoords#1$lights#0$uv_from_position#1$compressed_normal$fogmap", "$texcoords#1$mod_x#2$fogmap"},
        {"skin fog", 1, 0x101, 2, 0x40, 20, 0, 0, "$skin$texcoords#1$lights#0$uv_from_position#0$fog_of_war",
         "$texcoords#1$mod_x#2$fog_of_war"},
        {"fog past pass 0", 1, 0x101, 2, 0x40, 1, 1, 2, "$skin$texcoords#1$lights#2$uv_from_position#0",
         "$texcoords#1$mod_x#2$additive_pass"},
        {"second set", 0, 0x800101, 2, 0, 1, 0, 0,
         "$texcoords#1$lights#0$uv_from_position#0$replicate_t0_t1", "$texcoords#1$mod_x#2"},
        {"wind", 3, 0x101, 2, 0, 1, 0, 0, "$wind$texcoords#1$lights#0$uv_from_position#0", "$texcoords#1$mod_x#2"},
        {"decal", 5, 0x101, 2, 0, 7, 0, 0, "$decal$texcoords#1$lights#0$uv_from_position#0", "$texcoords#1$mod_x#2"},
    };
    for (const Case& c : cases) {
        eMaterial material;
        material.SetFlags(c.flags);
        material.SetBlendMode(c.blendMode);
        material.SetVertexType(c.vertexType);
        ePrimitive primitive;
        primitive.layer = c.layer;
        primitive.SetVertexKind(3);
        // Taken after flags, blend mode and vertex type are set, since the state key depends on
        // the material as well as on the request.
        primitive.stateKey = material.StateKey(c.request);
        EXPECT_EQ(VertexPath(SimpleVertexKey(material, c.pass, primitive, c.lights)),
                  Shader::CacheFolder() + "simple_vs[VS]" + c.vertexMacros + ".vso")
            << c.what;
        EXPECT_EQ(PixelPath(SimplePixelKey(material, c.pass, primitive)),
                  Shader::CacheFolder() + "simple_ps[PS]" + c.pixelMacros + ".pso")
            << c.what;
    }
    // Fog-of-war modes by vertex type and layer.
    eMaterial plain, skin;
    skin.SetVertexType(eMaterial::VertexSkin);
    ePrimitive primitive;
    // One entry for each layer from 0 to 20. Mode 1 leads to the fogmap macro and mode 2 to
    // fog_of_war, as the "ground fog" and "skin fog" rows show; 0 means no fog.
    const int modes[21] = {0, 2, 2, 1, 2, 1, 1, 1, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0};
    for (int layer = 0; layer <= 20; ++layer) {
        primitive.layer = layer;
        EXPECT_EQ(plain.FogOfWarMode(0, primitive), modes[layer]) << layer;
        // For a skinned material the layer makes no difference.
        EXPECT_EQ(skin.FogOfWarMode(0, primitive), 2) << layer;
    }
}

TEST_F(MaterialVariants, ShadowMacrosFollowTheShadowSystem)
{
    // Quality 0 and 1 draw no shadow, 2 gives "shadow", and 3 and 4 give "cross_shadow". The depth
    // switch adds ati_depth to quality 2. At quality 4 the hardware switch replaces "filter" with
    // "nv".
    struct Case
    {
        eShadowSetting shadow;
        const char* macros;
    } cases[] = {
        {{0, false, false}, ""},
        {{1, false, false}, ""},
        {{2, false, false}, "$shadow"},
        {{2, false, true}, "$shadow$ati_depth"},
        {{3, false, false}, "$cross_shadow"},
        {{4, false, false}, "$cross_shadow$filter"},
        {{4, true, false}, "$cross_shadow$nv"},
    };
    eMaterial material;
    for (const Case& c : cases) {
        g_shadow = c.shadow;
        ePrimitive primitive;
        primitive.layer = 1;
        primitive.SetVertexKind(3);
        // Shadow receiving is requested in every row, so where no macro appears the shadow setting
        // is the cause and not the request.
        primitive.stateKey = material.StateKey(0x20);
        EXPECT_EQ(PixelPath(SimplePixelKey(material, 0, primitive)),
                  Shader::CacheFolder() + "simple_ps[PS]$texcoords#1$mod_x#2" + c.macros + ".pso")
            << c.shadow.quality;
        // Further passes and additive materials carry no shadow.
        EXPECT_EQ(SimplePixelKey(material, 1, primitive) >> 6 & 3, 0u);
    }
    eMaterial additive;
    additive.SetBlendMode(eMaterial::BlendAdd);
    // Additive materials lose the bit in the state key already, before a pixel key is formed.
    EXPECT_EQ(additive.StateKey(0x20) & eMaterial::KeyShadowReceiving, 0);
}

TEST_F(MaterialVariants, KindsFormTheirOwnKeys)
{
    RenderTest::eShippedResources resources;
    ePrimitive primitive;
    primitive.layer = 1;
    primitive.SetVertexKind(3);

    eMaterialVertexColor lines;
    primitive.stateKey = lines.StateKey(0x02);
    // The vertex colour kind always uses no texture set here: the same vertex kind 3 gives
    // texcoords#1 with the simple material and texcoords#0 with this one. vcolor appears without
    // request bit 0x04.
    EXPECT_EQ(VertexPath(lines.VertexKey(0, primitive, 0)),
              Shader::CacheFolder() + "simple_vs[VS]$vcolor$texcoords#0$lights#0$uv_from_position#0.vso");
    EXPECT_EQ(PixelPath(lines.PixelKey(0, primitive)), Shader::CacheFolder() + "simple_ps[PS]$tfactor$texcoords#0$mod_x#1.pso");
    // With this flag mod_x rises from 1 to 2; pass 1 adds additive_pass.
    lines.SetFlags(lines.GetFlags() | eMaterial::FlagModulate2x);
    EXPECT_EQ(PixelPath(lines.PixelKey(1, primitive)),
              Shader::CacheFolder() + "simple_ps[PS]$tfactor$texcoords#0$mod_x#2$additive_pass.pso");

    // The envmap's pass-0 vertex variant, its key bits and its vertex type apart.
    eEnvmapMaterial envmap;
    envmap.SetFlags(envmap.GetFlags() | eMaterial::FlagUVFromPosition);
    // A filled mask slot is what brings REFLECTION_MASK into the source checked below.
    envmap.Mask().SetByName("/texture/material/metal_mask", 1, 3);
    primitive.stateKey = envmap.StateKey(0x54);
    const uint32_t key = envmap.VertexKey(primitive, 2);
    // The parts add up to 0x9AB. The light count is stored from bit 4 upwards, so two lights
    // contribute 0x20.
    EXPECT_EQ(key, 0x1u | 0x2u | 0x8u | 2u << 4 | 1u << 7 | 1u << 8 | 1u << 11);
    envmap.SetVertexType(eMaterial::VertexSkin);
    // The vertex type selects a block of keys: type 1 lies exactly one block above type 0, with
    // the bits inside the block unchanged.
    EXPECT_EQ(envmap.VertexKey(primitive, 2), key + eEnvmapMaterial::kVertexKeysPerType);
    // Back to plain, because the source expected below has no SKIN define.
    envmap.SetVertexType(eMaterial::VertexPlain);
    Gfx::eVertexShader* shader = envmap.VertexShaderFor(0, primitive, 2);
    ASSERT_NE(shader, nullptr);
    const std::string body = Gfx::eRecordingDevice::ShaderSource(shader);
    const std::string expected = "#define VERTEX_SHADER\n#define LIGHTS 2\n#define UV_FROM_POSITION 1\n"
                                 "#define VCOLOR\n#define BOUNDARY_HAZE\n#define REFLECTION_MASK\n"
                                 "#define PARALLEL_LIGHT\n#define TEXCOORDS 1\n#define REFLECTION_CUBE\n"
                                 "#define FOG_OF_WAR\n#line 1\n";
    EXPECT_EQ(body.substr(0, expected.size()), expected);
    envmap.Mask().Clear();

    // A vertex type no key can hold is a clear error, not a read past the table.
    eMaterial bad;
    // Written straight into the flag bits: type 7 lies above the types 0 to 5 that the key tests
    // use.
    bad.SetFlags(bad.GetFlags() | 7u << eMaterial::VertexTypeShift);
    primitive.stateKey = bad.StateKey(0);
    EXPECT_FATAL(bad.VertexShaderFor(0, primitive, 0), "outside the table");

    // A full macro list refuses one more, numbered or not.
    for (const bool numbered : {false, true}) {
        // A fresh list for each way of adding, filled to the last entry, so the next entry must be
        // refused whether or not it has a number.
        eMacroList full;
        for (int i = 0; i < eMacroList::kMaxEntries; ++i)
            full.AddNumber("N", i);
        if (numbered) {
            EXPECT_FATAL(full.AddNumber("N", 99), "Too many shader macros");
        } else {
            EXPECT_FATAL(full.Add("N"), "Too many shader macros");
        }
        // The refused entry must not have overwritten anything: the last one still holds 23, the
        // final value of the loop.
        EXPECT_STREQ(full.Get()[eMacroList::kMaxEntries - 1].definition, "23");
        // The slot after the last entry stays null, since a reader of the list stops at the null
        // name even when the list is full.
        EXPECT_EQ(full.Get()[eMacroList::kMaxEntries].name, nullptr);
    }
}

TEST_F(MaterialVariants, LightsSpreadOverPassesWithTheirRegisters)
{
    // Six lights of their own colours, the third a spot light.
    std::vector<Gfx::eLight> lights(8);
    for (size_t i = 0; i < lights.size(); ++i) {
        lights[i] = Gfx::eLight{};
        lights[i].Type = Gfx::LIGHT_POINT;
        // Red runs 0.1, 0.2, 0.3 and so on, and x equals the index, so a wrong light shows in the
        // numbers written.
        lights[i].Diffuse = {float(i + 1) / 10, 0, 0, 1};
        lights[i].Position = {float(i), 0, 10};
        lights[i].Range = 50;
        lights[i].Attenuation0 = 1;
        // Stores an address inside the vector, which therefore must not grow after this loop.
        ActiveLights().push_back(&lights[i]);
    }
    lights[2].Type = Gfx::LIGHT_SPOT;
    lights[2].Theta = 1.0f;
    lights[2].Phi = 2.0f;
    lights[2].Falloff = 3.0f;
    lights[2].Direction = {0, 0, -1};
    // The count comes first, then indices into the active lights.
    const uint16_t list[7] = {6, 0, 1, 2, 3, 4, 5};

    struct Case
    {
        int vertexType;
        uint32_t request;
        uint16_t count;
        // A light takes four rows, so the registers step by 4. Six lights split 4 + 2, and each
        // pass starts over at register 19. A shadow receiver (0x20) keeps pass 0 free of lights
        // and shifts both groups by one pass. A skinned material starts at 88 with two lights per
        // pass, so three split 2 + 1.
        std::vector<std::vector<int>> firstRegisters; // light registers written per pass
    } cases[] = {
        {0, 0, 6, {{19, 23, 27, 31}, {19, 23}}},
        {0, 0x20, 6, {{}, {19, 23, 27, 31}, {19, 23}}},
        {1, 0, 3, {{88, 92}, {88}}},
    };
    for (const Case& c : cases) {
        eMaterial material;
        material.SetVertexType(c.vertexType);
        ePrimitive primitive;
        primitive.layer = LayerEntityOpaque;
        primitive.flags = ePrimitive::Lit;
        // A copy, because the count in entry 0 differs by row. The primitive points at it, so it
        // must outlive the passes below.
        uint16_t own[7];
        std::copy(std::begin(list), std::end(list), own);
        own[0] = c.count;
        primitive.lights = own;
        primitive.stateKey = material.StateKey(c.request);
        material.PreparePrimitive(primitive);
        // Fatal on purpose: the loop below indexes firstRegisters by pass.
        ASSERT_EQ(primitive.passCount, c.firstRegisters.size()) << c.vertexType << " " << c.request;
        for (int pass = 0; pass < primitive.passCount; ++pass) {
            device.TakeCalls();
            material.Apply(pass, primitive);
            // Each light is one write of four rows.
            std::vector<int> lightRows;
            for (const std::string& line : Calls("SetVertexShaderConstantF ")) {
                int first = 0, count = 0;
                std::sscanf(line.c_str(), "SetVertexShaderConstantF %d %d", &first, &count);
                // Four-row writes below register 19 are not lights and are passed over.
                if (count == 4 && first >= 19)
                    lightRows.push_back(first);
            }
            EXPECT_EQ(lightRows, c.firstRegisters[size_t(pass)]) << c.vertexType << " " << c.request << " pass " << pass;
            const Lines sun = Calls("SetVertexShaderConstantF 1 ");
            // The sun is written in pass 0 alone, also when a shadow receiver keeps the other
            // lights out of that pass. The space after the 1 in the filter keeps registers such as
            // 19 out.
            EXPECT_EQ(sun.size(), pass == 0 ? 1u : 0u) << pass;
            // Further passes add light without fog; the last restores the blending.
            EXPECT_EQ(Calls("SetRenderState 34 ").size(), pass == 1 ? 1u : 0u) << pass;
            device.TakeCalls();
            material.AfterPass(pass, primitive);
            // A material drawn in a single pass never changed its blending, so it restores
            // nothing; otherwise only the last pass does.
            EXPECT_EQ(Calls("SetRenderState 15 ").size(), pass > 0 && pass + 1 == primitive.passCount ? 1u : 0u);
        }
    }

    // The spot light's rows: colour and outer cosine, position and the cone's
    // reciprocal, range and attenuation, direction and falloff.
    eMaterial material;
    ePrimitive primitive;
    primitive.layer = LayerEntityOpaque;
    primitive.flags = ePrimitive::Lit;
    // A list of one light, index 2, which is the spot light.
    const uint16_t spot[2] = {1, 2};
    primitive.lights = spot;
    primitive.stateKey = material.StateKey(0);
    material.PreparePrimitive(primitive);
    device.TakeCalls();
    material.Apply(0, primitive);
    // Theta and Phi are full cone angles, so the cosines are taken of their halves, 0.5 and 1.0.
    // The shader gets the outer cosine, about 0.54, and 1 / (0.878 - 0.540), about 2.96, so it can
    // fade between the two cones without dividing.
    const float outer = std::cos(1.0f), inner = std::cos(0.5f);
    char expected[256];
    std::snprintf(expected, sizeof expected, "SetVertexShaderConstantF 19 4 0.3,0,0,%g,2,0,10,%g,50,1,0,0,0,0,-1,3",
                  double(outer), double(1.0f / (inner - outer)));
    EXPECT_EQ(Calls("SetVertexShaderConstantF 19 "), Lines{expected});
    // The sun of record 9: towards it, its colour, the ambient with w 1.
    const Gfx::eLight& sun = GetEnvironmentSlot(9);
    // The light's direction points away from the sun, so it is negated to point towards it.
    std::snprintf(expected, sizeof expected, "SetVertexShaderConstantF 1 1 %g,%g,%g,1", double(-sun.Direction.x),
                  double(-sun.Direction.y), double(-sun.Direction.z));
    EXPECT_EQ(Calls("SetVertexShaderConstantF 1 "), Lines{expected});

    // While depth-only drawing runs, neither lights nor the camera are written.
    SetDepthOnlyDrawing(true);
    device.TakeCalls();
    material.Apply(0, primitive);
    // The switch is global, so it goes off as soon as the calls are recorded.
    SetDepthOnlyDrawing(false);
    // Registers 7 to 15 are the only ones this pass may still write; the sun at 1 and the lights
    // from 19 on lie outside.
    for (int reg : VertexRegisters())
        EXPECT_TRUE(reg >= 7 && reg <= 15) << reg;
}

TEST_F(MaterialVariants, InfoAndDialogLayersDrawUnlit)
{
    eMaterial material;
    const uint16_t list[3] = {2, 0, 1};
    for (int32_t layer : {19, 20}) {
        ePrimitive primitive;
        primitive.layer = layer;
        primitive.flags = ePrimitive::Lit;
        primitive.lights = list;
        primitive.stateKey = material.StateKey(0);
        material.PreparePrimitive(primitive);
        // Two lights are listed and the primitive is lit, yet the layer alone decides: there is
        // one pass, and its variant is built with LIGHTS 0.
        EXPECT_EQ(primitive.passCount, 1) << layer;
        ASSERT_NE(primitive.vertexShader, nullptr);
        EXPECT_NE(Gfx::eRecordingDevice::ShaderSource(primitive.vertexShader).find("#define LIGHTS 0\n"),
                  std::string::npos);
    }
}

TEST_F(MaterialVariants, AVariantThatDoesNotCompileWarnsOnceAndDrawsNothing)
{
    TestSupport::LogCapture log;
    // The device refuses any source that contains this text. The sprite vertex type below puts the
    // define into the source.
    device.failingShaderText = "#define SPRITE";
    eMaterial sprite;
    sprite.SetVertexType(eMaterial::VertexSprite);
    ePrimitive primitive;
    primitive.layer = LayerDialog;
    primitive.stateKey = sprite.StateKey(0);
    // Asked three times, since a failed variant has to be remembered: the shader stays null, but
    // the warning must not come back with every primitive.
    for (int i = 0; i < 3; ++i) {
        sprite.PreparePrimitive(primitive);
        EXPECT_EQ(primitive.vertexShader, nullptr);
    }
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("Can't compile shader \"/shader/simple_vs.fx [VS] SPRITE TEXCOORDS=0") !=
                    std::string::npos;
    EXPECT_EQ(warnings, 1);
    // The primitive's pass does not draw without its vertex variant.
    eRefPtr<eVideoMesh> mesh = eRefPtr<eVideoMesh>::Adopt(new eVideoMesh());
    mesh->Create(0x152, 4, 6);
    // Mesh, material and count are all in place, so the missing vertex shader is what keeps the
    // draw call away.
    primitive.SetMesh(mesh.Get());
    primitive.SetMaterial(&sprite);
    primitive.primitiveCount = 2;
    device.TakeCalls();
    primitive.Execute(*std::unique_ptr<ePipeline>(new ePipeline(false)));
    EXPECT_EQ(Calls("DrawIndexedPrimitive").size(), 0u);
    // The material is a local object, so the primitive gives it up before either of them goes.
    primitive.SetMaterial(nullptr);
}

TEST_F(MaterialVariants, ShaderFilesIncludesAndTheCacheSwitch)
{
    // Placed below "/shader/" because effect and include names are looked up there.
    RenderTest::eFixtureFolder shaders("shaderfix", "/shader/fixture/");
    shaders.Write("noentry.fx", "void PS()\n{\n}\n");
    // Includes itself, so following it never ends without a limit on the depth.
    shaders.Write("loop.fxh", "#include \"fixture/loop.fxh\"\n");
    shaders.Write("looping.fx", "#include \"fixture/loop.fxh\"\nvoid VS()\n{\n}\n");
    shaders.Write("inner.fxh", "float Inner() { return 1.0; }\n");
    shaders.Write("outer.fx", "// outer\n#include \"fixture/inner.fxh\"\nvoid VS()\n{\n}\n");
    shaders.Write("blur.psh", "void main() { out_Target0 = vec4(1.0); }\n");
    // An empty macro list is just its closing null entry.
    const Shader::ShaderMacro none[] = {{nullptr, nullptr}};

    // Each way to fail has a message of its own: an entry that the file lacks, includes nested
    // beyond 16 files, and a file that does not exist.
    EXPECT_FATAL(Shader::FindVertexShader("fixture/noentry", "VS", none), "No vertex shader 'VS' in effect 'fixture/noentry'");
    EXPECT_FATAL(Shader::FindPixelShader("fixture/outer", "PS", none), "No pixel shader 'PS' in effect 'fixture/outer'");
    EXPECT_FATAL(Shader::FindVertexShader("fixture/looping", "VS", none), "nests deeper than 16 files");
    EXPECT_FATAL(Shader::FindVertexShader("fixture/missing", "VS", none), "File not found");

    // Includes are served from "/shader/", the lines after them keep their numbers.
    std::unique_ptr<Shader::eEffect> effect = Shader::CompileEffect("fixture/outer", none, false);
    EXPECT_EQ(effect->text, "// outer\n#line 1\nfloat Inner() { return 1.0; }\n\n#line 3\nvoid VS()\n{\n}\n");

    // Relative names lie below "/shader/" and get their extension; compiled code is taken as such.
    Gfx::ePixelShader* blur = nullptr;
    ASSERT_TRUE(Shader::CreatePixelShaderFromFile("fixture/blur", &blur));
    EXPECT_EQ(Gfx::eRecordingDevice::PixelShaderSource(blur), "void main() { out_Target0 = vec4(1.0); }\n");
    uint32_t size = 0;
    // The first call, without a buffer, only reports the size; the second fills a string of that
    // size.
    blur->GetFunction(nullptr, &size);
    std::string code(size, '\0');
    blur->GetFunction(code.data(), &size);
    blur->Release();
    shaders.Write("blur.pso", code);
    // A full path with its extension is taken as it stands. The shader is made from the stored
    // code, which the single FromFunction call below confirms; the one from source above did not
    // use that call.
    ASSERT_TRUE(Shader::CreatePixelShaderFromFile("/shader/fixture/blur.pso", &blur));
    EXPECT_EQ(Calls("CreatePixelShaderFromFunction").size(), 1u);
    blur->Release();
    EXPECT_FALSE(Shader::LoadShaderCode("fixture/blur.psh").compiled);
    EXPECT_TRUE(Shader::LoadShaderCode("/shader/fixture/blur.pso").compiled);

    // Without the cache switch every request compiles again and nothing is kept.
    const Shader::ShaderMacro macros[] = {{"DECAL", nullptr}, {nullptr, nullptr}};
    Shader::r_cacheGeneratedShaders.value = false;
    // Compared by difference, since the table may already hold variants.
    const size_t kept = Shader::VertexShaders().Size();
    device.TakeCalls();
    for (int i = 0; i < 2; ++i)
        Shader::FindVertexShader("simple_vs", "VS", macros)->Release();
    // Two requests for the same macros are two compilations, and the table does not grow.
    EXPECT_EQ(Calls("CreateVertexShader ").size(), 2u);
    EXPECT_EQ(Shader::VertexShaders().Size(), kept);
    Shader::r_cacheGeneratedShaders.value = true;
    for (int i = 0; i < 2; ++i)
        Shader::FindVertexShader("simple_vs", "VS", macros)->Release();
    // The log has not been emptied since the switch was off: two calls from then and one from now.
    // The second request was answered from the table, which holds one variant more.
    EXPECT_EQ(Calls("CreateVertexShader ").size(), 3u);
    EXPECT_EQ(Shader::VertexShaders().Size(), kept + 1);
}

TEST_F(MaterialVariants, TheDiskCacheFollowsTheDriver)
{
    // Starts with no cache on disk, so the first Init has nothing to match with the driver and
    // reports an invalidation.
    IO::System::DeleteFolder(IO::GetUserFolder() + "shader_cache", true);
    const Shader::ShaderMacro macros[] = {{"WIND", nullptr}, {nullptr, nullptr}};
    // Counts the captured lines that contain the text. Each Init below runs in a scope with its
    // own capture, so its messages are counted alone.
    auto countLines = [](const TestSupport::LogCapture& log, const char* text) {
        int n = 0;
        for (const auto& line : log.Lines())
            n += line.text.find(text) != std::string::npos;
        return n;
    };
    {
        TestSupport::LogCapture log;
        Shader::Init();
        EXPECT_EQ(countLines(log, "Invalidating shader cache"), 1);
    }
    Shader::FindVertexShader("simple_vs", "VS", macros)->Release();
    const std::string cached = Shader::BuildCacheKey("simple_vs", "VS", macros, ".vso");
    // Compiling a variant also writes it to disk, under the same path that names it in the other
    // tests.
    EXPECT_TRUE(IO::Repository::Exists(cached));
    // The same driver keeps the cache; the variant comes back as code.
    Shader::Release();
    Shader::Init();
    // Init loads the stored variants itself: the table is filled before anything has asked for a
    // shader.
    EXPECT_EQ(Shader::VertexShaders().Size(), 1u);
    EXPECT_EQ(Calls("CreateVertexShaderFromFunction").size(), 1u);
    // Another driver version: every binary is useless.
    Shader::Release();
    device.driverVersion = "2";
    {
        TestSupport::LogCapture log;
        Shader::Init();
        EXPECT_EQ(countLines(log, "Invalidating shader cache"), 1);
    }
    // The file is deleted, not just passed over, and nothing is loaded into the table.
    EXPECT_FALSE(IO::Repository::Exists(cached));
    EXPECT_EQ(Shader::VertexShaders().Size(), 0u);
    // A driver without binaries: one line, and variants are compiled but never written.
    Shader::Release();
    device.binaryFormats = 0;
    {
        TestSupport::LogCapture log;
        Shader::Init();
        EXPECT_EQ(countLines(log, "Shader cache off"), 1);
    }
    // Without a binary format there is nothing to store. The variant below still compiles and
    // stays in memory, but no file appears.
    EXPECT_FALSE(Shader::IsDiskCacheEnabled());
    Shader::FindVertexShader("simple_vs", "VS", macros)->Release();
    EXPECT_FALSE(IO::Repository::Exists(cached));
    EXPECT_EQ(Shader::VertexShaders().Size(), 1u);
    // Empties the table while the device still stands.
    Shader::Release();
}

TEST_F(MaterialVariants, ShadowAndFogOfWarStagesAreAskedOfTheirOwners)
{
    // Static, so the lambdas below can write to it without capturing; it is emptied at the start
    // because it outlives the test.
    static Lines asked;
    asked.clear();
    MaterialServices().bindShadowMap = [](const ePrimitive&) { asked.push_back("bind shadow"); };
    MaterialServices().unbindShadowMap = [] { asked.push_back("unbind shadow"); };
    MaterialServices().applyFogMap = [](bool bind) { asked.push_back(bind ? "fog with map" : "fog constants"); };
    // Quality 2 is the first that draws shadows; below it the map would not be needed.
    g_shadow.quality = 2;

    // A lit shadow receiver: the map for pass 0 only, with the sun's colour for the shader.
    eMaterial material;
    ePrimitive primitive;
    primitive.layer = LayerEntityOpaque;
    primitive.flags = ePrimitive::Lit;
    const uint16_t list[2] = {1, 0};
    primitive.lights = list;
    primitive.stateKey = material.StateKey(0x20);
    material.PreparePrimitive(primitive);
    // One lamp alone would fit in a single pass. Receiving shadows reserves pass 0 for the sun and
    // moves the lamp to pass 1.
    ASSERT_EQ(primitive.passCount, 2);
    device.TakeCalls();
    material.Apply(0, primitive);
    material.AfterPass(0, primitive);
    material.Apply(1, primitive);
    material.AfterPass(1, primitive);
    // Apply binds in pass 0 and AfterPass unbinds straight away, so the lamp's pass is drawn
    // without the shadow map.
    EXPECT_EQ(asked, (Lines{"bind shadow", "unbind shadow"}));
    const Gfx::eColorValue& sun = GetEnvironmentSlot(9).Diffuse;
    char expected[128];
    std::snprintf(expected, sizeof expected, "SetPixelShaderConstantF 1 1 %g,%g,%g,%g", double(sun.r), double(sun.g),
                  double(sun.b), double(sun.a));
    // Pixel constant 1 is written once over both passes. The space after it in the filter keeps
    // constant 10 out.
    EXPECT_EQ(Calls("SetPixelShaderConstantF 1 "), Lines{expected});

    // The fog of war: the base binds the map; the multiply kind takes the constants only.
    RenderTest::eShippedResources resources;
    asked.clear();
    // The fog is requested through the key given to BeginPass; 0x40 becomes its key bit.
    material.BeginPass(material.StateKey(0x40));
    eRefPtr<eMaterial> multiply = eRefPtr<eMaterial>::Adopt(eMaterial::FromFile("/material/multiply.mtl", 1, 3));
    multiply->BeginPass(multiply->StateKey(0x40));
    // A key without the fog bit must ask for nothing, which is why the list below ends after two
    // entries.
    multiply->BeginPass(multiply->StateKey(0));
    EXPECT_EQ(asked, (Lines{"fog with map", "fog constants"}));
}
