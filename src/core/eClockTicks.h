// Real time as 64-bit tick counts of the monotonic clock.
//
// Ticks are nanoseconds; TicksPerMs is 1 until InitClock (engine start-up)
// sets it from the clock's frequency, and stays constant afterwards.
// ProcessStartTicks is taken by InitClock, the first step of start-up.
// Tests may replace the clock source. Main thread for the setters; reading
// is safe from any thread once start-up is done.
#pragma once

#include <cstdint>

int64_t ClockNow();
int64_t ClockFrequency();
// Milliseconds truncated toward zero to 32 bits (clamped to the int range,
// NaN as 0), then times TicksPerMs.
int64_t MsToTicks(float ms);
int64_t TicksPerMs();
int64_t ProcessStartTicks();
// Durations of ticks: the integer step first (x 1000 or x 10000 over
// TicksPerMs), then the float scale, as the video clock measures them.
double TicksToSeconds(int64_t ticks);
double TicksToMs(int64_t ticks);

void InitClock();
// Null restores the real clock; also the test reset with TicksPerMs back to 1.
using ClockSource = int64_t (*)();
void SetClockSource(ClockSource source);
void ResetClock();
