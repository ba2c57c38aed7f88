/*
 * Pins down the vector, matrix, segment and box arithmetic that other geometry builds on,
 * including the values chosen for degenerate input. Matrices are used with row vectors, so a
 * product applies its left factor first. Most checks compare with numbers worked out by hand. The
 * matrix product is instead held to the exact bits of plainly written sums, in place and with rows
 * read from unaligned memory.
 */
#include "geometry/eBox.h"
#include "geometry/eMatrix.h"
#include "geometry/eSegment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The tolerance applies to each component, not to the length of the difference.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(VectorMath, DegenerateNormalisationFallbacks)
{
    Vector3 v = Vector3::Zero;
    // The return value is the length before scaling, reported as 0 for degenerate input. The 3D
    // fallback is +z scaled to the requested length, unlike the 2D one below.
    EXPECT_EQ(Vector3::Normalize(v, 5.0f), 0.0f);
    EXPECT_EQ(v, Vector3(0, 0, 5));

    Vector2 w;
    EXPECT_EQ(Vector2::NormalizeFrom(w, Vector2::Zero, 5.0f), 0.0f);
    EXPECT_EQ(w, Vector2(1, 0)); // not scaled by the requested length

    // Squared length exactly at the threshold is degenerate (strictly greater).
    const float root = std::sqrt(1e-10f);
    Vector3 tiny(root, 0, 0);
    // The square of a rounded root need not come back as exactly 1e-10f, so the boundary is
    // checked only where it does.
    if (tiny.LengthSq() == 1e-10f) {
        EXPECT_EQ(Vector3::Normalize(tiny, 1.0f), 0.0f);
        EXPECT_EQ(tiny, Vector3::UnitZ);
    }
    Vector3 small(1e-4f, 0, 0);
    // The squared length 1e-8 is above the threshold, so this short vector is still normalised
    // properly and scaled to 2.
    EXPECT_NEAR(Vector3::Normalize(small, 2.0f), 1e-4f, 1e-9f);
    ExpectNear(small, {2, 0, 0});
}

TEST(VectorMath, ScalarRelations)
{
    // The distance is exactly 5, so the comparison is strict.
    EXPECT_FALSE(Vector3::WithinDistance({0, 0, 0}, {3, 4, 0}, 5.0f));
    EXPECT_TRUE(Vector3::WithinDistance({0, 0, 0}, {3, 4, 0}, 5.001f));
    EXPECT_EQ(Vector3::Cross(Vector3::UnitX, Vector3::UnitY), Vector3::UnitZ);
    Vector3 r;
    ExpectNear(Vector3::RemoveAxis(r, {1, 2, 3}, Vector3::UnitZ), {1, 2, 0});
    EXPECT_EQ(Vector2::Perpendicular({1, 0}), Vector2(0, -1));
    EXPECT_EQ(Vector2::PerpendicularLeft({1, 0}), Vector2(0, 1));
    // Compares each axis separately and includes the limit: offsets of (1, 1) pass although the
    // diagonal is 1.41.
    EXPECT_TRUE(Vector2::WithinSquare({1, 1}, {2, 2}, 1.0f));
    EXPECT_FALSE(Vector2::WithinSquare({1, 1}, {2.5f, 2}, 1.0f));
    EXPECT_NEAR(Vector2::Angle({0, -1}), -1.5707964f, 1e-6f);
}

TEST(MatrixMath, InvertRoundTripAndSingular)
{
    Matrix34 m;
    Math::RotationAxisAngle(m, Vector3(1, 2, 3) * (1.0f / std::sqrt(14.0f)), 0.7f);
    // Stretching one row makes the matrix no pure rotation, so an inverse that merely transposed
    // it would fail here.
    m.X *= 2.0f;
    m.T = {5, -3, 7};
    Matrix34 inv, prod;
    ASSERT_TRUE(Matrix34::Invert(inv, m));
    Matrix34::Multiply(prod, m, inv);
    ExpectNear(prod.X, Vector3::UnitX);
    ExpectNear(prod.Y, Vector3::UnitY);
    ExpectNear(prod.Z, Vector3::UnitZ);
    ExpectNear(prod.T, Vector3::Zero, 1e-4f);
    const Vector3 p(1, 2, 3);
    ExpectNear(inv.TransformPoint(m.TransformPoint(p)), p, 1e-4f);

    Matrix34 singular({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 1});
    // The nines show that a failed inversion leaves its output untouched, so callers may keep the
    // old value.
    Matrix34 out({9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9});
    const Matrix34 before = out;
    EXPECT_FALSE(Matrix34::Invert(out, singular));
    EXPECT_EQ(out.X, before.X);
    EXPECT_EQ(out.T, before.T);
}

TEST(MatrixMath, MultiplyIsLocalThenParent)
{
    Matrix34 local, parent, world;
    Matrix34::Translation(local, {1, 0, 0});
    Matrix34::SetIdentity(parent);
    Matrix34::SetRotationZ(parent, 1.5707964f);
    parent.T = {0, 0, 10};
    Matrix34::Multiply(world, local, parent);
    // The child's origin sits at parent * (1, 0, 0): turned onto +y.
    ExpectNear(world.TransformPoint(Vector3::Zero), {0, 1, 10});
    // Aliasing the output with an input is safe.
    Matrix34::Multiply(local, local, parent);
    ExpectNear(local.T, world.T);

    Matrix34 m;
    Matrix34::SetRotationZ(m, 1.5707964f);
    // The step is taken along the matrix's own axes: after the quarter turn its local x points
    // along world +y.
    Matrix34::TranslateLocal(m, {1, 0, 0});
    ExpectNear(m.T, {0, 1, 0});
}

// The product runs four lanes at once; each element must carry the bits of
// the plain row-vector sums, whatever the values (signed zeros, infinities,
// NaN, huge and tiny numbers), and in place on either input.
TEST(MatrixMath, MultiplyGivesTheBitsOfThePlainSums)
{
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 3.0e38f, -2.5e-38f, 1.0e-45f, INFINITY, -INFINITY, NAN};
    // The generator is written out so that every platform draws the same values. Unsigned
    // arithmetic wraps by definition, so the overflow is harmless.
    uint32_t state = 12345u;
    auto draw = [&state, &specials]() {
        state = state * 1664525u + 1013904223u;
        // The top four bits are all zero in about one draw of sixteen, which then takes a special
        // value.
        if ((state >> 28) == 0)
            return specials[(state >> 8) % std::size(specials)];
        // The 24 bits kept, less 2^23, fit a float exactly, so the result is an exact multiple of
        // 1/65536 in -128..128.
        return float(int32_t(state >> 8) - (1 << 23)) / 65536.0f;
    };
    // Comparing bits tells -0 from +0 and lets equal NaNs match, neither of which == on floats
    // does.
    auto bits = [](const Matrix34& m) {
        std::array<uint32_t, 12> out{};
        std::memcpy(out.data(), m.Data(), sizeof out);
        return out;
    };
    for (int trial = 0; trial < 2000; ++trial) {
        Matrix34 a, b;
        for (int i = 0; i < 12; ++i) {
            a.Data()[i] = draw();
            b.Data()[i] = draw();
        }
        Matrix34 plain;
        for (const Vector3* row : {&a.X, &a.Y, &a.Z}) {
            // The terms are added from left to right. Another grouping could round differently and
            // so change the expected bits.
            const Vector3 r = b.X * row->x + b.Y * row->y + b.Z * row->z;
            (row == &a.X ? plain.X : row == &a.Y ? plain.Y : plain.Z) = r;
        }
        // The translation row has an implied fourth component of 1, which brings in b.T as the
        // last term.
        plain.T = b.X * a.T.x + b.Y * a.T.y + b.Z * a.T.z + b.T;
        Matrix34 out;
        Matrix34::Multiply(out, a, b);
        // NaN signs aside (an addition passes on one of two NaNs by the
        // compiler's operand order), the bits are the plain code's.
        for (int i = 0; i < 12; ++i)
            if (std::isnan(out.Data()[i]) && std::isnan(plain.Data()[i]))
                out.Data()[i] = plain.Data()[i];
        ASSERT_EQ(bits(out), bits(plain)) << trial;
        // Copies are overwritten here, one as the left factor and one as the right, so that a and
        // b stay intact for both products.
        Matrix34 left = a, right = b;
        Matrix34::Multiply(left, left, b);
        Matrix34::Multiply(right, a, right);
        for (int i = 0; i < 12; ++i) {
            if (std::isnan(left.Data()[i]) && std::isnan(plain.Data()[i]))
                left.Data()[i] = plain.Data()[i];
            if (std::isnan(right.Data()[i]) && std::isnan(plain.Data()[i]))
                right.Data()[i] = plain.Data()[i];
        }
        ASSERT_EQ(bits(left), bits(plain)) << trial;
        ASSERT_EQ(bits(right), bits(plain)) << trial;
    }
}

namespace {

// Rows read straight from floats, as a joint's turn reads the rows of its
// local matrix; out of line, so the reads may be folded into the products.
[[gnu::noinline]] Matrix34 ProductOfRowsAt(const Matrix34& a, const float* f)
{
    // Each load takes four floats although a row has three, so the fourth lane holds whatever
    // follows. The last load reads f[9] to f[12], so the caller must provide 13 readable floats,
    // not 12.
    const Matrix34::Rows b{_mm_loadu_ps(f), _mm_loadu_ps(f + 3), _mm_loadu_ps(f + 6), _mm_loadu_ps(f + 9)};
    Matrix34 out;
    Matrix34::StoreRows(out, Matrix34::MultiplyRows(a, b));
    return out;
}

} // namespace

// Rows read off a 16-byte boundary: an SSE product given one of them as a
// memory operand faults, so the lanes take them in registers.
TEST(MatrixMath, RowsReadOffABoundaryMultiplyAsTheirMatrix)
{
    // The alignment makes the offsets meaningful: at offset 1 the rows start at floats 1, 4, 7 and
    // 10, and only 4 is on a 16-byte boundary. Offset 3 reads up to float 15, well within the 20.
    alignas(16) float floats[20];
    for (int i = 0; i < 20; ++i)
        floats[i] = 0.5f * float(i) - 3.0f;
    Matrix34 a;
    Matrix34::SetRotationZ(a, 0.7f);
    a.T = Vector3(1.0f, -2.0f, 0.25f);
    for (int offset = 0; offset < 4; ++offset) {
        Matrix34 b;
        std::memcpy(b.Data(), floats + offset, sizeof(float) * 12);
        Matrix34 want;
        Matrix34::Multiply(want, a, b);
        const Matrix34 got = ProductOfRowsAt(a, floats + offset);
        // Only the twelve matrix floats are compared, and by their bytes, so a stray fourth lane
        // reaching the result would show up.
        EXPECT_EQ(std::memcmp(got.Data(), want.Data(), sizeof(float) * 12), 0) << offset;
    }
}

TEST(MatrixMath, SetDirectionFallbackHint)
{
    Matrix34 m;
    m.T = {4, 5, 6};
    // The hint is parallel to the direction and can't define a side axis, so a fallback must
    // supply one. The translation survives, whereas MatrixFromDirection below clears it.
    Matrix34::SetDirection(m, Vector3::UnitZ, Vector3::UnitZ);
    ExpectNear(m.X, Vector3::UnitX);
    ExpectNear(m.Y, Vector3::UnitY);
    EXPECT_EQ(m.T, Vector3(4, 5, 6));
    Math::MatrixFromDirection(m, Vector3::UnitX, Vector3::UnitZ);
    EXPECT_EQ(m.T, Vector3::Zero);
    ExpectNear(m.Z, Vector3::UnitX);
    ExpectNear(m.X, Vector3::UnitZ);
    ExpectNear(m.Y, {0, -1, 0}); // Z x X
}

TEST(MatrixMath, RotationBetweenTurnsAOntoB)
{
    struct Case { Vector3 a, b; } cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {1, 0, 0}},
        {{1, 0, 0}, {-1, 0, 0}},
        {{0, 0, 1}, {0, 0, -1}}, // opposite along the fallback axis itself
        {{0, 0.6f, 0.8f}, {0.8f, 0, -0.6f}},
    };
    for (const Case& c : cases) {
        Matrix34 r;
        // The inputs are unit vectors. Equal and opposite pairs have a zero cross product, so they
        // give no rotation axis and need their own handling.
        Math::RotationBetween(r, c.a, c.b);
        ExpectNear(r.RotateVector(c.a), c.b, 1e-5f);
        EXPECT_EQ(r.T, Vector3::Zero);
    }
    Matrix34 r;
    Math::RotationBetween(r, {0, 1, 0}, {0, 1, 0});
    ExpectNear(r.X, Vector3::UnitX);
    ExpectNear(r.Y, Vector3::UnitY);
    Math::RotationBetween(r, {1, 0, 0}, {-1, 0, 0});
    ExpectNear(r.Z, Vector3::UnitZ); // 180 degrees about (0, 0, 1)
}

TEST(MatrixMath, KitTransformLayout)
{
    Matrix34 m({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    float k[16];
    Matrix34::ToKitTransform(k, m);
    // Each row of three is padded to four floats, with 0 after the axes and 1 after the
    // translation, which therefore starts at index 12.
    const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(k[i], expected[i]) << i;
    EXPECT_EQ(Matrix44::Identity.m[0], 1.0f);
    EXPECT_EQ(Matrix44::Identity.m[1], 0.0f);
    EXPECT_EQ(Matrix34::Identity.Y, Vector3::UnitY);
}

TEST(SegmentMath, DerivedFieldsAndDistance)
{
    Segment3 s({0, 0, 0}, {0, 0, 0});
    // A segment without length still gets a unit direction, +z in 3D and (1, 0) in 2D, so code
    // reading it never meets a zero vector.
    EXPECT_EQ(s.length, 0.0f);
    EXPECT_EQ(s.direction, Vector3::UnitZ);
    Segment3 t({0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(t.length, 10.0f);
    // Points past either end measure to that end: (-3, 4) and (13, 4) are both offset by 3 and 4,
    // giving 25. Between the ends only the sideways 2 counts.
    EXPECT_FLOAT_EQ(t.DistanceSquared({-3, 4, 0}), 25.0f);
    EXPECT_FLOAT_EQ(t.DistanceSquared({13, 4, 0}), 25.0f);
    EXPECT_FLOAT_EQ(t.DistanceSquared({5, 0, 2}), 4.0f);

    Segment2 u({1, 1}, {1, 1});
    EXPECT_EQ(u.direction, Vector2(1, 0));
    EXPECT_EQ(u.length, 0.0f);
    EXPECT_FLOAT_EQ(u.DistanceSquared({4, 5}), 25.0f);
}

TEST(SegmentMath, SetFromItsOwnEndsReverses)
{
    Segment3 s({1, 2, 3}, {4, 6, 3});
    // The arguments are the segment's own fields. Overwriting start before both values have been
    // read would make the two ends equal and the length 0.
    s.Set(s.end, s.start);
    EXPECT_EQ(s.start, Vector3(4, 6, 3));
    EXPECT_EQ(s.end, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(s.length, 5.0f);
    EXPECT_FLOAT_EQ(s.direction.x, -0.6f);
    EXPECT_FLOAT_EQ(s.direction.y, -0.8f);
    Segment2 u({1, 2}, {4, 6});
    u.Set(u.end, u.start);
    EXPECT_EQ(u.start, Vector2(4, 6));
    EXPECT_EQ(u.end, Vector2(1, 2));
    EXPECT_FLOAT_EQ(u.length, 5.0f);
    EXPECT_FLOAT_EQ(u.direction.y, -0.8f);
}

TEST(BoxMath, AddPointContainsAndDistance)
{
    Box3 b({0, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(b.IsPoint());
    // Each axis grows on its own: y extends downwards to -1 while its maximum stays at 0.
    b.AddPoint({2, -1, 3});
    EXPECT_EQ(b.min, Vector3(0, -1, 0));
    EXPECT_EQ(b.max, Vector3(2, 0, 3));
    EXPECT_TRUE(b.ContainsPoint({2, 0, 3}));
    EXPECT_FALSE(b.ContainsPoint({2.001f, 0, 3}));
    // Only x lies outside, by 2, so the squared distance is 4. Points inside measure 0, not a
    // negative depth.
    EXPECT_FLOAT_EQ(b.DistanceSquared({4, 0, 3}), 4.0f);
    EXPECT_EQ(b.DistanceSquared({1, -0.5f, 1}), 0.0f);
    // Sharing one face is intersecting.
    EXPECT_TRUE(Box3({0, 0, 0}, {1, 1, 1}).Intersects(Box3({1, 0, 0}, {2, 1, 1})));
    EXPECT_FALSE(Box3({0, 0, 0}, {1, 1, 1}).Intersects(Box3({1.01f, 0, 0}, {2, 1, 1})));

    Box2 r({0, 0}, {2, 2});
    EXPECT_FLOAT_EQ(Box2::DistanceSquared(r, {5, 6}), 25.0f);
    Box2::AddPoint(r, {-1, 3});
    EXPECT_EQ(r.min, Vector2(-1, 0));
    EXPECT_EQ(r.max, Vector2(2, 3));
}

TEST(BoxMath, CornersFollowTheMatrix)
{
    Box3 b({-1, -2, -3}, {1, 2, 3});
    Matrix34 m;
    Matrix34::Translation(m, {10, 0, 0});
    Vector3 c[8];
    b.GetCorners(m, c);
    ExpectNear(c[0], {9, -2, -3});
    ExpectNear(c[1], {11, -2, -3});
    // The order is not a binary count over x, y and z: corner 4 has the smallest x but the largest
    // y and z. Code that picks corners by index depends on this.
    ExpectNear(c[4], {9, 2, 3});
    ExpectNear(c[7], {11, 2, 3});
}

TEST(BoxMath, LineClipParameters)
{
    const Box3 box({0, 0, 0}, {10, 10, 10});
    const Vector3 start(-5, 5, 5), dir(1, 0, 0);
    Box3::LineClip clip(start, dir, box);
    ASSERT_TRUE(clip.Run());
    // The line starts 5 before the box and leaves it 10 further on. The parameters are distances
    // here because dir has unit length.
    EXPECT_FLOAT_EQ(clip.Low(), 5.0f);
    EXPECT_FLOAT_EQ(clip.High(), 15.0f);

    const Vector3 missStart(-5, 20, 5);
    Box3::LineClip miss(missStart, dir, box);
    // The line runs parallel to the y faces and outside them, so a zero direction component has to
    // lead to a miss.
    EXPECT_FALSE(miss.Run());
}

} // namespace
