#include "units/chassis/eFuelBag.h"

#include <algorithm>

namespace Actor {

float eFuelBag::Refill(float amount)
{
    if (!(amount > 0.0f))
        return 0.0f;
    const float added = std::max(std::min(amount, std::max(volume, 0.0f) - remain), 0.0f);
    remain += added;
    Notify();
    return added;
}

float eFuelBag::Consume(float amount)
{
    if (!(amount > 0.0f))
        return 0.0f;
    const float taken = amount >= remain ? std::max(remain, 0.0f) : amount;
    remain -= taken;
    Notify();
    return taken;
}

float eFuelBag::SetRemain(float value)
{
    // Not a number (a script's or property's) empties it rather than
    // leaving a remain no refill could mend; a capacity read below 0 holds nothing.
    const float capacity = volume > 0.0f ? volume : 0.0f;
    remain = !(value > 0.0f) ? 0.0f : (value > capacity ? capacity : value);
    Notify();
    return remain;
}

void eFuelBag::CopyFrom(const eFuelBag& prototype)
{
    rate = prototype.rate;
    volume = prototype.volume;
    remain = prototype.remain;
    kinds = prototype.kinds;
}

} // namespace Actor
