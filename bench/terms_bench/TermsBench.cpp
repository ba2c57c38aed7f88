// The "near" term's pair search: 200 units against 200 targets, none near
// enough, so every pair is measured (the term's worst case), against the
// bound of glm's distance in a plain loop over the same positions and sizes.
// What costs the difference: the term reads each entity's position and its
// size through the entity (a virtual call) for every pair.
#include "bench/RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "entity/eGameEntity.h"
#include "script/commands/eConditionTermKinds.h"

#include <glm/glm.hpp>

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

} // namespace

int main(int argc, char** argv)
{
    Velmorand::RunStartupRegistrations();
    const int result = Bench::RunWithRatios(argc, argv, {}, {{"near_vs_glm_distance", "BM_NearVersusGlmDistance", "reference_over_ours"}});
    World().owned.clear();
    Velmorand::RunStartupReleases();
    return result;
}
