// Repository hot paths over generated fixtures: a 50,000-entry pack and a
// 50,000-file folder tree, built once in a temporary folder.
//
// BM_ReadPackEntries reads every entry of the pack through the repository;
// BM_ZlibUncompress inflates the same entries, compressed by zlib in memory,
// with zlib's own uncompress. BM_PackVersusZlib does both in turn, a pass of
// each per round on the thread's processor clock (Bench::TimeInTurn), and
// its counter "reference_over_ours" (zlib's time over the repository's, the
// median of the rounds': 1.0 is zlib's own speed) is the figure printed last.
//
// Both inflate the same deflated bytes (the fixture checks that each pack
// entry's data is zlib's stream without its header and trailer) into the
// same sizes, and both check what they inflated (uncompress the stream's
// Adler-32, the pack read the entry's CRC-32 from the directory), though not
// at the same cost: the CRC-32 folds 16-byte lanes with carry-less products,
// and zlib's Adler-32 costs uncompress several times as many instructions an
// entry. A failed uncompress stops the benchmark. They do not inflate with
// the same code: uncompress runs zlib's inflate, the pack read inflates an
// entry it holds whole with its own decoder for that case
// (io/eInflateWhole.h), which takes only streams it finds sound and leaves
// every other one to zlib's inflate. Beyond that the pack read does what
// uncompress does not: it makes the name's repository key and looks it up
// among 50,000, makes a stream object, inflates into a buffer the pack keeps
// for reuse and copies the entry from it to the caller, and reads the
// compressed bytes from the pack file (page cache, 64 KB at a time) with the
// entry's local header, asking the file's length (one system call for every
// entry) before it inflates bytes it read ahead; uncompress finds its input
// in memory. uncompress for its part sets up and frees an inflater for every
// entry, where the pack keeps a few for reuse.
#include "io/eIOInit.h"
#include "io/eIoStreamZip.h"
#include "io/ePackWriter.h"
#include "io/eRepository.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ENTRIES = 50000;

std::string EntryText(int i)
{
    // Text-like content of 200 to 3,000 bytes, compressible as game data is.
    std::mt19937 random(uint32_t(i) * 2654435761u);
    const size_t length = 200 + random() % 2800;
    static const char* const words[] = {"unit", "health", "armor", "speed", "{", "}", "\"tank\"", "0.25", "12",
                                        "weapon", "range", "visual", "sound", "effect", "\n", "  "};
    std::string text;
    while (text.size() < length) {
        text += words[random() % 16];
        text += ' ';
    }
    text.resize(length);
    return text;
}

std::string EntryName(int i)
{
    return "set/group" + std::to_string(i / 500) + "/item" + std::to_string(i) + ".set";
}

struct Fixture
{
    std::filesystem::path root;
    std::string pack;
    std::string tree;
    uint64_t totalBytes = 0;
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> compressed;
    std::vector<uLong> sizes;
    bool treeMade = false;

    Fixture()
    {
        root = std::filesystem::temp_directory_path() / ("repository_bench_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root);
        pack = (root / "big.pak").string();
        tree = (root / "tree").string() + "/";
        IO::ePackWriter writer;
        writer.Open(pack);
        std::vector<uint8_t> scratch;
        for (int i = 0; i < ENTRIES; ++i) {
            const std::string text = EntryText(i);
            writer.Add(EntryName(i), text, 6);
            names.push_back("/" + EntryName(i));
            totalBytes += text.size();
            // Each stream in a block of its own size, one after the other as
            // the pack's entries lie: not in blocks of the bound, three times
            // as large, which spread uncompress's input over more memory.
            uLongf bound = compressBound(uLong(text.size()));
            scratch.resize(bound);
            compress2(scratch.data(), &bound, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 6);
            compressed.emplace_back(scratch.begin(), scratch.begin() + std::ptrdiff_t(bound));
            sizes.push_back(uLong(text.size()));
        }
        writer.Close();
        CheckSameBytes();
    }
    // The pack's entries hold exactly the deflated bytes zlib's streams do.
    void CheckSameBytes() const
    {
        std::ifstream in(pack, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        IO::Repository::Reset();
        IO::MountPack(pack, "resource/");
        for (int i = 0; i < ENTRIES; ++i) {
            const auto* zip = dynamic_cast<const IO::eZipStorage*>(IO::Repository::FindStorage(names[size_t(i)]));
            bool same = zip && compressed[size_t(i)].size() >= 6;
            if (same) {
                const IO::eZipEntryRecord& record = zip->GetRecord();
                const size_t at = size_t(record.localHeader);
                const auto u16 = [&](size_t p) { return size_t(uint8_t(bytes[p]) | uint8_t(bytes[p + 1]) << 8); };
                const size_t data = at + 30 + u16(at + 26) + u16(at + 28);
                const size_t n = compressed[size_t(i)].size() - 6; // zlib's 2-byte header, 4-byte Adler-32
                same = record.compressedSize == n && data + n <= bytes.size() &&
                       std::memcmp(bytes.data() + data, compressed[size_t(i)].data() + 2, n) == 0;
            }
            if (!same) {
                std::fprintf(stderr, "repository_bench: entry %d differs from zlib's stream\n", i);
                std::exit(1);
            }
        }
        IO::Repository::Reset();
    }
    // Made when first mounted: writing 50,000 files is most of the set-up.
    const std::string& Tree()
    {
        if (!treeMade) {
            for (int i = 0; i < ENTRIES; ++i) {
                const std::filesystem::path file = std::filesystem::path(tree) / EntryName(i);
                std::filesystem::create_directories(file.parent_path());
                std::ofstream(file, std::ios::binary) << "x";
            }
            treeMade = true;
        }
        return tree;
    }
    ~Fixture()
    {
        IO::Repository::Reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// One pass of uncompress over every entry; false when one fails.
bool ZlibPass()
{
    Fixture& f = Data();
    std::vector<uint8_t> out(4096);
    size_t failed = 0;
    for (size_t i = 0; i < f.compressed.size(); ++i) {
        uLongf size = uLongf(out.size());
        failed += uncompress(out.data(), &size, f.compressed[i].data(), uLong(f.compressed[i].size())) != Z_OK ||
                  size != f.sizes[i];
        benchmark::DoNotOptimize(out.data());
    }
    return failed == 0;
}

void BM_MountPack(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        IO::Repository::Reset();
        IO::MountPack(f.pack, "resource/");
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_MountPack)->Unit(benchmark::kMillisecond);

void BM_MountFolder(benchmark::State& state)
{
    Fixture& f = Data();
    const std::string& tree = f.Tree();
    for (auto _ : state) {
        IO::Repository::Reset();
        IO::MountFolder(tree, "resource/");
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_MountFolder)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state)
{
    Fixture& f = Data();
    IO::Repository::Reset();
    IO::MountPack(f.pack, "resource/");
    std::mt19937 random(7);
    size_t found = 0;
    for (auto _ : state)
        found += IO::Repository::Exists(f.names[random() % f.names.size()]);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lookup);

// One pass over every entry through the repository, CRC checked as always.
void PackPass(std::vector<uint8_t>& out)
{
    Fixture& f = Data();
    for (const std::string& name : f.names) {
        std::unique_ptr<IO::eStream> s = IO::Repository::Open(name, IO::STREAM_READ);
        s->Read(out.data(), size_t(s->Size()));
    }
    benchmark::DoNotOptimize(out.data());
}

void BM_ReadPackEntries(benchmark::State& state)
{
    Fixture& f = Data();
    IO::Repository::Reset();
    IO::MountPack(f.pack, "resource/");
    std::vector<uint8_t> out(4096);
    for (auto _ : state)
        PackPass(out);
    state.SetBytesProcessed(int64_t(state.iterations() * f.totalBytes));
}
BENCHMARK(BM_ReadPackEntries)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state)
        if (!ZlibPass()) {
            state.SkipWithError("uncompress failed");
            break;
        }
    state.SetBytesProcessed(int64_t(state.iterations() * f.totalBytes));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

// Both in turn, so a change of the machine's load hits both alike, and the
// time the core spent on a neighbour's work counts for neither.
void BM_PackVersusZlib(benchmark::State& state)
{
    Fixture& f = Data();
    IO::Repository::Reset();
    IO::MountPack(f.pack, "resource/");
    std::vector<uint8_t> out(4096);
    bool failed = false;
    Bench::TimeInTurn(state, 0, 1, [&] { PackPass(out); }, [&] { failed = !ZlibPass() || failed; });
    if (failed)
        state.SkipWithError("uncompress failed");
    state.SetBytesProcessed(int64_t(state.iterations() * f.totalBytes * 2));
}
BENCHMARK(BM_PackVersusZlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {}, {{"pack_read_vs_zlib_uncompress", "BM_PackVersusZlib", "reference_over_ours"}});
}
