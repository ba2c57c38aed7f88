/*
 * Checks the rectangle packer against a plain model of its algorithm and against hand-worked
 * layouts. Model and packer get the same requests, and after a step their results and whole free
 * lists must agree, order included, since order settles ties between equal fits. Other tests cover
 * refusals, spacing, the choice of area and how full a page gets. Rectangles are left, top, right,
 * bottom, with the right and bottom edges outside.
 */
#include "core/eRectPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

eIntRect Request(int w, int h)
{
    return {0, 0, w, h};
}

bool NoFreeInsideAnother(const std::vector<eIntRect>& free)
{
    // An intersection equal to a means a lies inside b. Two equal rectangles count as well.
    for (size_t a = 0; a < free.size(); ++a)
        for (size_t b = 0; b < free.size(); ++b)
            if (a != b && Intersection(free[a], free[b]) == free[a])
                return false;
    return true;
}

// The packer step by step as first designed: every split piece appended, the
// free list pruned by restarting passes. The packer must match it exactly.
struct LiteralPacker
{
    std::vector<eIntRect> free;

    bool Insert(eIntRect& rect, int spacing)
    {
        const int w = rect.Width() + spacing, h = rect.Height() + spacing;
        // Holds the smallest leftover area so far. The strict comparison below lets the earliest
        // of equal fits win.
        int bestValue = 0x1FFFFFFF;
        int best = -1;
        for (size_t i = 0; i < free.size(); ++i)
            if (free[i].Width() >= w && free[i].Height() >= h &&
                free[i].Width() * free[i].Height() - w * h < bestValue)
            {
                bestValue = free[i].Width() * free[i].Height() - w * h;
                best = int(i);
            }
        if (best < 0)
            return false;
        // Copied, because the erase that follows would invalidate a reference.
        const eIntRect f = free[size_t(best)];
        free.erase(free.begin() + best);
        const eIntRect p{f.left, f.top, f.left + w, f.top + h};
        auto add = [](std::vector<eIntRect>& list, const eIntRect& r) {
            if (!r.IsEmpty())
                list.push_back(r);
        };
        // The strip below keeps the full width and the strip to the right the full height, so they
        // overlap in the corner. Neither touches p, so both pass through the loop below uncut.
        add(free, {f.left, p.bottom, f.right, f.bottom});
        add(free, {p.right, p.top, f.right, f.bottom});
        std::vector<eIntRect> next;
        for (const eIntRect& r : free)
        {
            if (Intersection(r, p).IsEmpty())
            {
                // Kept as it is, even when empty, whereas pieces pass through add, which drops
                // empty ones.
                next.push_back(r);
                continue;
            }
            // Left, above, right and below of p, clamped to r. For r {0, 50, 512, 512} and p {0,
            // 50, 100, 80} the first two come out empty and are dropped, leaving {100, 50, 512,
            // 512} and {0, 80, 512, 512}.
            add(next, {r.left, r.top, std::max(r.left, p.left), r.bottom});
            add(next, {r.left, r.top, r.right, std::max(r.top, p.top)});
            add(next, {std::min(p.right, r.right), r.top, r.right, r.bottom});
            add(next, {r.left, std::min(p.bottom, r.bottom), r.right, r.bottom});
        }
        Prune(next);
        free = next;
        // The spacing stays reserved at the right and bottom but is not part of the rectangle
        // handed back.
        rect = {p.left, p.top, p.right - spacing, p.bottom - spacing};
        return true;
    }
    static void Prune(std::vector<eIntRect>& list)
    {
        for (bool removed = true; removed;)
        {
            removed = false;
            for (size_t q = 0; q < list.size() && !removed; ++q)
                for (size_t t = 0; t < list.size(); ++t)
                {
                    if (t == q)
                        continue;
                    const eIntRect c = Intersection(list[q], list[t]);
                    if (c == list[q] || c == list[t])
                    {
                        // Of two equal rectangles the one at q goes, which is the earlier. Erasing
                        // shifts the indices, so the scan starts again from the front.
                        list.erase(list.begin() + std::ptrdiff_t(c == list[q] ? q : t));
                        removed = true;
                        break;
                    }
                }
        }
    }
};

TEST(RectPacker, MatchesTheLiteralAlgorithmStepByStep)
{
    uint32_t state = 99;
    auto next = [&state](int n) {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % uint32_t(n));
    };
    // Twelve runs pair each spacing of 0 to 2 with each of the four page setups once.
    for (int run = 0; run < 12; ++run)
    {
        const int spacing = run % 3;
        const int page = 64 + 32 * (run % 4);
        eRectPacker packer(spacing);
        LiteralPacker literal;
        packer.AddFree({0, 0, page, page});
        literal.free.push_back({0, 0, page, page});
        if (run % 4 == 3)
        {
            // A second, overlapping free area given by the owner.
            packer.AddFree({page / 2, 0, page, page});
            literal.free.push_back({page / 2, 0, page, page});
        }
        if (run % 4 == 2)
        {
            // An empty area outside the page: it never takes a request but stays listed.
            packer.AddFree({page + 5, 3, page + 5, 9});
            literal.free.push_back({page + 5, 3, page + 5, 9});
        }
        // Requests average about 110 units of area, so 150 ask for some 16,500 against the 4,096
        // of the smallest page. Refusals are therefore compared too.
        for (int i = 0; i < 150; ++i)
        {
            eIntRect a{0, 0, 1 + next(20), 1 + next(20)};
            eIntRect b = a;
            const bool placed = packer.Insert(a);
            ASSERT_EQ(placed, literal.Insert(b, spacing)) << "run " << run << " insert " << i;
            ASSERT_EQ(a, b);
            ASSERT_EQ(packer.GetFree(), literal.free) << "run " << run << " insert " << i;
        }
    }
}

// As a text page is used: rectangles placed, given back and pruned, some
// pruned at once, some only after several were given back, in turn.
TEST(RectPacker, GivingBackAndPruningMatchTheLiteralAlgorithm)
{
    uint32_t state = 7;
    auto next = [&state](int n) {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % uint32_t(n));
    };
    for (int run = 0; run < 8; ++run)
    {
        const int page = 64 + 32 * (run % 4);
        eRectPacker packer;
        LiteralPacker literal;
        packer.AddFree({0, 0, page, page});
        literal.free.push_back({0, 0, page, page});
        std::vector<eIntRect> held;
        for (int i = 0; i < 400; ++i)
        {
            if (!held.empty() && next(3) == 0)
            {
                // One to four back, pruned after each or once after all.
                const bool each = next(2) == 0;
                for (int k = 1 + next(4); k > 0 && !held.empty(); --k)
                {
                    const size_t at = size_t(next(int(held.size())));
                    // With no spacing the placed rectangle is the whole reserved area, so giving
                    // it back returns everything. It goes to the end of both lists, which keeps
                    // their order equal.
                    packer.AddFree(held[at]);
                    literal.free.push_back(held[at]);
                    held.erase(held.begin() + std::ptrdiff_t(at));
                    if (each)
                    {
                        packer.Prune();
                        LiteralPacker::Prune(literal.free);
                    }
                }
                if (!each)
                {
                    packer.Prune();
                    LiteralPacker::Prune(literal.free);
                }
                ASSERT_EQ(packer.GetFree(), literal.free) << "run " << run << " step " << i;
                continue;
            }
            eIntRect a{0, 0, 1 + next(24), 1 + next(24)};
            eIntRect b = a;
            const bool placed = packer.Insert(a);
            ASSERT_EQ(placed, literal.Insert(b, 0)) << "run " << run << " step " << i;
            ASSERT_EQ(a, b);
            ASSERT_EQ(packer.GetFree(), literal.free) << "run " << run << " step " << i;
            if (placed)
                held.push_back(a);
        }
    }
}

TEST(RectPacker, FirstInsertSplitsThePage)
{
    eRectPacker packer;
    packer.AddFree({0, 0, 512, 512});
    eIntRect r = Request(100, 50);
    ASSERT_TRUE(packer.Insert(r));
    EXPECT_EQ(r, (eIntRect{0, 0, 100, 50}));
    EXPECT_EQ(packer.GetFree(), (std::vector<eIntRect>{{0, 50, 512, 512}, {100, 0, 512, 512}}));
}

TEST(RectPacker, TooLargeRequestFailsAndKeepsFreeList)
{
    eRectPacker packer;
    packer.AddFree({0, 0, 64, 64});
    eIntRect first = Request(10, 10);
    ASSERT_TRUE(packer.Insert(first));
    const std::vector<eIntRect> before = packer.GetFree();
    // The first insert left areas of 64 by 54 and 54 by 64, so even a page-sized request no longer
    // fits. A refusal must change neither the request nor the list.
    for (eIntRect r : {Request(65, 1), Request(1, 65), Request(64, 64)})
    {
        const eIntRect asked = r;
        EXPECT_FALSE(packer.Insert(r));
        EXPECT_EQ(r, asked);
        EXPECT_EQ(packer.GetFree(), before);
    }
    eRectPacker empty;
    eIntRect r = Request(1, 1);
    EXPECT_FALSE(empty.Insert(r));
}

TEST(RectPacker, SpacingReservesAreaButReturnsRequestedSize)
{
    eRectPacker packer(2);
    packer.AddFree({0, 0, 64, 64});
    eIntRect r = Request(10, 10);
    ASSERT_TRUE(packer.Insert(r));
    EXPECT_EQ(r, (eIntRect{0, 0, 10, 10}));
    // 12 by 12 was taken for a 10 by 10 request, so the free areas start at 12.
    EXPECT_EQ(packer.GetFree(), (std::vector<eIntRect>{{0, 12, 64, 64}, {12, 0, 64, 64}}));
}

TEST(RectPacker, BestAreaFitWins)
{
    eRectPacker packer;
    packer.AddFree({0, 0, 20, 20});
    packer.AddFree({100, 100, 112, 112});
    eIntRect r = Request(10, 10);
    ASSERT_TRUE(packer.Insert(r));
    // The leftover is 144 - 100 = 44 here against 400 - 100 = 300 in the area added first.
    EXPECT_EQ(r, (eIntRect{100, 100, 110, 110}));
}

TEST(RectPacker, EqualFitTakesTheFirst)
{
    eRectPacker packer;
    packer.AddFree({0, 0, 16, 16});
    packer.AddFree({50, 50, 66, 66});
    eIntRect r = Request(16, 16);
    ASSERT_TRUE(packer.Insert(r));
    EXPECT_EQ(r, (eIntRect{0, 0, 16, 16}));
    // An exact fit leaves two empty strips, which are not listed.
    EXPECT_EQ(packer.GetFree(), (std::vector<eIntRect>{{50, 50, 66, 66}}));
}

// A page side, the sizes requested in order, and what must come of them.
struct OccupancyCase
{
    const char* name;
    int page;
    std::vector<std::pair<int, int>> sizes;
    int expectedPlaced; // -1: only the occupancy is checked
    int minOccupancyPercent;
};

class RectPackerSets : public ::testing::TestWithParam<OccupancyCase> {};

// Every placement lies in the page, no two overlap, and the free list never
// holds a rectangle inside another.
TEST_P(RectPackerSets, PlacementsAreDisjointAndInsidePage)
{
    const OccupancyCase& c = GetParam();
    eRectPacker packer;
    const eIntRect page{0, 0, c.page, c.page};
    packer.AddFree(page);
    std::vector<eIntRect> placed;
    long long area = 0;
    for (auto [w, h] : c.sizes)
    {
        eIntRect r = Request(w, h);
        // A refusal is no failure here, as some cases ask for more than fits; the counts below
        // judge it.
        if (!packer.Insert(r))
            continue;
        ASSERT_EQ(r.Width(), w);
        ASSERT_EQ(r.Height(), h);
        ASSERT_EQ(Intersection(r, page), r);
        for (const eIntRect& other : placed)
            ASSERT_TRUE(Intersection(r, other).IsEmpty());
        for (const eIntRect& f : packer.GetFree())
            ASSERT_TRUE(Intersection(r, f).IsEmpty());
        ASSERT_TRUE(NoFreeInsideAnother(packer.GetFree()));
        placed.push_back(r);
        area += (long long)w * h;
    }
    if (c.expectedPlaced >= 0) {
        EXPECT_EQ(int(placed.size()), c.expectedPlaced) << c.name;
    }
    // Multiplied out to avoid rounding: 85 percent of a 128 page needs an area of at least 13,927
    // out of 16,384.
    EXPECT_GE(area * 100, (long long)c.minOccupancyPercent * c.page * c.page) << c.name << ": " << area;
}

std::vector<std::pair<int, int>> Repeat(int w, int h, int n)
{
    return std::vector<std::pair<int, int>>(size_t(n), {w, h});
}

std::vector<std::pair<int, int>> Mixed()
{
    std::vector<std::pair<int, int>> sizes;
    // Widths run over 4 to 16 and heights over 6 to 16. The 200 sizes add up to roughly 22,000,
    // more than a 128 page holds.
    for (int i = 0; i < 200; ++i)
        sizes.push_back({4 + (i * 7) % 13, 6 + (i * 5) % 11});
    return sizes;
}

// Where 100 percent is asked, the placed sizes tile the page exactly. In the alternating case 8 by
// 64, 56 by 8 and 56 by 56 fill it, so the last two requests must be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectPackerSets,
    ::testing::Values(OccupancyCase{"exact tiles fill the page", 64, Repeat(16, 16, 16), 16, 100},
                      OccupancyCase{"one more tile than fits", 64, Repeat(16, 16, 17), 16, 100},
                      OccupancyCase{"strips", 64, Repeat(64, 8, 9), 8, 100},
                      OccupancyCase{"tall and wide alternate", 64,
                                    {{8, 64}, {56, 8}, {56, 56}, {8, 8}, {1, 1}}, 3, 100},
                      OccupancyCase{"glyph mix overflows the page", 128, Mixed(), -1, 85}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
