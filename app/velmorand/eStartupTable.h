// The ordered start-up registrations of every module and their releases.
//
// RunStartupRegistrations runs once before the entry function's work, in
// table order; RunStartupReleases runs the releases in reverse order at
// exit. Nothing depends on the order of static initialisation. Main thread.
#pragma once

namespace Platform {
class SingleInstanceGuard;
}

namespace Velmorand {

void RunStartupRegistrations();
void RunStartupReleases();
// Every module's console commands, in the order of the command table.
void RegisterConsoleCommands();

// The guard made by the registrations; null before them and after the releases.
Platform::SingleInstanceGuard* InstanceGuard();

} // namespace Velmorand
