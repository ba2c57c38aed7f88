// The cover cache: the walled cover places found in each square cell of the
// map, kept so a search collects them instead of walking the outlines
// again. A cell is rebuilt on demand, at most once a second of game time,
// after something in it changed. One cache, sized while a scene loads and
// emptied when it is destroyed; its cells are part of the synchronised
// state, and a saved game keeps them: rebuilt anew after a load, a cell
// the game as it ran had built earlier would offer other places. The cell
// side is g_coverGridSize (120 when it is not above 0). Main thread,
// inside quants.
#pragma once

#include "core/eVector.h"
#include "geometry/eBoundingAreas.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eSyncer;

namespace Cover {

class eCache
{
public:
    struct eSector
    {
        int32_t type = 0;
        Vector2 position;
        int16_t slot = -1;
        Vector2 wall_begin;
        Vector2 wall_end;
    };
    struct eCell
    {
        std::vector<eSector> sectors;
        int32_t updated = 0;
        bool dirty = false;
    };

    static eCache& Get();

    void Resize();
    void Resize(const eBoundingBox2& extent);
    void Clear();
    void MarkDirty(const eBoundingBox2& rectangle);
    void MarkDirtyAt(const Vector2& point);
    void OnEntityChanged(eGameEntity* entity);
    void Collect(std::vector<eSector>& out, const eBoundingArea& area, const eBoundingCircle2& circle,
                 bool allowRebuild);
    void RebuildCell(int32_t i, int32_t j);
    // Removes the sectors carried by the entity id (it no longer exists).
    void Purge(int16_t slot);
    void WriteSyncState(eSyncer& syncer) const;
    // The "covercache" block of a saved game's quant state: the grid's size
    // and every cell built or marked since the resize, to the bit.
    void WriteState(eSDLWriter& writer) const;
    // Reads that block (false for any other name) and holds its cells until
    // the load's Resize lays the grid out; a cell outside the grid or a
    // sector of no cover type is refused naming the file.
    bool ReadStateBlock(const std::string& name, eSDLReader& reader);
    // The same cells as earlier saves wrote them, in the game file's
    // "CoverCache" block: the grid's size, then a block for each cell.
    void ReadGameFileBlock(eSDLReader& reader);

    // The side in force (g_coverGridSize, else 120).
    static float Side();
    void CellOf(const Vector2& point, int32_t& i, int32_t& j) const;
    Vector2 CellCorner(int32_t i, int32_t j) const;

    eBoundingBox2 extent;
    std::vector<eCell> cells;
    int32_t cols = 0, rows = 0;

private:
    struct eLoaded
    {
        int32_t cols = 0, rows = 0;
        std::vector<std::pair<int32_t, eCell>> cells;
    };
    static void ReadCell(eSDLReader& reader, eLoaded& loaded, int64_t& last);
    static eLoaded ReadGrid(eSDLReader& reader);
    bool m_hasLoaded = false;
    eLoaded m_loaded;
};

} // namespace Cover
