// The test boat in the running demo mission: put into the deepest of the
// map's hollows under the water level, its chassis manager makes the water
// chassis current, the hull floats at its 0.3 m water line quant after
// quant, a fall does not tip it, and driven toward the nearest shore it
// stops where the shelving ground meets its hull, asking to climb out;
// sunk through its reflected line and saved, it loads at the line it had.
#include "SceneFixture.h"

#include "core/eCRC32.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntitySpawn.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eChassisWater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class ShippedBoat : public SceneTest::eShippedFixture
{
protected:
    void StartDemo()
    {
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
    }
    static float Ground(float x, float y) { return Terrain::GetTerritory()->GetHeight(x, y); }
    // The deepest water of the map.
    static Vector3 Deepest()
    {
        Vector3 deepest(0, 0, 1e9f);
        for (float y = 100.0f; y < 10100.0f; y += 40.0f)
            for (float x = 100.0f; x < 10100.0f; x += 40.0f)
                if (Actor::IsWaterAt(Vector3(x, y, 0)) && Ground(x, y) < deepest.z)
                    deepest = Vector3(x, y, Ground(x, y));
        return deepest;
    }
    static Actor::eChassisWater* AnyBoat()
    {
        for (const auto& [id, actor] : Scene::ActorsById())
            if (auto* water = dynamic_cast<Actor::eChassisWater*>(&actor->GetChassis()))
                return water;
        return nullptr;
    }
    struct eBoatQuant
    {
        uint32_t checksum = 0;
        float z = 0.0f, line = 0.0f;
        uint32_t boat = 0;
    };
    // The boat set to sink 0.5 m at 0.5 units a quant, saved and continued
    // at saveAt (never when negative).
    std::vector<eBoatQuant> Play(int quants, int saveAt, const std::string& name)
    {
        StartDemo();
        const Vector3 deepest = Deepest();
        eActor* boat =
            eActor::Cast(eEntitySpawn("boat").SetPosition(Vector3(deepest.x, deepest.y, Actor::WaterLevel())).Spawn());
        std::vector<eBoatQuant> out;
        if (!boat)
            return out;
        for (int q = 0; q < 50; ++q)
            eQuantControl::Instance().RunQuant();
        Actor::eChassisWater* water = dynamic_cast<Actor::eChassisWater*>(&boat->GetChassis());
        if (!water)
            return out;
        // As a script sinks it: through the reflected line, in metres.
        DDA::ePropertyPath path("chassis/water/waterline");
        path.SetTrailing(false);
        DDA::eValue value;
        DDA::Pack(0.8f, value);
        if (!DDA::SetProperty(*boat, path, value, nullptr))
            return out;
        water->sinkSpeed = 0.5f;
        Scene::eManager* manager = Scene::Manager();
        for (int q = 0; q < quants; ++q) {
            if (q == saveAt) {
                manager = SaveAndContinue(*manager, "@/profiles/tester/save/", "@/profiles/tester/save/" + name + "/");
                water = manager ? AnyBoat() : nullptr;
                if (!water)
                    return out;
            }
            eQuantControl::Instance().RunQuant();
            eBoatQuant& quant = out.emplace_back();
            quant.checksum = Scene::GetScene()->GetQuantChecksum();
            quant.z = water->owner->GetPosition().z;
            quant.line = water->currentWaterLine;
            {
                eSyncer syncer;
                water->owner->SerializeState(syncer);
                quant.boat = syncer.GetCrc();
            }
        }
        Scene::Manager()->Unload();
        return out;
    }
};

} // namespace

TEST_F(ShippedBoat, TheBoatFloatsAtItsWaterLineInAHollowAndStopsAtTheShore)
{
    StartDemo();
    const float level = Actor::WaterLevel();
    const Vector3 deepest = Deepest();
    ASSERT_LT(deepest.z, level - 20.0f) << "the demo has a hollow under the water level";

    eActor* boat = eActor::Cast(eEntitySpawn("boat").SetPosition(Vector3(deepest.x, deepest.y, level)).Spawn());
    ASSERT_NE(boat, nullptr);
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(boat);
    ASSERT_NE(manager, nullptr) << "the boat carries a chassis manager";
    boat->SetOperatable(true);
    for (int q = 0; q < 50; ++q)
        eQuantControl::Instance().RunQuant();
    auto* water = dynamic_cast<Actor::eChassisWater*>(&boat->GetChassis());
    ASSERT_NE(water, nullptr) << "over water the water chassis is current";
    EXPECT_NEAR(boat->GetPosition().z, level - 6.0f, 0.01f) << "afloat 0.3 m deep";
    EXPECT_NEAR(boat->GetPlacement().Z.z, 1.0f, 1e-4f) << "upright";
    Entity::Falldown(boat);
    EXPECT_FALSE(boat->IsSimulating()) << "a floating boat does not fall over";

    // The nearest shore among eight headings.
    Vector2 heading(1, 0);
    float nearest = 1e9f;
    for (int k = 0; k < 8; ++k) {
        const float a = float(k) * 0.7853982f;
        const Vector2 d(std::cos(a), std::sin(a));
        for (float r = 0.0f; r < 3000.0f; r += 5.0f)
            if (!Actor::IsWaterAt(Vector3(deepest.x + d.x * r, deepest.y + d.y * r, 0))) {
                if (r < nearest)
                    nearest = r, heading = d;
                break;
            }
    }
    ASSERT_LT(nearest, 3000.0f);

    // Driven at 2 units a quant toward it, each step through the chassis.
    int refused = 0;
    Vector3 last = boat->GetPosition();
    for (int q = 0; q < int(nearest / 2.0f) + 100; ++q) {
        const Vector3 at = boat->GetPosition();
        water->MoveTo(Vector2(at.x + heading.x * 2.0f, at.y + heading.y * 2.0f), heading, 2.0f);
        refused += water->moveRefused ? 1 : 0;
        eQuantControl::Instance().RunQuant();
        if (&boat->GetChassis() != water)
            break;
        last = boat->GetPosition();
    }
    EXPECT_EQ(&boat->GetChassis(), water) << "the boat has no chassis to climb out with";
    EXPECT_GT(refused, 50) << "the shore refuses it step after step";
    const float travelled = std::hypot(last.x - deepest.x, last.y - deepest.y);
    EXPECT_LT(travelled, nearest) << "it stops short of the land";
    EXPECT_GT(travelled, nearest - 200.0f) << "it drove on until the shore";
    EXPECT_TRUE(Actor::IsWaterAt(last));
    EXPECT_NEAR(last.z, level - 6.0f, 0.01f) << "still at its water line";
    EXPECT_EQ(manager->exitingWater, 1) << "it asked its manager to climb out";
    Scene::Manager()->Unload();
}

// Saved while it sinks and after it has come to rest at its new line, the
// boat loads at the line it had and every quant after the load repeats the
// unsaved game's checksum.
TEST_F(ShippedBoat, ABoatSavedMidSinkOrAtRestAtANewLineGoesOnAsTheUnsavedGame)
{
    constexpr int kQuants = 80;
    const std::vector<eBoatQuant> plain = Play(kQuants, -1, "boat_plain");
    ASSERT_EQ(plain.size(), size_t(kQuants));
    EXPECT_NEAR(plain.back().line, 16.0f, 1e-4f) << "sunk half a metre more";
    for (const int saveAt : {10, 50}) {
        SCOPED_TRACE("saved at quant " + std::to_string(saveAt));
        const std::vector<eBoatQuant> loaded = Play(kQuants, saveAt, "boat_" + std::to_string(saveAt));
        ASSERT_EQ(loaded.size(), plain.size());
        for (int q = saveAt; q < kQuants; ++q) {
            ASSERT_EQ(loaded[size_t(q)].line, plain[size_t(q)].line) << "quant " << q + 1;
            ASSERT_EQ(loaded[size_t(q)].z, plain[size_t(q)].z) << "quant " << q + 1;
            ASSERT_EQ(loaded[size_t(q)].boat, plain[size_t(q)].boat) << "quant " << q + 1;
            ASSERT_EQ(loaded[size_t(q)].checksum, plain[size_t(q)].checksum) << "quant " << q + 1;
        }
    }
}
