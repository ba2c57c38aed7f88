#include "core/eQuantTimer.h"

#include "core/XRnd.h"
#include "core/eQuantControl.h"

#include <algorithm>
#include <cmath>

void eQuantTimer::Arm(uint32_t deadline)
{
    // 0 means not armed: a deadline that comes out as 0 is one millisecond later.
    m_deadline = int32_t(deadline == 0 ? 1u : deadline);
}

void eQuantTimer::Start(int32_t delayMs, bool random)
{
    const uint32_t now = uint32_t(GetGameTime());
    if (!random) {
        Arm(now + uint32_t(delayMs));
        return;
    }
    const uint32_t r = XRnd::Draw("rnd:ttg.shift");
    Arm(now + uint32_t(int32_t(double(r) * double(delayMs) / 16777216.0)));
}

void eQuantTimer::StartSeconds(float seconds)
{
    Arm(uint32_t(GetGameTime()) + uint32_t(SecondsToMs(seconds)));
}

bool eQuantTimer::IsReached()
{
    if (m_deadline == 0 || uint32_t(GetGameTime()) < uint32_t(m_deadline))
        return false;
    m_deadline = 0;
    return true;
}

bool eQuantTimer::IsReachedOrUnarmed()
{
    if (m_deadline == 0)
        return true;
    if (uint32_t(GetGameTime()) < uint32_t(m_deadline))
        return false;
    m_deadline = 0;
    return true;
}

bool eQuantTimer::TickPeriodic(float periodSeconds)
{
    const int32_t period = SecondsToMs(periodSeconds);
    if (m_deadline == 0) {
        Start(period, true);
        return true;
    }
    return NextPeriod(period);
}

bool eQuantTimer::TickPeriodic(float periodSeconds, uint32_t phaseKey)
{
    const int32_t period = SecondsToMs(periodSeconds);
    if (m_deadline == 0) {
        // Every bit of the key stirred into all of the hash, then scaled onto the period.
        uint32_t h = phaseKey;
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        // The deadlines lie on a grid of the game time (phase + k x period),
        // not counted from the first call: whether a frame or a quant arms it
        // first, or a loaded game arms it anew, it falls due on the same quants.
        const uint32_t now = uint32_t(GetGameTime());
        if (period <= 0) {
            Arm(now);
            return true;
        }
        const uint32_t phase = uint32_t((uint64_t(h) * uint64_t(period)) >> 32);
        const int64_t past = ((int64_t(now) - int64_t(phase)) % period + period) % period;
        const uint32_t ahead = uint32_t(int64_t(period) - past);
        Arm(now + ahead);
        return true;
    }
    return NextPeriod(period);
}

bool eQuantTimer::NextPeriod(int32_t periodMs)
{
    if (uint32_t(GetGameTime()) < uint32_t(m_deadline))
        return false;
    Arm(uint32_t(m_deadline) + uint32_t(periodMs));
    return true;
}

void eQuantTimer::PullDue(int32_t periodMs)
{
    if (m_deadline == 0 || periodMs <= 0)
        return;
    const int32_t now = GetGameTime();
    int32_t deadline = m_deadline;
    while (deadline - now >= 1)
        deadline -= periodMs;
    // Before the first period of game time the earliest deadline is 1.
    Arm(uint32_t(std::max(deadline, 1)));
}

float eQuantTimer::RemainingSeconds() const
{
    return m_deadline == 0 ? 0.0f : MsToSeconds(int32_t(uint32_t(m_deadline) - uint32_t(GetGameTime())));
}

int32_t eQuantTimer::GetElapsed() const
{
    return int32_t(uint32_t(GetGameTime()) - uint32_t(m_deadline));
}

void eQuantTimer::FromSeconds(float remaining)
{
    // A negative value or NaN leaves the timer unarmed.
    if (remaining >= 0.0f)
        StartSeconds(remaining);
    else
        m_deadline = 0;
}

float eQuantTimer::ToSeconds() const
{
    return m_deadline == 0 ? -1.0f : MsToSeconds(int32_t(uint32_t(m_deadline) - uint32_t(GetGameTime())));
}
