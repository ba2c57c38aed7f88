// The ratio lines every benchmark program prints last.
//
// A program names pairs of its benchmarks (ours, the outside reference) and
// counters that already hold a figure; after the usual table it prints one
// line per pair, "ratio <name> <value>", where the value is the reference's
// CPU time per iteration over ours: faster than the reference is above 1.
// With --benchmark_repetitions the median of the repetitions is taken. Pairs
// filtered out of the run print nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace BenchRatio {

struct Pair
{
    std::string name;
    std::string ours;      // benchmark name as reported, e.g. "BM_TagIntern/100"
    std::string reference;
};

// A figure a benchmark reports as a counter (already reference over ours).
struct Counter
{
    std::string name;
    std::string benchmark;
    std::string counter;
};

class Reporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, as the library's own default reporter does.
    Reporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            const std::string name = run.run_name.str();
            m_seconds[name].push_back(run.GetAdjustedCPUTime());
            for (const auto& [key, counter] : run.counters)
                m_counters[name + "\n" + key].push_back(counter.value);
        }
    }

    static double Median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    double Seconds(const std::string& name) const
    {
        const auto found = m_seconds.find(name);
        return found == m_seconds.end() ? 0 : Median(found->second);
    }

    double CounterValue(const std::string& name, const std::string& counter) const
    {
        const auto found = m_counters.find(name + "\n" + counter);
        return found == m_counters.end() ? 0 : Median(found->second);
    }

private:
    std::map<std::string, std::vector<double>> m_seconds;
    std::map<std::string, std::vector<double>> m_counters;
};

// Runs the benchmarks the command line selects, then prints the ratio lines.
inline int Run(int argc, char** argv, const std::vector<Pair>& pairs, const std::vector<Counter>& counters = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    for (const Pair& pair : pairs) {
        const double ours = reporter.Seconds(pair.ours);
        const double reference = reporter.Seconds(pair.reference);
        if (ours > 0 && reference > 0)
            std::printf("ratio %s %.3f\n", pair.name.c_str(), reference / ours);
    }
    for (const Counter& counter : counters) {
        const double value = reporter.CounterValue(counter.benchmark, counter.counter);
        if (value > 0)
            std::printf("ratio %s %.3f\n", counter.name.c_str(), value);
    }
    return 0;
}

} // namespace BenchRatio
