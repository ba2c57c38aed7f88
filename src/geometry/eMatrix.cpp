/*
 * Builds, combines and inverts matrices for row vectors: a point is multiplied from the left, the
 * axes X, Y, Z are the rows, and translation is the fourth row. In a product the left factor
 * therefore acts first. Inverses, the 4x4 product and the Matrix3 transpose are finished in
 * temporaries before out is written, so out may be the input. The rotation helpers at the end
 * build on each other: the axis between two directions is made to suit the turning sense of the
 * axis-angle matrix.
 */
#include "geometry/eMatrix.h"

#include <cmath>
#include <utility>

namespace {

// The determinant and the inverse of the axis part, in one piece for both
// inverses (a solve inverts a frame for every IK bone each quant).
[[gnu::always_inline]] inline float Determinant3(const float* m)
{
    return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

[[gnu::always_inline]] inline bool Invert3(Matrix3& out, const Matrix3& mat)
{
    const float* m = mat.Data();
    const float det = Determinant3(m);
    // Written negated so that a NaN determinant fails too. The limit is absolute and so depends on
    // scale: a uniform scale of 0.03 (0.000027) inverts, 0.02 (0.000008) does not. On failure out
    // is untouched.
    if (!(std::fabs(det) > 0.00001f))
        return false;
    const float r = 1.0f / det;
    Matrix3 inv;
    float* o = inv.Data();
    // Transposed cofactors over the determinant.
    o[0] = (m[4] * m[8] - m[5] * m[7]) * r;
    o[1] = (m[2] * m[7] - m[1] * m[8]) * r;
    o[2] = (m[1] * m[5] - m[2] * m[4]) * r;
    o[3] = (m[5] * m[6] - m[3] * m[8]) * r;
    o[4] = (m[0] * m[8] - m[2] * m[6]) * r;
    o[5] = (m[2] * m[3] - m[0] * m[5]) * r;
    o[6] = (m[3] * m[7] - m[4] * m[6]) * r;
    o[7] = (m[1] * m[6] - m[0] * m[7]) * r;
    o[8] = (m[0] * m[4] - m[1] * m[3]) * r;
    // Writes the axes alone, since out may be the axis part of a Matrix34 whose T must survive.
    out.X = inv.X;
    out.Y = inv.Y;
    out.Z = inv.Z;
    return true;
}

} // namespace

float Matrix3::Determinant() const
{
    return Determinant3(Data());
}

bool Matrix3::Invert(Matrix3& out, const Matrix3& mat)
{
    return Invert3(out, mat);
}

Matrix3& Matrix3::Transpose(Matrix3& out, const Matrix3& m)
{
    const Matrix3 t({m.X.x, m.Y.x, m.Z.x}, {m.X.y, m.Y.y, m.Z.y}, {m.X.z, m.Y.z, m.Z.z});
    out.X = t.X;
    out.Y = t.Y;
    out.Z = t.Z;
    return out;
}

// Each component weights one axis, so (1, 0, 0) becomes m.X. Translation plays no part.
static Vector3 Rotate3(const Vector3& v, const Matrix3& m) { return m.X * v.x + m.Y * v.y + m.Z * v.z; }

Matrix3& Matrix3::TransformPoints3(Matrix3& out, const Matrix3& in, const Matrix3& m)
{
    // The two-argument overload passes the same matrix as in and out. m is not copied and is read
    // after out.X is written, so it must be a different matrix from out.
    const Matrix3 copy = in;
    out.X = Rotate3(copy.X, m);
    out.Y = Rotate3(copy.Y, m);
    out.Z = Rotate3(copy.Z, m);
    return out;
}

Matrix3& Matrix3::TransformPoints3(Matrix3& inOut, const Matrix3& m) { return TransformPoints3(inOut, inOut, m); }

Matrix34& Matrix34::Translate(Matrix34& m, const Vector3& v)
{
    m.T += v;
    return m;
}

Matrix34& Matrix34::TranslateLocal(Matrix34& m, const Vector3& v)
{
    // v is given along the matrix's own axes: after a quarter turn by SetRotationZ, (1, 0, 0)
    // moves T by (0, 1, 0).
    m.T += Rotate3(v, m);
    return m;
}

// Writes three rows of four for column vectors, with the translation in out[3], out[7] and
// out[11].
float* Matrix34::TransposeToRows(float out[12], const Matrix34& m)
{
    const Vector3* rows[4] = {&m.X, &m.Y, &m.Z, &m.T};
    for (int j = 0; j < 4; ++j) {
        out[j] = rows[j]->x;
        out[4 + j] = rows[j]->y;
        out[8 + j] = rows[j]->z;
    }
    return out;
}

bool Matrix34::IsRightHanded() const
{
    // Axes that lie in one plane give 0 and count as not right-handed.
    return Vector3::Dot(Vector3::Cross(X, Y), Z) > 0.0f;
}

void TransposeInPlace3(float m[9])
{
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
}

void TransposeInPlace4(float m[16])
{
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(m[4 * i + j], m[4 * j + i]);
}

bool Matrix34::Invert(Matrix34& out, const Matrix34& m)
{
    Matrix34 r;
    if (!Invert3(r, m))
        return false;
    // Undoing p * M + T gives (p - T) * M^-1, so the new translation is the old one turned by the
    // inverse axes and negated.
    r.T = -(r.X * m.T.x + r.Y * m.T.y + r.Z * m.T.z);
    out = r;
    return true;
}

Matrix34& Matrix34::Scaling(Matrix34& out, const Vector3& s)
{
    out = Matrix34({s.x, 0, 0}, {0, s.y, 0}, {0, 0, s.z}, {0, 0, 0});
    return out;
}

Matrix34& Matrix34::SetIdentity(Matrix34& out)
{
    out = Identity;
    return out;
}

Matrix34& Matrix34::Translation(Matrix34& out, const Vector3& v)
{
    out = Identity;
    out.T = v;
    return out;
}

// Replaces the axes and keeps T. A quarter turn takes X to (0, 1, 0).
Matrix34& Matrix34::SetRotationZ(Matrix34& m, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    m.X = {c, s, 0.0f};
    m.Y = {-s, c, 0.0f};
    m.Z = {0.0f, 0.0f, 1.0f};
    return m;
}

Matrix34& Matrix34::SetDirection(Matrix34& m, const Vector3& d, const Vector3& hint)
{
    Vector3 h = hint;
    const Vector3 c = Vector3::Cross(h, d);
    // A hint almost parallel to d leaves no usable perpendicular part. The substitute cannot be
    // parallel to d: UnitZ is taken only when x outweighs z, and UnitX only when it does not.
    if (Vector3::Dot(c, c) < 0.00001f)
        h = std::fabs(d.x) > std::fabs(d.z) ? Vector3::UnitZ : Vector3::UnitX;
    // Removes the part of the hint along d, which needs d to be of unit length. For d = (0, 0, 1)
    // and the same hint, h becomes UnitX and the axes come out as X = (1, 0, 0), Y = (0, 1, 0).
    Vector3 p = h - d * Vector3::Dot(d, h);
    Vector3::Normalize(p, 1.0f);
    m.Z = d;
    m.X = p;
    m.Y = Vector3::Cross(m.Z, m.X);
    return m;
}

float* Matrix34::ToKitTransform(float out[16], const Matrix34& m)
{
    const Vector3* rows[4] = {&m.X, &m.Y, &m.Z, &m.T};
    for (int i = 0; i < 4; ++i) {
        out[i * 4 + 0] = rows[i]->x;
        out[i * 4 + 1] = rows[i]->y;
        out[i * 4 + 2] = rows[i]->z;
        out[i * 4 + 3] = i == 3 ? 1.0f : 0.0f;
    }
    return out;
}

Matrix44 Matrix44::FromMatrix34(const Matrix34& m)
{
    Matrix44 r;
    Matrix34::ToKitTransform(r.m, m);
    return r;
}

Matrix44& Matrix44::SetIdentity(Matrix44& out)
{
    out = Identity;
    return out;
}

Matrix44& Matrix44::Multiply(Matrix44& out, const Matrix44& a, const Matrix44& b)
{
    Matrix44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.m[i * 4 + k] * b.m[k * 4 + j];
            r.m[i * 4 + j] = s;
        }
    out = r;
    return out;
}

// Gives the undivided x, y, z and returns w, leaving the division to the caller.
float Matrix44::TransformHomogeneous(Vector3& out, const Vector3& p, const Matrix44& mat)
{
    const float* m = mat.m;
    const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    out = {x, y, z};
    return w;
}

Vector3 Matrix44::TransformCoord(const Vector3& p, const Matrix44& mat)
{
    Vector3 out;
    float w = TransformHomogeneous(out, p, mat);
    // Keeps the division finite and the sign of w: w = 0 scales by 100000, and w = -0.000001 by
    // -100000.
    if (!(std::fabs(w) >= 0.00001f))
        w = w < 0.0f ? -0.00001f : 0.00001f;
    return out * (1.0f / w);
}

Matrix44& Matrix44::MulMatrix3(const Matrix3& m3)
{
    for (int row = 0; row < 4; ++row)
        Matrix3::MulRowVector4(m + row * 4, m + row * 4, m3);
    return *this;
}

// Appends the same turn as SetRotationZ after the existing transform. Both x and y are saved first
// because r[0] is overwritten before r[1] needs it.
Matrix44& Matrix44::RotateZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    for (int row = 0; row < 4; ++row) {
        float* r = m + row * 4;
        const float x = r[0], y = r[1];
        r[0] = x * c - y * s;
        r[1] = x * s + y * c;
    }
    return *this;
}

// Acts after the existing transform, translation included: an offset of (3, 4) scaled by (2, 1)
// becomes (6, 4).
Matrix44& Matrix44::ScaleXY(float sx, float sy)
{
    for (int row = 0; row < 4; ++row) {
        m[row * 4] *= sx;
        m[row * 4 + 1] *= sy;
    }
    return *this;
}

bool PointInCube(const Vector3& p, float h)
{
    // The cube is centred on the origin with h as half its edge; its surface counts as inside.
    return std::fabs(p.x) <= h && std::fabs(p.y) <= h && std::fabs(p.z) <= h;
}

Matrix3 Matrix3::Diagonal(const Vector3& v)
{
    return Matrix3({v.x, 0.0f, 0.0f}, {0.0f, v.y, 0.0f}, {0.0f, 0.0f, v.z});
}

void Matrix3::MulRowVector4(float out[4], const float in[4], const Matrix3& m)
{
    // Copied first because MulMatrix3 passes the same row as input and output.
    const float x = in[0], y = in[1], z = in[2], w = in[3];
    out[0] = x * m.X.x + y * m.Y.x + z * m.Z.x;
    out[1] = x * m.X.y + y * m.Y.y + z * m.Z.y;
    out[2] = x * m.X.z + y * m.Y.z + z * m.Z.z;
    out[3] = w;
}

bool Matrix44::Invert(Matrix44& out, const Matrix44& mat)
{
    // Gauss-Jordan with partial pivoting, in double for a stable result.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = mat.m[i * 4 + j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        // Taking the largest remaining entry lets an invertible matrix with a zero on its diagonal
        // succeed and limits rounding error.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        // The column has no usable entry left, so the matrix is singular. out is written only
        // after the elimination, hence still unchanged here.
        if (std::fabs(a[pivot][c]) < 1e-12)
            return false;
        if (pivot != c)
            for (int j = 0; j < 8; ++j)
                std::swap(a[c][j], a[pivot][j]);
        const double inv = 1.0 / a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] *= inv;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                // Saved because the loop turns a[r][c] into zero at j = c, and the later columns
                // still need the factor.
                const double f = a[r][c];
                for (int j = 0; j < 8; ++j)
                    a[r][j] -= f * a[c][j];
            }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i * 4 + j] = float(a[i][j + 4]);
    return true;
}

namespace Math {

SinCosResult SinCos(float angle) { return {std::sin(angle), std::cos(angle)}; }

// NaN outside -1..1, so callers clamp first where rounding can push a dot product past the ends.
float Acos(float x) { return std::acos(x); }

Matrix34& MatrixFromDirection(Matrix34& out, const Vector3& direction, const Vector3& hint)
{
    Matrix34::SetDirection(out, direction, hint);
    out.T = Vector3::Zero;
    return out;
}

// The axis must be of unit length. A positive angle about +z gives X = (c, -s, 0), the opposite
// sense to SetRotationZ, so the two cannot be exchanged without negating the angle.
Matrix34& RotationAxisAngle(Matrix34& out, const Vector3& axis, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    out.X = {c + k * x * x, k * x * y - s * z, k * x * z + s * y};
    out.Y = {k * x * y + s * z, c + k * y * y, k * y * z - s * x};
    out.Z = {k * x * z - s * y, k * y * z + s * x, c + k * z * z};
    out.T = Vector3::Zero;
    return out;
}

Vector3 RotationAxisBetween(const Vector3& a, const Vector3& b)
{
    // b before a matches the sense of RotationAxisAngle: from (1, 0, 0) to (0, 1, 0) the axis is
    // (0, 0, -1), and a quarter turn about it takes X to (0, 1, 0).
    Vector3 axis = Vector3::Cross(b, a);
    if (Vector3::Normalize(axis, 1.0f) == 0.0f && Vector3::Dot(a, b) < 0.0f) {
        // Opposite directions: the fallback axis (0, 0, 1) only works when it
        // is perpendicular to a; for a along z a turn about it would leave a
        // where it is, so take the part of an axis perpendicular to a.
        Vector3::RemoveAxis(axis, Vector3::UnitZ, a);
        // a runs along z itself, so nothing of UnitZ is left and UnitX supplies the perpendicular.
        if (Vector3::Normalize(axis, 1.0f) == 0.0f) {
            Vector3::RemoveAxis(axis, Vector3::UnitX, a);
            Vector3::Normalize(axis, 1.0f);
        }
    }
    return axis;
}

Matrix34& RotationBetween(Matrix34& out, const Vector3& a, const Vector3& b)
{
    float dot = Vector3::Dot(a, b);
    // a and b are expected to be unit vectors; rounding can still give a dot just over 1, for
    // which acos would return NaN.
    dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
    return RotationAxisAngle(out, RotationAxisBetween(a, b), std::acos(dot));
}

} // namespace Math
