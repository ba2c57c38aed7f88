// Structures in a running scene: parts that rest on the banks of a river or
// on each other through the scene's own trace, checked after a part reports
// its destruction, crushed when nothing holds them, and a bridge whose span
// falls in the quant loop once the span it rests on is blown away.
#include "SceneFixture.h"

#include "ConsoleLines.h"
#include "core/eActiveTemplateCommands.h"
#include "entity/eEntityCommands.h"
#include "entity/eEntityServices.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/physics/ePlacement.h"
#include "entity/extenders/eStructureExtenders.h"
#include "entity/eTaggedFlags.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eSceneIds.h"

using namespace SceneTest;

namespace {

// Two banks at ground level 0 (x below 0 and above 200) with a river between.
struct eBanks
{
    static bool Intersect(const Vector3& from, const Vector3& to, Vector3& out)
    {
        const bool onBank = from.x < 0.0f || from.x > 200.0f;
        if (!onBank || std::min(from.z, to.z) > 0.0f)
            return false;
        out = from;
        return true;
    }
    static bool Water(float&) { return false; }
    static int Type(const Vector3&) { return 0; }
};

// A frame of two places: the part under test at the origin and a pier whose
// volume begins at x = 60 and reaches 60 units up.
const char kFrame[] = R"({game_entity {Skeleton {Bone "frame" {Bone "subject"} {Bone "pier" {Position 60 0 0}}}}
  {Extender "structure" {place "subject" "subject"} {place "pier" "pier"}}})";
const char kPier[] = R"({game_entity {Skeleton {Bone "pier"}} {Props "part"}
  {Volume "pier" {Bone "pier"} {Position 10 0 30} {Box 20 20 60}}})";

const char kParts[] = R"({entities
  {"part"
    {on blast {call "check_structure"} {delete}}
    {on "check_structure"}
    {on "crush_structure" {set "fell"}}
  }
  {"falls"
    {on "crush_structure" overload {set "fell"} {delete}}
  }
})";

class Structures : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Scene::GroundQueries() = {&eBanks::Intersect, &eBanks::Water, &eBanks::Type};
        Put(Interaction::kEntityFile, kParts);
        Put(Interaction::kEffectsFile, "{effects}");
        Interaction::LoadInteractions();
        Put("/entity/t/frame.def", kFrame);
        Put("/entity/t/pier.def", kPier);
    }
    void TearDown() override
    {
        Scene::ResetGroundQueries();
        eSceneFixture::TearDown();
    }
    static eGameEntity* Occupant(eGameEntity& root, const char* place)
    {
        const Entity::ePlacer::ePlace* found = root.GetPlacer().FindPlace(eTag(place));
        return found ? found->occupant.Get() : nullptr;
    }
    static bool Fell(eGameEntity& entity)
    {
        const int bit = eInteractionFlags::Find(eTag("fell"));
        return bit >= 0 && entity.GetInteraction() && entity.GetInteraction()->flags.Test(bit);
    }
    static void Quants(int count)
    {
        for (int i = 0; i < count; ++i)
            eQuantControl::Instance().RunQuant();
    }
};

} // namespace

// Each row's subject part: its fix bones (and hold text), whether the pier
// reported its own destruction first, and whether the subject stands after
// one check of the structure. Fixes on the west bank rest on the terrain;
// fixes at x 59.5 touch the pier, which is a part of the same structure.
TEST_F(Structures, APartStandsWhileOneOfItsHoldGroupsIsWhollyHeld)
{
    struct Row
    {
        const char* what;
        const char* bones;
        const char* hold;
        bool pierDestroyed;
        bool stands;
    };
    const Row rows[] = {
        {"equal heights: each point a group, one on the bank is enough",
         R"({Bone "fixa" {Position -10 0 0}} {Bone "fixb" {Position 50 0 0}})", "", false, true},
        {"no point held", R"({Bone "fixa" {Position 50 0 0}} {Bone "fixb" {Position 40 0 0}})", "", false, false},
        {"one high point is ignored even though the pier holds it",
         R"({Bone "fixa" {Position 50 0 0}} {Bone "fixc" {Position 59.5 0 40}})", "", false, false},
        {"two high points carry together",
         R"({Bone "fixa" {Position 50 0 0}} {Bone "fixc" {Position 59.5 0 40}} {Bone "fixd" {Position 59.5 0 50}})",
         "", false, true},
        {"a crushed pier still holds while it stands",
         R"({Bone "fixa" {Position 50 0 0}} {Bone "fixc" {Position 59.5 0 40}} {Bone "fixd" {Position 59.5 0 50}})",
         "", true, true},
        {"a hold naming a bone the part lacks never holds", R"({Bone "fixa" {Position -10 0 0}})",
         R"({Extender "structure_bone" {hold "ghost"}})", false, false},
        {"a hold group of two needs both", R"({Bone "fixa" {Position -10 0 0}} {Bone "fixb" {Position 50 0 0}})",
         R"({Extender "structure_bone" {hold "a" "b"}})", false, false},
        {"a case-blind prefix: FIX bones count", R"({Bone "FIXa" {Position -10 0 0}})", "", false, true},
        {"a point inside the pier's volume is held: the trace starts in it",
         R"({Bone "fixa" {Position 65 0 10}} {Bone "fixb" {Position 50 0 10}})", "", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Put("/entity/t/subject.def", std::string(R"({game_entity {Skeleton {Bone "subject" )") + row.bones +
                                         "}} {Props \"part\"} " + row.hold + "}");
        Start("{Entity \"frame\" 0x10 {Position 0 0}}");
        eGameEntity* frame = Scene::FindEntityById(0x10);
        ASSERT_NE(frame, nullptr);
        auto* structure = Entity::eStructureRoot::OfEntity(frame);
        ASSERT_NE(structure, nullptr);
        eGameEntity* subject = Occupant(*frame, "subject");
        eGameEntity* pier = Occupant(*frame, "pier");
        ASSERT_NE(subject, nullptr);
        ASSERT_NE(pier, nullptr);
        auto* part = Entity::eStructureBone::OfEntity(subject);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetRoot(), frame);
        EXPECT_TRUE(Entity::eStructureRoot::HasParts(frame));
        if (row.pierDestroyed) {
            // The pier reports its destruction but its entity stays.
            Interaction::eInfo(pier).RaiseMappedEvent("check_structure");
            EXPECT_TRUE(Entity::eStructureBone::OfEntity(pier)->IsCrushed());
            EXPECT_TRUE(Entity::eStructureBone::OfEntity(pier)->FixPoints().empty());
            EXPECT_TRUE(structure->IsChecking());
        }
        structure->CheckAll();
        EXPECT_EQ(!part->IsCrushed(), row.stands);
        EXPECT_EQ(Fell(*subject), !row.stands) << "crush_structure ran";
        manager->Unload();
    }
}

// A bridge of two spans over the river: the east span rests on the east
// bank; the west span rests on the east one only. A blast on the east span
// makes it report and go; the structure checks for 2 s, the west span falls
// at the next check and its data removes it too.
TEST_F(Structures, ABlownSpanDropsTheSpanItCarriedWithinTheTwoSecondsOfChecks)
{
    Put("/entity/t/bridge.def", R"({game_entity {Skeleton {Bone "bridge" {Bone "west"} {Bone "east"}}}
      {Extender "structure" {place "west" "west"} {place "east" "east"}}})");
    Put("/entity/t/east.def", R"({game_entity {Skeleton {Bone "span" {Bone "fixbank" {Position 201 0 0}}
        {Bone "fixmid" {Position 0 0 10}}}} {Props "part"}
      {Volume "deck" {Bone "span"} {Position 100 0 5} {Box 200 20 10}}})");
    Put("/entity/t/west.def", R"({game_entity {Skeleton {Bone "span" {Bone "fixmid" {Position -0.5 0 5}}}}
      {Props "part" "falls"} {Volume "deck" {Bone "span"} {Position -50 0 5} {Box 99 20 10}}})");
    Start("{Entity \"bridge\" 0x10 {Position 0 0}}");
    manager->BeginPlay();
    eGameEntity* bridge = Scene::FindEntityById(0x10);
    ASSERT_NE(bridge, nullptr);
    auto* structure = Entity::eStructureRoot::OfEntity(bridge);
    eRefPtr<eGameEntity> west(Occupant(*bridge, "west"));
    eRefPtr<eGameEntity> east(Occupant(*bridge, "east"));
    ASSERT_TRUE(west && east);
    // The east span's auto groups: the bank point alone; its one high point is no group.
    const auto& groups = Entity::eStructureBone::OfEntity(east.Get())->HoldGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], std::vector<int32_t>{0});

    structure->CheckAll();
    EXPECT_FALSE(Entity::eStructureBone::OfEntity(west.Get())->IsCrushed()) << "the west span rests on the east one";
    Quants(5);
    EXPECT_FALSE(structure->IsChecking()) << "no checks before a part reports";

    Interaction::eInfo(east.Get()).RaiseFixedEvent(Interaction::FixedBlast);
    EXPECT_TRUE(east->IsDead());
    EXPECT_TRUE(structure->IsChecking());
    EXPECT_EQ(structure->GetStarted(), GetGameTime());
    const int32_t started = GetGameTime();
    Quants(10);
    EXPECT_TRUE(Entity::eStructureBone::OfEntity(west.Get())->IsCrushed()) << "crushed within 0.2 s";
    EXPECT_TRUE(Fell(*west));
    EXPECT_TRUE(west->IsDead()) << "its data removed it";
    while (structure->IsChecking() && GetGameTime() - started < 5000)
        Quants(1);
    EXPECT_GE(GetGameTime() - started, 2000);
    EXPECT_LE(GetGameTime() - started, 2040) << "the checks end 2 s after they started";
    EXPECT_FALSE(bridge->IsDead());
}

// A second report 1.5 s after the first keeps the checks running until 2 s
// after the second; "blast_disable" marks the other parts while a
// "blast_one" part is checked and goes at the one-second refresh.
TEST_F(Structures, AReportRestartsTheTwoSecondsAndBlastOneDisablesTheOthers)
{
    Put("/entity/t/subject.def", R"({game_entity {Skeleton {Bone "subject" {Bone "fixa" {Position -10 0 0}}}}
      {Props "part"}})");
    Start("{Entity \"frame\" 0x10 {Position 0 0}}");
    manager->BeginPlay();
    eGameEntity* frame = Scene::FindEntityById(0x10);
    ASSERT_NE(frame, nullptr);
    auto* structure = Entity::eStructureRoot::OfEntity(frame);
    eGameEntity* subject = Occupant(*frame, "subject");
    eGameEntity* pier = Occupant(*frame, "pier");
    ASSERT_TRUE(subject && pier);
    const int blastOne = eInteractionFlags::Register(eTag("blast_one"));
    const int blastDisable = eInteractionFlags::Register(eTag("blast_disable"));
    ASSERT_NE(pier->GetInteraction(), nullptr) << "joining bound its check event";
    pier->GetInteraction()->flags.Set(blastOne);

    const int32_t first = GetGameTime();
    Interaction::eInfo(pier).RaiseMappedEvent("check_structure");
    EXPECT_TRUE(subject->GetInteraction()->flags.Test(blastDisable));
    EXPECT_FALSE(pier->GetInteraction()->flags.Test(blastDisable));
    Quants(75); // 1.5 s
    EXPECT_FALSE(subject->GetInteraction()->flags.Test(blastDisable)) << "the one-second refresh cleared it";
    Interaction::eInfo(subject).RaiseMappedEvent("check_structure");
    const int32_t second = GetGameTime();
    while (structure->IsChecking() && GetGameTime() - first < 6000)
        Quants(1);
    EXPECT_GE(GetGameTime() - second, 2000);
    EXPECT_LE(GetGameTime() - second, 2040);
}

// "g_linkToStructure" links the first selected entity into the second's
// structure as a flexible place; "editor_flexible_0" first, then the next
// free numbers. The 101st in play is a warning and nothing is linked; while
// a scene loads its data it is the fatal error. A second entity that is no
// structure is the warning "Link to structure failed".
TEST_F(Structures, FlexiblePartsStopAtAHundredWithAWarningInPlayAndAFatalErrorWhileLoading)
{
    Put("/entity/t/subject.def", R"({game_entity {Skeleton {Bone "subject"}} {Props "part"}})");
    Put("/entity/t/frame2.def", R"({game_entity {Skeleton {Bone "frame" {Bone "attach" {Position 0 0 20}}}}
      {Extender "structure"}})");
    std::string map = "{Entity \"frame2\" 0x10 {Position 0 0}}";
    for (int i = 0; i < 102; ++i)
        map += "{Entity \"crate\" " + std::to_string(0x100 + i) + " {Position " + std::to_string(300 + i) + " 300}}";
    Start(map);
    manager->BeginPlay();
    eGameEntity* frame = Scene::FindEntityById(0x10);
    ASSERT_NE(frame, nullptr);
    static std::vector<eEntity*> selected;
    Entity::EntityServices().selection = [](std::vector<eEntity*>& out) { out = selected; };
    TestSupport::ConsoleLines console;
    ActiveTemplate::ResetCommands();
    Entity::RegisterPlacementCommands();

    selected = {Scene::FindEntityById(0x100), frame};
    EXPECT_EQ(console.Run("g_linkToStructure"), "");
    eGameEntity* first = Scene::FindEntityById(0x100);
    EXPECT_EQ(first->GetCarrier(), frame);
    const Entity::ePlacer::ePlace* place = frame->GetPlacer().FindPlace(eTag("editor_flexible_0"));
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->flags & Entity::ePlacer::StateFlexible);
    EXPECT_EQ(place->occupant.Get(), first);
    EXPECT_EQ(Entity::eStructureBone::OfEntity(first)->GetRoot(), frame);
    EXPECT_TRUE(Entity::eStructureRoot::HasParts(frame));

    for (int i = 1; i < 100; ++i)
        ASSERT_TRUE(Entity::eStructureRoot::LinkToStructure(*Scene::FindEntityById(uint16_t(0x100 + i)), *frame)) << i;
    EXPECT_NE(frame->GetPlacer().FindPlace(eTag("editor_flexible_99")), nullptr);
    eGameEntity* extra = Scene::FindEntityById(0x100 + 100);
    selected = {extra, frame};
    EXPECT_EQ(console.Run("g_linkToStructure"), "");
    EXPECT_TRUE(console.log.Contains("Flexible items count is more then 100", 2));
    EXPECT_EQ(extra->GetCarrier(), nullptr);
    EXPECT_EQ(frame->GetPlacer().GetPlaces().size(), 100u);

    Scene::SetLifeState(Scene::Loading);
    EXPECT_FATAL(Entity::eStructureRoot::LinkToStructure(*extra, *frame), "Flexible items count is more then 100");
    Scene::SetLifeState(Scene::Loaded);

    // A freed number is taken again.
    frame->GetPlacer().Places()[5].flags &= ~Entity::ePlacer::StateFlexible;
    EXPECT_EQ(Entity::eStructureRoot::OfEntity(frame)->FindFreeFlexibleName(), "editor_flexible_5");

    eGameEntity* crate = Scene::FindEntityById(0x100 + 101);
    selected = {crate, extra};
    EXPECT_EQ(console.Run("g_linkToStructure"), "");
    EXPECT_TRUE(console.log.Contains("Link to structure failed: ", 2));
    EXPECT_EQ(crate->GetCarrier(), nullptr);
    selected = {crate};
    EXPECT_EQ(console.Run("g_linkToStructure"), "");
    EXPECT_TRUE(console.log.Contains("Selection must include 2 entities", 3));
    Entity::EntityServices().selection = nullptr;
    ActiveTemplate::ResetCommands();
}

// Bad part and root text names the file and line; a place whose bone is
// missing warns and lands on the one place of empty name; a root that could
// simulate is switched off with a warning.
TEST_F(Structures, TextErrorsNameTheFileAndLineAndAMissingPlaceBoneWarns)
{
    struct Row
    {
        const char* text;
        const char* message;
    };
    TestSupport::LogCapture log;
    Put("/entity/t/loose.def", R"({game_entity {Skeleton {Bone "frame" {Bone "one" {Position 30 40 0}}}} {Simulation {Able}}
      {Extender "structure" {place "one" "pier"} {place "nothing" "pier"} {place "void" "subject"}}})");
    Put("/entity/t/subject.def", R"({game_entity {Skeleton {Bone "subject"}} {Props "part"}})");
    Start("{Entity \"loose\" 0x10 {Position 0 0}}");
    EXPECT_TRUE(log.Contains("Bone \"nothing\" not found in structure", 2));
    EXPECT_TRUE(log.Contains("Bone \"void\" not found in structure", 2));
    eGameEntity* loose = Scene::FindEntityById(0x10);
    ASSERT_NE(loose, nullptr);
    const auto& places = loose->GetPlacer().GetPlaces();
    ASSERT_EQ(places.size(), 2u) << "both places without a bone are the one of empty name";
    EXPECT_EQ(places[1].entityName, "subject") << "the later one replaced it";
    const auto& definitions = Entity::eStructureRoot::OfEntity(loose)->PlaceDefinitions();
    ASSERT_EQ(definitions.size(), 3u);
    EXPECT_EQ(definitions[1].place, 1);
    EXPECT_EQ(definitions[2].place, 1);
    EXPECT_TRUE(log.Contains("simulation enabled for structure", 2));
    EXPECT_FALSE(loose->HasGameFlag(eGameEntity::FlagSimulationAble));
    EXPECT_FLOAT_EQ(loose->GetGeneric().size, 50.0f) << "the skeleton's horizontal reach";

    const Row rows[] = {
        {"{game_entity {Skeleton {Bone \"b\"}}\n{Extender \"structure_bone\" {hold \"a\"}\n {melt}}}", "unexpected token"},
        {"{game_entity {Skeleton {Bone \"b\"}}\n{Extender \"structure\"\n {room \"b\"}}}", "unexpected token"},
    };
    for (const Row& row : rows) {
        const std::string name = "broken" + std::to_string(&row - rows);
        Put("/entity/t/" + name + ".def", row.text);
        Entity::RegisterDefinition("/entity/t/" + name + ".def");
        try {
            Entity::FindRawEntity(name);
            ADD_FAILURE() << row.text;
        } catch (const TestSupport::FatalError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(row.message), std::string::npos) << what;
            EXPECT_NE(what.find("/entity/t/" + name + ".def"), std::string::npos) << what;
            EXPECT_NE(what.find("3"), std::string::npos) << what;
        }
    }

}

// A crushed part is saved as {crushed} and stays crushed after the load;
// the loaded root joins its parts again, and a part that is not crushed
// writes nothing of its own.
TEST_F(Structures, ACrushedPartStaysCrushedAcrossASavedGame)
{
    Put("/entity/t/subject.def", R"({game_entity {Skeleton {Bone "subject" {Bone "fixa" {Position 50 0 0}}}}
      {Props "part"}})");
    Start("{Entity \"frame\" 0x10 {Position 0 0}}");
    manager->BeginPlay();
    eGameEntity* frame = Scene::FindEntityById(0x10);
    ASSERT_NE(frame, nullptr);
    Entity::eStructureRoot::OfEntity(frame)->CheckAll();
    eGameEntity* subject = Occupant(*frame, "subject");
    ASSERT_TRUE(Entity::eStructureBone::OfEntity(subject)->IsCrushed());
    const int16_t subjectId = subject->GetSlotId();
    const std::string saves = "@/profiles/tester/save/structure/";
    manager->SaveGame(saves);
    ASSERT_TRUE(manager->SaveSucceeded());
    const std::string game = SceneTest::ReadUserFile(saves + "map.scn") + SceneTest::ReadUserFile(saves + "mission.scn") +
                             SceneTest::ReadUserFile(saves + "game.scn");
    EXPECT_NE(game.find("crushed"), std::string::npos) << game;
    manager->Unload();
    manager->LoadGame();
    manager->BeginPlay();
    frame = Scene::FindEntityById(0x10);
    ASSERT_NE(frame, nullptr);
    subject = Occupant(*frame, "subject");
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->GetSlotId(), subjectId);
    auto* part = Entity::eStructureBone::OfEntity(subject);
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->IsCrushed());
    EXPECT_EQ(part->GetRoot(), frame);
    eGameEntity* pier = Occupant(*frame, "pier");
    ASSERT_NE(pier, nullptr);
    EXPECT_FALSE(Entity::eStructureBone::OfEntity(pier)->IsCrushed());
    EXPECT_EQ(Entity::eStructureBone::OfEntity(pier)->GetRoot(), frame);
}

// A flexible part linked in play is a part of the structure again after a
// saved game is loaded: it sits in its place on the handle bone and has
// the structure as its root.
TEST_F(Structures, AFlexiblePartComesBackIntoItsStructureFromASave)
{
    Put("/entity/t/frame2.def", R"({game_entity {Skeleton {Bone "frame" {Bone "attach" {Position 0 0 20}}}}
      {Extender "structure"}})");
    Start("{Entity \"frame2\" 0x10 {Position 0 0}} {Entity \"crate\" 0x11 {Position 40 0}}");
    manager->BeginPlay();
    eGameEntity* frame = Scene::FindEntityById(0x10);
    eGameEntity* crate = Scene::FindEntityById(0x11);
    ASSERT_TRUE(frame && crate);
    ASSERT_TRUE(Entity::eStructureRoot::LinkToStructure(*crate, *frame));
    const Vector3 at = crate->GetPosition();
    const std::string saves = "@/profiles/tester/save/flexible/";
    manager->SaveGame(saves);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    manager->BeginPlay();
    frame = Scene::FindEntityById(0x10);
    crate = Scene::FindEntityById(0x11);
    ASSERT_TRUE(frame && crate);
    const Entity::ePlacer::ePlace* place = frame->GetPlacer().FindPlace(eTag("editor_flexible_0"));
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->flags & Entity::ePlacer::StateFlexible);
    EXPECT_EQ(place->handleBoneName, eTag("attach"));
    EXPECT_EQ(place->occupant.Get(), crate);
    auto* part = Entity::eStructureBone::OfEntity(crate);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetRoot(), frame);
    EXPECT_LT((crate->GetPosition() - at).Length(), 0.01f) << "where it was linked";
}
