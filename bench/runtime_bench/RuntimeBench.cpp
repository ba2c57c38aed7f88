// Hot paths of the runtime core against outside references: name interning
// against a plain string set (names already held, and new ones), CRC-32
// against zlib, event delivery to many subscribers, and the timer ticker over
// many armed timers; the game's whole start-up table with its releases
// against a plain loop appending as many records to vectors and freeing them
// (the bound). The ratios (the reference's time over ours) come last.
#include "app/velmorand/eStartupTable.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eConsoleVar.h"
#include "core/eCRC32.h"
#include "core/eClockTicks.h"
#include "core/eEventDispatcher.h"
#include "core/eEventable.h"
#include "core/eTag.h"
#include "core/eTimerQueue.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Gives count distinct names, the same ones on every call, so the tag and set benchmarks work on
// equal input. Even i gives "STATE_", odd i "Bone_": 0 gives "STATE_0", 1 "Bone_7919", and 13
// wraps (102947 % 100003) to "Bone_2944". The multiplier shares no factor with the modulus, so
// numbers cannot repeat while count stays within 100,003.
std::vector<std::string> Names(int count)
{
    // Mixed case as in data files: the tag table folds, the reference set does not need to.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back((i % 2 ? "Bone_" : "STATE_") + std::to_string(i * 7919 % 100003));
    return names;
}

void BM_TagIntern(benchmark::State& state)
{
    const std::vector<std::string> names = Names(int(state.range(0)));
    std::vector<eTag> keep(names.begin(), names.end()); // entries exist: lookups, not inserts
    for (auto _ : state) {
        // The tag is made and destroyed in each turn, so both costs are in the measured time.
        for (const std::string& name : names) {
            eTag tag(name);
            benchmark::DoNotOptimize(tag.GetEntry());
        }
    }
    // Counted per name, so the rates for 100 and 2,000 names can be compared directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_TagIntern)->Arg(100)->Arg(2000);

void BM_UnorderedSetIntern(benchmark::State& state)
{
    const std::vector<std::string> names = Names(int(state.range(0)));
    std::unordered_set<std::string> set(names.begin(), names.end());
    for (auto _ : state) {
        for (const std::string& name : names) {
            // For a name already held, insert adds nothing and returns the existing element, which
            // makes it a lookup with the same call the new-name benchmarks use.
            auto it = set.insert(name).first;
            benchmark::DoNotOptimize(&*it);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_UnorderedSetIntern)->Arg(100)->Arg(2000);

// Both lookups of held names in the same iterations, for the ratio lines.
void BM_InternVersusSet(benchmark::State& state)
{
    const std::vector<std::string> names = Names(int(state.range(0)));
    std::vector<eTag> keep(names.begin(), names.end());
    std::unordered_set<std::string> set(names.begin(), names.end());
    // Fewer names get more rounds: 100 names give 20 and 2,000 give 1, so both handle 2,000 names.
    // Beyond 2,000 the division yields 0, which max lifts to 1. The list must not be empty, as its
    // size is the divisor.
    const int rounds = std::max(1, 2000 / int(names.size()));
    Bench::TimeInterleaved(
        state, rounds,
        [&] {
            for (const std::string& name : names) {
                eTag tag(name);
                benchmark::DoNotOptimize(tag.GetEntry());
            }
        },
        [&] {
            for (const std::string& name : names) {
                auto it = set.insert(name).first;
                benchmark::DoNotOptimize(&*it);
            }
        });
}
BENCHMARK(BM_InternVersusSet)->Arg(100)->Arg(2000);

// New names: each batch interns names never seen, into a table already
// holding 2,000; the batch's entries are purged between batches, untimed.
std::vector<std::string> FreshNames(int count, int batch)
{
    std::vector<std::string> names;
    // The batch number keeps batches apart, and the underscore after it keeps "1_11" from reading
    // like "11_1". Batch 3 starts with "FRESH_STATE_3_0" and "Fresh_Bone_3_1". The prefixes differ
    // from those of Names, so no fresh name meets one already held.
    for (int i = 0; i < count; ++i)
        names.push_back((i % 2 ? "Fresh_Bone_" : "FRESH_STATE_") + std::to_string(batch) + "_" + std::to_string(i));
    return names;
}

void BM_TagInternNew(benchmark::State& state)
{
    const std::vector<std::string> existing = Names(2000);
    std::vector<eTag> keep(existing.begin(), existing.end());
    int batch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The last batch's tags died in their loop turns, so nothing here holds them any more,
        // while keep still holds the 2,000 existing ones.
        eTag::PurgeUnused();
        const std::vector<std::string> names = FreshNames(int(state.range(0)), batch++);
        state.ResumeTiming();
        for (const std::string& name : names) {
            eTag tag(name);
            benchmark::DoNotOptimize(tag.GetEntry());
        }
    }
    // The loop purges before a batch, not after it, so the last batch is still to be dropped here.
    // The library may call this function again, and batch then restarts at 0 with the same texts.
    eTag::PurgeUnused();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TagInternNew)->Arg(1000);

void BM_UnorderedSetInsertNew(benchmark::State& state)
{
    const std::vector<std::string> existing = Names(2000);
    std::unordered_set<std::string> set(existing.begin(), existing.end());
    // The set has no purge, so the last batch's texts are kept to erase them by name. They must be
    // erased before the next batch overwrites them, or the set would grow with each iteration. On
    // the first pass the list is empty.
    std::vector<std::string> previous;
    int batch = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const std::string& name : previous)
            set.erase(name);
        previous = FreshNames(int(state.range(0)), batch++);
        state.ResumeTiming();
        for (const std::string& name : previous) {
            auto it = set.insert(name).first;
            benchmark::DoNotOptimize(&*it);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UnorderedSetInsertNew)->Arg(1000);

// Both inserts of new names in the same iterations, each batch timed apart
// and its preparation (purge, erase, making the texts) left out.
void BM_InternNewVersusSet(benchmark::State& state)
{
    const std::vector<std::string> existing = Names(2000);
    std::vector<eTag> keep(existing.begin(), existing.end());
    std::unordered_set<std::string> set(existing.begin(), existing.end());
    using Clock = std::chrono::steady_clock;
    double tags = 0, sets = 0;
    int batch = 0;
    for (auto _ : state) {
        // Drops the tags of the previous pass; the set's copies were already erased at the end of
        // that pass.
        eTag::PurgeUnused();
        const std::vector<std::string> names = FreshNames(int(state.range(0)), batch++);
        auto t0 = Clock::now();
        for (const std::string& name : names) {
            eTag tag(name);
            benchmark::DoNotOptimize(tag.GetEntry());
        }
        // The clock is read before the sum is updated, then read afresh for the set, so neither
        // side pays for the other. The library's own time for this benchmark still includes the
        // purge and the erasing; the counter does not.
        tags += std::chrono::duration<double>(Clock::now() - t0).count();
        t0 = Clock::now();
        for (const std::string& name : names) {
            auto it = set.insert(name).first;
            benchmark::DoNotOptimize(&*it);
        }
        sets += std::chrono::duration<double>(Clock::now() - t0).count();
        for (const std::string& name : names)
            set.erase(name);
    }
    eTag::PurgeUnused();
    // Above 1 means the tags were faster: 3 ms for the set against 2 ms for the tags gives 1.5.
    // With no time measured it reports 0 rather than dividing by zero. main looks the counter up
    // by this name.
    state.counters["reference_over_ours"] = tags > 0 ? sets / tags : 0;
}
BENCHMARK(BM_InternNewVersusSet)->Arg(1000);

void BM_TagCompare(benchmark::State& state)
{
    // Both tags are made outside the loop, so only the comparison is timed. The spellings differ
    // in case alone, which the tag table folds.
    const eTag a("tank"), b("TANK");
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_TagCompare);

std::vector<unsigned char> Bytes(size_t n)
{
    std::vector<unsigned char> bytes(n);
    // A fixed seed gives both CRC benchmarks identical bytes. The unsigned product wraps at 32
    // bits by design, and each byte is the top eight bits of the new state; the first is 211.
    uint32_t x = 12345;
    for (unsigned char& b : bytes)
        b = (unsigned char)((x = x * 1103515245u + 12345u) >> 24);
    return bytes;
}

void BM_CRC32(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = Bytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32::Update(bytes.data(), bytes.size(), CRC32::Start));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// 64 << 10 is 65536, and the library puts the argument in the benchmark's name, hence
// "BM_CRC32/65536" in main's ratio list.
BENCHMARK(BM_CRC32)->Arg(64)->Arg(64 << 10);

void BM_ZlibCRC32(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = Bytes(size_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, bytes.data(), uInt(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ZlibCRC32)->Arg(64)->Arg(64 << 10);

// Serves as subscriber in the event benchmark and as timer owner in the ticker benchmark.
struct Counter : eEventable
{
    void OnEvent(eEventMessage& message) override { sum += message.b; }
    void OnTimer(int id) override
    {
        ++fired;
        SetTimer(id, 10); // keep the population armed
    }
    int64_t sum = 0;
    // Read by BM_TimerTick after its loop, so the owners must live until it has been summed.
    int64_t fired = 0;
};

void BM_EventDispatch(benchmark::State& state)
{
    // The dispatcher is shared by the whole process, so it is emptied first and the message
    // reaches only the receivers made below.
    eEventDispatcher::Instance().Reset();
    std::vector<std::unique_ptr<Counter>> receivers;
    for (int i = 0; i < state.range(0); ++i) {
        receivers.push_back(std::make_unique<Counter>());
        // Must be the id the message below carries, or Send would not reach these receivers.
        receivers.back()->Subscribe(1023);
    }
    eEventMessage message(1023, 0, 1);
    for (auto _ : state)
        message.Send();
    // One Send counts as one item for each receiver, so the rate is in deliveries.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    receivers.clear();
    eEventDispatcher::Instance().Reset();
}
BENCHMARK(BM_EventDispatch)->Arg(10000);

void BM_TimerTick(benchmark::State& state)
{
    // A fake clock that moves one 10 ms step per run: every timer fires in
    // its step and re-arms, the worst case of a full queue.
    static int64_t now = 0;
    // A lambda without captures can use now only because it is static. The value also carries over
    // when the library calls this function again, so the fake time never runs backwards.
    SetClockSource([] { return now; });
    eTimerQueue& queue = eTimerQueue::Instance();
    queue.Reset();
    std::vector<std::unique_ptr<Counter>> owners;
    for (int i = 0; i < state.range(0); ++i) {
        owners.push_back(std::make_unique<Counter>());
        // The first delays are spread evenly from 10 to 100 ms: owner 0 gets 10, owner 9 gets 100,
        // owner 10 gets 10 again. After its first firing a timer asks for 10 ms each time.
        owners.back()->SetTimer(1, 10 + i % 10 * 10);
    }
    int64_t fired = 0;
    for (auto _ : state) {
        // Moved before the tick, so the clock source and the time handed to Tick agree while
        // handlers re-arm.
        now += 10;
        queue.Tick(now, 10);
    }
    for (const auto& owner : owners)
        fired += owner->fired;
    state.counters["fired"] = double(fired);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    owners.clear();
    queue.Reset();
    ResetClock();
}
BENCHMARK(BM_TimerTick)->Arg(10000);

// The records one start-up leaves: variables, commands and the table's own entries.
size_t StartupRecords()
{
    // The counts must be taken between registration and release, while the entries exist. The
    // release then lets the timed passes register from the start again.
    Velmorand::RunStartupRegistrations();
    size_t records = Velmorand::StartupEntryCount() + ActiveTemplate::Commands().size();
    for (Core::eConsoleVar* variable = Core::eConsoleVar::Head(); variable; variable = variable->Next())
        ++records;
    Velmorand::RunStartupReleases();
    return records;
}

struct eRecord
{
    const char* name;
    void* object;
    int kind;
};

void BM_StartupVersusBound(benchmark::State& state)
{
    const size_t records = StartupRecords();
    static const char* const kName = "record";
    Bench::TimeInterleaved(
        state, 1,
        [] {
            // Registration and release form one pass, so each round begins with the table
            // released, as the first did.
            Velmorand::RunStartupRegistrations();
            Velmorand::RunStartupReleases();
        },
        [&] {
            // Made inside the timed function, so growing the vectors and freeing them both count,
            // as the releases do on the other side. Records alternate: of five, 0, 2 and 4 go to
            // objects, 1 and 3 to names.
            std::vector<eRecord> names, objects;
            for (size_t i = 0; i < records; ++i) {
                (i % 2 ? names : objects).push_back({kName, &names, int(i)});
                benchmark::DoNotOptimize(names.data());
            }
            // Makes the compiler treat the written records as observed, so the appends cannot be
            // dropped as dead stores.
            benchmark::ClobberMemory();
        });
    state.counters["records"] = double(records);
}
BENCHMARK(BM_StartupVersusBound)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The start-up's guard and files go to a user folder of this run, never the real one.
    const std::filesystem::path user =
        std::filesystem::temp_directory_path() / ("runtime_bench-" + std::to_string(getpid()));
    // The folder and the variable must be in place before the benchmarks run, since the start-up
    // runs inside them. The process id in the name keeps simultaneous runs apart.
    std::filesystem::create_directories(user);
    setenv("XDG_DOCUMENTS_DIR", user.c_str(), 1);
    const int result = Bench::RunWithRatios(argc, argv,
                                {{"crc32_64_vs_zlib", "BM_CRC32/64", "BM_ZlibCRC32/64"},
                                 {"crc32_64k_vs_zlib", "BM_CRC32/65536", "BM_ZlibCRC32/65536"}},
                                {{"tag_intern_held_100_vs_unordered_set", "BM_InternVersusSet/100", "reference_over_ours"},
                                 {"tag_intern_held_2000_vs_unordered_set", "BM_InternVersusSet/2000", "reference_over_ours"},
                                 {"tag_intern_new_vs_unordered_set", "BM_InternNewVersusSet/1000", "reference_over_ours"},
                                 {"startup_table_vs_appending_records", "BM_StartupVersusBound",
                                  "reference_over_ours"},
                                 {"registry_lookups_vs_unordered_map", "BM_RegistryLookupsVersusMaps",
                                  "reference_over_ours"}});
    // With an error code remove_all reports a failure instead of throwing, so a folder that cannot
    // be removed does not change the run's exit result.
    std::error_code ignored;
    std::filesystem::remove_all(user, ignored);
    return result;
}
