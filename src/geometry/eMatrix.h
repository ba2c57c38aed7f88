// The 3x3 axis matrix, the 3x4 transform and the 4x4 matrix, with the free
// functions that build rotations. Points are row vectors: p maps to
// p.x*X + p.y*Y + p.z*Z + T. A child's world matrix is its local matrix
// multiplied by the parent's (local first, then parent). Plain values,
// pure functions, callable from any thread.
#pragma once

#include "core/eVector.h"

#include <emmintrin.h>

struct Matrix34;

// Nine floats: the axis rows X, Y, Z.
struct Matrix3
{
    Vector3 X{1.0f, 0.0f, 0.0f};
    Vector3 Y{0.0f, 1.0f, 0.0f};
    Vector3 Z{0.0f, 0.0f, 1.0f};

    constexpr Matrix3() = default;
    constexpr Matrix3(const Vector3& x, const Vector3& y, const Vector3& z) : X(x), Y(y), Z(z) {}

    float* Data() { return &X.x; }
    const float* Data() const { return &X.x; }

    // Inverse of the axis part; false and out untouched when |det| <= 0.00001.
    static bool Invert(Matrix3& out, const Matrix3& m);
    // Columns of m become the rows of out.
    static Matrix3& Transpose(Matrix3& out, const Matrix3& m);
    // Each row of in, as a vector v, becomes v.x*X + v.y*Y + v.z*Z of m.
    static Matrix3& TransformPoints3(Matrix3& out, const Matrix3& in, const Matrix3& m);
    static Matrix3& TransformPoints3(Matrix3& inOut, const Matrix3& m);
    float Determinant() const;

    // Rotation math (eRotation.cpp). Rz(t) has the rows (c, s, 0), (-s, c, 0),
    // (0, 0, 1); Ry(t) (c, 0, -s), (0, 1, 0), (s, 0, c); Rx(t) (1, 0, 0),
    // (0, c, s), (0, -s, c). Euler angles are the vector (a, b, c).
    static const Matrix3 Identity;
    static Matrix3& SetIdentity(Matrix3& out);
    Matrix3& Scale(float k);
    // (X . v, Y . v, Z . v): the inverse rotation for an orthonormal matrix.
    Vector3 MulVector(const Vector3& v) const;
    // Rz(t) x this: mixes rows X and Y.
    Matrix3& PreRotateZ(float t);
    // this x Rx(t), this x Ry(t), this x Rz(t): mix the columns.
    Matrix3& RotateX(float t);
    Matrix3& RotateY(float t);
    Matrix3& RotateZ(float t);
    // Rz(a) x Ry(b) x Rz(c), every element times scale.
    static Matrix3& FromEulerZYZ(Matrix3& out, const Vector3& angles, float scale);
    // The inverse of FromEulerZYZ; scale is the length of row X. False when
    // the other rows are not that long (the scale is not uniform).
    static bool ToEulerZYZ(const Matrix3& m, Vector3& angles, float& scale);
    // The transpose of the axis part.
    static Matrix3& FromMatrix34(Matrix3& out, const Matrix34& m);
    // v.x, v.y and v.z on the diagonal, 0 elsewhere.
    static Matrix3 Diagonal(const Vector3& v);
    // (x, y, z) of the four floats as a row vector times m; w copied.
    static void MulRowVector4(float out[4], const float in[4], const Matrix3& m);
};

Vector3 EulerToDegrees(const Vector3& angles);
Vector3 EulerToRadians(const Vector3& angles);

// Twelve floats m0..m11: the axis rows X, Y, Z then the translation row T.
struct Matrix34 : Matrix3
{
    Vector3 T{0.0f, 0.0f, 0.0f};

    static const Matrix34 Identity;

    constexpr Matrix34() = default;
    constexpr Matrix34(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& t)
        : Matrix3(x, y, z), T(t) {}

    const Matrix3& Axes() const { return *this; }

    static Vector3& TransformPoint(Vector3& out, const Vector3& p, const Matrix34& m)
    {
        out = m.X * p.x + m.Y * p.y + m.Z * p.z + m.T;
        return out;
    }
    static Vector3& RotateVector(Vector3& out, const Vector3& v, const Matrix34& m)
    {
        out = m.X * v.x + m.Y * v.y + m.Z * v.z;
        return out;
    }
    // A followed by B; out may be either. Inline: every world matrix is one.
    static Matrix34& Multiply(Matrix34& out, const Matrix34& a, const Matrix34& b);
    // The form Multiply works in: each row in four lanes, the fourth unused.
    // A chain of products hands a result on to the next product in this form,
    // without storing it and reading it back.
    struct Rows
    {
        __m128 x, y, z, t;
    };
    static Rows LoadRows(const Matrix34& m);
    // Multiply of a and the matrix b holds.
    static Rows MultiplyRows(const Matrix34& a, const Rows& b);
    // The same with a given in the rows' form too (worked out in registers).
    static Rows MultiplyRows(const Rows& a, const Rows& b);
    static void StoreRows(Matrix34& out, const Rows& rows);
    static Matrix34& Translate(Matrix34& m, const Vector3& v);
    // A move expressed in the matrix's own axes.
    static Matrix34& TranslateLocal(Matrix34& m, const Vector3& v);
    // Affine inverse; false and out untouched when the axis part is singular.
    static bool Invert(Matrix34& out, const Matrix34& m);
    static Matrix34& Scaling(Matrix34& out, const Vector3& s);
    static Matrix34& SetIdentity(Matrix34& out);
    static Matrix34& Translation(Matrix34& out, const Vector3& v);
    // Counter-clockwise seen from above; the translation is kept.
    static Matrix34& SetRotationZ(Matrix34& m, float angle);
    // Axis part rebuilt with Z = direction (expected unit); translation kept.
    static Matrix34& SetDirection(Matrix34& m, const Vector3& direction, const Vector3& hint);
    // The collision kit's sixteen floats: each axis row followed by 0, then T and 1.
    static float* ToKitTransform(float out[16], const Matrix34& m);
    // The axis part's MulVector of p - T: p in the matrix's own frame.
    static Vector3 WorldToLocal(const Matrix34& m, const Vector3& p);
    // Three rows of four floats, row i holding component i of X, Y, Z and T:
    // the layout of a world or bone matrix in vertex-shader constants.
    static float* TransposeToRows(float out[12], const Matrix34& m);
    // (X x Y) . Z > 0; a mirroring transform is not.
    bool IsRightHanded() const;

    Vector3 TransformPoint(const Vector3& p) const { Vector3 r; return TransformPoint(r, p, *this); }
    Vector3 RotateVector(const Vector3& v) const { Vector3 r; return RotateVector(r, v, *this); }
};

// Sixteen floats, four rows of four; row vectors, so (x, y, z, w) maps to
// x*row0 + y*row1 + z*row2 + w*row3.
struct Matrix44
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static const Matrix44 Identity;

    static Matrix44& SetIdentity(Matrix44& out);
    static Matrix44& Multiply(Matrix44& out, const Matrix44& a, const Matrix44& b);
    // The identity with p as its translation row.
    static Matrix44& SetTranslation(Matrix44& out, const Vector3& p);
    // (p, 1) times the matrix; returns the homogeneous w, the caller divides.
    static float TransformHomogeneous(Vector3& out, const Vector3& p, const Matrix44& mat);
    // General inverse; false and out untouched when singular.
    static bool Invert(Matrix44& out, const Matrix44& mat);
    // The affine matrix with the column (0, 0, 0, 1).
    static Matrix44 FromMatrix34(const Matrix34& m);
    // (p, 1) times the matrix, divided by w; a w nearer 0 than 0.00001
    // counts as 0.00001 of its sign, so the result stays finite.
    static Vector3 TransformCoord(const Vector3& p, const Matrix44& mat);
    // Steps applied after the matrix, row by row: the 3x3 matrix (with the
    // identity's w row and column), a turn about z, a scale of x and y.
    Matrix44& MulMatrix3(const Matrix3& m3);
    Matrix44& RotateZ(float angle);
    Matrix44& ScaleXY(float sx, float sy);
};

// |x|, |y| and |z| all at most h.
bool PointInCube(const Vector3& p, float h);

// Row-major blocks transposed where they lie.
void TransposeInPlace3(float m[9]);
void TransposeInPlace4(float m[16]);

[[gnu::always_inline]] inline Matrix34::Rows Matrix34::LoadRows(const Matrix34& m)
{
    const float* f = m.Data();
    const __m128 l0 = _mm_loadu_ps(f);     // X.x X.y X.z Y.x
    const __m128 l1 = _mm_loadu_ps(f + 4); // Y.y Y.z Z.x Z.y
    const __m128 l2 = _mm_loadu_ps(f + 8); // Z.z T.x T.y T.z
    return {l0, _mm_shuffle_ps(_mm_shuffle_ps(l0, l1, _MM_SHUFFLE(0, 0, 3, 3)), l1, _MM_SHUFFLE(1, 1, 2, 0)),
            _mm_shuffle_ps(l1, l2, _MM_SHUFFLE(0, 0, 3, 2)), _mm_shuffle_ps(l2, l2, _MM_SHUFFLE(3, 3, 2, 1))};
}

namespace MatrixLanes {

// Of two NaNs a multiply or add keeps the first operand's. Left to itself the
// compiler may swap the operands of either, a choice of registers that
// differs from one inlined product to the next; written out, every product
// keeps the same NaNs (those the products have always kept).
[[gnu::always_inline]] inline __m128 MulFirst(__m128 first, __m128 second)
{
    asm("mulps %1, %0" : "+x"(first) : "x"(second));
    return first;
}

[[gnu::always_inline]] inline __m128 AddFirst(__m128 first, __m128 second)
{
    asm("addps %1, %0" : "+x"(first) : "x"(second));
    return first;
}

// Lane I of v in all four. pshufd copies as it broadcasts: no register move
// per element.
template <int I>
[[gnu::always_inline]] inline __m128 Broadcast(__m128 v)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(I, I, I, I)));
}

// An axis row of a product by b from the row's three floats, broadcast:
// summed second term first, then the third; the row's lanes before b's rows.
[[gnu::always_inline]] inline __m128 ProductAxis(__m128 x, __m128 y, __m128 z, const Matrix34::Rows& b)
{
    return AddFirst(AddFirst(MulFirst(y, b.y), MulFirst(x, b.x)), MulFirst(z, b.z));
}

// The translation row likewise, b's rows before the translation's lanes and
// b's own translation added last.
[[gnu::always_inline]] inline __m128 ProductTranslation(__m128 x, __m128 y, __m128 z, const Matrix34::Rows& b)
{
    return AddFirst(AddFirst(AddFirst(MulFirst(b.y, y), MulFirst(b.x, x)), MulFirst(b.z, z)), b.t);
}

} // namespace MatrixLanes

[[gnu::always_inline]] inline Matrix34::Rows Matrix34::MultiplyRows(const Matrix34& a, const Rows& b)
{
    using MatrixLanes::Broadcast;
    using MatrixLanes::ProductAxis;
    // a's twelve floats the same way, each broadcast from its block.
    const float* n = a.Data();
    const __m128 a0 = _mm_loadu_ps(n), a1 = _mm_loadu_ps(n + 4), a2 = _mm_loadu_ps(n + 8);
    const __m128 rx = ProductAxis(Broadcast<0>(a0), Broadcast<1>(a0), Broadcast<2>(a0), b);
    const __m128 ry = ProductAxis(Broadcast<3>(a0), Broadcast<0>(a1), Broadcast<1>(a1), b);
    const __m128 rz = ProductAxis(Broadcast<2>(a1), Broadcast<3>(a1), Broadcast<0>(a2), b);
    const __m128 rt = MatrixLanes::ProductTranslation(Broadcast<1>(a2), Broadcast<2>(a2), Broadcast<3>(a2), b);
    return {rx, ry, rz, rt};
}

// The same products in the same order, each of a's floats broadcast from its row.
[[gnu::always_inline]] inline Matrix34::Rows Matrix34::MultiplyRows(const Rows& a, const Rows& b)
{
    using MatrixLanes::Broadcast;
    using MatrixLanes::ProductAxis;
    const __m128 rx = ProductAxis(Broadcast<0>(a.x), Broadcast<1>(a.x), Broadcast<2>(a.x), b);
    const __m128 ry = ProductAxis(Broadcast<0>(a.y), Broadcast<1>(a.y), Broadcast<2>(a.y), b);
    const __m128 rz = ProductAxis(Broadcast<0>(a.z), Broadcast<1>(a.z), Broadcast<2>(a.z), b);
    const __m128 rt = MatrixLanes::ProductTranslation(Broadcast<0>(a.t), Broadcast<1>(a.t), Broadcast<2>(a.t), b);
    return {rx, ry, rz, rt};
}

[[gnu::always_inline]] inline void Matrix34::StoreRows(Matrix34& out, const Rows& r)
{
    float* o = out.Data();
    _mm_storeu_ps(o, _mm_shuffle_ps(r.x, _mm_shuffle_ps(r.x, r.y, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(o + 4, _mm_shuffle_ps(r.y, r.z, _MM_SHUFFLE(1, 0, 2, 1)));
    _mm_storeu_ps(o + 8, _mm_shuffle_ps(_mm_shuffle_ps(r.z, r.t, _MM_SHUFFLE(0, 0, 2, 2)), r.t, _MM_SHUFFLE(2, 1, 2, 0)));
}

// Four lanes of SSE, one per component (the fourth unused), each summing in
// the order of TransformPoint and RotateVector, so the bits are those of the
// plain float code. The twelve floats move as three blocks of four, read as
// they were written: a child's product reads its parent's just after writing.
inline Matrix34& Matrix34::Multiply(Matrix34& out, const Matrix34& a, const Matrix34& b)
{
    StoreRows(out, MultiplyRows(a, LoadRows(b)));
    return out;
}

inline constexpr Matrix3 Matrix3::Identity{};
inline constexpr Matrix34 Matrix34::Identity{};
inline constexpr Matrix44 Matrix44::Identity{};

namespace Math {

struct SinCosResult
{
    float sin;
    float cos;
};

SinCosResult SinCos(float angle);
// No clamping of x: a value outside [-1, 1] gives NaN, as the caller asked.
float Acos(float x);
constexpr float DegToRad(float degrees) { return degrees * 0.017453292f; }

Matrix34& MatrixFromDirection(Matrix34& out, const Vector3& direction, const Vector3& hint);
// Rotation about a unit axis; zero translation.
Matrix34& RotationAxisAngle(Matrix34& out, const Vector3& axis, float angle);
// Rotation that turns direction a onto direction b (a * out points along b).
Matrix34& RotationBetween(Matrix34& out, const Vector3& a, const Vector3& b);
// The unit axis RotationBetween turns unit a onto unit b about, for
// RotationAxisAngle; for opposite directions one perpendicular to a.
Vector3 RotationAxisBetween(const Vector3& a, const Vector3& b);

} // namespace Math
