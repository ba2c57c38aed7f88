// The coarse height grid of visibility: the territory's ground sampled on
// 7-unit cells into one byte each, with the grid's origin and three floats
// (scale, base, offset) turning a byte back into a height. The weather lands
// its drops on it. Sampled again whenever the territory or its land changes.
// Main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace Terrain {
class eTerritory;
}

namespace Visibility {

class eHeightGrid
{
public:
    static constexpr float kCell = 7.0f;

    // The highest ground in each cell, rounded up so no point of the cell
    // stands above its byte.
    void Build(const Terrain::eTerritory& territory);
    void Clear();
    bool Empty() const { return m_cells.empty(); }

    // The cell under the point, clamped into the grid; 0 for an empty grid.
    float HeightAt(float x, float y) const;

    float originX = 0.0f, originY = 0.0f;
    int32_t width = 0, height = 0;
    float scale = 1.0f, base = 0.0f, offset = 0.0f;
    const std::vector<uint8_t>& Cells() const { return m_cells; }

private:
    std::vector<uint8_t> m_cells;
};

// The grid of the current territory, resampled when it changed; null
// without a territory.
const eHeightGrid* CurrentHeightGrid();
// Gives the weather its ground.
void InstallHeightGrid();

} // namespace Visibility
