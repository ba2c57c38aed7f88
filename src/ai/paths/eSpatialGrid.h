// A throw-away bucket grid of obstacle areas, filled once per grid search so
// each of its step queries looks only at the areas near the step. Holds
// pointers to the storage's area records without owning them or counting
// them: the records must outlive the grid. Points outside the grid land in
// the border cells. Main thread; Query uses a static scratch list and is
// not re-entrant.
#pragma once

#include "core/eVector.h"

#include <cstddef>
#include <vector>

class eSpatialArea;

class eSpatialGrid
{
public:
    eSpatialGrid(float cellSize, const Vector2& minimum, const Vector2& maximum);
    virtual ~eSpatialGrid() = default;
    eSpatialGrid(const eSpatialGrid&) = delete;
    eSpatialGrid& operator=(const eSpatialGrid&) = delete;

    void Insert(eSpatialArea* area);
    // Active records sharing a bit with the query's filter mask whose shapes
    // meet the query's, each once.
    void Query(const eSpatialArea& query, std::vector<eSpatialArea*>& out) const;
    void CellOf(const Vector2& point, int& column, int& row) const;

    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    const std::vector<eSpatialArea*>& Cell(int column, int row) const
    {
        return m_cells[size_t(column) + size_t(m_columns) * size_t(row)];
    }

private:
    void Range(const eSpatialArea& area, int& c0, int& r0, int& c1, int& r1) const;

    Vector2 m_origin;
    float m_cellSize;
    int m_columns = 1;
    int m_rows = 1;
    std::vector<std::vector<eSpatialArea*>> m_cells;
};
