// The arithmetic of path planning: what a straight move costs an agent, when
// a point is blocked, and the path record every planner fills.
//
// A move of length L costs L x (1 + terrain cost + height cost) of the
// agent's profile, summed sample by sample, plus the flat cost of every
// obstacle area the agent's swept circle overlaps. 100000 (kImpassable) is
// blocked; functions answer exactly that for blocked. Obstacle areas are the
// obstacle storage's areas of type 64, queried with type 128 and filter 64;
// each carries its owner entity and obstacle kind byte. A point that is not
// finite is blocked. The probe's jitter and the point searches draw from
// the current game generator. Main thread, inside quants.
#pragma once

#include "ai/paths/ePP_Types.h"
#include "core/eReferenced.h"
#include "core/eVector.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/spatial/eSpatialArea.h"

#include <vector>

class eGameEntity;
class eSpatialStorage;

namespace Terrain {
class eTerritory;
}
namespace SpatialPyramid {
class eNearAreas;
}
namespace Trajectory {
class Basic;
} // namespace Trajectory
namespace Locomotion {
class PathCursor;
} // namespace Locomotion

namespace Pather {

struct ePath
{
    // Goal first, start last; z is the cost from the start.
    std::vector<Vector3> points;
    float cost = 0.0f;
    eAgent agent;
    bool done = false;

    void Clear();
    void AddPoint(const Vector3& point) { points.push_back(point); }
    bool IsShortcutGood(const Vector3& a, const Vector3& b) const;
    void Smooth();
    void Optimize();

    // Joins a done continuation planned from this path's first point: its
    // points but its last go in front, their costs raised by this path's.
    void Chain(const ePath& continuation);
    // Consecutive points at the same x and y become one.
    void DropDuplicates();
    // The sum of the segments of a done path, else 0.
    float Length() const;
    // The point at a distance from the path's start (its last point); false
    // at or beyond the whole length.
    bool PointFromEnd(float distance, Vector2& out) const;
};

struct eBlocker
{
    enum : int { None = 0, Obstacle = 1, Terrain = 2 };
    int kind = None;
    eGameEntity* entity = nullptr;
};

// The storage path planning queries (the scene's obstacle storage); null
// without a scene.
eSpatialStorage* ObstacleStorage();

// Terrain cost along a polyline fed point by point.
class eCostIntegrator
{
public:
    eCostIntegrator(const eAgent& agent, const Vector2& first);
    virtual ~eCostIntegrator() = default;
    eCostIntegrator(const eCostIntegrator&) = delete;
    eCostIntegrator& operator=(const eCostIntegrator&) = delete;

    float Step(const Vector2& point);

protected:
    // The factor at a point: the cells' when there is ground, else the one
    // of classes (0, 0), worked out once.
    float FactorAt(const Vector2& point) const;

    eAgent m_agent;
    Vector2 m_previous;
    eRefPtr<Terrain::eTerritory> m_territory;
    bool m_hasGround = false;
    float m_flatFactor = 0.0f;
};

// Terrain plus the obstacle areas the agent's circle sweeps over.
class eAreaCostIntegrator : public eCostIntegrator
{
public:
    eAreaCostIntegrator(const eAgent& agent, const Vector2& first, eBlocker* report = nullptr);
    ~eAreaCostIntegrator() override = default;

    float Step(const Vector2& point);

private:
    eBlocker* m_report;
    std::vector<eSpatialArea*> m_found;
    eBoundingCapsule2 m_capsule;
    eSpatialArea m_query;
};

// The terrain step rule at a point: the factor (1 + terrain + height cost),
// or kImpassable.
float TerrainFactor(const eAgent& agent, const Terrain::eTerritory* territory, const Vector2& point);

class eLineProbe
{
public:
    eLineProbe(const eAgent& agent, const Vector2& start, const Vector2& end);

    float Cost(eBlocker* report = nullptr);
    float Length() const { return Vector2::Distance(m_start, m_end); }
    void MakePath(float cost, ePath& path) const;
    void FreeFraction(const eGameEntity* entity);

    const Vector2& Start() const { return m_start; }
    const Vector2& End() const { return m_end; }
    bool IsClamped() const { return m_clamped; }

private:
    bool m_clamped = false;
    bool m_finite = true;
    eAgent m_agent;
    Vector2 m_start;
    Vector2 m_end;
};

bool IsBlocked(const eAgent& agent, const Vector2& point);
// The same for the agent with a circle of that radius in place of its
// profile's (the profile must be there). With near areas of the obstacle
// storage gathered round the point, the obstacles are read from them.
bool IsBlockedWithin(const eAgent& agent, const Vector2& point, float radius,
                     const SpatialPyramid::eNearAreas* near = nullptr);
bool IsSegmentBlocked(const eAgent& agent, const Vector2& start, const Vector2& end);
bool IsSectorBlocked(const eAgent& agent, const Vector2& centre, const Vector2& direction, float radius, int tries);
bool FindFreePoint(const eAgent& agent, int exponent, int tries, Vector2& out);
void MakeDirectPath(const eAgent& agent, const Vector2& target, ePath& path);
float ReachableCost(const eAgent& agent, const Vector2& start, const Vector2& end, Vector2& out);
// Any obstacle area meets the area; the excluded registration is skipped.
bool IsAreaOccupied(const eBoundingArea& area, const eSpatialArea* excluded);

float ObstacleCost(const eAgent& agent, const eSpatialArea& found);
float ObstacleListCost(const eAgent& agent, const std::vector<eSpatialArea*>& found, eBlocker* report = nullptr);

// Vehicle trajectories: a piece from parameter a to b in random steps of 8
// to 24 units (the sum may pass 100000); the pieces one after the other
// (count: the blocking piece's index, or all); the way ahead of a cursor
// over a distance in steps of 5 to 15 units (covered: what it advanced).
float TrajectoryElementCost(const eAgent& agent, const Trajectory::Basic& element, float from, float to,
                            eBlocker* report = nullptr);
float TrajectoryCost(const eAgent& agent, const std::vector<const Trajectory::Basic*>& pieces, int& count);
float TrajectoryCostAhead(const eAgent& agent, Locomotion::PathCursor& cursor, float distance, float& covered,
                          eBlocker* report = nullptr);

// The obstacle areas meeting the shape, in the storage's order (read from
// the near areas when given and the shape lies within them).
void QueryObstacles(const eBoundingArea& shape, std::vector<eSpatialArea*>& out,
                    const SpatialPyramid::eNearAreas* near = nullptr);
// The type filter of the obstacle queries.
uint32_t ObstacleQueryFilter();

// The hook-ups for the modules below (squad spots, boarding exits, actor
// definitions).
void InstallPatherServices();
void RemovePatherServices();
// The start-up table's entry: keywords, console variables, hook-ups; the
// release also empties the tables and the reservations.
void RegisterPatherModule();
void ReleasePatherModule();

} // namespace Pather
