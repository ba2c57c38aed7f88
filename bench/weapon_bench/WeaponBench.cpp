// A hit's damage lookup over the shipped data: the rifle's parameter set
// for the ammunition's tags (plain or armour-piercing rounds) and that
// set's damage at the flight distance (its curve at distance / aiming range,
// scaled and clipped), against the bound: the set picked by an index and
// std::upper_bound with linear interpolation over the same curve pairs.
// "ratio weapon_damage" is the bound's time over ours.
//
// What costs the difference (about 0.35 on the development machine): the
// set is found by the ammunition's tag set (each entry's tags tested against
// the ammunition's, in order; a fifth of the time) where the bound indexes
// it; three calls across libraries (set, damage, table) that the bound's
// inlined loop does not make; the damage's guard against a distance over no
// aiming range and the table's tests of both ends before its walk. The two
// divisions (distance over range, within the segment) are the same in both.
#include "bench/RatioReporter.h"

#include "app/velmorand/eEngineStart.h"
#include "app/velmorand/eStartupTable.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eWeaponDamageCurve.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

constexpr int kShots = 1024;

using eParams = eStuffWeaponBullet::eStuffWeaponBulletParams;

struct eShot
{
    const eTags* ammo;
    int set;
    float distance;
};

struct eSetup
{
    const eStuffWeaponBullet* rifle = nullptr;
    eTags plain;
    eTags piercing;
    std::vector<eShot> shots;
    // The bound's copy: per set its curve pairs, range, damage and clip.
    struct eFlat
    {
        std::vector<std::pair<float, float>> pairs;
        float aimRange, damage, clip;
    } flat[2];

    eSetup()
    {
        Velmorand::RunStartupRegistrations();
        IO::Repository::Reset();
        const std::filesystem::path root = std::filesystem::path(TARRINE_SOURCE_DIR) / "data/resource";
        IO::MountFolder(root.string(), "resource/");
        Velmorand::LoadGameData();
        rifle = eStuffWeaponBullet::FromStuff(Stuff::FindStuff(std::string("rifle")));
        if (!rifle) {
            std::fprintf(stderr, "no shipped rifle: run the asset tool first\n");
            std::exit(1);
        }
        plain.Parse("bullet9 ammo demo stackable", ' ');
        piercing.Parse("bullet9 ammo demo stackable ap", ' ');
        for (int i = 0; i < 2; ++i) {
            const eParams& set = *rifle->GetBulletParams(i ? piercing : plain);
            for (const auto& point : set.curve->points.Points())
                flat[i].pairs.emplace_back(point.x, point.y);
            flat[i].aimRange = set.aimRange;
            flat[i].damage = set.projectileDamage;
            flat[i].clip = set.projectileDamageClip;
        }
        // Distances from the muzzle to beyond the curve's end, both rounds mixed.
        for (int i = 0; i < kShots; ++i) {
            const int set = (i * 7) % 3 == 0 ? 1 : 0;
            shots.push_back({set ? &piercing : &plain, set, float((i * 7919) % 30000)});
        }
    }
    ~eSetup()
    {
        Velmorand::ReleaseGameData();
        Velmorand::RunStartupReleases();
        IO::Repository::Reset();
    }
};

eSetup& Setup()
{
    static eSetup setup;
    return setup;
}

float Bound(const eSetup::eFlat& flat, float distance)
{
    const float x = distance / flat.aimRange;
    const auto& pairs = flat.pairs;
    const auto at = std::upper_bound(pairs.begin(), pairs.end(), x,
                                     [](float value, const std::pair<float, float>& p) { return value < p.first; });
    float factor;
    if (at == pairs.begin())
        factor = pairs.front().second;
    else if (at == pairs.end())
        factor = pairs.back().second;
    else {
        const auto& from = *(at - 1);
        factor = from.second + (x - from.first) / (at->first - from.first) * (at->second - from.second);
    }
    return std::min(factor * flat.damage, flat.clip);
}

void BM_RifleDamage(benchmark::State& state)
{
    eSetup& setup = Setup();
    float sum = 0.0f;
    for (auto _ : state)
        for (const eShot& shot : setup.shots)
            sum += setup.rifle->GetBulletParams(*shot.ammo)->GetProjectileDamage(shot.distance);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kShots);
}

void BM_UpperBound(benchmark::State& state)
{
    eSetup& setup = Setup();
    float sum = 0.0f;
    for (auto _ : state)
        for (const eShot& shot : setup.shots)
            sum += Bound(setup.flat[shot.set], shot.distance);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kShots);
}

BENCHMARK(BM_RifleDamage);
BENCHMARK(BM_UpperBound);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {{"weapon_damage", "BM_RifleDamage", "BM_UpperBound"}});
}
