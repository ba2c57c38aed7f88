// Repeated float additions of one step, taken many at a time, bit for bit.
//
// Between two powers of two every float is a multiple of the same spacing,
// so adding the same step to any of them rounds it to the same multiple;
// where the step falls half-way between two, the tie goes to the even
// multiple, and after the first such addition every value is even, so each
// later one adds the even one of the two. While the values stay strictly
// inside one power-of-two range, k additions therefore move a value along
// a line that a double holds exactly. Walks that accumulate a step per
// sample use this to jump over samples they do not look at and still land
// on the value the chain of additions would give.
// Plain value code, any thread; assumes round-to-nearest.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace Core {

struct eFloatRun
{
    // After k additions (k = 1 ... count) the value is origin + k x step, exactly.
    double origin = 0.0;
    double step = 0.0;
    int count = 0;
};

// 2^e for the normal doubles' exponents.
constexpr double PowerOfTwo(int e)
{
    return std::bit_cast<double>(uint64_t(e + 1023) << 52);
}

// The run of additions of t to v, at most limit long (limit >= 0). A count
// of 0 (tiny or non-finite values or steps, a first sum outside v's
// power-of-two range) leaves the additions to be made one by one. inverse,
// when above 0, is about 1 / |t| and spares a division.
inline eFloatRun FloatStepRun(float v, float t, int limit, double inverse = 0.0)
{
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const uint32_t biased = (bits >> 23) & 0xFFu;
    // Far from the subnormals and below the infinities.
    if (biased < 30 || biased == 0xFF || !(std::fabs(t) <= 3.0e38f) || limit <= 0)
        return {};
    const int exponent = int(biased) - 127;
    const double spacing = PowerOfTwo(exponent - 23);
    const double low = PowerOfTwo(exponent), high = 2.0 * low;
    // The values the run may reach: the range's multiples of the spacing,
    // its edges left out.
    const double lowest = v > 0.0f ? low + spacing : -high + spacing;
    const double highest = v > 0.0f ? high - spacing : -low - spacing;
    // The first addition itself; with it inside the range, its difference
    // from v (exact, two floats this near) is the rounded step.
    const float first = v + t;
    const double sum = double(first);
    if (!(sum >= lowest && sum <= highest))
        return {};
    double step = sum - double(v);
    if (std::fabs(double(t) - step) == 0.5 * spacing) {
        // A tie: from the first sum on, the even one of the two multiples.
        const double multiples = step * PowerOfTwo(23 - exponent);
        if (int64_t(multiples) & 1)
            step += 2.0 * (double(t) - step);
    }
    const double origin = sum - step;
    if (step == 0.0)
        return {origin, 0.0, limit};
    const double room = step > 0.0 ? highest - origin : origin - lowest;
    const double size = std::fabs(step);
    if (room >= double(limit) * size)
        return {origin, step, limit};
    // Whole multiples of the spacing: a rounded quotient is put right by
    // the exact products.
    int count = int(inverse > 0.0 ? room * inverse : room / size);
    while (count > 0 && double(count) * size > room)
        --count;
    while (count < limit && double(count + 1) * size <= room)
        ++count;
    return {origin, step, count};
}

// What AddWhile took: how many sums held, and the last of them (the value
// it started from when none did).
struct eFloatWalk
{
    int count = 0;
    float last = 0.0f;
};

// Adds t to v, at most limit times, while keep holds for each sum, as the
// chain v + t + t ... gives them; keep must hold for a first stretch of
// the sums and fail for every one after (as any bound on a value moving one
// way does). Along runs only a run's last sum is tested, and where it fails
// a search finds the last that holds.
template <class Keep>
eFloatWalk AddWhile(float v, float t, int limit, Keep keep)
{
    const double inverse = t != 0.0f ? 1.0 / std::fabs(double(t)) : 0.0;
    int done = 0;
    // After a run that ended with its range the next sum is outside it.
    bool edge = false;
    while (done < limit) {
        const eFloatRun run = edge ? eFloatRun{} : FloatStepRun(v, t, limit - done, inverse);
        edge = false;
        if (run.count < 2) {
            const float next = v + t;
            if (!keep(next))
                return {done, v};
            v = next;
            ++done;
            continue;
        }
        auto at = [&run](int k) { return float(run.origin + double(k) * run.step); };
        const float end = at(run.count);
        if (keep(end)) {
            v = end;
            done += run.count;
            edge = true;
            continue;
        }
        // The last sum that holds, k in [0, count - 1] (0: v itself).
        int lo = 0, hi = run.count - 1;
        while (lo < hi) {
            const int mid = lo + (hi - lo + 1) / 2;
            if (keep(at(mid)))
                lo = mid;
            else
                hi = mid - 1;
        }
        return {done + lo, lo == 0 ? v : at(lo)};
    }
    return {done, v};
}

// v after m additions of t.
inline float AddRepeatedly(float v, float t, int m)
{
    return AddWhile(v, t, m, [](float) { return true; }).last;
}

} // namespace Core
