#include "scene/ePlaneFit.h"

#include <cmath>

namespace Scene {

bool ePlaneFit::Solve(float& a, float& b, float& e) const
{
    // | xx xy x | |a|   |xz|
    // | xy yy y | |b| = |yz|
    // | x  y  n | |e|   |z |
    const float n = float(m_count);
    const float det = m_xx * (m_yy * n - m_y * m_y) - m_xy * (m_xy * n - m_y * m_x) + m_x * (m_xy * m_y - m_yy * m_x);
    if (std::fabs(det) < 0.00001f)
        return false;
    const float da = m_xz * (m_yy * n - m_y * m_y) - m_xy * (m_yz * n - m_y * m_z) + m_x * (m_yz * m_y - m_yy * m_z);
    const float db = m_xx * (m_yz * n - m_z * m_y) - m_xz * (m_xy * n - m_y * m_x) + m_x * (m_xy * m_z - m_yz * m_x);
    const float de = m_xx * (m_yy * m_z - m_yz * m_y) - m_xy * (m_xy * m_z - m_yz * m_x) + m_xz * (m_xy * m_y - m_yy * m_x);
    a = da / det;
    b = db / det;
    e = de / det;
    return true;
}

} // namespace Scene
