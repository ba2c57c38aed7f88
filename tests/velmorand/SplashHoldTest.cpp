#include "app/velmorand/eEngineStart.h"

#include <gtest/gtest.h>

namespace {
// A clock that only moves when the splash sleeps.
int64_t g_now = 0;
int64_t Now() { return g_now; }
void Sleep(int64_t nanoseconds) { g_now += nanoseconds; }
constexpr int64_t kSecond = 1000000000LL;
} // namespace

TEST(SplashHold, KeepsTheSplashUpForFiveSecondsFromTheStart)
{
    struct Case
    {
        int64_t elapsed; // what start-up took before the hold
        int sleeps;
    } cases[] = {
        {2 * kSecond, 150},          // 3 s more in 20 ms steps
        {7 * kSecond, 0},            // already past: closes at once
        {5 * kSecond, 0},            // exactly at the limit
        {5 * kSecond - 1, 1},        // just short: one more step
    };
    for (const Case& c : cases) {
        g_now = 1000 * kSecond + c.elapsed;
        EXPECT_EQ(Velmorand::HoldSplash(1000 * kSecond, &Now, &Sleep), c.sleeps) << c.elapsed;
        EXPECT_GE(g_now - 1000 * kSecond, int64_t(Velmorand::kSplashSeconds * kSecond));
    }
}

TEST(SplashHold, AQuitEndsTheHoldWithoutWaitingOut)
{
    constexpr int64_t kStart = 1000 * kSecond;
    // The quit comes 1 s into the hold: the splash goes at the next look.
    static bool (*const quitAfterOneSecond)() = [] { return g_now >= kStart + kSecond; };
    g_now = kStart;
    EXPECT_EQ(Velmorand::HoldSplash(kStart, &Now, &Sleep, quitAfterOneSecond), 50);
    EXPECT_EQ(g_now, kStart + kSecond);
    // Asked before the hold: no sleep at all.
    g_now = kStart;
    EXPECT_EQ(Velmorand::HoldSplash(kStart, &Now, &Sleep, [] { return true; }), 0);
}
