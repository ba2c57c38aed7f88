// A battle scene over a scratch resource tree: the game's start-up table
// registered, the definition tables read from small files, the scene
// manager's remount left out (the scratch tree is the whole tree) and its
// definition reload counted. Maps and missions are written as files and
// loaded through the installed "default" manager.
#pragma once

#include "device/eDeviceSoundManager.h"

#include "app/velmorand/eStartupTable.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "entity/eEntityRaw.h"
#include "entity/physics/ePlacement.h"
#include "entity/terrain/eTerrainServices.h"
#include "data/eSDLReader.h"
#include "io/eIOInit.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "profile/eProfiles.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/actor/eTalkExtender.h"
#include "units/eBrain.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace SceneTest {

// The player profile "tester" current while a test saves and loads games.
struct eTesterProfile
{
    eTesterProfile()
    {
        static User::eProfile tester("tester");
        User::SetCurrentProfile(tester);
    }
    ~eTesterProfile() { User::ShutdownProfiles(); }
};

inline const char kColliders[] = R"({colliders {"default" {ColliderId "object"}}})";
inline const char kMaterials[] = R"({materials {wood}})";
inline const char kLevels[] = R"({levelofdetail {"prop" {distance 400}}})";
inline const char kEffects[] = R"({fxmanager})";
// Scratch maps have no heightmap: their ground is the undefined class.
inline const char kPathers[] = R"({pathers {Profile "human" {Terrain "undef" 1 "ground" 1}}})";
inline const char kCrate[] = R"({game_entity {Props "wood"}})";
inline const char kDecoration[] = R"({entity})";
inline const char kSoldier[] = R"({entity human {Props "human"}})";
inline const char kTruck[] = R"({actor {Props "vehicle"}})";
inline const char kLand[] = R"({land {Extender "land"}})";
// Every scene reads its damage report rules; a scratch tree has none.
inline const char kDamageReports[] = R"({damage_reports})";

// A file of the user folder ("@/...") as it stands on disk; empty when missing.
inline std::string ReadUserFile(const std::string& name)
{
    std::ifstream in(IO::ExpandPath(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Records the ids of engine events as they are sent.
class eEventLog : public eEventable
{
public:
    explicit eEventLog(std::vector<int32_t> ids)
    {
        for (int32_t id : ids)
            Subscribe(id);
    }
    void OnEvent(eEventMessage& message) override
    {
        events.push_back(message.id);
        firsts.push_back(message.a);
        parameters.push_back(message.b);
    }
    int Count(int32_t id) const
    {
        int n = 0;
        for (int32_t e : events)
            n += e == id;
        return n;
    }
    std::vector<int32_t> events;
    std::vector<intptr_t> firsts; // each event's first parameter
    std::vector<intptr_t> parameters;
};

// Whatever a load left, even one that failed half way, and the engine's
// registrations with it.
inline void ReleaseScene()
{
    if (Scene::Manager())
        Scene::Manager()->Unload();
    Scene::InstallManager(nullptr);
    Scene::LoadingProgress() = Scene::eLoadingProgress();
    eSDLReader::ResetThreadState();
    IO::ResetFolders();
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    eRegistry::Reset();
    eQuantControl::Instance().Reset();
    Core::eConsoleVar::ResetValues();
    IO::Repository::Reset();
}

class eSceneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Velmorand::RunStartupRegistrations();
        IO::Repository::Reset();
        folder = TestSupport::ScratchFolder("scene_battle");
        Put("/set/colliders.set", kColliders);
        Put("/set/material.set", kMaterials);
        Put("/set/level_of_detail.set", kLevels);
        Put("/set/fxmanager.set", kEffects);
        Put("/set/pather.set", kPathers);
        Put("/set/damage_report.set", kDamageReports);
        Put("/entity/demo/crate.def", kCrate);
        Put("/entity/demo/stone.def", kDecoration);
        Put("/entity/demo/soldier.def", kSoldier);
        Put("/entity/demo/truck.def", kTruck);
        Put(Scene::kLandDefinition, kLand);
        eRegistryKey("editor/human_model").SetValue("soldier");
        eRegistryKey("editor/view/cover").SetValue("crate");
        reloads = 0;
        Scene::ManagerServices().reloadDefinitions = [] {
            ++reloads;
            Entity::ReleaseEntityData();
            Entity::LoadEntityData();
        };
        Scene::ManagerServices().remountBase = [] {};
        eQuantControl::Instance().SetQuantPeriod(20);
        manager = Scene::CreateManager("default", true);
    }
    void TearDown() override { ReleaseScene(); }
    void Put(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder / std::to_string(++count);
        std::ofstream(path, std::ios::binary) << text;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    // A map "/map/t/map" and, when given, the mission "/map/t/m.mi", started.
    void Start(const std::string& map, const std::string& mission = std::string())
    {
        Put("/map/t/map", "{map\n" + map + "\n}");
        if (!mission.empty())
            Put("/map/t/m.mi", "{mission\n" + mission + "\n}");
        manager->Start("t", mission.empty() ? "" : "m", "", false);
    }
    static Scene::eScene& Scene() { return *Scene::GetScene(); }

    std::filesystem::path folder;
    int count = 0;
    Scene::eManager* manager = nullptr;
    static inline int reloads = 0;
};

// The game's own shipped tree (data/resource) mounted, its registry and
// definitions read, for the tests of the demo mission.
class eShippedFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Velmorand::RunStartupRegistrations();
        Mount();
        eRegistry::Load();
        Entity::LoadEntityData();
        Terrain::LoadTerrainData();
        // Sounds played in quants (a weapon's reload) read the loudness table.
        Device::Sound::GetManager().ReadSoundSet();
        // The phrases the game reads with its language texts: the soldiers
        // speak in every shipped battle.
        Actor::LoadTalks();
        // The game's own tree comes back the way this test mounted it.
        Scene::ManagerServices().remountBase = &Remount;
        eQuantControl::Instance().SetQuantPeriod(20);
    }
    void TearDown() override
    {
        ReleaseScene();
        Actor::ReleaseTalks();
        Terrain::ReleaseTerrainData();
    }
    // The demo's Red patrol walks its members on from the start; a test that
    // orders or moves one of them dissolves it and drops their moves first.
    static void SetPatrolAside()
    {
        if (Actor::eSquad* patrol = Actor::eSquad::FindByName(eTag("red_patrol"))) {
            for (const Actor::eSquad::eMember& member : patrol->members)
                if (Actor::eBrain* brain = member.actor->GetBrain())
                    brain->Reset(0x401);
            patrol->Dissolve();
        }
    }
    // The demo's red squad walks in from the east and fights by the start;
    // a test whose course it would change sends it off to the far
    // north-east first, its moves dropped, its return point there and the
    // squad dissolved.
    static void SetRedSquadAside()
    {
        Actor::eSquad* squad = Actor::eSquad::FindByName(eTag("red_squad"));
        if (!squad)
            return;
        float x = 7000.0f;
        for (const Actor::eSquad::eMember& member : squad->members) {
            if (Actor::eBrain* brain = member.actor->GetBrain())
                brain->Reset(0x401);
            member.actor->Placement().T = Vector3(x, 7000.0f, member.actor->GetPosition().z);
            member.actor->UpdatePlacementAll();
            // Where he returns to after a fight is where he was set.
            if (Actor::eBrain* brain = member.actor->GetBrain())
                brain->StoreZonePoint();
            x += 40.0f;
        }
        squad->Dissolve();
    }
    // The demo's two riflemen south of the broken truck by the east edge
    // board it from their mission orders; a test that uses that truck or
    // the ground there sends them off to the far south-east first, their
    // orders dropped and their return point there.
    static constexpr uint16_t kMissionBoarders[2] = {0x80E8, 0x80E9};
    static void SetBoardersAside()
    {
        float x = 9000.0f;
        for (uint16_t id : kMissionBoarders) {
            eActor* boarder = eActor::Cast(Scene::FindEntityById(id));
            if (!boarder)
                continue;
            if (Actor::eBrain* brain = boarder->GetBrain())
                brain->Reset(0x401);
            boarder->Placement().T = Vector3(x, 300.0f, boarder->GetPosition().z);
            boarder->UpdatePlacementAll();
            if (Actor::eBrain* brain = boarder->GetBrain())
                brain->StoreZonePoint();
            x += 40.0f;
        }
    }
    // The demo's guns have their own gunners; a test that seats others there
    // takes them off first and sends them to the far north-west, their moves
    // dropped and their return point there.
    static void SetGunCrewAside(eActor* gun)
    {
        ASSERT_NE(gun, nullptr);
        float x = 400.0f;
        const size_t places = gun->GetPlacer().GetPlaces().size();
        for (size_t i = 0; i < places; ++i) {
            eGameEntity* man = gun->GetPlacer().GetPlaces()[i].occupant.Get();
            if (!man)
                continue;
            eActor* actor = eActor::Cast(man);
            ASSERT_NE(actor, nullptr) << i;
            Entity::LeavePlace(*actor);
            ASSERT_FALSE(actor->IsLinked());
            if (Actor::eBrain* brain = actor->GetBrain())
                brain->Reset(0x401);
            actor->Placement().T = Vector3(x, 9000.0f, actor->GetPosition().z);
            actor->UpdatePlacementAll();
            if (Actor::eBrain* brain = actor->GetBrain())
                brain->StoreZonePoint();
            x += 40.0f;
        }
        // Emptied: a place the gun's state closes is not free, but holds nobody.
        for (size_t i = 0; i < places; ++i)
            ASSERT_EQ(gun->GetPlacer().GetPlaces()[i].occupant.Get(), nullptr) << i;
    }
    static void Mount()
    {
        IO::Repository::Reset();
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
    }
    // As the game does: only the resource tree goes, the user's files stay.
    static void Remount()
    {
        IO::Repository::Remove("resource/");
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
    }
    // The demo mission at normal difficulty, from game time 0 and with the
    // same draws whichever test ran before in this process.
    void StartDemo()
    {
        ASSERT_NE(BeginDemo(), nullptr);
        ASSERT_NE(Scene::GetScene(), nullptr);
    }
    // As StartDemo, for the tests that keep the manager.
    static Scene::eManager* BeginDemo()
    {
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        if (!manager)
            return nullptr;
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
        return manager;
    }
    // A save folder outside the user folder ("@/") lands in the working
    // folder, shared by every test process and often the source tree.
    static bool InTheUserFolder(const std::string& folder)
    {
        if (folder.rfind("@/", 0) == 0)
            return true;
        ADD_FAILURE() << "save folder \"" << folder << "\" is not in the test's user folder (\"@/...\")";
        return false;
    }
    // Loaded as the front end loads a save: the save list's manager
    // installed, its game loaded without the quant a restart runs.
    static Scene::eManager* ContinueSave(const char* saves, const std::string& folder)
    {
        Scene::eSaveList list(saves);
        const Scene::eSaveInfo* entry = list.Find(folder);
        EXPECT_NE(entry, nullptr) << folder;
        if (!entry)
            return nullptr;
        Scene::eManager* copy = entry->manager->Clone();
        Scene::InstallManager(copy);
        copy->LoadGame();
        copy->BeginPlay();
        return copy;
    }
    // The running game saved into folder, unloaded and continued from the
    // save list of saves; null when the save is not listed.
    static Scene::eManager* SaveAndContinue(Scene::eManager& manager, const char* saves, const std::string& folder)
    {
        if (!InTheUserFolder(folder))
            return nullptr;
        manager.SaveGame(folder);
        EXPECT_TRUE(manager.SaveSucceeded()) << folder;
        manager.Unload();
        return ContinueSave(saves, folder);
    }
    // As SaveAndContinue on the current manager in the tester's saves, as an
    // assertion.
    static ::testing::AssertionResult SaveAndReload(const std::string& folder)
    {
        if (!InTheUserFolder(folder))
            return ::testing::AssertionFailure() << "save folder " << folder << " is not in the user folder";
        Scene::Manager()->SaveGame(folder);
        if (!Scene::Manager()->SaveSucceeded())
            return ::testing::AssertionFailure() << "saving " << folder;
        Scene::Manager()->Unload();
        if (!ContinueSave("@/profiles/tester/save/", folder))
            return ::testing::AssertionFailure() << "no save " << folder;
        return ::testing::AssertionSuccess();
    }
    static void RunQuants(int count)
    {
        for (int i = 0; i < count; ++i)
            eQuantControl::Instance().RunQuant();
    }
    // The checksum of each of quants quants run on manager's game; before
    // quant saveAt (-1: never) the game is saved into folder of saves and
    // continued from the save, beforeSave looked at first. afterQuant runs
    // after each quant. Cut short at a failed save or continue.
    static std::vector<uint32_t> ChecksumsSavingAt(Scene::eManager* manager, int quants, int saveAt,
                                                   const char* saves, const std::string& folder,
                                                   const std::function<void()>& beforeSave = {},
                                                   const std::function<void()>& afterQuant = {})
    {
        std::vector<uint32_t> sums;
        for (int q = 0; q < quants; ++q) {
            if (q == saveAt) {
                if (beforeSave)
                    beforeSave();
                manager = SaveAndContinue(*manager, saves, folder);
                EXPECT_NE(manager, nullptr) << folder;
                if (!manager)
                    return sums;
            }
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
            if (afterQuant)
                afterQuant();
        }
        Scene::Manager()->Unload();
        return sums;
    }
    // Whether a soldier's arms still play the loading of his weapon.
    static bool Reloading(const eActor& actor);
    // The rifles load as the mission starts and each soldier holds still
    // for the whole change: quants run until no actor of the scene is in his
    // loading (at most limit quants). Fails naming one still in it.
    static ::testing::AssertionResult WaitOutTheStartReload(int limit = 400);
    // Right after the start: every weapon's start-up loading ends at once and
    // no soldier plays it (a mission whose rifles are loaded).
    static void LoadTheRiflesAtOnce();
    // Two quants into the started demo: its shooting parties and the
    // truck's boarders out of the way, the rifles loaded and the start's
    // reloading waited out.
    static ::testing::AssertionResult QuietTheStartedDemo();
};

} // namespace SceneTest
