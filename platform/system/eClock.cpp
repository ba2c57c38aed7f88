#include "platform/system/eClock.h"

#include <cerrno>
#include <ctime>

namespace Platform {

namespace {
int64_t ReadMonotonic()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Static start time: a plain integer, so its initialisation order does not matter.
const int64_t g_processStart = ReadMonotonic();
} // namespace

int64_t MonotonicNanoseconds()
{
    return ReadMonotonic();
}

int64_t ProcessMilliseconds()
{
    return (ReadMonotonic() - g_processStart) / 1000000;
}

void SleepNanoseconds(int64_t nanoseconds)
{
    if (nanoseconds <= 0)
        return;
    timespec wait{};
    wait.tv_sec = time_t(nanoseconds / 1000000000);
    wait.tv_nsec = long(nanoseconds % 1000000000);
    nanosleep(&wait, nullptr);
}

} // namespace Platform
