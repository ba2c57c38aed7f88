// The value steps every IK kind shares (take, restore, apply, reach, step),
// written once as templates over the bone's static type: instantiated on the
// template base they make virtual calls, on a kind whose operations are final
// (the chain walks' eIkKinds) none. Private to the IK sources.
#pragma once

#include "animation/eIkBone.h"
#include "core/eQuantControl.h"

#include <cmath>
#include <emmintrin.h>

namespace Bone::IkSteps {

inline constexpr float kSameValue = 0.00001f;

inline bool Same(float a, float b)
{
    return std::fabs(a - b) <= kSameValue;
}

inline bool Same(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= kSameValue && std::fabs(a.y - b.y) <= kSameValue &&
           std::fabs(a.z - b.z) <= kSameValue;
}

// A float in lane 0 of a register, the other lanes left as they are: for
// work whose answer is read from lane 0 alone. GCC would clear or spill for
// the vector form, so it gets the empty asm; clang 14 cannot select that asm
// (a float tied to a vector), and takes the vector form as a no-op.
[[gnu::always_inline]] inline __m128 InLane(float f)
{
#if defined(__clang__)
    __m128 lanes = _mm_undefined_ps();
    lanes[0] = f;
#else
    __m128 lanes;
    asm("" : "=x"(lanes) : "0"(f));
#endif
    return lanes;
}

inline float QuantPeriod()
{
    // The one instance, found once.
    static const eQuantControl& control = eQuantControl::Instance();
    return float(control.GetQuantPeriod());
}

inline float QuantStep(float speed)
{
    return QuantPeriod() * speed;
}

// The twelve floats' bits alike (memcmp's answer), three blocks of four
// compared as integers in registers instead of a call per matrix.
inline bool SameBits(const Matrix34& a, const Matrix34& b)
{
    const auto block = [](const Matrix34& m, int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.Data() + 4 * i));
    };
    const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(block(a, 0), block(b, 0)),
                                                     _mm_cmpeq_epi32(block(a, 1), block(b, 1))),
                                       _mm_cmpeq_epi32(block(a, 2), block(b, 2)));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// Of the inverse's axes, before the division by the determinant: the first
// two columns (lanes 0 to 2 of c1 and c2: (m4 m8 - m7 m5, m5 m6 - m8 m3,
// m7 m3 - m4 m6) and (m7 m2 - m8 m1, m8 m0 - m6 m2, m6 m1 - m7 m0) of the
// nine floats m0..m8 of the axes) and the determinant, in lane 0.
struct eInverseColumns
{
    __m128 c1, c2, det;
};

#define TARRINE_SHUFFLE(a, b, i0, i1, i2) _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, i2, i1, i0))
[[gnu::always_inline]] inline eInverseColumns InverseColumns(const Matrix34::Rows& m)
{
    const __m128 x = m.x, y = m.y, z = m.z;
    const __m128 p1 = _mm_mul_ps(TARRINE_SHUFFLE(y, z, 1, 2, 1), TARRINE_SHUFFLE(z, y, 2, 0, 0));
    const __m128 q1 = _mm_mul_ps(TARRINE_SHUFFLE(z, y, 1, 2, 1), TARRINE_SHUFFLE(y, z, 2, 0, 0));
    const __m128 c1 = _mm_sub_ps(p1, q1);
    const __m128 c2 = _mm_sub_ps(_mm_mul_ps(TARRINE_SHUFFLE(z, z, 1, 2, 0), TARRINE_SHUFFLE(x, x, 2, 0, 1)),
                                 _mm_mul_ps(TARRINE_SHUFFLE(z, z, 2, 0, 1), TARRINE_SHUFFLE(x, x, 1, 2, 0)));
    // The determinant: (m0 c1.x - (m8 m3 - m5 m6) m1) + m2 c1.z.
    const __m128 ends = _mm_mul_ps(x, c1);
    const __m128 middle = _mm_mul_ps(_mm_sub_ps(q1, p1), x);
    const __m128 det = _mm_add_ss(_mm_sub_ss(ends, _mm_shuffle_ps(middle, middle, _MM_SHUFFLE(1, 1, 1, 1))),
                                  _mm_movehl_ps(ends, ends));
    return {c1, c2, det};
}

// Matrix34::Invert of the frame given in rows, worked out in lanes where
// that function's compiled code takes each float by itself: the bits are
// Invert's. The inverse's columns are found as three cross products, then
// turned into rows. False, with out untouched, where Invert gives false.
//
// Of two NaNs a product or sum keeps the first's, so where two NaNs of
// their own can meet the operands are taken in Invert's order: only in the
// translation. The axes' products and the determinant need none: a NaN in
// any of the nine axis floats makes the determinant a NaN (each appears in
// one of its products), and out stays untouched; with none, the only NaNs
// there are those an infinity makes, all of one bit pattern.
[[gnu::always_inline]] inline bool InvertRows(Matrix34& out, const Matrix34::Rows& m)
{
    using MatrixLanes::AddFirst;
    using MatrixLanes::MulFirst;
    const __m128 x = m.x, y = m.y;
    const auto [c1, c2, det] = InverseColumns(m);
    // (m5 m1 - m4 m2, m2 m3 - m5 m0, m0 m4 - m1 m3)
    const __m128 zzzx = TARRINE_SHUFFLE(y, x, 2, 2, 2);                       // Y.z Y.z X.z X.x
    const __m128 yyxy = _mm_shuffle_ps(x, y, _MM_SHUFFLE(1, 0, 1, 1));        // X.y X.y Y.x Y.y
    const __m128 p3 = _mm_mul_ps(TARRINE_SHUFFLE(zzzx, zzzx, 0, 2, 3), TARRINE_SHUFFLE(yyxy, yyxy, 0, 2, 3));
    const __m128 c3 = _mm_sub_ps(p3, _mm_mul_ps(TARRINE_SHUFFLE(y, x, 1, 2, 1), TARRINE_SHUFFLE(x, y, 2, 0, 0)));
    const float d = _mm_cvtss_f32(det);
    if (!(std::fabs(d) > 0.00001f))
        return false;
    const __m128 r = _mm_set1_ps(1.0f / d);
    // 1 / d is no NaN: with |d| above 0.00001 it is finite, or 0 for an infinite d.
    const __m128 r1 = _mm_mul_ps(c1, r), r2 = _mm_mul_ps(c2, r), r3 = _mm_mul_ps(c3, r);
    // Columns to rows.
    const __m128 low = _mm_unpacklo_ps(r1, r2), high = _mm_unpackhi_ps(r1, r2);
    const __m128 ix = _mm_movelh_ps(low, r3);
    const __m128 iy = _mm_shuffle_ps(low, r3, _MM_SHUFFLE(0, 1, 3, 2));
    const __m128 iz = _mm_shuffle_ps(high, r3, _MM_SHUFFLE(0, 2, 1, 0));
    // The translation -(X T.x + Y T.y + Z T.z): on x and y T.x by X, T.y by
    // Y, Z by T.z; on z X by T.x, Y by T.y, T.z by Z.
    const __m128 tx = _mm_shuffle_ps(m.t, m.t, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 ty = _mm_shuffle_ps(m.t, m.t, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 tz = _mm_shuffle_ps(m.t, m.t, _MM_SHUFFLE(2, 2, 2, 2));
    const auto firstTwo = [](__m128 a, __m128 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 2, 0, 0)); };
    const auto lastOne = [](__m128 a, __m128 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 0)); };
    const __m128 sum = AddFirst(AddFirst(MulFirst(firstTwo(tx, ix), lastOne(ix, tx)),
                                         MulFirst(firstTwo(ty, iy), lastOne(iy, ty))),
                                MulFirst(lastOne(iz, tz), firstTwo(tz, iz)));
    Matrix34::StoreRows(out, {ix, iy, iz, _mm_xor_ps(sum, _mm_set1_ps(-0.0f))});
    return true;
}
#undef TARRINE_SHUFFLE

// InvertRows for what a turn about Z reads of the inverse: the x and y of
// its rows, in lanes 0 and 1 (the other lanes hold no part of it), without
// the third column. The same bits; false, with out untouched, where
// InvertRows gives false.
[[gnu::always_inline]] inline bool InvertRowsXY(Matrix34::Rows& out, const Matrix34::Rows& m)
{
    using MatrixLanes::AddFirst;
    using MatrixLanes::MulFirst;
    const auto [c1, c2, det] = InverseColumns(m);
    const float d = _mm_cvtss_f32(det);
    if (!(std::fabs(d) > 0.00001f))
        return false;
    const __m128 r = _mm_set1_ps(1.0f / d);
    const __m128 r1 = _mm_mul_ps(c1, r), r2 = _mm_mul_ps(c2, r);
    const __m128 low = _mm_unpacklo_ps(r1, r2);
    const __m128 ix = low, iy = _mm_movehl_ps(low, low), iz = _mm_unpackhi_ps(r1, r2);
    // InvertRows' translation on x and y: T.x by X, T.y by Y, Z by T.z.
    const __m128 tx = _mm_shuffle_ps(m.t, m.t, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 ty = _mm_shuffle_ps(m.t, m.t, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 tz = _mm_shuffle_ps(m.t, m.t, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 sum = AddFirst(AddFirst(MulFirst(tx, ix), MulFirst(ty, iy)), MulFirst(iz, tz));
    out = {ix, iy, iz, _mm_xor_ps(sum, _mm_set1_ps(-0.0f))};
    return true;
}

} // namespace Bone::IkSteps

// Inline: every reach takes it, and the common chains' walks are one function.
inline const Matrix34& eParametricBone::InverseBaseFrame()
{
    eBone* parent = GetParent();
    const Matrix34& parentWorld = parent ? parent->GetWorldMatrix() : Matrix34::Identity;
    eBaseInverse& kept = m_baseInverse;
    using Bone::IkSteps::SameBits;
    // The parent's world matrix first: under a joint that moved it differs,
    // and the local matrix, which seldom changes, is not compared.
    if (kept.valid && SameBits(kept.parentWorld, parentWorld) && SameBits(kept.local, m_local))
        return kept.inverse;
    const Matrix34::Rows base = Matrix34::MultiplyRows(m_local, Matrix34::LoadRows(parentWorld));
    // A singular frame solves as if it were the identity instead of dividing by zero.
    if (!Bone::IkSteps::InvertRows(kept.inverse, base))
        kept.inverse = Matrix34::Identity;
    kept.local = m_local;
    kept.parentWorld = parentWorld;
    kept.valid = true;
    return kept.inverse;
}

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::TakeValueAs(K& bone, const T& value)
{
    // The root's handler may let the bone go while it is invalidated: it
    // lives until its value is written. The hold is the known kind: one on
    // a root its owner let go is not an owner's.
    Bone::eHold hold(bone);
    bone.InvalidateWorldMatrix();
    bone.m_value = value;
    bone.Normalize(bone.m_value);
}

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::SaveValueAs(K& bone)
{
    if (bone.IsValueSaved())
        return;
    bone.m_saved = bone.m_value;
    bone.SetFlag(FlagIkSaved, true);
}

template <class T, class L>
template <class K, class Take>
inline void eTemplateIkBone<T, L>::RestoreValueWith(K& bone, Take&& take)
{
    if (!bone.IsValueSaved())
        return;
    take(bone.m_saved);
    bone.SetFlag(FlagIkSaved, false);
}

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::RestoreValueAs(K& bone)
{
    // Its flag is cleared after the taking, which may run the root's handler.
    Bone::eHold hold(bone);
    RestoreValueWith(bone, [&bone](const T& value) { TakeValueAs(bone, value); });
}

template <class T, class L>
template <class K, class Take, class Step>
inline void eTemplateIkBone<T, L>::ApplySolutionWith(K& bone, bool instantly, Take&& take, Step&& step)
{
    if (!bone.IsSolutionPending())
        return;
    if (instantly)
        take(bone.m_target);
    else
        step(bone.m_target);
    bone.SetFlag(FlagIkPending, false);
}

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::ApplySolutionAs(K& bone, bool instantly)
{
    Bone::eHold hold(bone);
    ApplySolutionWith(
        bone, instantly, [&bone](const T& value) { TakeValueAs(bone, value); },
        [&bone](const T& value) { bone.StepToward(value); });
}

template <class T, class L>
template <class K>
inline bool eTemplateIkBone<T, L>::SolveAs(K& bone, const Matrix34& effector, const eIkRequest& request)
{
    bone.SetFlag(FlagIkPending, true);
    return SolveTargetAs(bone, effector, request);
}

template <class T, class L>
template <class K>
inline bool eTemplateIkBone<T, L>::SolveTargetAs(K& bone, const Matrix34& effector, const eIkRequest& request)
{
    bone.SolveValue(bone.m_solved, bone.InverseBaseFrame(), effector, request);
    bone.Normalize(bone.m_solved);
    bone.m_target = bone.m_solved;
    bone.Constrain(bone.m_target);
    return Bone::IkSteps::Same(bone.m_value, bone.m_target);
}

template <class T, class L>
template <class K>
inline bool eTemplateIkBone<T, L>::ReachAs(K& bone, const Matrix34& effector, const eIkRequest& request)
{
    if (!bone.IsEnabled()) {
        bone.SetFlag(FlagIkPending, false);
        return true;
    }
    const bool already = SolveAs(bone, effector, request);
    TakeValueAs(bone, bone.m_target);
    return already;
}

template <class K, class Take>
inline void eSingleParameterIkBone::StepTowardWith(K& bone, float value, Take&& take, float period)
{
    float step = value;
    bone.Constrain(step);
    bone.m_stepTarget = step;
    const float diff = step - bone.m_value;
    const float e = period * bone.m_speed;
    // The step there when it is near, else one at the speed toward it; none
    // when the difference is a NaN or nothing with no speed. Which way a
    // bone goes is as likely one way as the other and known only at the end
    // of a solve: picked in registers, not by branches the processor would
    // guess wrong half the time.
    using Bone::IkSteps::InLane;
    const __m128 d = InLane(diff), v = InLane(bone.m_value), speed = InLane(e);
    const __m128 zero = _mm_setzero_ps();
    const __m128 near = _mm_cmplt_ss(_mm_andnot_ps(_mm_set1_ps(-0.0f), d), speed);
    const __m128 up = _mm_cmpgt_ss(d, zero);
    const __m128 moves = _mm_or_ps(near, _mm_or_ps(up, _mm_cmplt_ss(d, zero)));
    if (!(_mm_movemask_ps(moves) & 1))
        return;
    const __m128 toward = _mm_or_ps(_mm_and_ps(up, _mm_add_ss(v, speed)), _mm_andnot_ps(up, _mm_sub_ss(v, speed)));
    take(_mm_cvtss_f32(_mm_or_ps(_mm_and_ps(near, InLane(step)), _mm_andnot_ps(near, toward))));
}

template <class K> inline void eSingleParameterIkBone::StepTowardAs(K& bone, float value)
{
    StepTowardWith(bone, value, [&bone](float taken) { TakeValueAs(bone, taken); }, Bone::IkSteps::QuantPeriod());
}
