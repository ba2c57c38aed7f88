// Monotonic real-time clock of the process.
//
// Nanoseconds from an arbitrary fixed origin, never going backwards; the
// scheduler, the timers and the log stamps read it. Any thread may call.
#pragma once

#include <cstdint>

namespace Platform {

int64_t MonotonicNanoseconds();

// Milliseconds since the process started (taken when this module was loaded).
int64_t ProcessMilliseconds();

// Sleeps at least the given time; returns early when a signal arrives.
void SleepNanoseconds(int64_t nanoseconds);

} // namespace Platform
