// The console's two hot paths. Completion scores every registered command
// with the patterned text and sorts by score, then length; the reference
// only filters the names whose letters hold the pattern in order (ignoring
// case) and stable-sorts them by length. Printing measures the last line
// with each character added (so a line is measured once per character);
// the bound measures each finished line once.
#include "../RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eRegistry.h"
#include "gui/eConsole.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"
#include "render/text/eTextRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

// One iteration of either completion benchmark runs all eight patterns, so its time is that of
// eight completions, not one.
const char* const kPatterns[] = {"exe", "r_", "ver", "dbg", "sv", "ui_t", "q", "stor"};
constexpr int kLogLines = 10000;
// Serves both as the registry's console text style and as the style handed to MeasureText, so the
// two printing benchmarks measure text in the same style.
const char* const kStyle = "<s(10)>";

// The game's command table, the shipped fonts over the recording device.
struct eConsoleSystem
{
    // The steps build on each other: the device wrapper is installed and the resource folder
    // mounted before the text renderer starts.
    eConsoleSystem()
    {
        Velmorand::RunStartupRegistrations();
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        IO::Repository::Reset();
        IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
        TextRender::Startup();
        eRegistryNode::Root()
            .CreatePath(std::string(GUI::GetSkinsPath()) + "/default_skin/console/text_style", false)
            ->SetValue(kStyle);
        // Every line ends in a newline, so each Print finishes its line. The seconds are not
        // padded: i = 65 gives "[00:01:5]".
        for (int i = 0; i < kLogLines; ++i)
            lines.push_back("<c(magenta)>[00:01:" + std::to_string(i % 60) +
                            "] Loading the mission's entities: rifleman squad " + std::to_string(i) +
                            " of the northern group with their weapons, ammunition, grenades and the "
                            "vehicles they ride in, placed along the river near the bridge <<north>>\n");
    }
    // Takes the setup down in roughly the reverse order. The global device pointer is cleared here
    // because the wrapper it points to is destroyed with the members, right after this body.
    ~eConsoleSystem()
    {
        GUI::ResetConsoleBuffer();
        TextRender::Shutdown();
        IO::Repository::Reset();
        SetRenderDevice(nullptr);
        Velmorand::RunStartupReleases();
    }
    // Declared before the wrapper, which holds its address: members are destroyed in reverse
    // order, so the wrapper goes first.
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
    std::vector<std::string> lines;
};

// Built on the first call and kept until exit. Each benchmark calls it before its loop, which
// keeps the setup out of the timings.
eConsoleSystem& System()
{
    static eConsoleSystem system;
    return system;
}

// Takes the earliest match for each letter, which leaves the longest rest of the name for the
// following ones, so no backtracking is needed. With "sv" and "Save", s matches at 0, a is
// skipped, v matches at 2. An empty pattern matches every name.
bool HoldsInOrder(const std::string& name, const std::string& pattern)
{
    size_t at = 0;
    for (const char p : pattern) {
        // The casts matter because tolower is undefined for negative char values other than EOF.
        while (at < name.size() && std::tolower((unsigned char)name[at]) != std::tolower((unsigned char)p))
            ++at;
        if (at == name.size())
            return false;
        // Steps past the matched letter, so a letter repeated in the pattern needs its own
        // occurrence in the name.
        ++at;
    }
    return true;
}

void BM_Complete(benchmark::State& state)
{
    System();
    GUI::eATCompletter completer;
    std::vector<std::string> candidates;
    size_t found = 0;
    for (auto _ : state) {
        for (const char* pattern : kPatterns) {
            completer.Complete(0, pattern, candidates);
            found += candidates.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["commands"] = double(ActiveTemplate::Commands().size());
}
BENCHMARK(BM_Complete);

void BM_SubsequenceFilter(benchmark::State& state)
{
    System();
    const std::vector<ActiveTemplate::eCommand>& table = ActiveTemplate::Commands();
    std::vector<std::string> candidates;
    size_t found = 0;
    for (auto _ : state) {
        for (const char* pattern : kPatterns) {
            candidates.clear();
            // Walks the table backwards; as the sort below is stable and compares lengths only,
            // names of equal length stay with the later table entry first.
            for (auto it = table.rbegin(); it != table.rend(); ++it)
                if (HoldsInOrder(it->name, pattern))
                    candidates.push_back(it->name);
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
            found += candidates.size();
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SubsequenceFilter);

void BM_PrintLogLines(benchmark::State& state)
{
    eConsoleSystem& system = System();
    for (auto _ : state) {
        // Each iteration starts from a fresh buffer; otherwise lines from earlier passes would
        // carry over into the next.
        GUI::ConsoleBuffer() = GUI::eConsoleBuffer();
        for (const std::string& line : system.lines)
            GUI::ConsoleBuffer().Print(line);
        benchmark::DoNotOptimize(GUI::ConsoleBuffer().Lines().size());
    }
    state.SetItemsProcessed(state.iterations() * kLogLines);
}
BENCHMARK(BM_PrintLogLines)->Unit(benchmark::kMillisecond);

void BM_MeasureEachLineOnce(benchmark::State& state)
{
    eConsoleSystem& system = System();
    std::vector<std::string> kept;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later iterations pay for the string copies but
        // not for growing the vector.
        kept.clear();
        int width = 0;
        for (const std::string& line : system.lines) {
            width += GUI::MeasureText(line, kStyle).x;
            kept.push_back(line);
        }
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(state.iterations() * kLogLines);
}
BENCHMARK(BM_MeasureEachLineOnce)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The second and third strings repeat the registered benchmark names, so renaming a benchmark
    // function means changing them here too.
    return Bench::RunWithRatios(argc, argv,
                                {{"completion_vs_subsequence_filter", "BM_Complete", "BM_SubsequenceFilter"},
                                 {"print_vs_measure_once", "BM_PrintLogLines", "BM_MeasureEachLineOnce"}});
}
