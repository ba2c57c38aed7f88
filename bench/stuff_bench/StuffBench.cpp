// Item kind lookups: a query mix of one-, two- and three-word names and
// misses over registries of 200 and 2,000 kinds named "k<i> <family> <class>"
// (50 families, 8 classes), against std::unordered_map lookups of the same
// queries' exact word sets joined into keys. "ratio stuff_find_<N>" is the
// map's time over the registry's.
//
// What costs the difference: a word set answers any subset of its words, so
// the registry intersects the query with a word index (the rarest word's
// kinds, each tested for all words in registry order) where the map hashes
// one prepared key; hits on a family or class word stop at its first kind.
#include "bench/RatioReporter.h"

#include "units/inventory/eStuff.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kFamilies = 50;
constexpr int kClasses = 8;
constexpr int kQueries = 512;

std::string KindName(int i)
{
    return "k" + std::to_string(i) + " f" + std::to_string(i % kFamilies) + " c" + std::to_string(i % kClasses);
}

struct eSetup
{
    std::vector<eTags> queries;
    std::vector<std::string> keys;
    std::unordered_map<std::string, const eStuff*> table;

    explicit eSetup(int count)
    {
        Stuff::UnloadAll();
        for (int i = 0; i < count; ++i) {
            auto* kind = new eStuff();
            kind->nameTags.Parse(KindName(i), ' ');
            kind->allTags = kind->nameTags;
            Stuff::Register(kind);
            table.emplace(KindName(i), kind);
        }
        for (int q = 0; q < kQueries; ++q) {
            const int i = (q * 7919) % count;
            std::string text;
            switch (q % 4) {
            case 0: // one word: the kind's own
                text = "k" + std::to_string(i);
                break;
            case 1: // two words
                text = "k" + std::to_string(i) + " f" + std::to_string(i % kFamilies);
                break;
            case 2: // three words
                text = KindName(i);
                break;
            default: // a miss: a known word with one no kind holds
                text = "f" + std::to_string(i % kFamilies) + " nothing";
                break;
            }
            eTags query;
            query.Parse(text, ' ');
            queries.push_back(query);
            keys.push_back(q % 4 == 3 ? text : KindName(i));
        }
    }
    ~eSetup() { Stuff::UnloadAll(); }
};

void BM_FindStuff(benchmark::State& state)
{
    eSetup setup(int(state.range(0)));
    size_t found = 0;
    for (auto _ : state)
        for (int q = 0; q < kQueries; ++q) {
            // A miss through FindStuff would register a stand-in: misses take the matching walk.
            const eStuff* kind = q % 4 == 3 ? Stuff::FindStuffMatching(setup.queries[size_t(q)], false)
                                            : Stuff::FindStuff(setup.queries[size_t(q)]);
            found += kind != nullptr;
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void BM_UnorderedMap(benchmark::State& state)
{
    eSetup setup(int(state.range(0)));
    size_t found = 0;
    for (auto _ : state)
        for (int q = 0; q < kQueries; ++q)
            found += setup.table.find(setup.keys[size_t(q)]) != setup.table.end();
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

BENCHMARK(BM_FindStuff)->Arg(200)->Arg(2000);
BENCHMARK(BM_UnorderedMap)->Arg(200)->Arg(2000);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"stuff_find_200", "BM_FindStuff/200", "BM_UnorderedMap/200"},
                                 {"stuff_find_2000", "BM_FindStuff/2000", "BM_UnorderedMap/2000"}});
}
