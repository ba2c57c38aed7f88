// The occlusion-test layer's records as the entities and the view pyramid
// ask them: re-test spacing from the local generator, what counts as
// visible without a test, the near plane, the debug switches and a record
// dropped with its test queued; on the real headless device an occluded
// box hidden and a visible one visible through the frame pipeline.
#include "GLFrameFixture.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/eOcclusionQuery.h"
#include "render/ePipeline.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <set>

using namespace Render;

namespace {

uint32_t g_frame = 0;

class OcclusionRecords : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        PipelineTest::RecordingPipeline::SetUp();
        Occlusion::Reset();
        Occlusion::r_occlusionCullingNVOnly.value = false;
        Occlusion::CreateResources();
        ASSERT_TRUE(Occlusion::IsSupported());
        g_frame = 100;
        Occlusion::SetFrameSource([] { return g_frame; });
        // The eye 100 units above the ground looking down: the near plane lies one unit below it.
        PipelineTest::LookStraightDown(32);
    }
    void TearDown() override
    {
        Occlusion::Reset();
        for (auto* variable : {&Occlusion::r_occlusionCullingNVOnly, &Occlusion::dbg_occlusionStopIssuing,
                               &Occlusion::dbg_occlusionWaitResult})
            variable->value = variable->Default();
        Occlusion::r_occlusionVisibleFrames.value = 10;
        PipelineTest::RecordingPipeline::TearDown();
    }
    // One frame: answers read, the object asked, the queued boxes drawn.
    bool Frame(eOcclusionQuery& record)
    {
        ++g_frame;
        Occlusion::ResolveQueries();
        const bool occluded = record.IsOccluded();
        Occlusion::DrawQueuedTests();
        return occluded;
    }

    // Frames until the record queues its first test (up to four after it is first asked).
    void AskUntilTested(eOcclusionQuery& record)
    {
        for (int i = 0; i < 6 && !record.IsTestPending(); ++i)
            EXPECT_FALSE(Frame(record)) << "visible until a test says otherwise";
        ASSERT_TRUE(record.IsTestPending());
    }

    eOcclusionBoxRecord boxes{Box3({-5, -5, 0}, {5, 5, 10}), Box3({-1, -1, 0}, {1, 1, 2})};
};

} // namespace

// The screen's reset lets the queries and the cube go and makes them anew;
// one that runs while the cube is made leaves one cube and one pool.
void ResetOcclusionLikeTheScreen(bool release)
{
    if (release)
        Occlusion::ReleaseResources();
    else
        Occlusion::CreateResources();
}

TEST_F(OcclusionRecords, AResetWhileTheCubeIsMadeLeavesOneCubeAndOnePool)
{
    const int pool = Occlusion::CreatedQueries(); // the probe and the pool of a plain making
    Occlusion::ReleaseResources();
    UseResetCallback(&ResetOcclusionLikeTheScreen);
    const uint64_t before = device.VideoMemoryUsed();
    device.InjectCreateFailures(1, Gfx::ERR_OUTOFVIDEOMEMORY);
    Occlusion::CreateResources();
    EXPECT_EQ(device.InjectedFailuresLeft(), 0u);
    EXPECT_TRUE(Occlusion::IsSupported());
    EXPECT_EQ(Occlusion::CreatedQueries(), pool) << "one pool";
    Occlusion::ReleaseResources();
    EXPECT_EQ(device.VideoMemoryUsed(), before) << "nothing made on the way is left";
    UseResetCallback(nullptr);
}

TEST_F(OcclusionRecords, NoPassingPixelHidesTheObjectFromTheNextFrameUnlessItWasOutOfView)
{
    eOcclusionQuery* record = eOcclusionQuery::New();
    record->SetUp(&boxes, true);
    AskUntilTested(*record);
    EXPECT_TRUE(Frame(*record)) << "no sample passed";
    EXPECT_TRUE(record->WaitsForResult()) << "an occluded object's next answer is waited for";
    EXPECT_TRUE(Frame(*record));
    // Not asked for a frame: visible again, whatever the last answer.
    ++g_frame;
    EXPECT_FALSE(Frame(*record));
    // The debug switches: frozen answers, and no culling at all.
    AskUntilTested(*record);
    EXPECT_TRUE(Frame(*record));
    Occlusion::dbg_occlusionStopIssuing.value = true;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Frame(*record));
        EXPECT_FALSE(Occlusion::HasQueuedTests());
    }
    Occlusion::dbg_occlusionStopIssuing.value = false;
    r_occlusionCulling.value = false;
    EXPECT_FALSE(record->IsOccluded());
    r_occlusionCulling.value = true;
    record->Drop();
    EXPECT_EQ(Occlusion::ActiveRecords(), 0);
}

TEST_F(OcclusionRecords, ABoxReachingBehindTheNearPlaneIsVisibleAndGivesItsQueryBack)
{
    eOcclusionBoxRecord near{Box3({-5, -5, 0}, {5, 5, 99.9f}), Box3()};
    eOcclusionQuery* record = eOcclusionQuery::New();
    record->SetUp(&near, false);
    EXPECT_FALSE(Frame(*record));
    EXPECT_FALSE(Frame(*record));
    EXPECT_FALSE(record->IsTestPending());
    EXPECT_EQ(record->query, nullptr);
    EXPECT_FALSE(Occlusion::HasQueuedTests());
    record->Drop();
}

TEST_F(OcclusionRecords, ARecordDroppedWithItsTestQueuedIsSkippedByTheLayerAndFreed)
{
    ePipeline pipeline(true);
    eLayer* layer = pipeline.FindLayer(LayerOcclusionTest);
    ASSERT_NE(layer, nullptr);
    eOcclusionQuery* record = eOcclusionQuery::New();
    record->SetUp(&boxes, false);
    for (int i = 0; i < 6 && !record->IsTestPending(); ++i) {
        ++g_frame;
        record->IsOccluded();
    }
    ASSERT_TRUE(layer->HasWork());
    EXPECT_EQ(record->References(), 2);
    record->Drop();
    EXPECT_EQ(Occlusion::ActiveRecords(), 1) << "the queued test keeps it";
    device.TakeCalls();
    layer->Render();
    const PipelineTest::Lines calls = device.TakeCalls();
    EXPECT_EQ(Occlusion::ActiveRecords(), 0);
    EXPECT_EQ(Occlusion::IssuedTests(), 0);
    // The layer's own states: biased, colour writes off, depth tested without writes.
    for (const char* line : {"SetRenderState 168 0", "SetRenderState 14 0", "SetRenderState 23 4",
                             "SetRenderState 22 3", "SetRenderState 168 15"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), line), calls.end()) << line;
    EXPECT_FLOAT_EQ(PerspectiveCamera.GetProjectionBias(), 1.0f);
    EXPECT_EQ(Occlusion::CreatedQueries(), Occlusion::kQueriesAhead + 1);
    pipeline.DestroyLayers();
}

namespace {
constexpr int kSide = 32;

class OcclusionGL : public RenderTest::eGLFrameTest
{
protected:
    OcclusionGL() : eGLFrameTest(kSide) {}
    void SetUp() override
    {
        eGLFrameTest::SetUp();
        Occlusion::Reset();
        Occlusion::r_occlusionCullingNVOnly.value = false;
        Occlusion::CreateResources();
        PrepareFramePipeline();
        material = PlainColours();
        wall = ColourQuad(-100, -100, 0, 100, 50, 0xFF808080);
    }
    void TearDown() override
    {
        DestroyFramePipeline();
        Occlusion::Reset();
        Occlusion::r_occlusionCullingNVOnly.value = true;
        eGLFrameTest::TearDown();
    }
    // A wall over the left half of the view, 50 units below the eye.
    void QueueWall() { Make(LayerEntityOpaque, wall, material, 0x04)->Submit(GetFramePipeline()); }

    eMaterial* material = nullptr;
    eVideoMesh* wall = nullptr;
};
} // namespace

TEST_F(OcclusionGL, ABoxBehindAWallAnswersHiddenAndOneBesideItVisible)
{
    ASSERT_TRUE(Occlusion::IsSupported());
    ASSERT_NE(GetFramePipeline().FindLayer(LayerOcclusionTest), nullptr);
    eOcclusionBoxRecord behind{Box3({-40, -10, 0}, {-20, 10, 20}), Box3()};
    eOcclusionBoxRecord beside{Box3({20, -10, 0}, {40, 10, 20}), Box3()};
    eOcclusionQuery* hidden = eOcclusionQuery::New();
    eOcclusionQuery* seen = eOcclusionQuery::New();
    hidden->SetUp(&behind, false);
    seen->SetUp(&beside, false);
    bool hiddenAnswer = false, seenAnswer = true;
    // Frames presented as the render task does, until the device has answered (soon).
    for (int frame = 0; frame < 2000; ++frame) {
        Occlusion::ResolveQueries();
        hiddenAnswer = hidden->IsOccluded();
        seenAnswer = seen->IsOccluded();
        if (hiddenAnswer && frame > 3)
            break;
        QueueWall();
        DrawFramePipeline();
        gpu->device->Present(nullptr, nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(hiddenAnswer);
    EXPECT_FALSE(seenAnswer);
    EXPECT_FALSE(seen->IsHidden());
    // The boxes drew nothing: the right half keeps the clear colour, the wall its own.
    EXPECT_EQ(gpu->Pixel(24, 16) & 0xFFFFFF, 0u);
    EXPECT_EQ(gpu->Pixel(8, 16) & 0xFFFFFF, 0x808080u);
    hidden->Drop();
    seen->Drop();
    GetFramePipeline().ClearLayers();
    Occlusion::ResolveQueries();
    DrawFramePipeline();
    Occlusion::ResolveQueries();
}

TEST_F(OcclusionGL, AVisibleObjectIsTestedAgainFiveToFourteenFramesOnFromTheLocalGenerator)
{
    const uint32_t syncedDraws = XRnd::synced.Count();
    const uint32_t localDraws = XRnd::local.Count();
    // Nothing hides the box: every answer is visible.
    eOcclusionBoxRecord boxes{Box3({-5, -5, 0}, {5, 5, 10}), Box3()};
    std::vector<eOcclusionQuery*> records;
    for (int i = 0; i < 200; ++i) {
        records.push_back(eOcclusionQuery::New());
        records.back()->SetUp(&boxes, false);
    }
    // Frames counted from 100, so the first ask comes without a last frame.
    g_frame = 100;
    Occlusion::SetFrameSource([] { return g_frame; });
    std::set<uint32_t> spacings;
    for (eOcclusionQuery* record : records)
        EXPECT_FALSE(record->IsOccluded()) << "first asked: visible without a test";
    // Asked frame after frame: each test queued schedules the next 5 to 14 frames on.
    std::vector<int> tests(records.size(), 0);
    for (int frame = 0; frame < 60; ++frame) {
        ++g_frame;
        Occlusion::ResolveQueries();
        for (size_t i = 0; i < records.size(); ++i) {
            const bool before = records[i]->IsTestPending();
            EXPECT_FALSE(records[i]->IsOccluded());
            if (!before && records[i]->IsTestPending()) {
                const uint32_t spacing = records[i]->GetNextTestFrame() - Occlusion::CurrentFrame();
                EXPECT_GE(spacing, 5u);
                EXPECT_LE(spacing, 14u);
                spacings.insert(spacing);
                ++tests[i];
            }
        }
        DrawFramePipeline();
        gpu->device->Present(nullptr, nullptr, nullptr);
    }
    for (int n : tests) {
        EXPECT_GE(n, 1) << "tested within five frames of the first ask";
        EXPECT_LE(n, 12) << "but at most once in five frames";
    }
    EXPECT_GE(spacings.size(), 8u) << "spread over frames";
    EXPECT_EQ(XRnd::synced.Count(), syncedDraws) << "the simulation's draws stay untouched";
    EXPECT_GT(XRnd::local.Count(), localDraws);
    for (eOcclusionQuery* record : records)
        record->Drop();
    for (int frame = 0; frame < 2; ++frame) {
        ++g_frame;
        Occlusion::ResolveQueries();
        DrawFramePipeline();
    }
}
