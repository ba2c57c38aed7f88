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
#include "bench/RatioReporter.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanDyingQueues.h"
#include "core/XRnd.h"

#include <cstdint>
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

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {{"human_dying_choice", "BM_QueueChoice", "BM_PlainScan"}});
}
