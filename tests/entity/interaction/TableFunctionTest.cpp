// The tabulated function's lookup, its sorting and its one fatal error.
#include "entity/interaction/eTableFunction.h"

#include "TestSupport.h"
#include "data/eSDLReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

// Points go in through Add in the order listed and Sort is not called, so the cases below list
// theirs by ascending x.
eTableFunction Table(std::initializer_list<eTableFunction::ePoint> points)
{
    eTableFunction table;
    for (const eTableFunction::ePoint& p : points)
        table.Add(p.x, p.y);
    return table;
}

TEST(TableFunction, LinearLookupHoldsItsEnds)
{
    struct Case
    {
        eTableFunction table;
        float x, expected;
    };
    // Between two points y is interpolated: 0.25 is halfway from 0 to 0.5, so 1.2 and 0.9 give
    // 1.05. Outside the range the nearest end's y holds, and an empty table gives 0.
    const Case cases[] = {
        {Table({}), 5.0f, 0.0f},
        {Table({{3.0f, 7.0f}}), -100.0f, 7.0f},
        {Table({{3.0f, 7.0f}}), 100.0f, 7.0f},
        {Table({{0.0f, 0.0f}, {10.0f, 1.0f}}), 5.0f, 0.5f},
        {Table({{0.0f, 0.0f}, {10.0f, 1.0f}}), -3.0f, 0.0f},
        {Table({{0.0f, 0.0f}, {10.0f, 1.0f}}), 12.0f, 1.0f},
        {Table({{0.0f, 0.0f}, {10.0f, 1.0f}}), 10.0f, 1.0f},
        // Equal x: a value on it takes the earlier segment, never a division by 0.
        {Table({{0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 5.0f}, {2.0f, 5.0f}}), 1.0f, 1.0f},
        {Table({{0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 5.0f}, {2.0f, 5.0f}}), 1.5f, 5.0f},
        {Table({{0.0f, 1.2f}, {0.5f, 0.9f}, {1.0f, 0.7f}, {2.0f, 0.0f}}), 0.25f, 1.05f},
        {Table({{0.0f, 1.2f}, {0.5f, 0.9f}, {1.0f, 0.7f}, {2.0f, 0.0f}}), 1.5f, 0.35f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.table.GetLinear(c.x), c.expected, 1e-6f) << "at " << c.x;
}

// A NaN makes every ordered comparison false, so even a valid table cannot place it.
TEST(TableFunction, AValueThatComparesWithNothingIsTheFatalError)
{
    // The last pair bounds every value below it, so only no number finds no segment.
    EXPECT_FATAL(Table({{0.0f, 0.0f}, {10.0f, 1.0f}}).GetLinear(std::nanf("")), "wrong table in linear function");
}

TEST(TableFunction, SortingIsStableAndReadingAppends)
{
    // Both points at x 2 differ in y, so a sort that swapped them would show.
    eSDLReader reader(eSDLSource{"{2 20} {0 0} {2 21} {1 10}"});
    eTableFunction table;
    table.ReadPoints(reader);
    // An assert, because the indexing below needs all four points.
    ASSERT_EQ(table.Size(), 4u);
    EXPECT_EQ(table[0].x, 2.0f) << "kept in the order read";
    table.Sort();
    const float xs[] = {0.0f, 1.0f, 2.0f, 2.0f};
    const float ys[] = {0.0f, 10.0f, 20.0f, 21.0f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table[i].x, xs[i]);
        EXPECT_EQ(table[i].y, ys[i]) << "equal x keep their order";
    }
    // The lookup relies on the sorted order: 0.5 is halfway from (0, 0) to (1, 10), hence 5.
    EXPECT_FLOAT_EQ(table.GetLinear(0.5f), 5.0f);
}

} // namespace
