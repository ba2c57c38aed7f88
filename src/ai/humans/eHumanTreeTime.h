// The deadline steps the soldier's states share: game time now, a deadline
// at a delay or at a random delay (drawn from the current generator with
// the deadline tag), and "due" (armed and reached, left armed).
#pragma once

#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "core/eQuantTimer.h"

#include <algorithm>
#include <cstdint>

namespace Human {

inline int32_t TreeNow()
{
    return ::GetGameTime();
}

inline void DeadlineIn(eQuantTimer& timer, float seconds)
{
    timer.SetDeadline(std::max<int32_t>(1, TreeNow() + int32_t(seconds * 1000.0f)));
}

inline void DeadlineRandom(eQuantTimer& timer, float lo, float hi)
{
    DeadlineIn(timer, lo + (hi - lo) * XRnd::Fraction("rnd:qt.d"));
}

inline bool IsDue(const eQuantTimer& timer)
{
    return timer.IsArmed() && timer.GetDeadline() <= TreeNow();
}

} // namespace Human
