// Rotation quaternions: four floats in the order w, x, y, z.
//
// Animations blend bone rotations with them; the conversions follow the
// engine's row-vector matrices (see Matrix3). Plain values, pure functions,
// callable from any thread.
#pragma once

#include "geometry/eMatrix.h"

struct Quaternion
{
    float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

    Quaternion& Set(float w_, float x_, float y_, float z_);

    // The Hamilton product q1 q2.
    static Quaternion Multiply(const Quaternion& q1, const Quaternion& q2);
    // (cos(t/2), sin(t/2) axis); the axis is normalised first when asked.
    static Quaternion FromAxisAngle(float t, const Vector3& axis, bool normalise);
    // The turn of u onto v: the angle acos(u . v) about u x v.
    static Quaternion FromTwoVectors(const Vector3& u, const Vector3& v);
    // The engine's matrix-to-quaternion rule; note its w comes out negated
    // (the identity gives (-1, 0, 0, 0)), which names the same rotation.
    static Quaternion FromMatrix(const Matrix3& m);
    // The usual sign of the same conversion: the quaternion whose ToMatrix is
    // m (the identity gives (1, 0, 0, 0)).
    static Quaternion FromRotation(const Matrix3& m);
    // The rotation rows of a unit quaternion, the text format's "qnion" rule:
    // row X is where the quaternion turns the x axis.
    void ToMatrix(Matrix3& out) const;
    // Scaled to unit length; a zero quaternion stays as it is.
    Quaternion Normalised() const;
    // Blends along the shorter arc, linearly when the two are close; the
    // result is normalised.
    static Quaternion Slerp(const Quaternion& q1, const Quaternion& q2, float t);

    static constexpr float Dot(const Quaternion& a, const Quaternion& b)
    {
        return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    }

    friend constexpr bool operator==(const Quaternion& a, const Quaternion& b)
    {
        return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
    }
};
