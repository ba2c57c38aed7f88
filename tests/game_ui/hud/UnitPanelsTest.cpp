// The unit panels, bars and group panels over the demo mission on the
// headless device: the panel base's size modes and refresh throttle, the
// icon paths, the human and vehicle panels' texts and rows, the bars'
// choice of unit and their deferred refresh inside a quant, the equipment
// popup's wish and places, the stars' layout, the selectors' texts and
// blinking, the group panels' rebuild rule, the squads column's order,
// marks and Shift merge, the ammunition counters; and what a panel does
// when its unit goes away or the scene is destroyed.
#include "tests/velmorand/GuiFrameFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "core/eActiveTemplate.h"
#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "core/eTags.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/hud/panels/eActorBars.h"
#include "game_ui/hud/panels/eBreedLooks.h"
#include "game_ui/hud/panels/eGroupPanels.h"
#include "game_ui/hud/panels/ePanelActor.h"
#include "game_ui/hud/panels/eUnitPanels.h"
#include "game_ui/hud/panels/eWeaponSelectors.h"
#include "game_ui/hud/eInterfaceSettings.h"
#include "game_ui/hud/eVehicleDescription.h"
#include "gui/eScreenshots.h"
#include "game_ui/control/eSceneControl.h"
#include "render/eCamera.h"
#include "geometry/eMatrix.h"
#include "io/eIOStreamMemory.h"
#include "gui/eDialogFactory.h"
#include "gui/eStaticText.h"
#include "render/eMaterial.h"
#include "render/sprites/eSprite.h"
#include "ai/humans/eHuman.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace GameControl;

// Scene ids of the demo mission's units used throughout. A few more appear as literals: 0x8003 is
// the enemy's man, 0x8011 the gun mount with its place "mg", 0x8013 a soldier outside the
// rifleman's squad, 0x8082 a driver seated in a truck. The expectations below rest on those roles,
// so a change of ids in the mission breaks them.
constexpr uint16_t kRifleman = 0x8000, kSecond = 0x8001, kSniper = 0x8002, kTruck = 0x8007;

// Counts what the base asks of a derived panel.
class eCountingPanel : public ePanelActor
{
public:
    // The base passes false when the same unit is set again. The call is counted all the same, so
    // the tests can tell a repeated SetActor from one that was ignored.
    void OnActorChanged(bool changed) override
    {
        ++actorChanges;
        lastChanged = changed;
    }
    // One build adds exactly one child. That lets a test tell a rebuild that cleared the old
    // children (one child left) from one that piled new ones on top.
    void BuildChildren() override
    {
        ++builds;
        GUI::NewDialog(this, {4, 4}, {0, 0});
    }
    void Refresh() override { ++refreshes; }
    int actorChanges = 0, builds = 0, refreshes = 0;
    bool lastChanged = false;
};

// Starts the demo scene with a view and gives the panels a common parent, `root`. The tests drive
// the panels by selecting units, moving the test clock and drawing frames, so nothing here depends
// on real time.
class UnitPanels : public GuiFrameTest::GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GuiFrameTest::StartSceneData();
        Interface::Action::LoadActions();
        GuiFrameTest::StartDemoView(view);
        // A fatal assertion inside StartDemoView leaves that function alone, so SetUp has to look
        // for the failure itself. Returning here keeps `control` and `root` null, and TearDown
        // still runs, which is why it tests `root` before destroying it.
        if (HasFatalFailure())
            return;
        control = eGameControl::Instance();
        ASSERT_NE(control, nullptr);
        root = GUI::NewDialog(desktop, {1024, 768}, {0, 0});
    }
    void TearDown() override
    {
        // The two readers, the equipment factory and the popup's wish and place are static state
        // that outlives a test. Without these resets a test that installed its own would change
        // the panels of the tests after it.
        SetBreedLooksReader(nullptr);
        SetExperienceReader(nullptr);
        eActorBar::SetEquipmentFactory(nullptr);
        eActorBar::ResetPopupState();
        // The panels go first, while the scene, the view and the actions they refer to still
        // exist. Events posted up to then are run before the view and the scene data are taken
        // down beneath them.
        if (root)
            root->Destroy();
        GUI::ProcessPostedEvents();
        view.reset();
        GuiFrameTest::StopSceneData();
        Interface::Action::ReleaseActions();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    // Builds the panel through the dialog factory under its registered name, as a child of `root`.
    // The cast gives null when the name yields another type, so a test that asserts the result
    // also checks the registration.
    template <class T> T* Make(const char* name) { return dynamic_cast<T*>(GUI::CreateDialog(name, root)); }
    // For panel types that have no name in the factory, such as eCountingPanel. It makes by hand
    // the steps a test panel needs: creation first, then the parent, after which the panel belongs
    // to the tree under `root`.
    template <class T> T* MakePanel()
    {
        auto* panel = new T();
        panel->OnCreate();
        panel->SetParent(root);
        return panel;
    }
    // Replaces the whole selection and announces it. The message is handled before Send returns,
    // so a test can look at the bars right after this call without drawing a frame. Update comes
    // before the message because the listeners read the active unit from the selection.
    void Select(std::initializer_list<uint16_t> ids)
    {
        control->Selection().Clear();
        for (uint16_t id : ids)
            control->Selection().Select(Unit(id), true);
        control->Selection().Update();
        eEventMessage(SceneEditor::eSelectionActor::kEventUnitSelectionChanged).Send();
    }
    // Moves the test clock and nothing more: no frame is drawn and no timer runs. A panel that
    // should react needs a call such as RefreshIfDue, Frame or RunFor afterwards.
    void AdvanceMs(int64_t ms) { GuiFrameTest::g_now += MsToTicks(float(ms)); }

    std::unique_ptr<eSceneView> view;
    // Borrowed from the running game control, so the fixture does not delete it. State set on it,
    // such as the manual control lock, has to be put back by the test that sets it.
    eGameControl* control = nullptr;
    eDialog* root = nullptr;
};

// ---- the panel base

TEST_F(UnitPanels, SizeModesRebuildOnlyOnAChangeAndUnknownModesAreEmpty)
{
    auto* panel = MakePanel<eCountingPanel>();
    // `builds` is the running total, not the builds of one step. Mode 1 twice stays at 1, modes 2
    // and 3 raise it to 2 and 3, and the unknown mode 4 still counts as a change: it rebuilds, to
    // a total of 4, with an empty size.
    const struct
    {
        int mode;
        Point2i size;
        int builds;
    } steps[] = {{1, {205, 140}, 1}, {1, {205, 140}, 1}, {2, {104, 52}, 2}, {3, {37, 38}, 3}, {4, {0, 0}, 4}};
    for (const auto& step : steps) {
        eDialog* before = panel->Children().empty() ? nullptr : panel->Children().front();
        panel->SetSizeMode(step.mode);
        EXPECT_EQ(panel->Size(), step.size) << "mode " << step.mode;
        EXPECT_EQ(panel->builds, step.builds) << "mode " << step.mode;
        // Holds for the second step alone. On the first step there is no child yet, so `before` is
        // null, and from mode 2 on the total is past 1 and the old child is expected to be gone.
        if (step.builds == 1 && before) {
            EXPECT_EQ(panel->Children().front(), before) << "the same mode keeps its children";
        }
    }
    EXPECT_EQ(panel->Children().size(), 1u) << "each rebuild destroyed the old children";
}

// The wait is measured from SetActor. At 100 ms the call is dropped, at 100 + 200 = 300 ms the
// quarter second is over and both calls refresh, since a refresh does not start a new wait.
// Setting the same unit again does start one, so the last call is dropped and the count stays at
// 2.
TEST_F(UnitPanels, RefreshWaitsAQuarterSecondAfterEachUnitChange)
{
    auto* panel = MakePanel<eCountingPanel>();
    panel->SetActor(Unit(kRifleman));
    EXPECT_TRUE(panel->lastChanged);
    AdvanceMs(100);
    panel->RefreshIfDue();
    EXPECT_EQ(panel->refreshes, 0) << "100 ms after the change";
    AdvanceMs(200);
    panel->RefreshIfDue();
    panel->RefreshIfDue();
    EXPECT_EQ(panel->refreshes, 2) << "300 ms after it, every call refreshes";
    panel->SetActor(Unit(kRifleman));
    EXPECT_FALSE(panel->lastChanged) << "the same unit again";
    panel->RefreshIfDue();
    EXPECT_EQ(panel->refreshes, 2) << "but the set time was renewed";
}

// Panels hold a plain pointer to their unit, so they must drop it before the scene's units are
// deleted. The count of 2 is one change for taking the rifleman and one for letting him go, which
// shows that the derived panel is told about the release too.
TEST_F(UnitPanels, APanelLetsGoOfItsUnitWhenTheSceneIsDestroyed)
{
    auto* panel = MakePanel<eCountingPanel>();
    panel->SetActor(Unit(kRifleman));
    eEventMessage(ePanelActor::kEventSceneDestroying).Send();
    EXPECT_EQ(panel->GetActor(), nullptr);
    EXPECT_EQ(panel->actorChanges, 2);
}

TEST_F(UnitPanels, IconPathsFollowTagsBreedsAndTheResourceTree)
{
    eActor* rifleman = Unit(kRifleman);
    eActor* truck = Unit(kTruck);
    EXPECT_EQ(ePanelActor::GetUnitIconPath(truck, ePanelActor::IconUnit), "/interface/scene/unit_icon/truck");
    // Must run before the "car" tag is added below: the squad icon of a vehicle comes from its
    // class tag, and the truck has none to begin with. The empty path means no icon rather than a
    // stub.
    EXPECT_EQ(ePanelActor::GetUnitIconPath(truck, ePanelActor::IconSquad), "") << "a vehicle of no class";
    truck->GetGeneric().props.Add("car");
    EXPECT_EQ(ePanelActor::GetUnitIconPath(truck, ePanelActor::IconSquad), "/interface/scene/squad/car");
    // A kind of icon the panel does not know, and a null unit after it, give an empty path, so
    // callers need no check of their own before asking.
    EXPECT_EQ(ePanelActor::GetUnitIconPath(truck, 7), "");
    EXPECT_EQ(ePanelActor::GetUnitIconPath(nullptr, ePanelActor::IconUnit), "");
    // A breed whose plain icon exists but not with its nationality gets the stub.
    SetBreedLooksReader([](const eActor& soldier, eBreedLooks& looks) {
        // Returning false leaves the unit to the ordinary rules, so the reader changes the
        // soldiers' icons and no vehicle's.
        if (!(soldier.GetKind() & eEntity::KindHuman))
            return false;
        // The truck picture was shown to exist at the top of this test. The stub expected below
        // can therefore come only from the nationality, not from a wrong icon name.
        looks.icon = "Truck";
        looks.nationality = "ger";
        return true;
    });
    Actor::eBrain* brain = rifleman->GetBrain();
    ASSERT_NE(brain, nullptr);
    if (brain->IsSquadLeader()) {
        // A leader speaks through his squad's members; the path stays the stub too.
        EXPECT_EQ(ePanelActor::GetUnitIconPath(rifleman, ePanelActor::IconUnit), "/interface/scene/unit_icon/stub");
    }
    EXPECT_EQ(ePanelActor::GetUnitIconPath(Unit(kSniper), ePanelActor::IconUnit), "/interface/scene/unit_icon/stub");
}

// The soldier's kit, remade for each case: a rifle and a submachine gun of
// kinds made here, loaded or not, with or without their rounds in the box.
class UnitRoles : public UnitPanels
{
protected:
    // Fills a kind by hand instead of reading it from the game's data. The filling of a weapon and
    // the tag of its rounds must be the same word, as with "rifle_round", because that is how
    // rounds lying in the box are matched to the weapon.
    static void Kind(eStuff& stuff, std::initializer_list<const char*> tags, const char* filling)
    {
        for (const char* tag : tags)
            stuff.allTags.Add(tag);
        if (filling)
            stuff.filling.Add(filling);
    }
    void SetUp() override
    {
        UnitPanels::SetUp();
        // The base returns early when the demo does not start. Going on would look up a soldier in
        // a scene that is not there, and `inventory` staying null tells TearDown to leave the box
        // alone.
        if (HasFatalFailure())
            return;
        Kind(rifle, {"rifle", "weapon"}, "rifle_round");
        Kind(smg, {"smg", "weapon"}, "smg_round");
        Kind(rifleRounds, {"rifle_round", "ammo"}, nullptr);
        Kind(smgRounds, {"smg_round", "ammo"}, nullptr);
        soldier = Unit(kRifleman);
        inventory = Inventory::eManager::OfEntity(soldier);
        ASSERT_TRUE(inventory && inventory->GetBox());
        // His own kit steps aside for the test's; it goes back at the end.
        for (Inventory::eHolder* holder : inventory->Holders()) {
            // Emptying the box is what strips the soldier, so an item held in a hand but not lying
            // in the box would survive it and decide his role in place of the test's weapons.
            if (holder && holder->GetItem()) {
                ASSERT_TRUE(holder->GetItem()->GetBox()) << "every held item lies in the box";
            }
        }
        // A copy, for two reasons: Remove changes the box's list, which therefore cannot be the
        // one looped over, and the items have to be remembered so that TearDown can put them back.
        own = inventory->GetBox()->Items();
        for (Inventory::eItem* item : own)
            inventory->GetBox()->Remove(item);
    }
    void TearDown() override
    {
        // The test's items are removed and deleted first, which frees the cells the soldier's own
        // items return to. All of it happens before the base's TearDown, because that ends the
        // scene the soldier and his inventory belong to.
        if (inventory) {
            for (Inventory::eItem* item : std::vector<Inventory::eItem*>(inventory->GetBox()->Items())) {
                inventory->GetBox()->Remove(item);
                delete item;
            }
            for (Inventory::eItem* item : own)
                inventory->GetBox()->Append(item, item->GetCell());
        }
        UnitPanels::TearDown();
    }
    // Puts one item of the kind into the box, with `rounds` of the kind `loaded` in it; null and 0
    // make an empty weapon. The number of items already there serves as the column, so items get
    // columns 0, 1, 2 and do not overlap. This relies on the box having been emptied beforehand.
    void Carry(eStuff& stuff, eStuff* loaded, int rounds)
    {
        auto* item = new Inventory::eItem(eStuffObject(&stuff, 1, loaded, rounds));
        inventory->GetBox()->Append(item, {int8_t(inventory->GetBox()->Items().size()), 0});
    }

    // The items made by Carry refer to these kinds, so the items must be gone before the fixture
    // is destroyed. TearDown sees to that.
    eStuff rifle, smg, rifleRounds, smgRounds;
    eActor* soldier = nullptr;
    Inventory::eManager* inventory = nullptr;
    // The soldier's own items while they are out of his box. They are put back, not deleted.
    std::vector<Inventory::eItem*> own;
};

TEST_F(UnitRoles, TheWeaponRoleIsTheFirstUsableWeaponThenAnyThenSoldier)
{
    const struct
    {
        // Rounds loaded, where 0 stands for an empty weapon. Whether the matching rounds lie in
        // the box is a separate column, because a weapon counts as usable with either of the two.
        int rifleLoaded, smgLoaded;
        bool carriesRifle, carriesSmg, rifleRoundsInBox, smgRoundsInBox;
        const char* icon;
    } cases[] = {
        {0, 5, true, true, false, false, "smgunner"},  // the empty rifle yields to the loaded gun
        {0, 0, true, true, false, true, "smgunner"},   // the gun's rounds are in the box
        {0, 0, true, true, true, false, "rifleman"},   // the rifle's are
        {10, 5, true, true, false, false, "rifleman"}, // both fire: the rifle comes first
        {0, 0, true, true, false, false, "rifleman"},  // neither fires: the first kind he has
        {0, 0, true, false, false, false, "rifleman"}, // only the empty rifle
        {0, 0, false, true, false, false, "smgunner"},
        {0, 0, false, false, true, true, "soldier"},   // rounds but no weapon
    };
    for (const auto& c : cases) {
        // The box is emptied before each case, or the weapons and rounds of the previous one would
        // decide the role. The loop runs over a copy because Remove shortens the box's own list.
        for (Inventory::eItem* item : std::vector<Inventory::eItem*>(inventory->GetBox()->Items())) {
            inventory->GetBox()->Remove(item);
            delete item;
        }
        if (c.carriesRifle)
            Carry(rifle, c.rifleLoaded ? &rifleRounds : nullptr, c.rifleLoaded);
        if (c.carriesSmg)
            Carry(smg, c.smgLoaded ? &smgRounds : nullptr, c.smgLoaded);
        // A single round is enough: Carry makes an item with amount 1. The rounds are an item of
        // their own, hence no filling.
        if (c.rifleRoundsInBox)
            Carry(rifleRounds, nullptr, 0);
        if (c.smgRoundsInBox)
            Carry(smgRounds, nullptr, 0);
        EXPECT_EQ(ePanelActor::GetUnitIconPath(soldier, ePanelActor::IconSquad),
                  std::string("/interface/scene/squad/") + c.icon)
            << c.rifleLoaded << " " << c.smgLoaded << " " << c.carriesRifle << c.carriesSmg << c.rifleRoundsInBox
            << c.smgRoundsInBox;
    }
}

TEST_F(UnitPanels, OnlyThePlayersSelectableUnitsAreControllable)
{
    EXPECT_TRUE(ePanelActor::IsControllableUnit(Unit(kRifleman)));
    EXPECT_FALSE(ePanelActor::IsControllableUnit(Unit(0x8003))) << "the enemy's";
    EXPECT_FALSE(ePanelActor::IsControllableUnit(nullptr));
    EXPECT_EQ(ePanelActor::GetUnitTint(Unit(kRifleman)), 0xFF000000u);
    EXPECT_EQ(ePanelActor::GetUnitTint(Unit(0x8003)), 0xFF323232u);
    // The soldier himself does not change. The lock alone gives him the tint of a unit the player
    // may not command, and it is lifted again below because it is kept in the game control.
    control->SetManualControlLocked(true);
    EXPECT_EQ(ePanelActor::GetUnitTint(Unit(kRifleman)), 0xFF323232u) << "the mission locked direct control";
    control->SetManualControlLocked(false);
}

// ---- human and vehicle panels

TEST_F(UnitPanels, TheNameSplitsAtItsFirstBlank)
{
    auto* panel = Make<ePanelHuman>("panel_human");
    ASSERT_NE(panel, nullptr);
    // Setting a mode is what builds a panel's children, so it comes before the texts and pictures
    // of the panel are looked at. The other tests of panels made by name keep the same order.
    panel->SetSizeMode(ePanelActor::ModeLarge);
    auto* soldier = static_cast<eHuman*>(Unit(kRifleman));
    const struct
    {
        const char* name;
        const char* first;
        const char* rest;
    } cases[] = {{"Ivanov", "Ivanov", ""}, {"Ivan Petrov", "Ivan", "Petrov"}, {"Ivan P. Sidorov", "Ivan", "P. Sidorov"}};
    for (const auto& c : cases) {
        soldier->SetName(c.name);
        const ePanelHuman::eHumanInfo info = ePanelHuman::GetHumanInfo(soldier);
        // A soldier of a hero breed is shown by his kind's name, and then the names of this table
        // do not reach the panel. The test stops here as skipped, since a different demo soldier
        // is no error in the splitting.
        if (info.name != c.name)
            GTEST_SKIP() << "this soldier is not named by his personal name: " << info.name;
        panel->SetActor(soldier);
        EXPECT_EQ(panel->firstName->Text(), c.first) << c.name;
        EXPECT_EQ(panel->restOfName->Text(), c.rest) << c.name;
    }
}

TEST_F(UnitPanels, ALongTextIsShortenedAndWholeInTheHint)
{
    eStaticText* text = GUI::NewStaticText(root, "", {0, 0});
    SetFittedText(*text, 104, "Short", "%1%");
    EXPECT_EQ(text->Text(), "Short");
    EXPECT_TRUE(text->Hint().empty());
    const std::string longText = "A very long description of a soldier that cannot fit";
    // The exact cut depends on the font, so the test asks only that the text became shorter and
    // that the hint holds all of it. A text that fits leaves the hint empty, as the first half
    // shows, so no hint repeats what can be read already.
    SetFittedText(*text, 104, longText, "%1%");
    EXPECT_NE(text->Text(), longText);
    EXPECT_LT(text->Text().size(), longText.size());
    EXPECT_EQ(text->Hint(), longText);
}

TEST_F(UnitPanels, TheHumanPanelShowsHealthAndADeadOrMissingSoldierShowsNothing)
{
    auto* panel = Make<ePanelHuman>("panel_human");
    panel->SetSizeMode(ePanelActor::ModeLarge);
    panel->SetActor(Unit(kRifleman));
    ASSERT_NE(panel->healthBar, nullptr);
    EXPECT_GT(panel->healthBar->Value(), 0.5f);
    EXPECT_EQ(panel->picture->CurrentAnimation(), 0) << "the portrait shows";
    // Anything that is not a soldier is reported as dead with no health, so the panel needs no
    // separate case for a wrong unit.
    const ePanelHuman::eHumanInfo truck = ePanelHuman::GetHumanInfo(Unit(kTruck));
    EXPECT_TRUE(truck.dead);
    EXPECT_EQ(truck.health, 0.0f);
    panel->SetActor(nullptr);
    // With no unit the portrait's animation is removed, not merely hidden, so the last soldier's
    // face cannot come back.
    EXPECT_FALSE(panel->picture->HasAnimation(0));
}

// The portrait's grey tint is doubled back, so at rest it shows at its own
// brightness and a little brighter while the mouse is over the panel.
TEST_F(UnitPanels, ThePortraitBrightensUnderTheMouseAndComesBackAfter)
{
    auto* panel = Make<ePanelHuman>("panel_human");
    panel->SetSizeMode(ePanelActor::ModeLarge);
    panel->SetPosition(0, 300);
    panel->SetActor(Unit(kRifleman));
    ASSERT_EQ(panel->picture->CurrentAnimation(), 0);
    // The sampled point lies inside the portrait, turned into screen coordinates because the
    // frame's pixels are addressed on the screen.
    const Point2i at = panel->picture->ToScreen({32, 32});
    // Draws a new frame at each call, so a change by the mouse is seen in the very next reading.
    auto shade = [&] {
        const std::vector<uint32_t> pixels = Frame();
        return GuiFrameTest::Brightness(At(pixels, at.x, at.y));
    };
    const int rest = shade();
    ASSERT_GT(rest, 30);
    ASSERT_LT(rest, 600) << "room to brighten";
    panel->OnMouseEnter();
    const int hover = shade();
    // At least a twentieth brighter: from a rest value of 200 the hover must exceed 210. The
    // bounds on `rest` above keep the portrait neither so dark that a twentieth is lost in
    // rounding nor so bright that it cannot rise.
    EXPECT_GT(hover, rest + rest / 20) << "brighter under the mouse";
    panel->OnMouseLeave();
    EXPECT_NEAR(shade(), rest, 6) << "back to rest";

    // At rest the portrait is drawn as it is.
    GUI::eFXViewer::eAnimation* portrait = panel->picture->FindAnimation(0);
    ASSERT_TRUE(portrait && portrait->sprite && portrait->sprite->GetMaterial());
    Render::eMaterial& material = *portrait->sprite->GetMaterial();
    // The doubling flag and the grey tint have to go together. White with the flag still set would
    // show the picture at twice its brightness, and grey without it would show it too dark. The
    // reading stays near `rest`, which shows that the two cancel out.
    material.SetFlags(material.GetFlags() & ~Render::eMaterial::FlagModulate2x);
    panel->picture->SetColour(GUI::eFXViewer::kWhite);
    EXPECT_NEAR(shade(), rest, 9) << "the plain picture";
}

TEST_F(UnitPanels, TheVehiclePanelsRowsAreTheFilledValuesInOrder)
{
    auto* panel = Make<ePanelVehicle>("panel_vehicle");
    panel->SetSizeMode(ePanelActor::ModeLarge);
    // The plain truck has nothing to list; the one with the machine gun has.
    for (uint16_t id : {kTruck, uint16_t(0x8011)}) {
        panel->SetActor(Unit(id));
        VehicleDescription described(*Unit(id));
        // The expected rows in their fixed order with empty values left out, so rows close up
        // without gaps. If a vehicle had only armour and crew, armour would stand in row 0 and
        // crew in row 1.
        std::vector<std::string> values;
        for (const std::string* value : {&described.primaryWeapon, &described.secondaryWeapon, &described.armourText,
                                         &described.crewText, &described.maxSpeed})
            if (!value->empty())
                values.push_back(*value);
        for (int i = 0; i < ePanelVehicle::kRows; ++i) {
            const std::string& shown = panel->rows[i].text->Text();
            if (size_t(i) < values.size()) {
                // The row may decorate or shorten its value, so the first three characters are
                // enough to recognise it. A value shorter than three is compared whole, as substr
                // stops at the end.
                EXPECT_NE(shown.find(values[size_t(i)].substr(0, 3)), std::string::npos)
                    << id << " row " << i << ": " << shown << " / " << values[size_t(i)];
                EXPECT_EQ(panel->rows[i].icon->CurrentAnimation(), 0) << id << " row " << i;
            } else {
                EXPECT_TRUE(shown.empty()) << id << " row " << i;
                // Rows past the last value must lose both text and icon. The panel is reused for
                // the second vehicle, so leftovers from the first would show up here.
                EXPECT_FALSE(panel->rows[i].icon->HasAnimation(0)) << id << " row " << i;
            }
        }
    }
}

TEST_F(UnitPanels, TheFuelHintTruncatesToOneDecimal)
{
    // 12.57 would round to 12.6; cutting it to 12.5 means the hint does not claim more fuel than
    // there is. Whole numbers carry no decimal, so the capacity reads 100 and an empty tank 0.
    EXPECT_EQ(ePanelVehicle::FuelHint(12.57f, 100.0f), "fuel:12.5(100)");
    EXPECT_EQ(ePanelVehicle::FuelHint(0.0f, 40.0f), "fuel:0(40)");
}

TEST_F(UnitPanels, AComponentUnderRepairBlinksAndAWholeOneIsNotDrawn)
{
    eStructureView view;
    view.OnCreate();
    // A colour of 0 means the component is not drawn. State 1 is broken and state 2 destroyed; the
    // second argument says that a repair is under way, the third that a repair is possible.
    EXPECT_EQ(view.ComponentColour(0, false, true), 0u);
    EXPECT_NE(view.ComponentColour(1, false, true), view.ComponentColour(1, false, false))
        << "a broken component that cannot be repaired takes the destroyed colour";
    EXPECT_EQ(view.ComponentColour(2, false, true), view.ComponentColour(1, false, false));
    // Longer than the blink's 0.1 s, so a period already running is over when `first` is read.
    // After that reading, 50 ms is still inside the period and the colour holds, while 50 + 70 =
    // 120 ms is past it and the colour flips.
    AdvanceMs(120);
    const uint32_t first = view.ComponentColour(1, true, true);
    AdvanceMs(50);
    EXPECT_EQ(view.ComponentColour(1, true, true), first) << "within 0.1 s the blink holds";
    AdvanceMs(70);
    EXPECT_NE(view.ComponentColour(1, true, true), first) << "past it the blink flips";
}

// ---- bars

TEST_F(UnitPanels, EachBarShowsOnlyItsKindOfActiveUnit)
{
    auto* soldier = Make<eActorHumanBar>("gc_human_bar");
    auto* vehicle = Make<eActorVehicleBar>("gc_vehicle_bar");
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(vehicle, nullptr);
    const struct
    {
        std::vector<uint16_t> selected;
        // With two soldiers selected neither bar shows: a bar stands for a single active unit, and
        // a group has its own panels.
        bool soldier, vehicle;
    } cases[] = {{{kRifleman}, true, false}, {{kTruck}, false, true}, {{kRifleman, kSecond}, false, false}};
    for (const auto& c : cases) {
        // The same steps as the fixture's Select, written out because an initializer list cannot
        // be made from the vector of the table.
        control->Selection().Clear();
        for (uint16_t id : c.selected)
            control->Selection().Select(Unit(id), true);
        control->Selection().Update();
        eEventMessage(SceneEditor::eSelectionActor::kEventUnitSelectionChanged).Send();
        EXPECT_EQ(soldier->IsShown(), c.soldier) << c.selected.size();
        EXPECT_EQ(vehicle->IsShown(), c.vehicle) << c.selected.size();
    }
}

TEST_F(UnitPanels, ARefreshAskedInsideAQuantWaitsForTheNextPaint)
{
    auto* soldier = Make<eActorHumanBar>("gc_human_bar");
    Select({kRifleman});
    ASSERT_EQ(soldier->Panel()->GetActor(), Unit(kRifleman));
    // From here the code counts as running inside a quant. The selection message still reaches the
    // bar at once, but the bar only notes that it has to refresh and keeps its old unit.
    eQuantControl::Instance().PushSyncMode(true);
    Select({kSniper});
    EXPECT_TRUE(soldier->IsDeferred());
    EXPECT_EQ(soldier->Panel()->GetActor(), Unit(kRifleman)) << "nothing is read inside the quant";
    // The quant has to end before the frame is drawn, since it is the paint outside it that
    // carries out the noted refresh.
    eQuantControl::Instance().PopSyncMode();
    GuiFrameTest::GuiFrame::Frame();
    EXPECT_FALSE(soldier->IsDeferred());
    EXPECT_EQ(soldier->Panel()->GetActor(), Unit(kSniper)) << "the paint caught up";
}

// A hit lands inside the quant and tells the panel at once; the panel reads
// the soldier's health only at the next paint.
TEST_F(UnitPanels, AHealthChangeInsideAQuantShowsAtTheNextPaint)
{
    auto* soldier = Make<eActorHumanBar>("gc_human_bar");
    Select({kRifleman});
    ePanelHuman* panel = soldier->Panel();
    ASSERT_NE(panel->healthBar, nullptr);
    EXPECT_FLOAT_EQ(panel->healthBar->Value(), 1.0f);
    // Takes the panel past the quarter second that follows a new unit. Otherwise the throttle
    // could hold the refresh back as well, and the test would not show that the quant is the
    // reason.
    AdvanceMs(300);
    auto* vitality = Actor::eVitalityExtender::OfEntity(Unit(kRifleman));
    ASSERT_NE(vitality, nullptr);
    eQuantControl::Instance().PushSyncMode(true);
    vitality->SetHealth(vitality->GetMaxHealth() * 0.25f);
    EXPECT_FLOAT_EQ(panel->healthBar->Value(), 1.0f) << "nothing is read inside the quant";
    eQuantControl::Instance().PopSyncMode();
    GuiFrameTest::GuiFrame::Frame();
    EXPECT_FLOAT_EQ(panel->healthBar->Value(), 0.25f) << "the paint caught up";
}

// The vehicle bar's machine-gun commands on the gun mount (made a vehicle
// here; its one place "mg" is a machine gun): a chosen row makes its place
// current by index; a place current already, a row whose place is gone and
// a gun selector with no gun issue nothing.
// A hit that comes within the quarter second after the panel took its unit
// is held back by the throttle; the soldier bar's half-second timer shows it
// without waiting for another change.
TEST_F(UnitPanels, AHealthChangeHeldBackByTheThrottleShowsWithinHalfASecond)
{
    auto* soldier = Make<eActorHumanBar>("gc_human_bar");
    Select({kRifleman});
    ePanelHuman* panel = soldier->Panel();
    ASSERT_NE(panel->healthBar, nullptr);
    auto* vitality = Actor::eVitalityExtender::OfEntity(Unit(kRifleman));
    // No time has passed since Select, so this change falls inside the quarter second and the
    // panel drops its refresh. Nothing else will announce the new health later.
    vitality->SetHealth(vitality->GetMaxHealth() * 0.5f);
    EXPECT_FLOAT_EQ(panel->healthBar->Value(), 1.0f) << "too soon after the unit was set";
    // Long enough for the half-second timer to fire once, and by then the quarter second is over,
    // so the refresh it asks for goes through.
    RunFor(600);
    EXPECT_FLOAT_EQ(panel->healthBar->Value(), 0.5f) << "the bar's timer caught it";
}

TEST_F(UnitPanels, TheVehicleBarsWeaponCommandsIssueThePlacesIndex)
{
    constexpr uint16_t kMount = 0x8011;
    eActor* mount = Unit(kMount);
    ASSERT_NE(mount, nullptr);
    // The tag has to be there before the selection, because the vehicle bar decides by it whether
    // the active unit is one of its own.
    mount->GetGeneric().props.Add("vehicle");
    auto* bar = Make<eActorVehicleBar>("gc_vehicle_bar");
    Select({kMount});
    ASSERT_TRUE(bar->IsShown());
    Actor::Weapon::eWeaponry& weaponry = mount->GetWeaponry();
    Actor::Weapon::ePlace* mg = weaponry.FindWeaponPlace(eTag("mg"));
    ASSERT_NE(mg, nullptr);
    ASSERT_EQ(weaponry.GetSelectedPlace(), mg) << "the mount's one weapon is current";
    EXPECT_EQ(bar->MachineGuns()->GetShownPlace(), mg);
    EXPECT_EQ(bar->Guns()->GetShownPlace(), nullptr) << "no gun on the mount";
    ASSERT_EQ(bar->MachineGuns()->GetCount(), 1);
    EXPECT_EQ(bar->MachineGuns()->GetItem(0)->Name(), "mg");
    EXPECT_TRUE(bar->MachineGuns()->IsShown());

    // Reads the commands waiting to be sent. The first two bytes are a header whose second byte is
    // the kind, and the command's body follows, hence the minimum of 3 bytes. It decodes the first
    // command alone, so the result has one entry or none, and a command of another kind counts as
    // none.
    auto sent = [] {
        std::vector<Interface::eControl> all;
        const uint8_t* data = Interface::PendingData();
        const uint64_t size = Interface::PendingBytes();
        if (size >= 3 && data[1] == Interface::KindControl) {
            IO::eBufferStream in(const_cast<uint8_t*>(data + 2), uint32_t(size - 2), int64_t(size - 2));
            Interface::eControl command;
            command.Read(in);
            all.push_back(command);
        }
        return all;
    };
    const struct
    {
        int command;
        const char* rowName; // the machine-gun row's name; null leaves it
        int selectRow;
        bool issues;
    } cases[] = {
        {8, nullptr, 0, true},   // the chosen row's place by index
        {9, nullptr, -1, false}, // the shown machine gun is current already
        {8, "mg9", 0, false},    // the row's place is gone
        {8, nullptr, -1, false}, // nothing chosen
        {6, nullptr, -1, false}, // no gun to make current
        {7, nullptr, -1, false},
        {5, nullptr, -1, false}, // no ammunition row chosen
    };
    for (const auto& c : cases) {
        // The order matters: commands of the previous case are dropped first, then Fill rebuilds
        // the rows and so undoes a changed row name, and only then are the name and the selected
        // row of this case applied.
        Interface::ResetCommands();
        eVehicleWeaponView* selector = bar->MachineGuns();
        selector->Fill(mount);
        // A row is tied to its weapon place by name. No place is called "mg9", so the bar finds
        // nothing to make current, just as if the place had been lost after the row was filled.
        if (c.rowName)
            selector->GetItem(0)->SetName(c.rowName);
        selector->Select(c.selectRow);
        bar->SendCommand(c.command, nullptr);
        const std::vector<Interface::eControl> issued = sent();
        // Fatal, because the first entry is read right below and an empty list would have none.
        ASSERT_EQ(issued.size(), c.issues ? 1u : 0u) << "command " << c.command;
        if (c.issues) {
            EXPECT_EQ(issued[0].code, Interface::eControl::WeaponPlace) << c.command;
            EXPECT_EQ(issued[0].index, weaponry.IndexOfPlace(mg)) << c.command;
        }
    }
}

TEST_F(UnitPanels, ThePopupFollowsThePlayersWishAndKeepsItsPlace)
{
    // A plain box stands in for the real equipment window. The bar's rules on when to show the
    // popup and where to put it can be checked without an inventory dialog.
    eActorBar::SetEquipmentFactory([](eActor&, eDialog* parent) { return GUI::NewDialog(parent, {100, 60}, {0, 0}); });
    const Point2i desktopSize = desktop->Size();
    // The popup's first place depends on the desktop's height, and 720 lies below the limit of
    // 768. The old size is put back at the end.
    desktop->SetSize(1024, 720);
    auto* soldier = Make<eActorHumanBar>("gc_human_bar");
    Select({kRifleman});
    EXPECT_FALSE(soldier->IsEquipmentShown());
    soldier->SendCommand(eActorBar::CommandEquipment, nullptr);
    ASSERT_TRUE(soldier->IsEquipmentShown());
    EXPECT_TRUE(eActorBar::PopupWish());
    EXPECT_EQ(soldier->Equipment()->Position(), (Point2i{10, 10})) << "a desktop under 768 pixels";
    // The place the player drags the popup to is remembered apart from the dialog itself. The
    // popup is closed for the enemy below, and the one opened for the sniper appears at 300, 200
    // and not at the first place again.
    soldier->Equipment()->SetPosition(300, 200);
    Select({0x8003});
    EXPECT_FALSE(soldier->IsEquipmentShown()) << "an enemy gets none";
    EXPECT_TRUE(eActorBar::PopupWish()) << "but the wish stays";
    Select({kSniper});
    ASSERT_TRUE(soldier->IsEquipmentShown()) << "the next own soldier gets it back";
    EXPECT_EQ(soldier->Equipment()->Position(), (Point2i{300, 200}));
    // Sent by number: the first message opens an exchange and the second ends it. Closing the
    // popup this way leaves the player's wish alone, or the second message would not bring it
    // back.
    eEventMessage(1021).Send();
    EXPECT_FALSE(soldier->IsEquipmentShown()) << "an exchange closes it";
    eEventMessage(1022).Send();
    EXPECT_TRUE(soldier->IsEquipmentShown()) << "and its end reopens it";
    desktop->SetSize(desktopSize.x, desktopSize.y);
}

TEST_F(UnitPanels, TheStarsFillTheViewFromTheLeft)
{
    EXPECT_EQ(eExpLevelView::ViewSize(24, 24), (Point2i{84, 44}));
    const std::vector<eExpLevelView::eStar> stars = eExpLevelView::Layout(24, 24, 2, 3);
    ASSERT_EQ(stars.size(), 3u);
    // Stars of 24 pixels stand 16 apart, so neighbours overlap by 8. The third ends at 60 + 24 =
    // 84 and 20 + 24 = 44, which is exactly the view's right and lower edge. The first two of the
    // three are filled.
    const int xs[] = {28, 44, 60};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stars[size_t(i)].x, xs[i]) << "star " << i + 1;
        EXPECT_EQ(stars[size_t(i)].y, 20);
        EXPECT_EQ(stars[size_t(i)].filled, i < 2) << "star " << i + 1;
    }
}

// ---- selectors

TEST_F(UnitPanels, TheAmountTextAndTheBlink)
{
    EXPECT_EQ(eHumanWeaponView::AmountText(17, 30), "(17/30)");
    EXPECT_EQ(eHumanWeaponView::AmountText(1, 0), "") << "a knife has no capacity";
    const struct
    {
        int64_t ms;
        bool shown;
    } blink[] = {{0, true}, {99, true}, {100, false}, {199, false}, {200, true}, {350, false}};
    // The blink has phases of 100 ms, shown in the even ones. 99 ms lies in phase 0 and shows, 100
    // in phase 1 and does not, 200 in phase 2 shows again, and 350 in phase 3 is hidden.
    for (const auto& b : blink)
        EXPECT_EQ(eHumanWeaponView::BlinkShows(b.ms), b.shown) << b.ms;
}

TEST_F(UnitPanels, TheSoldiersSelectorsShowWhatHeCarries)
{
    auto* soldier = Make<eActorHumanBar>("gc_human_bar");
    Select({kRifleman});
    eHumanWeaponView* primary = soldier->Primary();
    ASSERT_NE(primary, nullptr);
    // What the demo's rifleman carries is up to the mission, so an empty selector passes. If a
    // weapon is shown, it must be of the main class or at least not a secondary one, and the hint
    // must be its description.
    if (primary->ShownStuff()) {
        EXPECT_TRUE(eHumanWeaponView::Passes(primary->ShownStuff(), 1, eHumanWeaponView::WeaponClass()) ||
                    !eHumanWeaponView::Passes(primary->ShownStuff(), 1, eHumanWeaponView::SecondaryClass()));
        EXPECT_EQ(primary->Hint(), primary->ShownStuff()->GetDescription());
    }
    // Compares each pair of rows once. Two items of one kind have to share a row, so an equal name
    // in two rows means the merging failed.
    for (int32_t i = 0; i < primary->GetCount(); ++i)
        for (int32_t j = i + 1; j < primary->GetCount(); ++j)
            EXPECT_NE(primary->GetItem(i)->Name(), primary->GetItem(j)->Name()) << "one row per kind";
    Select({kRifleman, kSecond});
    EXPECT_EQ(primary->GetCount(), 0) << "a hidden bar's lists stay empty";
}

// ---- group panels

TEST_F(UnitPanels, TheSameMemberListUpdatesInPlace)
{
    auto* squad = Make<ePanelSquad>("panel_squad");
    ASSERT_NE(squad, nullptr);
    Select({kRifleman});
    ASSERT_FALSE(squad->MemberIds().empty());
    ePanelActor* first = squad->MemberPanel(squad->MemberIds().front());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSizeMode(), ePanelActor::ModeSmall);
    // Follow with an unchanged member list keeps the member panels. Comparing the pointer proves
    // it, as a rebuild would have made new ones, losing the refresh state each panel holds.
    squad->Follow();
    EXPECT_EQ(squad->MemberPanel(squad->MemberIds().front()), first) << "no rebuild";
    EXPECT_TRUE(squad->IsShown());
    Select({kTruck});
    EXPECT_FALSE(squad->IsShown()) << "the squad row is the soldiers'";
}

TEST_F(UnitPanels, TheSquadRowListsTheLeadersControllableMembers)
{
    auto* squad = Make<ePanelSquad>("panel_squad");
    Select({kRifleman});
    Actor::eSquad* own = Actor::eSquad::OfActor(*Unit(kRifleman));
    ASSERT_NE(own, nullptr);
    size_t controllable = 0;
    // Members the player may not command get no panel, so the row can be shorter than the squad. A
    // member without an actor counts as not controllable.
    for (const Actor::eSquad::eMember& member : own->members)
        controllable += ePanelActor::IsControllableUnit(member.actor) ? 1 : 0;
    EXPECT_EQ(squad->MemberIds().size(), controllable);
    // Member panels are found by actor id, which is why the test asks the unit for it instead of
    // passing the scene id.
    ePanelActor* leader = squad->MemberPanel(Unit(kRifleman)->GetActorId());
    ASSERT_NE(leader, nullptr);
    auto* role = dynamic_cast<ePictureDialog*>(leader->FindDialog("role_icon"));
    ASSERT_NE(role, nullptr);
    EXPECT_TRUE(role->HasAnimation(0)) << "the leader wears the commander picture";
}

TEST_F(UnitPanels, AMemberGoneFromTheListIgnoresItsClick)
{
    auto* squad = Make<ePanelSquad>("panel_squad");
    Select({kRifleman});
    EXPECT_EQ(squad->FindMember(0), nullptr);
    EXPECT_EQ(squad->FindMember(Unit(0x8003)->GetActorId()), nullptr) << "an enemy is in no list of ours";
    Select({kSecond});
    // A click can arrive after its unit has left the list. The id is then simply not found, and
    // the active unit stays the one selected before.
    squad->SelectMember(Unit(0x8003)->GetActorId(), false);
    EXPECT_EQ(control->GetActiveEntity(), Unit(kSecond));
}

// ---- squads column

TEST_F(UnitPanels, TheSquadsColumnSortsByClassWeight)
{
    auto* squads = Make<ePanelSquads>("panel_squads");
    ASSERT_NE(squads, nullptr);
    squads->Follow();
    const std::vector<uint16_t>& ids = squads->Ids();
    ASSERT_FALSE(ids.empty());
    // Entries may tie but may not rise: the heaviest class stands on top. Starting at 1 needs at
    // least one entry, which the assertion above guarantees.
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_GE(ePanelSquads::GetClassWeight(*Scene::FindActorById(ids[i - 1])),
                  ePanelSquads::GetClassWeight(*Scene::FindActorById(ids[i])))
            << "entry " << i;
    EXPECT_EQ(ePanelSquads::GetClassWeight(*Unit(kSniper)), 3) << "a soldier";
    EXPECT_EQ(ePanelSquads::GetClassWeight(*Unit(kTruck)), 0) << "a car";
    Unit(kTruck)->GetGeneric().props.Add("car");
    EXPECT_EQ(ePanelSquads::GetClassWeight(*Unit(kTruck)), 0) << "a car weighs nothing";
    // The representative is not chosen by the column's weight: the truck weighs 0 and a soldier 3,
    // yet the truck stands for the group, even from the middle of the list. Without a vehicle the
    // order of the list decides.
    std::vector<eActor*> members{Unit(kRifleman), Unit(kTruck), Unit(kSniper)};
    EXPECT_EQ(ePanelSquads::PickRepresentative(members), Unit(kTruck)) << "a car outranks soldiers";
    members = {Unit(kRifleman), Unit(kSniper)};
    EXPECT_EQ(ePanelSquads::PickRepresentative(members), Unit(kRifleman)) << "the first without a class";
}

TEST_F(UnitPanels, MembersMarksFillColumnsOfTwo)
{
    Actor::eSquad* own = Actor::eSquad::OfActor(*Unit(kRifleman));
    ASSERT_NE(own, nullptr);
    // Left, top, right and bottom of an entry 104 wide and 52 high. The marks start 3 pixels right
    // of it, at 114 + 3 = 117.
    const eIntRect entry{10, 100, 114, 152};
    // A fifth soldier joins; the squad's latecomer comes under the player's control too.
    if (!own->IsMember(Unit(0x8013)))
        own->AddMember(*Unit(0x8013));
    for (const Actor::eSquad::eMember& member : own->members) {
        Actor::eBrain* brain = member.actor ? member.actor->GetBrain() : nullptr;
        // Units already under command, those of the other side and those without a brain are left
        // as they are. The rest are made commandable below, because only such members get a mark
        // and the test needs five.
        if (!brain || ePanelActor::IsControllableUnit(member.actor) || !eActor::IsPlayerSide(member.actor))
            continue;
        brain->settings = (brain->settings & ~3u) | 1u;
        member.actor->SetOperatable(true);
        member.actor->SetAbleFlag(int(Actor::AbleSelect), true);
    }
    std::vector<ePanelSquads::eMark> marks = ePanelSquads::MemberMarks(*Unit(kRifleman), entry);
    ASSERT_GE(marks.size(), 5u);
    // The squad may hold more than five; the table covers two full columns and the start of a
    // third.
    marks.resize(5);
    // Mark i stands at x = 117 + 14 * (i / 2) and y = 100 + 27 * (i % 2). For i = 3 that gives 117
    // + 14 = 131 and 127, and i = 4 opens the third column at 145, 100.
    const Point2i expected[] = {{117, 100}, {117, 127}, {131, 100}, {131, 127}, {145, 100}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(marks[i].position, expected[i]) << "mark " << i;
        EXPECT_EQ(marks[i].picture, 0) << "soldiers";
        EXPECT_EQ(marks[i].colour, 0xFF009900u) << "whole";
    }
    EXPECT_TRUE(ePanelSquads::MemberMarks(*Unit(kTruck), entry).empty()) << "a lone unit draws none";
}

TEST_F(UnitPanels, AShiftClickOnTheActiveUnitsOwnEntryDoesNothing)
{
    auto* squads = Make<ePanelSquads>("panel_squads");
    squads->Follow();
    Select({kRifleman});
    // An order from the player would add bytes to the pending commands, so an unchanged size shows
    // that the click issued none.
    const uint64_t before = Interface::PendingBytes();
    GUI::eCommandEvent event;
    event.command = ePanelGroup::kCommandClick;
    eDialog named;
    named.SetName(std::to_string(Unit(kRifleman)->GetActorId()));
    event.source = &named;
    squads->OnMemberClick(Unit(kRifleman)->GetActorId());
    EXPECT_EQ(Interface::PendingBytes(), before);
    EXPECT_EQ(control->GetActiveEntity(), Unit(kRifleman));
}

TEST_F(UnitPanels, TheColumnsNumberIsTheHotKeyGroupFirst)
{
    auto* squads = Make<ePanelSquads>("panel_squads");
    constexpr uint16_t kLoner = 0x8013;
    Select({kLoner});
    // Groups are numbered from 0 here and from 1 on the screen, so group 2 reads as 3 below. The
    // group is assigned before Follow, which is when the entry picks up its number.
    control->AssignGroup(2);
    squads->Follow();
    ePanelActor* entry = squads->MemberPanel(Unit(kLoner)->GetActorId());
    ASSERT_NE(entry, nullptr) << "a lone soldier has his own entry";
    eDialog* number = entry->FindDialog("fast_number");
    ASSERT_NE(number, nullptr);
    EXPECT_NE(number->Text().find('3'), std::string::npos) << number->Text();
}

// ---- ammunition counters

// The squad icon over the battlefield: its bottom middle stands 4 m above
// the squad's middle on the screen; a squad led off by a unit the player
// may not command gets none.
TEST_F(UnitPanels, ASquadsIconStandsFourMetresAboveItsMiddle)
{
    // The demo's own squads would draw their icons too. With all of them gone, the changed pixels
    // belong to the one squad made here.
    Actor::eSquad::DestroyAll();
    Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
    squad->AddMember(*Unit(kRifleman));
    squad->AddMember(*Unit(kSecond));
    ASSERT_TRUE(ePanelActor::IsControllableUnit(Unit(kRifleman)));
    eCamera& camera = *Render::CurrentCamera;
    const Vector3 middle = (Unit(kRifleman)->GetPosition() + Unit(kSecond)->GetPosition()) * 0.5f;
    // Looks straight at the squad's middle from 500 units away (300 back and 400 up), so the icon
    // is well inside the screen.
    camera.LookAt(middle + Vector3(0, -300, 400), middle, 0, true);

    // Taken before the icon dialog exists. All later frames are compared with it, so the camera
    // has to stay where it is until the end.
    const std::vector<uint32_t> bare = Frame();
    auto* marks = Make<eGC_SquadMark>("gc_squad_mark");
    ASSERT_NE(marks, nullptr);
    marks->SetSize(root->Width(), root->Height());
    auto changed = [&](const std::vector<uint32_t>& pixels, eIntRect& box) {
        int n = 0;
        // An inverted box: the first changed pixel sets all four sides. With no change it stays
        // inverted, so the count has to be checked before the box is used. Right and bottom lie
        // one past the last changed pixel. Alpha is forced to full in the comparison, so only a
        // change of colour counts.
        box = {10000, 10000, -1, -1};
        for (int y = 0; y < desktop->Height(); ++y)
            for (int x = 0; x < desktop->Width(); ++x)
                if ((At(pixels, x, y) | 0xFF000000u) != (At(bare, x, y) | 0xFF000000u)) {
                    ++n;
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return n;
    };
    eIntRect box;
    ASSERT_GT(changed(Frame(), box), 20) << "the icon is drawn";
    // The 4 m are 80 units, at 20 units to the metre. The point is projected through the same
    // camera that drew the frame, so it can be compared with the box in pixels.
    const Vector3 ndc = Matrix44::TransformCoord(middle + Vector3(0, 0, 80), camera.GetViewProjection());
    const Point2i above = eSceneControl::ScreenToPixel(ndc);
    EXPECT_NEAR((box.left + box.right) / 2, above.x, 3) << "centred over the squad";
    EXPECT_NEAR(box.bottom, above.y, 3) << "its foot 4 m above the squad's middle";

    // Led off by the enemy's man: no icon, though the rest are the player's.
    Actor::eSquad::DestroyAll();
    squad = Actor::eSquad::CreateRegistered();
    // The enemy's man goes in first because the first member leads the squad. With the rifleman
    // first the icon would be drawn.
    squad->AddMember(*Unit(0x8003));
    squad->AddMember(*Unit(kRifleman));
    EXPECT_EQ(changed(Frame(), box), 0);
}

// A soldier's count is the rounds loaded in what his hands hold and the
// rounds lying in his box; a loaded weapon in the box adds nothing. A
// leader's counter sums his squad; a soldier seated in a vehicle counts 0.
TEST_F(UnitRoles, ACounterCountsHandsAndBoxAndALeadersCountsHisSquad)
{
    Carry(rifle, &rifleRounds, 7);
    Carry(rifleRounds, nullptr, 0);
    // Carry made the item with amount 1. It was appended last, so it is the back of the list, and
    // the rifle is the front, which is used below.
    inventory->GetBox()->Items().back()->SetAmount(20);
    auto* counter = eAmmoCounter::Create(root, "rifle_round", {0, 0});
    EXPECT_EQ(counter->Count(soldier), 20) << "the loaded rifle lies in the box, in no hand";
    Inventory::eHolder* hand = inventory->FindHolder(eTag("hand_right"));
    ASSERT_NE(hand, nullptr);
    Inventory::eItem* loadedRifle = inventory->GetBox()->Items().front();
    // The rifle stays in the box and also has a holder, as held items do. Its 7 loaded rounds now
    // count, 20 + 7 = 27. The holder is cleared afterwards, which brings the count back to 20 for
    // the squad's sum.
    loadedRifle->SetHolder(hand);
    EXPECT_EQ(counter->Count(soldier), 27) << "in his hand its 7 rounds count";
    loadedRifle->SetHolder(nullptr);

    eActor* second = Unit(kSecond);
    Inventory::eBox* otherBox = Inventory::eManager::OfEntity(second)->GetBox();
    ASSERT_NE(otherBox, nullptr);
    auto* more = new Inventory::eItem(eStuffObject(&rifleRounds, 5));
    otherBox->Append(more, {int8_t(otherBox->Items().size()), 0});
    Actor::eSquad::DestroyAll();
    Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
    squad->AddMember(*soldier);
    squad->AddMember(*second);
    squad->SetCommander(soldier);
    ASSERT_TRUE(soldier->GetBrain()->IsSquadLeader());
    Select({kRifleman});
    counter->Update();
    // The leader's 20 and the second man's 5. Once the second man is selected alone, his own 5 are
    // shown.
    EXPECT_NE(counter->Text()->Text().find("25"), std::string::npos) << counter->Text()->Text();
    EXPECT_EQ(counter->Text()->Name(), "counter");
    Select({kSecond});
    counter->Update();
    EXPECT_NE(counter->Text()->Text().find('5'), std::string::npos) << "a member alone counts his own";

    // The fixture empties the rifleman's box alone, so what was put into other boxes has to be
    // taken out here. The item must leave this box before it goes into the driver's, and the test
    // deletes it at the end.
    otherBox->Remove(more);

    // The same rounds with the driver in the convoy truck's cab count none.
    eActor* driver = Unit(0x8082);
    ASSERT_NE(driver->GetPlaceLink().GetCarrier(), nullptr) << "seated";
    Inventory::eBox* driverBox = Inventory::eManager::OfEntity(driver)->GetBox();
    ASSERT_NE(driverBox, nullptr);
    driverBox->Append(more, {int8_t(driverBox->Items().size()), 0});
    EXPECT_EQ(counter->Count(driver), 0);
    driverBox->Remove(more);
    delete more;
}

TEST_F(UnitPanels, ALeadersCounterSumsHisSquad)
{
    auto* counter = eAmmoCounter::Create(root, "rifle", {0, 0});
    EXPECT_EQ(counter->Name(), "rifle");
    EXPECT_TRUE(counter->Tags().Contains(eTag("ammo")));
    Select({kRifleman});
    counter->Update();
    // The expected number follows the same split as the counter: the whole squad for a leader, his
    // own count for anyone else. Which of the two applies is up to the demo's data.
    Actor::eSquad* own = Actor::eSquad::OfActor(*Unit(kRifleman));
    int sum = 0;
    if (own && Unit(kRifleman)->GetBrain()->IsSquadLeader())
        for (const Actor::eSquad::eMember& member : own->members)
            sum += counter->Count(member.actor);
    else
        sum = counter->Count(Unit(kRifleman));
    EXPECT_NE(counter->Text()->Text().find(std::to_string(sum)), std::string::npos) << counter->Text()->Text();
    // The text carries the name "counter" while there is something to count and no name at zero.
    EXPECT_EQ(counter->Text()->Name(), sum ? "counter" : "");
    EXPECT_EQ(counter->Count(nullptr), 0);
}

} // namespace

namespace {

// ---- the damage scheme on the device

TEST_F(UnitPanels, ABrokenEngineShowsInTheBrokenColourOnTheTrucksScheme)
{
    auto* bar = Make<eActorVehicleBar>("gc_vehicle_bar");
    ASSERT_NE(bar, nullptr);
    bar->SetPosition(0, 500);
    Select({kTruck});
    ASSERT_TRUE(bar->IsShown());
    eStructureView* scheme = bar->Panel() ? bar->Panel()->structure : nullptr;
    ASSERT_NE(scheme, nullptr);
    EXPECT_FALSE(scheme->Folder().empty()) << "the truck has its scheme";
    std::vector<uint32_t> pixels = Frame();
    // One point on the engine and one on the body of the scheme, in the scheme's own coordinates.
    // The second guards against a scheme that is tinted as a whole.
    const Point2i engine = scheme->ToScreen({50, 30});
    const Point2i body = scheme->ToScreen({50, 80});
    const uint32_t broken = eSettings::Instance().structureBroken | 0xFF000000u;
    // Checked before the damage, or a picture that already had this colour at the engine would let
    // the test pass without any change.
    EXPECT_FALSE(GuiFrameTest::Near(At(pixels, engine.x, engine.y) | 0xFF000000u, broken, 24)) << "whole: not drawn";
    // The console command acts on the selected unit, so the truck must still be the selection
    // here.
    ActiveTemplate::ExecuteConsoleLine("g_component break \"engine\"");
    pixels = Frame();
    // Keeps the picture of the damaged truck for a look by eye. Without overwrite_existing the
    // copy would throw when a file from an earlier run is still there.
    std::filesystem::copy_file(GUI::GetScreenshotPath("frame.png"),
                               TestSupport::ScratchFolder("unit_panels_scheme") / "truck.png",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(GuiFrameTest::Near(At(pixels, engine.x, engine.y) | 0xFF000000u, broken, 24))
        << "the engine in the broken colour: " << std::hex << At(pixels, engine.x, engine.y);
    EXPECT_FALSE(GuiFrameTest::Near(At(pixels, body.x, body.y) | 0xFF000000u, broken, 24))
        << "the rest of the scheme is not marked";
}

} // namespace
