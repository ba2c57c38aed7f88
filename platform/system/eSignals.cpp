#include "platform/system/eSignals.h"

#include <csignal>

namespace Platform {

namespace {
volatile sig_atomic_t g_quit = 0;
volatile sig_atomic_t g_raise = 0;
bool g_installed = false;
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
    if (g_installed)
        return;
    struct sigaction action{};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a sleep or wait in the main loop returns at once.
    action.sa_flags = 0;
    for (int i = 0; i < 3; ++i)
        sigaction(g_signals[i], &action, &g_previous[i]);
    g_installed = true;
}

void RestoreQuitSignals()
{
    if (!g_installed)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(g_signals[i], &g_previous[i], nullptr);
    g_installed = false;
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
