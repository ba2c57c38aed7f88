// A pair of coordinates of one type (screen sizes, cell counts, offsets):
// x then y, a plain value with no invariant.
#pragma once

template <class T> struct tPoint2
{
    T x{}, y{};

    constexpr tPoint2() = default;
    constexpr tPoint2(T x_, T y_) : x(x_), y(y_) {}

    friend constexpr bool operator==(const tPoint2& a, const tPoint2& b) { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const tPoint2& a, const tPoint2& b) { return !(a == b); }
};

// Pixel positions, sizes and hot spots.
using Point2i = tPoint2<int>;
