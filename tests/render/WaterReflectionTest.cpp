// The water reflection: which primitives are copied into it and how, the
// frame's preparation and the layer's order, and on the real headless
// device a water plane showing the box above it mirrored (and nothing of
// what lies under the water).
#include "GLFrameFixture.h"
#include "VisibleNode.h"

#include "geometry/spatial/eViewPyramid.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "render/eFrameServices.h"
#include "render/eMaterialServices.h"
#include "render/ePrimitiveCopies.h"
#include "render/eRenderOptions.h"
#include "render/eTarget.h"
#include "render/eWaterMaterial.h"
#include "render/eWaterReflection.h"

#include <cstring>

using namespace Render;

namespace {

using eNode = RenderTest::eVisibleNode;

// Runs the water reflection against a small scene given through service callbacks: a water level
// of 0, one flat surface and a world node. The recording tests call the preparation, the copying,
// the target's creation and the layer one at a time and check queues, device calls and memory. The
// GL test goes through them in the order a frame needs, preparing, queueing copies, submitting the
// water and drawing, and then reads pixels. Mode and services are global, so both fixtures put
// them back after each test.
eNode g_world;
// Read by the surface callback at each call, so a test can switch the water off after the scene is
// installed.
bool g_hasWater = true;

void InstallScene()
{
    // The global outlives the fixtures, and an earlier test may have left it false.
    g_hasWater = true;
    // With the level at 0 mirroring only turns the sign of z: a point at height 20 goes to -20.
    // The expectations on the eye and the pixels rest on this.
    WaterReflectionServices().waterLevel = [](float& level) {
        level = 0.0f;
        return true;
    };
    WaterReflectionServices().waterSurfaces = [](SpatialPyramid::eViewObject&, std::vector<eWaterSurface>& out) {
        if (g_hasWater)
            out.push_back({Box3({-200, -200, 0}, {200, 200, 0}), Matrix34::Identity});
    };
    WaterReflectionServices().worldSkeleton = [] { return static_cast<SpatialPyramid::eViewObject*>(&g_world); };
}

class WaterReflection : public PipelineTest::RecordingPipeline
{
protected:
    void TearDown() override
    {
        ResetWaterReflection();
        SetWaterReflection(0);
        PipelineTest::RecordingPipeline::TearDown();
    }
};

} // namespace

TEST_F(WaterReflection, PrepareAsksForWaterOnlyInModeTwoAndAppendsTheWorld)
{
    InstallScene();
    eNode node;
    // Only the last row has both mode 2 and water. The rows for modes 0 and 1 show that water
    // alone is not enough, the third that the mode alone is not.
    struct Case
    {
        int mode;
        bool water;
        bool reflected;
    } cases[] = {{0, true, false}, {1, true, false}, {2, false, false}, {2, true, true}};
    for (const Case& c : cases) {
        SetWaterReflection(c.mode);
        g_hasWater = c.water;
        // Made anew for each case, because Prepare appends to the list it is given.
        std::vector<SpatialPyramid::eViewObject*> visible = {&node};
        EXPECT_EQ(e_LAYER_WATER_REFLECTION::Prepare(visible), c.reflected) << c.mode << c.water;
        EXPECT_EQ(IsReflectionOn(), c.reflected);
        // The world's skeleton always joins a reflected frame, even when the query found nothing.
        EXPECT_EQ(visible.size(), c.reflected ? 2u : 1u);
        if (c.reflected) {
            EXPECT_EQ(visible.back(), &g_world);
            EXPECT_FLOAT_EQ(GetWaterPlane()[3], 0.0f);
            // The mirrored eye lies as far below the water as the eye is above it.
            EXPECT_FLOAT_EQ(GetReflectionCamera().GetEye().z, -CurrentCamera->GetEye().z);
        }
    }
}

TEST_F(WaterReflection, CopiesKeepTheirLayerWithTheCullingSwappedAndLeaveTheWaterOut)
{
    ePipeline pipeline(true);
    eLayer* reflection = pipeline.FindLayer(LayerWaterReflection);
    ASSERT_NE(reflection, nullptr);
    // Mirroring reverses the winding of triangles, so bits 0x1 and 0x2 change places in the copy;
    // with both set, 0x2 alone is left. Other bits pass through, as 0x20 does.
    struct Case
    {
        int mode;
        bool on;
        int32_t layer;
        uint16_t flags;
        bool copied;
        uint16_t copyFlags;
    } cases[] = {
        {2, true, 1, 0x1, true, 0x2},    {2, true, 4, 0x2, true, 0x1},   {2, true, 0, 0x3, true, 0x2},
        {2, true, 16, 0x20, true, 0x20}, {2, true, 10, 0, false, 0},     {2, true, 11, 0, false, 0},
        {2, true, 17, 0, false, 0},      {2, true, 19, 0, false, 0},     {1, true, 1, 0, false, 0},
        {2, false, 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        // Both switches are needed. The last two rows use layer 1, which the first row copies,
        // once with mode 1 and once with the state off, and neither queues anything.
        SetWaterReflection(c.mode);
        CollectState().waterReflection = c.on;
        // Lives only for this pass of the loop, so the queue must hold a copy and not this
        // object's address.
        ePrimitive source;
        source.layer = c.layer;
        source.flags = c.flags;
        QueueReflectedCopy(pipeline, source);
        ASSERT_EQ(reflection->Queue().size(), c.copied ? 1u : 0u) << c.layer;
        if (c.copied) {
            const auto* copy = static_cast<const ePrimitive*>(reflection->Queue()[0]);
            EXPECT_EQ(copy->layer, c.layer);
            EXPECT_EQ(copy->flags, c.copyFlags) << c.layer;
        }
        // Empties the queue, so that the next case counts only its own copy.
        reflection->Clear();
    }
    pipeline.DestroyLayers();
}

// The screen's reset lets the reflection target go and makes it anew; the
// target it lets go is kept alive here, so whatever works on it afterwards
// shows.
eTarget* g_letGo = nullptr;
// A bare address without a reference, used for comparison only and never followed.
eSurface* g_letGoDepth = nullptr;
void ResetReflectionLikeTheScreen(bool release)
{
    if (!release) {
        CreateReflectionTarget();
        return;
    }
    // The extra reference keeps the object valid after the release below. Only the first target
    // let go is held; a second would overwrite the pointer and lose the reference.
    if (eTarget* target = GetReflectionTarget(); target && !g_letGo) {
        target->AddRef();
        g_letGo = target;
        g_letGoDepth = target->GetDepth();
    }
    ReleaseReflectionTarget();
}

TEST_F(WaterReflection, AResetWhileTheTargetIsMadeLeavesOneWholeTarget)
{
    SetWaterReflection(2);
    UseResetCallback(&ResetReflectionLikeTheScreen);
    const uint64_t before = device.VideoMemoryUsed();
    // Makes one creation fail for lack of video memory, so that a reset can come while
    // CreateReflectionTarget is at work. The callback calls the same function, which is then
    // entered a second time before the first call is done.
    device.InjectCreateFailures(1, Gfx::ERR_OUTOFVIDEOMEMORY);
    CreateReflectionTarget();
    // Shows that the failure was really met; otherwise the test would pass without having tried
    // anything.
    EXPECT_EQ(device.InjectedFailuresLeft(), 0u);
    if (g_letGo) {
        EXPECT_EQ(g_letGo->GetDepth(), g_letGoDepth) << "the target the reset let go was worked on";
        // Given back before the memory is compared, or the target held here would count as left
        // over.
        g_letGo->Release();
        g_letGo = nullptr;
    }
    eTarget* target = GetReflectionTarget();
    ASSERT_NE(target, nullptr);
    // One reference means a single owner, so the release below really frees the target.
    EXPECT_EQ(target->GetRefCount(), 1);
    EXPECT_NE(target->GetSurface(), nullptr);
    EXPECT_NE(target->GetDepth(), nullptr);
    ReleaseReflectionTarget();
    EXPECT_EQ(device.VideoMemoryUsed(), before) << "nothing made on the way is left";
    UseResetCallback(nullptr);
}

TEST_F(WaterReflection, TheLayerDrawsInLayerOrderBiasingFromLayerFiveAndWritingDepthUpToEleven)
{
    SetWaterReflection(2);
    CreateReflectionTarget();
    ASSERT_NE(GetReflectionTarget(), nullptr);
    EXPECT_TRUE(GetReflectionCamera().HasFixedAspect());
    ePipeline pipeline(true);
    eLayer* layer = pipeline.FindLayer(LayerWaterReflection);
    std::vector<int32_t> order;
    // Notes its layer in place of drawing. Inside Execute the name layer means the primitive's own
    // member, not the local pointer of the test.
    struct eNoting : ePrimitive
    {
        std::vector<int32_t>* order;
        void Execute(ePipeline&) override { order->push_back(layer); }
    };
    // Added out of order, so the noted 1, 5, 12 shows that the layer sorts and does not follow the
    // order of adding.
    for (int32_t id : {12, 1, 5}) {
        auto* primitive = new eNoting();
        primitive->order = &order;
        primitive->layer = id;
        layer->Add(primitive);
    }
    CollectState().waterReflection = true;
    EXPECT_TRUE(layer->HasWork());
    device.TakeCalls();
    layer->Render();
    const PipelineTest::Lines calls = device.TakeCalls();
    EXPECT_EQ(order, (std::vector<int32_t>{1, 5, 12}));
    EXPECT_FALSE(IsReflectionOn()) << "the layer's finish ends the reflection";
    // Z-writes on, on, off; the clip plane on while the layer draws.
    std::vector<std::string> writes;
    for (const std::string& line : calls)
        if (line.rfind("SetRenderState 14 ", 0) == 0)
            writes.push_back(line);
    // Other writes of this state may come before the primitives, so only the last three are
    // compared, one for each of layers 1, 5 and 12. The check keeps end() - 3 inside the vector.
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ((std::vector<std::string>(writes.end() - 3, writes.end())),
              (std::vector<std::string>{"SetRenderState 14 1", "SetRenderState 14 1", "SetRenderState 14 0"}));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderState 152 1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRenderState 152 0"), calls.end());
    EXPECT_FLOAT_EQ(GetReflectionCamera().GetProjectionBias(), 1.0f);
    layer->Clear();
    pipeline.DestroyLayers();
    ReleaseReflectionTarget();
}

namespace {
constexpr int kSide = 32;

// Lies in memory as format 0x152 does, with the normal at 12, the colour at 24, the texture set at
// 28 and 36 bytes in all. Arrays of it are copied into vertex buffers whole, so the order of the
// members must stay.
struct eVertex152
{
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

class WaterReflectionGL : public RenderTest::eGLFrameTest
{
protected:
    WaterReflectionGL() : eGLFrameTest(kSide) {}
    void SetUp() override
    {
        eGLFrameTest::SetUp();
        fixtures = std::make_unique<RenderTest::eFixtureFolder>("watertest");
        SetMaterialOptions(true, true, true, true);
        SetWaterReflection(2);
        CreateReflectionTarget();
        InstallScene();
        PrepareFramePipeline();
    }
    void TearDown() override
    {
        // The pipeline goes first and the base fixture last, so the target and the shared map are
        // let go before the base takes its own things down.
        DestroyFramePipeline();
        ResetWaterReflection();
        ReleaseReflectionTarget();
        SetWaterReflection(0);
        SetMaterialOptions(false, false, false, false);
        ReleaseSharedEnvironmentMap();
        fixtures.reset();
        eGLFrameTest::TearDown();
    }
    // A quad across the view from x0 to x1 at height z.
    eVideoMesh* ColourQuad(float x0, float x1, float z, uint32_t colour)
    {
        // y covers the whole extent of the water, so x alone decides which part of the view a quad
        // fills.
        return eGLFrameTest::ColourQuad(x0, -200, x1, 200, z, colour);
    }

    std::unique_ptr<RenderTest::eFixtureFolder> fixtures;
};
} // namespace

TEST_F(WaterReflectionGL, AWaterPlaneShowsTheBoxAboveItMirroredAndNothingUnderIt)
{
    ePipeline& pipeline = GetFramePipeline();
    eNode node;
    std::vector<SpatialPyramid::eViewObject*> visible = {&node};
    // Has to come before the copies: it turns the reflection on, without which QueueReflectedCopy
    // makes none.
    ASSERT_TRUE(e_LAYER_WATER_REFLECTION::Prepare(visible));
    // Above the water on the left a red box top; under the water a green floor everywhere,
    // nearer to the mirrored eye than the box and clipped away at the water plane.
    eMaterial* plain = PlainColours();
    for (ePrimitive* source : {Make(LayerEntityOpaque, ColourQuad(-200, 0, 20, 0xFFFF0000), plain, 0x04),
                               Make(LayerEntityOpaque, ColourQuad(-200, 200, -10, 0xFF00FF00), plain, 0x04)}) {
        // The sources are deleted without being submitted, so the box and the floor can reach the
        // picture only through their reflected copies.
        QueueReflectedCopy(pipeline, *source);
        delete source;
    }
    // The water over the whole view, all reflection.
    fixtures->Write("lake.mtl", "{material water {EnvAmount 1} {Color 255} {Blend NONE}}");
    eMaterial* water = Keep(eMaterial::FromFile("/watertest/lake.mtl", 1, 3));
    ASSERT_TRUE(static_cast<eWaterMaterial*>(water)->RealReflection());
    eVideoMesh* plane = Keep(new eVideoMesh());
    plane->Create(0x152, 4, 6);
    const eVertex152 v[4] = {{-200, -200, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {200, -200, 0, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                             {-200, 200, 0, 0, 0, 1, 0xFFFFFFFF, 0, 1}, {200, 200, 0, 0, 0, 1, 0xFFFFFFFF, 1, 1}};
    // Four vertices of 36 bytes fill the 144 bytes of the buffer.
    std::memcpy(plane->LockVertices(eVideoMesh::LockWrite, 0, 0), v, sizeof v);
    plane->UnlockVertices();
    FillQuadIndices(*plane);
    Make(LayerWater, plane, water, 0)->Submit(pipeline);
    DrawFramePipeline();
    // The colour has red in bits 16 to 23 and green in bits 8 to 15: 0xFFFF0000 gives red 255 and
    // green 0.
    auto red = [](uint32_t p) { return int(p >> 16 & 0xFF); };
    auto green = [](uint32_t p) { return int(p >> 8 & 0xFF); };
    // The mirrored box top shows on the left half, the water's clear colour on the right.
    EXPECT_GT(red(gpu->Pixel(6, 16)), 200) << std::hex << gpu->Pixel(6, 16);
    // The floor lies under the left half too, so green would show here if it were not clipped.
    EXPECT_LT(green(gpu->Pixel(6, 16)), 30);
    // Column 26 of 32 is in the right half, where there is no box and only the floor could add
    // colour.
    EXPECT_LT(red(gpu->Pixel(26, 16)), 30) << std::hex << gpu->Pixel(26, 16);
    EXPECT_LT(green(gpu->Pixel(26, 16)), 30) << "the floor under the water is clipped";
}
