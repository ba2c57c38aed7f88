// Orders' hot paths against their bounds.
//
// The quant: 500 brains, three orders on each stack; each quant every brain
// executes its stack (the front order's Process continues it) and writes
// its state into the checksum (flags, timed count, the stack's count, the
// front order's name, flags and report). The bound is a plain loop over an
// array of the same fields doing the same updates and writing the same
// bytes. What the difference costs: a virtual call per stack level and the
// order's own (brain, stack, single order, Process), the stack's frame that
// keeps a freed brain from being touched, and the deque's indirection.
//
// The copy: an animation order cloned through its text (made by name,
// saved by the text writer into a memory stream, read back by the text
// reader) against writing the same bytes into a memory stream and reading
// them back. What the difference costs: formatting and parsing the text
// (the string in quotes, the exact float, the integer), the reader's and
// writer's set-up, and the new order's allocation.
#include "bench/BenchOrder.h"
#include "bench/RatioReporter.h"

#include "ai/orders/eAnimationOrders.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "units/eActorParts.h"
#include "units/eOrderComplex.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBrains = 500;
constexpr int kOrders = 3;

using Bench::eBenchOrder;

void Put(eSyncer& syncer, uint32_t word)
{
    uint8_t* at = syncer.Reserve(4);
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(word >> (8 * i));
}

// The same fields, plain.
struct ePlainOrder
{
    uint32_t flags = 0;
    int32_t report = 0;
    int32_t quants = 0;
};
struct ePlainBrain
{
    uint32_t flags = Actor::eBrain::FlagRunOrders;
    uint32_t timed = 0;
    uint32_t count = kOrders;
    ePlainOrder orders[kOrders];
};

void BM_BrainQuantVsPlainLoop(benchmark::State& state)
{
    std::vector<std::unique_ptr<Actor::eBrain>> brains;
    for (int i = 0; i < kBrains; ++i) {
        brains.emplace_back(new Actor::eBrain());
        for (int j = 0; j < kOrders; ++j)
            brains.back()->QueueOrder(new eBenchOrder(), {1, 0});
    }
    std::vector<ePlainBrain> plain(kBrains);
    static const char kName[] = "eBenchOrder";
    uint32_t sink = 0;
    Bench::TimeInTurn(
        state, 2, 8,
        [&] {
            eSyncer syncer;
            for (const std::unique_ptr<Actor::eBrain>& brain : brains) {
                brain->Quant();
                brain->WriteSyncState(syncer);
            }
            sink += syncer.GetCrc();
        },
        [&] {
            eSyncer syncer;
            for (ePlainBrain& brain : plain) {
                ePlainOrder& front = brain.orders[0];
                if (!(front.flags & eOrder::FlagDone)) {
                    ++front.quants;
                    front.flags |= eOrder::FlagStarted;
                    front.report = 0;
                }
                Put(syncer, brain.flags);
                Put(syncer, brain.timed);
                Put(syncer, brain.count);
                Put(syncer, uint32_t(sizeof kName));
                syncer.Add(kName, sizeof kName);
                Put(syncer, front.flags);
                Put(syncer, uint32_t(front.report));
            }
            sink += syncer.GetCrc();
        });
    benchmark::DoNotOptimize(sink);
}

void BM_CloneVsMemoryStream(benchmark::State& state)
{
    std::unique_ptr<eOrder> order(Order::ePlayAnimation::Create("crew_reload_left", 0.75f, 258));
    std::string text;
    {
        IO::eMemoryStream stream(256);
        eSDLWriter writer(stream);
        order->Save(writer);
        writer.Close();
        text.assign(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    std::vector<char> back(text.size());
    size_t sink = 0;
    Bench::TimeInTurn(
        state, 8, 64,
        [&] {
            std::unique_ptr<eOrder> copy(order->Clone());
            sink += size_t(static_cast<const Order::ePlayAnimation&>(*copy).GetFlags());
        },
        [&] {
            IO::eMemoryStream stream(256);
            stream.Write(text.data(), text.size());
            stream.Seek(0, 0);
            stream.Read(back.data(), back.size());
            sink += size_t(back[0]);
        });
    benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_BrainQuantVsPlainLoop)->Iterations(200);
BENCHMARK(BM_CloneVsMemoryStream)->Iterations(2000);

} // namespace

int main(int argc, char** argv)
{
    Order::RegisterAnimationOrders();
    eComplexOrder::RegisterClass();
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"orders_quant_500x3_vs_plain_loop", "BM_BrainQuantVsPlainLoop", "reference_over_ours"},
         {"order_clone_vs_memory_stream", "BM_CloneVsMemoryStream", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
