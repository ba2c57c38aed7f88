// A number with a spread a script draws anew for each use: value and
// spread, written as one number, or two when the spread is not 0; read
// from one or two numbers (value, spread), or from a text of two numbers
// apart by a blank, the range from the first to the second. A draw takes
// one step of the current generator and records no call-site tag.
#pragma once

#include <cstdint>

namespace DDA {

class eAttributes;
struct eBindResult;

struct eRandomParameter
{
    float value = 0.0f;
    float spread = 0.0f;

    bool IsZero() const { return value == 0.0f && spread == 0.0f; }
    // The value itself without a spread; otherwise value + spread times a
    // factor strictly between -1 and 1.
    float Draw() const;
    // The same from the generator's 24 upper bits r of one step.
    float FromBits(uint32_t r) const;
};

eBindResult PropertyRandom(const char* name, eRandomParameter& variable, const eAttributes& attributes);

} // namespace DDA
