// The console report of a benchmark program that also keeps each run's CPU
// time per iteration by its full name, so that main can print the program's
// "ratio <name> <value>" lines last from the times of the same run.
//
// RunWithRatios is the usual main: it runs what the command line selects,
// then prints one line per pair (ours, the outside reference) as the
// reference's time over ours, so faster than the reference is above 1, and
// one line per counter that already holds such a figure. Repeated runs
// (--benchmark_repetitions) give the median. Pairs filtered out print nothing.
#pragma once

#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

namespace Bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, as the library's own default reporter does.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
                continue;
            seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
            // The medians are kept by function and arguments only, without
            // the suffixes of per-benchmark settings such as a minimum time.
            const std::string name = run.run_name.function_name +
                                     (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args);
            m_samples[name].push_back(run.GetAdjustedCPUTime());
            for (const auto& [key, counter] : run.counters)
                m_counters[name + "\n" + key].push_back(counter.value);
        }
    }

    // The median of a benchmark's runs, 0 when it did not run.
    double MedianSeconds(const std::string& name) const { return Median(m_samples, name); }
    double MedianCounter(const std::string& name, const std::string& counter) const
    {
        return Median(m_counters, name + "\n" + counter);
    }

    // Seconds per iteration by benchmark name ("BM_X" or "BM_X/arg"), of its last run.
    std::map<std::string, double> seconds;

private:
    static double Median(const std::map<std::string, std::vector<double>>& all, const std::string& key)
    {
        const auto found = all.find(key);
        if (found == all.end() || found->second.empty())
            return 0;
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::map<std::string, std::vector<double>> m_samples;
    std::map<std::string, std::vector<double>> m_counters;
};

// A ratio line from two benchmarks of the program: the reference's time over ours.
struct RatioPair
{
    std::string name;
    std::string ours; // function and arguments, e.g. "BM_TagIntern/100"
    std::string reference;
};

// A ratio line a benchmark reports as one of its counters.
struct RatioCounter
{
    std::string name;
    std::string benchmark;
    std::string counter;
};

// Both sides in each iteration, each run batch times in a row and timed
// apart, so that a change of the machine's load hits both alike. Sets the
// counter "reference_over_ours".
template <class Ours, class Reference>
void TimeInterleaved(benchmark::State& state, int batch, Ours&& ours, Reference&& reference)
{
    using Clock = std::chrono::steady_clock;
    double oursSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i)
            ours();
        const auto t1 = Clock::now();
        for (int i = 0; i < batch; ++i)
            reference();
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["reference_over_ours"] = oursSeconds > 0 ? referenceSeconds / oursSeconds : 0;
}

// Both sides in turn, one round per iteration (InTurn.h): each side runs
// warm calls untimed, then batch calls timed on the thread's processor
// clock. Sets the counter "reference_over_ours" to the median of the
// rounds' own ratios, so that a round that a neighbour or a change of clock
// speed hit on one side only does not move the figure, and "ours_us" and
// "reference_us" to each side's median microseconds per call. With warm 0
// and batch 1 each call finds the caches as the other side left them; with
// warm calls each finds them as its own last call left them.
template <class Ours, class Reference>
void TimeInTurn(benchmark::State& state, int warm, int batch, Ours&& ours, Reference&& reference)
{
    InTurn<std::remove_reference_t<Ours>, std::remove_reference_t<Reference>> rounds(warm, batch, ours, reference);
    for (auto _ : state)
        rounds.Round();
    state.counters["reference_over_ours"] = rounds.MedianRatio();
    state.counters["ours_us"] = 1e6 * rounds.OursSeconds();
    state.counters["reference_us"] = 1e6 * rounds.ReferenceSeconds();
}

inline int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs,
                         const std::vector<RatioCounter>& counters = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    for (const RatioPair& pair : pairs) {
        const double ours = reporter.MedianSeconds(pair.ours);
        const double reference = reporter.MedianSeconds(pair.reference);
        if (ours > 0 && reference > 0)
            std::printf("ratio %s %.3f\n", pair.name.c_str(), reference / ours);
    }
    for (const RatioCounter& counter : counters) {
        const double value = reporter.MedianCounter(counter.benchmark, counter.counter);
        if (value > 0)
            std::printf("ratio %s %.3f\n", counter.name.c_str(), value);
    }
    return 0;
}

} // namespace Bench
