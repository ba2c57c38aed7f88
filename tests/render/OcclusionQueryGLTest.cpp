// Occlusion records on the real headless device: a box behind a near wall
// answers hidden and one beside it visible, a frame late and never waited
// for; a pending test is not queued twice and holds its record after the
// owner drops it; without query support no record is made.
#include "HeadlessDevice.h"

#include "core/eConsoleVar.h"
#include "render/eOcclusionQuery.h"
#include "render/ePipeline.h"

#include <chrono>
#include <thread>

using namespace Render;

namespace {

constexpr int kSide = 32;

// The boxes come in clip space: the view-projection is the identity.
void IdentityViewProjection(eRenderDevice& device)
{
    const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device.SetVertexShaderConstants(9, rows, 4);
}

// The left half of the screen, near the eye, written into the depth buffer.
void DrawWall(RenderTest::eHeadlessDevice& gl)
{
    struct eVertex
    {
        float x, y, z, rhw;
    };
    const float h = kSide / 2.0f, s = float(kSide);
    const eVertex quad[4] = {{0, 0, 0.1f, 1}, {h, 0, 0.1f, 1}, {0, s, 0.1f, 1}, {h, s, 0.1f, 1}};
    gl.wrapper->SetRenderState(Gfx::RS_ZENABLE, 1);
    gl.wrapper->SetRenderState(Gfx::RS_ZWRITEENABLE, 1);
    gl.wrapper->SetFVF(Gfx::FVF_XYZRHW);
    ASSERT_EQ(gl.wrapper->DrawPrimitiveUP(Gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(eVertex)), Gfx::RESULT_OK);
}

// Resolves frame after frame until no test is pending (the device answers soon).
void ResolveUntilAnswered(const eOcclusionQuery& a, const eOcclusionQuery& b)
{
    for (int frame = 0; frame < 2000 && (a.IsTestPending() || b.IsTestPending()); ++frame) {
        Occlusion::ResolveQueries();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

TEST(OcclusionQueryGL, ABoxBehindAWallIsHiddenAndOneBesideItVisible)
{
    RenderTest::eHeadlessDevice gl(kSide);
    ASSERT_TRUE(gl.IsReady());
    // Without the render options' apply the device's shadow-map capability is not known.
    Occlusion::r_occlusionCullingNVOnly.value = false;
    Occlusion::CreateResources();
    ASSERT_TRUE(Occlusion::IsSupported());
    eOcclusionQuery* behind = eOcclusionQuery::New();
    eOcclusionQuery* beside = eOcclusionQuery::New();
    ASSERT_NE(behind, nullptr);
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(Occlusion::ActiveRecords(), 2);

    gl.Begin(0xFF000000u, Gfx::TA_TFACTOR);
    DrawWall(gl);
    // Not known yet: both count as visible this frame.
    EXPECT_FALSE(behind->TestCube({-0.5f, 0.0f, 0.6f}, 0.2f));
    EXPECT_FALSE(beside->TestCube({0.5f, 0.0f, 0.6f}, 0.2f));
    EXPECT_EQ(behind->References(), 2);
    // A second ask while the first is pending queues nothing more.
    behind->TestCube({-0.5f, 0.0f, 0.6f}, 0.2f);
    EXPECT_EQ(behind->References(), 2);
    EXPECT_TRUE(Occlusion::HasQueuedTests());
    IdentityViewProjection(*gl.wrapper);
    Occlusion::DrawQueuedTests();
    EXPECT_FALSE(Occlusion::HasQueuedTests());
    // The wall is still there: the boxes wrote no colour and no depth.
    EXPECT_EQ(gl.Pixel(24, 16), 0xFF000000u);

    ResolveUntilAnswered(*behind, *beside);
    EXPECT_FALSE(behind->IsTestPending());
    EXPECT_TRUE(behind->IsHidden());
    EXPECT_FALSE(beside->IsHidden());
    EXPECT_EQ(behind->References(), 1);

    // Culling switched off: nothing counts as hidden.
    r_occlusionCulling.value = false;
    EXPECT_FALSE(behind->IsHidden());
    EXPECT_FALSE(behind->TestCube({-0.5f, 0.0f, 0.6f}, 0.2f));
    EXPECT_FALSE(Occlusion::HasQueuedTests());
    r_occlusionCulling.value = true;

    // Dropped with a test in flight: the record lives until the answer.
    EXPECT_TRUE(behind->TestCube({-0.5f, 0.0f, 0.6f}, 0.2f));
    IdentityViewProjection(*gl.wrapper);
    Occlusion::DrawQueuedTests();
    behind->Drop();
    EXPECT_EQ(Occlusion::ActiveRecords(), 2);
    ResolveUntilAnswered(*behind, *beside);
    EXPECT_EQ(Occlusion::ActiveRecords(), 1);
    beside->Drop();
    EXPECT_EQ(Occlusion::ActiveRecords(), 0);
    Occlusion::Reset();
    Occlusion::r_occlusionCullingNVOnly.value = true;
}

TEST(OcclusionQueryGL, WithoutQuerySupportNoRecordIsMade)
{
    Occlusion::Reset();
    EXPECT_FALSE(Occlusion::IsSupported());
    EXPECT_EQ(eOcclusionQuery::New(), nullptr);
    eOcclusionQuery::Free(nullptr);
    EXPECT_EQ(Occlusion::ActiveRecords(), 0);
}
