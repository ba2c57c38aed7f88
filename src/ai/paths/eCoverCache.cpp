/*
 * Divides the world's box into a grid of square cells and remembers the walled cover places found
 * in each, so that searches need not examine the obstacles again. Changes in the world only mark
 * cells dirty; the costly rebuild waits until Collect next asks for such a cell and is allowed to
 * rebuild. Cell (i, j) lies at index i + j * cols throughout. A saved grid is read into m_loaded
 * first and put to use by the next Resize, if its dimensions match. Clear drops it, so the order
 * is clear, read, resize.
 */
#include "ai/paths/eCoverCache.h"

#include "ai/paths/eCoverRequest.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneState.h"
#include "units/actor/eCoverPlace.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace Cover {

Core::eConsoleVarFloat& GridSize();

namespace {

constexpr float kU = LengthUnit;
constexpr float kDefaultSide = 120.0f;

// Writes the N low bytes, lowest first, and moves the pointer past them: 0x1234 with N = 2 gives
// 34 12 whatever the machine's byte order.
template <size_t N> void PutLE(uint8_t*& at, uint64_t value)
{
    for (size_t i = 0; i < N; ++i)
        *at++ = uint8_t(value >> (8 * i));
}

// The raw bit pattern, so that the sync state shows even the smallest difference between two
// floats.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

eCache& eCache::Get()
{
    static eCache cache;
    return cache;
}

float eCache::Side()
{
    // Zero, negative and NaN values all fail this test and fall back to the default; the side is a
    // divisor in CellOf and Resize.
    const float side = GridSize().value;
    if (side > 0.0f)
        return side;
    static bool warned = false;
    if (!warned) {
        warned = true;
        Core::LogWarning("eCoverCache", __LINE__, "g_coverGridSize must be above 0: 120 is used");
    }
    return kDefaultSide;
}

void eCache::Resize()
{
    Resize(Scene::Clippers().Common().world);
}

void eCache::Resize(const eBoundingBox2& box)
{
    extent = eBoundingBox2(box.min, box.max);
    cells.clear();
    const float side = Side();
    // The cast cuts the fraction off and the added cell covers the rest: a width of 1000 with side
    // 120 gives 8 + 1 = 9 columns. A width of exactly 1200 gives 11, the last one starting at the
    // far border.
    cols = int32_t((extent.max.x - extent.min.x) / side) + 1;
    rows = int32_t((extent.max.y - extent.min.y) / side) + 1;
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    cells.resize(size_t(cols) * size_t(rows));
    for (eCell& cell : cells)
        cell.dirty = true;
    if (!m_hasLoaded)
        return;
    // The saved grid is taken out before it is checked, so it serves one resize at most, fitting
    // or not.
    m_hasLoaded = false;
    eLoaded loaded = std::move(m_loaded);
    m_loaded = eLoaded();
    if (loaded.cols != cols || loaded.rows != rows) {
        // Another map or grid side than the save's: its cells mean nothing here.
        Core::LogWarning("eCoverCache", __LINE__,
                         Core::format("Saved cover cache of %1% x %2% cells fits no grid of %3% x %4%, rebuilt") %
                             loaded.cols % loaded.rows % cols % rows);
        return;
    }
    // Each index was checked against the saved grid's cell count, which equals this one's once the
    // dimensions match. Cells the save left out stay dirty with time 0 and are built on first use.
    for (auto& [index, cell] : loaded.cells)
        cells[size_t(index)] = std::move(cell);
}

void eCache::Clear()
{
    extent = eBoundingBox2(Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f));
    cells.clear();
    cols = rows = 0;
    m_hasLoaded = false;
    m_loaded = eLoaded();
}

// Writes the grid's dimensions and then only the cells that differ from a fresh grid, each led by
// its index. The indices rise, as ReadCell demands. With no such cell there is no block at all.
void eCache::WriteState(eSDLWriter& writer) const
{
    bool any = false;
    for (const eCell& cell : cells)
        any = any || !cell.dirty || cell.updated != 0 || !cell.sectors.empty();
    if (!any)
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("covercache");
    writer.WriteInteger(cols);
    writer.WriteInteger(rows);
    for (size_t index = 0; index < cells.size(); ++index) {
        const eCell& cell = cells[index];
        // As the resize leaves it: not written.
        if (cell.dirty && cell.updated == 0 && cell.sectors.empty())
            continue;
        writer.WriteInteger(int32_t(index));
        writer.WriteInteger(cell.updated);
        writer.WriteInteger(cell.dirty ? 1 : 0);
        writer.WriteInteger(int32_t(cell.sectors.size()));
        for (const eSector& sector : cell.sectors) {
            writer.WriteInteger(sector.type);
            writer.WriteFloatExact(sector.position.x);
            writer.WriteFloatExact(sector.position.y);
            // Entity ids from 0x8000 up are negative here: only -1 is none.
            writer.WriteInteger(sector.slot == -1 ? -1 : int32_t(uint16_t(sector.slot)));
            writer.WriteFloatExact(sector.wall_begin.x);
            writer.WriteFloatExact(sector.wall_begin.y);
            writer.WriteFloatExact(sector.wall_end.x);
            writer.WriteFloatExact(sector.wall_end.y);
        }
    }
    writer.Apply(eSDLWriter::BlockEndLine);
}

eCache::eLoaded eCache::ReadGrid(eSDLReader& reader)
{
    eLoaded loaded;
    loaded.cols = reader.ReadInteger();
    loaded.rows = reader.ReadInteger();
    // The product is taken in 64 bits because two large dimensions would overflow 32: 70000 x
    // 70000 is 4.9 billion. A grid of 4096 x 4096 just reaches the limit and passes.
    if (loaded.cols < 1 || loaded.rows < 1 || int64_t(loaded.cols) * loaded.rows > (int64_t(1) << 24))
        reader.RaiseError("eCoverCache", __LINE__,
                          "Saved cover cache of " + std::to_string(loaded.cols) + " x " + std::to_string(loaded.rows) +
                              " cells");
    return loaded;
}

void eCache::ReadCell(eSDLReader& reader, eLoaded& loaded, int64_t& last)
{
    const auto finite = [&reader] {
        const float value = reader.ReadFloat();
        if (!std::isfinite(value))
            reader.RaiseError("eCoverCache", __LINE__, "Saved cover place not finite");
        return value;
    };
    const int64_t count = int64_t(loaded.cols) * loaded.rows;
    const int64_t index = reader.ReadInteger();
    // The last index starts at -1 and is carried from cell to cell, so 0 is accepted first and a
    // repeated cell is refused: after 5 the next must be at least 6.
    if (index <= last || index >= count)
        reader.RaiseError("eCoverCache", __LINE__,
                          "Saved cover cell " + std::to_string(index) + " out of order or outside the grid of " +
                              std::to_string(count));
    last = index;
    eCell cell;
    cell.updated = reader.ReadInteger();
    cell.dirty = reader.ReadInteger() != 0;
    const int32_t sectors = reader.ReadInteger();
    // Checked before the resize below, so a damaged count cannot ask for a huge allocation.
    if (sectors < 0 || sectors > 100000)
        reader.RaiseError("eCoverCache", __LINE__, "Saved cover cell with " + std::to_string(sectors) + " places");
    cell.sectors.resize(size_t(sectors));
    for (eSector& sector : cell.sectors) {
        sector.type = reader.ReadInteger();
        if (sector.type < 0 || sector.type >= TypeCount)
            reader.RaiseError("eCoverCache", __LINE__, "Saved cover place of type " + std::to_string(sector.type));
        sector.position.x = finite();
        sector.position.y = finite();
        // Earlier saves wrote ids from 0x8000 up as negative numbers.
        const int32_t slot = reader.ReadInteger();
        if (slot < -32768 || slot > 0xFFFF)
            reader.RaiseError("eCoverCache", __LINE__, "Saved cover place of entity " + std::to_string(slot));
        // Both written forms lead to the same id: -32767 and 32769 each become 0x8001 before the
        // remap. No entity means nothing to remap.
        if (slot != -1) {
            uint16_t id = uint16_t(slot);
            Scene::RemapEntityId(id);
            sector.slot = int16_t(id);
        }
        sector.wall_begin.x = finite();
        sector.wall_begin.y = finite();
        sector.wall_end.x = finite();
        sector.wall_end.y = finite();
    }
    loaded.cells.emplace_back(int32_t(index), std::move(cell));
}

// A block of another name is refused before anything is read from it. Here the cells follow each
// other without braces, each beginning with its index, so the loop runs until the next token is no
// number.
bool eCache::ReadStateBlock(const std::string& name, eSDLReader& reader)
{
    if (name != "covercache")
        return false;
    eLoaded loaded = ReadGrid(reader);
    int64_t last = -1;
    while (reader.Peek(SDL::kNumber))
        ReadCell(reader, loaded, last);
    m_loaded = std::move(loaded);
    m_hasLoaded = true;
    return true;
}

void eCache::ReadGameFileBlock(eSDLReader& reader)
{
    // Dropped by those saves while no cell was built or changed.
    if (!reader.Peek(SDL::kNumber))
        return;
    eLoaded loaded = ReadGrid(reader);
    int64_t last = -1;
    // Same cell content as in ReadStateBlock, but with a block around each cell.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        ReadCell(reader, loaded, last);
        reader.ReadBlockEnd();
    }
    m_loaded = std::move(loaded);
    m_hasLoaded = true;
}

// Points outside the grid go to the nearest edge cell: with side 120, 9 columns and the corner at
// 0, x = 250 gives column 2 and x = 5000 gives 41, cut to 8. The inner max keeps the upper bound
// from falling below 0 on an empty grid, which std::clamp does not allow.
void eCache::CellOf(const Vector2& point, int32_t& i, int32_t& j) const
{
    const float side = Side();
    i = std::clamp(int32_t((point.x - extent.min.x) / side), 0, std::max(cols - 1, 0));
    j = std::clamp(int32_t((point.y - extent.min.y) / side), 0, std::max(rows - 1, 0));
}

Vector2 eCache::CellCorner(int32_t i, int32_t j) const
{
    const float side = Side();
    return {float(i) * side + extent.min.x, float(j) * side + extent.min.y};
}

void eCache::MarkDirty(const eBoundingBox2& rectangle)
{
    if (cells.empty())
        return;
    int32_t i0, j0, i1, j1;
    // The margin of 1.5 length units also reaches neighbouring cells when the change lies close to
    // their border. The cells keep their old places and build time; Collect goes on returning
    // those until the rebuild.
    CellOf(Vector2(rectangle.min.x - 1.5f * kU, rectangle.min.y - 1.5f * kU), i0, j0);
    CellOf(Vector2(rectangle.max.x + 1.5f * kU, rectangle.max.y + 1.5f * kU), i1, j1);
    for (int32_t j = j0; j <= j1; ++j)
        for (int32_t i = i0; i <= i1; ++i)
            cells[size_t(i + j * cols)].dirty = true;
}

void eCache::MarkDirtyAt(const Vector2& point)
{
    MarkDirty(eBoundingBox2(point, point));
}

// Joins the boxes of the entity's active obstacle zones and marks the cells under the joined box,
// including those between zones that lie apart. An entity without such a zone marks nothing.
void eCache::OnEntityChanged(eGameEntity* entity)
{
    if (!entity || Entity::HasKindTag(entity, eTag("nocover")) || Scene::GetLifeState() == Scene::Loading)
        return;
    bool any = false;
    eBoundingBox2 all;
    for (const eGameEntity::eZone* zone : entity->GetZones()) {
        if (!zone || !zone->IsObstacle() || !zone->IsActive() || !zone->GetWorldShape())
            continue;
        const eBoundingObject* shape = zone->GetWorldShape();
        // The cast to eBoundingArea below holds only for shapes of this family.
        if (BoundingType::Family(shape->GetType()) != BoundingType::AreaFamily)
            continue;
        eBoundingBox2 box;
        static_cast<const eBoundingArea*>(shape)->GetBox2(box);
        if (!any) {
            all = eBoundingBox2(box.min, box.max);
            any = true;
        } else {
            all.min = Vector2(std::min(all.min.x, box.min.x), std::min(all.min.y, box.min.y));
            all.max = Vector2(std::max(all.max.x, box.max.x), std::max(all.max.y, box.max.y));
        }
    }
    if (any)
        MarkDirty(all);
}

void eCache::RebuildCell(int32_t i, int32_t j)
{
    const Vector2 c0 = CellCorner(i, j), c1 = CellCorner(i + 1, j + 1);
    eRequest request(nullptr, Vector2::Scale(Vector2::Add(c0, c1), 0.5f), std::max(c1.x - c0.x, c1.y - c0.y));
    // The fill must not be answered from the cache it is filling, and it keeps to the obstacle
    // pass because only walled places are stored.
    request.use_cache = request.check_places = request.evaluate = false;
    request.bush_pass = request.terrain_pass = request.stored_pass = false;
    request.obstacle_pass = true;
    {
        // A cache fill draws from the cell's own generator: when a cell is
        // filled depends on the searches before (a loaded game starts with
        // every cell empty), which must not shift the game's draws.
        uint32_t seed = uint32_t(i) * 0x9E3779B1u ^ uint32_t(j) * 0x85EBCA77u;
        // The seed depends on i and j alone, so a cell starts from the same draws at every fill.
        seed ^= seed >> 15;
        const XRndScope scope(seed * 0x2C1B3C6Du);
        request.Search();
    }
    eCell& cell = cells[size_t(i + j * cols)];
    cell.dirty = false;
    cell.updated = GetGameTime();
    cell.sectors.clear();
    for (const ePlace& place : request.results) {
        // A place belongs to the one cell CellOf names: one on a shared
        // border kept by both cells would come back twice from a search.
        int32_t pi = 0, pj = 0;
        CellOf(place.position, pi, pj);
        if (!place.has_wall || pi != i || pj != j)
            continue;
        cell.sectors.push_back({place.type, place.position, place.slot.entity, place.wall_begin, place.wall_end});
    }
}

// Gathers the cached places inside the area and, when the radius is above 0, inside the circle
// too. The boxes only choose the cells; each place is then tested against the exact shapes. The
// output is emptied first, so an early return leaves it empty.
void eCache::Collect(std::vector<eSector>& out, const eBoundingArea& area, const eBoundingCircle2& circle,
                     bool allowRebuild)
{
    out.clear();
    if (cells.empty())
        return;
    eBoundingBox2 box;
    area.GetBox2(box);
    if (circle.radius > 0.0f) {
        eBoundingBox2 limit(Vector2(circle.center.x - circle.radius, circle.center.y - circle.radius),
                            Vector2(circle.center.x + circle.radius, circle.center.y + circle.radius));
        eBoundingBox2 both;
        if (!both.SetIntersection(box, limit))
            return;
        box = both;
    }
    int32_t i0, j0, i1, j1;
    CellOf(box.min, i0, j0);
    CellOf(box.max, i1, j1);
    const int32_t now = GetGameTime();
    for (int32_t j = j0; j <= j1; ++j)
        for (int32_t i = i0; i <= i1; ++i) {
            // A rebuild may run a whole search: look the cell up again after it.
            // A cell never built yet (dirty since the resize, time 0) is
            // filled at once: the wait would leave the first second of a
            // mission without walled cover.
            const eCell& before = cells[size_t(i + j * cols)];
            const bool neverBuilt = before.dirty && before.updated == 0;
            // Limits how often a cell under constant change is rebuilt: one built at 5000 and
            // dirty since still gives its old places at 6000 and is rebuilt from 6001 on. Without
            // allowRebuild the old content is used however stale.
            if (allowRebuild && before.dirty && (neverBuilt || now - before.updated > 1000))
                RebuildCell(i, j);
            const eCell& cell = cells[size_t(i + j * cols)];
            for (const eSector& sector : cell.sectors) {
                if (!area.ContainsPoint2(sector.position))
                    continue;
                if (circle.radius > 0.0f && !circle.ContainsPoint2(sector.position))
                    continue;
                out.push_back(sector);
            }
        }
}

void eCache::Purge(int16_t slot)
{
    for (eCell& cell : cells) {
        const size_t before = cell.sectors.size();
        // The places go at once, so Collect cannot return them while the cell waits for its
        // rebuild. Only cells that lost one become dirty.
        cell.sectors.erase(std::remove_if(cell.sectors.begin(), cell.sectors.end(),
                                          [slot](const eSector& sector) { return sector.slot == slot; }),
                           cell.sectors.end());
        if (cell.sectors.size() != before)
            cell.dirty = true;
    }
}

void eCache::WriteSyncState(eSyncer& syncer) const
{
    const int level = Entity::mp_syncLevel.value;
    if (level == 1)
        return;
    // Level 2 writes just the cell headers; level 0 and levels above 2 add every place.
    const bool sectors = level == 0 || level > 2;
    for (const eCell& cell : cells) {
        // The reserved size must equal the bytes put: 4 + 1 + 4 = 9 here, and 3 * 4 + 2 + 4 * 4 =
        // 30 for each place below. A cell with three places takes 9 + 90 = 99 bytes.
        uint8_t* at = syncer.Reserve(9);
        PutLE<4>(at, uint32_t(cell.updated));
        PutLE<1>(at, cell.dirty ? 1 : 0);
        PutLE<4>(at, uint32_t(cell.sectors.size()));
        if (!sectors)
            continue;
        for (const eSector& sector : cell.sectors) {
            uint8_t* s = syncer.Reserve(30);
            PutLE<4>(s, uint32_t(sector.type));
            PutLE<4>(s, FloatBits(sector.position.x));
            PutLE<4>(s, FloatBits(sector.position.y));
            PutLE<2>(s, uint16_t(sector.slot));
            PutLE<4>(s, FloatBits(sector.wall_begin.x));
            PutLE<4>(s, FloatBits(sector.wall_begin.y));
            PutLE<4>(s, FloatBits(sector.wall_end.x));
            PutLE<4>(s, FloatBits(sector.wall_end.y));
        }
    }
}

} // namespace Cover
