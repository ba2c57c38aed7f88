#include "units/chassis/eTrajectory.h"

#include <algorithm>
#include <cmath>

namespace Trajectory {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

float Clamp01(float t)
{
    // NaN goes to the start.
    return t > 0.0f ? std::min(t, 1.0f) : 0.0f;
}

// Into -pi..pi.
float Normalised(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    angle = std::remainder(angle, kTwoPi);
    if (angle > kPi)
        angle -= kTwoPi;
    else if (angle < -kPi)
        angle += kTwoPi;
    return angle;
}

float SquaredDistance(const Vector2& a, const Vector2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

// ---- Line

Line::Line(const Vector2& a, const Vector2& b) : m_a(a), m_b(b)
{
    const float squared = SquaredDistance(a, b);
    m_length = squared < 0.00001f ? 0.0f : std::sqrt(squared);
}

Vector2 Line::Direction(float) const
{
    if (m_length <= 0.0f)
        return Vector2(1.0f, 0.0f);
    return Vector2((m_b.x - m_a.x) / m_length, (m_b.y - m_a.y) / m_length);
}

Vector2 Line::Point(float t) const
{
    return Vector2::Lerp(m_a, m_b, Clamp01(t));
}

float Line::Parameter(const Vector2& point) const
{
    if (m_length <= 0.0f)
        return 0.0f;
    const Vector2 d = Vector2::Subtract(m_b, m_a);
    return Clamp01(Vector2::Dot(Vector2::Subtract(point, m_a), d) / (m_length * m_length));
}

float Line::DistanceSquared(const Vector2& point, Vector2& nearest) const
{
    nearest = Point(Parameter(point));
    return SquaredDistance(point, nearest);
}

// ---- Arc

Arc::Arc(const Vector2& start, const Vector2& end, const Vector2& centre, float radius)
    : m_centre(centre), m_radius(std::isfinite(radius) ? std::fabs(radius) : 0.0f)
{
    m_startAngle = std::atan2(start.y - centre.y, start.x - centre.x);
    const float endAngle = std::atan2(end.y - centre.y, end.x - centre.x);
    m_sweep = Normalised(endAngle - m_startAngle);
    m_length = m_radius * std::fabs(m_sweep);
}

Vector2 Arc::Direction(float t) const
{
    const float angle = m_startAngle + m_sweep * Clamp01(t);
    const float turn = m_sweep < 0.0f ? -1.0f : 1.0f;
    return Vector2(-std::sin(angle) * turn, std::cos(angle) * turn);
}

Vector2 Arc::Point(float t) const
{
    const float angle = m_startAngle + m_sweep * Clamp01(t);
    return Vector2(m_centre.x + m_radius * std::cos(angle), m_centre.y + m_radius * std::sin(angle));
}

float Arc::Parameter(const Vector2& point) const
{
    if (m_sweep == 0.0f || m_radius <= 0.0f)
        return 0.0f;
    const float dx = point.x - m_centre.x, dy = point.y - m_centre.y;
    if (dx == 0.0f && dy == 0.0f)
        return 0.0f;
    // Measured from the arc's middle, so the wrap at pi never splits the arc.
    const float middle = m_startAngle + 0.5f * m_sweep;
    const float t = 0.5f + Normalised(std::atan2(dy, dx) - middle) / m_sweep;
    if (t >= 0.0f && t <= 1.0f)
        return t;
    return SquaredDistance(point, Point(0.0f)) <= SquaredDistance(point, Point(1.0f)) ? 0.0f : 1.0f;
}

float Arc::DistanceSquared(const Vector2& point, Vector2& nearest) const
{
    nearest = Point(Parameter(point));
    return SquaredDistance(point, nearest);
}

// ---- cursor

float eCursor::Advance(float distance)
{
    while (distance > 0.0f && element < pieces->size()) {
        const float length = (*pieces)[element]->GetLength();
        const float left = (1.0f - t) * length;
        if (distance < left && length > 0.0f) {
            t += distance / length;
            driven += distance;
            return 0.0f;
        }
        driven += left;
        distance -= left;
        if (element + 1 >= pieces->size()) {
            t = 1.0f;
            return distance;
        }
        ++element;
        t = 0.0f;
    }
    return distance;
}

bool eCursor::AtEnd() const
{
    return pieces->empty() || (element + 1 >= pieces->size() && t >= 1.0f);
}

Vector2 eCursor::Point() const
{
    return pieces->empty() ? Vector2() : (*pieces)[element]->Point(t);
}

} // namespace Trajectory
