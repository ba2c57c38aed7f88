// The ground of a battle as a regular grid of 16-bit heights: every cell also
// carries its two terrain types (terrain_pp, terrain_fx) and a slope class.
//
// Level 0 is the full grid; each coarser level doubles the cell size and
// holds the highest height of the four cells below it, so a segment that
// stays above a coarse cell cannot meet the ground beneath it. The coarser
// levels are built only by a whole-grid rebuild while the scene is started;
// a rectangle rebuild refreshes the levels there are. Cell (x, y) of a level
// is element y x width + x, and its height is the ground at world
// (x x cell size - offset x, y x cell size - offset y); between the cells
// heights blend bilinearly, and outside the grid the edge continues flat.
//
// A heightmap is read from a heightmap block (Read, Load), or composed by
// merging land pieces into it (Grow, FillRect, Merge: the territory's
// landscape); other writers of cells go through EditLevel. Segment walks
// over level 0 keep block maxima of its heights, measured again after any
// of these changes, and give bit for bit the answer of a walk that blends
// the height at every step. Without a level every query answers the neutral value: height
// 0, the up normal, no hit, types (0, 0). Every count, size and code of a
// block is checked against the bytes left and the tables it indexes; a bad
// block is a fatal data error naming the file. Counted; main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eVector.h"
#include "core/tPoint2.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eLineMesh;
struct Matrix34;

namespace IO {
class eStream;
}
namespace Render {
class ePipeline;
}
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Terrain {

// An integer rectangle in world units (x1 and y1 are not a cell count).
struct eAreaRect
{
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class eHeightmap : public eReferenced
{
public:
    // Heights at or below this mean the cell has no ground.
    static constexpr int kNoGround = -1000;
    // The landscape's fixed cell size; the coarse levels' rectangles and the
    // territory's rectangles are carried in these units.
    static constexpr int kLandCell = 10;
    // The largest grid a block or a merge may make, cells a side.
    static constexpr int kMaxSide = 8192;

    struct Cell
    {
        int16_t height = 0;
        // Bits 0-3 terrain_pp, 4-10 terrain_fx, 11-14 slope class, 15 excluded.
        uint16_t word = 0;

        int PP() const { return word & 0xF; }
        int Fx() const { return (word >> 4) & 0x7F; }
        int Slope() const { return (word >> 11) & 0xF; }
        bool Excluded() const { return (word & 0x8000) != 0; }
        void SetTypes(int pp, int fx) { word = uint16_t((word & 0xF800) | (pp & 0xF) | (fx & 0x7F) << 4); }
        void SetSlope(int slope) { word = uint16_t((word & ~0x7800) | (slope & 0xF) << 11); }
    };
    static_assert(sizeof(Cell) == 4, "a cell is four bytes");

    struct Level
    {
        int32_t cellSize = 0;
        float halfCell = 0.0f;
        std::vector<Cell> cells;
        int32_t width = 0;
        int32_t height = 0;

        Cell& At(int x, int y) { return cells[size_t(y) * size_t(width) + size_t(x)]; }
        const Cell& At(int x, int y) const { return cells[size_t(y) * size_t(width) + size_t(x)]; }
    };

    eHeightmap();
    ~eHeightmap() override;

    // Opens the resource for reading and reads its block; a missing file is
    // the repository's fatal "File not found".
    void Load(const std::string& path);
    // Discards every level and reads level 0 from the block at the stream's
    // position; the name names the file in errors.
    void Read(IO::eStream& stream);

    Point2i WorldToCell(const Vector3& point, int level) const;
    // Inline: the terrain's most frequent call.
    float GetHeight(const Vector3& point, int level) const
    {
        if (m_levels.empty() || m_levels[size_t(level)].cells.empty())
            return 0.0f;
        return Blend(m_levels[size_t(level)], point.x + offsetX, point.y + offsetY);
    }
    Vector3 GetNormal(const Vector3& point, int level) const;
    // (terrain_pp, terrain_fx) of a level-0 cell, the indices clamped.
    void GetCellTypes(Point2i cell, int& pp, int& fx) const;
    // The first point of the segment at or below the ground; callers pass
    // the last level's index, which lets the walk pick its starting level.
    bool Intersect(const Vector3& from, const Vector3& to, Vector3* out, int level) const;

    // Refresh a rectangle of level-0 cells after a change; (0, 0) to (0, 0)
    // asks RebuildLevels for the whole grid.
    void RebuildLevels(Point2i first, Point2i last);
    void UpdateSlopes(Point2i first, Point2i last);
    void UpdateAllSlopes();
    // Every level, or every level but level 0.
    void ClearLevels(bool all);

    // ---- composition (the landscape)
    // Level 0 grows by size cells, old cells moving by shift; new cells get
    // ground at height 0. The first growth makes level 0 of 10-unit cells.
    void Grow(Point2i size, Point2i shift, bool rebuild);
    // The level-0 cells under a world rectangle, with a cell of margin and
    // the last column and row left out: x0 <= x < x1, y0 <= y < y1.
    eAreaRect CellsUnder(const eAreaRect& rect) const;
    // Those cells take the cell.
    void FillRect(const eAreaRect& rect, Cell cell);
    // Writes a piece placed at a position and placement matrix into this
    // grid, the higher ground winning, limited to a world rectangle when one
    // is given; grows the grid to hold it. The owner names the piece's
    // entity in errors.
    void Merge(const eHeightmap& piece, const Vector3& position, const Matrix34& placement, const eAreaRect* rect,
               const std::string& owner = std::string());

    // The debug overlay (mode 0 heights, 1 terrain types, 2 slope classes),
    // raised by the origin's z; nothing without levels.
    void DrawDebug(Render::ePipeline* pipeline, const Vector3& origin, int mode);

    bool HasLevels() const { return !m_levels.empty(); }
    int LevelCount() const { return int(m_levels.size()); }
    int LastLevel() const { return int(m_levels.size()) - 1; }
    const Level& GetLevel(int index) const { return m_levels[size_t(index)]; }
    // A level to write to: the segment walk's height bounds are measured
    // again before the next Intersect. Writes kept up through this reference
    // past an Intersect take effect after the next EditLevel or RebuildLevels.
    Level& EditLevel(int index)
    {
        m_walk.stale = true;
        return m_levels[size_t(index)];
    }

    std::string name;
    float offsetX = 0.0f, offsetY = 0.0f;
    float minHeight = 0.0f, maxHeight = 0.0f;
    int32_t extentX = 0, extentY = 0;

    // A float coordinate to an int toward zero, held inside a range every
    // grid index fits, NaN to 0: the queries take any point.
    static int Truncate(float v)
    {
        constexpr float kLimit = 1073741824.0f;
        if (v > -kLimit && v < kLimit) [[likely]]
            return int(v);
        return v != v ? 0 : (v < 0.0f ? -int(kLimit) : int(kLimit));
    }
    static int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }
    // The level's bilinear height at grid-local coordinates; the level has cells.
    static float Blend(const Level& l, float gx, float gy)
    {
        const float c = float(l.cellSize);
        const int cx = CellIndex(Truncate(gx), l.cellSize), cy = CellIndex(Truncate(gy), l.cellSize);
        const int x0 = Clamp(cx, 0, l.width - 1), x1 = Clamp(cx + 1, 0, l.width - 1);
        const int y0 = Clamp(cy, 0, l.height - 1), y1 = Clamp(cy + 1, 0, l.height - 1);
        const Cell* cells = l.cells.data();
        const size_t w = size_t(l.width);
        const float h00 = cells[size_t(y0) * w + size_t(x0)].height, h10 = cells[size_t(y0) * w + size_t(x1)].height;
        const float h01 = cells[size_t(y1) * w + size_t(x0)].height, h11 = cells[size_t(y1) * w + size_t(x1)].height;
        const float fx = gx / c - float(cx), fy = gy / c - float(cy);
        // Beyond the grid the clamped samples agree and the fraction, infinite
        // at an infinite coordinate, adds nothing (0 x inf would be NaN).
        const float dy0 = h01 - h00, dy1 = h11 - h10;
        const float a = dy0 == 0.0f ? h00 : h00 + dy0 * fy;
        const float b = dy1 == 0.0f ? h10 : h10 + dy1 * fy;
        const float dx = b - a;
        return dx == 0.0f ? a : a + dx * fx;
    }
    // Integer division toward zero; the landscape's 10-unit cells divide by a constant.
    static int CellIndex(int v, int cellSize) { return cellSize == kLandCell ? v / kLandCell : v / cellSize; }

private:
    struct eDebugOverlay;

    // Level 0's highest heights for the segment walk: one per block of
    // kWalkTile x kWalkTile cells (with the row and column after it, which a
    // blend in the block reads), and over the whole grid. A sample above its
    // block's height cannot be under the ground, so the walk skips the blend
    // there. Measured again on the first walk after any change of level 0.
    static constexpr int kWalkTile = 8;
    static constexpr float kWalkMargin = 0.0625f;
    struct eWalkBounds
    {
        std::vector<float> tops;
        float top = 0.0f;
        int tilesX = 0, tilesY = 0, width = 0, height = 0;
        bool stale = true;
    };

    void RefreshWalkBounds() const;
    // The walk over level 0 from `from` in n + 1 steps of s, as Intersect
    // takes it: the first sample under the ground and its meeting point.
    bool WalkGround(const Vector3& from, const Vector3& s, int n, Vector3* out) const;

    // The highest coarse height around the cells between two points: above
    // the level-0 ground under the segment between them.
    float CoarseBound(const Level& l, const Vector3& a, const Vector3& b) const;
    // The meeting point between a sample above the ground and the next one
    // below it, from the blend's first guess t along them.
    Vector3 MeetingPoint(const Vector3& q, const Vector3& p, float t) const;
    // Refreshes the range of cells of level k + 1 from level k.
    void RefreshLevel(size_t k, int x0, int y0, int x1, int y1);
    // Level 0 resized to (width, height), old cells moved by the shift, new cells the fill.
    void Resize(int width, int height, Point2i shift, Cell fill);
    void NoteHeight(int height);
    // A grid side or a growth past kMaxSide: fatal, naming what grew.
    void CheckGrowth(int64_t width, int64_t height, const std::string& owner) const;

    std::vector<Level> m_levels;
    mutable eWalkBounds m_walk;
    std::unique_ptr<eDebugOverlay> m_debug;
};

// The overlay's switches: v_hmapLod (the level drawn), v_hmapLevel (the
// slope class from which mode 2 draws blue), v_hmapEx (cells as their edges).
extern Core::eConsoleVarOf<int> v_hmapLod;
extern Core::eConsoleVarOf<int> v_hmapLevel;
extern Core::eConsoleVarOf<int> v_hmapEx;

} // namespace Terrain
