#include "core/eRectPacker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

eIntRect Request(int w, int h)
{
    return {0, 0, w, h};
}

bool NoFreeInsideAnother(const std::vector<eIntRect>& free)
{
    for (size_t a = 0; a < free.size(); ++a)
        for (size_t b = 0; b < free.size(); ++b)
            if (a != b && Intersection(free[a], free[b]) == free[a])
                return false;
    return true;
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
    EXPECT_EQ(packer.GetFree(), (std::vector<eIntRect>{{0, 12, 64, 64}, {12, 0, 64, 64}}));
}

TEST(RectPacker, BestAreaFitWins)
{
    eRectPacker packer;
    packer.AddFree({0, 0, 20, 20});
    packer.AddFree({100, 100, 112, 112});
    eIntRect r = Request(10, 10);
    ASSERT_TRUE(packer.Insert(r));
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
    EXPECT_EQ(packer.GetFree(), (std::vector<eIntRect>{{50, 50, 66, 66}}));
}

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
    EXPECT_GE(area * 100, (long long)c.minOccupancyPercent * c.page * c.page) << c.name << ": " << area;
}

std::vector<std::pair<int, int>> Repeat(int w, int h, int n)
{
    return std::vector<std::pair<int, int>>(size_t(n), {w, h});
}

std::vector<std::pair<int, int>> Mixed()
{
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < 200; ++i)
        sizes.push_back({4 + (i * 7) % 13, 6 + (i * 5) % 11});
    return sizes;
}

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
