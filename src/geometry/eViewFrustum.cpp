/*
 * Unprojects the clip-space corners of the view volume into world space and derives two
 * descriptions from them: six planes, and a truncated pyramid given by apex, unit axes and near
 * and far distances. Point and sphere tests read the planes, the box test reads the pyramid. Build
 * fills both, so it has to run before any test.
 */
#include "geometry/eViewFrustum.h"

#include "geometry/eBoundingVolumes.h"

#include <cmath>

Plane3 Plane3::FromPoints(const Vector3& a, const Vector3& b, const Vector3& c)
{
    Plane3 p;
    Vector3::NormalizeFrom(p.normal, Vector3::Cross(b - a, c - a), 1.0f);
    p.d = -Vector3::Dot(p.normal, a);
    return p;
}

// The absolute normal components times the half size give the box's reach along the normal. With
// normal (0, 0, 1), d = 0, centre z -3 and half height 2, the sum is -1, so the whole box is
// behind; a box touching the plane is not.
bool Plane3::BoxBehind(const Box3& box) const
{
    const Vector3 c = box.Center(), h = box.HalfSize();
    return Distance(c) + std::fabs(normal.x) * h.x + std::fabs(normal.y) * h.y + std::fabs(normal.z) * h.z < 0.0f;
}

namespace {

Vector3 Unproject(const Matrix44& inverse, const Vector3& clip)
{
    Vector3 p;
    float w = Matrix44::TransformHomogeneous(p, clip, inverse);
    // A w near zero is pushed away from it, keeping its sign, so the division stays finite.
    if (std::fabs(w) < 0.00001f)
        w = w > 0.0f ? 0.00001f : -0.00001f;
    return p * (1.0f / w);
}

// Point and sphere tests visit the planes in this order.
constexpr eViewFrustum::ePlane kTestOrder[] = {eViewFrustum::Near,  eViewFrustum::Left,   eViewFrustum::Right,
                                               eViewFrustum::Far,   eViewFrustum::Bottom, eViewFrustum::Top};

} // namespace

void eViewFrustum::Build(const Matrix44& viewProjection, const Matrix44& inverseViewProjection)
{
    m_viewProjection = &viewProjection;
    m_inverseViewProjection = &inverseViewProjection;
    Vector3 corner[8];
    // Bit 0 of the index picks the x side, bit 1 the y side and bit 2 the depth, with 0 near and 1
    // far: corner 3 is (1, 1, 0).
    for (int i = 0; i < 8; ++i)
        corner[i] = Unproject(inverseViewProjection,
                              {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f});
    // The order of the three points decides which way a normal faces. The tests take a positive
    // distance as outside, so swapping two corners would invert that plane.
    m_planes[Near] = Plane3::FromPoints(corner[3], corner[1], corner[2]);
    m_planes[Far] = Plane3::FromPoints(corner[4], corner[5], corner[6]);
    m_planes[Left] = Plane3::FromPoints(corner[4], corner[6], corner[0]);
    m_planes[Right] = Plane3::FromPoints(corner[3], corner[7], corner[1]);
    m_planes[Top] = Plane3::FromPoints(corner[3], corner[2], corner[7]);
    m_planes[Bottom] = Plane3::FromPoints(corner[4], corner[0], corner[5]);

    const Vector3 cn = Unproject(inverseViewProjection, {0, 0, 0});
    const Vector3 rn = Unproject(inverseViewProjection, {1, 0, 0});
    const Vector3 un = Unproject(inverseViewProjection, {0, 1, 0});
    const Vector3 cf = Unproject(inverseViewProjection, {0, 0, 1});
    const Vector3 rf = Unproject(inverseViewProjection, {1, 0, 1});
    // Sizes grow linearly from the apex, so k is far over near, and depth = near * (k - 1). Half
    // widths 1 and 10 with depth 9 give k = 10, near 1 and far 10. Equal rectangles would divide
    // by zero below.
    const float k = Vector3::Distance(rf, cf) / Vector3::Distance(rn, cn);
    m_right = rn - cn;
    m_up = un - cn;
    m_view = cf - cn;
    m_halfWidth = Vector3::Normalize(m_right);
    m_halfHeight = Vector3::Normalize(m_up);
    const float depth = Vector3::Normalize(m_view);
    m_near = depth / (k - 1.0f);
    m_far = k * m_near;
    m_apex = cn - m_view * m_near;
    m_ratio = m_far / m_near;
    m_sideWidth = -2.0f * m_halfWidth * m_far;
    m_sideHeight = -2.0f * m_halfHeight * m_far;
}

bool eViewFrustum::ContainsPoint(const Vector3& p) const
{
    for (ePlane i : kTestOrder)
        if (m_planes[i].Distance(p) > 0.0f)
            return false;
    return true;
}

// A sphere beside an edge or corner can pass all six planes without touching the volume.
bool eViewFrustum::IntersectsSphere(const eBoundingSphere3& s) const
{
    for (ePlane i : kTestOrder)
        if (m_planes[i].Distance(s.center) > s.radius)
            return false;
    return true;
}

bool eViewFrustum::ContainsSphere(const eBoundingSphere3& s) const
{
    for (ePlane i : kTestOrder)
        if (m_planes[i].Distance(s.center) + s.radius > 0.0f)
            return false;
    return true;
}

bool eViewFrustum::BoxOutsidePlanes(const Box3& box) const
{
    for (const Plane3& p : m_planes) {
        // Flipping the plane turns "behind" into "outside", so BoxBehind holds when the whole box
        // is beyond this plane.
        const Plane3 outward{-p.normal, -p.d};
        if (outward.BoxBehind(box))
            return true;
    }
    return false;
}

// Projects frustum and box onto M, with centre taken relative to the apex. M need not be unit
// length, since both ranges scale with it; a zero M from parallel vectors gives all zeros and
// separates nothing.
bool eViewFrustum::Separates(const Vector3& M, const Vector3& centre, const Vector3& half) const
{
    const float md = Vector3::Dot(M, m_view);
    const float p = m_halfWidth * std::fabs(Vector3::Dot(M, m_right)) + m_halfHeight * std::fabs(Vector3::Dot(M, m_up));
    float lo = m_near * md - p;
    float hi = m_near * md + p;
    // The far rectangle is the near one scaled by f / n from the apex, so a bound moves outward
    // only on its own side of zero. With ratio 10, the near range 3..7 becomes 3..70, and -2..2
    // becomes -20..20.
    if (lo < 0.0f)
        lo *= m_ratio;
    if (hi > 0.0f)
        hi *= m_ratio;
    const float c = Vector3::Dot(M, centre);
    const float r = half.x * std::fabs(M.x) + half.y * std::fabs(M.y) + half.z * std::fabs(M.z);
    return c + r < lo || c - r > hi;
}

bool eViewFrustum::IntersectsBox(const Box3& box) const
{
    const Vector3 centre = box.Center() - m_apex;
    const Vector3 half = box.HalfSize();
    const float n = m_near, l = m_halfWidth, u = m_halfHeight;
    const Vector3 D = m_view, R = m_right, U = m_up;

    // The view axis: the stored range n..f.
    {
        const float c = Vector3::Dot(D, centre);
        const float r = half.x * std::fabs(D.x) + half.y * std::fabs(D.y) + half.z * std::fabs(D.z);
        if (c + r < m_near || c - r > m_far)
            return false;
    }
    // The four side planes: range -2lf (or -2uf) to 0.
    const Vector3 sides[4] = {R * n - D * l, R * -n - D * l, U * n - D * u, U * -n - D * u};
    for (int i = 0; i < 4; ++i) {
        const Vector3& M = sides[i];
        const float c = Vector3::Dot(M, centre);
        const float r = half.x * std::fabs(M.x) + half.y * std::fabs(M.y) + half.z * std::fabs(M.z);
        const float lo = i < 2 ? m_sideWidth : m_sideHeight;
        if (c + r < lo || c - r > 0.0f)
            return false;
    }
    const Vector3 axes[3] = {Vector3::UnitX, Vector3::UnitY, Vector3::UnitZ};
    for (const Vector3& A : axes)
        if (Separates(A, centre, half))
            return false;
    for (const Vector3& A : axes)
        if (Separates(Vector3::Cross(R, A), centre, half))
            return false;
    for (const Vector3& A : axes)
        if (Separates(Vector3::Cross(U, A), centre, half))
            return false;
    // The directions of the four slanted edges, from the apex to the near corners; crossed with
    // the box axes they give the last twelve candidates.
    const Vector3 edges[4] = {D * n + R * l + U * u, D * n + R * l - U * u, D * n - R * l + U * u,
                              D * n - R * l - U * u};
    for (const Vector3& E : edges)
        for (const Vector3& A : axes)
            if (Separates(Vector3::Cross(E, A), centre, half))
                return false;
    return true;
}

bool eViewFrustum::IntersectsBoundingBox(const eBoundingBox3& box) const { return IntersectsBox(box); }
