// Cover in the demo mission's real scene: a rifleman's requests by the
// sandbag line with a threat point on either side of it, taking the best
// place, and the place and the mission's stored covers through a save and a
// load.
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
#include "scene/eCoverProbe.h"
#include "units/actor/eActor.h"
#include "units/actor/eCoverReservations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Save folders are built by joining this root and a name as plain text, and file names are
// appended the same way, so both parts must end in a slash.
constexpr const char* kSaves = "@/profiles/tester/save/";
// Positions are in world units while the distances below are thought of in metres, so 2.5f * kU is
// a radius of 2.5 m.
constexpr float kU = Cover::LengthUnit;

class ShippedCover : public SceneTest::eShippedFixture
{
protected:
    Scene::eManager* Begin() { return BeginDemo(); }
    Scene::eManager* Continue(const std::string& folder) { return ContinueSave(kSaves, folder); }
    // He is looked up by id on each call. The id is the same after a load, while a pointer taken
    // before an unload must not be used again.
    static eActor* Rifleman() { return eActor::Cast(Scene::FindEntityById(0x8000)); }
};

TEST_F(ShippedCover, ARiflemanTakesTheBestPlaceByTheSandbagsAndKeepsItThroughASave)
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
    // By the sandbag line (4 m along x at (1000, 1300), 1 m high), a threat
    // point 8 m out on one side: the best places are on the far face, covered
    // from it. The rifleman stands north-east of the line, so nearness alone
    // would always pick the north face.
    const Vector2 bags(1000.0f, 1300.0f);
    struct Side
    {
        const char* what;
        float dy;
        bool north; // the face that should win
    };
    Cover::ePlace best;
    // The same request runs twice with only the threat moved across the line, and the winning face
    // must change with it. With dy = -8 the threat lies 8 m below y = 1300, so the places above
    // 1300 should win.
    for (const Side& side : {Side{"threat south", -8.0f, true}, Side{"threat north", 8.0f, false}}) {
        Cover::eRequest request(rifleman, bags, 2.5f * kU);
        request.use_threat_point = true;
        const Vector2 at(bags.x, bags.y + side.dy * kU);
        request.threat_point = Vector3(at.x, at.y, Cover::ProbeServices().groundHeight(at));
        const bool found = request.Search();
        // The whole ranked list goes into the failure messages, since a wrong order can't be
        // judged from one place alone.
        std::string listed = std::string(side.what) + ": ";
        for (const Cover::ePlace& place : request.results)
            listed += std::string(Cover::TypeName(place.type)) + " (" + std::to_string(place.position.x) + ", " +
                      std::to_string(place.position.y) + ") " + std::to_string(place.score) + "; ";
        ASSERT_TRUE(found) << "no place by the sandbags";
        // Results must come best first, equal scores allowed; taking the front one as the best
        // place relies on this.
        for (size_t i = 1; i < request.results.size(); ++i)
            EXPECT_GE(request.results[i - 1].score, request.results[i].score) << listed;
        const Cover::ePlace& first = request.results.front();
        EXPECT_EQ(first.type, Cover::TypeSnipeCover) << listed;
        EXPECT_EQ(uint16_t(first.slot.entity), 0x8014) << "carried by the sandbags";
        // Every place of the far face comes before every place of the near one.
        size_t farFace = 0;
        bool nearSeen = false;
        for (const Cover::ePlace& place : request.results) {
            // Comparing two booleans serves both passes. With the threat south, a place at y =
            // 1310 gives true == true and is on the far face; with the threat north, it gives true
            // == false and is on the near one.
            const bool onFar = (place.position.y > bags.y) == side.north;
            EXPECT_EQ(place.IsProtectedFrom(request.threat_point), onFar) << listed;
            // Once a near place has been met the flag stays set, so a single far place ranked
            // after it fails. The flag is updated only after this check.
            EXPECT_FALSE(onFar && nearSeen) << listed;
            nearSeen = nearSeen || !onFar;
            farFace += onFar ? 1 : 0;
        }
        EXPECT_GE(farFace, 5u) << "a soldier fits all along the line: " << listed;
        // The winner is copied out because the request and its results end with each pass. The one
        // kept is from the pass with the threat south, on the north face.
        if (side.north)
            best = first;
    }

    rifleman->GetCover().Occupy(best);
    ASSERT_TRUE(rifleman->GetCover().HoldsPlace());
    // The second argument names a unit whose own reservation doesn't count: the place is taken for
    // anybody else, yet free for the rifleman who holds it.
    EXPECT_TRUE(Cover::IsReserved(best.position, nullptr));
    EXPECT_FALSE(Cover::IsReserved(best.position, rifleman));
    RunQuants(2);

    const std::string folder = std::string(kSaves) + "cover_round/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    // The text is kept past the unload, as the second save is compared with it at the end.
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
    // The position has been written to the save and read back, so it is compared within a small
    // tolerance and not exactly.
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
    // Cuts out the text from the opening of the block up to the first tab and closing brace after
    // it, leaving that end out. Without the block the result is empty; without the end mark it
    // runs to the end of the text.
    const auto block = [](const std::string& text) {
        const size_t at = text.find("{Covers");
        return at == std::string::npos ? std::string() : text.substr(at, text.find("\t}", at) - at);
    };
    EXPECT_EQ(block(reread), block(mission));
    manager->Unload();
}

// The cache serves what walking the outlines finds: for random circles over
// the start (the sandbags, the low wall, the house, the crates), the walled
// places well inside the circle are the same either way.
TEST_F(ShippedCover, CachedPlacesEqualTheOutlinesWalkedAgain)
{
    Scene::eManager* manager = Begin();
    ASSERT_NE(Scene::GetScene(), nullptr);
    RunQuants(3);
    eActor* rifleman = Rifleman();
    ASSERT_NE(rifleman, nullptr);
    // A fixed seed gives the same sequence of numbers on every run, so a failing circle can be met
    // again.
    uint32_t seed = 12345;
    const auto next = [&seed](float lo, float hi) {
        // The unsigned product wraps round by definition. The shift keeps the upper 24 bits, which
        // a float holds exactly, and the division scales them to 0 up to 1: a shifted value of
        // 2^23 gives 0.5, so next(3, 8) returns 5.5.
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    using Key = std::tuple<int32_t, int, int, int>;
    const auto placesOf = [&](const Vector2& centre, float radius, bool cached) {
        Cover::eRequest request(rifleman, centre, radius);
        request.use_cache = cached;
        // With scoring and the terrain and bush passes off, the two searches differ in nothing but
        // the use of the cache.
        request.evaluate = request.terrain_pass = request.bush_pass = false;
        request.Search();
        std::vector<Key> keys;
        // Places within 1.5 m of the rim are dropped: a 4 m circle keeps those less than 2.5 m
        // from its centre. Positions become whole tenths, so 1000.04 turns into 10000 and tiny
        // float differences don't make two keys differ.
        for (const Cover::ePlace& place : request.results)
            if (Vector2::Subtract(place.position, centre).Length() < radius - 1.5f * kU)
                keys.emplace_back(place.type, int(std::lround(place.position.x * 10)),
                                  int(std::lround(place.position.y * 10)), place.slot.entity);
        // Comparing vectors depends on order, and only the set of places matters here, so both
        // lists are sorted first.
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    // Two empty lists are equal too, so the places found are added up to show that the random
    // circles did not all miss.
    size_t seen = 0;
    for (int round = 0; round < 12; ++round) {
        const Vector2 centre(next(900.0f, 1700.0f), next(1150.0f, 1600.0f));
        const float radius = next(3.0f, 8.0f) * kU;
        const std::vector<Key> walked = placesOf(centre, radius, false);
        EXPECT_EQ(placesOf(centre, radius, true), walked) << centre.x << ", " << centre.y << " r " << radius;
        seen += walked.size();
    }
    // And around the sandbags for sure.
    const std::vector<Key> bags = placesOf(Vector2(1000.0f, 1250.0f), 6.0f * kU, false);
    EXPECT_EQ(placesOf(Vector2(1000.0f, 1250.0f), 6.0f * kU, true), bags);
    EXPECT_GE(bags.size(), 10u) << "both faces of the sandbags and the low wall";
    EXPECT_GT(seen, 0u);
    manager->Unload();
}

TEST_F(ShippedCover, TwoRunsWithTheFullSyncLevelKeepEqualChecksums)
{
    // This is a reference to the variable itself, so the assignment below changes the setting for
    // the game. Its old value is put back after both runs, because the variable outlives them.
    int& level = *Core::eConsoleVar::Find<int>("mp_syncLevel");
    const int kept = level;
    level = 0;
    std::vector<uint32_t> runs[2];
    for (std::vector<uint32_t>& sums : runs) {
        Scene::eManager* manager = Begin();
        ASSERT_NE(Scene::GetScene(), nullptr);
        for (int q = 0; q < 30; ++q) {
            eQuantControl::Instance().RunQuant();
            // The search runs before the checksum of quant 5 is taken, so whatever it changes in
            // the synchronised state would show in that sum and the 24 after it.
            if (q == 5) {
                Cover::eRequest request(Rifleman(), Vector2(1000.0f, 1320.0f), 3.0f * kU);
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
