// Trace volumes: the solid shapes of collision and armour volumes (sphere,
// cylinder, box, polyhedron from a ".VOL" file), always in local coordinates.
// Callers place a volume with a Placement (world matrix and its inverse) and
// ask where a line enters and leaves it, which surface point is nearest to a
// point, which points sample its surface and which lie inside it. Every
// volume is also a convex shape of the collision kit through its support
// mapping. Volumes are shared by counted references and immutable after
// construction (and loading), except for the inner points, filled once on
// first use. Main thread (quants) and render task (debug drawing); no locks.
#pragma once

#include "core/eReferenced.h"
#include "geometry/eBox.h"
#include "geometry/eMatrix.h"
#include "platform/collision/eConvexKit.h"

#include <cstdint>
#include <vector>

namespace TraceVolume {

// Outward directions of box and polyhedron faces.
enum Side : int32_t { SideNone = -1, SidePosX = 0, SidePosZ = 1, SidePosY = 2, SideNegY = 3, SideNegX = 4, SideNegZ = 5 };

struct Placement
{
    Matrix34 world;   // local -> world
    Matrix34 inverse; // world -> local

    static Placement FromWorld(const Matrix34& world);
};

struct TraceResult
{
    Vector3 entryNormal;
    Vector3 exitNormal;
    float entry = 0.0f;
    float exit = 0.0f;
    float insideLength = 0.0f;
    int32_t entrySide = 0;
    int32_t exitSide = 0;
};

struct SurfaceResult
{
    Vector3 point;     // world
    Vector3 direction; // world, unit, from the query point toward the surface point
    float depth = 0.0f; // > 0 inside, < 0 outside
};

// Receives debug lines (the line meshes of the visuals implement it).
class eLineSink
{
public:
    virtual ~eLineSink() = default;
    // False when the sink is full and the line was not taken.
    virtual bool AddLine(const Vector3& a, const Vector3& b, uint32_t colour) = 0;
};

// Colours of the six sides in the debug drawing (alpha, red, green, blue).
inline constexpr uint32_t kSideColours[6] = {0xFF0000F0u, 0xFFFF00FFu, 0xFF00FF00u,
                                             0xFF00FFFFu, 0xFFFF0000u, 0xFFFFFF00u};

enum Kind : int { KindSphere = 1, KindCylinder = 2, KindBox = 3, KindPolyhedron = 4 };

class eObject : public eReferenced
{
public:
    static constexpr int kInnerPointCount = 16;

    // 0 no crossing at t >= 0, 1 the start lies inside, 2 entry and exit.
    virtual int TraceLine(const Placement& placement, const Vector3& start, const Vector3& direction,
                          TraceResult& result) const = 0;
    // 1 when the point lies inside.
    virtual int NearestSurface(const Placement& placement, const Vector3& point, SurfaceResult& result) const = 0;
    // Appends surface sample points in world coordinates.
    virtual void GetSurfacePoints(const Matrix34& world, std::vector<Vector3>& points) const = 0;
    virtual void DrawDebug(const Matrix34& world, eLineSink& lines, uint32_t colour) const;
    virtual int GetKind() const = 0;

    // Local points inside the volume, filled on first use.
    const std::vector<Vector3>& GetInnerPoints() const;
    void FillInnerPoints() const;
    bool HasInnerPoints() const { return !m_innerPoints.empty(); }
    // The generator's seed the points were drawn from. A saved game keeps
    // it: the points are drawn in play from the synchronised generator, and
    // a loaded game would draw them anew elsewhere in its sequence.
    uint32_t GetInnerSeed() const { return m_innerSeed; }
    // The points drawn again from that seed, off the synchronised generator.
    void RefillInnerPoints(uint32_t seed) const;
    // Points for a look that must not draw in the synchronised sequence (a
    // sight test): drawn once from a seed of the shape's bounds.
    const std::vector<Vector3>& GetInnerPointsForSight() const;

    float GetVolume() const { return m_volume; }
    const Box3& GetBoundingBox() const { return m_box; }

protected:
    void DrawBase(const Matrix34& world, eLineSink& lines) const;

    mutable std::vector<Vector3> m_innerPoints;
    mutable uint32_t m_innerSeed = 0;
    mutable std::vector<Vector3> m_sightPoints;
    float m_volume = 0.0f;
    Box3 m_box;
};

class eConvex : public eObject, public DT_Convex
{
public:
    // Furthest local point along v.
    virtual Vector3 Support(const Vector3& v) const = 0;
    ConvexKit::KitVector Support(const ConvexKit::KitVector& v) const final;
};

// The debug-drawing switches v_volumeDetails and v_volumeSides.
int GetVolumeDetails();
int GetVolumeSides();
// Links the two console variables into the process-wide list and builds the
// geodesic sphere tables (start-up).
void RegisterConsoleVars();

} // namespace TraceVolume
