// The player action registry and picker, the selection sets and the drag
// preview's lengths, without a scene: the 38 built-in kinds keep their
// indexes, a file named after one configures it, any other file makes a
// custom action, a 257th action is fatal naming its file, and a held action
// outlives a rebuilt registry.
#include "app/velmorand/eStartupTable.h"
#include "core/eEventable.h"
#include "core/eEventMessage.h"
#include "entity/eEntity.h"
#include "core/eTags.h"
#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneControl.h"
#include "game_ui/control/eSelectionSets.h"
#include "io/eRepository.h"
#include "scene/eSceneState.h"
#include "io/eResourceName.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Interface::Action;

// A case starts with an empty repository and does no loading of its own here: it puts its files
// first and then calls LoadActions, which takes in what is registered at that moment.
class PlayerActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Velmorand::RunStartupRegistrations();
        IO::Repository::Reset();
        folder = TestSupport::ScratchFolder("player_actions");
    }
    void TearDown() override
    {
        // gtest runs TearDown also after an ASSERT has ended the case early, so neither the
        // registry nor the registered files reach the next case.
        ReleaseActions();
        Velmorand::RunStartupReleases();
        IO::Repository::Reset();
    }
    void Put(const std::string& name, const std::string& text)
    {
        // The file on disk is named by a running number, and only its repository key carries the
        // name, so "/interface/action/move.set" needs no such folders in the scratch folder.
        const std::filesystem::path path = folder / std::to_string(++count);
        // The unnamed stream is destroyed at the end of this statement, so the text is written out
        // and the file closed before it is registered.
        std::ofstream(path, std::ios::binary) << text;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    std::filesystem::path folder;
    // Keeps rising when a case resets the repository midway, so a second batch of files never
    // overwrites the first.
    int count = 0;
};

// Counts the change hook and the notifications of a set.
class eCountingSet : public SceneEditor::eSelectionEntity
{
public:
    int changedOff = 0, changedOn = 0, notified = 0;

protected:
    void OnChanged(bool on) override
    {
        (on ? changedOn : changedOff)++;
        // The base class still gets the change; only the counting is added.
        SceneEditor::eSelectionEntity::OnChanged(on);
    }
    // Unlike OnChanged this does not pass on to the base: a notification is counted and goes no
    // further.
    void Notify() override { ++notified; }
};

} // namespace

TEST_F(PlayerActions, TheBuiltInKindsTakeTheirIndexesInTheTablesOrder)
{
    LoadActions();
    ASSERT_EQ(ActionCount(), kBuiltInActions);
    for (size_t i = 0; i < kBuiltInActions; ++i) {
        // ASSERT, because the next line follows the pointer.
        ASSERT_NE(FindActionByIndex(uint8_t(i)), nullptr);
        EXPECT_EQ(FindActionByIndex(uint8_t(i))->GetName(), eTag(BuiltInActionNames()[i])) << i;
        EXPECT_EQ(FindAction(BuiltInActionNames()[i])->GetIndex(), i);
    }
    // The loop holds the registry only against the name table, so a reordered table would pass it;
    // these fixed numbers would not.
    EXPECT_EQ(FindAction("move")->GetIndex(), 3);
    EXPECT_EQ(FindAction("hedgehog")->GetIndex(), 37);
    EXPECT_EQ(FindActionByIndex(38), nullptr);
    EXPECT_TRUE(FindAction("accelerate")->HasFlag(FlagNeverInterrupt));
    EXPECT_TRUE(FindAction("examine")->HasFlag(FlagSingleUnit));
    EXPECT_TRUE(FindAction("collect")->HasFlag(FlagSingleUnit));
    EXPECT_EQ(FindAction("move")->GetFlags(), eGeneric::kInitialFlags);
    // Rebuilt: the same indexes again.
    LoadActions();
    // Loading again replaces the registry instead of adding to it, or the count would be 76.
    EXPECT_EQ(ActionCount(), kBuiltInActions);
    EXPECT_EQ(FindAction("rotate")->GetIndex(), 4);
}

TEST_F(PlayerActions, AFileNamedAfterAKindConfiguresItAndAnyOtherMakesACustomAction)
{
    // A bare {Cursor} takes the action's own name, here "move"; where two names are given, as for
    // rotate below, GetCursorName returns the first.
    Put("/interface/action/move.set", "{action {Cursor} {Button \"go\"} {AbleDrag} {NotifySelect} {Item \"rifle\"} {item_in_box}}");
    Put("/interface/action/rotate.set", "{action {Cursor \"turn\" \"turn2\"}}");
    // No built-in kind has this name, so the action is added behind the 38 and gets index 38.
    Put("/interface/action/sabotage.set", "{action {Cursor}}");
    LoadActions();
    ASSERT_EQ(ActionCount(), kBuiltInActions + 1);
    EXPECT_EQ(FindActionByIndex(uint8_t(kBuiltInActions))->GetName(), eTag("sabotage"));
    eGeneric* move = FindAction("move");
    EXPECT_EQ(move->GetCursorName(), "move");
    EXPECT_EQ(move->GetButton(), "go");
    EXPECT_TRUE(move->HasAimFlag(AimAbleDrag));
    EXPECT_TRUE(move->HasFlag(FlagNotifySelect));
    EXPECT_FALSE(move->HasFlag(FlagItemInHand)) << "item_in_box";
    EXPECT_EQ(move->GetItems().Size(), 1u);
    EXPECT_EQ(FindAction("rotate")->GetCursorName(), "turn");
    // select has no file, so this shows that what move's file sets stays with move.
    EXPECT_FALSE(FindAction("select")->HasAimFlag(AimAbleDrag));
}

// The index is one byte: a 257th action would be carried as the first.
TEST_F(PlayerActions, The257thActionIsAFatalErrorNamingItsFile)
{
    LoadActions();
    // An action counts from its construction, without LoadActions. These references keep the 218
    // new ones (256 - 38) alive, so that the registry stays full for the check below.
    std::vector<eActionRef> made;
    for (size_t i = ActionCount(); i < kMaximumActions; ++i)
        made.emplace_back(new eCustom());
    EXPECT_EQ(ActionCount(), kMaximumActions);
    EXPECT_EQ(FindActionByIndex(255)->GetIndex(), 255);
    // No file is being read here, so only the ordinal is checked; the last case of this file
    // checks the file name.
    EXPECT_FATAL(new eCustom(), "257th");
    made.clear();
}

// A holder keeps its action alive through a rebuilt registry.
TEST_F(PlayerActions, AHeldActionOutlivesTheRegistryThatMadeIt)
{
    LoadActions();
    eActionRef held(FindAction("move"));
    LoadActions();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->GetName(), eTag("move"));
    // The held action is still alive, so the new one cannot have been given its address and the
    // comparison is reliable.
    EXPECT_NE(held.Get(), FindAction("move")) << "the new registry has its own";
    held = nullptr;
}

// The kinds hold the tags their texts name (a shot's weapon and ammunition,
// the mine kinds) while asking for others: a tag set asked for first stays
// where it was and whole however many texts come after it.
TEST_F(PlayerActions, FixedTagsStayPutWhileLaterTextsAreAdded)
{
    const eTags& first = FixedTags("weapon sniper rifle");
    const eTags* where = &first;
    // All the texts are built before the first is asked for, so no push_back moves a string whose
    // c_str has been handed to FixedTags.
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i)
        texts.push_back("fixed tags test " + std::to_string(i));
    // The last word of each text is the number that makes it unique: "fixed tags test 7" must hold
    // the tag "7".
    for (const std::string& text : texts)
        EXPECT_TRUE(FixedTags(text.c_str()).Contains(eTag(text.substr(text.rfind(' ') + 1))));
    EXPECT_EQ(&FixedTags("weapon sniper rifle"), where) << "the same set for the same text";
    ASSERT_EQ(first.Size(), 3u);
    EXPECT_TRUE(first.Contains(eTag("weapon")) && first.Contains(eTag("sniper")) && first.Contains(eTag("rifle")));
    EXPECT_EQ(&FixedTags(texts[7].c_str()), &FixedTags(texts[7].c_str()));
}

TEST_F(PlayerActions, ThePickerOnOpenGround)
{
    LoadActions();
    Interface::Action::eTarget ground;
    // The target is given a point and no entity.
    ground.anchor.SetPoint(Vector3(100, 100, 0));
    eGeneric* move = FindAction("move");
    eGeneric* cover = FindAction("cover");
    eGeneric* none = FindAction("none");
    struct eCase
    {
        std::vector<eGeneric*> candidates;
        eGeneric* expected;
    };
    // cover's own test is not built yet (false): move wins where it is a
    // candidate and also where only cover is; else none.
    for (const eCase& test : {eCase{{move}, move}, eCase{{cover}, move}, eCase{{none}, none}, eCase{{}, none},
                              eCase{{FindAction("select"), move}, move}})
        EXPECT_EQ(PickAction(ground, test.candidates, false), test.expected);
}

TEST_F(PlayerActions, TheDragPreviewStartsAtTenWorldUnitsAndIsHeldTo10To100Metres)
{
    const Vector3 from(0, 0, 0);
    struct eCase
    {
        float length;
        float shown;
    };
    // The result is in world units, 20 to the metre: 9.9 is too short and shows nothing, 10 and 60
    // are raised to 200 (10 m), 900 passes unchanged and 2500 is cut to 2000 (100 m).
    for (const eCase& test : {eCase{9.9f, 0.0f}, eCase{10.0f, 200.0f}, eCase{60.0f, 200.0f}, eCase{900.0f, 900.0f},
                              eCase{2500.0f, 2000.0f}})
        EXPECT_FLOAT_EQ(GameControl::eGameControl::DragPreviewLength(from, Vector3(test.length, 0, 0)), test.shown)
            << test.length;
}

TEST_F(PlayerActions, SelectionSetsKeepOrderAndCountTheirChanges)
{
    eCountingSet set;
    eEntity* a = new eEntity();
    eEntity* b = new eEntity();
    eEntity* c = new eEntity();
    EXPECT_TRUE(set.Select(a, true));
    // Select answers whether the set changed, so adding a member twice or removing an absent one
    // gives false.
    EXPECT_FALSE(set.Select(a, true)) << "twice";
    EXPECT_FALSE(set.Select(b, false)) << "absent";
    set.Select(b, true);
    set.Select(c, true);
    set.Select(b, false);
    ASSERT_EQ(set.GetCount(), 2u);
    EXPECT_EQ(set.Get(0), a);
    EXPECT_EQ(set.Get(1), c) << "the others keep their order";

    set.Select(b, true);
    // The selections above have counted too; from zero, the numbers below belong to Clear alone.
    set.notified = set.changedOff = 0;
    set.Clear();
    // The change hook runs once for each of the three members, the notification once for the whole
    // Clear.
    EXPECT_EQ(set.changedOff, 3);
    EXPECT_EQ(set.notified, 1);
    set.notified = 0;
    set.Clear();
    EXPECT_EQ(set.notified, 0) << "an empty set sends nothing";

    set.Select(a, true);
    set.Select(c, true);
    // Gives up the test's own reference while the set still lists the entity. The pointer must not
    // be used after this; Update has to find the loss by itself.
    c->Release();
    set.notified = 0;
    set.Update();
    EXPECT_EQ(set.GetCount(), 1u) << "the destroyed one is dropped";
    EXPECT_EQ(set.notified, 1);
    set.Clear();
    a->Release();
    b->Release();
}

// While the scene keeps one entity kind, the purge drops members of the
// other kind and keeps those of kind 0.
TEST_F(PlayerActions, ThePurgeDropsTheOtherKindWhileTheSceneFiltersOne)
{
    eCountingSet set;
    struct eOfKind : eEntity
    {
        // The kind is a flag bit of the entity, so a plain eEntity, with neither bit set, is of
        // kind 0.
        explicit eOfKind(uint32_t kind) { SetFlag(kind, true); }
    };
    eEntity* plain = new eEntity();
    eEntity* first = new eOfKind(0x1);
    eEntity* second = new eOfKind(0x2);
    for (eEntity* entity : {plain, first, second})
        set.Select(entity, true);
    Scene::SetEntityKindFilter(0);
    set.Update();
    EXPECT_EQ(set.GetCount(), 3u) << "no filter";
    Scene::SetEntityKindFilter(1);
    set.Update();
    ASSERT_EQ(set.GetCount(), 2u);
    EXPECT_EQ(set.Get(0), plain);
    EXPECT_EQ(set.Get(1), first);
    // The filter belongs to the scene and not to the set, so it is put back for the cases that
    // follow.
    Scene::SetEntityKindFilter(0);
    set.Clear();
    // The purge only took second out of the set; the test still owes all three their release.
    for (eEntity* entity : {plain, first, second})
        entity->Release();
}

TEST_F(PlayerActions, SceneControlsAreFoundByNameIgnoringCase)
{
    LoadActions();
    // An empty tag finds nothing quietly, while an unknown name is fatal.
    EXPECT_EQ(eSceneControl::Get(eTag()), nullptr);
    eSceneControl* made = eSceneControl::Get(eTag("GAME_MANAGER"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(eSceneControl::Get(eTag("game_manager")), made);
    EXPECT_EQ(GameControl::eGameControl::Instance(), made);
    EXPECT_FATAL(eSceneControl::Get(eTag("editor")), "Unknown scene control object - 'editor'");
    eSceneControl::SetCurrent(eTag("game_manager"));
    EXPECT_EQ(eSceneControl::GetCurrent(), made);
    eSceneControl::SetCurrent(eTag());
    EXPECT_EQ(eSceneControl::GetCurrent(), nullptr);
    // Made current again so that the check after Destroy means something: the empty tag above had
    // already left no current control.
    eSceneControl::SetCurrent(eTag("game_manager"));
    eSceneControl::Destroy(eTag("game_manager"));
    EXPECT_EQ(eSceneControl::GetCurrent(), nullptr);
    EXPECT_EQ(GameControl::eGameControl::Instance(), nullptr);
}

// Read from files, the action that would be the 257th names its file.
TEST_F(PlayerActions, The257thActionReadFromAFileNamesTheFile)
{
    // 256 - 38 + 1 = 219 files, custom000 to custom218, one more than fit.
    const size_t files = kMaximumActions - kBuiltInActions + 1;
    for (size_t i = 0; i < files; ++i) {
        char name[64];
        // Padding to three digits makes the order of the names the order of the numbers, so
        // custom218 comes last whether files are taken as registered or by name.
        std::snprintf(name, sizeof name, "/interface/action/custom%03zu.set", i);
        Put(name, "{action {Cursor}}");
    }
    EXPECT_FATAL(LoadActions(), "\"/interface/action/custom218.set\" would be the 257th");
    // One fewer fits.
    IO::Repository::Reset();
    // Now 218 files, ending at custom217, whose index is 38 + 217 = 255, the highest a byte holds.
    for (size_t i = 0; i + 1 < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/interface/action/custom%03zu.set", i);
        Put(name, "{action {Cursor}}");
    }
    LoadActions();
    EXPECT_EQ(ActionCount(), kMaximumActions);
    EXPECT_EQ(FindActionByIndex(255)->GetName(), eTag("custom217"));
}
