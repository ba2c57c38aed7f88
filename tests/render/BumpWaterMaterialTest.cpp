// The bump-and-specular and water kinds on the recording device: when their
// special paths are on, their passes, keywords and the water's phase.
#include "MaterialFixtures.h"
#include "PipelineTestSupport.h"

#include "core/eQuantControl.h"
#include "render/eBumpMaterial.h"
#include "render/eMaterialServices.h"
#include "render/eRenderOptions.h"
#include "render/eWaterMaterial.h"

#include <algorithm>

using namespace Render;
using PipelineTest::Lines;
using RenderTest::QuadrantTga;

namespace {

// Sets up what the material files need on top of the recording device: the shipped resources, a
// folder of small textures and the global material options. Options, water mode and game time are
// shared by the whole process, so TearDown puts them back.
class BumpWaterMaterials : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        PipelineTest::RecordingPipeline::SetUp();
        SetMaterialOptions(true, true, true, true);
        resources = std::make_unique<RenderTest::eShippedResources>();
        fixtures = std::make_unique<RenderTest::eFixtureFolder>("bumptest");
        // The pictures are plain grey because the tests look at names, slots and keys, not at
        // pixels. The _lit file is there so that the pre-lit diffuse can be found.
        for (const char* name : {"stone.tga", "stone_lit.tga", "normal.tga", "shine.tga", "sky.tga"})
            fixtures->Write(name, QuadrantTga(0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080));
    }
    // Device-bound objects and the shared environment map go first, while the device of the base
    // fixture still exists.
    void TearDown() override
    {
        ReleaseDeviceBoundObjects();
        ReleaseSharedEnvironmentMap();
        fixtures.reset();
        resources.reset();
        SetMaterialOptions(false, false, false, false);
        SetWaterReflection(0);
        eQuantControl::Instance().ResetGameTime();
        PipelineTest::RecordingPipeline::TearDown();
    }
    // Writes the text to a new file, m1.mtl, m2.mtl and so on, so that two reads in one test don't
    // share a path. A file that loads as another kind fails the check, with its text in the
    // message. The returned reference takes its own count before the local one gives up the
    // adopted count.
    template <class T> eRefPtr<T> Read(const std::string& text)
    {
        const std::string path = fixtures->Write("m" + std::to_string(++m_files) + ".mtl", text);
        eRefPtr<eMaterial> material = eRefPtr<eMaterial>::Adopt(eMaterial::FromFile(path, 1, 3));
        T* typed = dynamic_cast<T*>(material.Get());
        EXPECT_NE(typed, nullptr) << text;
        return eRefPtr<T>(typed);
    }

    std::unique_ptr<RenderTest::eShippedResources> resources;
    std::unique_ptr<RenderTest::eFixtureFolder> fixtures;

private:
    int m_files = 0;
};

// Compares whole lines, so the state and its value must both match.
bool Has(const Lines& calls, const std::string& line)
{
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

} // namespace

TEST_F(BumpWaterMaterials, BumpDrawsItsOwnTechniqueOnlyForPlainAndSkinnedVerticesWithAMapAndItsSwitch)
{
    struct Case
    {
        int vertexType;
        bool bumpSlot, specularSlot, bumpSwitch, specularSwitch;
        // The high byte is the technique, 3 for the special path and 1 for the simple one. In the
        // low byte 0x40 stands for bump and 0x80 for specular, so both give 0x3C0 and specular
        // alone 0x380.
        uint16_t key; // StateKey(0)
    } cases[] = {
        {0, true, true, true, true, 0x3C0},   {1, true, false, true, true, 0x340},
        {0, false, true, true, true, 0x380},  {0, true, true, false, true, 0x380},
        {0, true, false, false, true, 0x100}, {0, false, false, true, true, 0x100},
        // Wind and the rest draw as the simple kind, whatever the slots.
        {2, true, true, true, true, 0x100},   {3, true, true, true, true, 0x100},
        {4, true, true, true, true, 0x100},
    };
    for (const Case& c : cases) {
        SetMaterialOptions(c.bumpSwitch, c.specularSwitch, true, true);
        eRefPtr<eBumpSpecularMaterial> material = eRefPtr<eBumpSpecularMaterial>::Adopt(
            eBumpSpecularMaterial::Create("/bumptest/stone", c.bumpSlot ? "/bumptest/normal" : "",
                                          c.specularSlot ? "/bumptest/shine" : "", 0xFFFFFFFF));
        material->SetVertexType(c.vertexType);
        EXPECT_EQ(material->StateKey(0), c.key) << c.vertexType << c.bumpSlot << c.specularSlot;
        // Slots and switches count separately: a map that is named takes its layer and, for bump,
        // asks for tangents even when its switch is off or the vertex type draws as the simple
        // kind. Only the key follows the switches.
        EXPECT_EQ(material->TextureCount(), 1 + c.bumpSlot + c.specularSlot);
        EXPECT_EQ(bool(material->GetFlags() & eMaterial::FlagTangents), c.bumpSlot);
        EXPECT_TRUE(material->GetFlags() & eMaterial::FlagObjectSpaceLighting);
    }
}

TEST_F(BumpWaterMaterials, ABumpPrimitiveWithThreeLightsDrawsFourPassesAddingTheLights)
{
    eRefPtr<eBumpSpecularMaterial> material = Read<eBumpSpecularMaterial>(
        "{material bump {Diffuse \"/bumptest/stone\"} {Bump \"/bumptest/normal\"} {Specular \"/bumptest/shine\"}}");
    ePrimitive primitive;
    primitive.layer = LayerEntityOpaque;
    primitive.SetVertexFormat(0x152);
    // The first entry is the number of lights and the three after it are the lights. The primitive
    // keeps a pointer to this array, so it must stay alive through the Apply calls.
    const uint16_t lights[4] = {3, 0, 1, 2};
    primitive.lights = lights;
    // Unlit primitives get their passes too; shadows add none.
    primitive.stateKey = material->StateKey(0x20);
    material->PreparePrimitive(primitive);
    // One base pass and one for each light: 1 + 3 = 4.
    EXPECT_EQ(primitive.passCount, 4);
    EXPECT_TRUE(primitive.flags & ePrimitive::ObjectSpace);
    EXPECT_NE(primitive.vertexShader, nullptr);
    // The first further pass switches to adding: source and destination ONE.
    material->Apply(0, primitive);
    // Throws away what pass 0 recorded, so the lines below belong to pass 1.
    device.TakeCalls();
    material->Apply(1, primitive);
    const Lines calls = device.TakeCalls();
    EXPECT_TRUE(Has(calls, "SetRenderState 27 1")) << ::testing::PrintToString(calls);
    EXPECT_TRUE(Has(calls, "SetRenderState 19 2"));
    EXPECT_TRUE(Has(calls, "SetRenderState 20 2"));
    material->Apply(2, primitive);
    // Pass 2 finds the blend factors already at ONE and doesn't set them again.
    EXPECT_FALSE(Has(device.TakeCalls(), "SetRenderState 19 2"));
}

TEST_F(BumpWaterMaterials, BumpKeywordsAndThePreLitDiffuseWithoutTheBumpSwitch)
{
    eRefPtr<eBumpSpecularMaterial> material =
        Read<eBumpSpecularMaterial>("{material bump {Diffuse \"/bumptest/stone\"} {Color \"00000000\"}}");
    // The bump switch is on here, so the diffuse keeps its plain name.
    EXPECT_EQ(material->GetBitmap(0)->GetName(), "/bumptest/stone");
    // An alpha of 0 becomes 1.
    EXPECT_EQ(material->GetSpecularColour(), 0x01000000u);
    // The switch must be off before the file is read, because the choice of the _lit picture shows
    // in the loaded material's first bitmap.
    SetMaterialOptions(false, true, true, true);
    eRefPtr<eBumpSpecularMaterial> lit = Read<eBumpSpecularMaterial>(
        "{material bump {Diffuse \"/bumptest/stone\"} {Bump \"/bumptest/normal\"} {Color \"red\"}}");
    EXPECT_EQ(lit->GetBitmap(0)->GetName(), "/bumptest/stone_lit");
    EXPECT_EQ(lit->GetSpecularColour(), 0xFFFF0000u);
    // The bump map is marked as a normal map and takes layer 1.
    EXPECT_TRUE(lit->GetBitmap(1)->GetFlags() & eBitmap::ReportUncompressed);
    // A specular colour without a specular map leaves layer 2 empty.
    EXPECT_EQ(lit->GetBitmap(2), nullptr);
}

TEST_F(BumpWaterMaterials, WaterUsesTheRealReflectionOnlyWithTheSharedMapUnfakedInModeTwo)
{
    // The cases separate two decisions. Any mode above 0 here gives technique 15; the real
    // reflection also needs mode 2, no FakeReflection and no environment map of the material's
    // own.
    struct Case
    {
        const char* blocks;
        int mode;
        uint16_t technique;
        bool real;
    } cases[] = {
        {"", 0, 1, false},
        {"", 1, 15, false},
        {"", 2, 15, true},
        {"{FakeReflection}", 2, 15, false},
        {"{Environment \"/bumptest/sky\"}", 2, 15, false},
        {"{Environment \"/bumptest/sky\"}", 0, 1, false},
    };
    for (const Case& c : cases) {
        // The mode is set before the file is read, so loading and the key both see the same one.
        SetWaterReflection(c.mode);
        eRefPtr<eWaterMaterial> water =
            Read<eWaterMaterial>(std::string("{material water {Simple \"/bumptest/stone\"} ") + c.blocks + "}");
        EXPECT_EQ(water->StateKey(0) >> 8, c.technique) << c.blocks << " mode " << c.mode;
        EXPECT_EQ(water->RealReflection(), c.real) << c.blocks << " mode " << c.mode;
        // Mode 0 shows the "Simple" texture as the simple kind.
        if (c.technique == 1) {
            EXPECT_EQ(water->GetBitmap(0)->GetName(), "/bumptest/stone");
        }
    }
}

TEST_F(BumpWaterMaterials, WaterKeywordsAndTheEndOfLoading)
{
    SetWaterReflection(1);
    // HeightScale and Heightmap stand without a value and must not stop the reading. Color is a
    // bare number here and a quoted hexadecimal string in the second file; both forms are
    // accepted.
    eRefPtr<eWaterMaterial> water = Read<eWaterMaterial>(
        "{material water {BumpVolume \"/bumptest/normal\"} {EnvAmount 0.25} {Color 255} {Period 4} {HeightScale} "
        "{Heightmap}}");
    EXPECT_FLOAT_EQ(water->GetEnvAmount(), 0.25f);
    EXPECT_EQ(water->GetColour(), 255u);
    EXPECT_FLOAT_EQ(water->GetPeriod(), 4.0f);
    EXPECT_FALSE(water->IsFakeReflection());
    EXPECT_EQ(water->GetFlags() & 0x10018u, 0x10018u);
    EXPECT_TRUE(water->HasBump());
    EXPECT_EQ(water->TextureCount(), 2);
    EXPECT_EQ(water->GetBitmap(1)->GetName(), "/bumptest/normal");
    eRefPtr<eWaterMaterial> defaults = Read<eWaterMaterial>("{material water {Color \"0xFF103828\"}}");
    EXPECT_EQ(defaults->GetColour(), 0xFF103828u);
    // A file that leaves EnvAmount out gets full strength.
    EXPECT_FLOAT_EQ(defaults->GetEnvAmount(), 1.0f);
    EXPECT_EQ(eWaterMaterial().GetColour(), 0xFF007F00u);
}

TEST_F(BumpWaterMaterials, TheWaterPhaseRunsOnceAPeriodOfGameTime)
{
    // A water made without a file has a period of 2 seconds, so the phase is the game time modulo
    // 2000 ms, divided by 2000. At 41000 ms twenty periods are over and 1000 ms are left, which
    // gives 0.5.
    eWaterMaterial water;
    struct Case
    {
        int32_t ms;
        float phase;
    } cases[] = {{0, 0.0f}, {500, 0.25f}, {1999, 0.9995f}, {2000, 0.0f}, {3000, 0.5f}, {41000, 0.5f}};
    for (const Case& c : cases) {
        eQuantControl::Instance().SetGameTime(c.ms);
        EXPECT_NEAR(water.Phase(), c.phase, 1e-5) << c.ms;
    }
}
