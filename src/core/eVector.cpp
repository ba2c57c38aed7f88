/*
 * Holds the vector operations that need the maths library, along with a few short helpers. The
 * normalising functions share one pattern: compare the squared length with a threshold, then scale
 * or fall back to a fixed axis.
 */
#include "core/eVector.h"

#include <cmath>

float Vector2::Distance(const Vector2& a, const Vector2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// In radians from the positive x axis, counter-clockwise positive; FromPolar is the inverse.
float Vector2::Angle(const Vector2& v) { return std::atan2(v.y, v.x); }

Vector2 Vector2::FromPolar(float angle, float length)
{
    return {std::cos(angle) * length, std::sin(angle) * length};
}

Vector2 Vector2::FromPolar(float angle, float length, const Vector2& origin)
{
    return FromPolar(angle, length) + origin;
}

// Tests each axis separately, edges included, so a corner at (d, d) is within although its
// distance exceeds d.
bool Vector2::WithinSquare(const Vector2& a, const Vector2& b, float d)
{
    return std::fabs(a.x - b.x) <= d && std::fabs(a.y - b.y) <= d;
}

bool Vector2::WithinSquare(const Vector2& v, float d) { return std::fabs(v.x) <= d && std::fabs(v.y) <= d; }

float Vector2::NormalizeFrom(Vector2& out, const Vector2& src, float length)
{
    const float s = src.LengthSq();
    // The limit applies to the squared length, so sources shorter than about 0.0032 count as
    // degenerate. Otherwise (3, 4) with length 10 gives (6, 8) and returns 5.
    if (s > 0.00001f) {
        const float l = std::sqrt(s);
        out = src * (length / l);
        return l;
    }
    // Deliberately not scaled by length: callers rely on a unit fallback.
    out = UnitX;
    return 0.0f;
}

float Vector2::Normalize(float length) { return NormalizeFrom(*this, *this, length); }

float Vector2::Length() const { return std::sqrt(LengthSq()); }

Vector3& Vector3::Divide(Vector3& out, const Vector3& v, float s)
{
    const float r = 1.0f / s;
    out = {v.x * r, v.y * r, v.z * r};
    return out;
}

Vector3& Vector3::RemoveAxis(Vector3& out, const Vector3& v, const Vector3& axis)
{
    // The result is perpendicular to axis only if axis has unit length: (1, 2, 3) along (0, 0, 1)
    // leaves (1, 2, 0).
    const float d = Dot(v, axis);
    out = v - axis * d;
    return out;
}

float Vector3::Distance(const Vector3& a, const Vector3& b) { return std::sqrt(DistanceSq(a, b)); }

float Vector3::NormalizeFrom(Vector3& out, const Vector3& src, float length)
{
    const float s = src.LengthSq();
    // A NaN length fails this comparison too and takes the fallback.
    if (s > 1e-10f) {
        const float l = std::sqrt(s);
        out = src * (length / l);
        return l;
    }
    // Unlike the Vector2 form, the fallback is scaled by length.
    out = UnitZ * length;
    return 0.0f;
}

float Vector3::Normalize(Vector3& v, float length) { return NormalizeFrom(v, v, length); }

float Vector3::Length() const { return std::sqrt(LengthSq()); }

bool Vector3::IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
