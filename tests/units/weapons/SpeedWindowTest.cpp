// The time-weighted window of weapon places and the line of fire: the
// trapezoid mean over the samples' times, samples sharing one time standing
// as their mean, and the samples past the window's length dropped.
#include "units/weapons/eWeaponPlace.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct eSample
{
    int32_t time;
    float value;
};

TEST(SpeedWindow, TheMeanOverTheSamplesTimes)
{
    struct Case
    {
        const char* what;
        std::vector<eSample> samples;
        float average;
        size_t kept;
    };
    const Case cases[] = {
        {"one sample", {{0, 4}}, 4.0f, 1},
        {"two at one time", {{10, 5}, {10, 7}}, 6.0f, 2},
        {"a trapezoid", {{0, 2}, {10, 4}}, 3.0f, 2},
        {"weighted by time", {{0, 0}, {10, 10}, {40, 10}}, 35.0f / 4.0f, 3},
        {"the newest shares the last time", {{0, 2}, {10, 4}, {10, 8}}, 4.0f, 3},
        {"the oldest shares the first time", {{0, 2}, {0, 6}, {10, 4}}, 4.0f, 3},
        // The mean is taken over what the window held, then the old go.
        {"past the window", {{0, 10}, {200, 0}}, 5.0f, 1},
        {"past the window, then", {{0, 10}, {200, 0}, {210, 2}}, 1.0f, 2},
    };
    for (const Case& c : cases) {
        Actor::Weapon::eSpeedWindow window(100);
        for (const eSample& s : c.samples)
            window.Add(s.time, s.value);
        EXPECT_FLOAT_EQ(window.Average(), c.average) << c.what;
        EXPECT_EQ(window.Size(), c.kept) << c.what;
    }
}

} // namespace
