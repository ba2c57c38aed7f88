/*
 * Evaluates a piecewise linear table, settling the empty, single-point and out-of-range cases
 * before it searches for a segment, and also fills, sorts and compares the points.
 */
#include "entity/interaction/eTableFunction.h"

#include "core/eErrors.h"
#include "data/eSDLReader.h"

#include <algorithm>

float eTableFunction::GetLinear(float x) const
{
    if (m_points.empty())
        return 0.0f;
    const ePoint& first = m_points.front();
    if (m_points.size() == 1 || x <= first.x)
        return first.y;
    const ePoint& last = m_points.back();
    if (x >= last.x)
        return last.y;
    for (size_t i = 1; i < m_points.size(); ++i) {
        const ePoint& to = m_points[i];
        if (to.x >= x) {
            const ePoint& from = m_points[i - 1];
            // With the points (0, 10) and (4, 30), x = 1 gives 10 + 1 / 4 * 20 = 15.
            return from.y + (x - from.x) / (to.x - from.x) * (to.y - from.y);
        }
    }
    // Only a comparison with NaN leads here: another value below the last x stops at the last
    // point at the latest.
    Core::RaiseFatalError("eTableFunction", __LINE__, "wrong table in linear function");
}

void eTableFunction::Sort()
{
    std::stable_sort(m_points.begin(), m_points.end(), [](const ePoint& a, const ePoint& b) { return a.x < b.x; });
}

void eTableFunction::ReadPoints(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const float x = reader.ReadFloat();
        const float y = reader.ReadFloat();
        reader.ReadBlockEnd();
        Add(x, y);
    }
}

bool eTableFunction::operator==(const eTableFunction& other) const
{
    // The form with four iterators makes tables of different length unequal.
    return std::equal(m_points.begin(), m_points.end(), other.m_points.begin(), other.m_points.end(),
                      [](const ePoint& a, const ePoint& b) { return a.x == b.x && a.y == b.y; });
}
