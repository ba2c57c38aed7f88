// Process signals that ask the game something: SIGINT and SIGTERM request an
// orderly quit, SIGUSR1 (sent by a second start) asks to bring the main window
// forward.
//
// The handlers only set flags (and wake SleepUntilSignal); the main loop
// reads them once per pass. The flags are async-signal-safe atomics; any
// thread may read them.
#pragma once

#include <cstdint>

namespace Platform {

// Installs nest (each install is matched by one restore; the last restore
// puts the previous actions back). Installing also unblocks the signals in
// the calling thread, so one sent before and held blocked arrives now.
// The program installs them first thing, so a quit asked for at any moment
// of start-up is seen; SDL must never be let take them over (it would turn
// them into a window-close request, which the game refuses).
void InstallQuitSignals();
void RestoreQuitSignals();

bool QuitSignalled();
// Takes the pending quit request, if any: the main loop hands it on once, and
// its waits sleep again while the exit it asked for runs.
bool TakeQuitSignal();
// Takes the pending request to bring the window forward, if any.
bool TakeRaiseRequest();
// Sleeps the time (negative: without end) or until a quit or raise signal
// arrives, on whichever thread the system gives it to; at once when one is
// pending. Before the first install it sleeps in slices of 100 ms that look
// at the flags (the test hooks set them without a signal).
void SleepUntilSignal(int64_t nanoseconds);

// Test hooks: act as if the signal had arrived, and clear both flags.
void SignalQuitForTests();
void ResetSignalFlags();

} // namespace Platform
