// Pipelines on the recording device: the order their layers are built in,
// targets and viewports, activation, clearing, drawing visible layers and
// the frame of the main view.
#include "PipelineTestSupport.h"

#include "core/eConsoleVar.h"
#include "render/eOcclusionQuery.h"

#include "core/eRegistry.h"
#include "render/ePrimitivePool.h"
#include "render/eRenderEnvironment.h"
#include "tests/data/SDLTestFiles.h"
#include "render/eSurface.h"

#include <fstream>
#include <iterator>

using namespace Render;
using PipelineTest::eNotingMaterial;
using PipelineTest::Lines;

namespace {

// Gives the layer ids in the order the pipeline holds them, so a whole build order can be compared
// with one list.
std::vector<int32_t> Ids(const ePipeline& pipeline)
{
    std::vector<int32_t> ids;
    for (const eLayer* layer : pipeline.Layers())
        ids.push_back(layer->GetId());
    return ids;
}

// The state behind the two service callbacks below, which receive no fixture pointer. SetUp clears
// both flags; g_view keeps its old numbers and counts only while g_hasSceneView is true.
bool g_reset = false;
bool g_hasSceneView = false;
int32_t g_view[4] = {};

bool JustReset() { return g_reset; }
// Fills the rectangle as position and size even when it returns false; the return value alone says
// whether there is a scene view.
bool SceneView(int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    x = g_view[0];
    y = g_view[1];
    width = g_view[2];
    height = g_view[3];
    return g_hasSceneView;
}

// Adds the screen's surfaces, the two controllable services and a noting material to the recording
// device. Each test starts with an empty call record, no reset pending and no scene view.
class Pipelines : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        RecordingPipeline::SetUp();
        // Must follow the base SetUp, which replaces all pipeline services and would drop the back
        // buffer and depth callbacks installed here.
        screen = std::make_unique<PipelineTest::eFrameSurfaces>(device);
        g_reset = false;
        g_hasSceneView = false;
        ePipelineServices& services = PipelineServices();
        services.screenJustReset = &JustReset;
        services.sceneViewRect = &SceneView;
        material = eRefPtr<eMaterial>::Adopt(new eNotingMaterial("m", notes));
        // Drops whatever the set-up recorded, so that tests can compare the complete list of
        // calls.
        device.TakeCalls();
    }
    void TearDown() override
    {
        // The material writes into notes through a reference, and notes, declared last, is
        // destroyed first. Letting go of the material here keeps it from outliving the list.
        material.Reset();
        DestroyFramePipeline();
        screen.reset();
        RecordingPipeline::TearDown();
    }

    std::unique_ptr<PipelineTest::eFrameSurfaces> screen;
    eRefPtr<eMaterial> material;
    Lines notes;
};

} // namespace

TEST_F(Pipelines, LayersAreBuiltInTheFixedOrder)
{
    // In these lists -2, -6, 17 and -3 come with a full pipeline only, -4 with the z pass, and -5
    // only when full, culling and device are all true. Layer 7 comes before 6 throughout.
    struct Case
    {
        bool full, zPass, culling, device;
        std::vector<int32_t> ids;
    } cases[] = {
        {true, false, true, true, {-2, -6, 17, 0, 1, 2, 3, -5, 4, 5, 7, 6, 8, 9, -3, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20}},
        {true, true, true, true,
         {-2, -6, 17, -4, 0, 1, 2, 3, -5, 4, 5, 7, 6, 8, 9, -3, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20}},
        {false, false, true, true, {0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20}},
        {false, true, true, true, {-4, 0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20}},
        // No occlusion test without culling, nor without occlusion support (no device here).
        {true, false, false, true, {-2, -6, 17, 0, 1, 2, 3, 4, 5, 7, 6, 8, 9, -3, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20}},
        {true, false, true, false, {-2, -6, 17, 0, 1, 2, 3, 4, 5, 7, 6, 8, 9, -3, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        // The layers are chosen while the pipeline is constructed, so variables, device and
        // occlusion resources are all in place before it is made.
        r_useZPassLayer.value = c.zPass;
        r_occlusionCulling.value = c.culling;
        SetRenderDevice(c.device ? wrapper.get() : nullptr);
        // Occlusion resources are made anew for each case after the device is switched, so that
        // support from the previous case does not carry over.
        Occlusion::Reset();
        Occlusion::r_occlusionCullingNVOnly.value = false;
        Occlusion::CreateResources();
        ePipeline pipeline(c.full);
        // The four flags print as digits and name the failing case: 1011 is full, no z pass,
        // culling, device.
        EXPECT_EQ(Ids(pipeline), c.ids) << c.full << c.zPass << c.culling << c.device;
        for (const eLayer* layer : pipeline.Layers())
            EXPECT_EQ(layer->GetPipeline(), &pipeline);
        // Every list ends in 12, 13, 14, 15, 16, 18, 19, 20, which puts layer 12 eighth from the
        // end whatever comes before it. With 20 layers that is index 12.
        EXPECT_EQ(pipeline.FindLayer(12), pipeline.Layers()[c.ids.size() - 8]);
        // No list contains -1, so the search has to end in null.
        EXPECT_EQ(pipeline.FindLayer(-1), nullptr);
        EXPECT_EQ(pipeline.GetTargetState(), ePipeline::TargetNone);
        EXPECT_EQ(pipeline.GetClearColour(), 0xFF000000u);
    }
    // The last case leaves no device set. The occlusion variable is not among those
    // ResetPipelineVariables restores, so it is put back by hand for later tests.
    SetRenderDevice(wrapper.get());
    Occlusion::Reset();
    Occlusion::r_occlusionCullingNVOnly.value = true;
}

TEST_F(Pipelines, TheViewportFollowsTheTargetAndTheSceneView)
{
    ePipeline pipeline(false);
    // Built on the screen's back buffer (1024 x 768) and depth.
    EXPECT_EQ(pipeline.GetTarget(), ScreenBackBuffer());
    EXPECT_EQ(pipeline.GetDepth(), ScreenDepthBuffer());
    EXPECT_EQ(pipeline.GetViewport(), (ePipeline::eViewportRect{0, 0, 1024, 768}));

    g_hasSceneView = true;
    const int32_t views[][4] = {{0, 0, 800, 600}, {10, 20, 300, 200}};
    for (const auto& view : views) {
        std::copy(view, view + 4, g_view);
        // The target is set again after each change of the scene view, as that is the step that
        // picks up the new rectangle.
        pipeline.SetTarget(ScreenBackBuffer(), ScreenDepthBuffer());
        // The scene view is position and size while the viewport holds edges: {10, 20, 300, 200}
        // becomes 10, 20, 310, 220.
        EXPECT_EQ(pipeline.GetViewport(), (ePipeline::eViewportRect{view[0], view[1], view[0] + view[2], view[1] + view[3]}));
    }
    // Other targets keep their own size while the scene view exists.
    eRefPtr<eSurface> target = eRefPtr<eSurface>::Adopt(new eSurface({256, 256}, eSurface::KindRenderTarget, 2));
    pipeline.SetTarget(target.Get(), nullptr);
    EXPECT_EQ(pipeline.GetViewport(), (ePipeline::eViewportRect{0, 0, 256, 256}));
    // A viewport set by hand replaces the one derived from the target, until the next SetTarget.
    pipeline.SetViewport({16, 16, 80, 48});
    EXPECT_EQ(pipeline.GetViewport(), (ePipeline::eViewportRect{16, 16, 80, 48}));
    // Without a target the viewport is empty and no target counts as bound.
    pipeline.SetTarget(nullptr, nullptr);
    EXPECT_EQ(pipeline.GetViewport(), (ePipeline::eViewportRect{}));
    EXPECT_EQ(pipeline.GetTargetState(), ePipeline::TargetNone);
}

TEST_F(Pipelines, ActivationSetsTheTargetOnceUnlessForcedOrAnotherWasBound)
{
    ePipeline pipeline(false);
    eRefPtr<eSurface> target = eRefPtr<eSurface>::Adopt(new eSurface({256, 128}, eSurface::KindRenderTarget, 2));
    eRefPtr<eSurface> other = eRefPtr<eSurface>::Adopt(new eSurface({64, 64}, eSurface::KindRenderTarget, 2));
    pipeline.SetTarget(target.Get(), nullptr);
    // Set after the target, because SetTarget puts the viewport back to the target's full size.
    pipeline.SetViewport({8, 4, 136, 68});
    device.TakeCalls();
    pipeline.Activate(false);
    pipeline.Activate(false);
    const std::string rt = device.Label(target->GetDXSurface());
    // Two activations leave one set of calls, so the second did nothing. The edges 8, 4, 136, 68
    // reach the device as position and size, 8, 4, 128, 64.
    EXPECT_EQ(device.TakeCalls(), (Lines{"SetRenderTarget 0 " + rt, "SetDepthStencilSurface null", "SetViewport 8,4,128,64"}));
    EXPECT_EQ(pipeline.GetTargetState(), ePipeline::TargetOwn);
    pipeline.Activate(true);
    // Forcing repeats all three calls although the pipeline's own target is already bound.
    EXPECT_EQ(device.TakeCalls().size(), 3u);
    // A layer that drew into its own surface leaves the pipeline to set its target again.
    pipeline.BindTarget(other.Get(), nullptr);
    // BindTarget binds the other surface without making it the pipeline's own target, and it sends
    // no viewport.
    EXPECT_EQ(pipeline.GetTargetState(), ePipeline::TargetOther);
    EXPECT_EQ(device.TakeCalls(),
              (Lines{"SetRenderTarget 0 " + device.Label(other->GetDXSurface()), "SetDepthStencilSurface null"}));
    // Gives RenderLayers something to draw; the pipeline then has to bind its own target again,
    // without being forced.
    ePrimitive* primitive = Primitive(LayerWater, material.Get());
    primitive->Submit(pipeline);
    pipeline.RenderLayers(true);
    // TakeCalls emptied the record after BindTarget, so this single line can only come from
    // RenderLayers.
    EXPECT_EQ(Calls("SetRenderTarget"), Lines{"SetRenderTarget 0 " + rt});
}

TEST_F(Pipelines, ClearingUsesTheHazeColourWhileTheHazeIsOn)
{
    ePipeline pipeline(false);
    pipeline.SetClearColour(0xFF102030u);
    pipeline.Clear();
    Haze().SetEnabled(true);
    Haze().SetBaseFar(4000);
    Haze().SetBaseNear(10);
    pipeline.Clear();
    // ClearTarget takes its values from the caller, so the haze colour does not replace the 0 even
    // though the haze is on. The stencil value loses its fraction: 3.9 arrives as 3.
    pipeline.ClearTarget(Gfx::CLEAR_STENCIL, 0, 0.5f, 3.9f);
    EXPECT_EQ(device.TakeCalls(),
              (Lines{"Clear 0 null 3 0xFF102030 1 0", "Clear 0 null 3 0xFFB4BED2 1 0", "Clear 0 null 4 0x0 0.5 3"}));
}

TEST_F(Pipelines, HiddenLayersAreNotDrawnButTheirOperationsStillGo)
{
    ePipeline pipeline(false);
    // Other pipelines may hold pool primitives too, so the count is compared with this starting
    // value instead of zero.
    const size_t live = ePrimitivePool::Global().LiveCount();
    Primitive(LayerAlpha, material.Get())->Submit(pipeline);
    Primitive(LayerWater, material.Get())->Submit(pipeline);
    // Hidden after the primitive was queued, so visibility has to be checked at drawing time.
    SetLayerVisible(LayerAlpha, false);
    pipeline.RenderLayers(true);
    EXPECT_EQ(Calls("BeginScene").size(), 1u); // the water layer only
    // The hidden layer's primitive must be back in the pool as well; otherwise the count would
    // stay one above the start.
    EXPECT_EQ(ePrimitivePool::Global().LiveCount(), live);
    // Only the fixture's own reference is left, so both primitives have released the material.
    EXPECT_EQ(material->GetRefCount(), 1);
    // Without clearing afterwards the queues stay until cleared.
    Primitive(LayerWater, material.Get())->Submit(pipeline);
    pipeline.RenderLayers(false);
    EXPECT_TRUE(pipeline.FindLayer(LayerWater)->HasWork());
    // The water primitive is still queued here; destroying the layers must return it to the pool
    // without a drawing pass.
    pipeline.DestroyLayers();
    EXPECT_TRUE(pipeline.Layers().empty());
    EXPECT_EQ(ePrimitivePool::Global().LiveCount(), live);
}

TEST_F(Pipelines, TheFrameAfterAResetIsDroppedUndrawn)
{
    ePipeline pipeline(false);
    Primitive(LayerWater, material.Get())->Submit(pipeline);
    Primitive(LayerDialog, material.Get())->Submit(pipeline);
    // Raised after the primitives were queued, so they belong to the frame that has to be dropped.
    g_reset = true;
    device.TakeCalls();
    pipeline.RenderLayers(false); // cleared whatever the argument
    EXPECT_TRUE(device.TakeCalls().empty());
    for (const eLayer* layer : pipeline.Layers())
        EXPECT_FALSE(layer->HasWork()) << layer->GetId();
    // The dropped primitives must also give up their references, leaving the fixture's alone.
    EXPECT_EQ(material->GetRefCount(), 1);
}

TEST_F(Pipelines, TheMainViewDrawsIntoTheBackBufferThroughItsFullPipeline)
{
    ASSERT_FALSE(HasFramePipeline());
    PrepareFramePipeline();
    ASSERT_TRUE(HasFramePipeline());
    // The 20 layers of a plain pipeline and the four that only a full one has: -2, -6, 17 and -3.
    ePipeline& frame = GetFramePipeline();
    // Every layer but the occlusion test, which needs occlusion support made with the device objects.
    EXPECT_EQ(frame.Layers().size(), 24u);
    Primitive(LayerWater, material.Get())->Submit(frame);
    // The scene view appears only after the pipeline was prepared, yet the viewport below is 800 x
    // 600, so drawing has to pick up the current rectangle.
    g_hasSceneView = true;
    const int32_t view[4] = {0, 0, 800, 600};
    std::copy(view, view + 4, g_view);
    device.TakeCalls();
    DrawFramePipeline();
    const Lines calls = device.TakeCalls();
    // Stops the test before the iterator range below could run past the end of a shorter list.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 5),
              (Lines{"SetRenderTarget 0 " + device.Label(screen->Back()->GetDXSurface()),
                     "SetDepthStencilSurface " + device.Label(screen->Depth()->GetDXSurface()),
                     "SetViewport 0,0,800,600", "Clear 0 null 3 0xFF000000 1 0", "BeginScene"}));
    // 256 is the state key 0x100 that Primitive gives by default. Begin and end enclose the pass,
    // and apply comes before after.
    EXPECT_EQ(notes, (Lines{"m begin 256", "m apply 0", "m after 0", "m end 256"}));
    EXPECT_FALSE(frame.FindLayer(LayerWater)->HasWork());

    // Without a device the frame's operations are dropped undrawn.
    SetRenderDevice(nullptr);
    Primitive(LayerWater, material.Get())->Submit(frame);
    DrawFramePipeline();
    EXPECT_FALSE(frame.FindLayer(LayerWater)->HasWork());
    SetRenderDevice(wrapper.get());
    DestroyFramePipeline();
    EXPECT_FALSE(HasFramePipeline());
    // Neither the drawn nor the dropped primitive may still hold the material once the pipeline is
    // gone.
    EXPECT_EQ(material->GetRefCount(), 1);
}

namespace {

// The cameras as the shipped registry configures them.
void LoadShippedCameras(SDLTestFiles& sources)
{
    // A file that cannot be opened yields an empty string here instead of an error, so a wrong
    // path shows up only in the checks of the tests.
    std::ifstream file(TARRINE_SOURCE_DIR "/data/resource/set/registry.reg", std::ios::binary);
    sources.files["/set/registry.reg"] = std::string(std::istreambuf_iterator<char>(file), {});
    // Registry and cameras are both emptied before they are filled, so values from earlier tests
    // cannot mix with the shipped ones.
    eRegistry::Reset();
    eRegistry::Load();
    ResetCameras();
    ConfigureCameras();
}

} // namespace

TEST(ShippedCameras, TheScreenCameraMapsPixelsStraightOntoTheScreen)
{
    SDLTestFiles sources;
    LoadShippedCameras(sources);
    ParallelCamera.SetViewportSize(800, 600);
    EXPECT_TRUE(ParallelCamera.IsParallel());
    // Pixel (0, 0) at the top-left corner, (800, 600) at the bottom-right.
    const float* m = ParallelCamera.GetViewProjection().m;
    // Takes z as 0 and skips the division by w, which is enough for a parallel camera. At 800
    // pixels wide, x is scaled by 2 / 800 and shifted by -1, so 800 lands on 1.
    auto ndc = [&](float x, float y) {
        return std::pair<float, float>(x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]);
    };
    EXPECT_NEAR(ndc(0, 0).first, -1.0f, 1e-5f);
    EXPECT_NEAR(ndc(0, 0).second, 1.0f, 1e-5f);
    EXPECT_NEAR(ndc(800, 600).first, 1.0f, 1e-5f);
    EXPECT_NEAR(ndc(800, 600).second, -1.0f, 1e-5f);
    // These tests have no fixture, so the global cameras and the registry are reset by hand.
    ResetCameras();
    eRegistry::Reset();
}

TEST(ShippedCameras, TheSunsCameraCastsParallelRays)
{
    SDLTestFiles sources;
    LoadShippedCameras(sources);
    // Placed as the shadow frame places it: 1000 units up the sun from the view's target.
    SetSunDirection(-0.6f, 0.3f, -0.7f);
    // Read back from the environment instead of reusing the arguments, whose length is about 0.97
    // and not 1.
    const Vector3 sun(GetSunDirection().x, GetSunDirection().y, GetSunDirection().z);
    const Vector3 target(500, 400, 0);
    ShadowMapCamera.SetViewportSize(2048, 2048);
    // The sun vector points down along the rays, so subtracting it puts the eye above the target.
    ShadowMapCamera.LookAt(target - sun * 1000.0f, target, 0.0f, false);
    EXPECT_TRUE(ShadowMapCamera.IsParallel());
    // Points on one sun ray, before the target, past it and behind the eye, meet in one map point.
    const Matrix44& m = ShadowMapCamera.GetViewProjection();
    Vector3 at;
    // A point 300 and -200 units off the target serves as the reference, so the check does not
    // rest on the view's centre, where a perspective camera would pass too.
    const float w0 = Matrix44::TransformHomogeneous(at, target + Vector3(300, -200, 0), m);
    ASSERT_GT(w0, 0.0f);
    at = at * (1.0f / w0);
    // The eye is 1000 units back along the ray: -3000 lies behind it, -500 between eye and target,
    // and 800 beyond the target.
    for (float along : {-3000.0f, -500.0f, 800.0f}) {
        Vector3 q;
        const float w = Matrix44::TransformHomogeneous(q, target + Vector3(300, -200, 0) + sun * along, m);
        // A perspective camera would give a negative w behind the eye; parallel rays keep it
        // positive even at -3000.
        ASSERT_GT(w, 0.0f) << along;
        EXPECT_NEAR(q.x / w, at.x, 1e-4f) << along;
        EXPECT_NEAR(q.y / w, at.y, 1e-4f) << along;
    }
    // The sun direction, the cameras and the registry are global, so they are reset here for the
    // tests that follow.
    ResetCameras();
    SetDefaultEnvironment();
    eRegistry::Reset();
}
