// The vitality step of 1,000 actors (health below the maximum, moving in
// one of the eight modes, carrying loads across the four thresholds, two
// movement limits), against a plain loop over an array of the same fields
// doing the same regeneration, load interpolation, rate choice, clamp and
// limit scan. What the extender pays beyond the loop: the difficulty and
// ability hooks behind the health and load factors, the right-hand test
// through the inventory's cached member, the state version and focus test
// of each change, and the extenders lying apart in memory rather than in
// one array.
#include "bench/RatioReporter.h"

#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/eColliderProfiles.h"
#include "entity/eGameEntityServices.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kActors = 1000;
constexpr char kVitality[] = "{Health {max 100} {current 40} {inc 0.5}} {Energy 60"
                             " {movement_limits {normal 10 20} {fast 30 45}}"
                             " {update {stand 4 3 2 1} {walk 1 0.5 0 -0.5} {slow 0.5 0 -0.5 -1}"
                             " {normal -0.5 -1 -1.5 -2} {fast -2 -3 -4 -5}} {load 20 40 60}}";

float CarriedOf(int i)
{
    return float((i * 7) % 80);
}

struct eWorld
{
    std::vector<eRefPtr<eActor>> actors;
    std::vector<Actor::eVitalityExtender*> lives;

    eWorld()
    {
        const char profiles[] = "{\"default\"}";
        eSDLReader reader(eSDLSource{profiles});
        Entity::ReadColliderProfiles(reader);
        eQuantControl::Instance().SetQuantPeriod(20);
        Actor::RegisterActorModule();
        Actor::RegisterVitality();
        Entity::GameEntityServices().inventoryMass = [](const eGameEntity& entity) {
            return CarriedOf(entity.GetSlotId());
        };
        for (int i = 0; i < kActors; ++i) {
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            actor->SetSlotId(int16_t(i));
            actor->UpdateMass();
            auto* life = static_cast<Actor::eVitalityExtender*>(actor->GetOrCreateExtender(eTag("vitality")));
            eSDLReader text(eSDLSource{kVitality});
            life->Load(text);
            actor->GetChassis().sentSignals = i % 3 ? Actor::eChassis::SignalMoving : 0u;
            actor->GetChassis().movementMode = i % 8;
            lives.push_back(life);
            actors.push_back(actor);
        }
    }
};

eWorld& World()
{
    static eWorld* world = new eWorld();
    return *world;
}

// The same fields, one array.
struct ePlain
{
    float energy = 60.0f;
    int32_t limit = 1;
    float thresholds[4] = {0.0f, 20.0f, 40.0f, 60.0f};
    float rates[5][4] = {{4, 3, 2, 1}, {1, 0.5f, 0, -0.5f}, {0.5f, 0, -0.5f, -1}, {-0.5f, -1, -1.5f, -2}, {-2, -3, -4, -5}};
    struct eLimit
    {
        int32_t mode;
        float keep, enter;
    } limits[2] = {{1, 10, 20}, {2, 30, 45}};
    float maxHealth = 100.0f, health = 40.0f, regeneration = 0.5f;
    float carried = 0.0f;
    bool moving = false;
    int mode = 0;
    uint16_t version = 0;
};

int PlainRow(int mode)
{
    static const int rows[8] = {2, 3, 4, 1, 4, 4, 1, 1};
    return mode >= 0 && mode < 8 ? rows[mode] : 0;
}

void PlainStep(ePlain& v)
{
    const float health = v.health, energy = v.energy;
    if (v.maxHealth > v.health)
        v.health += v.regeneration * 0.3f;
    v.health = std::min(v.health, v.maxHealth);
    const float q = v.carried;
    int i = 0;
    for (int k = 3; k >= 0; --k)
        if (v.thresholds[k] <= q) {
            i = k;
            break;
        }
    const float e = i < 3 && v.thresholds[i] <= q ? (q - v.thresholds[i]) / (v.thresholds[i + 1] - v.thresholds[i]) : 0.0f;
    const float* row = v.rates[v.moving ? PlainRow(v.mode) : 0];
    const float g = e > 0.0f ? row[i] + e * (row[i + 1] - row[i]) : row[i];
    v.energy = std::clamp(v.energy + g * 0.3f, 0.0f, 100.0f);
    if (std::fabs(v.health - health) > 0.00001f)
        ++v.version;
    (void)energy;
    int32_t limit = 0;
    for (int k = 1; k >= 0; --k)
        if (v.limits[k].enter <= v.energy || (v.limits[k].keep <= v.energy && v.limits[k].mode == v.limit)) {
            limit = v.limits[k].mode;
            break;
        }
    v.limit = limit;
}

void BM_VitalityStep(benchmark::State& state)
{
    eWorld& world = World();
    for (auto _ : state) {
        for (Actor::eVitalityExtender* life : world.lives) {
            life->SetRawHealth(40.0f);
            life->Regenerate();
        }
        benchmark::DoNotOptimize(world.lives.front()->GetEnergy());
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_VitalityStep);

void BM_PlainLoop(benchmark::State& state)
{
    std::vector<ePlain> plain(kActors);
    for (int i = 0; i < kActors; ++i) {
        plain[size_t(i)].carried = CarriedOf(i);
        plain[size_t(i)].moving = i % 3 != 0;
        plain[size_t(i)].mode = i % 8;
    }
    for (auto _ : state) {
        for (ePlain& v : plain) {
            v.health = 40.0f;
            ++v.version;
            PlainStep(v);
        }
        benchmark::DoNotOptimize(plain.front().energy);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_PlainLoop);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {{"vitality_step_vs_plain_loop", "BM_VitalityStep", "BM_PlainLoop"}});
}
