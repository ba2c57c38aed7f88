#pragma once
// atan2f for the IK solve: the C library's answer, bit for bit, where the
// build found the library's atan2f to be the classic fdlibm one (glibc's
// before it took correctly rounded functions): the same range reduction,
// polynomial and order of operations, with no branch on the common path.
// The library's own branches pick the quadrant and one of five reductions
// from the ratio, which for a turret's target bearing changes from call to
// call and is guessed wrong as often as not; here the four reductions are
// worked out side by side and the right one taken by masks.
//
// Zeros, denormals, infinities, NaNs and ratios beyond 2^20 either way take
// the library's own paths (AtanLibrary, the function the solve called
// before), so every special case keeps its bits, NaN payloads included.
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace IkMath {

// The library's atan2f itself: out of line and cold, for the rare inputs.
[[gnu::cold]] float Atan2Library(float y, float x);

[[gnu::always_inline]] inline float Atan2(float y, float x)
{
    uint32_t bx, by;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    const uint32_t ix = bx & 0x7fffffffu, iy = by & 0x7fffffffu;
    const int32_t k = (int32_t(iy) - int32_t(ix)) >> 23;
    if (((ix - 0x00800000u) >= 0x7f000000u) | ((iy - 0x00800000u) >= 0x7f000000u) | (uint32_t(k + 20) > 40u))
        [[unlikely]]
        return Atan2Library(y, x);

    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000u)));
    const __m128 vy = _mm_set_ss(y), vx = _mm_set_ss(x);
    const __m128 ratio = _mm_andnot_ps(sign, _mm_div_ss(vy, vx)); // |y / x|
    const __m128 r = _mm_shuffle_ps(ratio, ratio, 0);
    // The reductions of ratios from 7/16, 11/16, 19/16 and 39/16 up, each
    // (a r - b) / (c + d r) as the library writes it: (2r - 1) / (2 + r),
    // (r - 1) / (r + 1), (r - 1.5) / (1 + 1.5r) and -1 / r, whose extra
    // products by one and zero change no bit.
    const __m128 ac = _mm_setr_ps(2.0f, 1.0f, 1.0f, 0.0f);
    const __m128 bd = _mm_setr_ps(1.0f, 1.0f, 1.5f, 1.0f);
    const __m128 reduced = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(ac, r), bd), _mm_add_ps(ac, _mm_mul_ps(bd, r)));
    const __m128 from = _mm_setr_ps(0.4375f, 0.6875f, 1.1875f, 2.4375f);
    const __m128 to = _mm_setr_ps(0.6875f, 1.1875f, 2.4375f, 3.0e38f);
    const __m128 lane = _mm_and_ps(_mm_cmpge_ps(r, from), _mm_cmplt_ps(r, to));
    // The one lane the mask keeps (none below 7/16), into the first.
    const auto pick = [](__m128 v) {
        v = _mm_or_ps(v, _mm_movehl_ps(v, v));
        return _mm_or_ps(v, _mm_shuffle_ps(v, v, 1));
    };
    const float t =
        _mm_cvtss_f32(_mm_or_ps(pick(_mm_and_ps(reduced, lane)), _mm_and_ps(ratio, _mm_cmplt_ss(ratio, from))));
    // atan of 1/2, 1, 3/2 and infinity, high and low parts; zero below 7/16,
    // where hi - ((t S - lo) - t) is -(t S - t), the same float as t - t S.
    const float hi = _mm_cvtss_f32(
        pick(_mm_and_ps(_mm_setr_ps(4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f), lane)));
    const float lo = _mm_cvtss_f32(
        pick(_mm_and_ps(_mm_setr_ps(5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f), lane)));

    const float z = t * t, w = z * z;
    const float s1 = z * (3.3333334327e-01f +
                          w * (1.4285714924e-01f +
                               w * (9.0908870101e-02f + w * (6.6610731184e-02f + w * (4.9768779427e-02f +
                                                                                      w * 1.6285819933e-02f)))));
    const float s2 = w * (-2.0000000298e-01f +
                          w * (-1.1111110449e-01f +
                               w * (-7.6918758452e-02f + w * (-5.8335702866e-02f + w * -3.6531571299e-02f))));
    const float angle = hi - ((t * (s1 + s2) - lo) - t);
    // Left of the y axis pi - (angle - pi's low part), then y's sign.
    const float flipped = 3.1415927410e+00f - (angle - -8.7422776573e-08f);
    const __m128 left = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(vx), 31));
    const __m128 turned = _mm_or_ps(_mm_and_ps(left, _mm_set_ss(flipped)), _mm_andnot_ps(left, _mm_set_ss(angle)));
    return _mm_cvtss_f32(_mm_xor_ps(turned, _mm_and_ps(vy, sign)));
}

} // namespace IkMath
