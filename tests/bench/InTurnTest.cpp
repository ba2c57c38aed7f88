#include "bench/InTurn.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A clock the sides move: a call costs 3 when the call before it was the
// other side's (the caches hold the other's data), 1 after its own.
double g_now = 0;
std::string g_calls;

double FakeClock()
{
    g_calls += '|';
    return g_now;
}

void Call(char side)
{
    char last = 0;
    for (auto it = g_calls.rbegin(); it != g_calls.rend(); ++it)
        if (*it != '|') {
            last = *it;
            break;
        }
    g_now += last == 0 || last == side ? 1.0 : 3.0;
    g_calls += side;
}

} // namespace

// Two sides alike, whose calls cost the same after the other side's: the
// figure is 1 whatever the warm-up, and single calls in turn are each timed
// after the other side's call, never after their own.
TEST(InTurn, TwoSidesAlikeGiveOneAndSingleCallsFollowTheOtherSide)
{
    struct Case
    {
        int warm, batch;
        const char* firstRounds; // the calls of the first three rounds, '|' a clock read
        double perCall;          // each side's median seconds per call
    };
    const Case cases[] = {
        {0, 1, "|O||R||O||R||O||R|", 3.0},
        {1, 2, "O|OO|R|RR|R|RR|O|OO|O|OO|R|RR|", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warm);
        g_now = 0;
        g_calls.clear();
        auto ours = [] { Call('O'); };
        auto reference = [] { Call('R'); };
        Bench::InTurn<decltype(ours), decltype(reference)> rounds(c.warm, c.batch, ours, reference, &FakeClock);
        for (int round = 0; round < 3; ++round)
            rounds.Round();
        EXPECT_EQ(g_calls, c.firstRounds);
        for (int round = 3; round < 9; ++round)
            rounds.Round();
        EXPECT_DOUBLE_EQ(rounds.MedianRatio(), 1.0);
        EXPECT_DOUBLE_EQ(rounds.OursSeconds(), c.perCall);
        EXPECT_DOUBLE_EQ(rounds.ReferenceSeconds(), c.perCall);
    }
}
