// The demo shield post on the real headless device: switched on, its steel
// plate covers pixels in front of the post; switched off the plate is gone
// and the frame is the post alone; on again, the first frame comes back.
#include "tests/visuals/MeshGLFixture.h"
#include "tests/entity/EntityDrawSetup.h"

#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "entity/extenders/eEntityExtenders.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/extenders/eShieldExtender.h"
#include "entity/eSkeleton.h"
#include "io/resource/eResource.h"
#include "visuals/eViewFactory.h"

using namespace MeshTest;

namespace {

// Holds one entity on the drawing device. Switch() changes the shield through its property, Draw()
// renders a frame and returns its pixels, and Covered() reduces a frame to a count.
class ShieldGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        // The device comes first, then the registrations and the mounted files, and
        // LoadEntityData() last, since it works from both.
        eMeshGLFixture::SetUp();
        TestSupport::RegisterEntityDrawing();
        Entity::RegisterGameEntityModule();
        Entity::RegisterEntityExtenders();
        MountDemo();
        MountShippedFiles({"set/colliders.set", "set/material.set", "set/level_of_detail.set",
                           "entity/demo/shield_post.def"});
        Entity::LoadEntityData();
    }
    void TearDown() override
    {
        // The entity is let go before anything else, while the modules, the views and the device
        // it was made with are still up. The device itself goes last.
        post.Reset();
        Entity::ReleaseEntityData();
        Entity::ResetExtenderRegistry();
        Entity::ReleaseGameEntityModule();
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        Entity::ResetEntityServices();
        Entity::ResetGameEntityServices();
        eMeshGLFixture::TearDown();
    }
    std::vector<uint32_t> Draw()
    {
        // From in front of the plate (it faces -y), the post's middle in view.
        Look({0, -120, 30}, {0, 0, 30}, 0.8f, 500);
        // The skeleton draws into the frame pipeline, so the pipeline is prepared before it and
        // drawn after it. ReadBack() comes last and takes the finished frame.
        post->GetSkeleton()->NotifyViews();
        Render::PrepareFramePipeline();
        post->GetSkeleton()->Draw(&Render::GetFramePipeline());
        Render::DrawFramePipeline();
        return ReadBack();
    }
    // ASSERT_TRUE needs a void function and leaves only this one: after a failure the test body
    // goes on to its next line.
    void Switch(bool on)
    {
        DDA::ePropertyPath path("shield/on");
        path.SetTrailing(false);
        DDA::eValue value;
        DDA::Pack(on, value);
        ASSERT_TRUE(DDA::SetProperty(*post, path, value, nullptr));
    }
    // Each pixel that differs adds 1: {5, 5, 9, 7} with background 5 gives 2. The match is exact,
    // so it needs a background of one flat colour.
    static int Covered(const std::vector<uint32_t>& pixels, uint32_t background)
    {
        int covered = 0;
        for (uint32_t p : pixels)
            covered += p != background;
        return covered;
    }
    eRefPtr<eGameEntity> post;
};

} // namespace

TEST_F(ShieldGL, ThePlateShowsOnlyWhileTheShieldIsOn)
{
    const eGameEntity* prototype = dynamic_cast<const eGameEntity*>(Entity::FindRawEntity("shield_post"));
    ASSERT_NE(prototype, nullptr);
    // The prototype isn't drawn itself: CreateInstance() gives an instance of its type, and
    // CopyFrom() fills it from the definition.
    post = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
    post->CopyFrom(*prototype, eResource::AcquireCopy);
    post->UpdatePlacement(3, 0);
    // The entity isn't spawned here, so the refresh is sent by hand. It is where the shield puts
    // its switch on the bone, and the first frame is taken with the shield on.
    post->NotifyExtenders(eGameEntity::EventRefresh);

    const std::vector<uint32_t> on = Draw();
    // The first pixel lies at a corner of the frame, which neither the post nor the plate may
    // reach in this view.
    const uint32_t background = on[0];
    Switch(false);
    const std::vector<uint32_t> off = Draw();
    Switch(true);
    const std::vector<uint32_t> again = Draw();
    const int withPlate = Covered(on, background), withoutPlate = Covered(off, background);
    EXPECT_GT(withoutPlate, 0) << "the post still shows";
    // A wide margin instead of a pixel count: a post of 100 pixels asks for more than 300 with the
    // plate.
    EXPECT_GT(withPlate, withoutPlate * 3) << "the plate is much wider than the post";
    // Compares the frames pixel by pixel, which a plate of equal size in another place or shade
    // would not pass.
    EXPECT_EQ(again, on);
}
