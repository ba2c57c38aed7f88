// Cover in the demo mission's real scene: a rifleman's request by the
// mission's "Hill" cover with a threat beyond it, taking the best place, and
// the place and the mission's stored covers through a save and a load.
#include "SceneFixture.h"

#include "ai/paths/eCoverBase.h"
#include "ai/paths/eCoverCache.h"
#include "ai/paths/eCoverRequest.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eCoverReservations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr float kU = Cover::LengthUnit;

class ShippedCover : public SceneTest::eShippedFixture
{
protected:
    Scene::eManager* Begin()
    {
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
        return manager;
    }
    Scene::eManager* Continue(const std::string& folder)
    {
        Scene::eSaveList list(kSaves);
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
    static eActor* Rifleman() { return eActor::Cast(Scene::FindEntityById(0x8000)); }
};

TEST_F(ShippedCover, ARiflemanTakesTheBestPlaceByTheHillAndKeepsItThroughASave)
{
    Scene::eManager* manager = Begin();
    ASSERT_NE(Scene::GetScene(), nullptr);
    RunQuants(5);
    const std::vector<Cover::eStoredCover>& stored = Cover::eCoverBase::Get().entries;
    ASSERT_EQ(stored.size(), 3u) << "the mission's Covers block";
    EXPECT_EQ(stored[0].name.Str(), "hill");
    EXPECT_TRUE(stored[2].IsOff());
    EXPECT_GT(Cover::eCache::Get().cols, 0) << "sized while loading";

    eActor* rifleman = Rifleman();
    ASSERT_NE(rifleman, nullptr);
    // By the "Hill" cover, with the threat beyond its wall. The demo's human
    // radius (0.5 m) blocks every point 0.35 m off an obstacle's edge, so the
    // crate's outline gives the rifleman nothing and the stored cover serves.
    const Vector2 hill(1400.0f, 1500.0f);
    Cover::eRequest request(rifleman, hill, 2.0f * kU);
    request.use_threat_point = true;
    request.threat_point = Vector3(hill.x, hill.y + 10.0f * kU, 0.0f);
    request.stored_pass = true;
    const bool found = request.Search();
    std::string listed;
    for (const Cover::ePlace& place : request.results)
        listed += std::string(Cover::TypeName(place.type)) + " " + std::to_string(place.score) + "; ";
    ASSERT_TRUE(found) << "no place by the hill";
    bool fromHill = false;
    for (const Cover::ePlace& place : request.results)
        fromHill = fromHill || place.stored == &stored[0];
    EXPECT_TRUE(fromHill) << listed;
    for (size_t i = 1; i < request.results.size(); ++i)
        EXPECT_GE(request.results[i - 1].score, request.results[i].score) << listed;

    Cover::ePlace best = request.results.front();
    rifleman->GetCover().Occupy(best);
    ASSERT_TRUE(rifleman->GetCover().HoldsPlace());
    EXPECT_TRUE(Cover::IsReserved(best.position, nullptr));
    EXPECT_FALSE(Cover::IsReserved(best.position, rifleman));
    RunQuants(2);

    const std::string folder = std::string(kSaves) + "cover_round/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    const std::string mission = SceneTest::ReadUserFile(folder + "mission.scn");
    EXPECT_NE(mission.find("{Name \"hill\"}"), std::string::npos) << "the stored covers are saved";
    EXPECT_NE(mission.find("{Cover"), std::string::npos) << "and the rifleman's place";
    manager->Unload();
    EXPECT_TRUE(Cover::eCoverBase::Get().entries.empty()) << "cleared with the scene";

    manager = Continue(folder);
    ASSERT_NE(Scene::GetScene(), nullptr);
    rifleman = Rifleman();
    ASSERT_NE(rifleman, nullptr);
    const Cover::ePlace& again = rifleman->GetCover().place;
    EXPECT_EQ(again.type, best.type);
    EXPECT_NEAR(again.position.x, best.position.x, 0.01f);
    EXPECT_NEAR(again.position.y, best.position.y, 0.01f);
    EXPECT_FALSE(rifleman->GetCover().pending) << "taken again when spawned";
    EXPECT_TRUE(Cover::IsReserved(best.position, nullptr)) << "and reserved again";
    ASSERT_EQ(Cover::eCoverBase::Get().entries.size(), 3u);
    EXPECT_EQ(Cover::eCoverBase::Get().entries[0].name.Str(), "hill");

    // The stored covers save back as they were read.
    const std::string again_folder = std::string(kSaves) + "cover_again/";
    manager->SaveGame(again_folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    const std::string reread = SceneTest::ReadUserFile(again_folder + "mission.scn");
    const auto block = [](const std::string& text) {
        const size_t at = text.find("{Covers");
        return at == std::string::npos ? std::string() : text.substr(at, text.find("\t}", at) - at);
    };
    EXPECT_EQ(block(reread), block(mission));
    manager->Unload();
}

TEST_F(ShippedCover, TwoRunsWithTheFullSyncLevelKeepEqualChecksums)
{
    int& level = *Core::eConsoleVar::Find<int>("mp_syncLevel");
    const int kept = level;
    level = 0;
    std::vector<uint32_t> runs[2];
    for (std::vector<uint32_t>& sums : runs) {
        Scene::eManager* manager = Begin();
        ASSERT_NE(Scene::GetScene(), nullptr);
        for (int q = 0; q < 30; ++q) {
            eQuantControl::Instance().RunQuant();
            if (q == 5) {
                Cover::eRequest request(Rifleman(), Vector2(1400.0f, 1500.0f), 3.0f * kU);
                request.Search();
            }
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
        }
        manager->Unload();
    }
    level = kept;
    EXPECT_EQ(runs[0], runs[1]);
}

} // namespace
