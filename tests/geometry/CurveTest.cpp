/*
 * Checks a curve of points that are added in any order, sorted and then evaluated by linear
 * interpolation. Left of the first point its value is held; right of the last the evaluation fails
 * and gives 0. A single point answers for all x tried here.
 */
#include "geometry/eCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Curve, EvaluatesByInterpolationOnATable)
{
    eCurve curve;
    curve.Add(10, 100);
    curve.Add(0, 0);
    curve.Add(20, 50);
    curve.Sort();
    struct Case
    {
        float x;
        bool found;
        float y;
    };
    const Case cases[] = {
        {5, true, 50},      {-3, true, 0},   {0, true, 0},     {10, true, 100},
        {15, true, 75},     {20, true, 50},  {20.5f, false, 0}, {1e30f, false, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a 0 after a failed evaluation shows that it was written.
        float y = -1;
        EXPECT_EQ(curve.Evaluate(c.x, y), c.found) << c.x;
        EXPECT_FLOAT_EQ(y, c.y) << c.x;
    }
}

TEST(Curve, SinglePointEmptyAndEqualX)
{
    eCurve curve;
    float y = -1;
    EXPECT_FALSE(curve.Evaluate(1, y));
    EXPECT_EQ(y, 0.0f);

    curve.Add(4, 7);
    for (float x : {-100.0f, 4.0f, 1e6f}) {
        EXPECT_TRUE(curve.Evaluate(x, y));
        EXPECT_EQ(y, 7.0f);
    }

    // Equal x: the point added first wins, before and after sorting.
    eCurve step;
    step.Add(5, 2);
    step.Add(0, 0);
    step.Add(5, 1);
    step.Add(10, 3);
    step.Sort();
    ASSERT_EQ(step.Points().size(), 4u);
    EXPECT_EQ(step.Points()[1].y, 2.0f);
    EXPECT_EQ(step.Points()[2].y, 1.0f);
    EXPECT_TRUE(step.Evaluate(5, y));
    EXPECT_FLOAT_EQ(y, 2.0f);
    EXPECT_TRUE(step.Evaluate(7.5f, y));
    // Halfway between x = 5 and x = 10: the mean of 1 and 3.
    EXPECT_FLOAT_EQ(y, 2.0f); // from (5, 1) towards (10, 3)

    step.Clear();
    EXPECT_TRUE(step.IsEmpty());
    EXPECT_FALSE(step.Evaluate(5, y));
}

} // namespace
