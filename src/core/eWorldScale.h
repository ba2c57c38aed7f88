// Fixed world scale and angles for constant expressions.
//
// 20 world units to the metre, the base value of the runtime table
// Units::UnitsPerMetre, which modules below the device layer cannot read in a
// constant. Angles in radians, as float.
#pragma once

namespace Core {

inline constexpr float kMetre = 20.0f;
inline constexpr float kPi = 3.14159265f;
inline constexpr float kFiveDegrees = 0.08726646f;

} // namespace Core
