/*
 * Reduces the terrain to a coarse grid of cell tops, one byte each, and answers ground height
 * queries from it. CurrentHeightGrid keeps one shared grid and rebuilds it on demand when the
 * territory or its land has changed. InstallHeightGrid hands the lookup to the weather services,
 * which then reach the grid through GroundHeight.
 */
#include "units/eVisibilityHeightGrid.h"

#include "entity/eEnvironmentWeather.h"
#include "entity/eHeightmap.h"
#include "entity/eTerritory.h"

#include <algorithm>
#include <cmath>

namespace Visibility {

namespace {

// The grid with the key it was built from; the instance number tells apart two territories that
// happen to share an address.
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
    // The range is tested before the cast, since converting a NaN or an out-of-range float to int
    // is undefined. With size 4, cell 3.7 gives 3, 9 gives 3, and -0.2 or NaN gives 0.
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
    // Cleared first, so a territory without a heightmap leaves an empty grid rather than the old
    // one.
    Clear();
    if (!territory.HasHeightmap())
        return;
    const Terrain::eHeightmap& map = territory.GetHeightmap();
    const Terrain::eHeightmap::Level& level = map.GetLevel(0);
    originX = -map.offsetX;
    originY = -map.offsetY;
    width = std::max(1, int32_t(std::ceil(float(level.width * level.cellSize) / kCell)));
    height = std::max(1, int32_t(std::ceil(float(level.height * level.cellSize) / kCell)));
    // The ground is bilinear between the heightmap's vertices, so a cell's
    // highest point is one of its corners or a point where the vertex lines
    // cross it: sampling those (on each axis its two edges and the lines
    // between) gives the cell's true top.
    const float lineStep = float(level.cellSize);
    auto axisSamples = [&](float origin, float offset, int32_t cells) {
        std::vector<std::vector<float>> samples(static_cast<size_t>(cells));
        for (int32_t i = 0; i < cells; ++i) {
            const float from = origin + float(i) * kCell, to = from + kCell;
            std::vector<float>& at = samples[size_t(i)];
            at.push_back(from);
            // The first line lies strictly beyond the cell's start: with a step of 2 and from +
            // offset = 5 it is at 6, and at 4 it is also 6, as the start is already sampled. A
            // step of 0 would never end the loop.
            if (lineStep > 0.0f)
                for (float line = std::floor((from + offset) / lineStep + 1.0f) * lineStep - offset; line < to;
                     line += lineStep)
                    at.push_back(line);
            at.push_back(to);
        }
        return samples;
    };
    const std::vector<std::vector<float>> xs = axisSamples(originX, map.offsetX, width);
    const std::vector<std::vector<float>> ys = axisSamples(originY, map.offsetY, height);
    std::vector<float> heights(size_t(width) * size_t(height));
    float low = 3.402823e38f, high = -3.402823e38f;
    for (int32_t cy = 0; cy < height; ++cy)
        for (int32_t cx = 0; cx < width; ++cx) {
            float top = -3.402823e38f;
            for (float y : ys[size_t(cy)])
                for (float x : xs[size_t(cx)])
                    top = std::max(top, territory.GetHeight(x, y));
            heights[size_t(cy) * size_t(width) + size_t(cx)] = top;
            low = std::min(low, top);
            high = std::max(high, top);
        }
    base = low;
    offset = 0.0f;
    // Flat ground would divide by zero; with a scale of 1 its cells hold 0 and read back as base.
    scale = high > low ? 255.0f / (high - low) : 1.0f;
    m_cells.resize(heights.size());
    // Rounding up keeps a stored top from falling below the ground, apart from float error. With
    // heights from 10 to 61 the scale is 5, so 20.1 becomes 50.5, is stored as 51 and reads back
    // as 20.2.
    for (size_t i = 0; i < heights.size(); ++i)
        m_cells[i] = uint8_t(std::min(255.0f, std::ceil((heights[i] - base) * scale)));
}

// A point outside the grid takes the height of the nearest edge cell.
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
    // A territory without a heightmap keeps the grid empty, so Build is tried again on each call;
    // callers must expect an empty grid as well as null.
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
