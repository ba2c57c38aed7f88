// The map and spawn points: their reflected text read and written (only
// what differs from the defaults, enumerations by name), copies that share
// nothing, the spawn point's list of the scene's named map points, the
// zones' draw request before play, and bad blocks naming the file.
#include "SceneFixture.h"

#include "data/eDDABrowseItems.h"
#include "data/eDDAPack.h"
#include "data/eDDAPackTypes.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eDDAValue.h"
#include "data/eSDLWriter.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/ePointExtenders.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"

using namespace SceneTest;

namespace {

// Drives two entity extenders through small missions built in memory. Each test puts definition
// texts under /entity/demo/, starts a map that places them, and then reaches the live objects by
// entity id, either through their getters or through property paths as an editor would.
// Definitions must be put before Start, since the map names them. What an extender holds is
// checked three ways: by getter, by the text it saves, and by what a saved game brings back. The
// last test runs on the shipped demo mission instead of made-up texts.
const char kPoint[] = R"({game_entity {Props "map_point"} {Extender "map_point"}})";
// Has the extender and even a name, but no "map_point" in Props. It shows that a name alone does
// not bring an entity into the spawn point's list.
const char kUntagged[] = R"({game_entity {Extender "map_point" {name "hidden"}}})";
const char kSpawn[] = R"({game_entity {Extender "spawn_point"}})";

class PointExtenders : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/demo/point.def", kPoint);
        Put("/entity/demo/untagged.def", kUntagged);
        Put("/entity/demo/spawn.def", kSpawn);
    }
    // Saves with no reference object, so nothing is left out for matching a definition. Carriage
    // returns are removed and one leading newline is cut, which lets the expected texts be written
    // with plain \n. The rfind from position 0 can only match at index 0, so it asks "does the
    // text start with a newline"; an empty text stays empty.
    static std::string Write(Entity::eExtender& extender)
    {
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        extender.Save(writer, nullptr);
        EXPECT_TRUE(writer.Close());
        std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        // Each pass erases one character and searches again, so the loop ends once none is left.
        for (size_t at; (at = text.find('\r')) != std::string::npos;)
            text.erase(at, 1);
        // The writer starts each block on a line of its own.
        return text.substr(text.rfind('\n', 0) == 0 ? 1 : 0);
    }
    // Every property these tests set goes through a path with the trailing mark cleared. The first
    // part of the path names the extender, the rest the property inside it, as in
    // map_point/allow/spawn.
    static DDA::ePropertyPath Path(const char* where)
    {
        DDA::ePropertyPath path(where);
        path.SetTrailing(false);
        return path;
    }
};

} // namespace

// Each case: the placed map point's block, then what it reads as and writes back.
TEST_F(PointExtenders, AMapPointReadsAndWritesOnlyWhatItHolds)
{
    // The enumerations are kept as plain ints here so that -1, the value of an unknown name, can
    // be stated beside the real ones.
    struct Case
    {
        const char* block;
        int show, visor;
        const char* spawn;
        const char* written;
    };
    // Phase and order are written even at 0, while show and visor are left out at 0, so {show
    // None} writes nothing. Names match in any letter case but are written in one spelling:
    // "minimap" reads as 2 and comes back as MiniMap. A name that is not in the enumeration reads
    // as -1 and, having no name to write, is saved as the number. A set is written with "clear" in
    // front even when it was read without it.
    const Case cases[] = {
        {"", 0, 0, "", "{phase 0}\n{order 0}\n"},
        {"{show MiniMap}", 2, 0, "", "{phase 0}\n{order 0}\n{show MiniMap}\n"},
        {"{show None} {visor SpawnPoint}", 0, 2, "", "{phase 0}\n{order 0}\n{visor SpawnPoint}\n"},
        {"{show minimap} {visor \"MAPPOINT\"}", 2, 1, "", "{phase 0}\n{order 0}\n{show MiniMap}\n{visor MapPoint}\n"},
        {"{visor Sideways}", 0, -1, "", "{phase 0}\n{order 0}\n{visor -1}\n"},
        {"{name \"alpha\"} {team \"blue\"} {unitset \"infantry\"} {zoneA \"za\"} {zoneB \"zb\"} {phase 2} {order 3}"
         " {allow {spawn \"rifleman\" \"truck\"} {release clear \"truck\"}}",
         0, 0, "rifleman truck",
         "{name alpha}\n{team blue}\n{unitset infantry}\n{zoneA za}\n{zoneB zb}\n{phase 2}\n{order 3}\n"
         "{allow\n\t{spawn clear \"rifleman\" \"truck\"}\n\t{release clear \"truck\"}\n}\n"},
    };
    // All cases go into one map, one entity each, with ids counted up from 0x21. The ids are
    // printed in decimal, so the sixth case is written as 38, which is 0x26, the entity looked up
    // after the loop.
    std::string map;
    for (size_t i = 0; i < std::size(cases); ++i)
        map += "{Entity \"point\" " + std::to_string(0x21 + i) + " {Position 100 100} {Extender \"map_point\" " +
               cases[i].block + "}}\n";
    Start(map);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Entity::eMapPointExtender* point = Entity::eMapPointExtender::OfEntity(Scene::FindEntityById(uint16_t(0x21 + i)));
        ASSERT_NE(point, nullptr) << c.block;
        EXPECT_EQ(point->GetShow(), c.show) << c.block;
        EXPECT_EQ(point->GetVisor(), c.visor) << c.block;
        EXPECT_EQ(point->GetSpawn().Join(' '), c.spawn) << c.block;
        EXPECT_EQ(Write(*point), c.written) << c.block;
    }
    // Read back from its own text, the last one is the same point.
    Entity::eMapPointExtender* full = Entity::eMapPointExtender::OfEntity(Scene::FindEntityById(0x26));
    EXPECT_EQ(full->GetPointName(), eTag("alpha"));
    EXPECT_EQ(full->GetTeam(), eTag("blue"));
    EXPECT_EQ(full->GetUnitSet(), "infantry");
    // Joined, the two zones also show that they were not swapped: that would give "zbza".
    EXPECT_EQ(full->GetZoneA() + full->GetZoneB(), "zazb");
    // Phase 2 and order 3 make 2 * 10 + 3 = 23; exchanged they would make 32.
    EXPECT_EQ(full->GetPhase() * 10 + full->GetOrder(), 23);
    EXPECT_EQ(full->GetRelease().Join(' '), "truck");
    // The block's allow part never mentions capture, so that set has to stay empty beside its two
    // filled neighbours.
    EXPECT_TRUE(full->GetCapture().IsEmpty());
    DDA::eValue value;
    // Asked through the entity, a whole set comes back as one text with its names parted by
    // blanks, the same form in which the tests below set one.
    ASSERT_TRUE(DDA::GetProperty(*Scene::FindEntityById(0x26), Path("map_point/allow/spawn"), value, nullptr));
    EXPECT_EQ(std::string(DDA::ToString(value)), "rifleman truck");
}

// Both entities take their texts and sets from one definition. Only the first is changed, so
// anything the two still shared would show up as a change in the second.
TEST_F(PointExtenders, ACopyOwnsItsOwnTextsAndSets)
{
    Put("/entity/demo/alpha.def", R"({game_entity {Props "map_point"}
      {Extender "map_point" {name "alpha"} {unitset "infantry"} {allow {capture "blue" "green"}}}})");
    Start("{Entity \"alpha\" 0x21 {Position 100 100}}\n{Entity \"alpha\" 0x22 {Position 200 100}}");
    eGameEntity* first = Scene::FindEntityById(0x21);
    eGameEntity* second = Scene::FindEntityById(0x22);
    ASSERT_TRUE(first && second);
    DDA::eValue value;
    // Setting the property replaces the set: the result is "red" alone, not "blue green red".
    DDA::Pack(std::string("red"), value);
    ASSERT_TRUE(DDA::SetProperty(*first, Path("map_point/allow/capture"), value, nullptr));
    DDA::Pack(std::string("armour"), value);
    ASSERT_TRUE(DDA::SetProperty(*first, Path("map_point/unitset"), value, nullptr));
    EXPECT_EQ(Entity::eMapPointExtender::OfEntity(first)->GetCapture().Join(' '), "red");
    EXPECT_EQ(Entity::eMapPointExtender::OfEntity(second)->GetCapture().Join(' '), "blue green");
    EXPECT_EQ(Entity::eMapPointExtender::OfEntity(second)->GetUnitSet(), "infantry");
    EXPECT_NE(Entity::eMapPointExtender::OfEntity(first), Entity::eMapPointExtender::OfEntity(second));
}

// A placed copy's name sets are read on top of its definition's: a saved
// set must come back as it was, not joined with the definition's, however
// often the game is saved and loaded.
TEST_F(PointExtenders, ASavedCopysSetsComeBackAsTheyWereNotJoinedWithItsDefinitions)
{
    Put("/entity/demo/alpha.def", R"({game_entity {Props "map_point"}
      {Extender "map_point" {name "alpha"} {allow {capture "blue" "green"} {spawn "rifleman"}}}})");
    Start("{Entity \"alpha\" 0x21 {Position 100 100}}\n{Entity \"alpha\" 0x22 {Position 200 100}}");
    DDA::eValue value;
    DDA::Pack(std::string("red"), value);
    ASSERT_TRUE(DDA::SetProperty(*Scene::FindEntityById(0x21), Path("map_point/allow/capture"), value, nullptr));
    // The new set keeps one of the definition's names and puts another before it. A load that
    // added to the definition's set could therefore differ in content or in order, and either
    // would fail the comparison.
    DDA::Pack(std::string("green rifleman"), value);
    ASSERT_TRUE(DDA::SetProperty(*Scene::FindEntityById(0x21), Path("map_point/allow/spawn"), value, nullptr));
    std::string first;
    // Round 0 records the text and compares it with itself; the text comparison only bites in
    // round 1, after one save and load. Sets that grew with every load would show there.
    for (int round = 0; round < 2; ++round) {
        const std::string saved = Write(*Entity::eMapPointExtender::OfEntity(Scene::FindEntityById(0x21)));
        if (round == 0)
            first = saved;
        EXPECT_EQ(saved, first) << "saved again after a load";
        manager->SaveGame("@/profiles/tester/save/copies/");
        ASSERT_TRUE(manager->SaveSucceeded());
        manager->Unload();
        manager->LoadGame();
        // Looked up again after each load, because Unload ended the scene that the earlier
        // pointers belonged to.
        Entity::eMapPointExtender* changed = Entity::eMapPointExtender::OfEntity(Scene::FindEntityById(0x21));
        Entity::eMapPointExtender* same = Entity::eMapPointExtender::OfEntity(Scene::FindEntityById(0x22));
        ASSERT_TRUE(changed && same);
        EXPECT_EQ(changed->GetCapture().Join(' '), "red") << "round " << round;
        EXPECT_EQ(changed->GetSpawn().Join(' '), "green rifleman") << "round " << round;
        // The untouched neighbour must still hold exactly the definition's names, which guards
        // against the changed copy's sets reaching it through the save.
        EXPECT_EQ(same->GetCapture().Join(' '), "blue green") << "round " << round;
        EXPECT_EQ(same->GetSpawn().Join(' '), "rifleman") << "round " << round;
    }
}

TEST_F(PointExtenders, ASpawnPointListsTheScenesNamedMapPointsInOrder)
{
    // The choices are not kept in the extender's text: they hang on the attributes of the value
    // that GetProperty fills in. Every call therefore asks anew, which is how points named later
    // come to be seen. An empty list gives an empty string.
    auto choices = [](eGameEntity& spawn) {
        std::string listed;
        DDA::eValue value;
        EXPECT_TRUE(DDA::GetProperty(spawn, Path("spawn_point/mapPoint"), value, nullptr));
        const DDA::eBrowseItems& items = DDA::GetBrowseItems(value.attributes, 0);
        for (int i = 0; i < items.Size(); ++i)
            listed += std::string(i ? " " : "") + items.Text(i);
        return listed;
    };
    // The spawn point names "bravo" before any map point has that name. The name is kept as it was
    // read, whether or not something in the scene answers to it.
    Start("{Entity \"spawn\" 0x21 {Position 100 100} {Extender \"spawn_point\" {mapPoint \"bravo\"} {pos 4}}}\n"
          "{Entity \"point\" 0x22 {Position 200 100}}\n"
          "{Entity \"untagged\" 0x23 {Position 300 100}}");
    eGameEntity* spawn = Scene::FindEntityById(0x21);
    ASSERT_NE(spawn, nullptr);
    Entity::eSpawnPointExtender* extender = Entity::eSpawnPointExtender::OfEntity(spawn);
    ASSERT_NE(extender, nullptr);
    EXPECT_EQ(extender->GetMapPoint(), eTag("bravo"));
    EXPECT_EQ(extender->GetPosition(), 4);
    EXPECT_EQ(Write(*extender), "{mapPoint bravo}\n{pos 4}\n");
    EXPECT_EQ(choices(*spawn), "") << "an unnamed map point and an untagged entity are not listed";

    // "charlie" is named before "bravo" on purpose: the list expected below has the same order, so
    // it follows the scene and is not sorted by letter.
    for (const char* name : {"charlie", "bravo"}) {
        eEntity* point = eEntitySpawn("point").SetPosition(Vector3(400, 100, 0)).SpawnGameEntity();
        ASSERT_NE(point, nullptr);
        DDA::eValue value;
        // The point's name is packed as a tag, while sets and the unit set are packed as strings.
        DDA::Pack(eTag(name), value);
        ASSERT_TRUE(DDA::SetProperty(*point, Path("map_point/name"), value, nullptr));
    }
    EXPECT_EQ(choices(*spawn), "charlie bravo");

    // Through a saved game and back: both kinds keep what they hold.
    DDA::eValue value;
    // The show property takes the plain number; after the load it is compared with the enumerator
    // ShowMiniMap.
    DDA::Pack(2, value);
    ASSERT_TRUE(DDA::SetProperty(*Scene::FindEntityById(0x22), Path("map_point/show"), value, nullptr));
    DDA::Pack(std::string("rifleman"), value);
    ASSERT_TRUE(DDA::SetProperty(*Scene::FindEntityById(0x22), Path("map_point/allow/release"), value, nullptr));
    manager->SaveGame("@/profiles/tester/save/points/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    Entity::eSpawnPointExtender* spawnBack = Entity::eSpawnPointExtender::OfEntity(Scene::FindEntityById(0x21));
    Entity::eMapPointExtender* pointBack = Entity::eMapPointExtender::OfEntity(Scene::FindEntityById(0x22));
    ASSERT_TRUE(spawnBack && pointBack);
    EXPECT_EQ(spawnBack->GetMapPoint(), eTag("bravo"));
    EXPECT_EQ(spawnBack->GetPosition(), 4);
    EXPECT_EQ(pointBack->GetShow(), Entity::eMapPointExtender::ShowMiniMap);
    EXPECT_EQ(pointBack->GetRelease().Join(' '), "rifleman");
    EXPECT_EQ(choices(*Scene::FindEntityById(0x21)), "charlie bravo") << "the spawned points came back too";
}

TEST_F(PointExtenders, ZonesSetBeforePlayAskForTheDrawEvent)
{
    Start("{Entity \"point\" 0x21 {Position 100 100}}\n{Entity \"point\" 0x22 {Position 200 100}}\n"
          "{Entity \"point\" 0x23 {Position 300 100}}");
    // Sets one property on one point and tells whether the draw request flag, bit 12, is up
    // afterwards. The flag is read from the same point, so a case that expects false needs a point
    // whose flag is still down.
    auto setZone = [](uint16_t id, const char* which, const char* zone) {
        DDA::eValue value;
        DDA::Pack(std::string(zone), value);
        EXPECT_TRUE(DDA::SetProperty(*Scene::FindEntityById(id), Path(which), value, nullptr));
        return Entity::eMapPointExtender::OfEntity(Scene::FindEntityById(id))->HasFlag(1u << 12);
    };
    EXPECT_FALSE(Entity::eMapPointExtender::OfEntity(Scene::FindEntityById(0x21))->HasFlag(1u << 12));
    // Loaded and not yet played, as the mission editor holds it.
    Scene::SetStarted(false);
    EXPECT_TRUE(setZone(0x21, "map_point/zoneB", "zb"));
    // Switched off for one case and on again before the next. Left off, the unit set case would
    // pass for the wrong reason, and the variable would stay changed for later tests.
    Entity::mp_mapPointZones.value = false;
    EXPECT_FALSE(setZone(0x22, "map_point/zoneA", "za")) << "mp_mapPointZones off";
    Entity::mp_mapPointZones.value = true;
    // Point 0x22 can be used a second time because the case before left its flag down.
    EXPECT_FALSE(setZone(0x22, "map_point/unitset", "za")) << "not a zone";
    Scene::SetStarted(true);
    // Takes the third point, since the flag of 0x21 is already up. Only the started state differs
    // from the first case, apart from which zone is set.
    EXPECT_FALSE(setZone(0x23, "map_point/zoneA", "za")) << "play has begun";
}

// Reflected text reports what it cannot take and goes on.
TEST_F(PointExtenders, ABrokenBlockIsReportedAndTheRestIsRead)
{
    // The misspelt "nmae" stands between two good properties. Order 5 comes after it and proves
    // that reading went on, and the name staying "a" proves that the unknown key was not taken for
    // it.
    Put("/entity/demo/badpoint.def",
        "{game_entity\n{Extender \"map_point\" {name \"a\"}\n {allow {spawn 7}} {nmae \"b\"} {order 5}}}");
    TestSupport::LogCapture log;
    Start("{Entity \"badpoint\" 0x21 {Position 100 100}}");
    // The engine's messages are matched letter for letter, so a change to their wording has to be
    // made here too.
    EXPECT_TRUE(log.Contains("Unreaded data detected in value of property \"allow/spawn/\""));
    EXPECT_TRUE(log.Contains("Property \"nmae/\" is obsolete"));
    Entity::eMapPointExtender* point = Entity::eMapPointExtender::OfEntity(Scene::FindEntityById(0x21));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetPointName(), eTag("a"));
    EXPECT_EQ(point->GetOrder(), 5);
    EXPECT_TRUE(point->GetSpawn().IsEmpty());
}

// Each broken block, on the third line of its file, is reported with the
// file and that line, whether it stops the reading or is skipped.
TEST_F(PointExtenders, EveryBrokenBlockNamesItsFileAndLine)
{
    struct Case
    {
        const char* block;
        const char* what;
    };
    // "pos" is a real property of the spawn point, but not of the map point, and so is reported
    // like any unknown key. In the capture case "junk" stands where only "clear" or a quoted name
    // may.
    const Case cases[] = {
        {"{allow {spawn 7}}", "Unreaded data detected in value of property \"allow/spawn/\""},
        {"{nmae \"b\"}", "Property \"nmae/\" is obsolete"},
        {"{allow {capture junk \"a\"}}", "unexpected token"},
        {"{show}", "expected"},
        {"{pos 1}", "Property \"pos/\" is obsolete"},
        {"{order \"x\"}", "expected"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a definition name of its own, broken1 to broken6, so that none meets a
        // definition already read for another and the report can be tied to its file.
        const std::string name = "broken" + std::to_string(++n);
        Put("/entity/demo/" + name + ".def",
            std::string("{game_entity\n{Extender \"map_point\" {name \"a\"}\n ") + c.block + "}}");
        TestSupport::LogCapture log;
        std::string report;
        // Some blocks stop the reading with a fatal error and others only leave a line in the log.
        // Both are gathered into one report, so the table need not say which way a case goes.
        try {
            Start("{Entity \"" + name + "\" 0x21 {Position 100 100}}");
        } catch (const TestSupport::FatalError& e) {
            report = e.what();
        }
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            report += "\n" + line.text;
        EXPECT_NE(report.find(c.what), std::string::npos) << c.block << ": " << report;
        // Errors say file "f", line 3; warnings (f, 3).
        const bool placed = report.find(name + ".def\", line 3") != std::string::npos ||
                            report.find(name + ".def, 3)") != std::string::npos;
        EXPECT_TRUE(placed) << c.block << ": " << report;
    }
}

TEST_F(eShippedFixture, TheDemoVillageHasAMapPointAndASpawnPointNamingIt)
{
    StartDemo();
    Entity::eMapPointExtender* village = Entity::eMapPointExtender::OfEntity(Scene::FindEntityById(0x80A2));
    Entity::eSpawnPointExtender* spawn = Entity::eSpawnPointExtender::OfEntity(Scene::FindEntityById(0x80A3));
    ASSERT_TRUE(village && spawn);
    EXPECT_EQ(village->GetPointName(), eTag("village"));
    EXPECT_EQ(village->GetShow(), Entity::eMapPointExtender::ShowMiniMap);
    EXPECT_TRUE(village->GetSpawn().Contains(eTag("rifleman")));
    // Compared with the village's own name and not with a literal, so this checks the link between
    // the two entities.
    EXPECT_EQ(spawn->GetMapPoint(), village->GetPointName());
    EXPECT_EQ(spawn->GetPosition(), 1);
    DDA::eValue value;
    ASSERT_TRUE(DDA::GetProperty(*Scene::FindEntityById(0x80A3), DDA::ePropertyPath("spawn_point/mapPoint"), value, nullptr));
    // Index 0 means the village is the first choice offered; a name that is not listed could not
    // give 0.
    EXPECT_EQ(DDA::GetBrowseItems(value.attributes, 0).Find("village"), 0);
}
