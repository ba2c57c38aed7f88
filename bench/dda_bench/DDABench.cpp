// Reflection against direct member access, in the same run: one property got
// and set by path, and a copy of a 50-property object through text. The
// ratios (direct access's time over reflection's) are printed last.
#include "data/eDDAContext.h"
#include "data/eDDAAccessorRaw.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDARequest.h"
#include "data/eDDAServer.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

using namespace DDA;

// The least int binder: get, set, text load and save.
void BindInt(const char* name, int& variable)
{
    // Property() returns the kind of pass now running, so this one binder serves all four, and
    // Describe() never needs to know which is in progress.
    switch (Property(name, TypeOf<int>(), eAttributes())) {
    case eContext::KindGet:
        Pack(variable, *CurrentContext()->value);
        break;
    case eContext::KindSet: {
        eContext& c = *CurrentContext();
        // c is bound before the frame is constructed, so it still names the property's own context
        // even if CurrentContext() gives another one while the frame lives.
        eNestedFrame frame;
        Unpack(variable, *c.value);
        break;
    }
    case eContext::KindTextLoad: {
        eContext& c = *CurrentContext();
        eAttributes attributes = c.attributes;
        eNestedFrame frame;
        ReadRawInt(variable, *c.Reader(), attributes);
        break;
    }
    case eContext::KindTextSave: {
        eContext& c = *CurrentContext();
        eAttributes attributes = c.attributes;
        eNestedFrame frame;
        WriteInt(variable, *c.Writer(), attributes);
        break;
    }
    // Any other kind leaves the variable untouched.
    default:
        break;
    }
}

// 50 integers in five sections of ten.
struct eFifty : eServer
{
    std::array<int, 50> values{};
    static const std::array<std::string, 50>& Names()
    {
        // Built on the first call and kept for the whole run, so the c_str() pointers handed to
        // BindInt stay valid and later passes build no strings.
        static const std::array<std::string, 50> names = [] {
            std::array<std::string, 50> n;
            // Names repeat from section to section: indices 5, 15, 25, 35 and 45 are all "value5",
            // and only the section tells them apart.
            for (int i = 0; i < 50; ++i)
                n[size_t(i)] = "value" + std::to_string(i % 10);
            return n;
        }();
        return names;
    }
    void Describe() override
    {
        static const char* const sections[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
        for (int s = 0; s < 5; ++s) {
            // A section that is refused is skipped whole, without EndSection(), which pairs only
            // with a Section() that returned true.
            if (!Section(sections[s]))
                continue;
            for (int i = 0; i < 10; ++i)
                BindInt(Names()[size_t(s * 10 + i)].c_str(), values[size_t(s * 10 + i)]);
            EndSection();
        }
    }
};

struct eSetup
{
    eSetup()
    {
        // The reset comes first, since after the registration it would undo it. As g_setup is a
        // global, both are done before main starts the benchmarks.
        ResetTypeRegistry();
        RegisterDataTypes();
    }
} g_setup;

void BM_GetByPath(benchmark::State& state)
{
    eFifty server;
    server.values[35] = 12;
    // "delta" is section 3 and "value5" its item 5, so the path names values[3 * 10 + 5], the
    // element set above. It is built outside the loop and its construction is not timed.
    ePropertyPath path("delta/value5");
    eValue value;
    for (auto _ : state) {
        GetProperty(server, path, value, TypeOf<int>());
        int v = 0;
        Unpack(v, value);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_GetByPath);

void BM_DirectGet(benchmark::State& state)
{
    eFifty server;
    server.values[35] = 12;
    for (auto _ : state) {
        benchmark::DoNotOptimize(server.values[35]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectGet);

void BM_SetByPath(benchmark::State& state)
{
    eFifty server;
    ePropertyPath path("delta/value5");
    eValue value;
    int n = 0;
    for (auto _ : state) {
        // Counting up makes each pass store a new number, the first being 1 over the initial 0.
        // The packing is part of the time measured.
        Pack(++n, value);
        SetProperty(server, path, value, TypeOf<int>());
    }
    benchmark::DoNotOptimize(server.values[35]);
}
BENCHMARK(BM_SetByPath);

void BM_DirectSet(benchmark::State& state)
{
    eFifty server;
    int n = 0;
    for (auto _ : state) {
        server.values[35] = ++n;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectSet);

void BM_Copy50(benchmark::State& state)
{
    eFifty source, destination;
    // The numbers run from -500 to 49 * 37 - 500 = 1313, so the text holds both signs and two to
    // four digits.
    for (int i = 0; i < 50; ++i)
        source.values[size_t(i)] = i * 37 - 500;
    for (auto _ : state) {
        Copy(destination, source);
        benchmark::ClobberMemory();
    }
    // An item is one integer, not one object, here and in BM_DirectCopy50, so the two rates
    // compare directly.
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_Copy50);

void BM_DirectCopy50(benchmark::State& state)
{
    eFifty source, destination;
    // The same numbers as in BM_Copy50, so both copy equal data.
    for (int i = 0; i < 50; ++i)
        source.values[size_t(i)] = i * 37 - 500;
    for (auto _ : state) {
        destination.values = source.values;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_DirectCopy50);

} // namespace

int main(int argc, char** argv)
{
    // Each entry gives the ratio's name, the reflection benchmark and its direct counterpart. The
    // benchmarks are found by these strings, so renaming a function means changing its string too.
    // With 2 ns direct and 100 ns by reflection the ratio is 0.02.
    return Bench::RunWithRatios(argc, argv,
                                {{"dda_get_by_path_vs_direct", "BM_GetByPath", "BM_DirectGet"},
                                 {"dda_set_by_path_vs_direct", "BM_SetByPath", "BM_DirectSet"},
                                 {"dda_copy50_vs_direct", "BM_Copy50", "BM_DirectCopy50"}});
}
