// Keyword lookup over every list the readers use: all 1,049 words of the
// 116 lists, each looked up in its own list in mixed case, by
// eSDLKeyword::FindId (the hashed one-probe tables the lexer uses) against
// std::unordered_map lookups of the lower-cased names, one map per list.
// The reference folds each text into a reused buffer first, as a map keyed
// by lower-case names must; FindId folds only what it compares. The figure
// is BM_KeywordLookupVersusUnorderedMap's counter "reference_over_ours",
// above 1 when FindId is faster.
#include "data/eSDLKeyword.h"

#include "KeywordTables.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct eQuery
{
    size_t list;
    std::string text;
};

struct eCorpus
{
    std::deque<eSDLKeyword> nodes;
    std::deque<std::string> names;
    std::vector<eSDLKeyword*> heads;
    std::vector<std::unordered_map<std::string, int32_t>> maps;
    std::vector<eQuery> queries;

    eCorpus()
    {
        for (const KeywordTables::eKeywordTable& table : KeywordTables::kTables) {
            const size_t list = heads.size();
            heads.push_back(nullptr);
            maps.emplace_back();
            std::stringstream stream(table.keywords);
            std::string item;
            while (std::getline(stream, item, '|')) {
                const size_t blank = item.find(' ');
                const int32_t id = std::atoi(item.substr(0, blank).c_str());
                const std::string& name = names.emplace_back(item.substr(blank + 1));
                eSDLKeyword::Register(nodes.emplace_back(), heads.back(), name.c_str(), id);
                maps.back().emplace(Lower(name), id);
                // Mixed case: every other letter flipped.
                std::string mixed = name;
                for (size_t i = 0; i < mixed.size(); i += 2)
                    mixed[i] = char(std::isupper(static_cast<unsigned char>(mixed[i]))
                                        ? std::tolower(static_cast<unsigned char>(mixed[i]))
                                        : std::toupper(static_cast<unsigned char>(mixed[i])));
                queries.push_back({list, mixed});
            }
        }
    }
    ~eCorpus()
    {
        for (eSDLKeyword*& head : heads)
            eSDLKeyword::Release(head);
    }

    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
};

eCorpus& Corpus()
{
    static eCorpus corpus;
    return corpus;
}

int64_t FindAll(const eCorpus& corpus)
{
    int64_t sum = 0;
    for (const eQuery& query : corpus.queries)
        sum += eSDLKeyword::FindId(corpus.heads[query.list], query.text.data(), query.text.size());
    return sum;
}

int64_t MapAll(const eCorpus& corpus, std::string& folded)
{
    int64_t sum = 0;
    for (const eQuery& query : corpus.queries) {
        folded.assign(query.text);
        for (char& c : folded)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const auto& map = corpus.maps[query.list];
        const auto found = map.find(folded);
        sum += found == map.end() ? 0 : found->second;
    }
    return sum;
}

void BM_KeywordFindId(benchmark::State& state)
{
    const eCorpus& corpus = Corpus();
    for (auto _ : state)
        benchmark::DoNotOptimize(FindAll(corpus));
    state.SetItemsProcessed(int64_t(state.iterations() * corpus.queries.size()));
}

void BM_KeywordUnorderedMap(benchmark::State& state)
{
    const eCorpus& corpus = Corpus();
    std::string folded;
    for (auto _ : state)
        benchmark::DoNotOptimize(MapAll(corpus, folded));
    state.SetItemsProcessed(int64_t(state.iterations() * corpus.queries.size()));
}

// Both in turn in each round, so that a change of the machine's load hits
// both alike; the two sums must agree, or the figure means nothing.
void BM_KeywordLookupVersusUnorderedMap(benchmark::State& state)
{
    const eCorpus& corpus = Corpus();
    std::string folded;
    if (FindAll(corpus) != MapAll(corpus, folded)) {
        state.SkipWithError("the lookups disagree");
        return;
    }
    Bench::TimeInTurn(
        state, 2, 20, [&] { benchmark::DoNotOptimize(FindAll(corpus)); },
        [&] { benchmark::DoNotOptimize(MapAll(corpus, folded)); });
    state.counters["keywords"] = double(corpus.queries.size());
    state.counters["lists"] = double(corpus.heads.size());
}

BENCHMARK(BM_KeywordFindId);
BENCHMARK(BM_KeywordUnorderedMap);
BENCHMARK(BM_KeywordLookupVersusUnorderedMap);

} // namespace
