/*
 * Tests the manager that hands out integer ids from a fixed range through a tree whose nodes carry
 * a free count and a hold-off mark. Allocate and MarkUsed take ids, and Release returns one with a
 * hold-off counted in Tick calls. The tests of allocation order under hold-off use up all 64 ids
 * first, so that only the released ones compete for the next Allocate.
 */
#include "core/eUIDManager.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(UIDManager, HandsOutIdsInOrderUntilFull)
{
    eUIDManager ids(40);
    // 40 ids need two 32-bit words, so one split below the root is enough.
    EXPECT_EQ(ids.GetWordCount(), 2);
    EXPECT_EQ(ids.GetDepth(), 1);
    EXPECT_EQ(ids.GetNodeCount(), 4);
    for (int expected = 0; expected < 40; ++expected)
    {
        int id = -1;
        ASSERT_TRUE(ids.Allocate(id));
        EXPECT_EQ(id, expected);
    }
    int id = -1;
    EXPECT_FALSE(ids.Allocate(id));
    // A failed Allocate leaves the caller's variable as it was.
    EXPECT_EQ(id, -1);
}

TEST(UIDManager, EmptyRangeNeverAllocates)
{
    eUIDManager ids(0);
    int id = -1;
    EXPECT_FALSE(ids.Allocate(id));
    EXPECT_EQ(id, -1);
}

TEST(UIDManager, ThreeLevelTreeCoversPartialWords)
{
    // 70 ids: 3 words, depth 2, the fourth leaf covers nothing.
    eUIDManager ids(70);
    EXPECT_EQ(ids.GetDepth(), 2);
    for (int expected = 0; expected < 70; ++expected)
    {
        int id = -1;
        ASSERT_TRUE(ids.Allocate(id));
        ASSERT_EQ(id, expected);
    }
    int id = -1;
    EXPECT_FALSE(ids.Allocate(id));
    // Node 0 is the root. Its count reaches 0 after exactly 70 ids, so the 26 spare bits of the
    // third word were never counted as free.
    EXPECT_EQ(ids.GetNodeFree(0), 0);
}

struct HoldOffCase
{
    bool releaseRight;
    int expected;
};

class UIDManagerHoldOff : public ::testing::TestWithParam<HoldOffCase> {};

// Id 5 returns to the left half (0..31) with hold-off 100. If 40 returns to the right half with
// none, 40 wins. Otherwise 5 is the only free id and is handed out at once: hold-off orders the
// choice but forbids nothing.
TEST_P(UIDManagerHoldOff, PrefersTheHalfWithLessHoldOff)
{
    eUIDManager ids(64);
    for (int i = 0; i < 64; ++i)
    {
        int id = -1;
        ASSERT_TRUE(ids.Allocate(id));
    }
    ASSERT_TRUE(ids.Release(5, 100));
    if (GetParam().releaseRight) {
        ASSERT_TRUE(ids.Release(40, 0));
    }
    int id = -1;
    ASSERT_TRUE(ids.Allocate(id));
    EXPECT_EQ(id, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UIDManagerHoldOff,
                         ::testing::Values(HoldOffCase{true, 40}, HoldOffCase{false, 5}));

TEST(UIDManager, HoldOffRunsOutWithTicks)
{
    eUIDManager ids(64);
    for (int i = 0; i < 64; ++i)
    {
        int id = -1;
        ids.Allocate(id);
    }
    ids.Release(40, 3);
    ids.Release(5, 10); // the root's mark now holds the left half longer
    // Four ticks pass mark 3 of id 40 but not mark 10 of id 5.
    for (int i = 0; i < 4; ++i)
        ids.Tick();
    int id = -1;
    ASSERT_TRUE(ids.Allocate(id));
    EXPECT_EQ(id, 40);
    ASSERT_TRUE(ids.Allocate(id));
    EXPECT_EQ(id, 5);
}

TEST(UIDManager, HugeHoldOffStaysInTheFuture)
{
    eUIDManager ids(64);
    for (int i = 0; i < 64; ++i)
    {
        int id = -1;
        ids.Allocate(id);
    }
    // With the clock at 10, a plain sum with INT32_MAX would overflow to a negative mark, and 5
    // would then win over 40 with its mark of 15.
    for (int i = 0; i < 10; ++i)
        ids.Tick();
    ids.Release(5, INT32_MAX); // must not wrap into a mark already passed
    ids.Release(40, 5);
    int id = -1;
    ASSERT_TRUE(ids.Allocate(id));
    EXPECT_EQ(id, 40);
}

TEST(UIDManager, ClockWrapReducesMarksNeverBelowZero)
{
    eUIDManager ids(64);
    ids.MarkUsed(3);
    ids.MarkUsed(40);
    for (int i = 0; i < 10; ++i)
        ids.Tick();
    ids.Release(3, eUIDManager::ClockWrap); // mark far beyond the wrap
    ids.Release(40, 5);                     // mark 15, long passed at the wrap
    const int leftMark = ids.GetNodeMark(1);
    for (int i = ids.GetClock(); i < eUIDManager::ClockWrap; ++i)
        ids.Tick();
    EXPECT_EQ(ids.GetClock(), 0);
    // The mark drops by as much as the clock did, so the hold-off still to run is unchanged. On
    // the right, 15 less the wrap would be negative, so it stops at 0.
    EXPECT_EQ(ids.GetNodeMark(1), leftMark - eUIDManager::ClockWrap);
    EXPECT_EQ(ids.GetNodeMark(2), 0);
}

TEST(UIDManager, MarkedIdIsNeverHandedOut)
{
    eUIDManager ids(64);
    ASSERT_TRUE(ids.MarkUsed(0));
    ASSERT_TRUE(ids.MarkUsed(33));
    EXPECT_FALSE(ids.MarkUsed(33));
    // 64 ids less the two marked ones leave 62.
    for (int i = 0; i < 62; ++i)
    {
        int id = -1;
        ASSERT_TRUE(ids.Allocate(id));
        EXPECT_NE(id, 0);
        EXPECT_NE(id, 33);
    }
    int id = -1;
    EXPECT_FALSE(ids.Allocate(id));
}

TEST(UIDManager, ReleaseOfFreeIdChangesNothing)
{
    eUIDManager ids(40);
    int id = -1;
    ids.Allocate(id);
    EXPECT_FALSE(ids.Release(7, 10));
    EXPECT_EQ(ids.GetNodeFree(0), 39);
    EXPECT_EQ(ids.GetNodeMark(0), 0);
    EXPECT_TRUE(ids.Release(0, 10));
    // Counting a second release would push the root to 41 free ids out of 40.
    EXPECT_FALSE(ids.Release(0, 10));
    EXPECT_EQ(ids.GetNodeFree(0), 40);
}

TEST(UIDManager, IdsOutOfRangeAreDataErrors)
{
    // Saved games carry ids; a bad one must not write past the tables.
    eUIDManager ids(40);
    EXPECT_FATAL(ids.MarkUsed(40), "Id 40 out of range 0..39");
    EXPECT_FATAL(ids.MarkUsed(-1), "out of range");
    EXPECT_FATAL(ids.Release(1000, 0), "Id 1000 out of range");
    eUIDManager none(0);
    EXPECT_FATAL(none.MarkUsed(0), "out of range");
    EXPECT_EQ(ids.GetNodeFree(0), 40);
}

} // namespace
