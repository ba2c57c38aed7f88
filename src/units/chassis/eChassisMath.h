// The unit vectors the chassis steer and lean by, each with the direction a
// vanishing vector stands for.
#pragma once

#include "core/eVector.h"

#include <cmath>

namespace Actor {

// Along v on the ground; +x when v is too short to point anywhere.
inline Vector2 UnitOrX(const Vector2& v)
{
    const float sq = v.x * v.x + v.y * v.y;
    if (sq <= 0.00001f)
        return Vector2(1.0f, 0.0f);
    const float length = std::sqrt(sq);
    return Vector2(v.x / length, v.y / length);
}

// Along v; the fallback (up by default) for the zero vector.
inline Vector3 UnitOr(const Vector3& v, const Vector3& fallback = Vector3::UnitZ)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vector3(v.x / length, v.y / length, v.z / length) : fallback;
}

// A saved value other than +0, the default a loaded chassis starts from: a
// threshold dropped small values a loaded game then lost (a bank of 1e-37
// turned the loaded aircraft otherwise by a few bits).
inline bool DiffersFromZero(float v)
{
    return v != 0.0f || std::signbit(v);
}

} // namespace Actor
