// A rectangle in space, the core of a lozenge: the points
// origin + x*first axis + y*second axis, x in 0..first length, y in 0..second
// length. The axes are the rows of an orthonormal frame; the third is the
// normal. Plain value.
#pragma once

#include "geometry/eMatrix.h"

struct Rectangle3
{
    float length0 = 0.0f; // along the first axis
    float length1 = 0.0f; // along the second axis
    Matrix3 axes;         // X first axis, Y second axis, Z normal
    Vector3 origin;       // the corner where both frame coordinates are 0

    Vector3 ToLocal(const Vector3& p) const
    {
        const Vector3 d = p - origin;
        return {Vector3::Dot(axes.X, d), Vector3::Dot(axes.Y, d), Vector3::Dot(axes.Z, d)};
    }
    Vector3 PointAt(float x, float y) const { return origin + axes.X * x + axes.Y * y; }
    Vector3 Center() const { return PointAt(length0 * 0.5f, length1 * 0.5f); }
};
