// The console report of a benchmark program that also keeps each run's CPU
// time per iteration by its full name, so that main can print the program's
// "ratio <name> <value>" lines last from the times of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace Bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }

    // Seconds per iteration by benchmark name ("BM_X" or "BM_X/arg").
    std::map<std::string, double> seconds;
};

} // namespace Bench
