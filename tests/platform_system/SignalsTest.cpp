#include "platform/system/eSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>

TEST(Signals, QuitAndRaiseRequestsOnlySetFlags)
{
    Platform::ResetSignalFlags();
    Platform::InstallQuitSignals();
    EXPECT_FALSE(Platform::QuitSignalled());
    std::raise(SIGUSR1);
    EXPECT_FALSE(Platform::QuitSignalled());
    EXPECT_TRUE(Platform::TakeRaiseRequest());
    EXPECT_FALSE(Platform::TakeRaiseRequest()); // taken once
    for (int number : {SIGTERM, SIGINT}) {
        Platform::ResetSignalFlags();
        std::raise(number); // handled: the test process goes on
        EXPECT_TRUE(Platform::QuitSignalled()) << number;
        // The main loop takes it once; a wait then sleeps again until the next one.
        EXPECT_TRUE(Platform::TakeQuitSignal()) << number;
        EXPECT_FALSE(Platform::QuitSignalled()) << number;
        EXPECT_FALSE(Platform::TakeQuitSignal()) << number;
        const auto start = std::chrono::steady_clock::now();
        Platform::SleepUntilSignal(30 * 1000000LL);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25)) << number;
    }
    Platform::RestoreQuitSignals();
    Platform::ResetSignalFlags();
    // Restored: the previous action (here: ignore) is back.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous{};
    sigaction(SIGUSR1, &ignore, &previous);
    std::raise(SIGUSR1);
    EXPECT_FALSE(Platform::TakeRaiseRequest());
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(Signals, AQuitSentBeforeTheInstallArrivesAndInstallsNest)
{
    // Ignored before: what a restore must put back, and harmless should the test fail.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous{};
    sigaction(SIGTERM, &ignore, &previous);
    sigset_t term, mask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &mask);
    Platform::ResetSignalFlags();
    std::raise(SIGTERM); // blocked: waits
    EXPECT_FALSE(Platform::QuitSignalled());
    Platform::InstallQuitSignals();
    EXPECT_TRUE(Platform::QuitSignalled()) << "the waiting signal reached the handler";

    // An inner install and restore leave the outer one in place.
    Platform::InstallQuitSignals();
    Platform::RestoreQuitSignals();
    Platform::ResetSignalFlags();
    std::raise(SIGTERM);
    EXPECT_TRUE(Platform::QuitSignalled());
    Platform::RestoreQuitSignals();
    Platform::ResetSignalFlags();
    std::raise(SIGTERM); // ignored again
    EXPECT_FALSE(Platform::QuitSignalled());
    struct sigaction now{};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    // A restore too many changes nothing.
    Platform::RestoreQuitSignals();
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);

    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGTERM, &previous, nullptr);
}

TEST(Signals, ASleepEndsWhenAnyThreadTakesTheSignal)
{
    Platform::ResetSignalFlags();
    Platform::InstallQuitSignals();
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    Platform::SleepUntilSignal(30 * 1000000LL);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30)) << "no signal: the whole time";

    // Given to another thread, the signal still ends the main thread's sleep.
    for (int number : {SIGUSR1, SIGTERM}) {
        Platform::ResetSignalFlags();
        start = Clock::now();
        std::thread sender([number] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pthread_kill(pthread_self(), number);
        });
        Platform::SleepUntilSignal(-1);
        const auto slept = Clock::now() - start;
        sender.join();
        EXPECT_LT(slept, std::chrono::seconds(5)) << number;
        EXPECT_GE(slept, std::chrono::milliseconds(50)) << number;
        EXPECT_TRUE(number == SIGUSR1 ? Platform::TakeRaiseRequest() : Platform::QuitSignalled()) << number;
    }
    // One pending: at once.
    start = Clock::now();
    Platform::SleepUntilSignal(5000 * 1000000LL);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    Platform::RestoreQuitSignals();
    Platform::ResetSignalFlags();
}
