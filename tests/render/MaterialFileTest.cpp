// Material kinds by name, material files and the base's settings, on the
// recording device with the shipped resource tree.
#include "MaterialFixtures.h"
#include "PipelineTestSupport.h"

#include "render/eEnvmapMaterial.h"
#include "render/eMaterialServices.h"
#include "render/eRenderOptions.h"
#include "render/eMaterialVertexColor.h"
#include "render/eMeshMaterials.h"
#include "render/eTwoTextureMaterials.h"

using namespace Render;
using PipelineTest::Lines;
using RenderTest::QuadrantTga;

namespace {

// Each test starts with a recording device, the shipped resource tree and a scratch folder whose
// files are addressed as /mtltest/name. Tests write material text there, load it and check the
// resulting material. Everything global that SetUp changes is put back in TearDown, so tests can
// run in any order.
class MaterialFiles : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        // The base comes up first here and goes down last in TearDown, so whatever the members
        // hold is released while the base's set-up still stands.
        PipelineTest::RecordingPipeline::SetUp();
        // The render options' switches as they read without options: every special path on.
        SetMaterialOptions(true, true, true, true);
        resources = std::make_unique<RenderTest::eShippedResources>();
        fixtures = std::make_unique<RenderTest::eFixtureFolder>("mtltest");
        fixtures->Write("red.tga", QuadrantTga(0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000));
        // Each image has the same ARGB colour in all four quadrants, so it is one solid opaque
        // colour.
        fixtures->Write("red_lit.tga", QuadrantTga(0xFFFF8080, 0xFFFF8080, 0xFFFF8080, 0xFFFF8080));
        fixtures->Write("green.tga", QuadrantTga(0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00));
        fixtures->Write("light.ebm", "{bitmap {Blend light} {Frame \"red.tga\"}}");
    }
    void TearDown() override
    {
        // Device-bound objects go before the folders and the base. The members are then reset in
        // the reverse of the order in which SetUp made them.
        ReleaseDeviceBoundObjects();
        fixtures.reset();
        resources.reset();
        // This switch is global. Resetting it here, not in the test that sets it, also covers a
        // test that stops early at a failed ASSERT.
        r_noLightmapMtl.value = false;
        SetMaterialOptions(false, false, false, false);
        PipelineTest::RecordingPipeline::TearDown();
    }

    // A material file of the text, read.
    eRefPtr<eMaterial> Read(const std::string& text)
    {
        // The counter gives each call its own file (file1.mtl, file2.mtl), so a second Read in one
        // test neither overwrites the first text nor asks for the same path again.
        const std::string path = fixtures->Write("file" + std::to_string(++m_files) + ".mtl", text);
        // Adopt takes over the reference that FromFile returns without adding one, so the returned
        // pointer is the holder that has to let it go.
        return eRefPtr<eMaterial>::Adopt(eMaterial::FromFile(path, 1, 3));
    }

    // These are pointers, not plain members, so that SetUp can make them after the base is up and
    // TearDown can drop them before the base goes.
    std::unique_ptr<RenderTest::eShippedResources> resources;
    std::unique_ptr<RenderTest::eFixtureFolder> fixtures;

private:
    int m_files = 0;
};

} // namespace

TEST_F(MaterialFiles, KindsAreMadeByNameInAnyCaseWithTheirTechniques)
{
    struct Case
    {
        const char* name;
        // The technique is the part of the state key above its low eight bits: a key of 0x640
        // shifted right by 8 gives 6.
        uint16_t technique;
        int blendMode;
    } cases[] = {{"simple", 1, 2},   {"Vertex_Color", 2, 0}, {"BLEND", 4, 0},
                 {"envmap", 7, 2},   {"morph", 1, 2},        {"multiply", 6, 2},
                 // Without their maps the bump and water kinds draw as the base.
                 {"Bump", 1, 2},     {"water", 1, 2},        {"Sky", 1, 0}};
    for (const Case& c : cases) {
        eRefPtr<eMaterial> material = eRefPtr<eMaterial>::Adopt(eMaterial::Create(c.name));
        EXPECT_EQ(material->StateKey(0) >> 8, c.technique) << c.name;
        EXPECT_EQ(material->GetBlendMode(), c.blendMode) << c.name;
        // A count of 1 after Adopt shows that Create hands over exactly one reference; a second
        // one would leak every material made by name.
        EXPECT_EQ(material->GetRefCount(), 1) << c.name;
    }
    EXPECT_FATAL(eMaterial::Create("ocean"), "Unknown material type");
    // The registry keeps the order of registration.
    std::vector<std::string> names;
    // The registry is a linked list, walked from First through next until null. The whole list is
    // compared, so a newly registered kind, or one registered in another place, has to be entered
    // here too.
    for (MaterialFactory* record = MaterialFactory::First(); record; record = record->next)
        names.push_back(record->name);
    EXPECT_EQ(names, (std::vector<std::string>{"simple", "vertex_color", "blend", "envmap", "morph", "multiply", "bump", "water",
                                               "sky", "gui.progress", "gui.grayscale", "gui.sepia"}));
}

TEST_F(MaterialFiles, TheBaseKeywordsSetTextureBlendModeAndAlphaReference)
{
    struct Case
    {
        // These blocks are appended after the Diffuse block, inside the same material braces.
        // Cases without an Alpharef expect the default of 127. An unknown blend name such as SHINY
        // gives mode 0 and is no error, unlike an unknown keyword.
        const char* blocks;
        int mode;
        int alphaRef;
    } cases[] = {
        {"{Blend MOD2X}", 6, 127},       {"{Blend mod2x}", 6, 127},   {"{Blend SHINY}", 0, 127},
        {"{Blend TEST_EQUAL} {Alpharef 12}", 1, 12}, {"{ZBias} {Tile} {Blend ADD}", 4, 127},
    };
    for (const Case& c : cases) {
        eRefPtr<eMaterial> material = Read(std::string("{material simple {Diffuse \"/mtltest/red\"} ") + c.blocks + "}");
        EXPECT_EQ(material->GetBlendMode(), c.mode) << c.blocks;
        EXPECT_EQ(material->GetAlphaRef(), c.alphaRef) << c.blocks;
        // This is an ASSERT because the next line dereferences the bitmap.
        ASSERT_NE(material->GetBitmap(0), nullptr) << c.blocks;
        EXPECT_EQ(material->GetBitmap(0)->GetName(), "/mtltest/red") << c.blocks;
    }
    // The kind may be a string, and compares without regard to case.
    EXPECT_NE(dynamic_cast<eTwoTextureMultiplyMaterial*>(
                  Read("{material \"Multiply\" {Diffuse1 \"/mtltest/green\"}}").Get()),
              nullptr);
    // An Extension file's blocks are read into the same material.
    fixtures->Write("more.txt", "{Blend SUB} {Alpharef 3}");
    // The extension holds bare blocks with no material braces of its own, since they are read as
    // if they stood in the including file.
    eRefPtr<eMaterial> extended = Read("{material simple {Extension \"/mtltest/more.txt\"}}");
    EXPECT_EQ(extended->GetBlendMode(), eMaterial::BlendSub);
    EXPECT_EQ(extended->GetAlphaRef(), 3);
}

TEST_F(MaterialFiles, BadFilesAreFatalNamingFileAndLine)
{
    struct Case
    {
        const char* text;
        // The message is matched as a substring, so only the telling part is listed. A repeated
        // BumpVolume reports under the name Bump, and a value after ZBias, which takes none, is
        // only required to give an error mentioning the file.
        const char* message;
    } cases[] = {
        {"{material ocean {Blend NONE}}", "Unknown material type"},
        {"{material bump {Diffuse \"/mtltest/red\"} {Diffuse \"/mtltest/red\"}}", "Diffuse was already defined"},
        {"{material bump {Bump \"/mtltest/red\"} {Bump \"/mtltest/red\"}}", "Bump was already defined"},
        {"{material bump {Specular \"/mtltest/red\"} {Specular \"/mtltest/red\"}}", "Specular was already defined"},
        {"{material water {BumpVolume \"/mtltest/red\"} {BumpVolume \"/mtltest/red\"}}", "Bump was already defined"},
        {"{material water {Simple \"/mtltest/red\"} {Simple \"/mtltest/red\"}}", "Simple was already defined"},
        {"{material water {Environment \"/mtltest/red\"} {Environment \"/mtltest/red\"}}",
         "Environment map was already defined"},
        {"{material simple\n{Diffuse \"/mtltest/red\"}\n{Diffuse \"/mtltest/green\"}}", "Diffuse was already defined"},
        {"{material simple {Shiny 1}}", "unexpected token"},
        {"{material simple {ZBias 1}}", "file"},
        {"{material multiply {Diffuse \"/mtltest/red\"}}", "Diffuse1 MUST be defined"},
        {"{material blend {Diffuse1 \"/mtltest/red\"} {Diffuse1 \"/mtltest/red\"}}", "Diffuse1 was already defined"},
        {"{material morph {Diffuse1 \"/mtltest/red\"} {Diffuse1 \"/mtltest/red\"}}", "Diffuse1 was already defined"},
        {"{material envmap {Envmap \"/mtltest/red\"} {Envmap \"/mtltest/red\"}}", "Environment map was already defined"},
        {"{material envmap {Mask \"/mtltest/red\"} {Mask \"/mtltest/red\"}}", "Mask map was already defined"},
        {"{texture simple}", "signature"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = fixtures->Write("bad" + std::to_string(n++) + ".mtl", c.text);
        try {
            // The result is dropped because the call is expected to throw. If it returns, the next
            // line records the failure and the loop goes on to the remaining cases.
            eMaterial::FromFile(path, 1, 3);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const TestSupport::FatalError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << c.text << "\n" << message;
            // The first character of the path is cut off before the search, so the message may
            // name the file without it.
            EXPECT_NE(message.find(path.substr(1)), std::string::npos) << c.text << "\n" << message;
        }
    }
    eRefPtr<eMaterial> multiply = eRefPtr<eMaterial>::Adopt(eMaterial::Create("multiply"));
    EXPECT_FATAL(multiply->SetTexture(1, ""), "Bitmap should NOT be empty");
}

TEST_F(MaterialFiles, TheKindsReadTheirOwnKeywords)
{
    eRefPtr<eMaterial> blend = Read("{material blend {Diffuse \"/mtltest/red\"} {Diffuse1 \"/mtltest/green\"}}");
    // Naming Diffuse1 sets this flag and fills layer 1, which raises the texture count to 2.
    EXPECT_EQ(blend->GetFlags() & eMaterial::FlagSecondTexture, eMaterial::FlagSecondTexture);
    EXPECT_EQ(blend->GetBitmap(1)->GetName(), "/mtltest/green");
    EXPECT_EQ(blend->TextureCount(), 2);

    eRefPtr<eMaterial> multiply = Read("{material multiply {Diffuse1 \"/mtltest/green\"} {Modulate2x}}");
    EXPECT_TRUE(static_cast<eTwoTextureMultiplyMaterial&>(*multiply).ModulatesTwice());
    EXPECT_EQ(multiply->StateKey(0), 0x640);
    r_noLightmapMtl.value = true;
    // The switch is read whenever a key is asked for, not at load: the same material falls from
    // 0x640 to 0x100, losing both its technique and the 0x40 bit.
    EXPECT_EQ(multiply->StateKey(0), 0x100);

    // Without an own cube the envmap draws the sky's; a half amount is 128.
    eRefPtr<eMaterial> shared = Read("{material envmap {Diffuse \"/mtltest/red\"} {Amount 0.5}}");
    auto& envmap = static_cast<eEnvmapMaterial&>(*shared);
    EXPECT_EQ(envmap.GetAmount(), 128);
    EXPECT_EQ(envmap.Environment(), SharedEnvironmentMap());
    EXPECT_EQ(envmap.Environment()->GetBitmap()->GetName(), "/texture/common/environment/default");
    // Only Diffuse was named, yet the count is 2, since the shared environment takes up a layer as
    // well.
    EXPECT_EQ(shared->TextureCount(), 2);
    EXPECT_EQ(shared->StateKey(0), 0x700);
    // The third switch governs the envmap path. With it off, the already loaded material falls
    // back from 0x700 to the base's 0x100.
    SetMaterialOptions(true, true, false, true);
    EXPECT_EQ(shared->StateKey(0), 0x100);
    // The switches must be back on before the next material is checked, or its key would not carry
    // technique 7.
    SetMaterialOptions(true, true, true, true);
    eRefPtr<eMaterial> own = Read("{material envmap {Envmap \"/mtltest/green\"} {Mask \"/mtltest/red\"}}");
    EXPECT_EQ(own->GetFlags() & eMaterial::FlagSharedEnvironment, 0u);
    EXPECT_EQ(own->GetBitmap(1)->GetName(), "/mtltest/green");
    EXPECT_EQ(own->GetBitmap(2)->GetName(), "/mtltest/red");
    // The count reaches up to the highest layer in use and is not a tally of bitmaps: layers 1 and
    // 2 are filled here, layer 0 was never named, and the result is still 3.
    EXPECT_EQ(own->TextureCount(), 3);
    EXPECT_EQ(own->StateKey(0), 0x740);
}

TEST_F(MaterialFiles, EveryLayersBitmapIsCollectedForAReload)
{
    auto names = [](const eMaterial& material) {
        std::vector<eBitmap*> bitmaps;
        // The collected pointers are read only while the material is alive; the names are copied
        // out as strings, so the result can outlast it.
        material.CollectBitmaps(bitmaps);
        std::vector<std::string> out;
        for (const eBitmap* bitmap : bitmaps)
            out.push_back(bitmap->GetName());
        return out;
    };
    eRefPtr<eMaterial> blend = Read("{material blend {Diffuse \"/mtltest/red\"} {Diffuse1 \"/mtltest/green\"}}");
    EXPECT_EQ(names(*blend), (std::vector<std::string>{"/mtltest/red", "/mtltest/green"}));
    eRefPtr<eMaterial> own = Read("{material envmap {Envmap \"/mtltest/green\"} {Mask \"/mtltest/red\"}}");
    // The order is that of the layers, and a layer without a bitmap adds no entry: with no
    // Diffuse, the list starts at layer 1.
    EXPECT_EQ(names(*own), (std::vector<std::string>{"/mtltest/green", "/mtltest/red"}));
}

TEST_F(MaterialFiles, ImagePathsMakeSimpleMaterialsBlendingAsTheirBitmap)
{
    eRefPtr<eMaterial> plain = eRefPtr<eMaterial>::Adopt(eMaterial::FromFile("/mtltest/red", 1, 3));
    EXPECT_EQ(plain->StateKey(0) >> 8, 1);
    // A bitmap that names no blend of its own gives BlendTest, while the "Blend light" in
    // light.ebm gives BlendAdd.
    EXPECT_EQ(plain->GetBlendMode(), eMaterial::BlendTest);
    eRefPtr<eMaterial> light = eRefPtr<eMaterial>::Adopt(eMaterial::FromFile("/mtltest/light.ebm", 1, 3));
    EXPECT_EQ(light->GetBlendMode(), eMaterial::BlendAdd);
    // The path has no extension; SetUp writes only light.ebm under that name, so the bitmap's
    // description file is what gets found.
    eRefPtr<eMaterial> texture = eRefPtr<eMaterial>::Adopt(eMaterial::FromTexture("/mtltest/light"));
    EXPECT_EQ(texture->GetBlendMode(), eMaterial::BlendAdd);
    // Sprite blend flags of a surface: add, subtract, blend, else test.
    const uint32_t flags[] = {0x10000, 0x20000, 0x30000, 0x40000};
    // Each entry pairs with the flag at the same index, for example 0x10000 with mode 4 and
    // 0x40000 with mode 2.
    const int modes[] = {4, 5, 3, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(eMaterial::BlendModeFromFlags(flags[i]), modes[i]);
}

TEST_F(MaterialFiles, SavedBlendModesAndCopies)
{
    eMaterial material;
    material.SetBlendMode(eMaterial::BlendAdd);
    material.SaveBlendMode();
    material.SetBlendMode(eMaterial::BlendTest);
    material.SaveBlendMode(); // the first save stays
    material.SetBlendMode(eMaterial::BlendNone);
    // Add was saved first, so it comes back. Had the second save counted, the result would be
    // BlendTest.
    material.RestoreBlendMode();
    EXPECT_EQ(material.GetBlendMode(), eMaterial::BlendAdd);
    // Restoring also clears the saved mark, so the material no longer counts as holding a saved
    // mode.
    EXPECT_EQ(material.GetFlags() & eMaterial::FlagBlendSaved, 0u);

    eRefPtr<eMaterial> source = eRefPtr<eMaterial>::Adopt(eMaterial::FromTexture("/mtltest/red"));
    source->SetBlendMode(eMaterial::BlendAdd);
    source->SetVertexType(eMaterial::VertexSkin);
    source->SetAlphaRef(40);
    eBitmap* bitmap = source->GetBitmap(0);
    // The count is taken before the copy and compared relatively, because the test does not assume
    // the source is the bitmap's only holder.
    const uint16_t references = bitmap->GetRefCount();
    eRefPtr<eMaterial> copy = eRefPtr<eMaterial>::Adopt(static_cast<eMaterial*>(source->Acquire(eResource::AcquireCopy)));
    EXPECT_NE(copy.Get(), source.Get());
    EXPECT_EQ(copy->GetBlendMode(), eMaterial::BlendAdd);
    EXPECT_EQ(copy->GetVertexType(), eMaterial::VertexSkin);
    EXPECT_EQ(copy->GetAlphaRef(), 40);
    EXPECT_EQ(copy->GetBitmap(0), bitmap);
    // The copy shares the bitmap and takes one reference of its own, so either material can be
    // released without pulling the bitmap from the other.
    EXPECT_EQ(bitmap->GetRefCount(), references + 1);

    // Kinds copy their own fields and stay of their kind.
    eRefPtr<eMaterial> blend = Read("{material blend {Diffuse \"/mtltest/red\"} {Diffuse1 \"/mtltest/green\"}}");
    // The copy is asked for through the base type, so keeping the kind and its second layer
    // depends on the object itself, not on the static type at the call.
    eRefPtr<eMaterial> blendCopy = eRefPtr<eMaterial>::Adopt(static_cast<eMaterial*>(blend->Acquire(eResource::AcquireCopy)));
    ASSERT_NE(dynamic_cast<eTwoTextureBlendMaterial*>(blendCopy.Get()), nullptr);
    EXPECT_EQ(blendCopy->GetBitmap(1), blend->GetBitmap(1));
    EXPECT_EQ(blendCopy->StateKey(0), 0x440);
}

TEST_F(MaterialFiles, TwoTextureMaterialsFromCode)
{
    eRefPtr<eTwoTextureBlendMaterial> alone = eRefPtr<eTwoTextureBlendMaterial>::Adopt(
        eTwoTextureBlendMaterial::Create("/mtltest/red", ""));
    EXPECT_EQ(alone->GetBlendMode(), eMaterial::BlendBlend);
    EXPECT_EQ(alone->StateKey(0), 0x400);
    eRefPtr<eTwoTextureBlendMaterial> both = eRefPtr<eTwoTextureBlendMaterial>::Adopt(
        eTwoTextureBlendMaterial::Create("/mtltest/red", "/mtltest/green"));
    // With both textures the mode is BlendNone and the key gains the 0x40 bit, the same key as a
    // blend material read from a file with Diffuse and Diffuse1.
    EXPECT_EQ(both->GetBlendMode(), eMaterial::BlendNone);
    EXPECT_EQ(both->StateKey(0), 0x440);

    // The morph weight is 255 less the submitting entity's morph amount.
    eRefPtr<eTwoTextureMorphMaterial> morph = eRefPtr<eTwoTextureMorphMaterial>::Adopt(
        eTwoTextureMorphMaterial::Create("/mtltest/red", "/mtltest/green"));
    // With both textures the technique is 5. A morph material made by name alone has no textures
    // yet and reports technique 1.
    EXPECT_EQ(morph->StateKey(0), 0x500);
    struct Case
    {
        int amount;
        // The weight is 255 - amount. Constant 3 carries it scaled to 0..1 and constant 4 the
        // remainder: amount 0 gives weight 255, so 1 and 0; amount 255 gives weight 0, so 0 and 1.
        int16_t weight;
        const char* c3;
        const char* c4;
    } cases[] = {{0, 255, "1,1,1,1", "0,0,0,0"}, {255, 0, "0,0,0,0", "1,1,1,1"}};
    for (const Case& c : cases) {
        // Being static, the variable can be read by the lambda without a capture. It is assigned
        // separately because a static initializer runs once and would keep the first case's amount
        // for the second.
        static int amount = 0;
        amount = c.amount;
        MaterialServices().morphAmount = [] { return amount; };
        ePrimitive primitive;
        primitive.stateKey = morph->StateKey(0);
        // Preparing stores the weight in the primitive, and the primitive is then what Apply is
        // given, so the two calls must come in this order.
        morph->PreparePrimitive(primitive);
        EXPECT_EQ(primitive.materialParam, c.weight);
        // Emptying the record first means the checks below see only what Apply sends; each expects
        // exactly one matching call.
        device.TakeCalls();
        morph->Apply(0, primitive);
        // The space after the register number keeps the prefix from matching registers such as 30.
        EXPECT_EQ(Calls("SetPixelShaderConstantF 3 "), Lines{std::string("SetPixelShaderConstantF 3 1 ") + c.c3});
        EXPECT_EQ(Calls("SetPixelShaderConstantF 4 "), Lines{std::string("SetPixelShaderConstantF 4 1 ") + c.c4});
    }
    // The services are global and TearDown does not touch them, so the defaults are put back here
    // and the test's lambda does not answer in later tests.
    MaterialServices() = eMaterialServices();
}

TEST_F(MaterialFiles, AMeshNamingAMaterialFileGetsItsKind)
{
    // This file comes from the shipped resource tree, not from the scratch folder, so the expected
    // texture paths depend on what that tree contains.
    eRefPtr<eMaterial> material = eRefPtr<eMaterial>::Adopt(CreateMeshMaterial("/material/blend.mtl"));
    ASSERT_NE(dynamic_cast<eTwoTextureBlendMaterial*>(material.Get()), nullptr);
    EXPECT_EQ(MaterialTexturePaths(*material),
              (std::vector<std::string>{"/texture/material/dirt", "/texture/material/grass"}));
    // A layer's identity is the address of its bitmap, so it holds only as long as that bitmap is
    // alive.
    EXPECT_EQ(MaterialTextureIdentity(*material, 1), reinterpret_cast<uintptr_t>(material->GetBitmap(1)));
    eRefPtr<eMaterial> morph = eRefPtr<eMaterial>::Adopt(CreateMeshMaterial("/material/morph.mtl"));
    EXPECT_TRUE(IsTwoTextureMorphMaterial(*morph));
}

TEST_F(MaterialFiles, FramesAreSelectedInsideTheBitmapAndAmountsKeptInAByte)
{
    fixtures->Write("two.ebm", "{bitmap {Frame \"red.tga\" 100} {Frame \"green.tga\" 300}}");
    eRefPtr<eMaterial> material = eRefPtr<eMaterial>::Adopt(eMaterial::FromTexture("/mtltest/two"));
    // Frames count from 0, so frame 1 is the second one, green.tga with its duration of 300.
    EXPECT_EQ(material->SelectFrame(1).duration, 300);
    EXPECT_EQ(material->SelectFrame(1).file, "green.tga");
    // A frame the bitmap does not have is the record of the whole surface, not a read past its frames.
    const eBitmap::eFrame& outside = material->SelectFrame(7);
    EXPECT_EQ(outside.duration, 0);
    EXPECT_EQ(outside.file, "");
    // An amount beyond 0..1 stays in its byte.
    struct Case
    {
        const char* amount;
        // The amount is limited before it is stored: 2 becomes 255 and -1 becomes 0, where plain
        // narrowing to a byte would wrap round to an unrelated value.
        int stored;
    } cases[] = {{"2", 255}, {"-1", 0}, {"0.25", 64}};
    for (const Case& c : cases) {
        eRefPtr<eMaterial> envmap = Read(std::string("{material envmap {Amount ") + c.amount + "}}");
        EXPECT_EQ(static_cast<eEnvmapMaterial&>(*envmap).GetAmount(), c.stored) << c.amount;
    }
}
