// The IK solve's own atan2f gives the C library's bits: on the edges of its
// reductions and of the inputs it leaves to the library, and at random.
#include "animation/eIkAtan2.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

#if defined(TARRINE_HAVE_IK_ATAN2)

struct Pair
{
    float y, x;
};

std::string Describe(const Pair& p, float ours, float theirs)
{
    char text[160];
    std::snprintf(text, sizeof text, "atan2(%a [%08x], %a [%08x]): ours %a [%08x], the library's %a [%08x]", p.y,
                  std::bit_cast<uint32_t>(p.y), p.x, std::bit_cast<uint32_t>(p.x), ours, std::bit_cast<uint32_t>(ours),
                  theirs, std::bit_cast<uint32_t>(theirs));
    return text;
}

// Each pair with every sign of y and x.
void ExpectLibraryBits(const std::vector<Pair>& pairs)
{
    int differ = 0;
    for (const Pair& p : pairs) {
        for (int signs = 0; signs < 4; ++signs) {
            const Pair q{(signs & 1) ? -p.y : p.y, (signs & 2) ? -p.x : p.x};
            const float ours = IkMath::Atan2(q.y, q.x), theirs = std::atan2(q.y, q.x);
            if (std::bit_cast<uint32_t>(ours) != std::bit_cast<uint32_t>(theirs) && ++differ <= 10)
                ADD_FAILURE() << Describe(q, ours, theirs);
        }
    }
    EXPECT_EQ(differ, 0);
}

float Bits(uint32_t u)
{
    return std::bit_cast<float>(u);
}

TEST(IkAtan2, OddInputsTakeTheLibrarysPathsAndKeepItsBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = Bits(0x00000001u), largestDenormal = Bits(0x007FFFFFu), smallest = Bits(0x00800000u);
    const float quiet = Bits(0x7FC01234u), signalling = Bits(0x7FA00005u), negativeQuiet = Bits(0xFFC0ABCDu);
    ExpectLibraryBits({{0.0f, 1.0f},
                       {0.0f, 0.0f},
                       {1.0f, 0.0f},
                       {0.0f, 3.5f},
                       {denormal, 1.0f},
                       {1.0f, denormal},
                       {largestDenormal, smallest},
                       {smallest, largestDenormal},
                       {denormal, denormal},
                       {smallest, smallest},
                       {inf, 1.0f},
                       {1.0f, inf},
                       {inf, inf},
                       {0.0f, inf},
                       {quiet, 1.0f},
                       {1.0f, signalling},
                       {negativeQuiet, quiet},
                       {signalling, inf},
                       {std::numeric_limits<float>::max(), 1.0f},
                       {1.0f, std::numeric_limits<float>::max()},
                       {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()}});
}

TEST(IkAtan2, RatiosAtEveryEdgeGiveTheLibrarysBits)
{
    std::vector<Pair> pairs;
    // Either side of each reduction's edge, of the ratios it leaves to the
    // library (2^20 either way) and of x = 1, which the library solves apart.
    const float edges[] = {0.4375f, 0.6875f, 1.1875f, 2.4375f, 0.5f, 1.0f, 1.5f,
                           std::ldexp(1.0f, 20), std::ldexp(1.0f, 21), std::ldexp(1.0f, -20), std::ldexp(1.0f, -21)};
    const float xs[] = {1.0f, 3.7f, 0.001f, 1234.5f, std::ldexp(1.0f, -100), std::ldexp(1.0f, 100)};
    for (const float edge : edges)
        for (const float x : xs)
            for (int step = -3; step <= 3; ++step) {
                const float ratio = Bits(uint32_t(int32_t(std::bit_cast<uint32_t>(edge)) + step));
                pairs.push_back({ratio * x, x});
                pairs.push_back({Bits(uint32_t(int32_t(std::bit_cast<uint32_t>(ratio * x)) + step)), x});
            }
    for (int i = -64; i <= 64; ++i)
        pairs.push_back({float(i) / 16.0f, 1.0f});
    ExpectLibraryBits(pairs);
}

TEST(IkAtan2, RandomInputsGiveTheLibrarysBits)
{
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < 400000; ++i) {
        // Any bits at all, then angles of points a battlefield has.
        pairs.push_back({Bits(uint32_t(next())), Bits(uint32_t(next()))});
        pairs.push_back({float(int(next() % 400001) - 200000) / 1000.0f, float(int(next() % 400001) - 200000) / 1000.0f});
    }
    ExpectLibraryBits(pairs);
}

#else

TEST(IkAtan2, TheLibraryAnswersWhereItsAtan2fIsAnotherOne)
{
    GTEST_SKIP() << "the build found this C library's atan2f to differ from the IK solve's own: the library answers";
}

#endif

} // namespace
