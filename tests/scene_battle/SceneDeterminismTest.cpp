// Two runs of the shipped demo mission from the same seed: a driver spawns
// and destroys crates by synchronised draws while the entity manager
// dissolves the crates beyond its limit; the synchronised checksum (every
// entity's state in list order) must agree every quant, and one extra draw
// in one run must show.
#include "SceneFixture.h"

#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "entity/eEntity.h"
#include "entity/eEntitySpawn.h"
#include "scene/battle/eEntityManager.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"

#include <vector>

namespace {

constexpr int kQuants = 500;

struct eRun
{
    std::vector<uint32_t> checksums;
    int spawned = 0;
    int destroyed = 0;
    // Crates whose dissolve has begun by the end (a dissolve outlasts the run).
    int dissolving = 0;
};

class SceneDeterminism : public SceneTest::eShippedFixture
{
protected:
    // extraAt: the quant before which one more synchronised draw is made (-1 none).
    static eRun Play(uint32_t seed, int extraAt)
    {
        eRun run;
        Scene::eManager* manager = Scene::CreateManager("default", true);
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return run;
        // The load draws too: the seed goes in first.
        const uint32_t kept = XRnd::synced.Seed(), keptCount = XRnd::synced.Count();
        XRnd::synced.Restore(seed, 0);
        manager->Start("single/demo/demo", "demo", "", true);
        Scene::eScene* scene = Scene::GetScene();
        EXPECT_NE(scene, nullptr);
        Entity::eManager* entities = Entity::GetEntityManager();
        EXPECT_NE(entities, nullptr);
        if (!scene || !entities)
            return run;
        EXPECT_TRUE(entities->IsEnabled());
        std::vector<SoftLink<eEntity>> crates;
        for (int quant = 0; quant < kQuants; ++quant) {
            XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
            if (quant == extraAt)
                XRnd::Draw("rnd:test.extra");
            const uint32_t action = XRnd::Below(8, "rnd:test.driver");
            if (action < 3) {
                const float x = 1400.0f + float(XRnd::Below(600, "rnd:test.driver.x"));
                const float y = 900.0f + float(XRnd::Below(600, "rnd:test.driver.y"));
                if (eEntity* crate = eEntitySpawn("crate").SetPosition2(x, y).Spawn()) {
                    crates.emplace_back(crate);
                    ++run.spawned;
                }
            } else if (action == 3 && !crates.empty()) {
                const uint32_t pick = XRnd::Below(uint32_t(crates.size()), "rnd:test.driver.pick");
                if (eEntity* crate = crates[pick].Get(); crate && !crate->IsDead()) {
                    crate->Destroy(0);
                    ++run.destroyed;
                }
                crates.erase(crates.begin() + pick);
            }
            XRnd::SetCurrent(previous);
            eQuantControl::Instance().RunQuant();
            eSyncer syncer;
            for (const eRefPtr<eEntity>& entity : scene->GetEntities())
                entity->SerializeState(syncer);
            run.checksums.push_back(syncer.GetCrc());
        }
        for (const Entity::eManager::eRemoval& removal : entities->GetRemovals())
            if (const eEntity* entity = removal.entity.Get(); entity && entity->GetOpacity() < 255)
                ++run.dissolving;
        manager->Unload();
        XRnd::synced.Restore(kept, keptCount);
        return run;
    }
};

} // namespace

TEST_F(SceneDeterminism, TwoRunsFromOneSeedAgreeEveryQuantAndOneExtraDrawShows)
{
    const eRun first = Play(0x5eed1234u, -1);
    const eRun second = Play(0x5eed1234u, -1);
    ASSERT_EQ(first.checksums.size(), size_t(kQuants));
    ASSERT_EQ(second.checksums.size(), size_t(kQuants));
    // The driver did its part, and the manager dissolved crates over its limit.
    EXPECT_GT(first.spawned, 100);
    EXPECT_GT(first.destroyed, 10);
    EXPECT_GT(first.dissolving, 0);
    EXPECT_EQ(first.spawned, second.spawned);
    EXPECT_EQ(first.dissolving, second.dissolving);
    for (int quant = 0; quant < kQuants; ++quant)
        ASSERT_EQ(first.checksums[size_t(quant)], second.checksums[size_t(quant)]) << "quant " << quant;

    const int extraAt = 200;
    const eRun shifted = Play(0x5eed1234u, extraAt);
    ASSERT_EQ(shifted.checksums.size(), size_t(kQuants));
    for (int quant = 0; quant < extraAt; ++quant)
        ASSERT_EQ(first.checksums[size_t(quant)], shifted.checksums[size_t(quant)]) << "quant " << quant;
    int differing = 0;
    for (int quant = extraAt; quant < kQuants; ++quant)
        differing += first.checksums[size_t(quant)] != shifted.checksums[size_t(quant)];
    EXPECT_GT(differing, 0);
}
