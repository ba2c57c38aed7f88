/*
 * Samples the current territory's ground into one module-wide grid, built on demand, and answers
 * the weather's height queries from it. A query reaches GroundHeight through the callback that
 * InstallHeightGrid sets, and CurrentHeightGrid rebuilds the shared grid first if the territory or
 * its land differs from the last build. The pointer it returns is to that shared grid, so a later
 * call may change the content behind it.
 */
#include "units/sensing/eVisibilityHeightGrid.h"

#include "entity/environment/eEnvironmentWeather.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eTerritory.h"

#include <algorithm>
#include <cmath>

namespace Visibility {

namespace {

struct eCurrent
{
    eHeightGrid grid;
    const Terrain::eTerritory* territory = nullptr;
    int instance = -1;
    uint32_t revision = 0;
} g_current;

bool GroundHeight(float x, float y, float& height)
{
    const eHeightGrid* grid = CurrentHeightGrid();
    if (!grid || grid->Empty())
        return false;
    height = grid->HeightAt(x, y);
    return true;
}

int CellOf(float v, int size)
{
    const float cell = v / eHeightGrid::kCell;
    // NaN lands in cell 0, and a value past the end is cut before the conversion, since turning a
    // float outside the int range into an int is undefined. With size 15, v 20 gives 2.86 and so
    // cell 2; v 500 gives cell 14.
    const int index = cell != cell ? 0 : (cell < 0.0f ? 0 : (cell >= float(size) ? size - 1 : int(cell)));
    return std::clamp(index, 0, size - 1);
}

} // namespace

void eHeightGrid::Clear()
{
    m_cells.clear();
    width = height = 0;
}

void eHeightGrid::Build(const Terrain::eTerritory& territory)
{
    Clear();
    if (!territory.HasHeightmap())
        return;
    const Terrain::eHeightmap& map = territory.GetHeightmap();
    const Terrain::eHeightmap::Level& level = map.GetLevel(0);
    originX = -map.offsetX;
    originY = -map.offsetY;
    // Rounded up so that a part cell at the far edge is covered: 100 units give 14.3, so 15 cells.
    width = std::max(1, int32_t(std::ceil(float(level.width * level.cellSize) / kCell)));
    height = std::max(1, int32_t(std::ceil(float(level.height * level.cellSize) / kCell)));
    // The ground is bilinear between the heightmap's vertices, so a cell's
    // highest point is one of its corners or a point where the vertex lines
    // cross it: sampling those (on each axis its two edges and the lines
    // between) gives the cell's true top. Each sample is read once and
    // counts for every cell it bounds.
    struct eSample
    {
        float at;
        int32_t first, last; // the cells it lies in or bounds
    };
    const float lineStep = float(level.cellSize);
    auto axisSamples = [&](float origin, float offset, int32_t cells) {
        std::vector<eSample> samples;
        for (int32_t i = 0; i <= cells; ++i) {
            const float from = origin + float(i) * kCell;
            // An inner edge belongs to the cells on both sides, so edge 3 counts for cells 2 and
            // 3; the two outermost edges have one cell.
            samples.push_back({from, std::max(0, i - 1), std::min(i, cells - 1)});
            if (i == cells || !(lineStep > 0.0f))
                continue;
            const float to = origin + float(i + 1) * kCell;
            for (float line = std::floor((from + offset) / lineStep + 1.0f) * lineStep - offset; line < to;
                 line += lineStep)
                samples.push_back({line, i, i});
        }
        return samples;
    };
    const std::vector<eSample> xs = axisSamples(originX, map.offsetX, width);
    const std::vector<eSample> ys = axisSamples(originY, map.offsetY, height);
    std::vector<float> heights(size_t(width) * size_t(height), -3.402823e38f);
    std::vector<float> row(xs.size());
    for (const eSample& y : ys) {
        for (size_t k = 0; k < xs.size(); ++k)
            row[k] = territory.GetHeight(xs[k].at, y.at);
        for (int32_t cy = y.first; cy <= y.last; ++cy) {
            float* cells = &heights[size_t(cy) * size_t(width)];
            for (size_t k = 0; k < xs.size(); ++k)
                for (int32_t cx = xs[k].first; cx <= xs[k].last; ++cx)
                    cells[cx] = std::max(cells[cx], row[k]);
        }
    }
    float low = 3.402823e38f, high = -3.402823e38f;
    for (float top : heights) {
        low = std::min(low, top);
        high = std::max(high, top);
    }
    base = low;
    offset = 0.0f;
    // Flat ground has no range to divide by, so it gets 1, as HeightAt divides by the scale.
    // Ground from 10 to 61 gives 5: a top of 20.1 becomes 50.5, is stored as 51 and reads back as
    // 20.2.
    scale = high > low ? 255.0f / (high - low) : 1.0f;
    m_cells.resize(heights.size());
    for (size_t i = 0; i < heights.size(); ++i)
        m_cells[i] = uint8_t(std::min(255.0f, std::ceil((heights[i] - base) * scale)));
}

float eHeightGrid::HeightAt(float x, float y) const
{
    if (m_cells.empty())
        return 0.0f;
    const int cx = CellOf(x - originX, width);
    const int cy = CellOf(y - originY, height);
    return float(m_cells[size_t(cy) * size_t(width) + size_t(cx)]) / scale + base + offset;
}

const eHeightGrid* CurrentHeightGrid()
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!territory) {
        g_current.territory = nullptr;
        g_current.grid.Clear();
        return nullptr;
    }
    // A territory without a heightmap leaves the grid empty and comes through here on each call;
    // Build then returns early.
    if (territory != g_current.territory || territory->instance != g_current.instance ||
        territory->LandRevision() != g_current.revision || g_current.grid.Empty()) {
        g_current.territory = territory;
        g_current.instance = territory->instance;
        g_current.revision = territory->LandRevision();
        g_current.grid.Build(*territory);
    }
    return &g_current.grid;
}

void InstallHeightGrid()
{
    Scene::Environment::WeatherServices().groundHeight = &GroundHeight;
}

} // namespace Visibility
