// The shadow system on the recording device: the mode and its resources,
// which primitives are queued as casters and which receive, the caster
// record sort, the pyramid walk for casters, the 34 caster variants and
// their macros (every one through glslangValidator), and the per-record
// states of the shadow render material.
#include "PipelineTestSupport.h"
#include "ShaderSources.h"
#include "TestSupport.h"

#include "geometry/spatial/eViewPyramid.h"
#include "platform/gfx/eGfxShaderSource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eCamera.h"
#include "render/eDeviceObjects.h"
#include "render/eHaze.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eMaterialVariants.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderOptions.h"
#include "render/eShaders.h"
#include "render/eShadowLayers.h"
#include "render/eShadowMaterial.h"
#include "render/eShadows.h"
#include "render/eSurface.h"
#include "render/eTarget.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

using namespace Render;
namespace fs = std::filesystem;

namespace {

// Each test starts from shadows that are reset and registered again, on a recording device. Map
// kind is chosen through Apply, and the tests then drive modes and layers and read back what the
// device was told.
class Shadows : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        PipelineTest::RecordingPipeline::SetUp();
        // Variants compiled by an earlier test stay out of this one.
        Shader::Release();
        Shadow::ResetShadows();
        Shadow::RegisterShadows();
        InstallRenderOptions();
        // The budget is 256 MiB, 268435456 bytes.
        device.SetVideoMemoryBudget(256ull << 20);
    }
    void TearDown() override
    {
        // These switches are global, so they are put back here even when an ASSERT has cut a test
        // short. Device objects are released while the base fixture still has its device, hence
        // before its TearDown.
        Shader::r_cacheGeneratedShaders.value = true;
        Shadow::r_shadowSortItems.value = true;
        device.failingShaderText = nullptr;
        ReleaseDeviceObjects();
        RemoveRenderOptions();
        Shadow::RemoveShadows();
        Shadow::ResetShadows();
        ResetRenderOptions();
        PipelineTest::RecordingPipeline::TearDown();
    }
    // The render options applied on a system that offers depth textures or not.
    void Apply(bool hardwareMaps)
    {
        // The lambdas below capture nothing, so the system is reached through a static pointer. It
        // is set again on each call because every test has its own fixture and with it another
        // m_system.
        static Gfx::eRecordingSystem* system = nullptr;
        m_system.adapters.resize(1);
        m_system.adapters[0].depthFormats = {Gfx::FMT_D24S8, Gfx::FMT_D24X8};
        system = &m_system;
        RenderOptionsServices().system = [] { return static_cast<Gfx::eSystem*>(system); };
        RenderOptionsServices().displayFormat = [] { return Gfx::FMT_X8R8G8B8; };
        // The adapter's depth formats are the same either way; the option is what decides whether
        // hardware maps are used. The closing check makes sure the choice took effect before a
        // test builds on it.
        r_allowNVShadows.value = hardwareMaps ? 1 : 0;
        ApplyRenderOptions();
        ASSERT_EQ(HasHardwareShadowMaps(), hardwareMaps);
    }
    // A null name ends the list, while an empty name is an entry that is switched off and is
    // skipped. The order of the rest is kept, since the tests compare it.
    static std::vector<std::string> Macros(const Shader::ShaderMacro* list)
    {
        std::vector<std::string> names;
        for (const Shader::ShaderMacro* m = list; m && m->name; ++m)
            if (*m->name)
                names.push_back(m->name);
        return names;
    }

    Gfx::eRecordingSystem m_system;
};

// The caller owns the returned reference and hands it to Adopt. The surface's first reference is
// given up here once the material has it, so the surface lives as long as the material needs it.
eMaterial* Material(int blend, bool alphaTexture)
{
    eMaterial* material = eMaterial::Create("simple");
    material->SetBlendMode(blend);
    eSurface* surface = new eSurface();
    surface->SetAlpha(alphaTexture);
    material->SetDiffuseSurface(surface);
    material->SetBlendMode(blend);
    surface->Release();
    return material;
}

} // namespace

TEST_F(Shadows, EachModeMakesItsMapAndItsVariants)
{
    // The fourth row is the telling one: the ground map, mode 2, stays without a depth texture
    // even where hardware maps are on. With hardware maps modes 3 and 4 share one set of macros,
    // SOFT included, while without them SOFT belongs to mode 4 alone.
    struct Case
    {
        int mode;
        bool hardware;
        bool depthTexture;
        bool floatDepth;
        std::vector<std::string> extra; // the macros after the first four entries
    } cases[] = {
        {2, false, false, false, {}},
        {3, false, false, true, {"CROSS"}},
        {4, false, false, true, {"CROSS", "SOFT"}},
        {2, true, false, false, {}},
        {3, true, true, false, {"CROSS", "NV", "SOFT"}},
        {4, true, true, false, {"CROSS", "NV", "SOFT"}},
    };
    // Sources are keyed by file name, built from mode, hardware flag and variant, so ps-310.frag
    // is mode 3 with hardware maps and o = 0. The extension tells the validator which stage it
    // has. Six rows of 2 pixel and 32 vertex variants make 204 files.
    std::map<std::string, std::string> sources;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.hardware ? " hardware" : ""));
        // The kind of map has to be settled before the mode, because SetMode builds the target and
        // the variants for it.
        Apply(c.hardware);
        Shadow::SetMode(c.mode);
        ASSERT_EQ(Shadow::GetMode(), c.mode);
        EXPECT_EQ(Shadow::UsesHardwareShadowMap(), c.depthTexture);
        EXPECT_EQ(Shadow::UsesFloatDepth(), c.floatDepth);
        eTarget* target = Shadow::GetShadowTarget();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->GetRect().Width(), 2048);
        // The hardware depth texture is made with flags 1, the ground map with 3, and the float
        // depth map with 19, which is 3 with 16 added.
        const uint32_t flags = c.depthTexture ? 1u : c.mode == 2 ? 3u : 19u;
        EXPECT_EQ(target->GetCreationFlags(), flags);
        // Where the map is itself a depth texture the target carries no separate depth surface;
        // the other maps need one to draw into.
        EXPECT_EQ(target->GetDepth() != nullptr, !c.depthTexture);
        for (int o = 0; o < 2; ++o) {
            eMacroList pixel;
            Shadow::PixelShaderMacros(o, pixel);
            // The lists are compared in order: OPAQUE goes in front of the two fixed macros, and
            // those of the mode come last.
            std::vector<std::string> expected = {"SMOOTH", "COMPRESSED_NORMAL"};
            if (o)
                expected.insert(expected.begin(), "OPAQUE");
            expected.insert(expected.end(), c.extra.begin(), c.extra.end());
            EXPECT_EQ(Macros(pixel.Get()), expected);
            ASSERT_NE(Shadow::GetPixelShader(o), nullptr);
            sources["ps-" + std::to_string(c.mode) + std::to_string(c.hardware) + std::to_string(o) + ".frag"] =
                Gfx::ComposeShaderSource(Gfx::eShaderStage::Pixel,
                                         Gfx::eRecordingDevice::PixelShaderSource(Shadow::GetPixelShader(o)).c_str());
        }
        // The index packs the variant: bits 3 and 4 choose the kind, bit 2 is OPAQUE, bit 1 SMOOTH
        // and bit 0 COMPRESSED_NORMAL. Index 13 is 8 + 4 + 1, so it expects SKIN, OPAQUE and
        // COMPRESSED_NORMAL. The table of kinds has four entries, which covers indices up to 31.
        const char* kinds[] = {nullptr, "SKIN", "WIND_GLOBAL", "WIND"};
        for (int index = 0; index < Shadow::kVertexShaders; ++index) {
            eMacroList vertex;
            Shadow::VertexShaderMacros(index, vertex);
            std::vector<std::string> expected;
            if (kinds[index >> 3])
                expected.push_back(kinds[index >> 3]);
            if (index & 4)
                expected.push_back("OPAQUE");
            if (index & 2)
                expected.push_back("SMOOTH");
            if (index & 1)
                expected.push_back("COMPRESSED_NORMAL");
            expected.insert(expected.end(), c.extra.begin(), c.extra.end());
            EXPECT_EQ(Macros(vertex.Get()), expected) << index;
            ASSERT_NE(Shadow::GetVertexShader(index), nullptr) << index;
            sources["vs-" + std::to_string(c.mode) + std::to_string(c.hardware) + "-" + std::to_string(index) +
                    ".vert"] = Gfx::ComposeShaderSource(
                Gfx::eShaderStage::Vertex, Gfx::eRecordingDevice::ShaderSource(Shadow::GetVertexShader(index)).c_str());
        }
        // Releasing after each row makes the next one build its own map and shaders, and shows
        // that the getters return null once the objects are gone.
        ReleaseDeviceObjects();
        EXPECT_EQ(Shadow::GetShadowTarget(), nullptr);
        EXPECT_EQ(Shadow::GetVertexShader(0), nullptr);
    }
    // Every variant as the device compiles it.
    const fs::path folder = TestSupport::ScratchFolder("shadow-variants");
    std::string arguments;
    for (const auto& [name, text] : sources) {
        // The stream is a temporary, so the file is closed and complete at the end of this
        // statement, before the validator opens it. The quotes keep a path with spaces in one
        // piece.
        std::ofstream(folder / name, std::ios::binary) << text;
        arguments += " '" + (folder / name).string() + "'";
    }
    // All files go through one run of the tool. Its error output is joined to the normal output so
    // that the failure message below can show it.
    FILE* pipe = popen(("glslangValidator" + arguments + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // The output is read to its end before pclose, so the tool is not cut off while it still has
    // something to write. A tool that cannot be started also ends with a non-zero status and fails
    // the test.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
}

// Applying the options is enough to initialise the shadows; no call to Init comes before the first
// checks.
TEST_F(Shadows, TheModeFollowsTheOptionTheMemoryAndSetMode)
{
    // Without user options the option reads as the ground map.
    Apply(false);
    EXPECT_EQ(Shadow::GetMode(), 2);
    EXPECT_TRUE(Shadow::IsInitialised());
    eTarget* first = Shadow::GetShadowTarget();
    ASSERT_NE(first, nullptr);
    // The same mode again rebuilds nothing.
    Shadow::SetMode(2);
    // An unchanged pointer stands for nothing having been rebuilt.
    EXPECT_EQ(Shadow::GetShadowTarget(), first);
    // A new mode rebuilds once; -1 reads the option again (2).
    Shadow::SetMode(4);
    EXPECT_NE(Shadow::GetShadowTarget(), nullptr);
    EXPECT_TRUE(Shadow::UsesFloatDepth());
    Shadow::SetMode(-1);
    EXPECT_EQ(Shadow::GetMode(), 2);
    EXPECT_FALSE(Shadow::UsesFloatDepth());
    // Mode 1 needs no map, so the target goes away although the shadows stay initialised until the
    // device objects are released.
    Shadow::SetMode(1);
    EXPECT_EQ(Shadow::GetShadowTarget(), nullptr);
    ReleaseDeviceObjects();
    EXPECT_FALSE(Shadow::IsInitialised());

    // Low video memory: a map mode becomes sprite shadows, no target, no caster work.
    Shadow::ShadowServices().lowVideoMemory = [] { return true; };
    // A scene state of 1 lets the caster layer work in a map mode. With it set, the missing work
    // below can be put down to the mode alone.
    Shadow::ShadowServices().sceneState = [] { return 1; };
    Shadow::SetMode(4);
    Apply(false);
    Shadow::Init(true);
    EXPECT_EQ(Shadow::GetMode(), 1);
    EXPECT_EQ(Shadow::GetShadowTarget(), nullptr);
    ePipeline pipeline(true);
    ASSERT_NE(pipeline.FindLayer(LayerShadowCaster), nullptr);
    EXPECT_FALSE(pipeline.FindLayer(LayerShadowCaster)->HasWork());
    pipeline.DestroyLayers();
}

// The screen's reset lets the shadows go and makes them anew. The target it
// lets go is kept alive here, so whatever works on it afterwards shows.
struct eLetGo
{
    // The target is held with a reference of its own, while the depth pointer is borrowed and
    // serves just for comparison.
    eTarget* target = nullptr;
    eSurface* depth = nullptr;
};
// The callback is a plain function without an argument for state, so what it saves is kept in this
// static. Each round of the test has to clear it, or the next would not save its target.
eLetGo& LetGo()
{
    static eLetGo letGo;
    return letGo;
}
void ResetShadowsLikeTheScreen(bool release)
{
    // The callback runs once with true to let things go and once with false to make them again.
    if (!release) {
        Shadow::Init(false);
        return;
    }
    // The first target met is the one kept. The added reference keeps its memory from being freed
    // and used again, so a later change to it can still be noticed.
    if (eTarget* target = Shadow::GetShadowTarget(); target && !LetGo().target) {
        target->AddRef();
        LetGo() = {target, target->GetDepth()};
    }
    Shadow::Release();
}

// A reset while the map is being made (its colour surface, or the hardware
// depth texture, cannot be made at first) leaves one whole map and nothing
// else, and nothing goes on with what the reset let go.
TEST_F(Shadows, AResetWhileTheMapIsMadeLeavesOneWholeMap)
{
    for (const bool hardware : {false, true}) {
        SCOPED_TRACE(hardware);
        Apply(hardware);
        // What Apply built is thrown away first, so that the map is made anew with the callback in
        // place and the memory count taken next is a true starting point.
        ReleaseDeviceObjects();
        UseResetCallback(&ResetShadowsLikeTheScreen);
        const uint64_t before = device.VideoMemoryUsed();
        // One creation fails, which brings on the reset in the middle of making the map; later
        // creations succeed.
        device.InjectCreateFailures(1, Gfx::ERR_OUTOFVIDEOMEMORY);
        if (hardware) {
            // The mode is chosen while nothing is initialised, and Init then builds the map for
            // it. The other branch goes straight to Init and takes the mode from there.
            Shadow::SetMode(4);
            Shadow::Init(true);
        } else {
            Shadow::Init(false);
        }
        // None left means that the failure did happen; otherwise the round would have tested an
        // ordinary build.
        EXPECT_EQ(device.InjectedFailuresLeft(), 0u);
        if (LetGo().target) {
            // The depth surface must be the one seen at the time of the reset. If the interrupted
            // build had gone on with the old target, it would have changed here.
            EXPECT_EQ(LetGo().target->GetDepth(), LetGo().depth) << "the target the reset let go was worked on";
            // The extra reference has to go before memory is compared below, since the old target
            // would still be counted.
            LetGo().target->Release();
            LetGo() = eLetGo();
        }
        EXPECT_TRUE(Shadow::IsInitialised());
        eTarget* target = Shadow::GetShadowTarget();
        ASSERT_NE(target, nullptr);
        // A count of one shows that the reset and the interrupted build did not both keep hold of
        // the same target.
        EXPECT_EQ(target->GetRefCount(), 1);
        ASSERT_NE(target->GetSurface(), nullptr);
        EXPECT_EQ(target->GetRect().Width(), 2048);
        EXPECT_EQ(target->GetDepth() != nullptr, !Shadow::UsesHardwareShadowMap());
        // A depth texture belongs to modes 3 and 4. Finding one in mode 2 would mean that the map
        // came from one pass and the mode from another.
        EXPECT_TRUE(!Shadow::UsesHardwareShadowMap() || Shadow::GetMode() >= 3) << "the map of one mode alone";
        const uint32_t flags = Shadow::UsesHardwareShadowMap() ? 1u : Shadow::GetMode() == 2 ? 3u : 19u;
        EXPECT_EQ(target->GetCreationFlags(), flags);
        ASSERT_NE(Shadow::GetPixelShader(0), nullptr);
        Shadow::Release();
        EXPECT_EQ(device.VideoMemoryUsed(), before) << "nothing made on the way is left";
        UseResetCallback(nullptr);
    }
}

TEST_F(Shadows, TheCasterLayerWorksInMapModesWhileTheGroundShadowLayerShows)
{
    ePipeline pipeline(true);
    eLayer* casters = pipeline.FindLayer(LayerShadowCaster);
    eLayer* receivers = pipeline.FindLayer(LayerShadowReceiver);
    ASSERT_NE(casters, nullptr);
    ASSERT_NE(receivers, nullptr);
    // These two services set the stage for both layers: scene state 1 and a territory. From here
    // one condition is changed at a time and put back before the next.
    Shadow::ShadowServices().sceneState = [] { return 1; };
    Shadow::ShadowServices().hasTerritory = [] { return true; };
    Shadow::SetMode(3);
    EXPECT_TRUE(casters->HasWork());
    EXPECT_TRUE(receivers->HasWork());
    // Hiding layer 8 turns the map off and leaves the mode alone.
    SetLayerVisible(LayerGroundShadow, false);
    EXPECT_FALSE(casters->HasWork());
    EXPECT_EQ(Shadow::GetMode(), 3);
    SetLayerVisible(LayerGroundShadow, true);
    Shadow::ShadowServices().sceneState = [] { return 2; };
    EXPECT_FALSE(casters->HasWork());
    Shadow::ShadowServices().sceneState = [] { return 1; };
    Shadow::SetMode(1);
    EXPECT_FALSE(casters->HasWork());
    EXPECT_FALSE(receivers->HasWork());
    pipeline.DestroyLayers();
}

TEST_F(Shadows, CastersAreQueuedByLayerOpacityAndMaterial)
{
    eRefPtr<eMaterial> plain = eRefPtr<eMaterial>::Adopt(Material(0, true));
    eRefPtr<eMaterial> blended = eRefPtr<eMaterial>::Adopt(Material(3, true));
    eRefPtr<eMaterial> blendedSolid = eRefPtr<eMaterial>::Adopt(Material(3, false));
    RenderTest::eShippedResources resources;
    eRefPtr<eMaterial> morph = eRefPtr<eMaterial>::Adopt(eMaterial::Create("morph"));
    morph->SetTexture(1, "/texture/common/dummy");
    // The faint row on layer 9 is expected to be queued on account of this material, so its kind
    // is confirmed before the table is used.
    ASSERT_EQ(morph->StateKey(0) >> 8, 5);
    // Across these rows bit 0x200 of the caster flags is set for layers other than 2 and 3, bit 2
    // marks an opaque record, and bit 1 follows 0x10 in the state key. A blended alpha texture on
    // layer 4 with key 0x10 thus gives 0x201, and the same key on layer 3 gives 0x003. The alpha
    // limit lies between 50 and 51.
    struct Case
    {
        int32_t layer;
        uint16_t flags;
        uint32_t alpha;
        eMaterial* material;
        uint16_t stateKey;
        bool queued;
        uint16_t casterFlags;
    } cases[] = {
        {1, 0x100, 255, plain.Get(), 0, true, 0x202},
        {4, 0x100, 255, blended.Get(), 0x10, true, 0x201},     // alpha texture, blended: not opaque
        {4, 0x100, 255, blendedSolid.Get(), 0, true, 0x202},   // no alpha in the texture
        {2, 0x100, 255, blended.Get(), 0, true, 0x002},        // ground-like: opaque whatever
        {3, 0x100, 255, blended.Get(), 0x10, true, 0x003},
        {12, 0x100, 51, plain.Get(), 0, true, 0x202},
        {14, 0x100, 50, plain.Get(), 0, false, 0},             // faint, not a morph material
        {9, 0x100, 50, morph.Get(), 0, true, 0x202},
        {1, 0x000, 255, plain.Get(), 0, false, 0},             // does not cast
        {5, 0x100, 255, plain.Get(), 0, false, 0},
        {8, 0x100, 255, plain.Get(), 0, false, 0},
        {11, 0x100, 255, plain.Get(), 0, false, 0},
        {13, 0x100, 255, plain.Get(), 0, false, 0},
        {17, 0x100, 255, plain.Get(), 0, false, 0},
    };
    ePipeline pipeline(true);
    auto* layer = dynamic_cast<eLayerShadowCaster*>(pipeline.FindLayer(LayerShadowCaster));
    ASSERT_NE(layer, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE("layer " + std::to_string(c.layer) + " alpha " + std::to_string(c.alpha));
        ePrimitive primitive;
        primitive.layer = c.layer;
        // Bit 0x20 and the pass count of 3 are set so that the changes made to the queued copy can
        // be seen.
        primitive.flags = uint16_t(c.flags | 0x20);
        primitive.textureFactor = c.alpha << 24 | 0x808080;
        primitive.stateKey = c.stateKey;
        primitive.passCount = 3;
        primitive.SetMaterial(c.material);
        Shadow::QueueCaster(pipeline, primitive);
        ASSERT_EQ(layer->Records().size(), c.queued ? 1u : 0u);
        if (c.queued) {
            // The record points at a copy, so the caller's primitive may go out of scope after
            // queueing, as it does in this loop.
            const Shadow::eCasterRecord& record = layer->Records()[0];
            EXPECT_EQ(record.flags, c.casterFlags);
            EXPECT_EQ(record.vertexKind, c.material->GetVertexType());
            EXPECT_NE(record.primitive, &primitive);
            EXPECT_EQ(record.primitive->flags & 0xB0, 0x90); // 0x20 cleared, 0x10 and 0x80 set
            EXPECT_EQ(record.primitive->passCount, 1);
            EXPECT_EQ(record.primitive->GetMaterial(), c.material);
        }
        // Clearing after each row lets the next one expect exactly one record or none.
        layer->Clear();
        EXPECT_TRUE(layer->Records().empty());
    }
    // A pipeline without the caster layer takes none.
    ePipeline plainPipeline(false);
    ePrimitive primitive;
    primitive.layer = 1;
    primitive.flags = 0x100;
    primitive.textureFactor = 0xFFFFFFFF;
    Shadow::QueueCaster(plainPipeline, primitive);
    plainPipeline.DestroyLayers();
    pipeline.DestroyLayers();
}

TEST_F(Shadows, ReceiversAreTheGroundLikeLayersInTheGroundMapAndAllInTheCrossModes)
{
    // Bit 0x200 of the primitive's flags is what makes it a receiver, as 0x100 makes it a caster.
    // Alpha again divides between 50 and 51, and layers 2, 3, 5, 6 and 7 are those that receive in
    // mode 2.
    struct Case
    {
        int32_t layer;
        uint16_t flags;
        uint32_t alpha;
        bool mode2, mode3, mode4;
    } cases[] = {
        {4, 0x200, 255, false, true, true}, {2, 0x200, 255, true, true, true}, {3, 0x200, 51, true, true, true},
        {5, 0x200, 255, true, true, true},  {6, 0x200, 255, true, true, true}, {7, 0x200, 255, true, true, true},
        {1, 0x200, 255, false, true, true}, {12, 0x200, 255, false, true, true},
        {3, 0x200, 50, false, false, false}, {3, 0x000, 255, false, false, false},
    };
    for (const Case& c : cases) {
        ePrimitive primitive;
        primitive.layer = c.layer;
        primitive.flags = c.flags;
        primitive.textureFactor = c.alpha << 24;
        const bool expected[3] = {c.mode2, c.mode3, c.mode4};
        for (int mode = 2; mode <= 4; ++mode) {
            Shadow::SetMode(mode);
            EXPECT_EQ(Shadow::IsReceiver(primitive), expected[mode - 2])
                << "layer " << c.layer << " alpha " << c.alpha << " mode " << mode;
            // Switched off (a preview's drawing), nothing receives the map.
            EnableShadows(false);
            EXPECT_FALSE(Shadow::IsReceiver(primitive)) << "layer " << c.layer << " mode " << mode;
            EnableShadows(true);
            // Switching back on must give the same answer as before, without the mode having to be
            // set again.
            EXPECT_EQ(Shadow::IsReceiver(primitive), expected[mode - 2]);
        }
    }
    EnableShadows(false);
    Shadow::ResetShadows();
    EXPECT_TRUE(ShadowsEnabled()) << "on again after a reset";
}

TEST_F(Shadows, RecordsSortByKeyThenStandTogetherByTexture)
{
    // Records over four textures with every key the caster queue can form,
    // against a brute-force check of the order.
    std::vector<eRefPtr<eMaterial>> materials;
    // Each material has a surface of its own, and the surface is what the records are grouped by.
    for (int i = 0; i < 4; ++i)
        materials.push_back(eRefPtr<eMaterial>::Adopt(Material(0, false)));
    std::vector<Shadow::eCasterRecord> records;
    // The seed is fixed, so every run sorts the same records. The generator wraps in 32 bits and
    // hands out its upper half, because the low bits of such a generator repeat after a short
    // cycle.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int i = 0; i < 300; ++i) {
        ePrimitive* primitive = new ePrimitive();
        primitive->SetMaterial(materials[next() % 4].Get());
        // The flags vary in bits 0, 1 and 9, giving 8 combinations. With 4 vertex kinds and 4
        // textures that makes 128 possible groups for 300 records, so many groups have several
        // members to keep together.
        const uint16_t flags = uint16_t((next() & 1) | (next() & 2) | ((next() & 1) << 9));
        records.push_back({primitive, uint16_t(next() % 4), flags});
    }
    std::multiset<std::pair<uint32_t, const void*>> before;
    // The flags fill the upper half and so outweigh the vertex kind: flags 1 with kind 3 make
    // 0x00010003, which sorts before flags 2 with kind 0 at 0x00020000.
    auto key = [](const Shadow::eCasterRecord& r) { return uint32_t(r.vertexKind) | uint32_t(r.flags) << 16; };
    auto surface = [](const Shadow::eCasterRecord& r) -> const void* {
        return r.primitive->GetMaterial()->Diffuse().GetSurface();
    };
    for (const auto& r : records)
        before.insert({key(r), surface(r)});
    eLayerShadowCaster::SortRecords(records);
    std::multiset<std::pair<uint32_t, const void*>> after;
    // A pair enters this set when the walk leaves its group. Meeting it again later means that the
    // group was split.
    std::set<std::pair<uint32_t, const void*>> closed;
    for (size_t i = 0; i < records.size(); ++i) {
        after.insert({key(records[i]), surface(records[i])});
        if (i == 0)
            continue;
        ASSERT_LE(key(records[i - 1]), key(records[i])) << i;
        const auto previous = std::make_pair(key(records[i - 1]), surface(records[i - 1]));
        const auto current = std::make_pair(key(records[i]), surface(records[i]));
        if (previous != current) {
            closed.insert(previous);
            // One texture's records of a key stand together: a group never comes back.
            EXPECT_EQ(closed.count(current), 0u) << i;
        }
    }
    // Order alone would not reveal a record that was lost or doubled, so the contents before and
    // after are compared as multisets.
    EXPECT_EQ(before, after);
    // The records hold bare pointers, so the primitives made above are deleted by hand.
    for (auto& r : records)
        delete r.primitive;
}

namespace {

// The pyramid is given bare pointers to these nodes, so a node has to stay alive and in place
// until it is removed or the pyramid is reset.
struct eNode final : SpatialPyramid::eViewObject
{
    eNode(const Box3& box, uint16_t flags) : box(box), flags(flags) {}
    const Box3& GetWorldBox() const override { return box; }
    const Box3& GetSecondBox() const override { return box; }
    uint16_t GetViewFlags() const override { return flags; }
    void SetViewFlags(uint16_t f) override { flags = f; }
    bool Refit(bool) override { return true; }
    std::string GetDebugName() const override { return "node"; }
    Box3 box;
    uint16_t flags;
};

// The box is a cube standing on height 0, so the default half size of 10 gives one 20 units high.
Box3 BoxAt(float x, float y, float half = 10)
{
    return Box3({x - half, y - half, 0}, {x + half, y + half, 2 * half});
}

} // namespace

TEST_F(Shadows, TheCasterWalkTakesShadowNodesInTheViewAndTheirBoundsInTheGroundMap)
{
    SpatialPyramid::ResetViewPyramid();
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    pyramid.Init(4, {0, 0, 0}, {4000, 4000, 100});
    // A camera over (500, 500) looking down at the map's south-west corner.
    eCamera& camera = *CurrentCamera;
    camera.SetViewportSize(800, 600);
    camera.SetFov(0.8f);
    camera.SetPitch(0.9f);
    camera.SetDistance(800);
    camera.SetPosition({500, 500, 0});
    camera.Update();
    // The nodes are held through pointers so that their addresses stay the same while the vector
    // grows. The pyramid is reset at the end of the test, before the vector frees them.
    std::vector<std::unique_ptr<eNode>> nodes;
    auto add = [&](float x, float y, uint16_t flags, float half = 10) {
        nodes.push_back(std::make_unique<eNode>(BoxAt(x, y, half), flags));
        pyramid.Insert(nodes.back().get(), nodes.back()->box.Center());
        return nodes.back().get();
    };
    // Bits 0x100 and 0x004 together make a node that counts. The next two nodes sit just as well
    // in the view but lack 0x100 or add 0x200, so their flags alone keep them out.
    eNode* seen = add(500, 520, 0x104);
    eNode* seenToo = add(520, 480, 0x104);
    add(510, 500, 0x004);            // not a shadow node
    add(490, 500, 0x304);            // excluded
    add(3500, 3500, 0x104);          // far out of the view
    // Floats near 505 are about 0.00003 apart, so adding or taking away 0.000001 changes nothing
    // and the box has no width in x or y.
    add(505, 505, 0x104, 0.000001f); // a box without size
    std::vector<SpatialPyramid::eViewObject*> casters;
    for (int mode : {2, 3}) {
        Shadow::SetMode(mode);
        casters.clear();
        Shadow::SelectCasters(casters);
        // A set is used because the order of the walk is not part of what is promised.
        std::set<SpatialPyramid::eViewObject*> got(casters.begin(), casters.end());
        EXPECT_EQ(got, (std::set<SpatialPyramid::eViewObject*>{seen, seenToo})) << mode;
        // The ground map bounds its depth by the casters' boxes.
        EXPECT_EQ(Shadow::DepthRangeBoxes().size(), mode == 2 ? 2u : 0u);
        EXPECT_FALSE(Shadow::GroundBoxesPresent());
    }

    // A camera looking almost level selects nothing.
    camera.SetPitch(0.005f);
    camera.Update();
    casters.clear();
    Shadow::SelectCasters(casters);
    EXPECT_TRUE(casters.empty());

    // With the haze on, casters end at r_shadowDistance of its far distance.
    camera.SetPitch(0.9f);
    camera.Update();
    // The box passes while the haze is off, so its refusal below is due to the haze. The eye is
    // 800 from its target and this box 20 from the same point, well past a far distance of 100.
    EXPECT_TRUE(Shadow::CasterBoxPasses(seen->box));
    Haze().SetBaseNear(10.0f);
    Haze().SetBaseFar(100.0f);
    Haze().SetEnabled(true);
    ASSERT_TRUE(Haze().IsOn());
    EXPECT_FALSE(Shadow::CasterBoxPasses(seen->box));
    Haze().Reset();
    SpatialPyramid::ResetViewPyramid();
}

TEST_F(Shadows, AVariantThatDoesNotCompileWarnsAndItsRecordsDrawNoShadow)
{
    Apply(false);
    TestSupport::LogCapture log;
    // Compiled anew, not taken from what earlier modes cached or the disk cache preloaded.
    Shader::Release();
    Shader::r_cacheGeneratedShaders.value = false;
    // The device refuses any shader whose text contains this line, which singles out the skinned
    // variants.
    device.failingShaderText = "#define SKIN";
    Shadow::ShadowServices().sceneState = [] { return 1; };
    Shadow::SetMode(3);
    // The two indices differ in the first argument alone: 1 asks for the skinned kind, 0 for the
    // static one.
    EXPECT_EQ(Shadow::GetVertexShader(Shadow::VertexShaderIndex(1, 1, 0, 0)), nullptr);
    ASSERT_NE(Shadow::GetVertexShader(Shadow::VertexShaderIndex(0, 1, 0, 0)), nullptr);
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("Can't compile shader \"/shader/shadow/sm.fx [VS] SKIN") != std::string::npos;
    EXPECT_EQ(warnings, 8); // the eight skinned variants, once each

    // A static and a skinned caster: only the static one is drawn into the map.
    eRefPtr<eVideoMesh> mesh = eRefPtr<eVideoMesh>::Adopt(new eVideoMesh());
    // Four vertices and six indices make two triangles, which matches the primitive count of 2 set
    // below.
    mesh->Create(0x152, 4, 6);
    eRefPtr<eMaterial> plain = eRefPtr<eMaterial>::Adopt(Material(0, false));
    eRefPtr<eMaterial> skinned = eRefPtr<eMaterial>::Adopt(Material(0, false));
    skinned->SetVertexType(eMaterial::VertexSkin);
    ePipeline pipeline(true);
    auto* layer = dynamic_cast<eLayerShadowCaster*>(pipeline.FindLayer(LayerShadowCaster));
    ASSERT_NE(layer, nullptr);
    for (eMaterial* material : {plain.Get(), skinned.Get()}) {
        ePrimitive primitive;
        primitive.layer = LayerEntityOpaque;
        primitive.flags = 0x100;
        primitive.textureFactor = 0xFFFFFFFF;
        primitive.SetMesh(mesh.Get());
        primitive.SetMaterial(material);
        primitive.primitiveCount = 2;
        primitive.vertexCount = 4;
        primitive.SetVertexFormat(0x152);
        Shadow::QueueCaster(pipeline, primitive);
    }
    ASSERT_EQ(layer->Records().size(), 2u);
    // Taking the calls empties the record, so the count below covers Render and nothing of the
    // set-up.
    device.TakeCalls();
    // Sorting may move the two records, so the checks after this name neither by position: the
    // draws are counted and the vertex types added up.
    layer->Render();
    int draws = 0;
    for (const std::string& call : device.TakeCalls())
        draws += call.rfind("DrawIndexedPrimitive", 0) == 0;
    EXPECT_EQ(draws, 1);
    // Each record has its own material back after the draw.
    EXPECT_EQ(layer->Records()[0].primitive->GetMaterial()->GetVertexType() +
                  layer->Records()[1].primitive->GetMaterial()->GetVertexType(),
              eMaterial::VertexSkin);
    device.failingShaderText = nullptr;
    Shader::r_cacheGeneratedShaders.value = true;
    pipeline.DestroyLayers();
}

TEST_F(Shadows, OpaqueRecordsSwitchTheAlphaTestOnceAndTheGroundMapWritesByLayer)
{
    Apply(false);
    Shadow::ShadowServices().sceneState = [] { return 1; };
    ASSERT_EQ(Shadow::GetMode(), 2);
    eRefPtr<eVideoMesh> mesh = eRefPtr<eVideoMesh>::Adopt(new eVideoMesh());
    mesh->Create(0x152, 4, 6);
    eRefPtr<eMaterial> plain = eRefPtr<eMaterial>::Adopt(Material(0, false));
    ePipeline pipeline(true);
    auto* layer = dynamic_cast<eLayerShadowCaster*>(pipeline.FindLayer(LayerShadowCaster));
    ASSERT_NE(layer, nullptr);
    // Three opaque casters: an entity, one of the alpha layer, and a ground one not wholly opaque.
    struct Caster
    {
        // The layers and alphas are chosen so that each record gets its own pair of depth and
        // colour writes, as the lists below show.
        int32_t layer;
        uint32_t alpha;
    } casters[] = {{LayerEntityOpaque, 255}, {LayerAlpha, 255}, {LayerGround, 200}};
    for (const Caster& c : casters) {
        ePrimitive primitive;
        primitive.layer = c.layer;
        primitive.flags = 0x100;
        primitive.textureFactor = c.alpha << 24;
        primitive.SetMesh(mesh.Get());
        primitive.SetMaterial(plain.Get());
        primitive.primitiveCount = 2;
        primitive.SetVertexFormat(0x152);
        Shadow::QueueCaster(pipeline, primitive);
    }
    // With sorting off the records are drawn as they were queued, which the expected lists depend
    // on.
    Shadow::r_shadowSortItems.value = false;
    device.TakeCalls();
    layer->Render();
    std::vector<std::string> alphaTests, depthWrites, colourWrites;
    // The trailing space closes the state's number, so a longer number that begins with the same
    // digits does not match. What follows the prefix is the value written.
    const std::string alphaTest = "SetRenderState " + std::to_string(Gfx::RS_ALPHATESTENABLE) + " ";
    const std::string zWrite = "SetRenderState " + std::to_string(Gfx::RS_ZWRITEENABLE) + " ";
    const std::string colourWrite = "SetRenderState " + std::to_string(Gfx::RS_COLORWRITEENABLE) + " ";
    for (const std::string& call : device.TakeCalls()) {
        if (call.rfind(alphaTest, 0) == 0)
            alphaTests.push_back(call.substr(alphaTest.size()));
        if (call.rfind(zWrite, 0) == 0)
            depthWrites.push_back(call.substr(zWrite.size()));
        if (call.rfind(colourWrite, 0) == 0)
            colourWrites.push_back(call.substr(colourWrite.size()));
    }
    // On at Begin, off once for the first opaque record, then left alone.
    EXPECT_EQ(alphaTests, (std::vector<std::string>{"1", "0"}));
    // Begin, then per record: the entity writes depth, the alpha layer and
    // the faint ground do not.
    EXPECT_EQ(depthWrites, (std::vector<std::string>{"1", "1", "0", "0"}));
    // Begin, then colour for the entity and the alpha layer, depth only for the ground; back to all at the end.
    EXPECT_EQ(colourWrites, (std::vector<std::string>{"15", "15", "15", "0", "15"}));
    pipeline.DestroyLayers();

    // Unbinding the map leaves stage 3 reading coordinate set 3, untransformed.
    device.TakeCalls();
    // Emptying the calls beforehand means that the setting looked for must come from the unbinding
    // itself.
    Shadow::UnbindShadowMap();
    const std::vector<std::string> unbind = device.TakeCalls();
    EXPECT_NE(std::find(unbind.begin(), unbind.end(),
                        "SetTextureStageState 3 " + std::to_string(Gfx::TSS_TEXCOORDINDEX) + " 3"),
              unbind.end());
}

TEST_F(Shadows, TheMaximumCasterHeightOnlyRises)
{
    SpatialPyramid::ResetViewPyramid();
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    // The second pass offers a lower top than the first. A height that was simply replaced would
    // end at 40 instead of 80.
    for (float top : {80.0f, 40.0f}) {
        pyramid.Init(3, {0, 0, 0}, {1000, 1000, 100});
        // The node lives on the stack for one pass, so it is taken out of the pyramid again before
        // the pass ends. Remove is given the same centre as Insert.
        eNode node(Box3({10, 10, 0}, {20, 20, top}), 0x104);
        pyramid.Insert(&node, node.box.Center());
        Shadow::UpdateMaxCasterHeight();
        pyramid.Remove(&node, node.box.Center());
        // The pyramid is taken down so that the next pass starts from an empty one, with no trace
        // of the 80 except in the shadows' own maximum.
        pyramid.Destroy();
    }
    EXPECT_FLOAT_EQ(Shadow::GetMaxCasterHeight(), 80.0f);
    SpatialPyramid::ResetViewPyramid();
}
