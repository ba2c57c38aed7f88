// Packing 2,000 glyph-sized rectangles into 512 x 512 atlas pages.
//
// Reference: the shelf packer (rows of the tallest glyph, left to right) that
// a font baker would write first; it is the floor that the maximal-rectangles
// packer has to beat on occupancy while staying cheap enough for load time.
// Counters: pages used and the share of the used pages' area covered by glyphs.
// The time ratios (the shelf packer's over ours) are printed last.
#include "core/eRectPacker.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int PageSize = 512;
constexpr int GlyphCount = 2000;

struct Size
{
    int w, h;
};

// Glyph boxes of a few font sizes: widths 4..27, heights 9..32, fixed seed.
std::vector<Size> Glyphs()
{
    std::vector<Size> glyphs;
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    for (int i = 0; i < GlyphCount; ++i)
    {
        const int font = int(next() % 4);
        const int height = 9 + font * 7 + int(next() % 3);
        const int width = 4 + int(next() % uint32_t(height - 4 > 0 ? height - 4 : 1));
        glyphs.push_back({width, height});
    }
    return glyphs;
}

// pageArea: glyph area per page; every page but the last is one the packer gave up on.
void Report(benchmark::State& state, const std::vector<long long>& pageArea)
{
    const int pages = int(pageArea.size());
    long long area = 0, full = 0;
    for (int i = 0; i < pages; ++i)
    {
        area += pageArea[size_t(i)];
        if (i + 1 < pages)
            full += pageArea[size_t(i)];
    }
    state.counters["pages"] = pages;
    state.counters["occupancy_%"] = 100.0 * double(area) / (double(pages) * PageSize * PageSize);
    if (pages > 1)
        state.counters["full_page_occupancy_%"] = 100.0 * double(full) / (double(pages - 1) * PageSize * PageSize);
    state.counters["glyphs/s"] = benchmark::Counter(double(GlyphCount), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MaxRectsPacker(benchmark::State& state)
{
    const std::vector<Size> glyphs = Glyphs();
    const int spacing = int(state.range(0));
    std::vector<long long> pageArea;
    for (auto _ : state)
    {
        std::vector<eRectPacker> packers;
        pageArea.clear();
        for (const Size& g : glyphs)
        {
            size_t page = 0;
            for (; page < packers.size(); ++page)
            {
                eIntRect r{0, 0, g.w, g.h};
                if (packers[page].Insert(r))
                    break;
            }
            if (page == packers.size())
            {
                packers.emplace_back(spacing);
                packers.back().AddFree({0, 0, PageSize, PageSize});
                pageArea.push_back(0);
                eIntRect r{0, 0, g.w, g.h};
                packers.back().Insert(r);
            }
            pageArea[page] += (long long)g.w * g.h;
        }
        benchmark::DoNotOptimize(packers.data());
    }
    Report(state, pageArea);
}
BENCHMARK(BM_MaxRectsPacker)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// The reference: shelves as tall as their first glyph.
void BM_ShelfReference(benchmark::State& state)
{
    const std::vector<Size> glyphs = Glyphs();
    const int spacing = int(state.range(0));
    std::vector<long long> pageArea;
    for (auto _ : state)
    {
        pageArea.assign(1, 0);
        int x = 0, y = 0, shelf = 0;
        for (const Size& g : glyphs)
        {
            const int w = g.w + spacing, h = g.h + spacing;
            if (x + w > PageSize)
            {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            if (y + h > PageSize)
            {
                pageArea.push_back(0);
                x = y = shelf = 0;
            }
            x += w;
            shelf = shelf > h ? shelf : h;
            pageArea.back() += (long long)g.w * g.h;
        }
        benchmark::DoNotOptimize(x);
    }
    Report(state, pageArea);
}
BENCHMARK(BM_ShelfReference)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv,
                                {{"maxrects_vs_shelf_0", "BM_MaxRectsPacker/0", "BM_ShelfReference/0"},
                                 {"maxrects_vs_shelf_2", "BM_MaxRectsPacker/2", "BM_ShelfReference/2"}});
}
