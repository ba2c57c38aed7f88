/*
 * Checks the matrix and quaternion arithmetic against small reference formulas and hand-worked
 * numbers. Elementary rotation matrices, a plain matrix product and a quaternion sandwich product
 * serve as the reference; a test typically builds a value through the library, builds the same
 * value through these helpers and compares the two within a tolerance. Vectors are rows for the
 * matrix products, so the left factor acts first, whereas in a quaternion product the right factor
 * acts first. The tests share only constants and stateless helpers, so they can run in any order.
 */
#include "geometry/eMatrix.h"
#include "geometry/eQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Absolute tolerance for values of about unit size. Comparisons with larger entries or longer
// chains of float steps pass a wider one, mostly 1e-4.
constexpr float kEps = 1e-5f;

// The elementary rotations as the rotation convention writes them, built
// here independently of the code under test.
Matrix3 Rz(float t)
{
    // Row X is the image of the x axis: at 90 degrees c = 0 and s = 1, so (1, 0, 0) turns into (0,
    // 1, 0).
    const float c = std::cos(t), s = std::sin(t);
    return Matrix3({c, s, 0}, {-s, c, 0}, {0, 0, 1});
}
Matrix3 Ry(float t)
{
    // The signs are swapped compared with Rz: at 90 degrees x turns into (0, 0, -1) and z into (1,
    // 0, 0).
    const float c = std::cos(t), s = std::sin(t);
    return Matrix3({c, 0, -s}, {0, 1, 0}, {s, 0, c});
}
Matrix3 Rx(float t)
{
    // At 90 degrees y turns into z, and z into (0, -1, 0).
    const float c = std::cos(t), s = std::sin(t);
    return Matrix3({1, 0, 0}, {0, c, s}, {0, -s, c});
}

// Plain row-by-column product a x b.
Matrix3 Mul(const Matrix3& a, const Matrix3& b)
{
    // The result has its own storage, so a and b may be the same matrix without the loop reading
    // values it has already overwritten.
    Matrix3 r;
    const float* x = a.Data();
    const float* y = b.Data();
    float* o = r.Data();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            o[i * 3 + j] = x[i * 3] * y[j] + x[i * 3 + 1] * y[3 + j] + x[i * 3 + 2] * y[6 + j];
    return r;
}

void ExpectMatrixNear(const Matrix3& a, const Matrix3& b, float eps = kEps)
{
    // Data() is read as nine floats row by row, so a reported element 5 is the third component of
    // row Y.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.Data()[i], b.Data()[i], eps) << "element " << i;
}

// Rotates v (a row vector) by a unit quaternion: q (0, v) q*.
Vector3 RotateByQuaternion(const Quaternion& q, const Vector3& v)
{
    const Quaternion p(0, v.x, v.y, v.z);
    // The conjugate is the inverse only at length 1. A quaternion of length L would also scale v
    // by L * L.
    const Quaternion conj(q.w, -q.x, -q.y, -q.z);
    const Quaternion r = Quaternion::Multiply(Quaternion::Multiply(q, p), conj);
    return {r.x, r.y, r.z};
}

// The 10 in the corner keeps the rows independent (determinant -3; with a 9 it would be 0). The
// matrix is not symmetric either, so a product taken on the wrong side or a transposed operand
// gives different numbers.
const Matrix3 kSample({1, 2, 3}, {4, 5, 6}, {7, 8, 10});

// RotateX, RotateY and RotateZ multiply from the right, PreRotateZ from the left. They change the
// matrix they are called on and hand it back, hence the fresh copy of kSample in each row of the
// table.
TEST(RotationMath, ElementaryRotationsMultiplyOnTheirSide)
{
    const float t = 0.7f;
    struct Case
    {
        const char* name;
        Matrix3 got;
        Matrix3 expected;
    };
    const Case cases[] = {
        {"RotateX", Matrix3(kSample).RotateX(t), Mul(kSample, Rx(t))},
        {"RotateY", Matrix3(kSample).RotateY(t), Mul(kSample, Ry(t))},
        {"RotateZ", Matrix3(kSample).RotateZ(t), Mul(kSample, Rz(t))},
        {"PreRotateZ", Matrix3(kSample).PreRotateZ(t), Mul(Rz(t), kSample)},
        {"Scale", Matrix3(kSample).Scale(-2.5f), Matrix3(kSample.X * -2.5f, kSample.Y * -2.5f, kSample.Z * -2.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectMatrixNear(c.got, c.expected, 1e-4f);
    }
}

TEST(RotationMath, MulVectorAndWorldToLocal)
{
    const Vector3 v(0.5f, -2, 3);
    // MulVector takes the dot product of each row with v, which treats v as a column. For x that
    // is 0.5 - 4 + 9 = 5.5; the row-vector product would give 13.5.
    const Vector3 m = kSample.MulVector(v);
    EXPECT_FLOAT_EQ(m.x, 1 * 0.5f - 2 * 2 + 3 * 3);
    EXPECT_FLOAT_EQ(m.y, 4 * 0.5f - 5 * 2 + 6 * 3);
    EXPECT_FLOAT_EQ(m.z, 7 * 0.5f - 8 * 2 + 10 * 3);

    // For a rigid placement WorldToLocal undoes TransformPoint.
    Matrix3 axes;
    // Scale 1 keeps the axes orthonormal, which is what makes the placement rigid and the round
    // trip below valid.
    Matrix3::FromEulerZYZ(axes, {0.4f, 1.1f, -0.3f}, 1.0f);
    const Matrix34 placement(axes.X, axes.Y, axes.Z, {10, -20, 5});
    const Vector3 local(3, 4, -7);
    const Vector3 back = Matrix34::WorldToLocal(placement, placement.TransformPoint(local));
    EXPECT_NEAR(back.x, local.x, 1e-4f);
    EXPECT_NEAR(back.y, local.y, 1e-4f);
    EXPECT_NEAR(back.z, local.z, 1e-4f);
}

TEST(RotationMath, EulerZYZAgainstTheProductOfRotations)
{
    // No turn at all, a general case, angles near the ends of the range, and a zero tilt where
    // both outer turns are about the same axis.
    const Vector3 angles[] = {{0, 0, 0}, {0.3f, 0.9f, -1.2f}, {-2.8f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.5f}};
    for (const Vector3& a : angles) {
        Matrix3 m;
        Matrix3::FromEulerZYZ(m, a, 1.5f);
        // In row-vector order the turn by a.x about Z comes first, then the tilt a.y about Y, then
        // a.z about Z. The uniform scale commutes with them, so it can be applied last.
        Matrix3 expected = Mul(Mul(Rz(a.x), Ry(a.y)), Rz(a.z));
        expected.Scale(1.5f);
        ExpectMatrixNear(m, expected);
    }
}

// Takes matrices built by FromEulerZYZ apart again. With a zero tilt only the sum of the outer
// angles is determined; ToEulerZYZ then reports the whole sum in x and leaves z at 0, so 0.3 and
// 0.2 come back as 0.5 and 0.
TEST(RotationMath, EulerZYZDecomposition)
{
    struct Case
    {
        Vector3 in;
        float scale;
        Vector3 out; // the angles expected back
    };
    const Case cases[] = {
        {{0.3f, 0.0f, 0.2f}, 1.0f, {0.5f, 0.0f, 0.0f}}, // no tilt: the turns add up
        {{0.3f, 0.9f, -1.2f}, 2.0f, {0.3f, 0.9f, -1.2f}},
        {{-2.5f, 1.4f, 2.9f}, 0.5f, {-2.5f, 1.4f, 2.9f}},
        {{3.0f, 0.0f, 0.5f}, 1.0f, {3.5f - 6.2831855f, 0.0f, 0.0f}}, // wrapped into -pi..pi
    };
    for (const Case& c : cases) {
        Matrix3 m;
        // In the last case 3.0 + 0.5 = 3.5 lies beyond pi, so the angle expected back is 3.5 -
        // 6.2831855, about -2.783.
        Matrix3::FromEulerZYZ(m, c.in, c.scale);
        Vector3 angles;
        float scale = 0.0f;
        EXPECT_TRUE(Matrix3::ToEulerZYZ(m, angles, scale));
        EXPECT_NEAR(scale, c.scale, kEps);
        EXPECT_NEAR(angles.x, c.out.x, 1e-4f);
        EXPECT_NEAR(angles.y, c.out.y, 1e-4f);
        EXPECT_NEAR(angles.z, c.out.z, 1e-4f);
    }

    // Rows of lengths 2, 2, 3: scale 2, not uniform.
    Matrix3 m;
    // A false result reports the uneven scale, but the outputs are still filled in: the scale is
    // that of the two rows that agree, and the tilt of 0.4 survives the stretched Z row.
    Matrix3::FromEulerZYZ(m, {0.2f, 0.4f, 0.6f}, 1.0f);
    m.X *= 2.0f;
    m.Y *= 2.0f;
    m.Z *= 3.0f;
    Vector3 angles;
    float scale = 0.0f;
    EXPECT_FALSE(Matrix3::ToEulerZYZ(m, angles, scale));
    EXPECT_NEAR(scale, 2.0f, kEps);
    EXPECT_NEAR(angles.y, 0.4f, 1e-4f);
}

TEST(RotationMath, TransposeDegreesAndTranslation)
{
    const Matrix34 m({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    Matrix3 t;
    // FromMatrix34 transposes the three axis rows and drops the translation. The elements are only
    // copied, so a tolerance of 0 is right.
    Matrix3::FromMatrix34(t, m);
    ExpectMatrixNear(t, Matrix3({1, 4, 7}, {2, 5, 8}, {3, 6, 9}), 0.0f);

    const Vector3 d = EulerToDegrees({3.1415927f, -1.5707964f, 0});
    EXPECT_NEAR(d.x, 180.0f, 1e-3f);
    EXPECT_NEAR(d.y, -90.0f, 1e-3f);
    const Vector3 r = EulerToRadians({180, 90, -45});
    EXPECT_NEAR(r.x, 3.1415927f, 1e-6f);
    EXPECT_NEAR(r.z, -0.7853982f, 1e-6f);

    Matrix44 tr;
    Matrix44::SetTranslation(tr, {1, 2, 3});
    Vector3 p;
    // A pure translation leaves the homogeneous coordinate at 1, which is the return value; the
    // moved point goes into the first argument.
    EXPECT_FLOAT_EQ(Matrix44::TransformHomogeneous(p, {5, 5, 5}, tr), 1.0f);
    EXPECT_EQ(p, Vector3(6, 7, 8));

    // Starts from kSample so that any element SetIdentity failed to write would keep a visible old
    // value.
    Matrix3 id(kSample);
    Matrix3::SetIdentity(id);
    ExpectMatrixNear(id, Matrix3::Identity, 0.0f);
}

TEST(Quaternions, HamiltonProductComposesRotations)
{
    const Vector3 axisA(1, 2, 3), axisB(-1, 0.5f, 2);
    // The axis has length sqrt(14), so the unit length tested below depends on the last argument
    // asking for normalisation.
    const Quaternion qa = Quaternion::FromAxisAngle(0.8f, axisA, true);
    const Quaternion qb = Quaternion::FromAxisAngle(-1.3f, axisB, true);
    EXPECT_NEAR(Quaternion::Dot(qa, qa), 1.0f, kEps);
    const Vector3 v(0.3f, -1, 2);
    // qa qb rotates by qb first, then by qa.
    const Vector3 composed = RotateByQuaternion(Quaternion::Multiply(qa, qb), v);
    const Vector3 stepwise = RotateByQuaternion(qa, RotateByQuaternion(qb, v));
    EXPECT_NEAR(composed.x, stepwise.x, kEps);
    EXPECT_NEAR(composed.y, stepwise.y, kEps);
    EXPECT_NEAR(composed.z, stepwise.z, kEps);

    const Quaternion i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
    // Exact comparison works because the components are only 0, 1 and -1. Swapping the factors
    // flips the sign, which pins down the order of the product.
    EXPECT_EQ(Quaternion::Multiply(i, j), k);
    EXPECT_EQ(Quaternion::Multiply(j, i), Quaternion(0, 0, 0, -1));

    // Without normalising the axis is used as given.
    const Quaternion raw = Quaternion::FromAxisAngle(3.1415927f, {2, 0, 0}, false);
    // A half turn has sin(pi / 2) = 1, so the axis length 2 passes straight into x and the
    // quaternion is not of unit length.
    EXPECT_NEAR(raw.x, 2.0f, kEps);
}

TEST(Quaternions, FromTwoVectorsTurnsTheFirstOntoTheSecond)
{
    // All vectors have length 1: a quarter turn, a turn with cosine 0.8, and a pair of equal
    // vectors, where the cross product is zero and the vector must stay where it is.
    const Vector3 pairs[][2] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0.6f, 0, 0.8f}}, {{1, 0, 0}, {1, 0, 0}}};
    for (const auto& pair : pairs) {
        const Quaternion q = Quaternion::FromTwoVectors(pair[0], pair[1]);
        const Vector3 r = RotateByQuaternion(q, pair[0]);
        EXPECT_NEAR(r.x, pair[1].x, kEps);
        EXPECT_NEAR(r.y, pair[1].y, kEps);
        EXPECT_NEAR(r.z, pair[1].z, kEps);
    }
}

TEST(Quaternions, FromMatrixBranches)
{
    // FromMatrix returns w with the opposite sign, so the identity gives -1 here, while
    // FromRotation gives +1 for the same matrix.
    EXPECT_EQ(Quaternion::FromMatrix(Matrix3::Identity), Quaternion(-1, 0, 0, 0));
    // One matrix for each branch: a non-negative trace, then each diagonal
    // element the largest. With its w negated back, the result must turn
    // each unit axis e into MulVector(e) of the matrix.
    struct Case
    {
        Matrix3 m;
        int largest; // -1: trace >= 0
    };
    // For Rx(3) Ry(0.2) the diagonal is about 0.980, -0.990, -0.970: the trace is -0.980 and
    // element 0 is the largest.
    const Case cases[] = {
        {Mul(Mul(Rz(0.3f), Ry(0.4f)), Rx(0.2f)), -1},
        {Mul(Rx(3.0f), Ry(0.2f)), 0},
        {Mul(Ry(3.0f), Rz(0.2f)), 1},
        {Mul(Rz(3.0f), Rx(0.2f)), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        const float* d = c.m.Data();
        const float trace = d[0] + d[4] + d[8];
        // Confirms that the matrix really selects the intended branch; otherwise the comparison
        // below would pass without covering it.
        if (c.largest < 0) {
            ASSERT_GE(trace, 0.0f);
        } else {
            ASSERT_LT(trace, 0.0f);
            for (int i = 0; i < 3; ++i)
                ASSERT_GE(d[c.largest * 4], d[i * 4]);
        }
        const Quaternion q = Quaternion::FromMatrix(c.m);
        EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-4f);
        // Since (-w, v) and (w, -v) are the same rotation, the unmodified result describes the
        // row-vector turn, the inverse of MulVector.
        const Quaternion rotation(-q.w, q.x, q.y, q.z);
        for (const Vector3& axis : {Vector3::UnitX, Vector3::UnitY, Vector3::UnitZ}) {
            const Vector3 r = RotateByQuaternion(rotation, axis);
            const Vector3 expected = c.m.MulVector(axis);
            EXPECT_NEAR(r.x, expected.x, 1e-4f);
            EXPECT_NEAR(r.y, expected.y, 1e-4f);
            EXPECT_NEAR(r.z, expected.z, 1e-4f);
        }
    }
}

TEST(Quaternions, SlerpEndpointsShortArcAndBlend)
{
    const Quaternion q1 = Quaternion::FromAxisAngle(0.2f, {0, 0, 1}, false);
    const Quaternion q2 = Quaternion::FromAxisAngle(2.0f, {0, 0, 1}, false);
    // Compares component by component, so q and -q count as different although they rotate alike.
    // The short-arc case below relies on this.
    auto expectNear = [](const Quaternion& a, const Quaternion& b) {
        EXPECT_NEAR(a.w, b.w, kEps);
        EXPECT_NEAR(a.x, b.x, kEps);
        EXPECT_NEAR(a.y, b.y, kEps);
        EXPECT_NEAR(a.z, b.z, kEps);
    };
    // The half angles are 0.1 and 1.0, so the dot product is cos(0.9), about 0.62: positive and
    // below 0.95, which leads to the spherical blend.
    expectNear(Quaternion::Slerp(q1, q2, 0.0f), q1);
    expectNear(Quaternion::Slerp(q1, q2, 1.0f), q2);

    // q1 . q2 < 0: q1 is negated first, so t = 0 gives -q1.
    const Quaternion far = Quaternion::FromAxisAngle(4.0f, {0, 0, 1}, false);
    ASSERT_LT(Quaternion::Dot(q1, far), 0.0f);
    expectNear(Quaternion::Slerp(q1, far, 0.0f), Quaternion(-q1.w, -q1.x, -q1.y, -q1.z));

    // Half way, the weights sin(h/2) / sin(h) with h = acos(d) / 2.
    const float d = Quaternion::Dot(q1, q2);
    const float h = std::acos(d) / 2.0f;
    // Here h = 0.45 and k is about 0.513. The blend then has length of about 0.92, which is why it
    // is normalised before comparing.
    const float k = std::sin(0.5f * h) / std::sin(h);
    Quaternion blend(k * (q1.w + q2.w), 0, 0, k * (q1.z + q2.z));
    const float length = std::sqrt(Quaternion::Dot(blend, blend));
    blend = Quaternion(blend.w / length, 0, 0, blend.z / length);
    expectNear(Quaternion::Slerp(q1, q2, 0.5f), blend);

    // Close quaternions (d > 0.95) blend linearly, then normalise.
    const Quaternion near2 = Quaternion::FromAxisAngle(0.5f, {0, 0, 1}, false);
    ASSERT_GT(Quaternion::Dot(q1, near2), 0.95f);
    Quaternion lerp(0.75f * q1.w + 0.25f * near2.w, 0, 0, 0.75f * q1.z + 0.25f * near2.z);
    const float l2 = std::sqrt(Quaternion::Dot(lerp, lerp));
    lerp = Quaternion(lerp.w / l2, 0, 0, lerp.z / l2);
    expectNear(Quaternion::Slerp(q1, near2, 0.25f), lerp);
}

TEST(Quaternions, ToMatrixTurnsTheAxesAndFromRotationGivesItBack)
{
    // Each branch of the conversion once: the trace, then each diagonal element the largest.
    const Quaternion cases[] = {
        Quaternion::FromAxisAngle(0.7f, {1, 2, 3}, true),
        Quaternion::FromAxisAngle(3.0f, {1, 0.1f, 0}, true),
        Quaternion::FromAxisAngle(3.0f, {0.1f, 1, 0}, true),
        Quaternion::FromAxisAngle(3.0f, {0, 0.1f, 1}, true),
        Quaternion(),
    };
    for (const Quaternion& q : cases) {
        Matrix3 m;
        // At 3 radians w = cos(1.5), about 0.07, and the trace 4 * w * w - 1 is about -0.98, so
        // the largest diagonal element decides the branch on the way back.
        q.ToMatrix(m);
        // Row X is where the quaternion turns the x axis.
        const Vector3 turned = RotateByQuaternion(q, Vector3::UnitX);
        EXPECT_NEAR(m.X.x, turned.x, kEps);
        EXPECT_NEAR(m.X.y, turned.y, kEps);
        EXPECT_NEAR(m.X.z, turned.z, kEps);
        const Quaternion back = Quaternion::FromRotation(m);
        // The same rotation; the sign follows the conversion.
        EXPECT_NEAR(std::fabs(Quaternion::Dot(back, q)), 1.0f, 1e-5f);
    }
    EXPECT_EQ(Quaternion::FromRotation(Matrix3::Identity), Quaternion(1, 0, 0, 0));
    // A zero quaternion has no direction and comes back unchanged rather than as a division by
    // zero.
    EXPECT_EQ(Quaternion(0, 0, 0, 0).Normalised(), Quaternion(0, 0, 0, 0));
}

} // namespace
