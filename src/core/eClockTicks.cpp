/*
 * Reads the monotonic clock, or a source put in its place, and converts between ticks and time.
 * ClockNow alone picks the source. The conversions share the scale InitClock sets, so it must run
 * first for real durations.
 */
#include "core/eClockTicks.h"

#include "core/eSaturate.h"

#include <chrono>

namespace {

int64_t s_ticksPerMs = 1;
int64_t s_processStart = 0;
ClockSource s_source = nullptr;

int64_t SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int64_t ClockNow()
{
    return s_source ? s_source() : SteadyNow();
}

int64_t ClockFrequency()
{
    return 1000000000;
}

int64_t MsToTicks(float ms)
{
    return int64_t(Core::TruncToInt32(ms)) * s_ticksPerMs;
}

int64_t TicksPerMs()
{
    return s_ticksPerMs;
}

double TicksToSeconds(int64_t ticks)
{
    // The integer step keeps whole microseconds: at 1000000 ticks per ms, 1500900 ticks become
    // 1500, then 0.0015 s.
    return double(ticks * 1000 / s_ticksPerMs) * 0.000001;
}

double TicksToMs(int64_t ticks)
{
    return double(ticks * 10000 / s_ticksPerMs) * 0.0001;
}

int64_t ProcessStartTicks()
{
    return s_processStart;
}

void InitClock()
{
    s_processStart = ClockNow();
    s_ticksPerMs = ClockFrequency() / 1000;
}

void SetClockSource(ClockSource source)
{
    s_source = source;
}

void ResetClock()
{
    s_source = nullptr;
    s_ticksPerMs = 1;
    s_processStart = 0;
}
