// Runs of float additions against the additions themselves: every value a
// run claims is the chain's, bit for bit, over values and steps of every
// size and sign; the cases that must add one by one give no run.
#include "core/eFloatSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Checks the run from v against the chain; returns its count.
int CheckRun(float v, float t, int limit)
{
    const Core::eFloatRun run = Core::FloatStepRun(v, t, limit);
    EXPECT_GE(run.count, 0);
    EXPECT_LE(run.count, limit);
    float chain = v;
    for (int k = 1; k <= run.count; ++k) {
        chain = chain + t;
        const float claimed = float(run.origin + double(k) * run.step);
        if (!SameBits(chain, claimed)) {
            ADD_FAILURE() << "from " << v << " by " << t << ": addition " << k << " gives " << chain << ", the run "
                          << claimed;
            return run.count;
        }
    }
    return run.count;
}

} // namespace

TEST(FloatSteps, RunsAreTheChainOfAdditionsBitForBit)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 30), shift(-4, 24);
    long runSteps = 0;
    for (int k = 0; k < 200000; ++k) {
        const int e = exponent(random);
        const float v = std::ldexp(1.0f + unit(random), e) * (random() % 2 ? 1.0f : -1.0f);
        // Steps from above the value's size to far under its spacing.
        const float t = std::ldexp(1.0f + unit(random), e - shift(random)) * (random() % 2 ? 1.0f : -1.0f);
        runSteps += CheckRun(v, t, 1 + int(random() % 3000));
        if (HasFailure())
            return;
    }
    // Long runs are the point: most additions are covered by one.
    EXPECT_GT(runSteps, 200000L * 50);
}

// Steps whose low bits fall exactly half-way between two of the value's
// multiples round to the even one: from the first sum on, a run. A first
// sum outside the value's power-of-two range, tiny and non-finite values or
// steps give none.
TEST(FloatSteps, TiesEdgesAndOddValues)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 700.5's spacing is 2^-14; 2^-15 is half of it. 700.5 is an even
    // multiple, 700.5 + 2^-14 an odd one; 3 + 2^-15 is 3 x 2^14 + 1/2 of
    // them, 3 + 3 x 2^-15 one more.
    const float half = std::ldexp(1.0f, -15), odd = 700.5f + 2.0f * half;
    struct eCase
    {
        float v, t;
        int count;
    };
    const eCase ties[] = {
        {700.5f, 3.0f + half, 100}, {odd, 3.0f + half, 100},       {700.5f, 3.0f + 3.0f * half, 100},
        {odd, 3.0f + 3.0f * half, 100}, {700.5f, -3.0f - half, 62}, {odd, -half, 1000},
        {-700.5f, 3.0f + half, 62},  {-odd, -3.0f - 3.0f * half, 100},
    };
    for (const eCase& c : ties)
        EXPECT_EQ(CheckRun(c.v, c.t, 1000 > c.count ? c.count : 1000), c.count) << c.v << " by " << c.t;
    const eCase none[] = {
        {512.0f, -3.0f, 0}, {-1024.0f, 5.0f, 0}, {700.5f, 400.0f, 0}, {0.0f, 1.0f, 0},  {-0.0f, 0.0f, 0},
        {1e-38f, 1e-39f, 0}, {inf, 1.0f, 0},    {nan, 1.0f, 0},       {700.5f, inf, 0}, {700.5f, nan, 0},
    };
    for (const eCase& c : none) {
        EXPECT_EQ(Core::FloatStepRun(c.v, c.t, 100).count, 0) << c.v << " by " << c.t;
        CheckRun(c.v, c.t, 100);
    }
    // Within a range: as many as fit before its edges, none past the limit.
    EXPECT_EQ(CheckRun(700.5f, -10.0f, 1000), 18); // 520.5 is the last above 512
    EXPECT_EQ(CheckRun(700.5f, 10.0f, 1000), 32);  // 1020.5 the last under 1024
    EXPECT_EQ(CheckRun(-700.5f, 10.0f, 1000), 18);
    EXPECT_EQ(CheckRun(512.0f, 3.0f, 1000), 170); // from the range's lower edge, up
    EXPECT_EQ(CheckRun(700.5f, 10.0f, 5), 5);
    EXPECT_EQ(CheckRun(700.5f, 10.0f, 0), 0);
    // A step under half the spacing adds nothing, however long.
    EXPECT_EQ(CheckRun(700.5f, std::ldexp(1.0f, -16), 100000), 100000);
    EXPECT_EQ(Core::FloatStepRun(700.5f, std::ldexp(1.0f, -16), 9).step, 0.0);
}

// Adding while a bound holds, and adding a given number of times, against the
// chain: across zero and many powers of two, with ties, steps far under a
// value's spacing and bounds anywhere along the way.
TEST(FloatSteps, AddingWhileABoundHoldsIsTheChain)
{
    std::mt19937 random(21);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-6, 14), shift(-2, 20);
    for (int k = 0; k < 20000; ++k) {
        const int e = exponent(random);
        const float v = std::ldexp(1.0f + unit(random), e) * (random() % 2 ? 1.0f : -1.0f);
        float t = std::ldexp(1.0f + unit(random), e - shift(random)) * (random() % 2 ? 1.0f : -1.0f);
        if (k % 5 == 0)
            t = std::ldexp(std::floor(std::ldexp(t, 14 - e)) + 0.5f, e - 14); // half-way steps
        const int limit = int(random() % 2000);
        std::vector<float> chain{v};
        for (int i = 0; i < limit; ++i)
            chain.push_back(chain.back() + t);
        const int m = limit ? int(random() % uint32_t(limit + 1)) : 0;
        ASSERT_TRUE(SameBits(Core::AddRepeatedly(v, t, m), chain[size_t(m)])) << v << " by " << t << " x " << m;
        // A bound somewhere along the chain, ahead of v.
        const float bound = chain[size_t(m)] + (t > 0.0f ? 0.5f : -0.5f) * std::fabs(t) * unit(random);
        const auto keep = [&](float x) { return t > 0.0f ? x < bound : x > bound; };
        if (!keep(v))
            continue;
        int held = 0;
        while (held < limit && keep(chain[size_t(held) + 1]))
            ++held;
        const Core::eFloatWalk walk = Core::AddWhile(v, t, limit, keep);
        ASSERT_EQ(walk.count, held) << v << " by " << t << " to " << bound;
        ASSERT_TRUE(SameBits(walk.last, chain[size_t(held)])) << v << " by " << t << " to " << bound;
    }
}
