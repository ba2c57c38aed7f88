// One fire's heating pass over a field of 10,000 wooden crates filed in the
// scene's spatial storage: the effect's update (its sphere's partners in the
// storage, each entity's box against the sphere, its burning's heat) against
// the brute-force reference, a box-distance test of every crate of the field
// with the same heating of those in reach. Both heat the same crates (checked
// before timing); the heat is small, so no crate ever ignites and every pass
// does the same work.
//
// Where the difference goes: the storage answers the sphere's partners from
// the pairs it keeps for the registered heat area, so the pass touches the
// few hundred crates near the fire; the reference reads every crate's body
// box. Both pay the same heating (the burning's divisor from the crate's
// interaction description and its level), which is most of our pass.
#include "bench/RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "data/eSDLReader.h"
#include "entity/extenders/eBurning.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "geometry/eBoundingVolumes.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "units/damage/eDamageEffects.h"
#include "units/damage/eFireEffect.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kCrates = 10000;
constexpr float kSpacing = 30.0f;
// 10 m: some 140 crates of the field in reach of the fire in its middle.
constexpr float kRadius = 200.0f;
constexpr float kHeating = 0.0001f;

void Mount()
{
    IO::Repository::Reset();
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
}

struct eField
{
    eField()
    {
        Velmorand::RunStartupRegistrations();
        Mount();
        eRegistry::Load();
        Entity::LoadEntityData();
        eQuantControl::Instance().SetQuantPeriod(20);
        Scene::eManager* manager = Scene::CreateManager("default", true);
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "fire_bench_field";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "map", std::ios::binary)
            << "{map {Clips {\"[auto]\" {world 0 0 10240 10240} {camera 0 0 10240 10240}"
               " {pather 0 0 10240 10240} {distance 200 850} {viewAngle 20 50}}}}";
        static std::string path;
        path = (folder / "map").string();
        Scene::ManagerServices().remountBase = [] {
            Mount();
            IO::Repository::RegisterFile(path, IO::RepositoryKey("/map/fire_field/map"));
        };
        IO::Repository::RegisterFile(path, IO::RepositoryKey("/map/fire_field/map"));
        manager->Start("fire_field", "", "", false);
        Scene::ManagerServices().remountBase = &Mount;
        std::filesystem::remove_all(folder);
        for (int i = 0; i < kCrates; ++i)
            if (eEntity* crate = eEntitySpawn("crate_burnable")
                                     .SetPosition2(100.0f + float(i % 100) * kSpacing, 100.0f + float(i / 100) * kSpacing)
                                     .Spawn())
                crates.push_back(static_cast<eGameEntity*>(crate));
        centre = Vector3(100.0f + 50.0f * kSpacing, 100.0f + 50.0f * kSpacing, 0.0f);
        eSDLReader text(eSDLSource{"fire {radius 10} {heating 0.0001} {time 1000000}"});
        std::unique_ptr<Damage::eEffectDesc> desc(Damage::ReadEffectDesc(text));
        desc->Apply(centre, Vector3(0, 0, 1), Scene::Stats::eCause());
        fire = dynamic_cast<Damage::eEffectFire*>(Damage::GetEffectList().Effects().back());
        fire->AddRef();
    }
    std::vector<eGameEntity*> crates;
    Vector3 centre;
    Damage::eEffectFire* fire = nullptr;
};

eField* g_field = nullptr;

eField& Field()
{
    static eField field;
    g_field = &field;
    return field;
}

// Every crate's box against the sphere, and the same heat for those in reach.
void BruteForce(eField& field, std::vector<eGameEntity*>* reached)
{
    const float reach = kRadius * kRadius;
    const eBoundingSphere3& sphere = field.fire->GetSphere();
    for (eGameEntity* crate : field.crates) {
        eBoundingBox3 box;
        crate->GetBodyZone().GetWorldShape()->GetBox3(box);
        if (box.DistanceSquared(field.centre) > reach)
            continue;
        if (reached)
            reached->push_back(crate);
        Entity::eBurning::OfEntity(crate, true)->AddHeat(kHeating, sphere, field.fire->cause);
    }
}

std::set<eGameEntity*> Heated(eField& field)
{
    std::set<eGameEntity*> heated;
    for (eGameEntity* crate : field.crates)
        if (const Entity::eBurning* burning = Entity::eBurning::OfEntity(crate, false))
            if (burning->GetLastHeating() == GetGameTime() && burning->GetHeatLevel() > 0.0f)
                heated.insert(crate);
    return heated;
}

void BM_FireHeatingPass(benchmark::State& state)
{
    eField& field = Field();
    // The first pass files the fire's areas; the sets of crates heated match.
    eQuantControl::Instance().AdvanceTime();
    field.fire->Update();
    const std::set<eGameEntity*> ours = Heated(field);
    eQuantControl::Instance().AdvanceTime();
    std::vector<eGameEntity*> reached;
    BruteForce(field, &reached);
    const std::set<eGameEntity*> reference(reached.begin(), reached.end());
    if (ours != reference || ours.empty()) {
        state.SkipWithError("the fire and the scan heat different crates");
        return;
    }
    Bench::TimeInterleaved(
        state, 10, [&] { benchmark::DoNotOptimize(field.fire->Update()); },
        [&] { BruteForce(field, nullptr); });
    state.counters["heated"] = double(ours.size());
}

BENCHMARK(BM_FireHeatingPass)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {},
                                            {{"fire_heating_vs_brute_force", "BM_FireHeatingPass", "reference_over_ours"}});
    if (!g_field)
        return result;
    g_field->fire->Release();
    g_field->fire = nullptr;
    Scene::Manager()->Unload();
    Scene::InstallManager(nullptr);
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    return result;
}
