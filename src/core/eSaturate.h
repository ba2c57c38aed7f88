// Float to 32-bit int conversions that C++ leaves undefined out of range.
//
// Truncated toward zero like a cast; values beyond the int range give its
// ends and NaN gives 0, the same on every compiler and optimisation level
// (the simulation must not depend on how an undefined cast was folded).
#pragma once

#include <cstdint>
#include <limits>

namespace Core {

// Whether a cast to int32_t is defined for the value (false for NaN).
inline bool FitsInt32(float value)
{
    return value >= -2147483648.0f && value < 2147483648.0f;
}

inline int32_t TruncToInt32(float value)
{
    if (FitsInt32(value))
        return int32_t(value);
    if (value != value)
        return 0;
    return value < 0.0f ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

} // namespace Core
