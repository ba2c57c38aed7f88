// The configuration tree at width: a command line of N options read into
// "cmdline" (each option a child of one node, each found by name before it
// is set), against a std::map<std::string, std::string> given the same
// lower-cased keys and values. "ratio options_80000_over_map" is ours over
// the map at 80,000 options; "ratio options_growth_8x" is our time at 80,000
// over our time at 10,000 (about 9 when adding a child is logarithmic, 64
// when it scans the children).
#include "bench/RatioReporter.h"
#include "data/eCoreInit.h"
#include "core/eRegistry.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Options(int count)
{
    std::vector<std::string> arguments{"/opt/velmorand"};
    for (int i = 0; i < count; ++i) {
        arguments.push_back("-Option" + std::to_string(i));
        arguments.push_back("value" + std::to_string(i));
    }
    return arguments;
}

void BM_CommandLineOptions(benchmark::State& state)
{
    const std::vector<std::string> arguments = Options(int(state.range(0)));
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    Core::SetCommandLine(int(argv.size()), argv.data());
    for (auto _ : state) {
        Core::ReadCommandLine();
        benchmark::DoNotOptimize(eRegistryNode::Root().ChildCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    eRegistry::Reset();
    Core::SetCommandLine(0, nullptr);
}
BENCHMARK(BM_CommandLineOptions)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_StdMapOptions(benchmark::State& state)
{
    const std::vector<std::string> arguments = Options(int(state.range(0)));
    for (auto _ : state) {
        std::map<std::string, std::string> options;
        for (size_t i = 1; i + 1 < arguments.size(); i += 2) {
            std::string key = arguments[i].substr(1);
            for (char& c : key)
                c = char(std::tolower((unsigned char)c));
            options[key] = arguments[i + 1];
        }
        benchmark::DoNotOptimize(options.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StdMapOptions)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double small = reporter.seconds["BM_CommandLineOptions/10000"];
    const double wide = reporter.seconds["BM_CommandLineOptions/80000"];
    const double map = reporter.seconds["BM_StdMapOptions/80000"];
    if (small > 0 && wide > 0 && map > 0) {
        std::printf("ratio options_80000_over_map %.3f\n", wide / map);
        std::printf("ratio options_growth_8x %.3f\n", wide / small);
    }
    return 0;
}
