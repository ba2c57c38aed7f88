// The four lanes of a pose: PoseMatrices (the key sampling) and a pose
// written straight into its bones as it is made (eBonePose.cpp) both run
// these steps, each into its own sink. Internal to the animation library.
//
// Of two NaNs an SSE add or multiply keeps its first operand's, and the
// compiler picks the order of both anew wherever the code is inlined. Every
// add and multiply that can meet two NaNs is therefore written out with its
// operands in a fixed order: the one the key sampling's build took before
// the steps were written so (found by comparing the two on NaNs of payloads
// of their own), so a NaN a pose passes on is the one it always passed on.
// The pose trace tests hold them to records of that build: the key sampling
// on odd keys, arcs and shares, and the poses of animators on odd keys.
#pragma once

#include "animation/eBoneTransform.h"

#include <cmath>
#include <emmintrin.h>
#include <utility>

namespace Bone::Lanes {

// Operations whose second operand comes first.
inline constexpr bool Swapped(int op)
{
    constexpr int kSwapped[] = {
        1, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 30, 32, 82, 87, 88, 89, 90, 91, 92,
        101, 103, 104, 105, 106, 108, 110, 112, 113, 114, 115, 116, 117, 118, 120, 130, 132, 141, 148, 150,
        152, 154, 155, 157, 158, 168, 172, 182, 187, 188, 189, 190, 191, 192};
    for (int swapped : kSwapped)
        if (swapped == op)
            return true;
    return false;
}

template <int Op>
[[gnu::always_inline]] inline __m128 Add(__m128 a, __m128 b)
{
    if constexpr (Swapped(Op))
        std::swap(a, b);
    asm("addps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
template <int Op>
[[gnu::always_inline]] inline __m128 Mul(__m128 a, __m128 b)
{
    if constexpr (Swapped(Op))
        std::swap(a, b);
    asm("mulps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
template <int Op>
[[gnu::always_inline]] inline float Mul(float a, float b)
{
    if constexpr (Swapped(Op))
        std::swap(a, b);
    asm("mulss %1, %0" : "+x"(a) : "x"(b));
    return a;
}

// Quaternion::Slerp's weights for keys apart: half the angle and its sine.
[[gnu::always_inline]] inline eArc ArcOfDot(float d)
{
    const float h = std::acos(d) / 2.0f;
    return {h, std::sin(h)};
}

// Four transforms as lanes: the rotation's w, x, y, z and the position.
struct eLanes
{
    __m128 w, x, y, z, px, py, pz;
};

[[gnu::always_inline]] inline eLanes Gather(const eTransform* keys, const ePoseSlot* slots)
{
    // Rotation (w, x, y, z) at the start of a key, and (z, px, py, pz)
    // three floats on: both reads stay inside the key.
    const eTransform& k0 = keys[slots[0].slot];
    const eTransform& k1 = keys[slots[1].slot];
    const eTransform& k2 = keys[slots[2].slot];
    const eTransform& k3 = keys[slots[3].slot];
    __m128 r0 = _mm_loadu_ps(&k0.rotation.w), r1 = _mm_loadu_ps(&k1.rotation.w);
    __m128 r2 = _mm_loadu_ps(&k2.rotation.w), r3 = _mm_loadu_ps(&k3.rotation.w);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    __m128 p0 = _mm_loadu_ps(&k0.rotation.z), p1 = _mm_loadu_ps(&k1.rotation.z);
    __m128 p2 = _mm_loadu_ps(&k2.rotation.z), p3 = _mm_loadu_ps(&k3.rotation.z);
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    return {r0, r1, r2, r3, p1, p2, p3};
}

// The blend; op numbers from Base on (the two blends of a pose with a
// start, and a pose without, each had orders of their own).
template <int Base>
[[gnu::always_inline]] inline eLanes Blend(const eLanes& q1, const eLanes& q2, float t, const eArc* arcs,
                                           const ePoseSlot* slots)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 d = Add<Base + 2>(Add<Base + 1>(Add<Base + 0>(Mul<Base + 3>(q1.w, q2.w), Mul<Base + 4>(q1.x, q2.x)),
                                 Mul<Base + 5>(q1.y, q2.y)),
                   Mul<Base + 6>(q1.z, q2.z));
    // The shorter arc: a negative dot turns the first quaternion round.
    const __m128 flip = _mm_and_ps(_mm_cmplt_ps(d, _mm_setzero_ps()), sign);
    const __m128 aw = _mm_xor_ps(q1.w, flip), ax = _mm_xor_ps(q1.x, flip);
    const __m128 ay = _mm_xor_ps(q1.y, flip), az = _mm_xor_ps(q1.z, flip);
    d = _mm_xor_ps(d, flip);
    __m128 k1 = _mm_set1_ps(1.0f - t);
    __m128 k2 = _mm_set1_ps(t);
    const int linear = _mm_movemask_ps(_mm_cmpgt_ps(d, _mm_set1_ps(0.95f)));
    if (linear != 0xF) {
        // Lanes far apart take the angle weights one by one, through the same calls.
        alignas(16) float dots[4], first[4], second[4];
        _mm_store_ps(dots, d);
        _mm_store_ps(first, k1);
        _mm_store_ps(second, k2);
        for (int lane = 0; lane < 4; ++lane) {
            if (linear & (1 << lane))
                continue;
            const eArc arc = arcs ? arcs[slots[lane].slot] : ArcOfDot(dots[lane]);
            second[lane] = std::sin(Mul<Base + 7>(t, arc.half)) / arc.sine;
            first[lane] = std::sin(Mul<Base + 8>(1.0f - t, arc.half)) / arc.sine;
        }
        k1 = _mm_load_ps(first);
        k2 = _mm_load_ps(second);
    }
    eLanes r;
    r.w = Add<Base + 9>(Mul<Base + 10>(k1, aw), Mul<Base + 11>(k2, q2.w));
    r.x = Add<Base + 12>(Mul<Base + 13>(k1, ax), Mul<Base + 14>(k2, q2.x));
    r.y = Add<Base + 15>(Mul<Base + 16>(k1, ay), Mul<Base + 17>(k2, q2.y));
    r.z = Add<Base + 18>(Mul<Base + 19>(k1, az), Mul<Base + 20>(k2, q2.z));
    // Quaternion::Normalised: a zero (or NaN) length leaves the lane as it is.
    const __m128 length = _mm_sqrt_ps(Add<Base + 23>(
        Add<Base + 22>(Add<Base + 21>(_mm_mul_ps(r.w, r.w), _mm_mul_ps(r.x, r.x)), _mm_mul_ps(r.y, r.y)),
        _mm_mul_ps(r.z, r.z)));
    const __m128 scale = _mm_cmpgt_ps(length, _mm_setzero_ps());
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), length);
    const auto normalised = [&](__m128 v, __m128 scaled) {
        return _mm_or_ps(_mm_and_ps(scale, scaled), _mm_andnot_ps(scale, v));
    };
    r.w = normalised(r.w, Mul<Base + 24>(r.w, inv));
    r.x = normalised(r.x, Mul<Base + 25>(r.x, inv));
    r.y = normalised(r.y, Mul<Base + 26>(r.y, inv));
    r.z = normalised(r.z, Mul<Base + 27>(r.z, inv));
    const __m128 tt = _mm_set1_ps(t);
    r.px = Add<Base + 28>(q1.px, Mul<Base + 29>(_mm_sub_ps(q2.px, q1.px), tt));
    r.py = Add<Base + 30>(q1.py, Mul<Base + 31>(_mm_sub_ps(q2.py, q1.py), tt));
    r.pz = Add<Base + 32>(q1.pz, Mul<Base + 33>(_mm_sub_ps(q2.pz, q1.pz), tt));
    return r;
}

// The four lanes as matrices; op numbers after Base.
template <int Base>
[[gnu::always_inline]] inline void Store(const eLanes& q, const ePoseSlot* slots, Matrix34& out0, Matrix34& out1,
                                         Matrix34& out2, Matrix34& out3)
{
    const __m128 two = _mm_set1_ps(2.0f), one = _mm_set1_ps(1.0f);
    const __m128 ww = _mm_mul_ps(q.w, q.w);
    const auto twice = [&](__m128 v) { return _mm_mul_ps(two, v); };
    const __m128 xy = Mul<Base + 1>(q.x, q.y), wz = Mul<Base + 2>(q.w, q.z);
    const __m128 xz = Mul<Base + 3>(q.x, q.z), wy = Mul<Base + 4>(q.w, q.y);
    const __m128 yz = Mul<Base + 5>(q.y, q.z), wx = Mul<Base + 6>(q.w, q.x);
    __m128 mxx = _mm_sub_ps(twice(Add<Base + 7>(ww, _mm_mul_ps(q.x, q.x))), one);
    __m128 mxy = twice(Add<Base + 8>(xy, wz));
    __m128 mxz = twice(_mm_sub_ps(xz, wy));
    __m128 myx = twice(_mm_sub_ps(xy, wz));
    __m128 myy = _mm_sub_ps(twice(Add<Base + 9>(ww, _mm_mul_ps(q.y, q.y))), one);
    __m128 myz = twice(Add<Base + 10>(yz, wx));
    __m128 mzx = twice(Add<Base + 11>(xz, wy));
    __m128 mzy = twice(_mm_sub_ps(yz, wx));
    __m128 mzz = _mm_sub_ps(twice(Add<Base + 12>(ww, _mm_mul_ps(q.z, q.z))), one);
    // A mirrored bone's third row is negated.
    if (slots[0].mirrored | slots[1].mirrored | slots[2].mirrored | slots[3].mirrored) {
        const auto sign = [](uint8_t mirrored) { return mirrored ? int32_t(0x80000000u) : 0; };
        const __m128 mirror = _mm_castsi128_ps(
            _mm_setr_epi32(sign(slots[0].mirrored), sign(slots[1].mirrored), sign(slots[2].mirrored),
                           sign(slots[3].mirrored)));
        mzx = _mm_xor_ps(mzx, mirror);
        mzy = _mm_xor_ps(mzy, mirror);
        mzz = _mm_xor_ps(mzz, mirror);
    }
    __m128 tx = q.px, ty = q.py, tz = q.pz;
    // Lane i of the three blocks is matrix i's twelve floats.
    _MM_TRANSPOSE4_PS(mxx, mxy, mxz, myx);
    _MM_TRANSPOSE4_PS(myy, myz, mzx, mzy);
    _MM_TRANSPOSE4_PS(mzz, tx, ty, tz);
    const auto put = [](Matrix34& m, __m128 a, __m128 b, __m128 c) {
        _mm_storeu_ps(m.Data(), a);
        _mm_storeu_ps(m.Data() + 4, b);
        _mm_storeu_ps(m.Data() + 8, c);
    };
    put(out0, mxx, myy, mzz);
    put(out1, mxy, myz, tx);
    put(out2, mxz, mzx, ty);
    put(out3, myx, mzy, tz);
}

// The whole groups of four with out(i) the matrix of slots[i], each written
// once, when made; the answer is where the rest (fewer than four, taken by
// PoseMatrices' plain loop) begins.
template <class Out>
[[gnu::always_inline]] inline size_t PoseGroups(const ePoseKeys& keys, Out&& out)
{
    // A pose with a start and one without are loops of their own, each
    // with its own operand orders.
    const ePoseSlot* slots = keys.slots;
    size_t i = 0;
    if (keys.start) {
        for (; i + 4 <= keys.count; i += 4) {
            const eLanes pose =
                Blend<100>(Gather(keys.from, slots + i), Gather(keys.to, slots + i), keys.t, keys.arcs, slots + i);
            Store<180>(Blend<140>(Gather(keys.start, slots + i), pose, keys.s, nullptr, slots + i), slots + i,
                       out(i), out(i + 1), out(i + 2), out(i + 3));
        }
        return i;
    }
    for (; i + 4 <= keys.count; i += 4)
        Store<80>(Blend<0>(Gather(keys.from, slots + i), Gather(keys.to, slots + i), keys.t, keys.arcs, slots + i),
                  slots + i, out(i), out(i + 1), out(i + 2), out(i + 3));
    return i;
}

} // namespace Bone::Lanes
