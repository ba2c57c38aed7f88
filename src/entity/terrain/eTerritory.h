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
        const float h00 = row0[x0].height, h10 = row0[x1].height, h01 = row1[x0].height, h11 = row1[x1].height;
        const float c = float(l.cellSize);
        const float fx = gx / c - float(cx), fy = gy / c - float(cy);
        const float a = h00 + (h01 - h00) * fy;
        const float b = h10 + (h11 - h10) * fy;
        const float ground = a + (b - a) * fx;
        // Water whose ground stands above the level is ground.
        const eHeightmap::Cell& cell = row0[x0];
        if (!Scene::IsWaterPP(cell.PP()) || float(cell.height) > waterLevel)
            return ground;
        return std::max(ground, waterLevel);
    }

    // GetSurfaceHeight at n points, bit for bit. When every point lies a cell
    // inside the grid, the cell indices need no clamping and no range guard:
    // the camera lift's ring of samples around the eye almost always does.
    void GetSurfaceHeights(const float* xs, const float* ys, float* out, size_t n) const
    {
        if (n == 0)
            return;
        if (!m_heightmap->HasLevels() || m_heightmap->GetLevel(0).cells.empty()) {
            std::fill(out, out + n, 0.0f);
            return;
        }
        const eHeightmap::Level& l = m_heightmap->GetLevel(0);
        const float ox = m_heightmap->offsetX, oy = m_heightmap->offsetY;
        const float c = float(l.cellSize);
        // A cell of margin on every side; a NaN fails the comparisons.
        const float highX = float(l.width - 2) * c, highY = float(l.height - 2) * c;
        bool inside = l.width >= 3 && l.height >= 3;
        for (size_t i = 0; i < n; ++i) {
            const float gx = xs[i] + ox, gy = ys[i] + oy;
            inside &= (gx >= c) & (gx <= highX) & (gy >= c) & (gy <= highY);
        }
        if (!inside) {
            for (size_t i = 0; i < n; ++i)
                out[i] = GetSurfaceHeight(xs[i], ys[i]);
            return;
        }
        const size_t w = size_t(l.width);
        const eHeightmap::Cell* cells = l.cells.data();
        for (size_t i = 0; i < n; ++i) {
            const float gx = xs[i] + ox, gy = ys[i] + oy;
            const int cx = eHeightmap::CellIndex(int(gx), l.cellSize);
            const int cy = eHeightmap::CellIndex(int(gy), l.cellSize);
            const eHeightmap::Cell* row0 = cells + size_t(cy) * w + size_t(cx);
            const eHeightmap::Cell* row1 = row0 + w;
            const float h00 = row0[0].height, h10 = row0[1].height, h01 = row1[0].height, h11 = row1[1].height;
            const float fx = gx / c - float(cx), fy = gy / c - float(cy);
            const float a = h00 + (h01 - h00) * fy;
            const float b = h10 + (h11 - h10) * fy;
            const float ground = a + (b - a) * fx;
            const bool dry = !Scene::IsWaterPP(row0[0].PP()) || h00 > waterLevel;
            out[i] = dry ? ground : std::max(ground, waterLevel);
        }
    }

    // Counts the land changes, so grids sampled from the land know when to resample.
    uint32_t LandRevision() const { return m_landRevision; }

    int instance = 0;
    eBoundingBox2 bounds;
    float waterLevel = 0.0f;

private:
    void NoteLandChanged();
    // The ground raised to the water over a water cell (the slow form).
    float SurfaceOver(const eHeightmap::Level& l, float ground, float gx, float gy) const
    {
        const int cx = eHeightmap::CellIndex(eHeightmap::Truncate(gx), l.cellSize);
        const int cy = eHeightmap::CellIndex(eHeightmap::Truncate(gy), l.cellSize);
        const eHeightmap::Cell& cell =
            l.At(eHeightmap::Clamp(cx, 0, l.width - 1), eHeightmap::Clamp(cy, 0, l.height - 1));
        if (!Scene::IsWaterPP(cell.PP()) || float(cell.height) > waterLevel)
            return ground;
        return std::max(ground, waterLevel);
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
