#include "platform/system/eSignals.h"

#include <csignal>
#include <pthread.h>

namespace Platform {

namespace {
volatile sig_atomic_t g_quit = 0;
volatile sig_atomic_t g_raise = 0;
// Installs nest: the program's own, from its first instruction to its end,
// holds the main loop's inside it.
int g_installs = 0;
struct sigaction g_previous[3];
const int g_signals[3] = {SIGINT, SIGTERM, SIGUSR1};

void OnSignal(int number)
{
    if (number == SIGUSR1)
        g_raise = 1;
    else
        g_quit = 1;
}
} // namespace

void InstallQuitSignals()
{
    if (g_installs++ > 0)
        return;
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

bool TakeRaiseRequest()
{
    if (!g_raise)
        return false;
    g_raise = 0;
    return true;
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
