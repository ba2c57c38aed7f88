// The visibility heightmap: one coarse grid over the map, a cell every 7
// world units, holding the highest height that blocks sight there (one of
// 256 levels between the terrain's lowest point and 12 metres above its
// highest) and a 2-bit kind. It is sampled from the terrain when a scene has
// loaded; every stationary entity with sight-blocking volumes stamps a patch
// of its volumes' tops into it. A patch is lifted when its entity moves,
// goes inactive or is rebuilt, and the grid is restored cell by cell from
// saved values inside 10 x 10 blocks, so overlapping patches stay right:
// the grid always equals the terrain with the placed patches applied in
// placing order. The weather lands its drops on it. Main thread only.
#pragma once

#include "core/eReferenced.h"

#include <cstdint>
#include <vector>

class eEntity;
class eGameEntity;
class eLineMesh;
namespace Render {
class ePipeline;
}
struct Vector3;
namespace Entity {
struct eVisibilityPatch;
}
namespace Terrain {
class eTerritory;
}

struct eGridNode
{
    int32_t cx = 0, cy = 0;
    bool operator==(const eGridNode&) const = default;
};

class eVisibilityHeightmap
{
public:
    static constexpr float kCell = 7.0f;
    static constexpr int32_t kBlock = 10;
    // The overlay draws at most this many lines a frame.
    static constexpr int32_t kMaxDebugLines = 40000;

    static eVisibilityHeightmap& Instance();

    // Samples the current territory (none: an empty grid).
    void Build();
    void Build(const Terrain::eTerritory* territory);
    void Clear();
    // Takes the terrain under the rectangle again (a land patch changed it).
    void ResampleArea(const eEntity& entity, float x0, float y0, float x1, float y1);
    void AddPatch(Entity::eVisibilityPatch& patch);
    void RemovePatch(Entity::eVisibilityPatch& patch);
    eGridNode NearestNode(const Vector3& point) const;
    // The overlay (v_hmapMode 1): each drawn cell's top joined to its
    // neighbours', coloured by its height above the ground, denser near the
    // camera; blocks outside the view are skipped.
    void DrawDebug(Render::ePipeline* pipeline);

    bool IsEmpty() const { return m_width == 0 || m_height == 0; }
    bool Contains(int32_t cx, int32_t cy) const
    {
        return cx >= 0 && cy >= 0 && cx < m_width && cy < m_height;
    }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    uint8_t Level(int32_t cx, int32_t cy) const { return m_heights[size_t(cy) * size_t(m_width) + size_t(cx)]; }
    // The levels row by row (Width() a row), for walks that read many.
    const uint8_t* Levels() const { return m_heights.data(); }
    int32_t Kind(int32_t cx, int32_t cy) const
    {
        const uint32_t word = m_kinds[size_t(cy) * size_t(m_wordsPerRow) + size_t(cx) / 16];
        return int32_t((word >> ((cx % 16) * 2)) & 3u);
    }
    // The level of the raw terrain sample under the cell (at the terrain's
    // own spacing, clamped to its grid), unclamped as a float.
    float GroundLevel(int32_t cx, int32_t cy) const;
    float GroundHeight(int32_t cx, int32_t cy) const;
    // A world height as a level, truncated and held to 0..255.
    uint8_t ToLevel(float z) const;
    float LevelHeight(float level) const { return m_base + level / m_scale; }
    // The world height of the cell the point lies in (clamped to the grid); 0 when empty.
    float HeightAt(float x, float y) const;

    float Base() const { return m_base; }
    float Top() const { return m_top; }
    float Scale() const { return m_scale; }
    float OriginX() const { return m_originX; }
    float OriginY() const { return m_originY; }
    // Placed patches of a block, in placing order.
    const std::vector<Entity::eVisibilityPatch*>& BlockPatches(int32_t bx, int32_t by) const
    {
        return m_blocks[size_t(by) * size_t(m_blocksPerRow) + size_t(bx)];
    }

private:
    void SetCell(int32_t cx, int32_t cy, uint8_t level, int32_t kind);
    // Writes or restores a patch's cells inside one block.
    void WriteCells(Entity::eVisibilityPatch& patch, int32_t bx, int32_t by);
    void RestoreCells(Entity::eVisibilityPatch& patch, int32_t bx, int32_t by);
    // The same for every block of a rectangle of blocks at once.
    void WriteCellsIn(Entity::eVisibilityPatch& patch, int32_t bx0, int32_t by0, int32_t bx1, int32_t by1);
    void RestoreCellsIn(Entity::eVisibilityPatch& patch, int32_t bx0, int32_t by0, int32_t bx1, int32_t by1);
    // Block by block, as the grid keeps its lists.
    void RemovePatchByBlock(Entity::eVisibilityPatch& patch);
    std::vector<Entity::eVisibilityPatch*>& Block(int32_t bx, int32_t by)
    {
        return m_blocks[size_t(by) * size_t(m_blocksPerRow) + size_t(bx)];
    }
    int32_t SampleColumn(int32_t cx) const;
    int32_t SampleRow(int32_t cy) const;

    std::vector<uint32_t> m_kinds;
    std::vector<uint8_t> m_heights;
    int32_t m_width = 0, m_height = 0, m_wordsPerRow = 0;
    std::vector<std::vector<Entity::eVisibilityPatch*>> m_blocks;
    int32_t m_blocksPerRow = 0, m_blockRows = 0;
    float m_base = 0.0f, m_top = 1.0f, m_scale = 256.0f;
    float m_originX = 0.0f, m_originY = 0.0f, m_originZ = 0.0f;
    // The terrain's sample spacing and grid, read again per sample.
    int32_t m_spacing = 10;
    eRefPtr<eLineMesh> m_debugLines;
    uint32_t m_writes = 0;
};

// The patch operations, called through the game entity.
namespace VisibilityPatch {
void Update(eGameEntity& entity, Entity::eVisibilityPatch& patch, bool force);
void Build(eGameEntity& entity, Entity::eVisibilityPatch& patch);
void Place(Entity::eVisibilityPatch& patch);
void Lift(Entity::eVisibilityPatch& patch);
void Clear(Entity::eVisibilityPatch& patch);
// Out of the grid for one sight test, and back.
void Raise(Entity::eVisibilityPatch& patch);
void Lower(Entity::eVisibilityPatch& patch);
} // namespace VisibilityPatch

namespace Visibility {

// Builds the grid for the loaded scene and places every entity's patch.
void BuildSceneHeightmap(const std::vector<eGameEntity*>& entities);
// Gives the weather its ground, the entities their patches and the land
// its resampling.
void InstallHeightmap();
void RemoveHeightmap();

} // namespace Visibility
