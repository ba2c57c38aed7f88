// The demo soldier on the real headless device: its skinned mesh hangs on
// the skeleton's root through a poly view, and the shipped walk moves its
// limbs. Two animation times half a walk cycle apart give different pixels
// where the legs swing and the same pixels where the head is.
#include "MeshGLFixture.h"
#include "animation/eIkBone.h"

#include "animation/eBinaryAnimation.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/eQuantControl.h"
#include "entity/eSkeleton.h"
#include "visuals/eViewFactory.h"

#include <cmath>

using namespace MeshTest;

namespace {

class PolyViewGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        // The demo soldier's aiming bones are IK bones.
        Bone::RegisterIkBones();
        Visuals::RegisterViewFactory();
        Animation::RegisterAnimationResources();
        eQuantControl::Instance().SetQuantPeriod(20);
    }
    void TearDown() override
    {
        soldier.Reset();
        prototype.Reset();
        Bone::ResetAnimationState();
        Animation::ReleaseAnimationResources();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseIkBones();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        eQuantControl::Instance().Reset();
        eMeshGLFixture::TearDown();
    }

    // The frame with the soldier drawn as it stands now.
    std::vector<uint32_t> Draw()
    {
        Render::PrepareFramePipeline();
        soldier->Draw(&Render::GetFramePipeline());
        Render::DrawFramePipeline();
        return ReadBack();
    }

    // The pixel rows a band of heights covers, seen from the camera.
    static std::pair<int, int> Rows(const eCamera& camera, float top, float bottom)
    {
        auto row = [&camera](float z) {
            const float* m = camera.GetViewProjection().m;
            float clip[4];
            for (int j = 0; j < 4; ++j)
                clip[j] = z * m[8 + j] + m[12 + j];
            return int(std::floor((1 - clip[1] / clip[3]) / 2 * kSide));
        };
        return {std::max(0, row(top)), std::min(kSide - 1, row(bottom))};
    }

    eRefPtr<eBone> prototype;
    eRefPtr<eSkeleton> soldier;
};

} // namespace

TEST_F(PolyViewGL, TheWalkMovesTheLegsAndLeavesTheHead)
{
    MountDemo();
    prototype = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/anim/demo/soldier_animated.bone"));
    soldier = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
    soldier->CopyFrom(*prototype, 0);
    // The skin binds to the tree as it stands: the rest pose.
    soldier->NotifyViews();
    ASSERT_EQ(soldier->GetViews().size(), 1u);
    ASSERT_EQ(soldier->GetViews()[0].view->GetType(), eView::TypePoly);

    // From the side, the soldier facing along x.
    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(kSide, kSide);
    camera.SetFov(0.6f);
    camera.SetNearOverride(1);
    camera.SetFarOverride(500);
    camera.LookAt({-45, -45, 18}, {0, 0, 18}, 0, true);

    const std::vector<uint32_t> rest = Draw();
    Bone::eAnimationSystem* system = soldier->GetAnimationSystem();
    system->Play(eTag("walk"), Bone::ANM_START | Bone::ANM_LOOP, 1.0f, 0);
    for (int i = 0; i < 8; ++i)
        Bone::eAnimationSystem::RunQuantPass();
    const std::vector<uint32_t> stride = Draw();
    for (int i = 0; i < 16; ++i)
        Bone::eAnimationSystem::RunQuantPass();
    const std::vector<uint32_t> otherStride = Draw();

    const uint32_t background = rest[0];
    int covered = 0;
    for (uint32_t p : rest)
        covered += p != background;
    EXPECT_GT(covered, 100);

    // Below the hands only the legs are; above the shoulders only the head.
    const auto [legTop, legBottom] = Rows(camera, 15.0f, 0.0f);
    const auto [headTop, headBottom] = Rows(camera, 36.0f, 31.0f);
    ASSERT_LT(legTop, legBottom);
    ASSERT_LT(headTop, headBottom);
    auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int top, int bottom) {
        int count = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = 0; x < kSide; ++x)
                count += a[size_t(y) * kSide + size_t(x)] != b[size_t(y) * kSide + size_t(x)];
        return count;
    };
    EXPECT_GT(differing(stride, otherStride, legTop, legBottom), 20);
    EXPECT_GT(differing(rest, stride, legTop, legBottom), 10);
    EXPECT_EQ(differing(stride, otherStride, headTop, headBottom), 0);
    int head = 0;
    for (int y = headTop; y <= headBottom; ++y)
        for (int x = 0; x < kSide; ++x)
            head += stride[size_t(y) * kSide + size_t(x)] != background;
    EXPECT_GT(head, 5);
}
