// The inventory grid box: FindPlace in 10 x 10 boxes holding 20, 30 and 40
// items of four sizes (1 x 1 to 2 x 2) against a brute-force search (every
// origin against every cell of every item's rectangle); and TryRearrange of
// the same boxes plus the item being placed against stb_rect_pack packing
// the same rectangles into the same 10 x 10 target. "ratio
// inventory_findplace_<N>" and "ratio inventory_repack_<N>" are the
// reference's time over the box's.
//
// What costs the difference: the box answers from a cell grid of the items
// that cover each cell, where the brute force walks the item list for each
// cell. The trial repacking works on plain piece records and a cell grid,
// but each piece is still a first-fit scan from the first cell through the
// box's own counting (stack limits, what may stack, a stable sort that
// keeps every machine's layout the same), and the result is a list of
// per-piece entries; stb_rect_pack keeps a skyline of plain rectangles.
#include "bench/RatioReporter.h"

#include "units/eInventoryBox.h"
#include "units/eInventoryItem.h"
#include "units/eStuff.h"

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <memory>
#include <vector>

namespace {

constexpr int kSide = 10;

struct eRect
{
    int x, y, w, h;
};

struct eWorld
{
    std::vector<eRefPtr<eStuff>> kinds;
    Inventory::eBox box;
    std::vector<eRect> rects;
    std::vector<std::unique_ptr<Inventory::eItem>> queries;
    std::unique_ptr<Inventory::eItem> repacked;

    explicit eWorld(int count)
    {
        const int sizes[][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
        for (const auto& size : sizes) {
            eRefPtr<eStuff> kind = eRefPtr<eStuff>::Adopt(new eStuff());
            kind->inventory.width = int8_t(size[0]);
            kind->inventory.height = int8_t(size[1]);
            kind->inventory.weight = 1.0f;
            kind->serial = int32_t(kinds.size());
            kinds.push_back(kind);
        }
        box.SetSize(kSide, kSide);
        box.SetStackWeight(1.0f);
        uint32_t seed = 12345;
        int placed = 0;
        for (int attempt = 0; placed < count && attempt < 10000; ++attempt) {
            seed = seed * 1664525u + 1013904223u;
            eStuff* kind = kinds[(seed >> 16) % kinds.size()].Get();
            auto* item = new Inventory::eItem(eStuffObject(kind, 1));
            // Scattered origins leave the gaps a first-fit scan must pass.
            const Inventory::eCell cell{int8_t((seed >> 8) % kSide), int8_t((seed >> 20) % kSide)};
            if (box.CountFitting(*item, cell) == 1) {
                box.Append(item, cell);
                rects.push_back({cell.x, cell.y, kind->inventory.width, kind->inventory.height});
                ++placed;
            } else {
                delete item;
            }
        }
        for (const eRefPtr<eStuff>& kind : kinds)
            queries.emplace_back(new Inventory::eItem(eStuffObject(kind.Get(), 1)));
        repacked = std::make_unique<Inventory::eItem>(eStuffObject(kinds[3].Get(), 1));
    }

    int Ours()
    {
        int sum = 0;
        for (const auto& query : queries) {
            Inventory::eCell cell;
            sum += box.FindPlace(*query, &cell, false) + cell.x + cell.y;
        }
        return sum;
    }
    int BruteForce() const
    {
        int sum = 0;
        for (const auto& query : queries) {
            const int w = query->GetStuff()->inventory.width, h = query->GetStuff()->inventory.height;
            bool found = false;
            for (int y = 0; y <= kSide - h && !found; ++y)
                for (int x = 0; x <= kSide - w && !found; ++x) {
                    bool free = true;
                    for (int dy = 0; dy < h && free; ++dy)
                        for (int dx = 0; dx < w && free; ++dx)
                            for (const eRect& r : rects)
                                if (x + dx >= r.x && x + dx < r.x + r.w && y + dy >= r.y && y + dy < r.y + r.h) {
                                    free = false;
                                    break;
                                }
                    if (free) {
                        sum += 1 + x + y;
                        found = true;
                    }
                }
        }
        return sum;
    }
    int Repack() { return box.TryRearrange(*repacked) ? 1 : 0; }
    int StbPack() const
    {
        stbrp_context context;
        stbrp_node nodes[kSide];
        std::vector<stbrp_rect> packed(rects.size() + 1);
        for (size_t i = 0; i < rects.size(); ++i)
            packed[i] = {int(i), rects[i].w, rects[i].h, 0, 0, 0};
        packed.back() = {int(rects.size()), 2, 2, 0, 0, 0};
        stbrp_init_target(&context, kSide, kSide, nodes, kSide);
        return stbrp_pack_rects(&context, packed.data(), int(packed.size()));
    }
};

void BM_FindPlace(benchmark::State& state)
{
    eWorld world(int(state.range(0)));
    int sink = 0;
    Bench::TimeInterleaved(state, 50, [&] { sink += world.Ours(); }, [&] { sink += world.BruteForce(); });
    benchmark::DoNotOptimize(sink);
    state.counters["items"] = double(world.box.Items().size());
}
BENCHMARK(BM_FindPlace)->Arg(20)->Arg(30)->Arg(40);

void BM_Repack(benchmark::State& state)
{
    eWorld world(int(state.range(0)));
    int sink = 0;
    Bench::TimeInterleaved(state, 20, [&] { sink += world.Repack(); }, [&] { sink += world.StbPack(); });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Repack)->Arg(20)->Arg(30)->Arg(40);

} // namespace

int main(int argc, char** argv)
{
    return Bench::RunWithRatios(argc, argv, {},
                                {{"inventory_findplace_20", "BM_FindPlace/20", "reference_over_ours"},
                                 {"inventory_findplace_30", "BM_FindPlace/30", "reference_over_ours"},
                                 {"inventory_findplace_40", "BM_FindPlace/40", "reference_over_ours"},
                                 {"inventory_repack_20", "BM_Repack/20", "reference_over_ours"},
                                 {"inventory_repack_30", "BM_Repack/30", "reference_over_ours"},
                                 {"inventory_repack_40", "BM_Repack/40", "reference_over_ours"}});
}
