// The demo crate_prop on the real headless device, drawn through the
// entity's Render: the same pixels as its bone tree drawn directly, nothing
// beyond its level-of-detail class's "off" distance, and at half opacity
// every pixel half way between the crate and what lies behind it.
#include "tests/visuals/MeshGLFixture.h"
#include "tests/entity/EntityDrawSetup.h"

#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eLODControl.h"
#include "entity/eSkeleton.h"
#include "io/resource/eResource.h"
#include "visuals/eViewFactory.h"

#include <cstdlib>
#include <filesystem>

using namespace MeshTest;

namespace {

class EntityRenderGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        TestSupport::RegisterEntityDrawing();
        MountDemo();
        MountShippedFiles({"entity/demo/crate_prop.def", "set/level_of_detail.set", "set/colliders.set",
                           "set/material.set"});
        Entity::LoadEntityData();
        const eEntity* prototype = Entity::FindRawEntity("crate_prop");
        ASSERT_NE(prototype, nullptr);
        crate = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
        crate->CopyFrom(*prototype, eResource::AcquireCopy);
        crate->Placement().T = kAt;
        crate->UpdatePlacement(3, 0);
        crate->GetSkeleton()->NotifyViews();
        ASSERT_NE(crate->GetSkeleton()->GetLODClass(), nullptr);
    }
    void TearDown() override
    {
        crate.Reset();
        Entity::ReleaseEntityData();
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        Entity::ResetEntityServices();
        eMeshGLFixture::TearDown();
    }

    // The camera looks at the crate's middle from the given offset with the given field of view.
    static void Look(const Vector3& offset, float fov)
    {
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(kSide, kSide);
        camera.SetFov(fov);
        camera.SetNearOverride(1);
        camera.SetFarOverride(5000);
        const Vector3 middle = kAt + Vector3(0, 0, 7);
        camera.LookAt(middle + offset, middle, 0, true);
    }
    std::vector<uint32_t> DrawEntity()
    {
        Render::PrepareFramePipeline();
        crate->Render(&Render::GetFramePipeline());
        Render::DrawFramePipeline();
        return ReadBack();
    }
    std::vector<uint32_t> DrawBones()
    {
        Render::PrepareFramePipeline();
        crate->GetSkeleton()->Draw(&Render::GetFramePipeline());
        Render::DrawFramePipeline();
        return ReadBack();
    }
    static int Covered(const std::vector<uint32_t>& pixels, uint32_t background)
    {
        int covered = 0;
        for (uint32_t p : pixels)
            covered += p != background;
        return covered;
    }
    static int Channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

    static inline const Vector3 kAt{2, -1, 0};
    eRefPtr<eEntity> crate;
};

} // namespace

TEST_F(EntityRenderGL, RenderDrawsTheBoneTreeAsItIsAtFullDetail)
{
    Look({34, -27, 23}, 0.785398f);
    const std::vector<uint32_t> bones = DrawBones();
    const std::vector<uint32_t> drawn = DrawEntity();
    const uint32_t background = bones[0];
    EXPECT_GT(Covered(bones, background), kSide * kSide / 8);
    size_t differing = 0;
    for (size_t i = 0; i < bones.size(); ++i)
        differing += bones[i] != drawn[i];
    EXPECT_EQ(differing, 0u);
    // The draw state is back to its neutral values afterwards.
    EXPECT_EQ(eLODControl::GetCurrentLevel(), nullptr);
    EXPECT_EQ(Bone::DrawState().opacity, 255);
    EXPECT_EQ(Render::CollectState().highlight, 255);
    EXPECT_FLOAT_EQ(Render::CollectState().scale, 1.0f);
}

TEST_F(EntityRenderGL, NothingIsDrawnBeyondTheOffDistance)
{
    // "prop" switches off from 1600 units on; a narrow view keeps the crate large.
    struct Case
    {
        float distance;
        bool drawn;
    };
    for (const Case& c : {Case{1500, true}, Case{1700, false}}) {
        Look(Vector3(0.6f, -0.8f, 0.0f) * c.distance, 0.03f);
        const std::vector<uint32_t> bones = DrawBones();
        const uint32_t background = bones[0];
        ASSERT_GT(Covered(bones, background), kSide * kSide / 10) << c.distance;
        const std::vector<uint32_t> drawn = DrawEntity();
        if (c.drawn)
            EXPECT_EQ(drawn, bones) << c.distance;
        else
            EXPECT_EQ(Covered(drawn, background), 0) << c.distance;
    }
}

TEST_F(EntityRenderGL, HalfOpacityBlendsTheCrateOverWhatIsBehind)
{
    // From above only the planks of the lid are seen in the middle.
    Look({0.5f, -0.5f, 40}, 0.785398f);
    const std::vector<uint32_t> bones = DrawBones();
    const uint32_t background = bones[0];
    crate->SetOpacity(128);
    const std::vector<uint32_t> half = DrawEntity();
    crate->SetOpacity(255);
    int covered = 0;
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i] == background)
            continue;
        ++covered;
        for (int shift : {0, 8, 16}) {
            const int low = std::min(Channel(bones[i], shift), Channel(background, shift));
            const int high = std::max(Channel(bones[i], shift), Channel(background, shift));
            EXPECT_GE(Channel(half[i], shift), low - 2) << i;
            EXPECT_LE(Channel(half[i], shift), high + 2) << i;
        }
    }
    EXPECT_GT(covered, kSide * kSide / 4);
    // The lid's middle: exactly half way (128 / 255) between the two.
    for (int y = kSide / 2 - 4; y <= kSide / 2 + 4; y += 4)
        for (int x = kSide / 2 - 4; x <= kSide / 2 + 4; x += 4) {
            const size_t i = size_t(y) * kSide + size_t(x);
            ASSERT_NE(bones[i], background);
            for (int shift : {0, 8, 16}) {
                const float expected = Channel(background, shift) +
                                       (Channel(bones[i], shift) - Channel(background, shift)) * 128.0f / 255.0f;
                EXPECT_NEAR(Channel(half[i], shift), expected, 2.0f) << std::hex << bones[i] << " " << half[i];
            }
        }
    // The colour is the crate's own, not a grey of it: only the alpha changed.
    const size_t middle = size_t(kSide / 2) * kSide + kSide / 2;
    EXPECT_NE(Channel(half[middle], 16), Channel(half[middle], 0));
}
