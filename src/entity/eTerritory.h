// The scene's landscape as entities and views ask about it: the ground
// height and normal under a point, a segment's first hit with the ground,
// the lowest and highest ground, the water level and the terrain type.
//
// Until the terrain module's heightmap exists, the ground is the map's big
// mesh, given to the territory with its world placement: its triangles are
// filed into square cells by their plane extent, and a point's ground is
// the highest triangle over it. Without a mesh there is no heightmap: height
// 0, normal up, no hit, no height range. Every terrain type is 0 (no water
// types), so nothing is under water. One territory lives from the scene's
// creation to its destruction (Create/Release); the services of the views,
// shadows and water reflection read it. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "geometry/eMatrix.h"
#include "core/eVector.h"

#include <cstdint>
#include <vector>

class eBigMesh;

namespace Terrain {

class eTerritory
{
public:
    eTerritory();
    ~eTerritory();

    // The ground mesh and its world placement; null removes it.
    void SetGroundMesh(eBigMesh* mesh, const Matrix34& world);
    bool HasHeightmap() const { return !m_triangles.empty(); }

    float GetHeight(float x, float y) const;
    Vector3 GetNormal(float x, float y) const;
    // The first point of the segment on the ground, nearest to from.
    bool IntersectRay(const Vector3& from, const Vector3& to, Vector3& hit) const;
    bool GetHeightRange(float& low, float& high) const;
    // Raises a point on water to the water surface; terrain type 0 has none.
    bool GetWaterSurface(Vector3& point) const;
    int GetTerrainType(const Vector3& point) const;

    float waterLevel = 0.0f;

private:
    struct eTriangle
    {
        Vector3 a, b, c;
        Vector3 normal; // unit, pointing up
    };

    // The triangle whose plane is highest over (x, y), or null.
    const eTriangle* Under(float x, float y, float& z) const;
    int CellIndex(int cx, int cy) const { return cy * m_columns + cx; }
    int Column(float x) const;
    int Row(float y) const;

    std::vector<eTriangle> m_triangles;
    // The triangles of cell i are m_cellItems[m_cellStart[i] .. m_cellStart[i + 1]).
    struct eCellRange
    {
        const int32_t* first;
        const int32_t* last;
        const int32_t* begin() const { return first; }
        const int32_t* end() const { return last; }
    };
    eCellRange Cell(int index) const
    {
        const int32_t* items = m_cellItems.data();
        return {items + m_cellStart[size_t(index)], items + m_cellStart[size_t(index) + 1]};
    }
    std::vector<int32_t> m_cellStart;
    std::vector<int32_t> m_cellItems;
    Vector2 m_origin;
    float m_cellSize = 64.0f;
    int m_columns = 0, m_rows = 0;
    float m_low = 0.0f, m_high = 0.0f;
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
// terrain_pp in the low byte, terrain_fx in the high byte; water is 3 to 5.
int GetTerrainType(const Vector3& point);

} // namespace Scene
