#include "platform/system/eSignals.h"

#include "platform/system/eClock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace Platform {

namespace {
volatile sig_atomic_t g_quit = 0;
volatile sig_atomic_t g_raise = 0;
// Installs nest: the program's own, from its first instruction to its end,
// holds the main loop's inside it.
int g_installs = 0;
struct sigaction g_previous[3];
const int g_signals[3] = {SIGINT, SIGTERM, SIGUSR1};

// Written by the handlers, read by SleepUntilSignal: a wake-up whichever
// thread took the signal. Made at the first install and kept.
int g_wake[2] = {-1, -1};

void OnSignal(int number)
{
    if (number == SIGUSR1)
        g_raise = 1;
    else
        g_quit = 1;
    if (g_wake[1] >= 0) {
        const int saved = errno;
        const char byte = 1;
        (void)!write(g_wake[1], &byte, 1);
        errno = saved;
    }
}

void DrainWakeups()
{
    char bytes[64];
    while (read(g_wake[0], bytes, sizeof bytes) > 0) {
    }
}
} // namespace

void InstallQuitSignals()
{
    if (g_installs++ > 0)
        return;
    if (g_wake[0] < 0 && pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        g_wake[0] = g_wake[1] = -1;
    struct sigaction action{};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a sleep or wait in the main loop returns at once.
    action.sa_flags = 0;
    sigset_t handled;
    sigemptyset(&handled);
    for (int i = 0; i < 3; ++i) {
        sigaction(g_signals[i], &action, &g_previous[i]);
        sigaddset(&handled, g_signals[i]);
    }
    // A starter that blocked them (or a signal that came before this point and
    // waits, blocked) must still reach the handler: the quit is not lost.
    pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

void RestoreQuitSignals()
{
    if (g_installs == 0 || --g_installs > 0)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(g_signals[i], &g_previous[i], nullptr);
}

bool QuitSignalled()
{
    return g_quit != 0;
}

bool TakeQuitSignal()
{
    if (!g_quit)
        return false;
    g_quit = 0;
    return true;
}

bool TakeRaiseRequest()
{
    if (!g_raise)
        return false;
    g_raise = 0;
    return true;
}

void SleepUntilSignal(int64_t nanoseconds)
{
    const int64_t deadline = nanoseconds < 0 ? -1 : MonotonicNanoseconds() + nanoseconds;
    for (;;) {
        if (g_quit || g_raise)
            return;
        int64_t left = -1;
        if (deadline >= 0) {
            left = deadline - MonotonicNanoseconds();
            if (left <= 0)
                return;
        }
        if (g_wake[0] < 0) {
            const int64_t slice = 100 * 1000000LL;
            SleepNanoseconds(left < 0 ? slice : std::min(left, slice));
            continue;
        }
        // A signal that came after the flags were read has written its byte: the poll sees it.
        pollfd wake{g_wake[0], POLLIN, 0};
        timespec wait{};
        if (left >= 0) {
            wait.tv_sec = time_t(left / 1000000000);
            wait.tv_nsec = long(left % 1000000000);
        }
        if (ppoll(&wake, 1, left >= 0 ? &wait : nullptr, nullptr) > 0)
            DrainWakeups();
    }
}

void SignalQuitForTests()
{
    g_quit = 1;
}

void ResetSignalFlags()
{
    g_quit = 0;
    g_raise = 0;
}

} // namespace Platform
