#include "animation/eBoneTransform.h"

#include <cmath>
#include <emmintrin.h>

namespace Bone {

eTransform eTransform::FromMatrix(const Matrix34& matrix, bool mirrored)
{
    Matrix3 axes = matrix.Axes();
    if (mirrored)
        axes.Z = -axes.Z;
    return {Quaternion::FromRotation(axes), matrix.T};
}

namespace {

// Quaternion::Slerp's weights for keys apart: half the angle and its sine.
eArc ArcOfDot(float d)
{
    const float h = std::acos(d) / 2.0f;
    return {h, std::sin(h)};
}

} // namespace

eArc ArcBetween(const Quaternion& a, const Quaternion& b)
{
    const float d = Quaternion::Dot(a, b);
    return ArcOfDot(d < 0.0f ? -d : d);
}

namespace {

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

// Quaternion::Slerp and the position blend of eTransform::Interpolate; the
// arcs of far lanes by slot when given.
[[gnu::always_inline]] inline eLanes Blend(const eLanes& q1, const eLanes& q2, float t, const eArc* arcs,
                                           const ePoseSlot* slots)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(q1.w, q2.w), _mm_mul_ps(q1.x, q2.x)),
                                     _mm_mul_ps(q1.y, q2.y)),
                          _mm_mul_ps(q1.z, q2.z));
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
            second[lane] = std::sin(t * arc.half) / arc.sine;
            first[lane] = std::sin((1.0f - t) * arc.half) / arc.sine;
        }
        k1 = _mm_load_ps(first);
        k2 = _mm_load_ps(second);
    }
    eLanes r;
    r.w = _mm_add_ps(_mm_mul_ps(k1, aw), _mm_mul_ps(k2, q2.w));
    r.x = _mm_add_ps(_mm_mul_ps(k1, ax), _mm_mul_ps(k2, q2.x));
    r.y = _mm_add_ps(_mm_mul_ps(k1, ay), _mm_mul_ps(k2, q2.y));
    r.z = _mm_add_ps(_mm_mul_ps(k1, az), _mm_mul_ps(k2, q2.z));
    // Quaternion::Normalised: a zero (or NaN) length leaves the lane as it is.
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(r.w, r.w), _mm_mul_ps(r.x, r.x)), _mm_mul_ps(r.y, r.y)),
        _mm_mul_ps(r.z, r.z)));
    const __m128 scale = _mm_cmpgt_ps(length, _mm_setzero_ps());
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), length);
    const auto normalised = [&](__m128 v) {
        return _mm_or_ps(_mm_and_ps(scale, _mm_mul_ps(v, inv)), _mm_andnot_ps(scale, v));
    };
    r.w = normalised(r.w);
    r.x = normalised(r.x);
    r.y = normalised(r.y);
    r.z = normalised(r.z);
    const __m128 tt = _mm_set1_ps(t);
    r.px = _mm_add_ps(q1.px, _mm_mul_ps(_mm_sub_ps(q2.px, q1.px), tt));
    r.py = _mm_add_ps(q1.py, _mm_mul_ps(_mm_sub_ps(q2.py, q1.py), tt));
    r.pz = _mm_add_ps(q1.pz, _mm_mul_ps(_mm_sub_ps(q2.pz, q1.pz), tt));
    return r;
}

// eTransform::ToMatrix of the four lanes into four matrices.
[[gnu::always_inline]] inline void Store(const eLanes& q, const ePoseSlot* slots, Matrix34* out)
{
    const __m128 two = _mm_set1_ps(2.0f), one = _mm_set1_ps(1.0f);
    const __m128 ww = _mm_mul_ps(q.w, q.w);
    const auto twice = [&](__m128 v) { return _mm_mul_ps(two, v); };
    __m128 xx = _mm_sub_ps(twice(_mm_add_ps(ww, _mm_mul_ps(q.x, q.x))), one);
    __m128 xy = twice(_mm_add_ps(_mm_mul_ps(q.x, q.y), _mm_mul_ps(q.w, q.z)));
    __m128 xz = twice(_mm_sub_ps(_mm_mul_ps(q.x, q.z), _mm_mul_ps(q.w, q.y)));
    __m128 yx = twice(_mm_sub_ps(_mm_mul_ps(q.x, q.y), _mm_mul_ps(q.w, q.z)));
    __m128 yy = _mm_sub_ps(twice(_mm_add_ps(ww, _mm_mul_ps(q.y, q.y))), one);
    __m128 yz = twice(_mm_add_ps(_mm_mul_ps(q.y, q.z), _mm_mul_ps(q.w, q.x)));
    __m128 zx = twice(_mm_add_ps(_mm_mul_ps(q.x, q.z), _mm_mul_ps(q.w, q.y)));
    __m128 zy = twice(_mm_sub_ps(_mm_mul_ps(q.y, q.z), _mm_mul_ps(q.w, q.x)));
    __m128 zz = _mm_sub_ps(twice(_mm_add_ps(ww, _mm_mul_ps(q.z, q.z))), one);
    // A mirrored bone's third row is negated.
    if (slots[0].mirrored | slots[1].mirrored | slots[2].mirrored | slots[3].mirrored) {
        const auto sign = [](uint8_t mirrored) { return mirrored ? int32_t(0x80000000u) : 0; };
        const __m128 mirror = _mm_castsi128_ps(
            _mm_setr_epi32(sign(slots[0].mirrored), sign(slots[1].mirrored), sign(slots[2].mirrored),
                           sign(slots[3].mirrored)));
        zx = _mm_xor_ps(zx, mirror);
        zy = _mm_xor_ps(zy, mirror);
        zz = _mm_xor_ps(zz, mirror);
    }
    __m128 tx = q.px, ty = q.py, tz = q.pz;
    // Lane i of the three blocks is matrix i's twelve floats.
    _MM_TRANSPOSE4_PS(xx, xy, xz, yx);
    _MM_TRANSPOSE4_PS(yy, yz, zx, zy);
    _MM_TRANSPOSE4_PS(zz, tx, ty, tz);
    const auto put = [](Matrix34& m, __m128 a, __m128 b, __m128 c) {
        _mm_storeu_ps(m.Data(), a);
        _mm_storeu_ps(m.Data() + 4, b);
        _mm_storeu_ps(m.Data() + 8, c);
    };
    put(out[0], xx, yy, zz);
    put(out[1], xy, yz, tx);
    put(out[2], xz, zx, ty);
    put(out[3], yx, zy, tz);
}

} // namespace

void PoseMatrices(const ePoseSlot* slots, size_t count, const eTransform* from, const eTransform* to,
                  const eArc* arcs, float t, const eTransform* start, float s, Matrix34* out)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        eLanes pose = Blend(Gather(from, slots + i), Gather(to, slots + i), t, arcs, slots + i);
        if (start)
            pose = Blend(Gather(start, slots + i), pose, s, nullptr, slots + i);
        Store(pose, slots + i, out + i);
    }
    for (; i < count; ++i) {
        eTransform pose = eTransform::Interpolate(from[slots[i].slot], to[slots[i].slot], t);
        if (start)
            pose = eTransform::Interpolate(start[slots[i].slot], pose, s);
        pose.ToMatrix(out[i], slots[i].mirrored != 0);
    }
}

} // namespace Bone
