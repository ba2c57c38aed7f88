// The demo truck on the real headless device: "g_component break" on the
// game control's active truck swaps the engine's mesh for the broken look
// of truck_x at the next step, and only where the engine stands; "restore"
// gives the first picture back.
#include "tests/visuals/MeshGLFixture.h"

#include "ConsoleLines.h"
#include "core/eActiveTemplateCommands.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eMaterials.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingObject.h"
#include "io/resource/eResource.h"
#include "units/eActor.h"
#include "units/eActorComponent.h"
#include "units/eFsm.h"
#include "units/eGameControlServices.h"
#include "units/eUnitCommands.h"
#include "visuals/eViewFactory.h"

#include <filesystem>

using namespace MeshTest;

namespace {

// Stands in for the game control with one thing to set, the active entity, which is where the
// console command looks for its target. The pointer is borrowed from the fixture.
class eActiveControl : public GameControl::eControl
{
public:
    eEntity* GetActiveEntity() const override { return active; }
    bool IsSelected(const eActor*) const override { return false; }
    SceneEditor::eSelectionActor& Selection() override { return selection; }
    void DropManualControl(eActor&) override {}
    bool IsHighlightOn() const override { return false; }

    eEntity* active = nullptr;
    SceneEditor::eSelectionActor selection;
};

// Builds one truck from the demo definitions and installs the control above, so that console
// commands reach it and Draw can show what they did to it.
class ComponentGL : public eMeshGLFixture, public TestSupport::ConsoleLines
{
protected:
    using TestSupport::ConsoleLines::Run;
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        RegisterResourceKeywords();
        RegisterBoundingObjectKeywords();
        Bone::RegisterBoneKeywords();
        Visuals::RegisterViewFactory();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        Entity::RegisterGameEntityModule();
        Actor::RegisterFsmModule();
        Actor::RegisterActorModule();
        ActiveTemplate::ResetCommands();
        Actor::RegisterUnitCommands();
        MountDemo();
        const std::filesystem::path root = std::filesystem::path(TARRINE_SOURCE_DIR) / "data/resource";
        // Each definition is read from the source tree but registered under its short path with a
        // leading slash, such as "/entity/demo/truck.def".
        for (const char* file : {"entity/demo/truck.def", "entity/demo/truck_x.def", "entity/demo/truck_xx.def",
                                 "set/level_of_detail.set", "set/colliders.set", "set/material.set"})
            IO::Repository::RegisterFile((root / file).string(), IO::RepositoryKey(std::string("/") + file));
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Entity::LoadEntityData();
        const eEntity* prototype = Entity::FindRawEntity("truck");
        // A fatal failure here ends SetUp; googletest then skips the test body but still runs
        // TearDown, which must therefore work with made empty and truck null.
        ASSERT_NE(prototype, nullptr);
        made = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
        made->CopyFrom(*prototype, eResource::AcquireCopy);
        // The same object as made, seen as an actor and only borrowed: it is valid as long as made
        // holds it.
        truck = eActor::Cast(made.Get());
        ASSERT_NE(truck, nullptr);
        made->Placement().T = Vector3(0, 0, 0);
        made->UpdatePlacement(3, 0);
        made->GetSkeleton()->NotifyViews();
        control.active = truck;
        Actor::ControlServices().control = &control;
    }
    void TearDown() override
    {
        // The control is a member of this fixture, so the global pointer has to go before the
        // fixture does, or it would dangle into the next test.
        Actor::ControlServices().control = nullptr;
        truck = nullptr;
        // The truck goes first, while the entity data, materials and modules it was built with are
        // still there.
        made.Reset();
        ActiveTemplate::ResetCommands();
        Entity::ReleaseEntityData();
        Entity::ClearMaterials();
        Entity::ClearColliderProfiles();
        Actor::ReleaseActorModule();
        Actor::ReleaseFsmModule();
        Entity::ResetGameEntityServices();
        Entity::ResetExtenderRegistry();
        Entity::ReleaseGameEntityModule();
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseBoneKeywords();
        ReleaseBoundingObjectKeywords();
        ReleaseResourceKeywords();
        Entity::ResetEntityServices();
        eMeshGLFixture::TearDown();
    }
    // Draws the truck's skeleton alone from a fixed viewpoint and returns the pixels. The camera
    // is shared, so every call sets it up again; with an unchanged truck two pictures can be
    // compared for equality.
    std::vector<uint32_t> Draw()
    {
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(kSide, kSide);
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(5000);
        camera.LookAt({170, -130, 120}, {0, 0, 25}, 0, true);
        Render::PrepareFramePipeline();
        truck->GetSkeleton()->Draw(&Render::GetFramePipeline());
        Render::DrawFramePipeline();
        return ReadBack();
    }

    eActiveControl control;
    eRefPtr<eEntity> made;
    eActor* truck = nullptr;
};

} // namespace

TEST_F(ComponentGL, ABrokenEngineShowsItsBrokenMeshAndRestoringGivesTheFirstPictureBack)
{
    const std::vector<uint32_t> whole = Draw();
    // Takes the first pixel as the background, which relies on this viewpoint leaving that corner
    // of the picture empty.
    const uint32_t background = whole[0];
    int covered = 0;
    for (uint32_t p : whole)
        covered += p != background;
    // Guards the comparisons below: with the truck out of view, two pictures would match whatever
    // the command did.
    ASSERT_GT(covered, kSide * kSide / 10) << "the truck fills the view";

    EXPECT_EQ(Run("g_component break \"engine\""), "");
    // The command changes the state at once, but the mesh waits for StepComponents, so the picture
    // drawn in between must equal the first one.
    EXPECT_EQ(truck->FindComponent(eTag("engine"))->state, 1);
    EXPECT_EQ(Draw(), whole) << "the view changes at the next step";
    truck->StepComponents();
    const std::vector<uint32_t> broken = Draw();
    int changed = 0, outside = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        if (broken[i] != whole[i]) {
            ++changed;
            // A changed pixel that was background before means the broken mesh reaches beyond the
            // whole one's outline. A truck pixel that turns into background counts as changed but
            // not as outside.
            outside += whole[i] == background;
        }
    // The bounds are shares of the picture: for a side of 200, the truck must cover more than 4000
    // of 40000 pixels, and the break must change more than 400 but fewer than half of those
    // covered.
    EXPECT_GT(changed, kSide * kSide / 100) << "the engine's pixels";
    EXPECT_LT(changed, covered / 2) << "only the engine";
    EXPECT_EQ(outside, 0) << "the broken engine has the whole one's shape";

    EXPECT_EQ(Run("g_component restore \"engine\""), "");
    truck->StepComponents();
    // Equality over all pixels, not a count: nothing of the broken look may stay behind.
    EXPECT_EQ(Draw(), whole);
}

// Two ways for a command to find no target: the truck has no component of that name, or the
// control names no active entity while the truck still exists.
TEST_F(ComponentGL, AMissingComponentWarnsAndAnotherUnitIsNotTouched)
{
    EXPECT_EQ(Run("g_component destroy \"turret\""), "");
    EXPECT_TRUE(log.Contains("Can't find component in entity"));
    control.active = nullptr;
    EXPECT_EQ(Run("g_component break \"engine\""), "");
    EXPECT_EQ(truck->FindComponent(eTag("engine"))->state, 0) << "nothing selected, nothing active";
}
