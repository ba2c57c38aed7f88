// The least-squares plane z = a x + b y + e through a set of points, as the
// ground's slope classes fit it: the sums of x, y, z, x^2, y^2, xy, xz, yz
// and the count, solved through the 3 x 3 normal equations. The solve fails
// on a system whose determinant is below 0.00001 in magnitude (too few or
// collinear points). A plain value; any thread.
#pragma once

namespace Scene {

class ePlaneFit
{
public:
    void Reset() { *this = ePlaneFit(); }
    void Add(float x, float y, float z)
    {
        m_x += x;
        m_y += y;
        m_z += z;
        m_xx += x * x;
        m_yy += y * y;
        m_xy += x * y;
        m_xz += x * z;
        m_yz += y * z;
        ++m_count;
    }
    int Count() const { return m_count; }
    // False, and a, b, e untouched, when the system is singular.
    bool Solve(float& a, float& b, float& e) const;

private:
    float m_x = 0, m_y = 0, m_z = 0, m_xx = 0, m_yy = 0, m_xy = 0, m_xz = 0, m_yz = 0;
    int m_count = 0;
};

} // namespace Scene
