// The "near" term's pair search: 200 units against 200 targets, none near
// enough, so every pair is measured (the term's worst case), against the
// bound of glm's distance in a plain loop over the same positions and sizes.
// What costs the difference: the term reads each entity's position and its
// size through the entity (a virtual call) for every pair.
//
// The "mined" term's field over a zone 200 m across (radius 2000 at 20 units
// a metre: about 7850 cells of the anti-personnel step) with 500 mines scattered
// in it (every fifth Blue's), in the running demo, against the bound of a
// brute-force pass of every mine over every cell on positions and answers
// read out beforehand. The field pays besides for walking the scene's entity
// list, asking each mine's parts (mine state, item tags) and building its
// cell map, and still wins by its one pass over the entities.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "app/velmorand/eStartupTable.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eMineExtender.h"
#include "geometry/eBoundingAreas.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "script/commands/eConditionTermKinds.h"
#include "script/mission/eMineLayingField.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eInventoryItem.h"

#include <glm/glm.hpp>

#include <cmath>
#include <cstdio>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kCount = 200;

struct eWorld
{
    std::vector<eRefPtr<eGameEntity>> owned;
    Helper::eEntityList units, targets;
    std::vector<glm::vec3> unitPoints, targetPoints;
    std::vector<float> unitSizes, targetSizes;

    eWorld()
    {
        for (int i = 0; i < 2 * kCount; ++i) {
            eRefPtr<eGameEntity> entity = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
            // Units on one side of the map, targets 2 km away on the other.
            const Vector3 at(float(i % kCount) * 37.0f, i < kCount ? 0.0f : 40000.0f, 0.0f);
            entity->SetTransform(&at, nullptr);
            (i < kCount ? units : targets).push_back(entity.Get());
            (i < kCount ? unitPoints : targetPoints).push_back(glm::vec3(at.x, at.y, at.z));
            (i < kCount ? unitSizes : targetSizes).push_back(entity->GetSize());
            owned.push_back(entity);
        }
    }
};

eWorld& World()
{
    static eWorld world;
    return world;
}

bool PlainPairNear(const eWorld& w, float limit)
{
    for (size_t t = 0; t < w.targetPoints.size(); ++t)
        for (size_t u = 0; u < w.unitPoints.size(); ++u)
            if (glm::distance(w.unitPoints[u], w.targetPoints[t]) - (w.unitSizes[u] + w.targetSizes[t]) < limit)
                return true;
    return false;
}

void BM_NearVersusGlmDistance(benchmark::State& state)
{
    eWorld& w = World();
    const float limit = 200.0f;
    Bench::TimeInterleaved(
        state, 16, [&] { benchmark::DoNotOptimize(Helper::eTerm_near::AnyPairNear(w.units, w.targets, limit, false)); },
        [&] { benchmark::DoNotOptimize(PlainPairNear(w, limit)); });
}

BENCHMARK(BM_NearVersusGlmDistance)->Unit(benchmark::kMicrosecond);

constexpr int kMines = 500;
constexpr float kZoneRadius = 2000.0f;
const Vector2 kZoneCentre(3000.0f, 3000.0f);

struct eMinedWorld
{
    bool ready = false;
    // Every scene entity in the scene's order: where it stands and whether
    // it counts as one of Red's anti-personnel mines.
    std::vector<Vector2> points;
    std::vector<char> counts;
    size_t cells = 0;
    float step = 0.0f;
    std::vector<Vector2> centres;

    void Make()
    {
        if (ready)
            return;
        ready = true;
        Scene::eManager* manager = BenchGame::StartMission(20, "single/demo/demo", "demo");
        (void)manager;
        auto* model = static_cast<eGameEntity*>(Scene::FindEntityById(0x80A0));
        const Entity::eMineExtender* modelMine = model ? Entity::eMineExtender::OfEntity(model) : nullptr;
        const Entity::eStuffExtender* modelStuff = model ? Entity::eStuffExtender::OfEntity(model) : nullptr;
        if (!modelMine || !modelStuff || !modelStuff->GetItem()) {
            std::fprintf(stderr, "the demo's Red mine 0x80A0 is missing\n");
            return;
        }
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kMines; ++i) {
            const float r = kZoneRadius * std::sqrt(unit(random)), a = 6.2831853f * unit(random);
            const Vector3 at(kZoneCentre.x + r * std::cos(a), kZoneCentre.y + r * std::sin(a), 0.0f);
            auto* mine = dynamic_cast<eGameEntity*>(eEntitySpawn("mine").SetPosition(at).Spawn());
            Entity::eMineExtender* part = mine ? Entity::eMineExtender::OfEntity(mine) : nullptr;
            Entity::eStuffExtender* stuff = mine ? Entity::eStuffExtender::OfEntity(mine) : nullptr;
            if (!part || !stuff)
                continue;
            part->SetMined(true);
            // Every fifth is Blue's: asked, never counted.
            part->SetMiner(i % 5 == 4 ? 0 : 1);
            stuff->SetItem(new Inventory::eItem(modelStuff->GetItem()->GetDescription(), mine), true);
        }
        Helper::Mining::eLayingField probe(1, Helper::Mining::TypeAntiPersonnel);
        probe.AddRef();
        probe.SetArea(eBoundingCircle2(kZoneCentre, kZoneRadius), "bench");
        cells = probe.GetCells().size();
        step = probe.GetStep();
        for (const Helper::Mining::eCell& cell : probe.GetCells())
            centres.emplace_back(float(cell.x) * step, float(cell.y) * step);
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
            if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
                continue;
            auto* game = static_cast<eGameEntity*>(entity.Get());
            const Entity::eMineExtender* part = Entity::eMineExtender::OfEntity(game);
            const Entity::eStuffExtender* stuff = Entity::eStuffExtender::OfEntity(game);
            points.push_back(game->GetPosition().XY());
            counts.push_back(part && part->IsMined() && part->GetMiner() == 1 && stuff && stuff->GetItem());
        }
        std::printf("mined field: %zu cells of %g, %zu entities, ratio %.4f\n", cells, double(step), points.size(),
                    double(probe.GetFilledRatio()));
        probe.Release();
    }
};

eMinedWorld& MinedWorld()
{
    static eMinedWorld world;
    world.Make();
    return world;
}

float FieldRatio()
{
    Helper::Mining::eLayingField field(1, Helper::Mining::TypeAntiPersonnel);
    field.AddRef();
    field.SetArea(eBoundingCircle2(kZoneCentre, kZoneRadius), "bench");
    const float ratio = field.GetFilledRatio();
    field.Release();
    return ratio;
}

// Every mine over every cell: each cell takes the first counted mine in
// its square that no earlier cell took.
float BruteRatio(const eMinedWorld& w)
{
    const float half = w.step / 2;
    std::vector<char> taken(w.points.size(), 0);
    size_t mined = 0;
    for (const Vector2& c : w.centres)
        for (size_t m = 0; m < w.points.size(); ++m)
            if (w.counts[m] && !taken[m] && std::fabs(w.points[m].x - c.x) <= half &&
                std::fabs(w.points[m].y - c.y) <= half) {
                taken[m] = 1;
                ++mined;
                break;
            }
    return w.centres.empty() ? 0.0f : float(mined) / float(w.centres.size());
}

void BM_MinedVersusBruteForce(benchmark::State& state)
{
    eMinedWorld& w = MinedWorld();
    if (w.cells == 0 || FieldRatio() != BruteRatio(w)) {
        state.SkipWithError("the field and the brute-force pass disagree");
        return;
    }
    Bench::TimeInterleaved(
        state, 4, [&] { benchmark::DoNotOptimize(FieldRatio()); }, [&] { benchmark::DoNotOptimize(BruteRatio(w)); });
}

BENCHMARK(BM_MinedVersusBruteForce)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Velmorand::RunStartupRegistrations();
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"near_vs_glm_distance", "BM_NearVersusGlmDistance", "reference_over_ours"},
         {"mined_vs_brute_force", "BM_MinedVersusBruteForce", "reference_over_ours"}});
    World().owned.clear();
    if (Scene::Manager()) {
        Scene::Manager()->Unload();
        Scene::InstallManager(nullptr);
        Entity::ReleaseEntityData();
    }
    Velmorand::RunStartupReleases();
    return result;
}
