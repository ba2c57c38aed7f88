// The scene manager: locations, what Start and Load read, the events and
// loading modes around a load, scene mods, play's start and the shutdown.
#include "SceneFixture.h"

#include "data/eSDLReader.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"
#include "scene/eLoadingProgress.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneValues.h"

#include <algorithm>
#include <memory>

using namespace SceneTest;

namespace {

// Keeps the texts of the progress steps that reach it, in order of arrival. It subscribes in its
// constructor, so a test must create it before Start to see the steps of that load.
struct eSteps : eEventable
{
    std::vector<std::string> texts;
    eSteps() { Subscribe(Scene::kEventProgressStep); }
    void OnEvent(eEventMessage& message) override
    {
        // The message word holds a pointer to characters. Pushing it into a std::string copies the
        // text at once, so the record does not depend on the sender's buffer after the event.
        texts.push_back(eEventMessage::ToPointer<const char>(message.a));
    }
    bool Has(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

} // namespace

TEST(SceneLocation, ParseAndTheFilesOfALocation)
{
    // The mission is split off at the colon or, in a plain path, at the last slash, and the .mi
    // ending is dropped: "a/b/c.mi" gives map "a/b" and mission "c". A path ending in a slash
    // names no mission, and "Demo:Demo" comes back in lower case.
    const struct
    {
        const char* text;
        const char* map;
        const char* mission;
    } cases[] = {
        {"a/b:c", "a/b", "c"},
        {"a/b/c.mi", "a/b", "c"},
        {"a/b/", "a/b", ""},
        {"Demo:Demo", "demo", "demo"},
    };
    for (const auto& c : cases) {
        Scene::eLocation location;
        location.Parse(c.text);
        EXPECT_EQ(location.map, c.map) << c.text;
        EXPECT_EQ(location.mission, c.mission) << c.text;
        EXPECT_EQ(location.folder, "/map/" + std::string(c.map) + "/") << c.text;
    }
    Scene::eLocation location{"a/b", "m", ""};
    EXPECT_EQ(location.MapFile(), "/map/a/b/map");
    EXPECT_EQ(location.MissionFile(), "/map/a/b/m.mi");
    EXPECT_EQ(location.FolderFile("mod/"), "/map/a/b/mod/");
    EXPECT_EQ(location.FolderFile(""), "");
    EXPECT_EQ(location.Text(), "a/b:m");
    // A map name that starts with a slash is used as a path of its own: "/custom/x" gives
    // "/custom/x/map", without the "/map/" that is put before "a/b". Text then drops the colon
    // too, once the mission is empty.
    location.map = "/custom/x";
    EXPECT_EQ(location.MapFile(), "/custom/x/map");
    location.mission.clear();
    EXPECT_EQ(location.Text(), "/custom/x");
}

TEST(SceneManagerKinds, OnlyTheDefaultKindMakesAManager)
{
    EXPECT_EQ(Scene::CreateManager("editor", true), nullptr);
    EXPECT_EQ(Scene::Manager(), nullptr);
    // The kind is matched without regard to case, yet GetKind returns the spelling that was passed
    // in.
    Scene::eManager* made = Scene::CreateManager("DEFAULT", true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Scene::Manager(), made);
    EXPECT_EQ(made->GetKind(), "DEFAULT");
    Scene::InstallManager(nullptr);
    EXPECT_EQ(Scene::Manager(), nullptr);
}

TEST_F(eSceneFixture, StartReadsTheMapAndTheMissionWithTheirEventsInOrder)
{
    eEventLog events({1042, 1040, 1041, 1056, 1008, 1011, 1012});
    Start("{Entity \"crate\" {Position 10 10}}", "{Players {user 1} {count 2}} {Entity \"crate\"}");
    ASSERT_NE(Scene::GetScene(), nullptr);
    // The checks below index into this order: entries 2 and 3 are the two 1040 events, 9 and 10
    // the two 1056 events. Listening to another event in the log above, or sending one more during
    // a load, shifts those positions.
    EXPECT_EQ(events.events, (std::vector<int32_t>{1042, 1008, 1040, 1040, 1041, 1041, 1012, 1011, 1042, 1056, 1056}));
    EXPECT_EQ(events.parameters[2], 0);
    EXPECT_EQ(events.parameters[3], 1);
    // Play begins: 0 then 1 in the begin/end word, as its readers take it.
    EXPECT_EQ((std::vector<intptr_t>{events.parameters[9], events.parameters[10]}), (std::vector<intptr_t>{0, 1}));
    EXPECT_EQ((std::vector<intptr_t>{events.firsts[9], events.firsts[10]}), (std::vector<intptr_t>{0, 0}));
    EXPECT_EQ(Scene().GetEntities().size(), 3u) << "the land and two crates";
    EXPECT_EQ(Scene::GetLifeState(), Scene::Loaded);
    EXPECT_TRUE(Scene::IsStarted());
    EXPECT_EQ(Scene::GetCurrentPlayer(), 1) << "the user player once play begins";
    // Start has already begun play and sent its pair of 1056 events, so this second call must add
    // nothing and the count stays at 2.
    manager->BeginPlay();
    EXPECT_EQ(events.Count(1056), 2) << "play begins once";
}

TEST_F(eSceneFixture, AnEmptyMissionNameLoadsTheMapAloneAndMakesPlayerZeroCurrent)
{
    // The current player changes during the load, so the value at creation can only be caught from
    // inside the event: it is 4 before Start, 0 when the scene is created and 255 afterwards.
    struct eAtCreation : eEventable
    {
        int player = -1;
        eAtCreation() { Subscribe(Scene::kEventSceneCreated); }
        void OnEvent(eEventMessage&) override { player = Scene::GetCurrentPlayer(); }
    } creation;
    Scene::SetCurrentPlayer(4);
    // The mission file exists and holds a crate, so a scene with only the land shows that the
    // empty name skipped it, not that there was nothing to read.
    Put("/map/t/m.mi", "{mission {Entity \"crate\"}}");
    Start("");
    EXPECT_EQ(Scene().GetEntities().size(), 1u) << "only the land";
    EXPECT_EQ(creation.player, 0) << "player 0 while the scene is made";
    EXPECT_EQ(Scene::GetCurrentPlayer(), 255) << "without a mission no user player is named";
}

TEST_F(eSceneFixture, NoEventsFlagLoadsSilentlyAndTheLoadingModeGoesAfterwards)
{
    Put("/map/t/map", "{map (mod \"dl_hard\" {Entity \"crate\"})}");
    eEventLog events({1040, 1041, 1042});
    Scene::eSceneFileSet files;
    files.mapFile = "/map/t/map";
    files.flags = Scene::eSceneFileSet::NoEvents;
    // The difficulty must be set before Load, which derives the loading mode from it: "hard"
    // becomes "dl_hard", the name guarding the crate in the map's mod block. The land and that
    // crate make the two entities expected below.
    manager->SetDifficulty(eTag("hard"));
    manager->Load(&files);
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(Scene().GetEntities().size(), 2u) << "the mod block saw \"dl_hard\"";
    // A mode left in this list would let later reads take "dl_hard" blocks as well, so it must be
    // gone once the load ends.
    const auto& modes = eSDLReader::LoadingModes();
    EXPECT_EQ(std::find(modes.begin(), modes.end(), "dl_hard"), modes.end());
}

TEST_F(eSceneFixture, WithoutSceneModsTheDefinitionsAreReloadedOnceAndNoModStepIsMade)
{
    eSteps steps;
    Start("");
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(steps.Has("loading/apply_scene_mod"));
    EXPECT_TRUE(steps.Has("loading/prepare_scene"));
    EXPECT_TRUE(steps.Has("loading/interface"));
}

TEST_F(eSceneFixture, TheMapsModFilesStandInForTheTreesWhileItIsLoaded)
{
    // The path below mod/ repeats the definition's place in the ordinary tree, which is how the
    // file takes its place. The colour is the mark that tells which of the two definitions built
    // the crate.
    Put("/map/t/mod/entity/demo/crate.def", R"({game_entity {Props "steel"} {Color 0xff102030}})");
    eSteps steps;
    Start("{Land} {Entity \"crate\" {Position 5 5}}");
    EXPECT_TRUE(steps.Has("loading/apply_scene_mod"));
    EXPECT_EQ(Scene::GetSceneModState(), 2);
    const eEntity* crate = Scene().GetEntities().back().Get();
    EXPECT_EQ(crate->GetColor(), 0xff102030u) << "the mod's definition made the crate";
    // A static needs no capture and outlives the test body, so the hook may still be called later.
    // It is set to zero separately because its initializer runs once per process, while the test
    // may be repeated.
    static int remounts = 0;
    remounts = 0;
    Scene::ManagerServices().remountBase = [] { ++remounts; };
    manager->Unload();
    EXPECT_EQ(remounts, 1);
    EXPECT_EQ(Scene::GetSceneModState(), 0);
    EXPECT_EQ(Scene::GetScene(), nullptr);
}

TEST_F(eSceneFixture, ShutdownUnloadsAndUninstallsTheManager)
{
    Start("");
    // Created after Start, so the log holds the events of the shutdown alone.
    eEventLog events({1013, 1010});
    eEventMessage(Scene::kEventShutdown).Send();
    EXPECT_EQ(Scene::GetScene(), nullptr);
    EXPECT_EQ(Scene::Manager(), nullptr);
    EXPECT_EQ(events.events, (std::vector<int32_t>{1013, 1010}));
    EXPECT_FALSE(Scene::IsStarted());
    // The shutdown has taken the manager out of Scene::Manager(), so the fixture's own pointer is
    // dropped as well and nothing after the test reaches the manager through it.
    manager = nullptr;
}

TEST_F(eSceneFixture, TheSceneFilesOfASaveLieInItsFolder)
{
    Scene::eSceneFileSet files;
    manager->BuildScenePaths(files, "/save/two/");
    EXPECT_EQ(files.mapFile, "/save/two/map.scn");
    EXPECT_EQ(files.missionFile, "/save/two/mission.scn");
    EXPECT_EQ(files.gameFile, "/save/two/game.scn");
    manager->SetSaveFolder("@/save/one/");
    // An empty folder argument falls back to the manager's save folder, while a folder passed in,
    // as above, is used as given.
    manager->BuildScenePaths(files, "");
    EXPECT_EQ(files.gameFile, "@/save/one/game.scn");
}

TEST_F(eSceneFixture, ACloneCarriesTheReflectedValuesTheSaveFolderAndTheKind)
{
    Start("", "{Entity \"crate\"}");
    manager->SetDifficulty(eTag("hard"));
    manager->SetSide(eTag("allies"));
    manager->SetSaveFolder("@save/slot1/");
    // The caller owns the clone, hence the unique_ptr. It stays apart from the installed manager,
    // which the check on Scene::Manager() below confirms.
    std::unique_ptr<Scene::eManager> copy(manager->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOrigin().map, "t");
    EXPECT_EQ(copy->GetOrigin().mission, "m");
    EXPECT_EQ(copy->GetOrigin().folder, "/map/t/");
    EXPECT_EQ(copy->Difficulty(), eTag("hard"));
    EXPECT_EQ(copy->GetSide(), eTag("allies"));
    EXPECT_EQ(copy->GetSaveFolder(), "@save/slot1/");
    EXPECT_EQ(copy->GetKind(), "default");
    EXPECT_FALSE(copy->IsStarted()) << "a copy has not begun play";
    EXPECT_EQ(Scene::Manager(), manager) << "cloning installs nothing";
    EXPECT_EQ(copy->GetScreenshotPath(), "@save/slot1/screenshot");
}

TEST_F(eSceneFixture, RestartReadsTheSavedGamesThreeFilesWithTheirOrigins)
{
    // Each saved file marks its entities with an origin that GetManager returns: 1 for the map
    // file, 2 for the mission file and 0 for the game file. The ids are written out so that each
    // entity can be found again after the load.
    Put("/save/s/map.scn", "{map\n{Entity \"crate\" 0x4}\n}");
    Put("/save/s/mission.scn", "{mission\n{Entity \"crate\" 0x8004}\n{Players {user 2} {count 3}}\n}");
    Put("/save/s/game.scn", "{game\n{Entity \"truck\" 0x8010 {MID 7}}\n{GameProgress 0 5}\n}");
    // The map's own files, for the origin's folder.
    Put("/map/t/map", "{map\n}");
    // The first Start gives the manager its origin, map "t" with no mission. Only then is the save
    // folder set, so that Restart reads the three saved files instead of the map's own.
    manager->Start("t", "", "", false);
    manager->SetSaveFolder("/save/s/");
    eEventLog events({Scene::kEventLoad, Scene::kEventPlayBegins});
    manager->Restart();
    ASSERT_NE(Scene::GetScene(), nullptr);
    const eGameEntity* mapCrate = Scene::FindEntityById(0x4);
    const eGameEntity* missionCrate = Scene::FindEntityById(0x8004);
    const eGameEntity* truck = Scene::FindEntityById(0x8010);
    ASSERT_TRUE(mapCrate && missionCrate && truck);
    EXPECT_EQ(mapCrate->GetManager(), 1);
    EXPECT_EQ(missionCrate->GetManager(), 2);
    EXPECT_EQ(truck->GetManager(), 0) << "the game file's origin";
    EXPECT_EQ(Scene::GameProgress().status, 5);
    EXPECT_EQ(Scene::GetCurrentPlayer(), 2) << "the user's side is current once play begins";
    EXPECT_TRUE(Scene::IsStarted());
    EXPECT_FALSE(Scene::IsSavedGameLoad()) << "only while the files are read";
    EXPECT_EQ(eQuantControl::Instance().GetGameTime(), 20) << "one quant at once";
    EXPECT_EQ(Scene::LoadingProgress().depth, 0);
}
