// The key sort of the layers against std::stable_sort, and texture ranks.
#include "render/eLayerSort.h"
#include "render/eOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

using namespace Render;

TEST(LayerSort, MatchesAStableSortOfTheSameKeys)
{
    // The fixed seed repeats the same random sequence on every run, so a failing count and index
    // can be reproduced.
    std::mt19937_64 random(20);
    // Key shapes the layers make: a few pass keys, ranks and depths; wide
    // random keys; keys that differ in one byte only; all equal.
    auto few = [&] { return MaterialSortKey(0x1000101u + uint32_t(random() % 3), uint16_t(random() % 4), uint16_t(random() % 5)); };
    auto wide = [&] { return uint64_t(random()); };
    // Only bits 16 to 23 vary: a random byte of 0xAB gives 0x1234000000AB5600.
    auto oneByte = [&] { return uint64_t(0x1234000000005600ull) | uint64_t(random() % 256) << 16; };
    auto equal = [&] { return uint64_t(42); };
    const std::vector<std::function<uint64_t()>> shapes = {few, wide, oneByte, equal};
    eKeySort sort;
    // Each entry points to an operation of its own, so entries with equal keys can still be told
    // apart. The size must cover the largest count below.
    std::vector<eOperation> operations(3000);
    for (const auto& shape : shapes) {
        // One sorter serves all 20 sorts, so a sort of 3000 entries is followed by one of none,
        // and anything it keeps between calls must not leak.
        for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(17), size_t(3000)}) {
            std::vector<eSortEntry> entries(count);
            for (size_t i = 0; i < count; ++i)
                entries[i] = {shape(), &operations[i]};
            std::vector<eSortEntry> expected = entries;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const eSortEntry& a, const eSortEntry& b) { return a.key < b.key; });
            sort.Sort(entries.data(), entries.size());
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(entries[i].key, expected[i].key) << count << " at " << i;
                // This is the check for stability: where all keys are 42, only the operation
                // pointers show whether the input order survived.
                ASSERT_EQ(entries[i].operation, expected[i].operation) << count << " at " << i;
            }
        }
    }
}

TEST(LayerSort, TextureRanksFollowFirstAppearance)
{
    eTextureRanks ranks;
    std::vector<int> surfaces(500);
    ranks.Begin(4); // grows past what it expected
    for (size_t i = 0; i < surfaces.size(); ++i)
        EXPECT_EQ(ranks.Rank(&surfaces[i]), i);
    EXPECT_EQ(ranks.Rank(&surfaces[7]), 7);
    // Null is ranked like any other pointer: the surfaces took 0 to 499, so it gets 500 and keeps
    // it.
    EXPECT_EQ(ranks.Rank(nullptr), 500);
    EXPECT_EQ(ranks.Rank(nullptr), 500);
    // Begin forgets the earlier ranks: surface 9 had rank 9 and now gets 0 because it is asked for
    // first.
    ranks.Begin(10);
    EXPECT_EQ(ranks.Rank(&surfaces[9]), 0);
    EXPECT_EQ(ranks.Rank(&surfaces[0]), 1);
    EXPECT_EQ(ranks.Rank(&surfaces[9]), 0);
}
