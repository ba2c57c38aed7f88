// The player's unit selection on the demo mission without a screen: the
// controller is made at the mission's load; groups keep a unit in one group
// only; the quant's purge of a unit that may no longer be selected writes
// its unlock record (the purge runs in synchronised mode, which writes no
// other records) so the unit is not left locked; a lock record executed in
// the quant echoes no command back.
#include "tests/scene_battle/SceneFixture.h"

#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/eUnitSelection.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "TestSupport.h"
#include "scene/eSceneIds.h"
#include "game_ui/control/eSceneControl.h"
#include "profile/eSettings.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "gui/eStuffInfo.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001, kSniper = 0x8002;

class ShippedSelection : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        Interface::Action::LoadActions();
        StartDemo();
        RunQuants(2);
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr) << "made at the mission's load";
    }
    void TearDown() override
    {
        eShippedFixture::TearDown();
        Interface::Action::ReleaseActions();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    GameControl::eGameControl* control = nullptr;
};

} // namespace

TEST_F(ShippedSelection, AUnitIsInOneGroupOnlyAndAGroupTakesOnlyItsLastUnits)
{
    SceneEditor::eSelectionActor& selection = control->Selection();
    selection.Select(Unit(kSecond), true);
    control->AssignGroup(1);
    selection.Clear();
    selection.Select(Unit(kSniper), true);
    control->AssignGroup(1);
    EXPECT_EQ(control->GetGroupOf(Unit(kSniper)), 1);
    EXPECT_EQ(control->GetGroupOf(Unit(kSecond)), -1) << "group 2 was assigned again";
    control->AssignGroup(2);
    EXPECT_EQ(control->GetGroupOf(Unit(kSniper)), 2) << "moved to group 3";
    EXPECT_TRUE(control->GetGroup(1).empty());
    EXPECT_EQ(control->ResolveGroupMember(uint16_t(Unit(kSniper)->GetSlotId())), Unit(kSniper));
    // A selection of the squad's leader alone gives the squad the number.
    selection.Clear();
    selection.Select(Unit(kRifleman), true);
    control->AssignGroup(4);
    EXPECT_TRUE(control->GetGroup(4).empty());
    EXPECT_NE(control->GetSquadOfGroup(4), -1);
}

TEST_F(ShippedSelection, ThePurgeInsideTheQuantUnlocksTheUnitItDrops)
{
    eActor* second = Unit(kSecond);
    control->Selection().Select(second, true);
    RunQuants(1);
    ASSERT_TRUE(second->HasActorFlag(eActor::FlagSelected)) << "the lock record ran";
    EXPECT_EQ(Interface::PendingBytes(), 0u) << "the executed lock writes nothing back";
    second->SetAbleFlag(Actor::AbleSelect, false);
    RunQuants(1);
    EXPECT_FALSE(control->Selection().Contains(second)) << "purged";
    RunQuants(1);
    EXPECT_FALSE(second->HasActorFlag(eActor::FlagSelected)) << "its unlock record ran";
}

// The forced action lasts while the selection offers it.
TEST_F(ShippedSelection, TheForcedActionGoesWhenTheSelectionNoLongerOffersIt)
{
    using Interface::Action::FindAction;
    control->Selection().Select(Unit(kRifleman), true);
    control->Selection().UpdateState();
    const std::vector<Interface::Action::eGeneric*>& actions = control->Selection().GetActions();
    ASSERT_NE(std::find(actions.begin(), actions.end(), FindAction("rotate")), actions.end());
    control->SetForcedAction(FindAction("rotate"));
    EXPECT_EQ(control->GetForcedAction(), FindAction("rotate"));
    control->Selection().Select(Unit(kSecond), true);
    EXPECT_EQ(control->GetForcedAction(), FindAction("rotate")) << "still offered";
    control->Selection().Clear();
    control->Selection().Update();
    EXPECT_EQ(control->GetForcedAction(), nullptr);
    control->ToggleForcedAction(FindAction("move"));
    control->ToggleForcedAction(FindAction("move"));
    EXPECT_EQ(control->GetForcedAction(), nullptr) << "toggled twice";
}

// A rebuilt registry frees the actions the selection listed; the hot keys
// run over the list before the next UpdateState collects it again, so it
// must hold the new registry's actions of the same names by then.
TEST_F(ShippedSelection, AfterARebuiltRegistryTheHotKeysFindLiveActions)
{
    using namespace Interface::Action;
    constexpr int32_t kF12 = 88;
    control->Selection().Select(Unit(kRifleman), true);
    control->Selection().UpdateState();
    std::vector<std::string> names;
    for (eGeneric* action : control->Selection().GetActions())
        names.push_back(action->GetName().Str());
    ASSERT_NE(std::find(names.begin(), names.end(), "rotate"), names.end());
    LoadActions();
    const std::vector<eGeneric*>& actions = control->Selection().GetActions();
    ASSERT_EQ(actions.size(), names.size()) << "every listed action is in the new registry too";
    for (size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i]->GetName().Str(), names[i]) << "in the same order";
        EXPECT_EQ(FindActionByIndex(actions[i]->GetIndex()), actions[i]) << names[i];
    }
    eGeneric* rotate = FindAction("rotate");
    rotate->hotKey = kF12;
    control->OnMouseDown(kF12);
    EXPECT_EQ(control->GetForcedAction(), rotate) << "the key forces the new registry's action";
    control->SetForcedActionQuietly(nullptr);
}

// A registry rebuilt without the listed actions (a mod taken out) leaves
// none of them in the list: the names find nothing and are dropped, and
// the next rebuild brings them back with the next collection.
TEST_F(ShippedSelection, ActionsTheRebuiltRegistryNoLongerHasLeaveTheList)
{
    using namespace Interface::Action;
    control->Selection().Select(Unit(kRifleman), true);
    control->Selection().UpdateState();
    const size_t listed = control->Selection().GetActions().size();
    ASSERT_GT(listed, 0u);
    ReleaseActions();
    ASSERT_EQ(FindAction("rotate"), nullptr);
    EXPECT_TRUE(control->Selection().GetActions().empty()) << "an action the registry lost is still offered";
    LoadActions();
    EXPECT_TRUE(control->Selection().GetActions().empty()) << "dropped names stay dropped until collected";
    control->Selection().UpdateState();
    EXPECT_EQ(control->Selection().GetActions().size(), listed);
    for (eGeneric* action : control->Selection().GetActions())
        EXPECT_EQ(FindAction(action->GetName()), action);
}

// A unit whose land patch has refitted the terrain's mesh is ground from
// then on: the selection test (shared by clicks and boxes) refuses it
// unless any game entity is asked for.
TEST_F(ShippedSelection, AUnitWhosePatchIsInTheTerrainIsNoLongerSelectable)
{
    using namespace SceneEditor;
    eActor* second = Unit(kSecond);
    constexpr uint32_t kFlags = SelectKind1 | SelectKind2 | SelectWithSelectFlag;
    ASSERT_TRUE(control->Selection().CanSelect(second, kFlags));
    auto* patch = dynamic_cast<Entity::eLandPatchExtender*>(second->GetOrCreateExtender(eTag("land_patch_height")));
    ASSERT_NE(patch, nullptr);
    EXPECT_TRUE(control->Selection().CanSelect(second, kFlags)) << "a patch not yet in the terrain";
    patch->ModifyTerrainMesh();
    ASSERT_TRUE(Entity::eLandPatchExtender::IsMeshApplied(second)) << "the demo has a terrain to refit";
    EXPECT_FALSE(control->Selection().CanSelect(second, kFlags));
    EXPECT_TRUE(control->Selection().CanSelect(second, kFlags | SelectAnyGameEntity));
}

// The silhouette mode is the profile's: a new controller starts in the mode
// the player left, and each change is written back for the next battle.
TEST_F(ShippedSelection, TheSilhouetteModeComesFromTheProfileAndGoesBackToIt)
{
    const eTag manager("game_manager");
    for (const bool saved : {true, false}) {
        User::LiveSettings().highlightSilhouettes = saved;
        eSceneControl::Destroy(manager);
        ASSERT_EQ(GameControl::eGameControl::Instance(), nullptr);
        eSceneControl::Get(manager);
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->IsHighlightOn(), saved) << "read at construction";
        control->SetSilhouettes(!saved);
        EXPECT_EQ(User::LiveSettings().highlightSilhouettes, !saved) << "written back";
        control->SetSilhouettes(saved);
        EXPECT_EQ(User::LiveSettings().highlightSilhouettes, saved);
    }
}

// Mods reloaded rebuild the registry: the forced and the current action
// are the new registry's of their names, and a forced action whose file is
// gone is no longer forced (the old one would still issue with its stale
// index).
TEST_F(ShippedSelection, TheForcedAndCurrentActionsFollowARebuiltRegistryByName)
{
    using namespace Interface::Action;
    const std::filesystem::path file = TestSupport::ScratchFolder("following_actions") / "sabotage.set";
    std::ofstream(file, std::ios::binary) << "{action {Cursor} {target ground}}";
    const std::string key = IO::RepositoryKey("/interface/action/sabotage.set");
    IO::Repository::RegisterFile(file.string(), key);
    LoadActions();
    eGeneric* sabotage = FindAction("sabotage");
    ASSERT_NE(sabotage, nullptr);
    control->SetForcedActionQuietly(sabotage);
    ASSERT_NE(control->GetCurrentAction(), nullptr);
    ASSERT_EQ(control->GetCurrentAction()->GetName().Str(), "move");

    for (const bool fileKept : {true, false}) {
        SCOPED_TRACE(fileKept ? "the mod's file kept" : "the mod's file gone");
        if (!fileKept)
            IO::Repository::Remove(key);
        eGeneric* old = control->GetForcedAction();
        LoadActions();
        EXPECT_EQ(control->GetCurrentAction(), FindAction("move"));
        if (fileKept) {
            ASSERT_NE(FindAction("sabotage"), nullptr);
            EXPECT_NE(FindAction("sabotage"), old) << "a new registry's action";
            EXPECT_EQ(control->GetForcedAction(), FindAction("sabotage"));
        } else {
            ASSERT_EQ(FindAction("sabotage"), nullptr);
            EXPECT_EQ(control->GetForcedAction(), nullptr) << "dropped";
        }
    }
    // The mouse runs over the dropped action without it.
    control->OnMouseMove(Point2i(400, 300));
    EXPECT_EQ(control->GetForcedAction(), nullptr);
}

// The twenty aggregated states over the demo's soldiers: a state shared by
// every unit reads its value, one that differs reads 2, and a state no unit
// takes part in (no crewed gun, no tractor here) stays -1.
TEST_F(ShippedSelection, TheTwentyStatesAggregateOverTheSelectedUnits)
{
    SceneEditor::eSelectionActor& selection = control->Selection();
    eActor* second = Unit(kSecond);
    eActor* sniper = Unit(kSniper);
    second->SetImpregnability(2);
    selection.Select(second, true);
    selection.UpdateState();
    const struct
    {
        size_t index;
        int32_t alone, both;
        const char* what;
    } cases[] = {
        {2, 1, 1, "fire mode 0 for both"},
        {0, 0, 0, "fire mode 1 for neither"},
        {13, 1, 2, "only the first unit is impregnable from one side"},
        {15, 1, 1, "both hold their weapons in hand"},
        {14, 0, 0, "so neither only carries one"},
        {11, -1, -1, "no crewed gun"},
        {12, -1, -1, "no crewed gun"},
        {18, -1, -1, "no tractor"},
        {19, -1, -1, "no tractor"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selection.GetState(c.index), c.alone) << "state " << c.index << " alone: " << c.what;
    for (size_t i = 0; i < SceneEditor::eSelectionActor::kStates; ++i)
        EXPECT_NE(selection.GetState(i), 2) << "state " << i << " of one unit is never mixed";
    selection.Select(sniper, true);
    selection.UpdateState();
    for (const auto& c : cases)
        EXPECT_EQ(selection.GetState(c.index), c.both) << "state " << c.index << " of both: " << c.what;
    for (size_t i : {16u, 17u})
        EXPECT_NE(selection.GetState(i), -1) << "state " << i << ": their rifles take rounds";
}

// An item dragged from the active unit's box over the scene may be dropped
// there and its drop writes one inventory record; without an active unit
// the drop is refused, and a payload of another kind is not the scene's.
TEST_F(ShippedSelection, AnItemDroppedOnTheSceneWritesItsDropRecord)
{
    eActor* rifleman = Unit(kRifleman);
    const Inventory::eBox* box = Inventory::GetBox(rifleman);
    ASSERT_TRUE(box && !box->Items().empty());
    Inventory::eItem* item = box->Items().front();
    EXPECT_FALSE(control->OnDrag(1)) << "no drag";
    auto* drag = new GUI::DragNDrop::eStuffInfo(nullptr, Inventory::eLocation::AtItem(item));
    drag->Start();
    drag->accepted = 1;
    EXPECT_TRUE(control->OnDrag(1));
    EXPECT_EQ(drag->accepted, 0) << "nobody to drop it";
    control->Selection().Select(rifleman, true);
    RunQuants(1);
    ASSERT_EQ(control->GetActiveEntity(), rifleman);
    ASSERT_EQ(Interface::PendingBytes(), 0u);
    EXPECT_TRUE(control->OnDrag(1));
    EXPECT_EQ(drag->accepted, 1);
    EXPECT_TRUE(control->OnDrag(5));
    EXPECT_GT(Interface::PendingBytes(), 0u) << "the drop record";
    GUI::DragNDrop::ResetDragNDrop();
    // The soldier puts it down with his own hands, a few quants on.
    for (int i = 0; i < 300 && std::find(box->Items().begin(), box->Items().end(), item) != box->Items().end(); ++i)
        RunQuants(1);
    EXPECT_TRUE(std::find(box->Items().begin(), box->Items().end(), item) == box->Items().end())
        << "the item left the box";
}
