/*
 * Keeps a height byte and a two-bit kind for each 7-unit cell of the territory, and lets entities
 * write their own cells over the ground and take them off again. The VisibilityPatch functions
 * turn an entity's volumes into a cell list, which Place and Lift hand to AddPatch and
 * RemovePatch. A written cell remembers the value it covered, so patches must be undone in the
 * reverse of their writing order, which the per-block lists keep. The grid has to be built before
 * patches are made. InstallHeightmap routes the entity, land and weather calls here through
 * service pointers.
 */
#include "units/sensing/eVisibilityHeightmap.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eVolume.h"
#include "entity/environment/eEnvironmentWeather.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/trace/eTraceVolume.h"
#include "render/eCamera.h"
#include "render/eLineMesh.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/sensing/eSightField.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSource = "eVisibilityHeightmap";
// 12 metres of room above the highest terrain.
constexpr float kHeadroom = 20.0f * 12.0f;
constexpr float kInverseCell = 0.14285715f;
// Patch rays start this far below everything.
constexpr float kRayStart = -1000.0f;

// Saturates instead of converting a float outside the int range, which is undefined. NaN fails
// both comparisons and gives INT32_MIN, so callers that clamp the result put it in cell 0.
int32_t TruncCell(float offset)
{
    const float cell = offset * kInverseCell;
    if (!(cell > -2.0e9f && cell < 2.0e9f))
        return cell > 0.0f ? INT32_MAX : INT32_MIN;
    return int32_t(cell);
}

// The blocks of the patch's rectangle that lie in the grid (none when it lies
// wholly off it): a patch read from a saved game may list cells off the grid.
void BlockSpan(const Entity::eVisibilityPatch& patch, int32_t perRow, int32_t rows, int32_t& bx0, int32_t& by0,
               int32_t& bx1, int32_t& by1)
{
    constexpr int32_t block = eVisibilityHeightmap::kBlock;
    bx0 = std::max(patch.x0, 0) / block;
    by0 = std::max(patch.y0, 0) / block;
    // A rectangle wholly past the far edge ends up with a first block greater than the last, so
    // loops over the span do not run.
    bx1 = std::min(patch.x1 / block, perRow - 1);
    by1 = std::min(patch.y1 / block, rows - 1);
}

const Terrain::eHeightmap::Level* TerrainLevel()
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!territory || !territory->HasHeightmap())
        return nullptr;
    const Terrain::eHeightmap::Level& level = territory->GetHeightmap().GetLevel(0);
    return level.cells.empty() ? nullptr : &level;
}

bool WeatherGround(float x, float y, float& height)
{
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    // On false the height is left as the caller passed it.
    if (map.IsEmpty() || !territory)
        return false;
    // Levels are truncated and sampled at the nodes: between them the
    // ground may stand higher, and a drop never falls through it.
    height = std::max(map.HeightAt(x, y), territory->GetHeight(x, y));
    return true;
}

void UpdatePatchOfEntity(eGameEntity& entity, Entity::eVisibilityPatch& patch, bool force)
{
    VisibilityPatch::Update(entity, patch, force);
}

void RemovePatchOfEntity(Entity::eVisibilityPatch& patch)
{
    VisibilityPatch::Lift(patch);
}

// No patch is written while there is no grid (before the scene has loaded
// it): the scene places them all once it is built.
bool PatchesHeld()
{
    return eVisibilityHeightmap::Instance().IsEmpty();
}

void ResampleForLand(eEntity& entity, const Box2& box)
{
    eVisibilityHeightmap::Instance().ResampleArea(entity, box.min.x, box.min.y, box.max.x, box.max.y);
}

} // namespace

eVisibilityHeightmap& eVisibilityHeightmap::Instance()
{
    static eVisibilityHeightmap map;
    return map;
}

void eVisibilityHeightmap::Build()
{
    Build(Terrain::GetTerritory());
}

// Drops the block lists without restoring any cell, since the heights are sampled afresh; patches
// have to be placed again afterwards, as BuildSceneHeightmap does.
void eVisibilityHeightmap::Build(const Terrain::eTerritory* territory)
{
    m_heights.clear();
    m_kinds.clear();
    m_blocks.clear();
    m_width = m_height = m_wordsPerRow = 0;
    m_blocksPerRow = m_blockRows = 0;
    m_originX = m_originY = m_originZ = 0.0f;
    // Without terrain the grid stays empty, but base, top and scale keep values that ToLevel can
    // compute with: a range of 1 gives a scale of 256.
    if (!territory || !territory->HasHeightmap() || territory->GetHeightmap().GetLevel(0).cells.empty()) {
        m_base = 0.0f;
        m_top = 1.0f;
        m_scale = 256.0f;
        return;
    }
    const Terrain::eHeightmap& terrain = territory->GetHeightmap();
    const Terrain::eHeightmap::Level& level = terrain.GetLevel(0);
    // At least 1, because SampleColumn and SampleRow divide by it.
    m_spacing = std::max(1, level.cellSize);
    m_originX = -terrain.offsetX;
    m_originY = -terrain.offsetY;
    float low = 0.0f, high = 0.0f;
    territory->GetHeightRange(low, high);
    m_base = low;
    m_top = high + kHeadroom;
    // The headroom keeps the range above zero even on flat ground. Terrain from 0 to 272 has its
    // top at 512 and a scale of 0.5, so one level is 2 units and a height of 101 is stored as
    // level 50.
    m_scale = 256.0f / (m_top - m_base);
    // Rounded down to whole cells: 100 vertices 10 units apart give 142 cells. Points in the strip
    // left over at the far edge are clamped to the last cell by HeightAt.
    m_width = int32_t(float(level.width) * float(m_spacing) / kCell);
    m_height = int32_t(float(level.height) * float(m_spacing) / kCell);
    // Sixteen kinds of two bits fit a word and a row starts on a new word, so 17 cells take two
    // words.
    m_wordsPerRow = (2 * m_width + 31) / 32;
    m_heights.assign(size_t(m_width) * size_t(m_height), 0);
    m_kinds.assign(size_t(m_wordsPerRow) * size_t(m_height), 0);
    for (int32_t cy = 0; cy < m_height; ++cy)
        for (int32_t cx = 0; cx < m_width; ++cx)
            m_heights[size_t(cy) * size_t(m_width) + size_t(cx)] = ToLevel(
                territory->GetHeight(m_originX + kCell * float(cx), m_originY + kCell * float(cy)));
    m_blocksPerRow = (m_width + kBlock - 1) / kBlock;
    m_blockRows = (m_height + kBlock - 1) / kBlock;
    m_blocks.resize(size_t(m_blocksPerRow) * size_t(m_blockRows));
}

void eVisibilityHeightmap::Clear()
{
    m_debugLines.Reset();
    // Assigning new vectors gives the memory back, which clear() would not; the map itself is a
    // static that lives until the program ends.
    m_heights = std::vector<uint8_t>();
    m_kinds = std::vector<uint32_t>();
    m_blocks = std::vector<std::vector<Entity::eVisibilityPatch*>>();
    m_width = m_height = m_wordsPerRow = 0;
    m_blocksPerRow = m_blockRows = 0;
}

// Heights at or below the base, and NaN, become level 0; heights too high for a byte become 255.
// In between the fraction is cut off, so a stored level may lie up to one step under the real
// height.
uint8_t eVisibilityHeightmap::ToLevel(float z) const
{
    const float level = (z - m_base) * m_scale;
    if (!(level > 0.0f))
        return 0;
    if (level >= 255.0f)
        return 255;
    return uint8_t(level);
}

int32_t eVisibilityHeightmap::SampleColumn(int32_t cx) const
{
    const Terrain::eHeightmap::Level* level = TerrainLevel();
    const int32_t last = level ? level->width - 1 : 0;
    // The vertex at or before the node, multiplied in 64 bits so that a large index cannot
    // overflow. With vertices 20 units apart, column 10 is at 70 units and takes vertex 3. Nodes
    // past the last vertex use the last one.
    return std::clamp(int32_t(int64_t(cx) * 7 / m_spacing), 0, std::max(0, last));
}

int32_t eVisibilityHeightmap::SampleRow(int32_t cy) const
{
    const Terrain::eHeightmap::Level* level = TerrainLevel();
    const int32_t last = level ? level->height - 1 : 0;
    return std::clamp(int32_t(int64_t(cy) * 7 / m_spacing), 0, std::max(0, last));
}

// Reads one vertex without interpolating. Without terrain it returns the base, which makes
// GroundLevel 0.
float eVisibilityHeightmap::GroundHeight(int32_t cx, int32_t cy) const
{
    const Terrain::eHeightmap::Level* level = TerrainLevel();
    if (!level)
        return m_base;
    return float(level->At(SampleColumn(cx), SampleRow(cy)).height);
}

// Neither cut to a whole level nor limited to 0..255, unlike ToLevel.
float eVisibilityHeightmap::GroundLevel(int32_t cx, int32_t cy) const
{
    return (GroundHeight(cx, cy) - m_base) * m_scale;
}

float eVisibilityHeightmap::HeightAt(float x, float y) const
{
    if (IsEmpty())
        return 0.0f;
    const int32_t cx = std::clamp(TruncCell(x - m_originX), 0, m_width - 1);
    const int32_t cy = std::clamp(TruncCell(y - m_originY), 0, m_height - 1);
    return LevelHeight(float(Level(cx, cy)));
}

eGridNode eVisibilityHeightmap::NearestNode(const Vector3& point) const
{
    eGridNode node;
    node.cx = TruncCell(point.x - m_originX);
    // The remainder decides whether the next node is nearer: with the origin at 0, x 11 truncates
    // to node 1, lies 4 units past it and moves on to node 2, while x 10 stays at node 1. The
    // INT32_MAX test keeps a saturated index from overflowing. The result may lie off the grid, so
    // callers test it with Contains.
    if (point.x - (kCell * float(node.cx) + m_originX) > 3.5f && node.cx < INT32_MAX)
        node.cx += 1;
    node.cy = TruncCell(point.y - m_originY);
    if (point.y - (kCell * float(node.cy) + m_originY) > 3.5f && node.cy < INT32_MAX)
        node.cy += 1;
    return node;
}

// Does no range check, so the cell must lie in the grid. The kind of column 18 is in the row's
// word 1 at bit 4; the mask clears the old two bits and leaves the other fifteen kinds of the word
// alone.
void eVisibilityHeightmap::SetCell(int32_t cx, int32_t cy, uint8_t level, int32_t kind)
{
    m_heights[size_t(cy) * size_t(m_width) + size_t(cx)] = level;
    uint32_t& word = m_kinds[size_t(cy) * size_t(m_wordsPerRow) + size_t(cx) / 16];
    const int shift = (cx % 16) * 2;
    word = (word & ~(3u << shift)) | (uint32_t(kind & 3) << shift);
}

void eVisibilityHeightmap::WriteCells(Entity::eVisibilityPatch& patch, int32_t bx, int32_t by)
{
    for (Entity::eVisibilityPatch::eCell& cell : patch.cells) {
        // Integer division sends small negative indexes to block 0, so the block test alone would
        // let cells off the grid through.
        if (cell.cx / kBlock != bx || cell.cy / kBlock != by || !Contains(cell.cx, cell.cy))
            continue;
        // What is saved is the value at the moment of writing, which may come from an earlier
        // patch. It is therefore right only as long as patches written later are undone first.
        cell.savedLevel = Level(cell.cx, cell.cy);
        cell.savedKind = Kind(cell.cx, cell.cy);
        // A patch can raise a cell but not lower it, and kind 1 stays once it is there. Over
        // ground at level 40, a patch of 90 saves 40 and writes 90; a second one of 60 then saves
        // 90 and leaves 90 standing.
        SetCell(cell.cx, cell.cy, std::max(cell.savedLevel, cell.level), cell.savedKind == 1 ? 1 : cell.kind);
    }
}

void eVisibilityHeightmap::RestoreCells(Entity::eVisibilityPatch& patch, int32_t bx, int32_t by)
{
    // Backwards, so a cell the patch lists twice gets its first saved value.
    for (auto cell = patch.cells.rbegin(); cell != patch.cells.rend(); ++cell)
        if (cell->cx / kBlock == bx && cell->cy / kBlock == by && Contains(cell->cx, cell->cy))
            SetCell(cell->cx, cell->cy, cell->savedLevel, cell->savedKind);
}

// Does the work of WriteCells for a whole rectangle of blocks in one pass over the patch's cells.
// Cells outside the rectangle keep both their grid value and their saved value.
void eVisibilityHeightmap::WriteCellsIn(Entity::eVisibilityPatch& patch, int32_t bx0, int32_t by0, int32_t bx1,
                                        int32_t by1)
{
    for (Entity::eVisibilityPatch::eCell& cell : patch.cells) {
        const int32_t bx = cell.cx / kBlock, by = cell.cy / kBlock;
        if (bx < bx0 || bx > bx1 || by < by0 || by > by1 || !Contains(cell.cx, cell.cy))
            continue;
        cell.savedLevel = Level(cell.cx, cell.cy);
        cell.savedKind = Kind(cell.cx, cell.cy);
        SetCell(cell.cx, cell.cy, std::max(cell.savedLevel, cell.level), cell.savedKind == 1 ? 1 : cell.kind);
    }
}

void eVisibilityHeightmap::RestoreCellsIn(Entity::eVisibilityPatch& patch, int32_t bx0, int32_t by0, int32_t bx1,
                                          int32_t by1)
{
    for (auto cell = patch.cells.rbegin(); cell != patch.cells.rend(); ++cell) {
        const int32_t bx = cell->cx / kBlock, by = cell->cy / kBlock;
        if (bx >= bx0 && bx <= bx1 && by >= by0 && by <= by1 && Contains(cell->cx, cell->cy))
            SetCell(cell->cx, cell->cy, cell->savedLevel, cell->savedKind);
    }
}

// Stores the patch's address in the blocks' lists, so the patch must neither move nor die before
// it is removed. It does not check for a patch already added; the placed flag in Place sees to
// that.
void eVisibilityHeightmap::AddPatch(Entity::eVisibilityPatch& patch)
{
    if (patch.cells.empty() || IsEmpty())
        return;
    int32_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    BlockSpan(patch, m_blocksPerRow, m_blockRows, bx0, by0, bx1, by1);
    WriteCellsIn(patch, bx0, by0, bx1, by1);
    // The rising number follows the order in which patches are appended, so each block's list is
    // sorted by it. RemovePatch relies on this when it merges several lists.
    patch.order = ++m_writes;
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx)
            Block(bx, by).push_back(&patch);
}

// Works on one block at a time and copes with lists that lack the patch. For the list A, P, B it
// restores B and then P, erases P and writes B again, so that B now saves what A left. If the
// patch is not listed, the whole block is restored and written again from the start.
void eVisibilityHeightmap::RemovePatchByBlock(Entity::eVisibilityPatch& patch)
{
    int32_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    BlockSpan(patch, m_blocksPerRow, m_blockRows, bx0, by0, bx1, by1);
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            std::vector<Entity::eVisibilityPatch*>& list = Block(bx, by);
            size_t at = list.size();
            while (at > 0) {
                --at;
                RestoreCells(*list[at], bx, by);
                if (list[at] == &patch)
                    break;
            }
            const bool found = !list.empty() && list[at] == &patch;
            if (found)
                list.erase(list.begin() + ptrdiff_t(at));
            else
                at = 0;
            for (size_t i = at; i < list.size(); ++i)
                WriteCells(*list[i], bx, by);
        }
}

void eVisibilityHeightmap::RemovePatch(Entity::eVisibilityPatch& patch)
{
    if (Scene::GetLifeState() == Scene::Destroying || patch.cells.empty() || IsEmpty())
        return;
    int32_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    BlockSpan(patch, m_blocksPerRow, m_blockRows, bx0, by0, bx1, by1);
    // The patch is in every block of its rectangle, and every list keeps the
    // placing order: the patches written after it in any of those blocks,
    // restored last first and written again in order over the whole
    // rectangle, leave each block as restoring and rewriting it alone would,
    // visiting each cell of theirs once instead of once a block.
    std::vector<Entity::eVisibilityPatch*> later;
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            const std::vector<Entity::eVisibilityPatch*>& list = Block(bx, by);
            const auto found = std::find(list.begin(), list.end(), &patch);
            // Up to here nothing but the local list has been filled, so the grid and the block
            // lists are still untouched when the slower way takes over.
            if (found == list.end()) {
                RemovePatchByBlock(patch);
                return;
            }
            for (auto after = found + 1; after != list.end(); ++after)
                later.push_back(*after);
        }
    // A later patch may have been collected from several blocks. AddPatch gives each placing its
    // own number, so sorting brings the repeats together for unique to drop.
    std::sort(later.begin(), later.end(),
              [](const Entity::eVisibilityPatch* a, const Entity::eVisibilityPatch* b) { return a->order < b->order; });
    later.erase(std::unique(later.begin(), later.end()), later.end());
    for (auto other = later.rbegin(); other != later.rend(); ++other)
        RestoreCellsIn(**other, bx0, by0, bx1, by1);
    // Comes after the later patches are undone: only then do this patch's cells show its own
    // values, and its saved ones are what lay beneath.
    RestoreCellsIn(patch, bx0, by0, bx1, by1);
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            std::vector<Entity::eVisibilityPatch*>& list = Block(bx, by);
            // The find cannot fail, since the first loop met the patch in each of these lists.
            list.erase(std::find(list.begin(), list.end(), &patch));
        }
    // Writing in placing order makes each later patch save its covered values anew, now without
    // the removed patch among them.
    for (Entity::eVisibilityPatch* other : later)
        WriteCellsIn(*other, bx0, by0, bx1, by1);
}

// Changes the ground beneath patches that stay placed. Their saved values still hold the old
// ground, so the patches of the touched blocks are taken off, the ground is sampled, and they are
// written back to save the new one.
void eVisibilityHeightmap::ResampleArea(const eEntity& entity, float x0, float y0, float x1, float y1)
{
    if (IsEmpty())
        return;
    const int32_t cx0 = std::clamp(TruncCell(x0 - m_originX), 0, m_width - 1);
    const int32_t cy0 = std::clamp(TruncCell(y0 - m_originY), 0, m_height - 1);
    const int32_t cx1 = std::clamp(TruncCell(x1 - m_originX), 0, m_width - 1);
    const int32_t cy1 = std::clamp(TruncCell(y1 - m_originY), 0, m_height - 1);
    // Both corners must fall in different columns and different rows after clamping. An area
    // wholly past the right edge has both corners in the last column, so it is logged and the grid
    // stays as it is.
    if (!(cx0 < cx1) || !(cy0 < cy1)) {
        Core::LogWarning(kSource, __LINE__,
                         Core::format("Heightmap not patched with %s, outside area") %
                             eEntity::GetDebugName(&entity).c_str());
        return;
    }
    const int32_t bx0 = cx0 / kBlock, by0 = cy0 / kBlock, bx1 = cx1 / kBlock, by1 = cy1 / kBlock;
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            std::vector<Entity::eVisibilityPatch*>& list = Block(bx, by);
            // Last written first, so that the value left in a cell is the bare ground and not an
            // earlier patch's level.
            for (size_t i = list.size(); i > 0; --i)
                RestoreCells(*list[i - 1], bx, by);
        }
    for (int32_t cy = cy0; cy <= cy1; ++cy)
        for (int32_t cx = cx0; cx <= cx1; ++cx)
            m_heights[size_t(cy) * size_t(m_width) + size_t(cx)] = ToLevel(GroundHeight(cx, cy));
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx)
            for (Entity::eVisibilityPatch* patch : Block(bx, by))
                WriteCells(*patch, bx, by);
}

void eVisibilityHeightmap::DrawDebug(Render::ePipeline* pipeline)
{
    const eCamera* camera = Render::CurrentCamera;
    if (IsEmpty() || !camera)
        return;
    // Made at the first drawing and kept for later frames until Clear drops it.
    if (!m_debugLines)
        m_debugLines = eRefPtr<eLineMesh>::Adopt(new eLineMesh(std::min(kMaxDebugLines, eLineMesh::kMaxLines)));
    eLineMesh& lines = *m_debugLines;
    auto top = [&](int32_t cx, int32_t cy) {
        return Vector3(m_originX + kCell * float(cx), m_originY + kCell * float(cy),
                       LevelHeight(float(Level(cx, cy))) + 2.5f);
    };
    lines.Lock();
    // Blocks are drawn from the last to the first, so when the lines run out it is the blocks with
    // low indexes that are missing.
    for (int32_t by = m_blockRows - 1; by >= 0; --by)
        for (int32_t bx = m_blocksPerRow - 1; bx >= 0; --bx) {
            const int32_t x0 = bx * kBlock, y0 = by * kBlock;
            const Vector3 corner(m_originX + kCell * float(x0), m_originY + kCell * float(y0), m_base);
            const Box3 box(corner, Vector3(corner.x + kCell * float(kBlock), corner.y + kCell * float(kBlock), m_top));
            const int32_t step = Visibility::HeightmapDebugStep(camera->GetEye(), corner);
            // A step of 0 leaves the block out; a step of 3 draws every third node and joins it to
            // the nodes three cells on.
            if (step == 0 || !camera->GetFrustum().IntersectsBox(box))
                continue;
            for (int32_t cy = y0; cy < std::min(y0 + kBlock, m_height); cy += step)
                for (int32_t cx = x0; cx < std::min(x0 + kBlock, m_width); cx += step) {
                    if (!(cx + step < m_width - 1) || !(cy + step < m_height - 1))
                        continue;
                    const Vector3 p = top(cx, cy);
                    // Takes off the 2.5 units that top() adds to lift the lines, so the colour
                    // depends on the height above the ground alone.
                    const uint32_t colour = Visibility::HeightmapDebugColor(p.z - 2.5f - GroundHeight(cx, cy));
                    lines.AddLine(p, top(cx + step, cy), colour);
                    lines.AddLine(p, top(cx, cy + step), colour);
                    if (lines.GetLineCount() >= lines.GetCapacity()) {
                        lines.Flush(pipeline);
                        return;
                    }
                }
        }
    lines.Flush(pipeline);
}

// ---- patches

namespace VisibilityPatch {

namespace {

constexpr int kBitOpening = Entity::eVolume::AbleHole;
constexpr int kBitHoled = Entity::eVolume::AbleHoled;

bool KindOne(const Entity::eVolume& volume)
{
    return volume.HasFlag(Entity::eVolume::AbleObstacle) || volume.HasFlag(Entity::eVolume::AbleContact);
}

// The entry and exit distances of a vertical ray through the volume.
bool Span(Entity::eVolume& volume, const Vector3& origin, float& entry, float& exit)
{
    std::vector<Entity::eTraceHit> hits;
    if (!volume.TraceRay(origin, Vector3(0.0f, 0.0f, 1.0f), hits) || hits.empty())
        return false;
    entry = 3.402823e38f;
    exit = -3.402823e38f;
    for (const Entity::eTraceHit& hit : hits) {
        if (hit.flags & Entity::eTraceHit::FlagEntry)
            entry = std::min(entry, hit.distance);
        exit = std::max(exit, hit.distance);
    }
    // No hit was flagged as an entry, so entry still has its start value; the span then begins at
    // the ray's origin.
    if (entry > exit)
        entry = 0.0f;
    return true;
}

// Covers a long, thin box by walking along the middle of its top face, because vertical rays at
// nodes 7 units apart could miss it. It returns false for other shapes, for boxes flagged as holed
// and when no node lies in the grid, and the caller then casts rays.
bool ThinWall(Entity::eVisibilityPatch& patch, Entity::eVolume& volume)
{
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    const TraceVolume::eConvex* shape = volume.GetShape();
    if (!shape || shape->GetKind() != TraceVolume::KindBox || volume.HasFlag(kBitHoled))
        return false;
    const Box3& box = shape->GetBoundingBox();
    const Vector3 half = (box.max - box.min) * 0.5f;
    const Vector3 centre = (box.max + box.min) * 0.5f;
    if (!(half.x > 7.0f) || !(half.y < 7.0f))
        return false;
    const int32_t kind = KindOne(volume) ? 1 : 2;
    // Lies off the grid, so it cannot hide the first usable node.
    eGridNode previous{-1, 0};
    // Steps of one unit are well below the node distance, so many steps share a node and only a
    // change of node adds a cell. A box 40 long takes 40 steps but yields far fewer cells.
    for (float t = -half.x; t < half.x; t += 1.0f) {
        const Vector3 point = volume.GetWorldMatrix().TransformPoint(centre + Vector3(t, 0.0f, half.z));
        const eGridNode node = map.NearestNode(point);
        if (node == previous)
            continue;
        previous = node;
        if (!map.Contains(node.cx, node.cy))
            continue;
        Entity::eVisibilityPatch::eCell cell;
        cell.cx = node.cx;
        cell.cy = node.cy;
        cell.level = map.ToLevel(point.z);
        cell.kind = kind;
        patch.cells.push_back(cell);
    }
    return !patch.cells.empty();
}

} // namespace

void Clear(Entity::eVisibilityPatch& patch)
{
    // Must come before the cells are emptied: taking the patch out of the grid needs its cells,
    // their saved values and the rectangle.
    Lift(patch);
    patch.cells.clear();
    patch.x0 = patch.y0 = patch.x1 = patch.y1 = 0;
}

// A volume tagged "upright" keeps its shape whatever the pose (a soldier's
// box on his root bone): lying, it is seen no higher than the volumes his
// skeleton lays down with him.
bool IsUpright(const Entity::eVolume& volume)
{
    static const eTag kUpright("upright");
    const Entity::eVolumeGeneric* description = volume.GetDescription();
    return description && description->tags.Contains(kUpright);
}

bool IsLying(const eGameEntity& entity)
{
    const eActor* actor = eActor::Cast(const_cast<eGameEntity*>(&entity));
    return actor && actor->GetChassis().GetCurrentPose() == 1;
}

// Makes the cell list and its rectangle but does not write to the grid; Place does that. With no
// blocking volume or no grid, the patch stays empty.
void Build(eGameEntity& entity, Entity::eVisibilityPatch& patch)
{
    Clear(patch);
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    std::vector<Entity::eVolume*> blocking;
    std::vector<Vector3> points;
    // Starts inside out, so the first point sets both corners; if no point comes, the test before
    // the grid work sees min above max.
    Box3 box(Vector3(3.402823e38f, 3.402823e38f, 3.402823e38f), Vector3(-3.402823e38f, -3.402823e38f, -3.402823e38f));
    const bool lying = IsLying(entity);
    // The top of the volumes that follow the pose, for a lying one.
    float laidTop = -3.402823e38f;
    for (const std::unique_ptr<Entity::eVolume>& volume : entity.GetVolumes().Items()) {
        if (!volume->HasFlag(Entity::eVolume::AbleVisible) || !volume->GetShape())
            continue;
        volume->UpdateWorldTransform();
        points.clear();
        volume->CollectPoints(points);
        const bool upright = lying && IsUpright(*volume);
        for (const Vector3& p : points) {
            box.min = Vector3(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
            box.max = Vector3(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
            if (lying && !upright)
                laidTop = std::max(laidTop, p.z);
        }
        blocking.push_back(volume.get());
    }
    // If a lying entity has nothing but upright volumes, there is no laid height to go by and
    // their own tops stand.
    const bool capped = lying && laidTop > -3.402823e38f;
    if (capped)
        box.max.z = std::min(box.max.z, laidTop);
    if (blocking.empty() || !(box.min.x <= box.max.x) || map.IsEmpty())
        return;
    // Place and Lift keep small patches out of the grid. Both read this flag, so it may change
    // only while the patch is lifted, which Clear has seen to.
    patch.small = box.max.x - box.min.x < 3.5f && box.max.y - box.min.y < 3.5f;
    const int32_t cx0 = std::clamp(TruncCell(box.min.x - map.OriginX()), 0, map.Width() - 1);
    const int32_t cy0 = std::clamp(TruncCell(box.min.y - map.OriginY()), 0, map.Height() - 1);
    const int32_t cx1 = std::clamp(TruncCell(box.max.x - map.OriginX()), 0, map.Width() - 1);
    const int32_t cy1 = std::clamp(TruncCell(box.max.y - map.OriginY()), 0, map.Height() - 1);

    if (!(blocking.size() == 1 && ThinWall(patch, *blocking[0]))) {
        for (int32_t cy = cy0; cy <= cy1; ++cy)
            for (int32_t cx = cx0; cx <= cx1; ++cx) {
                const Vector3 origin(map.OriginX() + eVisibilityHeightmap::kCell * float(cx),
                                     map.OriginY() + eVisibilityHeightmap::kCell * float(cy), kRayStart);
                float height = kRayStart;
                bool hit = false;
                int32_t kind = 2;
                for (Entity::eVolume* volume : blocking) {
                    float entry = 0.0f, exit = 0.0f;
                    if (!Span(*volume, origin, entry, exit))
                        continue;
                    hit = true;
                    // Turns the distance along the ray into a height: the ray starts at -1000, so
                    // an exit at 1150 means a top at 150.
                    float top = exit + kRayStart;
                    if (volume->HasFlag(kBitHoled))
                        for (const std::unique_ptr<Entity::eVolume>& opening : entity.GetVolumes().Items()) {
                            float openEntry = 0.0f, openExit = 0.0f;
                            if (opening->HasFlag(kBitOpening) && opening->GetShape() &&
                                Span(*opening, origin, openEntry, openExit))
                                top = std::min(top, openEntry + kRayStart);
                        }
                    if (capped && IsUpright(*volume))
                        top = std::min(top, laidTop);
                    // The highest volume gives the cell its height, while one volume of kind 1
                    // among those hit is enough to give it that kind.
                    height = std::max(height, top);
                    if (KindOne(*volume))
                        kind = 1;
                }
                if (!hit)
                    continue;
                Entity::eVisibilityPatch::eCell cell;
                cell.cx = cx;
                cell.cy = cy;
                cell.level = map.ToLevel(height);
                cell.kind = kind;
                patch.cells.push_back(cell);
            }
    }
    // No ray met a volume, as happens when the entity stands between nodes. The node nearest to
    // its placement then takes the top of the whole box.
    if (patch.cells.empty()) {
        const eGridNode node = map.NearestNode(entity.GetPlacement().T);
        if (map.Contains(node.cx, node.cy)) {
            Entity::eVisibilityPatch::eCell cell;
            cell.cx = node.cx;
            cell.cy = node.cy;
            cell.level = map.ToLevel(box.max.z);
            cell.kind = 1;
            patch.cells.push_back(cell);
        }
    }
    if (patch.cells.empty())
        return;
    // AddPatch and RemovePatch pick their blocks from this rectangle, so it has to enclose all
    // cells.
    patch.x0 = patch.x1 = patch.cells[0].cx;
    patch.y0 = patch.y1 = patch.cells[0].cy;
    for (const Entity::eVisibilityPatch::eCell& cell : patch.cells) {
        patch.x0 = std::min(patch.x0, cell.cx);
        patch.x1 = std::max(patch.x1, cell.cx);
        patch.y0 = std::min(patch.y0, cell.cy);
        patch.y1 = std::max(patch.y1, cell.cy);
    }
}

void Update(eGameEntity& entity, Entity::eVisibilityPatch& patch, bool force)
{
    if (entity.IsInactive()) {
        // The cells and the stamp are kept, so an entity that becomes active again without having
        // moved is placed without a new build.
        Lift(patch);
        return;
    }
    // Saved cells stand until the load's own forced update: the placement
    // counter they were stamped with is the saved game's, taken up late.
    if (patch.restored) {
        // This pass keeps the saved cells; from the next one on the counter is compared again.
        if (force)
            patch.restored = false;
    } else if (entity.GetPlacementCounter() != patch.placementStamp) {
        patch.placementStamp = entity.GetPlacementCounter();
        Build(entity, patch);
    } else if (force) {
        Build(entity, patch);
    }
    // Entities that are not static get their cells built as well, but these stay out of the grid.
    if (entity.IsStatic())
        Place(patch);
    else
        Lift(patch);
}

// The flag is set for small patches too, although they write nothing, so Place and Lift pair up
// for any patch.
void Place(Entity::eVisibilityPatch& patch)
{
    if (patch.placed)
        return;
    if (!patch.small)
        eVisibilityHeightmap::Instance().AddPatch(patch);
    patch.placed = true;
}

void Lift(Entity::eVisibilityPatch& patch)
{
    if (!patch.placed)
        return;
    if (!patch.small)
        eVisibilityHeightmap::Instance().RemovePatch(patch);
    patch.placed = false;
}

// Takes a patch out for a while. The lifted flag is set only if the patch was placed, so Lower
// does not put down one that was not there before.
void Raise(Entity::eVisibilityPatch& patch)
{
    if (!patch.placed)
        return;
    patch.lifted = true;
    Lift(patch);
}

void Lower(Entity::eVisibilityPatch& patch)
{
    if (!patch.lifted)
        return;
    patch.lifted = false;
    Place(patch);
}

} // namespace VisibilityPatch

namespace Visibility {

// The grid comes first because a patch built on an empty map gets no cells. The forced update
// rebuilds patches whose entity has not moved, except those still holding saved cells.
void BuildSceneHeightmap(const std::vector<eGameEntity*>& entities)
{
    eVisibilityHeightmap::Instance().Build();
    for (eGameEntity* entity : entities) {
        entity->EnsureVisibilityPatch();
        entity->UpdateVisibilityPatch(true);
    }
}

void InstallHeightmap()
{
    // InstallHeightGrid sets this same pointer, so whichever of the two runs last supplies the
    // weather's ground.
    Scene::Environment::WeatherServices().groundHeight = &WeatherGround;
    Entity::eGameEntityServices& entities = Entity::GameEntityServices();
    entities.updateVisibilityPatch = &UpdatePatchOfEntity;
    entities.removeVisibilityPatch = &RemovePatchOfEntity;
    entities.patchUpdatesHeld = &PatchesHeld;
    Entity::LandServices().updateVisibilityArea = &ResampleForLand;
}

// Empties the map and then unhooks the callbacks, so entity and land changes no longer reach it
// through the services. InstallHeightmap has to run again before the next use.
void RemoveHeightmap()
{
    eVisibilityHeightmap::Instance().Clear();
    Scene::Environment::WeatherServices().groundHeight = nullptr;
    Entity::eGameEntityServices& entities = Entity::GameEntityServices();
    entities.updateVisibilityPatch = nullptr;
    entities.removeVisibilityPatch = nullptr;
    entities.patchUpdatesHeld = nullptr;
    Entity::LandServices().updateVisibilityArea = nullptr;
}

} // namespace Visibility
