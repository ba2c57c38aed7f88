// The three analytic trace volumes: sphere, cylinder (axis along local Z) and
// box. Their queries allocate nothing.
#pragma once

#include "geometry/trace/eTraceVolume.h"

namespace TraceVolume {

class eSphere : public eConvex
{
public:
    explicit eSphere(float radius);

    int TraceLine(const Placement& placement, const Vector3& start, const Vector3& direction,
                  TraceResult& result) const override;
    int NearestSurface(const Placement& placement, const Vector3& point, SurfaceResult& result) const override;
    void GetSurfacePoints(const Matrix34& world, std::vector<Vector3>& points) const override;
    void DrawDebug(const Matrix34& world, eLineSink& lines, uint32_t colour) const override;
    int GetKind() const override { return KindSphere; }
    using eConvex::Support;
    Vector3 Support(const Vector3& v) const override;

    float GetRadius() const { return m_radius; }

private:
    float m_radius;
};

class eCylinder : public eConvex
{
public:
    eCylinder(float radius, float height);

    int TraceLine(const Placement& placement, const Vector3& start, const Vector3& direction,
                  TraceResult& result) const override;
    int NearestSurface(const Placement& placement, const Vector3& point, SurfaceResult& result) const override;
    void GetSurfacePoints(const Matrix34& world, std::vector<Vector3>& points) const override;
    void DrawDebug(const Matrix34& world, eLineSink& lines, uint32_t colour) const override;
    int GetKind() const override { return KindCylinder; }
    using eConvex::Support;
    Vector3 Support(const Vector3& v) const override;

private:
    float m_halfHeight;
    float m_radius;
};

class eBox : public eConvex
{
public:
    // Full sizes; the box keeps half sizes.
    explicit eBox(const Vector3& sizes);

    int TraceLine(const Placement& placement, const Vector3& start, const Vector3& direction,
                  TraceResult& result) const override;
    int NearestSurface(const Placement& placement, const Vector3& point, SurfaceResult& result) const override;
    void GetSurfacePoints(const Matrix34& world, std::vector<Vector3>& points) const override;
    void DrawDebug(const Matrix34& world, eLineSink& lines, uint32_t colour) const override;
    int GetKind() const override { return KindBox; }
    using eConvex::Support;
    Vector3 Support(const Vector3& v) const override;

    const Vector3& GetHalfSizes() const { return m_half; }

private:
    Vector3 m_half;
};

// Clamps p into the box of half sizes h; true when a coordinate moved by more than 0.00001.
bool ClampToBox(Vector3& p, const Vector3& h);
// Moves an inside point onto the nearest face (X before Y before Z on ties).
void PushToNearestFace(Vector3& p, const Vector3& h);

// Geodesic unit spheres: level 1 (12 vertices, 20 triangles), level 2 (42, 80).
struct GeodesicSphere
{
    int level = 0;
    std::vector<Vector3> vertices;
    std::vector<int> indices; // three per triangle

    static const GeodesicSphere& Get(int level);
    static GeodesicSphere Build(int level);
};

} // namespace TraceVolume

namespace CSG {

// The box edge point (geometry/eBoxEdgePoint.h) of a placed trace box.
Vector3 ComputeVolumePoint(const TraceVolume::eBox& box, const TraceVolume::Placement& placement,
                           const Vector3& worldPoint);

} // namespace CSG
