// The player actions' files and the custom action order's quant.
//
// Reading: every shipped action file under "/interface/action/" read as
// the interface loads them (the built-in actions made, the repository's
// names of the folder walked, each file opened and read into its action, a
// custom one for every other name), against RapidJSON parsing the same
// content as JSON files in a scratch folder as deep as the shipped one
// (each block an array of its words), file by file from disk, the two in
// turn on the thread's processor clock. Both read a file with plain system
// calls and no stream library: each of ours takes three (open, one read,
// close), the reference four (it reads on until a read returns nothing).
// Both open each file relative to a handle of its folder (the system walks
// one name per open; ours adds two status queries after the pass, to see
// whether the folder was swapped). The system's side is the larger part of
// either (about three quarters of the run), and ours the cheaper by its one
// read less a file. Our own work is the more: about 4.9 thousand
// instructions a file against the reference's 3.6 thousand, its allocations
// included. It goes to the lexer's tokens and push-backs in each block (a
// block's first word is read and looked up once for all the kinds), the
// actions' own blocks and the 38 built-in actions made and released again on
// each load (a tenth of ours); one reader serves the pass, so a file's own
// set-up and end (its text's room, the lexer reset, the debug frame, the
// signature and end checks) come to about half a thousand.
//
// Stepping:
// 500 units, each on a custom action order that waits at its one unchecked
// instruction (a named one without a name: it waits until something stops
// it), stepped once a quant through the order's Execute. The bound is a
// plain loop over the same instruction list making the same calls per unit
// (the index within the list, the instruction's no-check flag, its IsValid).
// What the difference costs: the single-order frame (the pause, done and
// started flags, the report) and its call of Process through the order's
// table, the order's own Process (the stop phase, the orphan and action
// tests, the child and the pending-operation tests, the restart test) and
// the instruction's IsValid through its table; the instruction itself is
// the one Process read from the list.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "data/eSDLReader.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/ePlayerActions.h"
#include "units/actor/eActor.h"

#include <rapidjson/document.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kUnits = 500;

// A set file's text as JSON: each block an array of its words, identifiers
// and strings as strings, numbers as numbers.
std::string ToJson(const std::string& text)
{
    std::string json;
    bool first = true;
    const auto separate = [&] {
        if (!first)
            json += ',';
        first = false;
    };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '{') {
            separate();
            json += '[';
            first = true;
            ++i;
        } else if (c == '}') {
            json += ']';
            first = false;
            ++i;
        } else if (c == '"') {
            const size_t end = text.find('"', i + 1);
            separate();
            json += text.substr(i, end - i + 1);
            i = end + 1;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != '{' &&
                   text[end] != '}' && text[end] != '"')
                ++end;
            const std::string word = text.substr(i, end - i);
            char* stop = nullptr;
            std::strtod(word.c_str(), &stop);
            separate();
            json += *stop == '\0' ? word : "\"" + word + "\"";
            i = end;
        }
    }
    return json;
}

// The reference's read: no stream library, whose set-up per file (its
// buffer, its locale, a character at a time) would weigh on it alone.
// With a folder handle it opens the name relative to it, as ours does.
std::string ReadFile(const std::filesystem::path& path, int folder = AT_FDCWD)
{
    std::string text;
    const int fd = ::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
    }
    ::close(fd);
    return text;
}

// Both sides in turn on the thread's processor clock (the reads' system
// time included), so a neighbour's load on the shared machine moves neither.
void BM_ActionFilesVsRapidJson(benchmark::State& state)
{
    const std::filesystem::path shipped = std::string(TARRINE_SOURCE_DIR) + "/data/resource/interface/action";
    // Before the scratch folder is made: a tree without the generated data
    // would otherwise end the run and leave it behind.
    if (!std::filesystem::is_directory(shipped)) {
        state.SkipWithError("no action files in the shipped tree");
        return;
    }
    Velmorand::RunStartupRegistrations();
    BenchGame::Mount();
    Interface::Action::LoadActions();
    if (Interface::Action::ActionCount() == 0) {
        state.SkipWithError("no action files in the shipped tree");
        Velmorand::RunStartupReleases();
        return;
    }
    // A folder of this run's own, with the files as many folders deep as the
    // shipped ones: each open walks a path of the same length.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("action_bench_json_" + std::to_string(getpid()));
    const auto depth = [](const std::filesystem::path& path) {
        return std::distance(path.begin(), path.end());
    };
    std::filesystem::path inner = folder;
    while (depth(inner) < depth(std::filesystem::absolute(shipped).lexically_normal()))
        inner /= "f";
    std::filesystem::create_directories(inner);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
        if (entry.path().extension() != ".set")
            continue;
        files.push_back(entry.path().stem().string() + ".json");
        std::ofstream(inner / files.back(), std::ios::binary) << ToJson(ReadFile(entry.path()));
    }
    // The same opens as ours: a handle of the folder for the pass, each file
    // by its name relative to it.
    const auto parseAll = [&files, &inner]() -> size_t {
        const int handle = ::open(inner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (handle < 0)
            return 0;
        size_t values = 0;
        for (const std::filesystem::path& file : files) {
            const std::string text = ReadFile(file, handle);
            rapidjson::Document document;
            document.Parse(text.c_str(), text.size());
            if (document.HasParseError()) {
                values = 0;
                break;
            }
            values += document.Size();
        }
        ::close(handle);
        return values;
    };
    if (files.empty() || parseAll() == 0) {
        state.SkipWithError("the action files do not all read as JSON");
    } else {
        size_t sink = 0;
        Bench::TimeInTurn(
            state, 1, 4,
            [&] {
                Interface::Action::LoadActions();
                sink += Interface::Action::ActionCount();
            },
            [&] { sink += parseAll(); });
        benchmark::DoNotOptimize(sink);
    }
    std::filesystem::remove_all(folder);
    Interface::Action::ReleaseActions();
    Velmorand::RunStartupReleases();
}
BENCHMARK(BM_ActionFilesVsRapidJson)->Iterations(200);

void BM_CustomOrdersVsPlainLoop(benchmark::State& state)
{
    eRefPtr<Interface::Action::eCustom> action = eRefPtr<Interface::Action::eCustom>::Adopt(new Interface::Action::eCustom());
    eSDLReader reader(eSDLSource{"{target ground} {instructions {talk nocheck \"\"}}"});
    action->Load(reader);
    const auto& list = action->GetInstructions().list;
    if (list.size() != 1) {
        state.SkipWithError("the action's instruction list did not load");
        return;
    }
    std::vector<eRefPtr<eActor>> units;
    std::vector<std::unique_ptr<Order::eCustomActionOrder>> orders;
    Interface::Action::eTarget target;
    target.anchor.SetPoint(Vector3(100.0f, 100.0f, 0.0f));
    for (int i = 0; i < kUnits; ++i) {
        eRefPtr<eActor> unit = eRefPtr<eActor>::Adopt(new eActor());
        unit->Placement().T = Vector3(float(i) * 40.0f, 0.0f, 0.0f);
        orders.emplace_back(Order::NewCustomActionOrder(target, action.Get()));
        orders.back()->SetOwner(unit.Get());
        units.push_back(unit);
    }
    // Under way: the first step starts each order.
    for (auto& order : orders)
        order->Execute();
    std::vector<int32_t> indexes(kUnits, 0);
    uint32_t sink = 0;
    Bench::TimeInTurn(
        state, 2, 16,
        [&] {
            for (auto& order : orders)
                sink += uint32_t(order->Execute());
        },
        [&] {
            for (int32_t& index : indexes) {
                if (index < 0 || size_t(index) >= list.size())
                    continue;
                const Interface::Action::eCustom::eInstruction* instruction = list[size_t(index)];
                sink += uint32_t(instruction->noCheck) + uint32_t(!instruction->IsValid());
            }
        });
    benchmark::DoNotOptimize(sink);
    for (auto& order : orders)
        order->Stop();
}

BENCHMARK(BM_CustomOrdersVsPlainLoop)->Iterations(500);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"action_files_vs_rapidjson", "BM_ActionFilesVsRapidJson", "reference_over_ours"},
         {"custom_orders_500_vs_plain_loop", "BM_CustomOrdersVsPlainLoop", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
