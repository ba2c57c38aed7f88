// Layers drawing their queues on the recording device: material passes by
// key, the states of each layer, the orders of the sorted layers, and what
// happens on submission.
#include "PipelineTestSupport.h"
#include "TestSupport.h"

#include "render/ePrimitivePool.h"
#include "render/eSurface.h"

#include <bit>
#include <map>

using namespace Render;
using PipelineTest::eNotingMaterial;
using PipelineTest::Lines;

namespace {

// Gives a test a fresh pipeline over the recording device. Tests queue primitives with Submit,
// render a layer and then compare either the notes written by the materials or the calls the
// device recorded. The two vectors own the materials and surfaces, so the raw pointers handed out
// stay valid while the test body runs.
class Layers : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        RecordingPipeline::SetUp();
        pipeline = std::make_unique<ePipeline>(false);
    }
    // Order matters: queued primitives hold references to materials, so the pipeline goes before
    // the materials, and the base fixture it was built on goes last.
    void TearDown() override
    {
        pipeline.reset();
        materials.clear();
        RecordingPipeline::TearDown();
    }

    eMaterial* Material(const std::string& name, uint32_t flags = eMaterial::kDefaultFlags)
    {
        // Adopt takes over the reference that new created, so the fixture holds exactly one; the
        // reference count check further down relies on this.
        materials.push_back(eRefPtr<eMaterial>::Adopt(new eNotingMaterial(name, notes, flags)));
        return materials.back().Get();
    }
    // Queues a primitive through the pipeline, as submitters do.
    ePrimitive* Submit(int32_t layer, eMaterial* material, uint16_t stateKey = 0x100, uint16_t depthKey = 65535)
    {
        ePrimitive* primitive = Primitive(layer, material, stateKey, depthKey);
        primitive->Submit(*pipeline);
        // The pointer is good only while the primitive is queued. Tests may still change its
        // fields before rendering, but must not touch it when the layer is missing, because the
        // operation has then been dropped.
        return primitive;
    }
    // Draws one layer and returns the names of the materials applied, in order.
    Lines DrawOrder(int32_t id)
    {
        notes.clear();
        pipeline->FindLayer(id)->Render();
        Lines order;
        // The suffix " apply 0" is 8 characters long, so "rock2 apply 0" yields "rock2". Begin,
        // after and end notes are skipped, and the size test keeps the subtraction from wrapping
        // on shorter notes.
        for (const std::string& note : notes)
            if (note.size() > 8 && note.compare(note.size() - 8, 8, " apply 0") == 0)
                order.push_back(note.substr(0, note.size() - 8));
        // Rendering does not empty the queue, so without this the next DrawOrder in the same test
        // would list these materials again.
        pipeline->ClearLayers();
        return order;
    }
    // The states a layer set before its first operation.
    std::map<uint32_t, uint32_t> ViewStates(int32_t id)
    {
        eMaterial* material = Material("probe");
        Submit(id, material);
        // Throws away what was recorded earlier, so the scan below sees this layer's rendering
        // alone. The calls made by the rendering stay recorded afterwards, and callers may inspect
        // them with Calls.
        device.TakeCalls();
        pipeline->FindLayer(id)->Render();
        pipeline->ClearLayers();
        std::map<uint32_t, uint32_t> states;
        bool scene = false;
        for (const std::string& line : device.calls) {
            if (line == "BeginScene")
                scene = true;
            // Calls before BeginScene do not count as the layer's states; rfind at position 0 is a
            // starts-with test.
            if (!scene || line.rfind("SetRenderState ", 0) != 0)
                continue;
            uint32_t state = 0, value = 0;
            std::sscanf(line.c_str(), "SetRenderState %u %u", &state, &value);
            // Preparing an operation sets the cull mode, so its first appearance marks the end of
            // the layer's own states. The cull mode itself therefore never gets into the map.
            if (state == Gfx::RS_CULLMODE)
                break; // the first operation's preparation
            // A state set twice keeps its later value, the one in force when the first operation
            // starts.
            states[state] = value;
        }
        return states;
    }
    eSurface* Texture()
    {
        surfaces.push_back(eRefPtr<eSurface>::Adopt(new eSurface({2, 2}, eSurface::KindManaged, 2)));
        return surfaces.back().Get();
    }

    std::unique_ptr<ePipeline> pipeline;
    std::vector<eRefPtr<eMaterial>> materials;
    std::vector<eRefPtr<eSurface>> surfaces;
    Lines notes;
};

// Stands for a state the layer did not set at all, which has to be told apart from one set to 0.
constexpr uint32_t kUnset = 0xFFFFFFFF;
uint32_t State(const std::map<uint32_t, uint32_t>& states, uint32_t state)
{
    const auto found = states.find(state);
    return found == states.end() ? kUnset : found->second;
}

} // namespace

TEST_F(Layers, PassesSwitchOnTheStateKeyAndTheMaterialFlagsNotOnTheMaterial)
{
    eMaterial* a = Material("a");
    eMaterial* b = Material("b");
    // Replaces the blend mode bits with 3 << 7 = 0x180 and leaves the other default flags alone,
    // so this material differs from the others in its flags.
    eMaterial* blended = Material("c", (eMaterial::kDefaultFlags & ~eMaterial::BlendModeMask) | 3u << 7);
    Submit(LayerAlphaSort, a, 0x100);
    Submit(LayerAlphaSort, b, 0x100);
    Submit(LayerAlphaSort, b, 0x101);
    Submit(LayerAlphaSort, blended, 0x101);
    Submit(LayerAlphaSort, a, 0x100);
    pipeline->FindLayer(LayerAlphaSort)->Render();
    // The keys appear in decimal: 0x100 is 256 and 0x101 is 257. Materials a and b share the first
    // pass, which a both begins and ends although b drew last. The second b opens a pass because
    // the key changed, c opens one because its flags differ under the same key, and the last a
    // starts 256 again, since this layer does not regroup its queue.
    const Lines expected = {"a begin 256", "a apply 0", "a after 0", "b apply 0", "b after 0",
                            "a end 256",   "b begin 257", "b apply 0", "b after 0", "b end 257",
                            "c begin 257", "c apply 0", "c after 0", "c end 257", "a begin 256",
                            "a apply 0",   "a after 0", "a end 256"};
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(pipeline->FindLayer(LayerAlphaSort)->CurrentMaterial(), nullptr);
    // Rendering leaves the queue full; only clearing empties it.
    EXPECT_EQ(pipeline->FindLayer(LayerAlphaSort)->Queue().size(), 5u);
}

TEST_F(Layers, EachOrdinaryWorldLayerSetsItsRowOfStates)
{
    constexpr uint32_t u = kUnset; // left as the previous layer set it
    struct Row
    {
        int32_t id;
        uint32_t zEnable, zWrite, zFunc, colourWrite, stencil;
        float bias; // negative: inherited
    } rows[] = {
        {0, 0, 0, u, 15, 0, 0.0f},   {1, 1, 1, 4, 15, 0, 0.0f},   {2, 1, 1, 4, 15, 0, 0.2f},
        {3, 1, 1, 4, 15, 0, 0.0f},   {4, 1, 1, 4, 15, 0, 0.0f},   {5, 1, 0, 4, 15, 0, 1.0f},
        {6, 1, 0, 4, 15, 0, 1.0f},   {7, 1, 0, 4, 15, 0, 1.0f},   {8, 1, 0, 4, 15, 0, 1.0f},
        {10, 1, 1, 4, 0, u, 1.0f},   {11, 1, 0, 4, 15, 0, 0.0f},  {12, 1, 0, 4, 15, 0, 1.0f},
        {13, 1, 0, 4, 15, 0, 0.0f},  {14, 1, 1, 4, 15, 0, 0.0f},  {16, 0, 0, u, 15, 0, -1.0f},
        {18, 0, 0, u, 15, 0, -1.0f},
    };
    for (const Row& row : rows) {
        // No row expects 0.7, so finding it afterwards proves that the layer left the bias alone,
        // as rows 16 and 18 must. It is set again for each row because the previous layer may have
        // changed it.
        PerspectiveCamera.SetProjectionBias(0.7f);
        const std::map<uint32_t, uint32_t> states = ViewStates(row.id);
        EXPECT_EQ(State(states, Gfx::RS_ZENABLE), row.zEnable) << row.id;
        EXPECT_EQ(State(states, Gfx::RS_ZWRITEENABLE), row.zWrite) << row.id;
        EXPECT_EQ(State(states, Gfx::RS_ZFUNC), row.zFunc) << row.id;
        EXPECT_EQ(State(states, Gfx::RS_COLORWRITEENABLE), row.colourWrite) << row.id;
        EXPECT_EQ(State(states, Gfx::RS_STENCILENABLE), row.stencil) << row.id;
        EXPECT_EQ(State(states, Gfx::RS_FILLMODE), uint32_t(Gfx::FILL_SOLID)) << row.id;
        EXPECT_FLOAT_EQ(PerspectiveCamera.GetProjectionBias(), row.bias < 0 ? 0.7f : row.bias) << row.id;
    }
    // With the z-pass layer laying down depth the opaque layers write none.
    r_useZPassLayer.value = true;
    EXPECT_EQ(State(ViewStates(LayerEntityOpaque), Gfx::RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(State(ViewStates(LayerEntityOpaqueBiased), Gfx::RS_ZWRITEENABLE), 0u);
    // The ground layer keeps writing depth even then.
    EXPECT_EQ(State(ViewStates(LayerGround), Gfx::RS_ZWRITEENABLE), 1u);
}

TEST_F(Layers, WireframeIsForWorldLayersOnly)
{
    // Mode 1 turns the entity and debug layers to wireframe but spares the dialog and info layers.
    // Mode 2 must leave the opaque entities solid, so testing the setting for non-zero would be
    // wrong.
    struct Case
    {
        int mode;
        int32_t id;
        uint32_t fill;
    } cases[] = {{1, LayerEntityOpaque, Gfx::FILL_WIREFRAME}, {1, LayerDebug, Gfx::FILL_WIREFRAME},
                 {1, LayerDialog, Gfx::FILL_SOLID},            {1, LayerInfo, Gfx::FILL_SOLID},
                 {2, LayerEntityOpaque, Gfx::FILL_SOLID},      {0, LayerWater, Gfx::FILL_SOLID}};
    for (const Case& c : cases) {
        r_wireframe.value = c.mode;
        EXPECT_EQ(State(ViewStates(c.id), Gfx::RS_FILLMODE), c.fill) << c.mode << " " << c.id;
    }
}

TEST_F(Layers, ScreenLayersDrawFlatWithTheParallelCamera)
{
    ParallelCamera.SetViewportSize(800, 600);
    const std::map<uint32_t, uint32_t> states = ViewStates(LayerDialog);
    EXPECT_EQ(State(states, Gfx::RS_ZENABLE), 0u);
    EXPECT_EQ(State(states, Gfx::RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(State(states, Gfx::RS_COLORWRITEENABLE), 15u);
    EXPECT_EQ(State(states, Gfx::RS_STENCILENABLE), 0u);
    EXPECT_EQ(State(states, Gfx::RS_MULTISAMPLEANTIALIAS), 0u);
    EXPECT_EQ(State(states, Gfx::RS_FOGENABLE), 0u);
    // Registers 9 to 12: the transposed view-projection of the parallel camera.
    const float* vp = ParallelCamera.GetViewProjection().m;
    std::string rows;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            char text[32];
            // Index c * 4 + r walks down a column, which does the transposing: the first register
            // gets elements 0, 4, 8 and 12. The %g format has to match the recorder's, as the
            // comparison is on text.
            std::snprintf(text, sizeof text, "%s%g", rows.empty() ? "" : ",", vp[c * 4 + r]);
            rows += text;
        }
    // ViewStates left its calls recorded, so they can still be searched here. Comparing with a
    // one-line list also demands that the four registers are uploaded in a single call, once.
    EXPECT_EQ(Calls("SetVertexShaderConstantF 9 "), Lines{"SetVertexShaderConstantF 9 4 " + rows});
    // Finishing turns multisampling back on.
    EXPECT_EQ(Calls("SetRenderState 161").back(), "SetRenderState 161 1");
}

TEST_F(Layers, PreparationSetsCullingLightingAndTheTextureFactor)
{
    eMaterial* m = Material("m");
    struct Case
    {
        uint16_t flags;
        uint32_t cull;
        bool factor;
    } cases[] = {{0, 1, false}, {0x1, 3, false}, {0x2, 2, false}, {0x3, 3, false}, {0x10, 1, true}};
    for (const Case& c : cases) {
        ePrimitive* p = Submit(LayerWater, m);
        // Set after submission on purpose or not, the flags still count, because preparation reads
        // them when the layer renders.
        p->flags = c.flags;
        p->textureFactor = 0x80402010u;
        device.TakeCalls();
        pipeline->FindLayer(LayerWater)->Render();
        pipeline->ClearLayers();
        // The numbers are Direct3D render states: 22 is the cull mode, 137 lighting and 60 the
        // texture factor. The factor must be sent only when its flag is set, even though the
        // primitive carries a value in all cases.
        EXPECT_EQ(Calls("SetRenderState 22 "), Lines{"SetRenderState 22 " + std::to_string(c.cull)}) << c.flags;
        EXPECT_EQ(Calls("SetRenderState 137 "), Lines{"SetRenderState 137 0"});
        EXPECT_EQ(Calls("SetRenderState 60 ").size(), c.factor ? 1u : 0u) << c.flags;
        if (c.factor) {
            EXPECT_EQ(Calls("SetRenderState 60 ")[0], "SetRenderState 60 " + std::to_string(0x80402010u));
        }
    }
}

TEST_F(Layers, MaterialSortsGroupByPassKeyThenTextureAndKeepSubmissionOrder)
{
    eSurface* grass = Texture();
    eSurface* rock = Texture();
    auto textured = [&](const std::string& name, eSurface* surface) {
        eMaterial* m = Material(name);
        m->SetDiffuseSurface(surface);
        return m;
    };
    // Layer 4: key first, then texture in the order the textures first appear
    // in the queue (rock, then grass), then submission.
    Submit(LayerEntityAlphaTest, textured("rock1", rock), 0x101);
    Submit(LayerEntityAlphaTest, textured("grass1", grass), 0x100);
    Submit(LayerEntityAlphaTest, textured("rock2", rock), 0x100);
    Submit(LayerEntityAlphaTest, textured("grass2", grass), 0x100);
    Submit(LayerEntityAlphaTest, textured("rock3", rock), 0x100);
    Submit(LayerEntityAlphaTest, Material("plain"), 0x100);
    // The first primitive, rock1, ranks rock ahead of grass, yet its own key 0x101 sends it behind
    // everything with key 0x100. The untextured material, queued last, follows both textures of
    // its key.
    EXPECT_EQ(DrawOrder(LayerEntityAlphaTest), (Lines{"rock2", "rock3", "grass1", "grass2", "plain", "rock1"}));

    // Layer 1 orders each texture's primitives nearest first.
    Submit(LayerEntityOpaque, textured("far", grass), 0x100, 900);
    Submit(LayerEntityOpaque, textured("rock", rock), 0x100, 10);
    Submit(LayerEntityOpaque, textured("near", grass), 0x100, 100);
    Submit(LayerEntityOpaque, textured("middle", grass), 0x100, 500);
    // Depth orders only within a texture: rock is nearest of all at 10 but still comes last,
    // because grass entered the queue first.
    EXPECT_EQ(DrawOrder(LayerEntityOpaque), (Lines{"near", "middle", "far", "rock"}));
    // r_alwaysSortByMaterial drops the depth from the key.
    r_alwaysSortByMaterial.value = true;
    Submit(LayerEntityOpaque, textured("far", grass), 0x100, 900);
    Submit(LayerEntityOpaque, textured("rock", rock), 0x100, 10);
    Submit(LayerEntityOpaque, textured("near", grass), 0x100, 100);
    // Without depth in the key, far at 900 stays ahead of near at 100, just as they were
    // submitted.
    EXPECT_EQ(DrawOrder(LayerEntityOpaque), (Lines{"far", "near", "rock"}));
}

TEST_F(Layers, WithoutEntitySortingTheSortedLayersKeepSubmissionOrder)
{
    r_sortEntity.value = false;
    for (int32_t id : {1, 4, 5, 6, 8, 10, 16}) {
        // Keys and depths are chosen so that any sort would show: by key the order would be c, a,
        // b, nearest first b, c, a, and farthest first a, c, b. Only submission order gives b, a,
        // c.
        Submit(id, Material("b"), 0x102, 10);
        Submit(id, Material("a"), 0x101, 900);
        Submit(id, Material("c"), 0x100, 500);
        EXPECT_EQ(DrawOrder(id), (Lines{"b", "a", "c"})) << id;
    }
    r_sortEntity.value = true;
    r_useZPassLayer.value = true; // the opaque layers then skip their sort
    Submit(LayerEntityOpaque, Material("b"), 0x102);
    Submit(LayerEntityOpaque, Material("a"), 0x101);
    EXPECT_EQ(DrawOrder(LayerEntityOpaque), (Lines{"b", "a"}));
    Submit(LayerGroundStatic, Material("b"), 0x102);
    Submit(LayerGroundStatic, Material("a"), 0x101);
    // The static ground still sorts by key with the z-pass layer on, so the setting must not
    // switch off sorting everywhere.
    EXPECT_EQ(DrawOrder(LayerGroundStatic), (Lines{"a", "b"}));
}

TEST_F(Layers, TheAlphaLayerDrawsFarthestFirstAndKeepsTiesInOrder)
{
    Submit(LayerAlpha, Material("100"), 0x100, 100);
    Submit(LayerAlpha, Material("900"), 0x100, 900);
    Submit(LayerAlpha, Material("500"), 0x100, 500);
    Submit(LayerAlpha, Material("500b"), 0x100, 500);
    Submit(LayerAlpha, Material("100b"), 0x100, 100);
    // The names are the depth keys. Equal keys have to keep their submission order, so the sort
    // must be stable.
    EXPECT_EQ(DrawOrder(LayerAlpha), (Lines{"900", "500", "500b", "100", "100b"}));
}

TEST_F(Layers, TheZWriteAlphaLayerDrawsNearestToTheNearPlaneFirst)
{
    PerspectiveCamera.SetFov(1.0f);
    // Looking from the origin along +y makes the distance to the near plane grow with y, so the y
    // values below can be read as distances.
    PerspectiveCamera.LookAt({0, 0, 0}, {0, 100, 0}, 0, true);
    auto at = [&](const std::string& name, float y) {
        ePrimitive* p = Submit(LayerAlphaZWrite, Material(name));
        // The position is filled in after submission, so the layer has to work out the distance
        // when it renders, not when the primitive is queued.
        p->world.T = {0, y, 0};
    };
    at("40", 40);
    at("300", 300);
    at("20", 20);
    at("40.5", 40.5f); // less than one unit from "40": a tie, kept in order
    at("39.8", 39.8f);
    // 40, 40.5 and 39.8 lie within 0.7 of each other, so any pair of them is a tie and 39.8 stays
    // last of the three although it is nearest. Rounding down to whole units would fail here, as
    // it would put 39.8 in front.
    EXPECT_EQ(DrawOrder(LayerAlphaZWrite), (Lines{"20", "40", "40.5", "39.8", "300"}));
}

TEST_F(Layers, LayersThatKeepTheBiasDrawWithTheAlphaLayersBias)
{
    PerspectiveCamera.SetProjectionBias(0.0f);
    for (int32_t id : {LayerAlpha, LayerHighlight, LayerHalo, LayerDebug})
        Submit(id, Material("m"));
    device.TakeCalls();
    pipeline->RenderLayers(true);
    const Lines projections = Calls("SetTransform 3 ");
    // Four layers with one primitive apiece give four projection uploads. Comparing them with the
    // first shows that the bias did not change between layers.
    ASSERT_EQ(projections.size(), 4u);
    for (const std::string& projection : projections)
        EXPECT_EQ(projection, projections[0]);
    // The bias began at 0, so the 1 was set during rendering and must still be in place at the
    // end.
    EXPECT_FLOAT_EQ(PerspectiveCamera.GetProjectionBias(), 1.0f);
}

TEST_F(Layers, TheBackgroundIsNeverFoggedAndTheGroundBiasesItsMipLevels)
{
    Haze().SetEnabled(true);
    Haze().SetBaseFar(3000);
    Haze().SetBaseNear(100);
    // With the haze off the fog calls expected below would not be made, so the test stops here
    // instead of failing confusingly later.
    ASSERT_TRUE(Haze().IsOn());
    Submit(LayerBackground, Material("m"));
    Submit(LayerBackground, Material("m"));
    device.TakeCalls();
    pipeline->FindLayer(LayerBackground)->Render();
    // Each primitive: the haze switches fog on, the background off again.
    EXPECT_EQ(Calls("SetRenderState 28 "), (Lines{"SetRenderState 28 1", "SetRenderState 28 0",
                                                   "SetRenderState 28 1", "SetRenderState 28 0"}));

    r_groundMIPBias.value = 0.5f;
    Submit(LayerGround, Material("m"));
    // Drops the background layer's calls, which would otherwise mix with the ground's sampler
    // states.
    device.TakeCalls();
    pipeline->FindLayer(LayerGround)->Render();
    // Sampler state 8 is the mip level bias, a float passed as its raw bits: 0.5f is 0x3F000000,
    // recorded as 1056964608. Samplers 0 and 1 get the bias and are then put back to 0, while
    // sampler 2 only ever receives 0.
    const std::string half = std::to_string(std::bit_cast<uint32_t>(0.5f));
    EXPECT_EQ(Calls("SetSamplerState 0 8 "), (Lines{"SetSamplerState 0 8 " + half, "SetSamplerState 0 8 0"}));
    EXPECT_EQ(Calls("SetSamplerState 1 8 "), (Lines{"SetSamplerState 1 8 " + half, "SetSamplerState 1 8 0"}));
    EXPECT_EQ(Calls("SetSamplerState 2 8 "), (Lines{"SetSamplerState 2 8 0"}));
}

TEST_F(Layers, SubmissionFollowsTheLayerIdAndDropsUnknownOnes)
{
    eMaterial* m = Material("m");
    ePrimitive* tested = Submit(LayerEntityAlphaTest, m);
    EXPECT_EQ(tested->layer, LayerEntityAlphaTest);
    // The setting acts at submission: the primitive queued before it stays in the alpha-test
    // layer, the next one is moved to the opaque layer and has its layer field rewritten. Other
    // layers are not redirected.
    r_noAlphaTest.value = true;
    ePrimitive* untested = Submit(LayerEntityAlphaTest, m);
    ePrimitive* other = Submit(LayerAlpha, m);
    EXPECT_EQ(untested->layer, LayerEntityOpaque);
    EXPECT_EQ(other->layer, LayerAlpha);
    EXPECT_EQ(pipeline->FindLayer(LayerEntityOpaque)->Queue(), std::vector<eOperation*>{untested});
    EXPECT_EQ(pipeline->FindLayer(LayerEntityAlphaTest)->Queue(), std::vector<eOperation*>{tested});

    // A pipeline that is not full has no fog-of-war layer, and nothing has layer 21.
    TestSupport::LogCapture log;
    // Taken before the three submissions that get dropped; an equal count afterwards shows that
    // their primitives went back to the pool.
    const size_t live = ePrimitivePool::Global().LiveCount();
    Submit(LayerFogOfWar, m);
    Submit(LayerFogOfWar, m);
    Submit(21, m);
    EXPECT_EQ(ePrimitivePool::Global().LiveCount(), live);
    size_t warnings = 0;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        warnings += line.text.find("no layer 17") != std::string::npos;
    // Two operations were dropped for layer 17 but only one warning is allowed, so a missing layer
    // does not flood the log.
    EXPECT_EQ(warnings, 1u);
    EXPECT_TRUE(log.Contains("Render: the pipeline has no layer 21; its operations are dropped", 2));
    EXPECT_EQ(m->GetRefCount(), 4); // the test's and the three queued primitives'
}

TEST_F(Layers, AClearRectFillsThePipelinesTarget)
{
    eRefPtr<eSurface> target = eRefPtr<eSurface>::Adopt(new eSurface({64, 32}, eSurface::KindRenderTarget, 2));
    pipeline->SetTarget(target.Get(), nullptr);
    eClearRect* clear = new eClearRect();
    clear->layer = LayerDialog;
    clear->left = 2;
    clear->top = 3;
    clear->right = 10;
    clear->bottom = 7;
    clear->colour = 0xFF00FF00u;
    clear->Submit(*pipeline);
    device.TakeCalls();
    // Unlike rendering a single layer, this call leaves the queue empty, which the last check
    // relies on.
    pipeline->RenderLayers(true);
    // The rectangle is recorded as left, top, right, bottom, and the fill must go to the surface
    // given to SetTarget.
    EXPECT_EQ(Calls("ColorFill"),
              Lines{"ColorFill " + device.Label(target->GetDXSurface()) + " 2,3,10,7 0xFF00FF00"});
    EXPECT_FALSE(pipeline->FindLayer(LayerDialog)->HasWork());
}
