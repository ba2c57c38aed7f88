/*
 * Turns and scales matrices in place, converts rotations between matrices, ZYZ angles and
 * quaternions, and takes points into a local frame. Vectors are rows, so a turn applied to each
 * matrix row comes after the rotation already held. FromEulerZYZ writes three such turns in closed
 * form, and ToEulerZYZ peels them off again with RotateZ and RotateY. FromTwoVectors builds on
 * FromAxisAngle, and FromRotation on FromMatrix.
 */
#include "geometry/eMatrix.h"
#include "core/eWorldScale.h"
#include "geometry/eQuaternion.h"

#include <algorithm>
#include <cmath>

namespace {

using Core::kPi;
constexpr float kTwoPi = 6.2831855f;

float RowLength(const Vector3& row) { return std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z); }

} // namespace

Matrix3& Matrix3::SetIdentity(Matrix3& out)
{
    out.X = Identity.X;
    out.Y = Identity.Y;
    out.Z = Identity.Z;
    return out;
}

Matrix3& Matrix3::Scale(float k)
{
    X *= k;
    Y *= k;
    Z *= k;
    return *this;
}

// Dots v with each row, giving its coordinates along the rows. For a pure rotation this is the
// inverse of the row-vector product v * M.
Vector3 Matrix3::MulVector(const Vector3& v) const
{
    return {Vector3::Dot(X, v), Vector3::Dot(Y, v), Vector3::Dot(Z, v)};
}

// Mixes whole rows, so the turn is about the matrix's own Z row and comes before the rotation
// held; RotateZ turns about the fixed z axis instead.
Matrix3& Matrix3::PreRotateZ(float t)
{
    const float c = std::cos(t), s = std::sin(t);
    // Both old rows are needed: Y is computed after X has been overwritten.
    const Vector3 x = X, y = Y;
    X = x * c + y * s;
    Y = y * c - x * s;
    return *this;
}

Matrix3& Matrix3::RotateX(float t)
{
    const float c = std::cos(t), s = std::sin(t);
    for (Vector3* r : {&X, &Y, &Z}) {
        const float y = r->y, z = r->z;
        r->y = y * c - z * s;
        r->z = y * s + z * c;
    }
    return *this;
}

Matrix3& Matrix3::RotateY(float t)
{
    const float c = std::cos(t), s = std::sin(t);
    for (Vector3* r : {&X, &Y, &Z}) {
        const float x = r->x, z = r->z;
        r->x = x * c + z * s;
        r->z = z * c - x * s;
    }
    return *this;
}

Matrix3& Matrix3::RotateZ(float t)
{
    const float c = std::cos(t), s = std::sin(t);
    for (Vector3* r : {&X, &Y, &Z}) {
        const float x = r->x, y = r->y;
        r->x = x * c - y * s;
        r->y = x * s + y * c;
    }
    return *this;
}

// Equals identity, then RotateZ(angles.x), RotateY(angles.y), RotateZ(angles.z), with every
// element times scale. The Z row (sb*cc, sb*sc, cb) does not depend on the first angle, which is
// what lets ToEulerZYZ start from it.
Matrix3& Matrix3::FromEulerZYZ(Matrix3& out, const Vector3& angles, float scale)
{
    const float ca = std::cos(angles.x), sa = std::sin(angles.x);
    const float cb = std::cos(angles.y), sb = std::sin(angles.y);
    const float cc = std::cos(angles.z), sc = std::sin(angles.z);
    out.X = Vector3((ca * cb * cc - sa * sc) * scale, (ca * cb * sc + sa * cc) * scale, (-ca * sb) * scale);
    out.Y = Vector3((-sa * cb * cc - ca * sc) * scale, (-sa * cb * sc + ca * cc) * scale, (sa * sb) * scale);
    out.Z = Vector3((sb * cc) * scale, (sb * sc) * scale, cb * scale);
    return out;
}

// Returns true when the three row lengths agree within 0.00001; scale is the X row's length. The
// angles are filled in either way.
bool Matrix3::ToEulerZYZ(const Matrix3& m, Vector3& angles, float& scale)
{
    scale = RowLength(m.X);
    const float lengthY = RowLength(m.Y);
    const float lengthZ = RowLength(m.Z);
    Matrix3 work = m;
    // A zero row stays zero rather than turning into NaNs.
    if (scale > 0.0f)
        work.X *= 1.0f / scale;
    if (lengthY > 0.0f)
        work.Y *= 1.0f / lengthY;
    if (lengthZ > 0.0f)
        work.Z *= 1.0f / lengthZ;

    // The Z row's heading is the last turn. Once it is undone, Z lies in the xz plane with x not
    // negative, so b falls in 0..pi; undoing b leaves a plain z turn, read from the X row.
    const float c = std::atan2(work.Z.y, work.Z.x);
    work.RotateZ(-c);
    const float b = std::atan2(work.Z.x, work.Z.z);
    work.RotateY(-b);
    float a = std::atan2(work.X.y, work.X.x);
    work.RotateZ(-a);

    float cOut = c;
    // With almost no tilt both z turns share one axis and only their sum counts, so a takes it all
    // and c becomes 0. The sum is wrapped to -pi..pi: 3 + 1 = 4 becomes about -2.283.
    if (std::fabs(b) < 0.00001f) {
        a += c;
        if (a > kPi)
            a -= kTwoPi;
        else if (a < -kPi)
            a += kTwoPi;
        cOut = 0.0f;
    }
    angles = Vector3(a, b, cOut);
    return std::fabs(lengthY - scale) <= 0.00001f && std::fabs(lengthZ - scale) <= 0.00001f;
}

Matrix3& Matrix3::FromMatrix34(Matrix3& out, const Matrix34& m)
{
    return Transpose(out, m);
}

Vector3 EulerToDegrees(const Vector3& angles) { return angles * 57.29578f; }
Vector3 EulerToRadians(const Vector3& angles) { return angles * 0.017453292f; }

// Subtracting the position must come first. The dots undo the rotation only for unit,
// perpendicular rows; rows of length 2 would give coordinates 4 times too large.
Vector3 Matrix34::WorldToLocal(const Matrix34& m, const Vector3& p)
{
    return m.MulVector(p - m.T);
}

Matrix44& Matrix44::SetTranslation(Matrix44& out, const Vector3& p)
{
    out = Identity;
    out.m[12] = p.x;
    out.m[13] = p.y;
    out.m[14] = p.z;
    return out;
}

Quaternion& Quaternion::Set(float w_, float x_, float y_, float z_)
{
    w = w_;
    x = x_;
    y = y_;
    z = z_;
    return *this;
}

// Order matters: the product turns by b first, then by a.
Quaternion Quaternion::Multiply(const Quaternion& a, const Quaternion& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z, a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x};
}

// Without normalise the axis must already have unit length, or the result is no unit quaternion. A
// quarter turn about z gives about (0.707, 0, 0, 0.707).
Quaternion Quaternion::FromAxisAngle(float t, const Vector3& axis, bool normalise)
{
    Vector3 v = axis;
    if (normalise)
        Vector3::Normalize(v, 1.0f);
    const float s = std::sin(t * 0.5f);
    return {std::cos(t * 0.5f), v.x * s, v.y * s, v.z * s};
}

Quaternion Quaternion::FromTwoVectors(const Vector3& u, const Vector3& v)
{
    // u and v must be unit vectors, as their dot is taken as a cosine. Rounding can push it just
    // past 1, where acos would return NaN.
    const float d = std::clamp(Vector3::Dot(u, v), -1.0f, 1.0f);
    return FromAxisAngle(std::acos(d), Vector3::Cross(u, v), true);
}

Quaternion Quaternion::FromMatrix(const Matrix3& mat)
{
    const float* m = mat.Data();
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[3], m11 = m[4], m12 = m[5];
    const float m20 = m[6], m21 = m[7], m22 = m[8];
    Quaternion q;
    // For a rotation the trace is 4w^2 - 1. Each branch takes its root from a component that is
    // large enough to keep r at 1 or more, so the divisions stay accurate. A half turn about x has
    // trace -1 and takes the second branch: r = 2, x = 1.
    const float t = m00 + m11 + m22;
    if (t >= 0.0f) {
        const float r = std::sqrt(t + 1.0f);
        // Taking the negative root flips x, y and z as well, through the order of the differences
        // below, so the rotation is unchanged. The identity has t = 3, r = 2, w = -1.
        q.w = -r / 2.0f;
        q.x = (m21 - m12) / (2.0f * r);
        q.y = (m02 - m20) / (2.0f * r);
        q.z = (m10 - m01) / (2.0f * r);
    } else if (m00 >= m11 && m00 >= m22) {
        const float r = std::sqrt(m00 - m11 - m22 + 1.0f);
        q.x = r / 2.0f;
        q.y = (m10 + m01) / (2.0f * r);
        q.z = (m20 + m02) / (2.0f * r);
        q.w = -(m21 - m12) / (2.0f * r);
    } else if (m11 >= m22) {
        const float r = std::sqrt(m11 - m00 - m22 + 1.0f);
        q.y = r / 2.0f;
        q.z = (m21 + m12) / (2.0f * r);
        q.x = (m10 + m01) / (2.0f * r);
        q.w = -(m02 - m20) / (2.0f * r);
    } else {
        const float r = std::sqrt(m22 - m11 - m00 + 1.0f);
        q.z = r / 2.0f;
        q.x = (m20 + m02) / (2.0f * r);
        q.y = (m21 + m12) / (2.0f * r);
        q.w = -(m10 - m01) / (2.0f * r);
    }
    return q;
}

Quaternion Quaternion::FromRotation(const Matrix3& m)
{
    const Quaternion q = FromMatrix(m);
    // All four signs must flip together: ToMatrix uses only products of two components, so q and
    // -q give the same matrix.
    return {-q.w, -q.x, -q.y, -q.z};
}

