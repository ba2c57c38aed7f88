// Talk and names, each against the least work the same result needs (bounds).
//
// - BM_TalkQuant: one talk quant of 500 soldiers of the demo's rifleman on
//   the demo map, their talker "demo" with four situations (the demo's
//   "wounded" and "outnumbered", and two of this run: a broken engine and
//   being in action), none of which speaks, so every quant tests each
//   condition of each talker: each scanner's Update against a plain loop
//   evaluating the same condition trees on the same units. What costs the
//   difference: the quiet test, the list's generation check, the refusal
//   flags and the deadlines read per situation, the immediate situations'
//   walk.
// - BM_NameAllocation: 5,000 names over 100 by 100 lists against a bitset of
//   used pairs, offsets from the same generator steps. What costs the
//   difference: the nationality's lookup, the generator state handed back,
//   the per-row bookkeeping of used pairs.
#include "ai/humans/eHumanNames.h"
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"
#include "core/XRnd.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "entity/eEntitySpawn.h"
#include "io/eIOInit.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eTalkExtender.h"
#include "units/actor/eTalkScanner.h"

#include <benchmark/benchmark.h>

#include <bitset>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kSide = 100;
constexpr int kNames = 5000;
constexpr int kTalkers = 500;

// ---- the talk quant

BenchGame::eLazyDemo g_demo(20);
bool g_talkersMade = false;

struct eTalkers
{
    eTalkers()
    {
        g_demo.Manager();
        g_talkersMade = true;
        // Two situations of the demo's talker beside its own two, in a
        // folder of this run's own mounted over the shipped tree.
        folder = std::filesystem::temp_directory_path() / ("talk_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "set/talk/demo");
        std::ofstream(folder / "set/talk/demo/bench_broken.set") << "{talk {Priority 2} {Condition {broken \"engine\"}}}";
        std::ofstream(folder / "set/talk/demo/bench_in_action.set") << "{talk {Priority 1} {Condition {in_action}}}";
        IO::MountFolder(folder.string(), "resource/");
        Actor::LoadTalkSituations();
        eActor* rifleman = eActor::Cast(Scene::FindEntityById(0x8000));
        if (!rifleman)
            return;
        const Vector3 at = rifleman->GetPosition();
        for (int i = 0; i < kTalkers; ++i) {
            eEntitySpawn spawn(rifleman->GetDefinitionName());
            spawn.SetPosition2(at.x - 500.0f + 40.0f * float(i % 25), at.y + 200.0f + 40.0f * float(i / 25));
            eActor* soldier = eActor::Cast(spawn.SpawnHuman());
            if (!soldier)
                continue;
            auto* talk = dynamic_cast<Actor::eTalkExtender*>(soldier->FindExtender(eTag("talk")));
            if (!talk)
                continue;
            units.push_back(eRefPtr<eActor>(soldier));
            scanners.push_back(&talk->Scanner());
        }
        // Past every deadline and quiet period the spawns and the reload set.
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 1'000'000);
        list = Actor::FindTalkSituations(eTag("demo"));
    }
    ~eTalkers()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The conditions as the scanner's plain form: every situation's tree on every unit.
    uint64_t PlainLoop() const
    {
        uint64_t ready = 0;
        for (const eRefPtr<eActor>& unit : units)
            for (size_t i = 0; i < list->size(); ++i)
                ready += uint64_t((*list)[i]->condition->Evaluate(*unit.Get())) << i;
        return ready;
    }

    std::filesystem::path folder;
    std::vector<eRefPtr<eActor>> units;
    std::vector<Actor::eTalkScanner*> scanners;
    const Actor::eSituationList* list = nullptr;
};

eTalkers& Talkers()
{
    static eTalkers talkers;
    return talkers;
}

void BM_TalkQuant(benchmark::State& state)
{
    eTalkers& talkers = Talkers();
    if (talkers.scanners.size() != size_t(kTalkers) || !talkers.list || talkers.list->size() != 4) {
        std::fprintf(stderr, "talkers %zu, situations %zu\n", talkers.scanners.size(),
                     talkers.list ? talkers.list->size() : size_t(0));
        state.SkipWithError("no 500 talkers with four situations");
        return;
    }
    // Once through: no situation is refused, none is ready, so nobody speaks
    // and every quant tests every condition.
    for (Actor::eTalkScanner* scanner : talkers.scanners)
        scanner->Update();
    for (Actor::eTalkScanner* scanner : talkers.scanners)
        if (scanner->ReadyMask() != 0 || !scanner->IsInitialised()) {
            state.SkipWithError("a talker has a situation ready");
            return;
        }
    uint64_t sink = 0;
    Bench::TimeInTurn(
        state, 2, 8,
        [&] {
            for (Actor::eTalkScanner* scanner : talkers.scanners) {
                scanner->Update();
                sink += scanner->ReadyMask();
            }
        },
        [&] { sink += talkers.PlainLoop(); });
    benchmark::DoNotOptimize(sink);
    state.counters["talkers"] = double(talkers.scanners.size());
}
BENCHMARK(BM_TalkQuant)->Iterations(200);

// ---- name allocation

std::string Lines(const char* stem)
{
    std::string text;
    for (int i = 0; i < kSide; ++i)
        text += (i ? "\\n" : "") + std::string(stem) + std::to_string(i);
    return text;
}

void LoadTexts()
{
    static const std::string file = "{tags {\"bench\" {\"first\" \"" + Lines("F") + "\"} {\"last\" \"" + Lines("L") +
                                    "\"}}}";
    eSDLReader::SetFileSource([](const std::string& path, std::string& text) {
        if (path != "/interface/text/names.lng")
            return false;
        text = file;
        return true;
    });
    Lang::Reset();
    Lang::LoadFile("/interface/text/names.lng");
}

void BM_NameAllocation(benchmark::State& state)
{
    LoadTexts();
    Human::eNameGenerator names;
    const eTag nation("bench");
    for (auto _ : state) {
        // A new scene's lists: read from the texts again, outside the timing.
        state.PauseTiming();
        names.Load();
        state.ResumeTiming();
        for (int i = 0; i < kNames; ++i)
            benchmark::DoNotOptimize(names.Allocate(nation));
    }
    state.SetItemsProcessed(state.iterations() * kNames);
    eSDLReader::ResetFileSource();
    Lang::Reset();
}
BENCHMARK(BM_NameAllocation);

void BM_BitsetOfUsedPairs(benchmark::State& state)
{
    auto used = std::make_unique<std::bitset<kSide * kSide>>();
    for (auto _ : state) {
        used->reset();
        uint32_t seed = 0x12345678u;
        for (int n = 0; n < kNames; ++n) {
            XRnd local;
            local.SetSeed(seed);
            const int f0 = int(local.Step() % kSide), l0 = int(local.Step() % kSide);
            seed = local.Seed();
            bool found = false;
            for (int c = 0; c < kSide && !found; ++c)
                for (int i = 0; i < kSide; ++i) {
                    const int pair = ((c + f0) % kSide) * kSide + (i + l0) % kSide;
                    if (!used->test(size_t(pair))) {
                        used->set(size_t(pair));
                        found = true;
                        benchmark::DoNotOptimize(pair);
                        break;
                    }
                }
        }
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_BitsetOfUsedPairs);

} // namespace

int main(int argc, char** argv)
{
    const int result =
        Bench::RunWithRatios(argc, argv, {{"name_allocation_vs_bitset", "BM_NameAllocation", "BM_BitsetOfUsedPairs"}},
                             {{"talk_quant_500_vs_plain_loop", "BM_TalkQuant", "reference_over_ours"}});
    std::fflush(stdout);
    eSDLReader::ResetFileSource();
    Lang::Reset();
    if (g_talkersMade)
        Talkers().units.clear();
    g_demo.Release();
    return result;
}
