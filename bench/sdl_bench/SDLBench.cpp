// The structured text reader over a generated 10 MB set file, against
// RapidJSON parsing the same records written as JSON, in the same run. The
// figure is the ratio of their times (BM_ReaderVersusRapidJSON's counter
// "json_over_sdl": RapidJSON's SAX time over the reader's for the same
// records, above 1 when the reader is faster), printed last. Its counter
// "probe_ms" times a loop of plain additions after both readers, outside
// their times: the loop slows down while the core's issue slots are shared,
// and the ratio falls with it, so a low ratio from a shared core can be told
// from a slower reader (see IssueProbeSeconds). A second figure is the
// reader on the project's own set files under data/ against reading their
// bytes (BM_SetFilesVersusReadingBytes' counter "read_over_reader"): the
// reader reads those bytes too, so it lies below 1, and the nearer 1 the
// less the reading adds to the I/O.
//
// Both handlers count every token or event and sum the numbers and the
// lengths of strings (RapidJSON's keys too; the reader's names come as
// keyword ids). Beyond that the reader does what RapidJSON does not: it keeps
// the token before the current one for a push-back (every token is saved
// once), counts lines for error reports, looks every name up, ignoring case,
// in the keyword list on top, gives each number as a float and as its
// truncated 32-bit integer (a hexadecimal one with its decimal text as well),
// and hands the tokens that need it (text ends, strings with escapes, tagged
// blocks, control blocks) to the reader. RapidJSON for its part copies each
// string and key into its own buffer (the reader gives views of the text),
// checks commas, colons and nesting, and reads numbers as doubles.
#include "data/eSDLReader.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kTargetBytes = 10u << 20;

struct Corpus
{
    std::string sdl;
    std::string json;
    size_t records = 0;
    std::shared_ptr<const std::string> sharedSdl;
};

// The same record in both forms: a unit with a name, a position, a few
// numbers and texts, and a nested weapon block.
const Corpus& GetCorpus()
{
    static const Corpus corpus = [] {
        Corpus c;
        c.sdl.reserve(kTargetBytes + 4096);
        c.json.reserve(kTargetBytes * 2);
        c.sdl = "{set\r\n";
        c.json = "{\"set\":[";
        char sdl[512];
        char json[512];
        for (size_t i = 0; c.sdl.size() < kTargetBytes; ++i) {
            const float x = float(i % 1000) * 0.25f, y = float(i % 77) * -1.5f, z = float(i % 13) / 3.0f;
            std::snprintf(sdl, sizeof sdl,
                          "\t{unit \"soldier_%zu\" {pos %g %g %g} {hp %zu} {armor 0.%zu}"
                          " {tags \"infantry\" \"squad %zu\"} {weapon {id %zu} {ammo 0x%zx} {spread 1.5 0.25}}}\r\n",
                          i, x, y, z, 50 + i % 100, i % 10, i % 8, i % 500, i % 256);
            std::snprintf(json, sizeof json,
                          "%s{\"unit\":\"soldier_%zu\",\"pos\":[%g,%g,%g],\"hp\":%zu,\"armor\":0.%zu,"
                          "\"tags\":[\"infantry\",\"squad %zu\"],\"weapon\":{\"id\":%zu,\"ammo\":%zu,\"spread\":[1.5,0.25]}}\n",
                          i ? "," : "", i, x, y, z, 50 + i % 100, i % 10, i % 8, i % 500, i % 256);
            c.sdl += sdl;
            c.json += json;
            ++c.records;
        }
        c.sdl += "}\r\n";
        c.json += "]}";
        c.sharedSdl = std::make_shared<const std::string>(c.sdl);
        return c;
    }();
    return corpus;
}

eSDLKeyword* g_keywords = nullptr;

void RegisterKeywords()
{
    static eSDLKeyword unit, pos, hp, armor, tags, weapon, id, ammo, spread;
    eSDLKeyword::Register(unit, g_keywords, "unit", 10);
    eSDLKeyword::Register(pos, g_keywords, "pos", 11);
    eSDLKeyword::Register(hp, g_keywords, "hp", 12);
    eSDLKeyword::Register(armor, g_keywords, "armor", 13);
    eSDLKeyword::Register(tags, g_keywords, "tags", 14);
    eSDLKeyword::Register(weapon, g_keywords, "weapon", 15);
    eSDLKeyword::Register(id, g_keywords, "id", 16);
    eSDLKeyword::Register(ammo, g_keywords, "ammo", 17);
    eSDLKeyword::Register(spread, g_keywords, "spread", 18);
}

// Where the last ReadSDL's lexer and reader and the last RapidJSON reader
// lay (their offsets in a page are counters of the comparison, to tell a
// layout effect).
uintptr_t g_lexerAddress = 0, g_frameAddress = 0, g_jsonFrameAddress = 0;

// Every token of the text as a loader sees it; returns the token count. The
// reader reads the shared text in place, as RapidJSON's reads its string.
size_t ReadSDL(const std::shared_ptr<const std::string>& text)
{
    eSDLReader reader{text};
    reader.PushKeywords(g_keywords);
    g_lexerAddress = reinterpret_cast<uintptr_t>(&reader.CurrentLexer());
    g_frameAddress = reinterpret_cast<uintptr_t>(&reader);
    size_t tokens = 0;
    double checksum = 0;
    for (;;) {
        const eSDLLexer& token = reader.ReadToken(0);
        if (token.Kind() == SDL::kEnd)
            break;
        ++tokens;
        if (token.Kind() == SDL::kReal || token.Kind() == SDL::kInteger)
            checksum += token.Real();
        else if (token.Kind() == SDL::kString)
            checksum += double(token.Text().size());
    }
    benchmark::DoNotOptimize(checksum);
    return tokens;
}

// The SAX form of RapidJSON: the fair match for a token reader.
struct CountingHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CountingHandler>
{
    size_t events = 0;
    double checksum = 0;
    bool Default() { ++events; return true; }
    bool Int(int v) { ++events; checksum += v; return true; }
    bool Uint(unsigned v) { ++events; checksum += v; return true; }
    bool Double(double v) { ++events; checksum += v; return true; }
    bool String(const char*, rapidjson::SizeType n, bool) { ++events; checksum += n; return true; }
    bool Key(const char*, rapidjson::SizeType n, bool) { ++events; checksum += n; return true; }
};

size_t ParseJSONSax(const std::string& text)
{
    rapidjson::Reader reader;
    g_jsonFrameAddress = reinterpret_cast<uintptr_t>(&reader);
    rapidjson::StringStream stream(text.c_str());
    CountingHandler handler;
    reader.Parse(stream, handler);
    benchmark::DoNotOptimize(handler.checksum);
    return handler.events;
}

void BM_SDLReader(benchmark::State& state)
{
    const Corpus& corpus = GetCorpus();
    RegisterKeywords();
    size_t tokens = 0;
    for (auto _ : state)
        tokens = ReadSDL(corpus.sharedSdl);
    state.SetBytesProcessed(int64_t(state.iterations() * corpus.sdl.size()));
    state.counters["tokens/s"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = double(corpus.sdl.size()) / double(1 << 20);
}

void BM_RapidJSONSax(benchmark::State& state)
{
    const Corpus& corpus = GetCorpus();
    size_t events = 0;
    for (auto _ : state)
        events = ParseJSONSax(corpus.json);
    state.SetBytesProcessed(int64_t(state.iterations() * corpus.json.size()));
    state.counters["events/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = double(corpus.json.size()) / double(1 << 20);
}

void BM_RapidJSONDocument(benchmark::State& state)
{
    const Corpus& corpus = GetCorpus();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(corpus.json.c_str(), corpus.json.size());
        benchmark::DoNotOptimize(document.HasParseError());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * corpus.json.size()));
}

// Six chains of additions and exclusive ors, each one operation longer a
// turn (four feed on another's value of the same turn, which adds no
// latency): as many operations a cycle as the core issues, and no memory.
// Its time (counter "probe_ms") tells the machine's two states apart. In the
// slow one it takes 1.5 to 2.5 times as long while a chain of dependent
// multiplications keeps its time, and both readers slow down, the reader
// more (its ratio 0.85-0.95): the core's issue slots are shared, most likely
// with another thread of the host. A 2 MB corpus, a fixed address space and
// texts flushed from the caches show the same two states, so it is not where
// the texts lie.
double IssueProbeSeconds()
{
    const auto t0 = std::chrono::steady_clock::now();
    uint64_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
    for (uint64_t i = 0; i < 4000000; ++i) {
        a += i;
        b ^= i;
        c += a;
        d ^= b;
        e += c;
        f ^= d;
        asm volatile("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The thread's processor time: unlike the clock it leaves out the time
// slices other processes of a loaded host take from this core.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Both readers on the same records, one after the other in each iteration,
// then the probe above, timed apart (counter "probe_ms", per iteration).
// The same ratio by the thread's processor time is "cpu_json_over_sdl", and
// "cpu_share" is that time over the clock's: below 1, other processes took
// turns on the core and the clock's figures hold their slices. The texts',
// the lexer's and both readers' offsets in their pages are "at_*".
void BM_ReaderVersusRapidJSON(benchmark::State& state)
{
    const Corpus& corpus = GetCorpus();
    RegisterKeywords();
    double sdlSeconds = 0, jsonSeconds = 0, probeSeconds = 0;
    double sdlCpu = 0, jsonCpu = 0, clockSeconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        const double c0 = ThreadSeconds();
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadSDL(corpus.sharedSdl));
        auto t1 = std::chrono::steady_clock::now();
        const double c1 = ThreadSeconds();
        benchmark::DoNotOptimize(ParseJSONSax(corpus.json));
        auto t2 = std::chrono::steady_clock::now();
        const double c2 = ThreadSeconds();
        sdlSeconds += std::chrono::duration<double>(t1 - t0).count();
        jsonSeconds += std::chrono::duration<double>(t2 - t1).count();
        sdlCpu += c1 - c0;
        jsonCpu += c2 - c1;
        clockSeconds += std::chrono::duration<double>(t2 - t0).count();
        cpuSeconds += c2 - c0;
        probeSeconds += IssueProbeSeconds();
    }
    state.counters["json_over_sdl"] = sdlSeconds > 0 ? jsonSeconds / sdlSeconds : 0;
    state.counters["cpu_json_over_sdl"] = sdlCpu > 0 ? jsonCpu / sdlCpu : 0;
    state.counters["cpu_share"] = clockSeconds > 0 ? cpuSeconds / clockSeconds : 0;
    state.counters["at_sdl"] = double(reinterpret_cast<uintptr_t>(corpus.sharedSdl->data()) & 4095);
    state.counters["at_json"] = double(reinterpret_cast<uintptr_t>(corpus.json.data()) & 4095);
    state.counters["at_lexer"] = double(g_lexerAddress & 4095);
    state.counters["at_reader"] = double(g_frameAddress & 4095);
    state.counters["at_json_reader"] = double(g_jsonFrameAddress & 4095);
    state.counters["probe_ms"] = probeSeconds * 1e3 / double(state.iterations());
    state.counters["sdl_MB/s"] = double(corpus.sdl.size()) * double(state.iterations()) / sdlSeconds / double(1 << 20);
    state.counters["json_MB/s"] = double(corpus.json.size()) * double(state.iterations()) / jsonSeconds / double(1 << 20);
    state.counters["records"] = double(corpus.records);
}

// The set files the project ships (and the ones the build made) under
// data/, by resource name relative to data/.
const std::vector<std::string>& SetFiles()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> found;
        const std::filesystem::path data = std::filesystem::path(TARRINE_SOURCE_DIR) / "data";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
            if (entry.is_regular_file() && entry.path().extension() == ".set")
                found.push_back(entry.path().lexically_relative(data).generic_string());
        std::sort(found.begin(), found.end());
        return found;
    }();
    return names;
}

bool ReadBytes(const std::string& name, std::string& text)
{
    std::ifstream in(std::filesystem::path(TARRINE_SOURCE_DIR) / "data" / name, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Every token of every set file, each file opened by name through the
// reader's file source, which reads its bytes as the other side does.
size_t ReadSetFiles()
{
    size_t tokens = 0;
    for (const std::string& name : SetFiles()) {
        eSDLReader reader(name);
        while (reader.ReadToken(0).Kind() != SDL::kEnd)
            ++tokens;
    }
    return tokens;
}

size_t ReadSetFileBytes()
{
    size_t bytes = 0;
    std::string text;
    for (const std::string& name : SetFiles())
        if (ReadBytes(name, text))
            bytes += text.size();
    return bytes;
}

void BM_SetFilesVersusReadingBytes(benchmark::State& state)
{
    eSDLReader::SetFileSource(ReadBytes);
    double readSeconds = 0, readerSeconds = 0;
    size_t tokens = 0, bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bytes = ReadSetFileBytes());
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tokens = ReadSetFiles());
        auto t2 = std::chrono::steady_clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        readerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    eSDLReader::ResetFileSource();
    state.counters["read_over_reader"] = readerSeconds > 0 ? readSeconds / readerSeconds : 0;
    state.counters["files"] = double(SetFiles().size());
    state.counters["bytes"] = double(bytes);
    state.counters["tokens"] = double(tokens);
}

BENCHMARK(BM_SDLReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONSax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSONDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderVersusRapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFilesVersusReadingBytes)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {},
                                {{"sdl_reader_vs_rapidjson_sax", "BM_ReaderVersusRapidJSON", "json_over_sdl"},
                                 {"sdl_reader_set_files_vs_reading_bytes", "BM_SetFilesVersusReadingBytes",
                                  "read_over_reader"},
                                 {"sdl_keyword_find_id_vs_unordered_map", "BM_KeywordLookupVersusUnorderedMap",
                                  "reference_over_ours"}});
}
