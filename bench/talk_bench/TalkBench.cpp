// The name generator's allocation against the least work the same walk
// needs: a bitset of used pairs, offsets from the same generator steps.
#include "ai/humans/eHumanNames.h"
#include "bench/RatioReporter.h"
#include "core/XRnd.h"
#include "data/eSDLReader.h"
#include "data/eText.h"

#include <benchmark/benchmark.h>

#include <bitset>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kSide = 100;
constexpr int kNames = 5000;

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
    const int result = Bench::RunWithRatios(
        argc, argv, {{"name_allocation_vs_bitset", "BM_NameAllocation", "BM_BitsetOfUsedPairs"}});
    std::fflush(stdout);
    eSDLReader::ResetFileSource();
    Lang::Reset();
    return result;
}
