// A function given as a table of (x, y) points: between points it is
// linear, beyond the first and last it stays at their values.
//
// The pairs stay in the order they were added; GetLinear expects ascending
// x (Sort gives it, stable for equal x), and a table whose pairs leave a
// value without a segment (x not ascending, or a value that compares with
// nothing) is the fatal "wrong table in linear function". Pairs with equal
// x never divide by zero: a value equal to that x takes the earlier
// segment. Plain value type, any thread.
#pragma once

#include <cstddef>
#include <vector>

class eSDLReader;

class eTableFunction
{
public:
    struct ePoint
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    float GetLinear(float x) const;

    void Add(float x, float y) { m_points.push_back({x, y}); }
    void Clear() { m_points.clear(); }
    // Ascending x; pairs with equal x keep the order they were added in.
    void Sort();
    // Appends "{x y}" blocks while the reader stands on one.
    void ReadPoints(eSDLReader& reader);

    bool IsEmpty() const { return m_points.empty(); }
    size_t Size() const { return m_points.size(); }
    const ePoint& operator[](size_t index) const { return m_points[index]; }
    const std::vector<ePoint>& Points() const { return m_points; }
    // The same pairs in the same order.
    bool operator==(const eTableFunction& other) const;

private:
    std::vector<ePoint> m_points;
};
