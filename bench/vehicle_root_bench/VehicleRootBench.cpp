// The vehicle root's check ("vehicle") for 100 trucks standing in the running
// demo, each under the vehicle brain with its root: every round each root
// runs its check in priority order (enemies, fire, sinking, capsizing, the
// wrong crew, queued orders, an alarm, a hit crewman, a comrade's death, the
// vehicle out of action, the search, the move, the leader, the repairer, the
// crush danger, the last enemy). Nothing fires: no enemy is in sight and no
// truck is hurt, as most vehicles of a battle stand in most quants.
//
// The bound is a plain loop over an array of the same fields doing the same
// tests in the same order: about 0.09 of it (11 us against 1 us for the 100;
// 0.07 before the check's names were interned once instead of each pass).
// What the rest costs: each able flag found by its tag in the abilities'
// table, the tag lists searched for "destroyed" and "no_auto_repair", the
// issue-once guard's writes into the brain, the component and sensor lists
// walked through their owners, the periodic timer's arithmetic and the
// calls through the actor to reach its chassis, sensor, weaponry and placer.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "ai/brains/eVehicleBrain.h"
#include "ai/brains/eVehicleRoot.h"
#include "core/eQuantControl.h"
#include "entity/eEntitySpawn.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kVehicles = 100;
constexpr int kQuantMs = 20;
constexpr int kColumns = 10;
constexpr float kLeft = 1200.0f, kBottom = 2200.0f, kSpacing = 200.0f;

BenchGame::eLazyDemo g_demo(kQuantMs);

struct eRoots
{
    eRoots()
    {
        for (int i = 0; i < kVehicles; ++i) {
            const float x = kLeft + kSpacing * float(i % kColumns), y = kBottom + kSpacing * float(i / kColumns);
            eActor* truck = eActor::Cast(eEntitySpawn("truck").SetPosition2(x, y).Spawn());
            if (!truck) {
                std::fprintf(stderr, "no truck spawned\n");
                return;
            }
            auto* brain = dynamic_cast<Actor::eVehicleBrain*>(Actor::eBrain::Create(eTag("vehicle")));
            if (!brain) {
                std::fprintf(stderr, "no vehicle brain\n");
                return;
            }
            // As the mission's truck: brain and state "vehicle".
            brain->stateName = "vehicle";
            truck->SetBrain(brain);
            brain->Bind();
            brain->Start();
            auto* root = dynamic_cast<Actor::eVS_Root*>(brain->GetRootState());
            if (!root) {
                std::fprintf(stderr, "no vehicle root (state %s)\n", brain->stateName.c_str());
                return;
            }
            trucks.push_back(truck);
            roots.push_back(root);
        }
    }
    void Check()
    {
        for (Actor::eVS_Root* root : roots)
            root->CheckTransitions();
    }
    std::vector<eActor*> trucks;
    std::vector<Actor::eVS_Root*> roots;
};

// The same fields, plain.
struct ePlainVehicle
{
    uint32_t brainFlags = 0;
    uint32_t able = 0;
    int control = 0;
    int aiMove = 0;
    const void* orderToken = nullptr;
    const void* requesting = nullptr;
    int targets = 0;
    int passengers = 0;
    int queued = 0;
    int crewThreats = 0;
    bool crewHit = false, manDied = false, searching = false, following = false, ran = false;
    bool destroyedTag = false, tank = false, isStatic = false, holdPosition = false;
    bool canMove = true, canDrive = true;
    uint16_t pendingRepairer = 0;
    const void* repairer = nullptr;
    Vector3 up{0.0f, 0.0f, 1.0f};
    int32_t wrongCrewDeadline = 0;
    int32_t movingDeadline = 0;
    int32_t repairDelay = 0;
    std::vector<int> components;
    std::vector<int> occupants;
    std::vector<int> subjects;
};

enum : uint32_t {
    kAbleEmitPassengers = 1u << 12,
    kAbleBurning = 1u << 15,
    kAbleSinking = 1u << 16,
    kAbleEmitOnAttack = 1u << 11,
    kAbleInjure = 1u << 13,
    kAbleMandie = 1u << 14,
    kAbleRepaired = 1u << 4,
};

const char g_tokens[16] = {};

bool MayIssue(ePlainVehicle& v, int check)
{
    v.requesting = &g_tokens[check];
    if (v.requesting == v.orderToken)
        v.brainFlags |= 1u;
    return (v.brainFlags & 1u) == 0;
}

bool Tick(int32_t& deadline, int32_t now, int32_t period)
{
    if (now < deadline)
        return false;
    deadline = now + period;
    return true;
}

int32_t PlainCheck(std::vector<ePlainVehicle>& vehicles)
{
    const int32_t now = GetGameTime();
    int32_t fired = 0;
    for (ePlainVehicle& v : vehicles) {
        v.ran = true;
        if (v.pendingRepairer != 0)
            v.pendingRepairer = 0;
        const bool ai = v.control == 0;
        const bool first = v.aiMove == 1 && v.targets > 0;
        const bool fightable = !v.repairer && ai && first && v.canMove && v.canDrive && !v.holdPosition;
        if (!MayIssue(v, 0))
            continue;
        if (ai && v.targets > 0 && (v.able & kAbleEmitPassengers) && v.passengers > 0) {
            ++fired;
            continue;
        }
        if (!MayIssue(v, 1))
            continue;
        if ((v.able & kAbleBurning) && ai) {
            ++fired;
            continue;
        }
        if (!MayIssue(v, 2))
            continue;
        fired += (v.able & kAbleSinking) != 0;
        if (!MayIssue(v, 3))
            continue;
        fired += v.up.z < 0.34202f;
        if (!MayIssue(v, 4))
            continue;
        if (Tick(v.wrongCrewDeadline, now, 2500))
            for (int occupant : v.occupants)
                fired += occupant < 0;
        if (!MayIssue(v, 5))
            continue;
        if (v.queued > 0)
            continue;
        if (!MayIssue(v, 6))
            continue;
        if (v.aiMove == 1 && (v.brainFlags & (1u << 14)) && (v.able & kAbleEmitOnAttack)) {
            ++fired;
            continue;
        }
        if (!MayIssue(v, 7))
            continue;
        if (v.aiMove == 1 && ai && v.crewHit && (v.able & kAbleInjure) && v.crewThreats > 0) {
            ++fired;
            continue;
        }
        if (!MayIssue(v, 8))
            continue;
        if (v.manDied && (v.able & kAbleMandie))
            v.manDied = false;
        if (!MayIssue(v, 9))
            continue;
        bool out = v.destroyedTag;
        for (int state : v.components)
            out = out || state == 1 || state == 2;
        fired += out;
        if (!MayIssue(v, 10))
            continue;
        if (v.searching && v.targets > 0)
            continue;
        if (!MayIssue(v, 11))
            continue;
        if ((v.brainFlags & (1u << 8)) && Tick(v.movingDeadline, now, 500))
            ++fired;
        if (!MayIssue(v, 12))
            continue;
        if (v.following)
            ++fired;
        if (!MayIssue(v, 13))
            continue;
        if (v.repairDelay <= now && ai && !v.repairer && v.targets == 0 && v.isStatic && (v.able & kAbleRepaired))
            for (int state : v.components)
                fired += state == 1;
        if (!MayIssue(v, 14))
            continue;
        if (!v.tank)
            for (int subject : v.subjects)
                fired += subject > 1;
        if (!MayIssue(v, 15))
            continue;
        fired += fightable;
    }
    return fired;
}

std::unique_ptr<eRoots> g_roots;

void BM_VehicleRootCheckVsPlainLoop(benchmark::State& state)
{
    g_demo.Manager();
    if (!g_roots)
        g_roots = std::make_unique<eRoots>();
    eRoots& roots = *g_roots;
    if (roots.roots.size() != size_t(kVehicles)) {
        state.SkipWithError("the trucks or their vehicle roots were not made");
        return;
    }
    std::vector<ePlainVehicle> plain(kVehicles);
    for (size_t i = 0; i < plain.size(); ++i) {
        eActor& truck = *roots.trucks[i];
        plain[i].up = truck.GetPlacement().Z;
        plain[i].components.assign(truck.Components().size(), 0);
        plain[i].occupants.assign(truck.GetPlacer().GetHumanPlaces().size(), 0);
        plain[i].subjects.assign(truck.GetSensor().Subjects(1).size(), 0);
    }
    std::vector<const eOrder*> orders;
    for (Actor::eVS_Root* root : roots.roots)
        orders.push_back(root->GetBrain()->GetBrainOrder());
    int32_t sink = 0;
    Bench::TimeInTurn(
        state, 2, 16, [&] { roots.Check(); }, [&] { sink += PlainCheck(plain); });
    // A check that took control (an order given) would measure another path.
    for (size_t i = 0; i < roots.roots.size(); ++i)
        if (roots.roots[i]->GetBrain()->GetBrainOrder() != orders[i]) {
            state.SkipWithError("a vehicle root gave an order");
            break;
        }
    benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_VehicleRootCheckVsPlainLoop)->Iterations(400);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {}, {{"vehicle_root_check_100_vs_plain_loop", "BM_VehicleRootCheckVsPlainLoop", "reference_over_ours"}});
    std::fflush(stdout);
    g_roots.reset();
    g_demo.Release();
    return result;
}
