// Dispatching 10,000 button and key commands to a page's scripts.
//
// The page-script core holds 40 scripts that all apply to the page, each
// answering 4 of 160 button names and 1 of 40 key combinations (every name
// is answered by one script, so 200 events in the page's table), each
// handler one "log" action. The commands alternate buttons and keys in a
// fixed shuffled order. Ours is the page's table: the page's Dispatch maps
// the button's name (or the key's printed combination) to a column through
// its small name map and runs the column. The bound searches, for every
// command, every script of the core in reading order for a handler of that
// kind and name, keeps the last one that answers (walking back over the
// ones it inherits from) and runs them: what the table saves. Both print the
// key text and intern the names the same way, so what differs is the search.
#include "bench/RatioReporter.h"

#include "core/eTags.h"
#include "data/eSDLReader.h"
#include "device/eKeyNames.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogPage.h"
#include "gui/ePageScripts.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kScripts = 40;
constexpr int kButtons = 160;
constexpr int kEvents = 10000;

// Keys A to Z and 1 to 0, with and without Ctrl: 40 distinct combinations.
int32_t KeyCode(int k)
{
    static const int32_t scans[] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20};
    return scans[k % 20] | (k >= 20 ? Input::kCtrl : 0);
}

struct eBench
{
    eBench()
    {
        Script::RegisterStandardKeywords();
        std::string text = "{script\n";
        for (int s = 0; s < kScripts; ++s) {
            text += "{\"bench\"";
            for (int b = 0; b < 4; ++b)
                text += " {on button \"b" + std::to_string(s * 4 + b) + "\" {log 1}}";
            text += " {on key \"" + Input::KeyComboToString(KeyCode(s), false) + "\" {log 1}}";
            text += "}\n";
        }
        text += "}\n";
        eSDLReader::SetFileSource([text](const std::string&, std::string& out) {
            out = text;
            return true;
        });
        Script::PageCore().Clear();
        Script::PageCore().LoadFile("/interface/pages/script/bench.ps");
        eSDLReader::ResetFileSource();
        eTags tags;
        tags.Insert(eTag("bench"));
        page = std::make_unique<eDialogPage>();
        page->AttachScripts(tags);
        for (int b = 0; b < kButtons; ++b) {
            sources.push_back(std::make_unique<eDialog>());
            sources.back()->SetName("b" + std::to_string(b));
        }
        unsigned seed = 4711;
        for (int i = 0; i < kEvents; ++i) {
            seed = seed * 1103515245u + 12345u;
            GUI::eCommandEvent command;
            if (i % 2 == 0) {
                command.command = Script::eFunctionTablePage::kCommandButton;
                command.source = sources[(seed >> 8) % kButtons].get();
            } else {
                command.command = Script::eFunctionTablePage::kCommandKey;
                command.kind = GUI::kCommandKey;
                command.extra = KeyCode(int((seed >> 8) % kScripts));
            }
            commands.push_back(command);
        }
    }
    ~eBench()
    {
        page.reset();
        Script::PageCore().Clear();
    }

    void Ours()
    {
        Script::eFunctionTablePage* table = page->GetFunctionTable();
        for (const GUI::eCommandEvent& command : commands)
            table->Dispatch(page.get(), command);
    }

    // Every script of the core, every handler, for each command.
    void BruteForce()
    {
        const eTags& owner = page->GetFunctionTable()->Owner();
        const auto& blocks = Script::PageCore().Blocks();
        std::vector<Script::eFunction*> chain;
        for (const GUI::eCommandEvent& command : commands) {
            int kind;
            eTag name;
            if (command.command == Script::eFunctionTablePage::kCommandKey) {
                kind = Script::eEventKey::kKind;
                name = eTag(Input::KeyComboToString(int32_t(command.extra), false));
            } else {
                kind = Script::eEventButton::kKind;
                name = eTag(command.source->Name());
            }
            chain.clear();
            for (const auto& block : blocks) {
                if (!owner.ContainsAll(block->tags))
                    continue;
                for (const auto& function : block->functions)
                    if (function->event->Kind() == kind &&
                        static_cast<const Script::eEventWithName*>(function->event)->name == name) {
                        // A later handler that does not inherit cuts off what came before.
                        if (!function->inherit)
                            chain.clear();
                        chain.push_back(function.get());
                    }
            }
            if (chain.empty())
                continue;
            Script::eContextPage context(page->GetScript(), page.get());
            Script::eContextScope scope(&context);
            for (Script::eFunction* function : chain)
                function->actions.Execute();
        }
    }

    std::unique_ptr<eDialogPage> page;
    std::vector<std::unique_ptr<eDialog>> sources;
    std::vector<GUI::eCommandEvent> commands;
};

void BM_PageTableDispatch(benchmark::State& state)
{
    eBench bench;
    Bench::TimeInterleaved(state, 1, [&] { bench.Ours(); }, [&] { bench.BruteForce(); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_PageTableDispatch)->Unit(benchmark::kMillisecond);

} // namespace
