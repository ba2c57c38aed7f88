#include "platform/system/eSignals.h"

#include <gtest/gtest.h>

#include <csignal>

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
