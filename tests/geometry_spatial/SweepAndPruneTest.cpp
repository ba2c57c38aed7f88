// The broad phase on its own: pair words, buckets, the ID table.
#include "geometry/spatial/eAreaCache.h"
#include "geometry/spatial/eCollisionTable.h"
#include "geometry/spatial/eSpatialArea.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Pins down how area IDs become pair words, how those words are grouped into buckets, and how the
// IDs themselves are handed out. A word holds the lower ID in its low 15 bits and the higher ID
// from bit 15 up, with separate flag bits for pair state. The bucket follows from both IDs modulo
// 32, so adding, removing, collecting partners and iterating all depend on that layout. The ID
// table must therefore never hand out an ID wider than 15 bits.
TEST(CollisionTable, PairWordKeepsLowerIdFirstAndPicksTheResidueBucket)
{
    const uint32_t w = eCollisionTable::PairWord(70, 5);
    EXPECT_EQ(eCollisionTable::Lower(w), 5);
    EXPECT_EQ(eCollisionTable::Higher(w), 70);
    EXPECT_EQ(w & (eCollisionTable::kNow | eCollisionTable::kBefore), 0u);
    // 70 % 32 is 6, so the pair lands in bucket 6 * 32 + 5 = 197.
    EXPECT_EQ(eCollisionTable::Bucket(w), (70 % 32) * 32 + 5);
    EXPECT_EQ(eCollisionTable::PairWord(32767, 0) >> 15, 32767u);
}

TEST(CollisionTable, RemoveDropsEveryCopyAndKeepsTheOthersInOrder)
{
    eCollisionTable table;
    table.Init(nullptr);
    // 1-33 and 1-65 share a bucket with 1-97 (higher residue 1, lower residue 1).
    table.Add(eCollisionTable::PairWord(1, 33));
    table.Add(eCollisionTable::PairWord(1, 65));
    // Argument order does not matter, so this stores a second copy of the first word; Add does not
    // filter duplicates.
    table.Add(eCollisionTable::PairWord(33, 1));
    table.Add(eCollisionTable::PairWord(1, 97));
    table.Remove(eCollisionTable::PairWord(1, 33));
    const std::vector<uint32_t>& bucket = table.GetBucket(eCollisionTable::Bucket(eCollisionTable::PairWord(1, 33)));
    ASSERT_EQ(bucket.size(), 2u);
    EXPECT_EQ(eCollisionTable::Higher(bucket[0]), 65);
    EXPECT_EQ(eCollisionTable::Higher(bucket[1]), 97);
}

TEST(CollisionTable, CollectPartnersListsLowerRoleFirstThenHigherRole)
{
    eCollisionTable table;
    table.Init(nullptr);
    std::vector<int32_t> partners;
    table.CollectPartners(40, partners);
    EXPECT_TRUE(partners.empty());

    table.Add(eCollisionTable::PairWord(40, 3));  // 40 higher
    table.Add(eCollisionTable::PairWord(40, 100)); // 40 lower, higher residue 4
    table.Add(eCollisionTable::PairWord(40, 65));  // 40 lower, higher residue 1
    table.Add(eCollisionTable::PairWord(7, 8));
    table.CollectPartners(40, partners);
    // Order follows bucket numbers, not insertion. As the lower ID, 40 has residue 8, so 65 sits
    // in bucket 1 * 32 + 8 = 40 and 100 in bucket 4 * 32 + 8 = 136. Partner 3 comes last because
    // 40 is the higher ID there.
    EXPECT_EQ(partners, (std::vector<int32_t>{65, 100, 3}));

    std::vector<int32_t> ended;
    // Index 0 is enough because no other pair added here falls in bucket 136.
    uint32_t& marked = table.GetBucket(eCollisionTable::Bucket(eCollisionTable::PairWord(40, 100)))[0];
    marked |= eCollisionTable::kNow;
    table.RemoveAllOf(40, ended);
    EXPECT_EQ(ended, std::vector<int32_t>{100}); // only the pair that was intersecting
    // All three pairs of 40 are gone, including the two not reported; 7-8 remains.
    EXPECT_EQ(table.GetPairCount(), 1u);
}

TEST(CollisionTable, IterationVisitsBucketsInOrderAndAllowsInPlaceChanges)
{
    eCollisionTable table;
    table.Init(nullptr);
    table.Add(eCollisionTable::PairWord(33, 2)); // bucket 34
    table.Add(eCollisionTable::PairWord(0, 1));  // bucket 32
    table.Add(eCollisionTable::PairWord(1, 2));  // bucket 65
    std::vector<int> buckets;
    for (auto c = table.Begin(); !c.AtEnd(); c.Next()) {
        buckets.push_back(eCollisionTable::Bucket(c.Word()));
        // Word() gives a reference into the table, and setting a flag leaves the bucket unchanged.
        c.Word() |= eCollisionTable::kBefore;
    }
    EXPECT_EQ(buckets, (std::vector<int>{32, 34, 65}));
    for (auto c = table.Begin(); !c.AtEnd(); c.Next())
        EXPECT_TRUE(c.Word() & eCollisionTable::kBefore);
    table.Release();
    EXPECT_EQ(table.GetBucketCount(), 0);
    EXPECT_TRUE(table.Begin().AtEnd());
}

TEST(AreaCache, FreedIdIsReusedBeforeHigherOnes)
{
    // Sized up front so the addresses given to the cache stay valid; Free writes -1 through them.
    std::vector<eSpatialArea> areas(12);
    eAreaCache cache;
    for (int i = 0; i < 10; ++i)
        areas[size_t(i)].m_id = cache.Allocate(&areas[size_t(i)]);
    EXPECT_EQ(areas[9].m_id, 9);
    cache.Free(5);
    cache.Free(3);
    EXPECT_EQ(areas[3].m_id, -1);
    EXPECT_FALSE(cache.IsValid(3));
    areas[10].m_id = cache.Allocate(&areas[10]);
    // IDs 0 to 9 were handed out, so a fresh one would be 10; the freed 3 and 5 come first.
    EXPECT_EQ(areas[10].m_id, 3);
    areas[11].m_id = cache.Allocate(&areas[11]);
    EXPECT_EQ(areas[11].m_id, 5);
    EXPECT_TRUE(areas[11].m_changed);
    cache.Check();

    // This area sits in slot 5.
    areas[11].m_id = 7; // an entry whose area carries another ID
    EXPECT_FATAL(cache.Check(), "error in area cache");
}

TEST(AreaCache, RefusesMoreAreasThanPairWordsCanAddress)
{
    auto areas = std::make_unique<eSpatialArea[]>(eAreaCache::kMaxAreas + 1);
    eAreaCache cache;
    for (int i = 0; i < eAreaCache::kMaxAreas; ++i)
        areas[size_t(i)].m_id = cache.Allocate(&areas[size_t(i)]);
    // 32767 is 2^15 - 1, the largest ID a pair word's field can hold.
    EXPECT_EQ(areas[eAreaCache::kMaxAreas - 1].m_id, 32767);
    EXPECT_FATAL(cache.Allocate(&areas[eAreaCache::kMaxAreas]), "too many areas");
    // A freed ID is still available at the limit.
    cache.Free(100);
    EXPECT_EQ(cache.Allocate(&areas[eAreaCache::kMaxAreas]), 100);
    for (int i = 0; i <= eAreaCache::kMaxAreas; ++i)
        areas[size_t(i)].m_id = -1; // not registered in any storage
}
