// Reference minima for the randomised comparisons: the least of a convex
// function of one parameter, by golden-section search in double, which
// shares nothing with the closed forms under test.
#pragma once

#include <algorithm>
#include <cmath>

// The least of f on [lo, hi]; where it lies goes to *arg when given.
template <class F> double ConvexMinimum(F f, double lo, double hi, double* arg = nullptr)
{
    const double g = 0.6180339887498949;
    double a = lo, b = hi;
    for (int i = 0; i < 200 && b - a > 1e-13 * (1 + std::fabs(a)); ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (f(c) <= f(d))
            b = d;
        else
            a = c;
    }
    double at = (a + b) * 0.5, best = f(at);
    for (double x : {lo, hi})
        if (f(x) < best) {
            best = f(x);
            at = x;
        }
    if (arg)
        *arg = at;
    return best;
}
