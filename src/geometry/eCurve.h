// A function of one variable given by sample points, evaluated by linear
// interpolation between them (detection rules, damage tables, visor edges...).
//
// Evaluation expects the points sorted by x; callers add their points and
// then sort. Below the first point the curve holds the first value; beyond
// the last point it has no value. Plain value; one thread at a time.
#pragma once

#include <vector>

class eCurve
{
public:
    struct ePoint
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    // Appends; the order is left as added.
    void Add(float x, float y) { m_points.push_back({x, y}); }
    // By x, ascending; equal x values keep the order they were added in, so
    // runs repeat.
    void Sort();
    // False (y = 0) for an empty curve or an x beyond the last point.
    bool Evaluate(float x, float& y) const;
    void Clear() { m_points.clear(); }

    const std::vector<ePoint>& Points() const { return m_points; }
    bool IsEmpty() const { return m_points.empty(); }

private:
    std::vector<ePoint> m_points;
};
