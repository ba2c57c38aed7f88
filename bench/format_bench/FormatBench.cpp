// The message formatter against snprintf filling the same texts; the ratios
// (snprintf's time over the formatter's) are printed last.
#include "core/eFormat.h"
#include "core/eTextHelpers.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {
// Times one whole formatting per iteration, from parsing the pattern to an owned std::string. The
// text and arguments are repeated in SnprintfPrintf and in both lambdas of
// FormatPrintfVersusSnprintf, so a change to one must be made in all, or the times stop being
// comparable.
void FormatPrintf(benchmark::State& state)
{
    for (auto _ : state) {
        // Gives "Unit rifleman at 120, -45 has 87.50 hp"; 87.50 already fills the width of 5, so
        // no padding is added.
        const std::string text = Core::format("Unit %s at %d, %d has %5.2f hp") % "rifleman" % 120 % -45 % 87.5f;
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(FormatPrintf);

void SnprintfPrintf(benchmark::State& state)
{
    char buffer[256];
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "Unit %s at %d, %d has %5.2f hp", "rifleman", 120, -45, 87.5);
        // Copied into a std::string so that this side also pays for an owned result, as the
        // formatter's does.
        const std::string text = buffer;
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(SnprintfPrintf);

void FormatPositional(benchmark::State& state)
{
    for (auto _ : state) {
        // The pattern uses %1% twice but "speed" is fed once; snprintf's plain %s has to be given
        // it twice.
        const std::string text = Core::format("Property \"%1%\" of %2% is obsolete (%1%)") % "speed" % 17;
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(FormatPositional);

void SnprintfPositionalEquivalent(benchmark::State& state)
{
    char buffer[256];
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "Property \"%s\" of %d is obsolete (%s)", "speed", 17, "speed");
        const std::string text = buffer;
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(SnprintfPositionalEquivalent);

void IntToTextHelper(benchmark::State& state)
{
    // Counts up so that the number differs on each pass; it starts from 0 again whenever the
    // library calls this function anew.
    int value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Core::IntToText(value++, false));
}
BENCHMARK(IntToTextHelper);

void SnprintfInt(benchmark::State& state)
{
    // Ample for an int: the longest 32-bit value, -2147483648, takes 11 characters and the
    // terminator.
    char buffer[32];
    int value = 0;
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "%d", value++);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(SnprintfInt);

// Each form against snprintf in the same iterations, for the ratio lines.
void FormatPrintfVersusSnprintf(benchmark::State& state)
{
    char buffer[256];
    // The formatter goes first and snprintf second; main reads this pair's result from the counter
    // "reference_over_ours".
    Bench::TimeInterleaved(
        state, 200,
        [] {
            const std::string text = Core::format("Unit %s at %d, %d has %5.2f hp") % "rifleman" % 120 % -45 % 87.5f;
            benchmark::DoNotOptimize(text.data());
        },
        [&] {
            std::snprintf(buffer, sizeof buffer, "Unit %s at %d, %d has %5.2f hp", "rifleman", 120, -45, 87.5);
            const std::string text = buffer;
            benchmark::DoNotOptimize(text.data());
        });
}
BENCHMARK(FormatPrintfVersusSnprintf);

void FormatPositionalVersusSnprintf(benchmark::State& state)
{
    char buffer[256];
    Bench::TimeInterleaved(
        state, 200,
        [] {
            const std::string text = Core::format("Property \"%1%\" of %2% is obsolete (%1%)") % "speed" % 17;
            benchmark::DoNotOptimize(text.data());
        },
        [&] {
            std::snprintf(buffer, sizeof buffer, "Property \"%s\" of %d is obsolete (%s)", "speed", 17, "speed");
            const std::string text = buffer;
            benchmark::DoNotOptimize(text.data());
        });
}
BENCHMARK(FormatPositionalVersusSnprintf);

} // namespace

int main(int argc, char** argv)
{
    // The strings must match the names of the functions registered with BENCHMARK, so renaming one
    // means changing it here too. The integer pair is compared across two separate benchmarks,
    // while the other two ratios come from a counter of a single interleaved one.
    return Bench::RunWithRatios(argc, argv, {{"int_to_text_vs_snprintf", "IntToTextHelper", "SnprintfInt"}},
                                {{"format_printf_vs_snprintf", "FormatPrintfVersusSnprintf", "reference_over_ours"},
                                 {"format_positional_vs_snprintf", "FormatPositionalVersusSnprintf", "reference_over_ours"}});
}
