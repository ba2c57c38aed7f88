/*
 * Sorts areas into square cells by their bounding boxes, so that a query tests only areas in
 * nearby cells. Insert and Query both turn a box into cells through Range, which holds outside
 * coordinates to the edge cells, so areas beyond the grid can still be found. Cells keep plain
 * pointers, so an inserted area must outlive its use by Query.
 */
#include "ai/paths/eSpatialGrid.h"

#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncation, held to the grid; a coordinate that is no number is cell 0.
int ClampCell(float f, int n)
{
    if (!(f > 0.0f))
        return 0;
    // Compared as a float before the cast, because converting a value too large for int is
    // undefined.
    if (f >= float(n - 1))
        return n - 1;
    return int(f);
}

// A side of at least one cell, at most what fits a cell index.
int Side(float extent, float cellSize)
{
    const float cells = extent / cellSize;
    if (!(cells > 0.0f))
        return 1;
    // The extra cell holds the maximum edge: an extent of 90 with cells of 30 gives 4, and so does
    // 100.
    return cells >= 65535.0f ? 65536 : int(cells) + 1;
}

} // namespace

eSpatialGrid::eSpatialGrid(float cellSize, const Vector2& minimum, const Vector2& maximum)
    : m_origin(minimum), m_cellSize(cellSize)
{
    m_columns = Side(maximum.x - minimum.x, cellSize);
    m_rows = Side(maximum.y - minimum.y, cellSize);
    m_cells.resize(size_t(m_columns) * size_t(m_rows));
}

void eSpatialGrid::CellOf(const Vector2& point, int& column, int& row) const
{
    column = ClampCell((point.x - m_origin.x) / m_cellSize, m_columns);
    row = ClampCell((point.y - m_origin.y) / m_cellSize, m_rows);
}

void eSpatialGrid::Range(const eSpatialArea& area, int& c0, int& r0, int& c1, int& r1) const
{
    eBoundingBox3 box;
    area.m_object->GetBox3(box);
    CellOf(Vector2(box.min.x, box.min.y), c0, r0);
    CellOf(Vector2(box.max.x, box.max.y), c1, r1);
}

void eSpatialGrid::Insert(eSpatialArea* area)
{
    if (!area || !area->m_object)
        return;
    int c0, r0, c1, r1;
    Range(*area, c0, r0, c1, r1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            m_cells[size_t(c) + size_t(m_columns) * size_t(r)].push_back(area);
}

void eSpatialGrid::Query(const eSpatialArea& query, std::vector<eSpatialArea*>& out) const
{
    // Shared between calls to reuse its memory, so two queries must not run at the same time.
    static std::vector<eSpatialArea*> scratch;
    scratch.clear();
    int c0, r0, c1, r1;
    Range(query, c0, r0, c1, r1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (eSpatialArea* area : m_cells[size_t(c) + size_t(m_columns) * size_t(r)])
                if (area->IsEnabled() && (area->m_typeMask & query.m_filterMask) != 0 &&
                    std::find(scratch.begin(), scratch.end(), area) == scratch.end())
                    scratch.push_back(area);
    const int code = query.m_object->GetType();
    // Sharing a cell only makes an area a candidate; the shapes themselves decide. Hits are
    // appended, and what out already held stays.
    for (eSpatialArea* area : scratch)
        if (eBoundingObject::Intersect(code, *query.m_object, area->m_object->GetType(), *area->m_object))
            out.push_back(area);
}
