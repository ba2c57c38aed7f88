// The weaponry's quant over 1,000 armed units with one mounted weapon each,
// first idle, then with every weapon holding a target, against a plain loop
// that reads and writes the same fields (the bound). What the weaponry pays
// beyond the bound: the virtual aimer and shooter calls, the accuracy and
// ammunition steps and the gunner hold and release of each weapon.
#include "bench/RatioReporter.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kUnits = 1000;

class eBenchAimer : public Actor::Weapon::eWeaponAimer
{
public:
    using eWeaponAimer::eWeaponAimer;
    bool HasController() const override { return true; }
    int32_t Aim() override { return NotAimed; }
};

std::vector<std::unique_ptr<Actor::Weapon::eWeaponry>> MakeUnits(bool targets)
{
    Actor::Weapon::SetAimerFactory([](Actor::eWeapon& w) -> Actor::Weapon::eWeaponAimer* { return new eBenchAimer(w); });
    std::vector<std::unique_ptr<Actor::Weapon::eWeaponry>> units;
    for (int i = 0; i < kUnits; ++i) {
        auto weaponry = std::make_unique<Actor::Weapon::eWeaponry>();
        eSDLReader reader(eSDLSource{"{Place \"gun\"}"});
        weaponry->Load(reader);
        weaponry->GetPlaces()[0]->EnsureWeapon();
        weaponry->RebuildWeapons();
        if (targets)
            weaponry->GetWeapons()[0]->AimAt(eTarget(Vector3(float(i), 0.0f, 0.0f)));
        units.push_back(std::move(weaponry));
    }
    return units;
}

void WeaponryQuant(benchmark::State& state, bool targets)
{
    Actor::Weapon::RegisterWeaponry();
    {
        auto units = MakeUnits(targets);
        for (auto _ : state) {
            for (auto& unit : units)
                unit->Quant();
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kUnits);
    }
    Actor::Weapon::ReleaseWeaponry();
}

void BM_WeaponryQuantIdle(benchmark::State& state)
{
    WeaponryQuant(state, false);
}
BENCHMARK(BM_WeaponryQuantIdle);

void BM_WeaponryQuantTargets(benchmark::State& state)
{
    WeaponryQuant(state, true);
}
BENCHMARK(BM_WeaponryQuantTargets);

// The same fields in plain records: the weapon's flags, target kind, goal and
// shot count, the aim state, the place's flags and state bits.
struct ePlain
{
    uint16_t flags;
    uint8_t targetType;
    uint8_t placeFlags;
    uint8_t placeState;
    int32_t shotGoal;
    int32_t shotCount;
    int32_t aimState;
    int16_t aimSlot;
    float accuracy;
};

void PlainLoop(benchmark::State& state, bool targets)
{
    std::vector<ePlain> units(kUnits);
    for (ePlain& unit : units)
        unit = {0, uint8_t(targets ? 2 : 0), 0x11, 0, 0, 0, 0, int16_t(targets ? 0 : -1), 1.0f};
    for (auto _ : state) {
        for (ePlain& unit : units) {
            if (unit.targetType == 0 && unit.aimSlot >= 0)
                unit.aimSlot = -1;
            if (unit.shotGoal != 0 && unit.shotCount >= unit.shotGoal)
                unit.shotGoal = 0;
            if ((unit.placeFlags & 1) == 0) {
                unit.placeState = 0;
                continue;
            }
            if (unit.targetType != 0)
                unit.placeState |= 2;
            unit.aimState = unit.targetType == 0 ? 2 : 5;
            unit.flags &= uint16_t(~0x02u);
            unit.placeState &= uint8_t(~2u);
        }
        benchmark::DoNotOptimize(units.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}

void BM_PlainLoopIdle(benchmark::State& state)
{
    PlainLoop(state, false);
}
BENCHMARK(BM_PlainLoopIdle);

void BM_PlainLoopTargets(benchmark::State& state)
{
    PlainLoop(state, true);
}
BENCHMARK(BM_PlainLoopTargets);

} // namespace

int main(int argc, char** argv)
{
    eQuantControl::Instance().SetQuantPeriod(20);
    return Bench::RunWithRatios(argc, argv,
                                {{"weaponry_quant_idle_vs_plain_loop", "BM_WeaponryQuantIdle", "BM_PlainLoopIdle"},
                                 {"weaponry_quant_targets_vs_plain_loop", "BM_WeaponryQuantTargets",
                                  "BM_PlainLoopTargets"}});
}
