// The landscape of one scene: the heightmap composed from land pieces, the
// water level, the landscape's 2D bounds and the land extenders in force.
//
// Pieces arrive as their land extenders are applied (AddLandExtender): each
// writes into the heightmap on the fixed 10-unit grid, the higher ground
// winning. A piece that goes (RemoveLandExtender) leaves its area wiped to
// no ground, and every remaining piece over that area writes again, in the
// order they came. Without a piece there is no heightmap: height 0, normal
// up, no hit, no height range, types (0, 0). One territory lives from the
// scene's creation to its destruction (Create/Release); the services of the
// views, shadows and water reflection read it. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eVector.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "geometry/eBoundingAreas.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Entity {
class eLandExtender;
}
namespace Render {
class ePipeline;
}

namespace Terrain {

class eTerritory : public eReferenced
{
public:
    eTerritory();
    ~eTerritory() override;

    // Appends and applies the extender (no duplicate check); when it changed
    // the landscape, the water cells of its area take the water types for
    // their depth. Then the bounds follow.
    void AddLandExtender(Entity::eLandExtender* extender);
    // One not listed changes nothing.
    void RemoveLandExtender(Entity::eLandExtender* extender);
    // Leaves the list without touching the ground (an extender going away
    // while its change is in force, as the scene is torn down).
    void ForgetLandExtender(const Entity::eLandExtender* extender);
    // Wipes the rectangle and applies again every listed extender over it.
    void OnLandChanged(const eAreaRect& rect);
    void UpdateBounds();
    // Over water (terrain_pp 3 to 5), the point rises to the water surface
    // (or the ground above it) and the answer is true.
    bool GetWaterSurface(Vector3& point) const;
    void DrawDebug(Render::ePipeline* pipeline, int mode);

    eHeightmap& GetHeightmap() { return *m_heightmap; }
    const eHeightmap& GetHeightmap() const { return *m_heightmap; }
    bool HasHeightmap() const { return m_heightmap->HasLevels(); }
    const std::vector<Entity::eLandExtender*>& GetLandExtenders() const { return m_extenders; }

    // The queries every caller asks, on level 0.
    float GetHeight(float x, float y) const;
    Vector3 GetNormal(float x, float y) const;
    // The first point of the segment on the ground.
    bool IntersectRay(const Vector3& from, const Vector3& to, Vector3& hit) const;
    bool GetHeightRange(float& low, float& high) const;
    // The ground, raised to the water surface where the point lies on water:
    // what GetHeight and GetWaterSurface answer together, from one cell look-up
    // (the camera asks it at every lift sample of every frame).
    float GetSurfaceHeight(float x, float y) const
    {
        if (!m_heightmap->HasLevels())
            return 0.0f;
        const eHeightmap::Level& l = m_heightmap->GetLevel(0);
        if (l.cells.empty())
            return 0.0f;
        const float gx = x + m_heightmap->offsetX, gy = y + m_heightmap->offsetY;
        if (!std::isfinite(gx) || !std::isfinite(gy)) [[unlikely]]
            return SurfaceOver(l, eHeightmap::Blend(l, gx, gy), gx, gy);
        // The blend's tests of a zero difference keep an infinite fraction
        // out; at a finite point that difference times the fraction adds
        // nothing, so the plain sums give its answer bit for bit.
        const int cx = eHeightmap::CellIndex(eHeightmap::Truncate(gx), l.cellSize);
        const int cy = eHeightmap::CellIndex(eHeightmap::Truncate(gy), l.cellSize);
        const int x0 = eHeightmap::Clamp(cx, 0, l.width - 1), x1 = eHeightmap::Clamp(cx + 1, 0, l.width - 1);
        const int y0 = eHeightmap::Clamp(cy, 0, l.height - 1), y1 = eHeightmap::Clamp(cy + 1, 0, l.height - 1);
        const eHeightmap::Cell* row0 = l.cells.data() + size_t(y0) * size_t(l.width);
        const eHeightmap::Cell* row1 = l.cells.data() + size_t(y1) * size_t(l.width);
        const float c = float(l.cellSize);
        const float ground = CornerBlend(row0[x0].height, row0[x1].height, row1[x0].height, row1[x1].height,
                                         gx / c - float(cx), gy / c - float(cy));
        return RaisedToWater(ground, row0[x0]);
    }

    // GetSurfaceHeight at n points, bit for bit.
    void GetSurfaceHeights(const float* xs, const float* ys, float* out, size_t n) const;

    // Counts the land changes, so grids sampled from the land know when to resample.
    uint32_t LandRevision() const { return m_landRevision; }

    int instance = 0;
    eBoundingBox2 bounds;
    float waterLevel = 0.0f;

private:
    void NoteLandChanged();
    // The heights of a cell's four corners blended at the fractions within it.
    static float CornerBlend(float h00, float h10, float h01, float h11, float fx, float fy)
    {
        const float a = h00 + (h01 - h00) * fy;
        const float b = h10 + (h11 - h10) * fy;
        return a + (b - a) * fx;
    }
    // Water whose ground stands above the level is ground.
    float RaisedToWater(float ground, const eHeightmap::Cell& cell) const
    {
        if (!Scene::IsWaterPP(cell.PP()) || float(cell.height) > waterLevel)
            return ground;
        return std::max(ground, waterLevel);
    }
    // The ground raised to the water over a water cell (the slow form).
    float SurfaceOver(const eHeightmap::Level& l, float ground, float gx, float gy) const
    {
        const int cx = eHeightmap::CellIndex(eHeightmap::Truncate(gx), l.cellSize);
        const int cy = eHeightmap::CellIndex(eHeightmap::Truncate(gy), l.cellSize);
        const int x = eHeightmap::Clamp(cx, 0, l.width - 1), y = eHeightmap::Clamp(cy, 0, l.height - 1);
        return RaisedToWater(ground, l.At(x, y));
    }

    eRefPtr<eHeightmap> m_heightmap;
    std::vector<Entity::eLandExtender*> m_extenders;
    uint32_t m_landRevision = 0;
};

// The scene's territory; null while no scene has made one.
eTerritory* GetTerritory();
void CreateTerritory();
void ReleaseTerritory();
// The view, shadow and water-reflection services answered by the territory.
void InstallTerritoryServices();

} // namespace Terrain

namespace Scene {

// The territory's ground, 0 and up without a heightmap.
float GetTerrainHeight(const Vector3& point);
Vector3 GetTerrainNormal(const Vector3& point);
// The point on the ground (level 0) plus the offset.
Vector3 GroundPoint(const Vector2& point, float offset);

} // namespace Scene
