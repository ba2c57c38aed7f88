#include "ChildProcess.h"
#include "ChildReport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <poll.h>
#include <unistd.h>

using TestSupport::ChildProcess;

namespace {
// A process that holds the pipe's write end for 30 s, unless it is ended.
void BecomeHolder()
{
    execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    _exit(127);
}

// True when every writer of the pipe is gone within a few seconds.
bool WritersGone(int readEnd)
{
    pollfd ready{readEnd, POLLIN, 0};
    char byte = 0;
    return poll(&ready, 1, 5000) == 1 && read(readEnd, &byte, 1) == 0;
}

class ChildProcessPipe : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(pipe(m_pipe), 0); }
    void TearDown() override { close(m_pipe[0]); }
    // After the start: only the children hold the write end now.
    void Started() { close(m_pipe[1]); }
    // The child's side: what it starts is running.
    void SayReady() { (void)!write(m_pipe[1], "r", 1); }
    bool WaitReady()
    {
        pollfd ready{m_pipe[0], POLLIN, 0};
        char byte = 0;
        return poll(&ready, 1, 5000) == 1 && read(m_pipe[0], &byte, 1) == 1;
    }
    int m_pipe[2] = {-1, -1};
};
} // namespace

TEST(ChildProcess, WaitGivesTheExitCodeTheSignalOrMinusOneAfterItsDeadline)
{
    struct Case
    {
        const char* name;
        void (*body)();
        int expected;
    } cases[] = {
        {"exit 3", [] { _exit(3); }, 3},
        {"killed by SIGTERM", [] { raise(SIGTERM); pause(); }, 128 + SIGTERM},
        {"never ends", [] { pause(); }, -1},
    };
    for (const Case& c : cases) {
        ChildProcess child;
        ASSERT_TRUE(child.Start(c.body));
        EXPECT_EQ(child.Wait(std::chrono::milliseconds(1500)), c.expected) << c.name;
        EXPECT_FALSE(child.Started()) << c.name << ": reaped";
        EXPECT_FALSE(child.Running()) << c.name;
    }
}

TEST_F(ChildProcessPipe, WhatTheChildLeftRunningEndsWithItsWait)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start([] {
        if (fork() == 0)
            BecomeHolder();
        _exit(0);
    }));
    Started();
    EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(WritersGone(m_pipe[0]));
}

TEST_F(ChildProcessPipe, AChildStillRunningAtTheEndOfItsScopeGoesWithItsGroup)
{
    {
        // As after a failed assertion: nobody waited.
        ChildProcess child;
        ASSERT_TRUE(child.Start([this] {
            if (fork() == 0)
                BecomeHolder();
            SayReady();
            BecomeHolder();
        }));
        Started();
        ASSERT_TRUE(WaitReady());
        EXPECT_TRUE(child.Running());
    }
    EXPECT_TRUE(WritersGone(m_pipe[0]));
}

TEST_F(ChildProcessPipe, AChildDiesWithTheProcessThatStartedIt)
{
    // The middle one stands for a test killed on its time limit.
    ChildProcess middle;
    ASSERT_TRUE(middle.Start([this] {
        ChildProcess holder;
        holder.Start(&BecomeHolder);
        SayReady();
        pause();
    }));
    Started();
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(middle.Signal(SIGKILL));
    EXPECT_EQ(middle.Wait(std::chrono::seconds(10)), 128 + SIGKILL);
    EXPECT_TRUE(WritersGone(m_pipe[0]));
}

// A body run in a child hands back its report, an exception's text, or, when
// it hangs, the deadline's end: the test is told within the deadline and the
// child is gone.
TEST(ChildReport, TheReportAnExceptionOrAHangWithinTheDeadline)
{
    const struct
    {
        const char* name;
        std::function<std::string()> body;
        std::string expected;
    } cases[] = {
        {"a report", [] { return std::string(100000, 'r'); }, std::string(100000, 'r')},
        {"an exception", []() -> std::string { throw std::runtime_error("no room"); }, "stopped by: no room"},
        {"a hang", [] {
             pause();
             return std::string("woke");
         }, "the child did not end within 300 ms"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(TestSupport::RunInChild(c.body, std::chrono::milliseconds(300)), c.expected) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    }
}
