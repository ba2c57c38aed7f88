// A plane as a unit normal and a constant: the signed distance of p is n.p + d.
// Plain value, any thread.
#pragma once

#include "geometry/eBox.h"

struct Plane3
{
    Vector3 normal;
    float d = 0.0f;

    // normal = normalise((b - a) x (c - a)), d = -(normal . a).
    static Plane3 FromPoints(const Vector3& a, const Vector3& b, const Vector3& c);
    float Distance(const Vector3& p) const { return Vector3::Dot(normal, p) + d; }
    // The whole box lies strictly on the negative side.
    bool BoxBehind(const Box3& box) const;
};
