/*
 * Orders samples by x and interpolates by scanning up from the lowest.
 */
#include "geometry/eCurve.h"

#include <algorithm>

void eCurve::Sort()
{
    std::stable_sort(m_points.begin(), m_points.end(), [](const ePoint& a, const ePoint& b) { return a.x < b.x; });
}

bool eCurve::Evaluate(float x, float& y) const
{
    y = 0.0f;
    if (m_points.empty())
        return false;
    // One point answers for every x, even beyond it.
    if (m_points.size() == 1) {
        y = m_points[0].y;
        return true;
    }
    if (x < m_points[0].x)
        x = m_points[0].x;
    for (size_t i = 0; i < m_points.size(); ++i) {
        const ePoint& p = m_points[i];
        if (p.x < x)
            continue;
        if (i == 0) {
            y = p.y;
        } else {
            // In sorted points the scan stops with q.x < x <= p.x, so repeated x values never
            // divide by zero.
            const ePoint& q = m_points[i - 1];
            y = q.y + (x - q.x) / (p.x - q.x) * (p.y - q.y);
        }
        return true;
    }
    return false;
}
