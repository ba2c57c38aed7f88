/*
 * Answers single geometric questions in closed form and hands points, normals and directions back
 * through output arguments. The functions share no state; the triangle query relies on the segment
 * query for points beside the triangle. The plane formulas take Dot(normal, p) + d = 0 as the
 * plane, and gravity acts along z.
 */
#include "geometry/eDistanceQueries.h"

#include "geometry/eCSG.h"

#include <cmath>

namespace Geometry {

bool SolveQuadratic(float a, float b, float c, float roots[2])
{
    // a must not be zero. The roots ascend only for positive a: a = -1, b = 3, c = -2 gives 2,
    // then 1.
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    roots[0] = (-b - root) / (2.0f * a);
    roots[1] = (-b + root) / (2.0f * a);
    return true;
}

float LinePlaneParameter(const Vector3& start, const Vector3& direction, const eCSGPlane3& plane)
{
    const float nd = Vector3::Dot(plane.normal, direction);
    if (nd > -0.0001f && nd < 0.0001f)
        return 1e38f;
    // Measured in lengths of direction; negative when the plane lies behind start.
    return (-plane.d - Vector3::Dot(plane.normal, start)) / nd;
}

float PointSegmentDistance(const Vector3& a, const Vector3& b, const Vector3& point, Vector3& nearest)
{
    const Vector3 ab = b - a;
    const float len2 = ab.LengthSq();
    // A zero-length segment is its start point rather than a division by zero.
    const float t = len2 > 0.0f ? Vector3::Dot(point - a, ab) / len2 : 0.0f;
    if (t > 1.0f)
        nearest = b;
    else if (t < 0.0f)
        nearest = a;
    else
        nearest = a + ab * t;
    return Vector3::Distance(nearest, point);
}

float PointTriangleDistance(const Vector3& point, const Vector3 tri[3], Vector3& nearest)
{
    const eCSGPlane3 plane(tri[2], tri[1], tri[0]);
    bool outside = false;
    for (int i = 0; i < 3 && !outside; ++i) {
        const Vector3& s = tri[i];
        const Vector3& e = tri[(i + 1) % 3];
        // Lies in the triangle's plane at right angles to the edge, so a positive projection on it
        // puts the point beside the triangle.
        const Vector3 outward = Vector3::Cross(s - e, plane.normal);
        outside = Vector3::Dot(point - s, outward) > 0.0f;
    }
    if (outside) {
        // Beside the triangle the nearest point lies on its rim, but past an
        // obtuse corner not always on the first edge the point is outside of.
        float best = PointSegmentDistance(tri[0], tri[1], point, nearest);
        for (int i = 1; i < 3; ++i) {
            Vector3 q;
            const float d = PointSegmentDistance(tri[i], tri[(i + 1) % 3], point, q);
            if (d < best) {
                best = d;
                nearest = q;
            }
        }
        return best;
    }
    const float distance = plane.Evaluate(point);
    nearest = point - plane.normal * distance;
    return distance;
}

bool LinePointContact(const Vector3& origin, const Vector3& direction, const Vector3& point, ContactRecord& out)
{
    // Not clamped, so the foot may lie behind origin.
    const float t = Vector3::Dot(point - origin, direction);
    const Vector3 foot = origin + direction * t;
    out.distance = Vector3::NormalizeFrom(out.normal, point - foot, 1.0f);
    out.first = foot;
    out.second = point;
    return out.distance < 0.0f;
}

bool PlanePointContact(const Vector3& normal, float d, const Vector3& point, ContactRecord& out)
{
    out.distance = Vector3::Dot(normal, point) + d;
    out.normal = normal;
    // Below the plane the distance is negative and the foot lies above the point: normal (0, 0,
    // 1), d = -2 and a point at z = 1 give -1 and a foot at z = 2.
    out.first = point - normal * out.distance;
    out.second = point;
    return out.distance < 0.0f;
}

int SolveLaunch(float speed, const Vector3& from, const Vector3& to, float gravity, LaunchSolution out[2])
{
    if (std::fabs(speed) < 0.00001f)
        return 0;
    const Vector3 delta = to - from;
    if (std::fabs(gravity) < 0.00001f) {
        const float length = Vector3::NormalizeFrom(out[0].direction, delta, 1.0f);
        out[0].time = length / speed;
        return 1;
    }
    const double g = gravity, v = speed;
    const double dx = delta.x, dy = delta.y, dz = delta.z;
    const double len2 = dx * dx + dy * dy + dz * dz;
    // Squaring |delta - (0, 0, g * t^2 / 2)| = v * t gives a quadratic in T = t^2 with a, m and
    // len2 as coefficients. For g = -10, v = 10 and a level target 10 away, r = 0 and T = 2 twice,
    // so out receives the same 45 degree launch two times.
    const double a = g * g / 4.0;
    const double m = -g * dz - v * v;
    const double r = m * m - 4.0 * a * len2;
    // No real flight time: the target is out of reach at this speed.
    if (r < 0.0)
        return 0;
    const double roots[2] = {(-m - std::sqrt(r)) / (2.0 * a), (std::sqrt(r) - m) / (2.0 * a)};
    int count = 0;
    for (double T : roots) {
        // T = 0 arises when start and target coincide, and would divide by zero below.
        if (!(T > 0.0))
            continue;
        const double t = std::sqrt(T);
        const double k = 1.0 / (v * t);
        out[count].time = t;
        out[count].direction = Vector3(float(dx * k), float(dy * k), float((dz - g * t * t / 2.0) * k));
        ++count;
    }
    return count;
}

} // namespace Geometry
