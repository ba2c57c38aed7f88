// Process signals that ask the game something: SIGINT and SIGTERM request an
// orderly quit, SIGUSR1 (sent by a second start) asks to bring the main window
// forward.
//
// The handlers only set flags; the main loop reads them once per pass. The
// flags are async-signal-safe atomics; any thread may read them.
#pragma once

namespace Platform {

void InstallQuitSignals();
void RestoreQuitSignals();

bool QuitSignalled();
// Takes the pending request to bring the window forward, if any.
bool TakeRaiseRequest();

// Test hooks: act as if the signal had arrived, and clear both flags.
void SignalQuitForTests();
void ResetSignalFlags();

} // namespace Platform
