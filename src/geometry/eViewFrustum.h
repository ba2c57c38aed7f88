// The camera's view volume in world coordinates, rebuilt by the camera from
// its view-projection matrix and that matrix's inverse whenever either
// changes. Points and spheres are tested against the six planes; boxes get an
// exact separating-axis test against the frustum as a truncated pyramid.
// Only perspective projections are supported (far rectangle larger than the
// near one). Read-only between rebuilds; not locked.
#pragma once

#include "geometry/eMatrix.h"
#include "geometry/ePlane3.h"

class eBoundingBox3;
class eBoundingSphere3;

class eViewFrustum
{
public:
    enum ePlane { Near, Far, Left, Right, Top, Bottom, PlaneCount };

    // Keeps both matrices by reference; they must outlive the frustum.
    void Build(const Matrix44& viewProjection, const Matrix44& inverseViewProjection);
    // The same frustum read from other (equal) matrices: a copied camera's own.
    void Rebind(const Matrix44& viewProjection, const Matrix44& inverseViewProjection)
    {
        m_viewProjection = &viewProjection;
        m_inverseViewProjection = &inverseViewProjection;
    }

    bool ContainsPoint(const Vector3& p) const;
    // False only when the sphere lies wholly outside one plane.
    bool IntersectsSphere(const eBoundingSphere3& sphere) const;
    // True only when the sphere lies wholly inside every plane.
    bool ContainsSphere(const eBoundingSphere3& sphere) const;
    // Exact overlap of the box and the frustum (26 candidate axes).
    bool IntersectsBox(const Box3& box) const;
    bool IntersectsBoundingBox(const eBoundingBox3& box) const;
    // The six plane tests alone: conservative, may accept boxes beside an edge.
    bool BoxOutsidePlanes(const Box3& box) const;

    const Plane3& GetPlane(ePlane p) const { return m_planes[p]; }
    const Vector3& Apex() const { return m_apex; }
    const Vector3& ViewAxis() const { return m_view; }
    float NearDistance() const { return m_near; }
    float FarDistance() const { return m_far; }

private:
    bool Separates(const Vector3& axis, const Vector3& centre, const Vector3& half) const;

    const Matrix44* m_viewProjection = nullptr;
    const Matrix44* m_inverseViewProjection = nullptr;
    float m_near = 0.0f;
    float m_far = 0.0f;
    float m_halfWidth = 0.0f;  // l, of the near rectangle
    float m_halfHeight = 0.0f; // u, of the near rectangle
    float m_ratio = 0.0f;      // f / n
    float m_sideWidth = 0.0f;  // -2 l f
    float m_sideHeight = 0.0f; // -2 u f
    Vector3 m_right, m_up, m_view, m_apex;
    Plane3 m_planes[PlaneCount];
};
