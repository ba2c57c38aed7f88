// Rotation quaternions: four floats in the order w, x, y, z.
//
// Animations blend bone rotations with them; the conversions follow the
// engine's row-vector matrices (see Matrix3). The blend and the matrix of a
// quaternion are inline: animations run them for every bone of every figure
// each quant. Plain values, pure functions, callable from any thread.
#pragma once

#include "geometry/eMatrix.h"

#include <cmath>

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
    void ToMatrix(Matrix3& m) const
    {
        m.X = Vector3(2.0f * (w * w + x * x) - 1.0f, 2.0f * (x * y + w * z), 2.0f * (x * z - w * y));
        m.Y = Vector3(2.0f * (x * y - w * z), 2.0f * (w * w + y * y) - 1.0f, 2.0f * (y * z + w * x));
        m.Z = Vector3(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 2.0f * (w * w + z * z) - 1.0f);
    }
    // Scaled to unit length; a zero quaternion stays as it is.
    Quaternion Normalised() const
    {
        const float length = std::sqrt(Dot(*this, *this));
        if (!(length > 0.0f))
            return *this;
        const float inv = 1.0f / length;
        return {w * inv, x * inv, y * inv, z * inv};
    }
    // Blends along the shorter arc, linearly when the two are close; the
    // result is normalised.
    static Quaternion Slerp(const Quaternion& q1, const Quaternion& q2, float t)
    {
        Quaternion a = q1;
        float d = Dot(q1, q2);
        if (d < 0.0f) {
            a = Quaternion(-a.w, -a.x, -a.y, -a.z);
            d = -d;
        }
        float k1, k2;
        if (d > 0.95f) {
            k2 = t;
            k1 = 1.0f - t;
        } else {
            const float h = std::acos(d) / 2.0f;
            const float s = std::sin(h);
            k2 = std::sin(t * h) / s;
            k1 = std::sin((1.0f - t) * h) / s;
        }
        const Quaternion r(k1 * a.w + k2 * q2.w, k1 * a.x + k2 * q2.x, k1 * a.y + k2 * q2.y, k1 * a.z + k2 * q2.z);
        return r.Normalised();
    }

    static constexpr float Dot(const Quaternion& a, const Quaternion& b)
    {
        return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    }

    friend constexpr bool operator==(const Quaternion& a, const Quaternion& b)
    {
        return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
    }
};
