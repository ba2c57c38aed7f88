// The ordered start-up registrations of every module and their releases.
//
// RunStartupRegistrations runs once before the entry function's work, in
// table order; RunStartupReleases runs the releases in reverse order at
// exit. Each release runs once, and only for a registration that ran; a
// second call of either does nothing. Nothing depends on the order of static
// initialisation. Main thread.
#pragma once

#include <cstddef>

namespace Platform {
class SingleInstanceGuard;
}

namespace Velmorand {

void RunStartupRegistrations();
void RunStartupReleases();
// Called before each registration and after each release, with the entry's
// name (tests, benchmarks); returns the observer it replaces.
using StartupObserver = void (*)(const char* entry, bool release);
StartupObserver SetStartupObserver(StartupObserver observer);
size_t StartupEntryCount();

// Every module's console commands, in the order of the command table.
void RegisterConsoleCommands();

// The guard made by the registrations; null before them and after the releases.
Platform::SingleInstanceGuard* InstanceGuard();

} // namespace Velmorand
