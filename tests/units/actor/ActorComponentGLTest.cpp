// The demo truck on the real headless device: "g_component break" on the
// game control's active truck swaps the engine's mesh for the broken look
// of truck_x at the next step, and only where the engine stands; "restore"
// gives the first picture back.
#include "tests/visuals/MeshGLFixture.h"
#include "animation/eIkBone.h"

#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Types.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "units/sensing/eActorVision.h"

#include "ConsoleLines.h"
#include "core/eActiveTemplateCommands.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "visuals/eSpriteView.h"
#include "entity/eColliderProfiles.h"
#include "entity/extenders/eEntityExtenders.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eMaterials.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingObject.h"
#include "io/resource/eResource.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eFsm.h"
#include "units/actor/eGameControlServices.h"
#include "tests/units/SelectionListFake.h"
#include "scene/eScenePlayers.h"
#include "units/eUnitCommands.h"
#include "visuals/eViewFactory.h"

#include <filesystem>
#include <fstream>

using namespace MeshTest;

namespace {

// A game control whose active entity a test sets directly and whose selection is the plain list.
// IsSelected answers false whatever the list holds, so selection has to be asked through
// InSelection or GetSelection.
class eActiveControl : public GameControl::eControl
{
public:
    eEntity* GetActiveEntity() const override { return active; }
    bool IsSelected(const eActor*) const override { return false; }
    SceneEditor::eSelectionAbstract& GetSelection() override { return selection; }
    bool SelectEntity(eEntity* entity, bool on) override { return selection.Set(entity, on); }
    bool InSelection(const eEntity* entity) const override { return selection.Contains(entity); }
    void DropManualControl(eActor&) override {}
    bool IsHighlightOn() const override { return false; }

    // A bare pointer that keeps nothing alive; the entity is held by a reference in the fixture.
    eEntity* active = nullptr;
    ActorTest::eSelectionList selection;
};

// Makes one truck from the shipped definitions, puts it at the origin as the active entity and
// draws it into a pixel vector, so that a test can run a console line and compare the pictures
// before and after.
class ComponentGL : public eMeshGLFixture, public TestSupport::ConsoleLines
{
protected:
    using TestSupport::ConsoleLines::Run;
    // The order counts: the device comes first, then keywords and modules, then the mounted files,
    // then the tables the truck's definition refers to by name, and last LoadEntityData, which
    // makes the definition available to FindRawEntity.
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        RegisterResourceKeywords();
        RegisterBoundingObjectKeywords();
        Bone::RegisterBoneKeywords();
        // The demo soldier's aiming bones are IK bones.
        Bone::RegisterIkBones();
        Visuals::RegisterViewFactory();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        Entity::RegisterGameEntityModule();
        Entity::RegisterEntityExtenders();
        Actor::RegisterFsmModule();
        Actor::RegisterActorModule();
        ActiveTemplate::ResetCommands();
        Actor::RegisterUnitCommands();
        MountDemo();
        // truck_x and truck_xx are mounted along with the truck because a damaged component takes
        // its look from the definition with that suffix.
        MountShippedFiles({"entity/demo/truck.def", "entity/demo/truck_x.def", "entity/demo/truck_xx.def",
                           "set/level_of_detail.set", "set/colliders.set", "set/material.set", "set/pather.set",
                           "set/vision/settings.set", "set/vision/vision.set"});
        // The truck names its pather type.
        Scene::LoadBuiltInTerrainTypes();
        Pather::RegisterPatherModule();
        Pather::LoadProfiles();
        // The truck's cab visor names a shipped vision profile.
        Actor::Vision::Load();
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Entity::LoadEntityData();
        const eEntity* prototype = Entity::FindRawEntity("truck");
        ASSERT_NE(prototype, nullptr);
        // Adopt takes over the reference that CreateInstance hands out, so the instance goes when
        // made is reset. CopyFrom then fills it from the prototype.
        made = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
        made->CopyFrom(*prototype, eResource::AcquireCopy);
        truck = eActor::Cast(made.Get());
        ASSERT_NE(truck, nullptr);
        made->Placement().T = Vector3(0, 0, 0);
        made->UpdatePlacement(3, 0);
        made->GetSkeleton()->NotifyViews();
        control.active = truck;
        // The services keep the address of a fixture member, so the tear-down has to clear it
        // before the fixture goes.
        Actor::ControlServices().control = &control;
    }
    void TearDown() override
    {
        Actor::ControlServices().control = nullptr;
        // The bare truck pointer is dropped together with the reference that keeps the truck
        // alive, and both go before the entity data and the modules the truck was built from.
        truck = nullptr;
        made.Reset();
        ActiveTemplate::ResetCommands();
        Entity::ReleaseEntityData();
        Actor::Vision::Release();
        Entity::ClearMaterials();
        Entity::ClearColliderProfiles();
        Actor::ReleaseActorModule();
        Actor::ReleaseFsmModule();
        Pather::ReleasePatherModule();
        Scene::ClearTerrainTypes();
        Entity::ResetGameEntityServices();
        Entity::ResetExtenderRegistry();
        Entity::ReleaseGameEntityModule();
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseIkBones();
        Bone::ReleaseBoneKeywords();
        ReleaseBoundingObjectKeywords();
        ReleaseResourceKeywords();
        Entity::ResetEntityServices();
        eMeshGLFixture::TearDown();
    }
    // Draws the truck's skeleton from a fixed camera and returns the pixels. Since the camera is
    // set anew on each call, two results may be compared index by index. The components are not
    // stepped here, so a changed state does not show until a test calls StepComponents.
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
    // The corner pixel serves as the background colour, which holds as long as the truck leaves
    // that corner free.
    const uint32_t background = whole[0];
    int covered = 0;
    for (uint32_t p : whole)
        covered += p != background;
    // More than a tenth of the picture must be truck. An empty picture would equal itself after
    // the repair and prove nothing.
    ASSERT_GT(covered, kSide * kSide / 10) << "the truck fills the view";

    EXPECT_EQ(Run("g_component break \"engine\""), "");
    // The command sets the state to 1 at once, while the mesh waits for StepComponents; that is
    // why the next picture must still equal the first.
    EXPECT_EQ(truck->FindComponent(eTag("engine"))->state, 1);
    EXPECT_EQ(Draw(), whole) << "the view changes at the next step";
    truck->StepComponents();
    const std::vector<uint32_t> broken = Draw();
    int changed = 0, outside = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        if (broken[i] != whole[i]) {
            ++changed;
            // Counts changed pixels that used to be background. Zero means that the broken mesh
            // does not reach beyond the outline of the whole truck.
            outside += whole[i] == background;
        }
    // The bounds keep the change local: more than one pixel in a hundred of the picture, but less
    // than half of those the truck covers.
    EXPECT_GT(changed, kSide * kSide / 100) << "the engine's pixels";
    EXPECT_LT(changed, covered / 2) << "only the engine";
    EXPECT_EQ(outside, 0) << "the broken engine has the whole one's shape";

    EXPECT_EQ(Run("g_component restore \"engine\""), "");
    truck->StepComponents();
    EXPECT_EQ(Draw(), whole);
}

TEST_F(ComponentGL, AMissingComponentWarnsAndAnotherUnitIsNotTouched)
{
    // The command's answer is empty for a missing component too; the warning is found in the log.
    EXPECT_EQ(Run("g_component destroy \"turret\""), "");
    EXPECT_TRUE(log.Contains("Can't find component in entity"));
    // The selection list is empty as well, so the command has no unit to work on and the engine
    // stays in state 0.
    control.active = nullptr;
    EXPECT_EQ(Run("g_component break \"engine\""), "");
    EXPECT_EQ(truck->FindComponent(eTag("engine"))->state, 0) << "nothing selected, nothing active";
}

namespace {

// A soldier on the demo skeleton, which carries the four selection markers.
class MarkerGL : public ComponentGL
{
protected:
    // Builds on the truck's set-up and adds a soldier from a definition written here. The
    // definition is registered after the entity data were loaded, so it has to be named to
    // RegisterDefinition by itself.
    void SetUp() override
    {
        ComponentGL::SetUp();
        const std::filesystem::path file = TestSupport::ScratchFolder("actor_marker") / "marked.def";
        std::ofstream(file, std::ios::binary) << R"({actor {Skeleton "/mesh/demo/soldier.bone"} {Props "human"}})";
        IO::Repository::RegisterFile(file.string(), IO::RepositoryKey("/entity/t/marked.def"));
        Entity::RegisterDefinition("/entity/t/marked.def");
        // The lookup name is the file name without folder and extension: "/entity/t/marked.def" is
        // found as "marked".
        const eEntity* prototype = Entity::FindRawEntity("marked");
        ASSERT_NE(prototype, nullptr);
        soldierEntity = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
        soldierEntity->CopyFrom(*prototype, eResource::AcquireCopy);
        soldier = eActor::Cast(soldierEntity.Get());
        // The definition has no brain block, so a plain brain is given by hand; nothing here
        // deletes it.
        soldier->SetBrain(new Actor::eBrain());
        Scene::ResetPlayers();
        Scene::SetPlayerCount(2);
        Scene::SetCurrentPlayer(0);
        soldier->SetPlayer(0);
        soldier->Abilities().Set(Actor::AbleSelect);
        // The base set-up made the truck active. Clearing it leaves each test to decide who is
        // active.
        control.active = nullptr;
    }
    void TearDown() override
    {
        // Runs for every marker test, also when one stops early between adding the pause and
        // removing it. The fixture's address is the key of that pause.
        eQuantControl::Instance().RemovePause(this);
        // The marker colours live in the shared services, so a test's colours would otherwise
        // reach the next one.
        Actor::ControlServices().selection = GameControl::eSelectionSettings();
        Scene::ResetPlayers();
        soldier = nullptr;
        soldierEntity.Reset();
        ComponentGL::TearDown();
    }
    // Puts the marker into one text: "none" without a sprite, else the sprite's name, with "
    // hidden" added when the view is hidden, as in "selection_active hidden".
    std::string Marker() const
    {
        const eSpriteView* marker = soldier->GetSelectionMarker();
        if (!marker)
            return "none";
        return marker->GetName().Str() + (marker->HasFlag(eView::FlagHidden) ? " hidden" : "");
    }

    eRefPtr<eEntity> soldierEntity;
    eActor* soldier = nullptr;
};

} // namespace

TEST_F(MarkerGL, TheMarkerFollowsSelectionActivityAndLinks)
{
    // Two different colours, so that the checks below can tell which of the settings the marker
    // used.
    Actor::ControlServices().selection.selected = 0xff00ff00u;
    Actor::ControlServices().selection.active = 0xffff0000u;
    soldier->UpdateSelectionMarker();
    EXPECT_EQ(Marker(), "selection_selectable");
    soldier->SetSelected(true);
    soldier->UpdateSelectionMarker();
    EXPECT_EQ(Marker(), "selection_selected");
    EXPECT_EQ(soldier->GetMarkerColour(), 0xff00ff00u);
    // The soldier stays selected, so this shows that being active wins over being selected, in the
    // sprite and in the colour.
    control.active = soldier;
    soldier->UpdateSelectionMarker();
    EXPECT_EQ(Marker(), "selection_active");
    EXPECT_EQ(soldier->GetMarkerColour(), 0xffff0000u);

    // Linked into a place other than kind 5: no marker, selected or not.
    eRefPtr<eGameEntity> carrier = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    soldier->CreatePlaceLink();
    soldier->GetPlaceLink().Link(carrier.Get(), 2);
    soldier->Abilities().Reset(Actor::AbleSelect);
    soldier->UpdateSelectionMarker();
    EXPECT_EQ(Marker(), "none");
    // The carrier is a local and goes at the end of the test, while the soldier lives until the
    // tear-down, so the link is cut here.
    soldier->GetPlaceLink().Link(nullptr, 0);
}

TEST_F(MarkerGL, AMarkerChangedInsideAQuantDrawsNothingFromTheSynchronisedGenerator)
{
    // Makes the synchronised generator current, as in a quant. A tagged draw from it would move
    // the ring's position, so an equal position afterwards means that the marker updates drew
    // nothing; on failure the message shows the entry at the old position.
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    const int position = XRndTagRing::Position();
    soldier->SetSelected(true);
    soldier->UpdateSelectionMarker();
    control.active = soldier;
    soldier->UpdateSelectionMarker();
    EXPECT_EQ(XRndTagRing::Position(), position) << XRndTagRing::Entry(position);
    // The updates must also leave the synchronised generator current, whatever they used in
    // between.
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    XRnd::SetCurrent(previous);
    EXPECT_EQ(Marker(), "selection_active");
}

TEST_F(MarkerGL, WhilePausedTheMarkerWaitsForTheFirstRenderAfter)
{
    soldier->UpdateSelectionMarker();
    ASSERT_EQ(Marker(), "selection_selectable");
    eQuantControl::Instance().AddPause(this);
    soldier->SetSelected(true);
    soldier->UpdateSelectionMarker();
    EXPECT_EQ(Marker(), "selection_selectable") << "unchanged while paused";
    EXPECT_TRUE(soldier->HasActorFlag(eActor::FlagMarkerDeferred));
    eQuantControl::Instance().RemovePause(this);
    Render::PrepareFramePipeline();
    // The put-off update is made by Render: it brings the marker up to date and clears the
    // deferred flag. The call stands between preparing and drawing the pipeline because it adds to
    // that pipeline.
    soldier->Render(&Render::GetFramePipeline());
    Render::DrawFramePipeline();
    EXPECT_EQ(Marker(), "selection_selected");
    EXPECT_FALSE(soldier->HasActorFlag(eActor::FlagMarkerDeferred));
}
