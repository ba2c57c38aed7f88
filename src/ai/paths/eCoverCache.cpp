#include "ai/paths/eCoverCache.h"

#include "ai/paths/eCoverRequest.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <cstring>


namespace Cover {

Core::eConsoleVarFloat& GridSize();

namespace {

constexpr float kU = LengthUnit;
constexpr float kDefaultSide = 120.0f;

template <size_t N> void PutLE(uint8_t*& at, uint64_t value)
{
    for (size_t i = 0; i < N; ++i)
        *at++ = uint8_t(value >> (8 * i));
}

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
    cols = int32_t((extent.max.x - extent.min.x) / side) + 1;
    rows = int32_t((extent.max.y - extent.min.y) / side) + 1;
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    cells.resize(size_t(cols) * size_t(rows));
    for (eCell& cell : cells)
        cell.dirty = true;
    if (!loadedCells.empty() || loadedCols != 0) {
        if (loadedCols == cols && loadedRows == rows && loadedCells.size() == cells.size())
            cells.swap(loadedCells);
        else
            Core::LogWarning("eCoverCache", __LINE__,
                             Core::format("the saved cover cache has %1% x %2% cells, the scene %3% x %4%: it is "
                                          "built afresh") %
                                 loadedCols % loadedRows % cols % rows);
        loadedCells.clear();
        loadedCols = loadedRows = 0;
    }
}

void eCache::Clear()
{
    extent = eBoundingBox2(Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f));
    cells.clear();
    cols = rows = 0;
    loadedCells.clear();
    loadedCols = loadedRows = 0;
}

// The grid, then each cell not in its first state (dirty, never built,
// empty) as {index updated dirty count, then each sector's type, position,
// carrier id and wall ends}; nothing while every cell is in that state.
void eCache::Save(eSDLWriter& writer) const
{
    if (std::all_of(cells.begin(), cells.end(),
                    [](const eCell& cell) { return cell.dirty && cell.updated == 0 && cell.sectors.empty(); }))
        return;
    writer.WriteInteger(cols);
    writer.WriteInteger(rows);
    writer.Apply(eSDLWriter::EndLine);
    for (size_t i = 0; i < cells.size(); ++i) {
        const eCell& cell = cells[i];
        if (cell.dirty && cell.updated == 0 && cell.sectors.empty())
            continue;
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteInteger(int32_t(i));
        writer.WriteInteger(cell.updated);
        writer.WriteInteger(cell.dirty ? 1 : 0);
        writer.WriteInteger(int32_t(cell.sectors.size()));
        for (const eSector& sector : cell.sectors) {
            writer.WriteInteger(sector.type);
            writer.WriteFloatExact(sector.position.x);
            writer.WriteFloatExact(sector.position.y);
            writer.WriteInteger(sector.slot);
            writer.WriteFloatExact(sector.wall_begin.x);
            writer.WriteFloatExact(sector.wall_begin.y);
            writer.WriteFloatExact(sector.wall_end.x);
            writer.WriteFloatExact(sector.wall_end.y);
        }
        writer.Apply(eSDLWriter::BlockEndLine);
    }
}

void eCache::Load(eSDLReader& reader)
{
    const auto readIn = [&reader](int64_t low, int64_t high) {
        reader.ReadInteger();
        return int32_t(reader.CheckedInteger(low, high));
    };
    loadedCols = readIn(1, 1 << 15);
    loadedRows = readIn(1, 1 << 15);
    loadedCells.assign(size_t(loadedCols) * size_t(loadedRows), eCell());
    for (eCell& cell : loadedCells)
        cell.dirty = true;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eCell& cell = loadedCells[size_t(readIn(0, int64_t(loadedCells.size()) - 1))];
        cell.updated = reader.ReadInteger();
        cell.dirty = readIn(0, 1) != 0;
        cell.sectors.resize(size_t(readIn(0, 1 << 20)));
        for (eSector& sector : cell.sectors) {
            sector.type = reader.ReadInteger();
            sector.position.x = reader.ReadFloat();
            sector.position.y = reader.ReadFloat();
            sector.slot = int16_t(readIn(-32768, 65535));
            if (sector.slot != -1) {
                uint16_t id = uint16_t(sector.slot);
                Scene::RemapEntityId(id);
                sector.slot = int16_t(id);
            }
            sector.wall_begin.x = reader.ReadFloat();
            sector.wall_begin.y = reader.ReadFloat();
            sector.wall_end.x = reader.ReadFloat();
            sector.wall_end.y = reader.ReadFloat();
        }
        reader.ReadBlockEnd();
    }
}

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

void eCache::OnEntityChanged(eGameEntity* entity)
{
    if (!entity || entity->GetTags().Contains(eTag("nocover")) || Scene::GetLifeState() == Scene::Loading)
        return;
    bool any = false;
    eBoundingBox2 all;
    for (const eGameEntity::eZone* zone : entity->GetZones()) {
        if (!zone || !zone->IsObstacle() || !zone->IsActive() || !zone->GetWorldShape())
            continue;
        const eBoundingObject* shape = zone->GetWorldShape();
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
    request.use_cache = request.check_places = request.evaluate = false;
    request.bush_pass = request.terrain_pass = request.stored_pass = false;
    request.obstacle_pass = true;
    {
        // A cache fill draws from the cell's own generator: when a cell is
        // filled depends on the searches before (a game saved without the
        // cells starts with every cell empty), which must not shift the
        // game's draws.
        uint32_t seed = uint32_t(i) * 0x9E3779B1u ^ uint32_t(j) * 0x85EBCA77u;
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
    const bool sectors = level == 0 || level > 2;
    for (const eCell& cell : cells) {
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
