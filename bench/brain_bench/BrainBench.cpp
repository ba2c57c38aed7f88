// Brains' hot paths against their bounds.
//
// The step: 1,000 brains, each with a three-level chain of states (root,
// child, grandchild) and one running brain order; each round every brain
// runs its update (perception bits, the weapon-range deadline, the state
// pass visiting the chain root first) and its quant (the brain order, the
// delayed queue, the own stack). The bound is a plain loop over an array of
// the same fields doing the same tests and calls. What the difference
// costs: the virtual calls (update, each state's check, the order's
// Execute and Process), collecting the chain into the scratch list, the
// guard frame that keeps a freed brain from being touched, and the
// order's own flag handling.
//
// The checksum: the same brains write their state at sync level 2 (state
// word, control, hold flag, fire mode, the state and current state names,
// the brain order's state) against zlib's crc32 over the very bytes.
#include "bench/BenchOrder.h"
#include "bench/RatioReporter.h"

#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/eOrderSingle.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBrains = 1000;

using Bench::eBenchOrder;

class eBenchState : public Actor::eBrainState
{
public:
    explicit eBenchState(const char* kind) { name = kind; }
    void CheckTransitions() override { ++checks; }
    int32_t checks = 0;
};

std::vector<std::unique_ptr<Actor::eBrain>> MakeBrains()
{
    std::vector<std::unique_ptr<Actor::eBrain>> brains;
    for (int i = 0; i < kBrains; ++i) {
        auto* brain = new Actor::eBrain();
        brain->stateName = "soldier";
        auto* root = new eBenchState("soldier");
        brain->SetRootState(root);
        auto* child = new eBenchState("idle");
        root->ActivateChild(root->AddChild(child));
        child->ActivateChild(child->AddChild(new eBenchState("wait")));
        brain->SetOrder(new eBenchOrder());
        brains.emplace_back(brain);
    }
    return brains;
}

// The same fields, plain.
struct ePlainBrain
{
    uint32_t flags = Actor::eBrain::kDefaultState;
    int32_t rangeDeadline = 0;
    float range = 0.0f;
    int32_t checks[3] = {0, 0, 0};
    int32_t orderQuants = 0;
    uint32_t orderFlags = 0;
};

void BM_BrainStepVsPlainLoop(benchmark::State& state)
{
    std::vector<std::unique_ptr<Actor::eBrain>> brains = MakeBrains();
    std::vector<ePlainBrain> plain(kBrains);
    int32_t sink = 0;
    Bench::TimeInTurn(
        state, 2, 8,
        [&] {
            for (const std::unique_ptr<Actor::eBrain>& brain : brains) {
                brain->RunUpdate();
                brain->Quant();
            }
            sink += int32_t(brains.front()->flags);
        },
        [&] {
            const int32_t now = ::GetGameTime();
            for (ePlainBrain& brain : plain) {
                brain.flags &= ~0x1E000u;
                if (now >= brain.rangeDeadline) {
                    brain.rangeDeadline += 1000;
                    brain.range = 1e38f;
                }
                if (!(brain.flags & 0x3F) && !(brain.flags & (1u << 20))) {
                    brain.flags &= ~((1u << 21) | (1u << 22));
                    for (int32_t& check : brain.checks)
                        ++check;
                }
                brain.flags |= 1u << 24;
                ++brain.orderQuants;
                brain.orderFlags |= eOrder::FlagStarted;
                brain.flags &= ~(1u << 24);
            }
            sink += int32_t(plain.front().flags);
        });
    benchmark::DoNotOptimize(sink);
}

struct eSyncBytes
{
    std::vector<std::unique_ptr<Actor::eBrain>> brains = MakeBrains();
    std::vector<uint8_t> bytes;
    eSyncBytes()
    {
        Entity::mp_syncLevel.value = 2;
        for (const std::unique_ptr<Actor::eBrain>& brain : brains)
            Append(*brain);
        eSyncer check;
        for (const std::unique_ptr<Actor::eBrain>& brain : brains)
            brain->WriteSyncState(check);
        if (check.GetCrc() != ~uint32_t(crc32(0, bytes.data(), uInt(bytes.size())))) {
            std::fprintf(stderr, "the brains' stream is not the bytes the reference checks\n");
            std::exit(1);
        }
    }
    void Word(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Text(const std::string& s)
    {
        Word(uint32_t(s.size() + 1));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    void Append(const Actor::eBrain& brain)
    {
        Word(brain.flags);
        Word(uint32_t(brain.ControlSetting()));
        bytes.push_back(brain.IsHoldPosition() ? 1 : 0);
        Word(uint32_t(brain.FireMode()));
        Text(brain.stateName);
        Text(brain.GetCurrentState()->name);
        // The single order's state: its name, flags and report.
        const eOrder& order = *brain.GetBrainOrder();
        Text(order.GetName());
        Word(order.GetFlags());
        Word(uint32_t(static_cast<const eSingleOrder&>(order).GetReport()));
    }
};

void BM_BrainSyncStateVsZlibCrc32(benchmark::State& state)
{
    static auto* world = new eSyncBytes();
    uint32_t sink = 0;
    Bench::TimeInTurn(
        state, 2, 16,
        [&] {
            eSyncer syncer;
            for (const std::unique_ptr<Actor::eBrain>& brain : world->brains)
                brain->WriteSyncState(syncer);
            sink += syncer.GetCrc();
        },
        [&] { sink += uint32_t(crc32(0, world->bytes.data(), uInt(world->bytes.size()))); });
    benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_BrainStepVsPlainLoop)->Iterations(200);
BENCHMARK(BM_BrainSyncStateVsZlibCrc32)->Iterations(400);

} // namespace

int main(int argc, char** argv)
{
    eComplexOrder::RegisterClass();
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"brain_step_1000x3_vs_plain_loop", "BM_BrainStepVsPlainLoop", "reference_over_ours"},
         {"brain_sync_level2_vs_zlib_crc32", "BM_BrainSyncStateVsZlibCrc32", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
