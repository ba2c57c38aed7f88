// The demo mission saved and loaded back: the same entities in the same
// state, the files saved again at once equal to the first, and runs that
// save and load half way keep every quant's synchronised checksum.
#include "SceneFixture.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "io/eResourceName.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";

struct eEntityState
{
    std::string definition;
    std::vector<std::string> tags;
    uint32_t flags = 0;
    int manager = 0;
    Matrix34 placement;
};

std::map<uint16_t, eEntityState> Snapshot()
{
    std::map<uint16_t, eEntityState> states;
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
        eEntityState& state = states[uint16_t(entity->GetSlotId())];
        state.definition = entity->GetDefinitionName();
        state.flags = entity->GetFlags();
        state.manager = entity->GetManager();
        state.placement = entity->GetPlacement();
        if (entity->GetKind() & eEntity::KindGameEntity)
            for (const eTag& tag : static_cast<eGameEntity&>(*entity).GetTags())
                state.tags.push_back(tag.Str());
    }
    return states;
}

class ShippedSave : public SceneTest::eShippedFixture
{
protected:
    Scene::eManager* StartDemo()
    {
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("demo", "demo", "", true);
        return manager;
    }
    // The save's manager from the save list, installed as the front end
    // does, its game loaded without the quant a restart runs.
    Scene::eManager* Continue(const std::string& folder, bool restart)
    {
        Scene::eSaveList list(kSaves);
        const Scene::eSaveInfo* entry = list.Find(folder);
        EXPECT_NE(entry, nullptr) << folder;
        if (!entry)
            return nullptr;
        Scene::eManager* copy = entry->manager->Clone();
        Scene::InstallManager(copy);
        if (restart) {
            copy->Restart();
        } else {
            copy->LoadGame();
            copy->BeginPlay();
        }
        return copy;
    }
    std::vector<uint32_t> Run(int quants, int saveAt, const std::string& folder)
    {
        Scene::eManager* manager = StartDemo();
        std::vector<uint32_t> sums;
        for (int q = 0; q < quants; ++q) {
            if (q == saveAt) {
                manager->SaveGame(folder);
                EXPECT_TRUE(manager->SaveSucceeded());
                manager->Unload();
                manager = Continue(folder, false);
            }
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        Scene::Manager()->Unload();
        return sums;
    }
};

} // namespace

TEST_F(ShippedSave, TheDemoMissionLoadsBackAsItWasSaved)
{
    Scene::eManager* manager = StartDemo();
    // Long enough for the map's dropped crates to have come to rest.
    for (int q = 0; q < 400; ++q)
        eQuantControl::Instance().RunQuant();
    const std::map<uint16_t, eEntityState> before = Snapshot();
    const std::string folder = std::string(kSaves) + "round/";
    TestSupport::LogCapture log;
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager = Continue(folder, false);
    ASSERT_NE(Scene::GetScene(), nullptr);
    EXPECT_FALSE(log.Contains("can't spawn"));
    EXPECT_FALSE(log.Contains("Remap entity_id"));
    const std::map<uint16_t, eEntityState> after = Snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [id, was] : before) {
        SCOPED_TRACE(id);
        auto found = after.find(id);
        ASSERT_NE(found, after.end());
        const eEntityState& now = found->second;
        EXPECT_EQ(now.definition, was.definition);
        EXPECT_EQ(now.tags, was.tags);
        // A crate the physics left tilted comes back with its tilt read from
        // the file, so marked as given: the spawn-time mark alone may differ
        // (the placement itself is compared below).
        const uint32_t given = eEntity::FlagOrientationGiven;
        EXPECT_EQ(now.flags & ~given, was.flags & ~given);
        EXPECT_EQ(now.manager, was.manager);
        const auto near = [](const Vector3& a, const Vector3& b, float tolerance) {
            EXPECT_NEAR(a.x, b.x, tolerance);
            EXPECT_NEAR(a.y, b.y, tolerance);
            EXPECT_NEAR(a.z, b.z, tolerance);
        };
        near(now.placement.T, was.placement.T, 0.01f);
        // 0.01 degrees of turn move an axis' tip by at most 0.00018.
        near(now.placement.X, was.placement.X, 0.0002f);
        near(now.placement.Y, was.placement.Y, 0.0002f);
    }

    const std::string again = std::string(kSaves) + "again/";
    manager->SaveGame(again);
    ASSERT_TRUE(manager->SaveSucceeded());
    EXPECT_FALSE(SceneTest::ReadUserFile(folder + "mission.scn").empty());
    for (const char* file : {"map.scn", "mission.scn", "game.scn"})
        EXPECT_EQ(SceneTest::ReadUserFile(again + file), SceneTest::ReadUserFile(folder + file)) << file;
}

TEST_F(ShippedSave, RunsThatSaveAndLoadHalfWayKeepEveryQuantsChecksum)
{
    const std::vector<uint32_t> first = Run(500, 250, std::string(kSaves) + "first/");
    const std::vector<uint32_t> second = Run(500, 250, std::string(kSaves) + "second/");
    ASSERT_EQ(first.size(), 500u);
    EXPECT_EQ(first, second);
    // The checksums follow the battle: equal runs are not equal by standing still.
    EXPECT_GT(std::set<uint32_t>(first.begin(), first.end()).size(), 10u);
    // Without the save only the quants before it compare: loading may draw
    // from the synchronised generator and the save rounds placements.
    const std::vector<uint32_t> plain = Run(500, -1, std::string());
    for (int q = 0; q < 250; ++q)
        ASSERT_EQ(plain[size_t(q)], first[size_t(q)]) << "quant " << q;
}

TEST_F(ShippedSave, ACrateSavedInMidFallFallsOnAlongTheSamePathAfterTheLoad)
{
    // The map's crates fall from a height as the mission starts: saved after
    // a few quants, the loaded ones go on as the unsaved ones do and settle.
    // The file keeps each falling body's own placement and its rest check
    // exactly (the entity's Position is rounded to hundredths), so the fall
    // goes on to the bit until the first crate touches the sloping ground;
    // there the landing parts the two runs by a float's last bit, which the
    // tumble carries on to about a unit and a half, no more.
    struct eSample
    {
        Vector3 position;
        bool simulating;
    };
    const auto track = [this](bool save) {
        Scene::eManager* manager = StartDemo();
        for (int q = 0; q < 15; ++q)
            eQuantControl::Instance().RunQuant();
        if (save) {
            const std::string folder = std::string(kSaves) + "midfall/";
            manager->SaveGame(folder);
            EXPECT_TRUE(manager->SaveSucceeded());
            manager->Unload();
            Continue(folder, false);
        }
        std::vector<eSample> samples;
        for (int q = 0; q < 150; ++q) {
            eQuantControl::Instance().RunQuant();
            for (uint16_t id : {uint16_t(0x1), uint16_t(0x2)}) {
                auto* crate = static_cast<eGameEntity*>(Scene::FindEntityById(id));
                EXPECT_NE(crate, nullptr);
                if (crate)
                    samples.push_back({crate->GetPosition(), crate->IsSimulating()});
            }
        }
        Scene::Manager()->Unload();
        return samples;
    };
    const std::vector<eSample> plain = track(false);
    const std::vector<eSample> loaded = track(true);
    ASSERT_EQ(plain.size(), 300u);
    ASSERT_EQ(loaded.size(), plain.size());
    ASSERT_TRUE(plain[0].simulating && loaded[0].simulating) << "the crates fall after the save";
    // For 30 quants both crates are still in the air: the same fall.
    for (size_t i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i].position.x, plain[i].position.x);
        EXPECT_EQ(loaded[i].position.y, plain[i].position.y);
        if (i < 48)
            EXPECT_EQ(loaded[i].position.z, plain[i].position.z);
        else
            EXPECT_NEAR(loaded[i].position.z, plain[i].position.z, 0.001f);
    }
    for (size_t i = 60; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(loaded[i].position.x, plain[i].position.x, 2.0f);
        EXPECT_NEAR(loaded[i].position.y, plain[i].position.y, 2.0f);
        EXPECT_NEAR(loaded[i].position.z, plain[i].position.z, 1.0f);
    }
    for (size_t i = plain.size() - 2; i < plain.size(); ++i) {
        EXPECT_FALSE(plain[i].simulating) << i;
        EXPECT_FALSE(loaded[i].simulating) << i;
    }
}
