// The dying animation's choice: 1,000 standing deaths of mixed requests
// (ordinary and forceful, from the front and from behind, a few special
// variants) through the standing queue's Choose with a room test that always
// passes, against a plain scan that keeps one position a request kind and
// looks for the next entry sharing the request's bits, with no room test,
// no variant rule and no generator (the bound). "ratio human_dying_choice"
// is the scan's time over the queue's; both sides are checked to name the
// same animation for every request of the storm. What the queue pays beyond
// the scan: the variant test of every entry visited and the room test's
// call per candidate.
//
// The quant of 500 soldiers spawned from the demo rifleman's definition in
// the demo mission (each his state machine, the "human" handler with its
// idles and deadlines, the buried, hand-reservation, aim-release and mine
// detector checks, then the actor's quant) against the actor quant of 500
// plain actors of the same brain, chassis and parts (the bound).
// "ratio human_quant_500" is the actors' time over the soldiers'. What the
// soldiers pay beyond the actors: the machine's step and its requests, the
// handler's deadline tests and clip starts, the right hand's reservation
// walk, the volumes refreshed for the buried test of a linked soldier, and
// the inventory, weaponry and sensor of a real soldier.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanDyingQueues.h"
#include "core/XRnd.h"
#include "entity/eEntitySpawn.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "scene/battle/eSceneManager.h"
#include "units/actor/eActor.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kStorm = 1000;

std::vector<uint32_t> Requests()
{
    std::mt19937 generator(7);
    const uint32_t kinds[] = {0x50, 0x90, 0x60, 0xA0, 0x150, 0x5F, 0x9F};
    std::vector<uint32_t> out;
    for (int i = 0; i < kStorm; ++i)
        out.push_back(kinds[generator() % std::size(kinds)]);
    return out;
}

bool Room(eHuman&, const eTag&, float* phase)
{
    if (phase)
        *phase = 0.0f;
    return true;
}

// The bound: the entries copied, one position per force and direction, the
// next entry sharing a direction and a hit bit and the variant bits.
struct eScan
{
    std::vector<Human::eAnimationQueue::eEntry> entries;
    int positions[4] = {0, 0, 0, 0};
    eTag Next(uint32_t m)
    {
        int& p = positions[((m & 0x20) ? 2 : 0) + ((m & 0x40) ? 0 : 1)];
        const int n = int(entries.size());
        for (int step = 1; step <= n; ++step) {
            const int i = (p + step) % n;
            const uint32_t e = entries[size_t(i)].mask;
            if ((e & m & 0xC0) && (e & m & 0x3F) && ((!(e & 0x300) && !(m & 0x300)) || (e & m & 0x300))) {
                p = i;
                return entries[size_t(i)].name;
            }
        }
        return eTag();
    }
};

void BM_QueueChoice(benchmark::State& state)
{
    const std::vector<uint32_t> requests = Requests();
    Human::eAnimationQueue::SetRoomTest(&Room);
    eRefPtr<eHuman> human = eRefPtr<eHuman>::Adopt(new eHuman());
    XRnd::SetCurrent(&XRnd::local);
    Human::eAnimationQueue& queue = Human::StandingQueue();
    for (auto _ : state) {
        queue.ResetPositions();
        for (uint32_t m : requests)
            benchmark::DoNotOptimize(queue.Choose(*human, m, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * kStorm);
}

void BM_PlainScan(benchmark::State& state)
{
    const std::vector<uint32_t> requests = Requests();
    eScan scan;
    scan.entries = Human::StandingQueue().Entries();
    // Both sides name the same animations for the storm.
    {
        Human::eAnimationQueue::SetRoomTest(&Room);
        eRefPtr<eHuman> human = eRefPtr<eHuman>::Adopt(new eHuman());
        Human::StandingQueue().ResetPositions();
        for (uint32_t m : requests)
            if (Human::StandingQueue().Choose(*human, m, nullptr) != scan.Next(m)) {
                state.SkipWithError("the scan and the queue differ");
                return;
            }
    }
    for (auto _ : state) {
        for (int& p : scan.positions)
            p = 0;
        for (uint32_t m : requests)
            benchmark::DoNotOptimize(scan.Next(m));
    }
    state.SetItemsProcessed(state.iterations() * kStorm);
}

BENCHMARK(BM_QueueChoice);
BENCHMARK(BM_PlainScan);

// ---- the soldiers' quant

constexpr int kSoldiers = 500;
constexpr uint16_t kRifleman = 0x8001;

struct eSoldiers
{
    eSoldiers()
    {
        manager = BenchGame::StartMission(20, "single/demo/demo", "demo");
        eActor* rifleman = eActor::Cast(Scene::FindEntityById(kRifleman));
        if (!rifleman)
            return;
        const std::string definition = rifleman->GetDefinitionName();
        for (int i = 0; i < kSoldiers; ++i) {
            eEntitySpawn spawn(definition);
            spawn.SetPosition2(1400.0f + 40.0f * float(i % 25), 2400.0f + 40.0f * float(i / 25));
            if (eEntity* human = spawn.SpawnHuman())
                humans.push_back(eRefPtr<eActor>(static_cast<eActor*>(human)));
        }
        for (int i = 0; i < kSoldiers; ++i) {
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            actor->SetBrain(new Actor::eBrain());
            actor->SetSlotId(int16_t(0x4000 + i));
            actor->Placement().T = humans.empty() ? Vector3() : humans[size_t(i) % humans.size()]->Placement().T;
            actor->UpdatePlacement(3, 0);
            actor->CreateInteractionHandler();
            actor->UpdateOperatable();
            actors.push_back(actor);
        }
        // Past the start-up poses and reloads, into the idles.
        for (int q = 0; q < 50; ++q)
            eQuantControl::Instance().RunQuant();
    }
    Scene::eManager* manager = nullptr;
    std::vector<eRefPtr<eActor>> humans;
    std::vector<eRefPtr<eActor>> actors;
};

// Made on first use; let go before the game's data is.
std::unique_ptr<eSoldiers> g_soldiers;
eSoldiers& Soldiers()
{
    if (!g_soldiers)
        g_soldiers = std::make_unique<eSoldiers>();
    return *g_soldiers;
}

void BM_HumanQuant(benchmark::State& state)
{
    eSoldiers& soldiers = Soldiers();
    if (soldiers.humans.size() != size_t(kSoldiers)) {
        state.SkipWithError("the demo rifleman did not spawn");
        return;
    }
    for (auto _ : state)
        for (eRefPtr<eActor>& human : soldiers.humans)
            human->Quant();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSoldiers);
}
BENCHMARK(BM_HumanQuant);

void BM_ActorQuant(benchmark::State& state)
{
    eSoldiers& soldiers = Soldiers();
    for (auto _ : state)
        for (eRefPtr<eActor>& actor : soldiers.actors)
            actor->Quant();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSoldiers);
}
BENCHMARK(BM_ActorQuant);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {{"human_dying_choice", "BM_QueueChoice", "BM_PlainScan"},
                                                         {"human_quant_500", "BM_HumanQuant", "BM_ActorQuant"}});
    std::fflush(stdout);
    if (!g_soldiers)
        return result;
    Scene::eManager* manager = g_soldiers->manager;
    g_soldiers->humans.clear();
    g_soldiers->actors.clear();
    g_soldiers.reset();
    if (manager)
        manager->Unload();
    Scene::InstallManager(nullptr);
    Terrain::ReleaseTerrainData();
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    return result;
}
