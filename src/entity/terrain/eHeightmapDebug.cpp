// The heightmap's debug overlay: the grid as coloured lines a little above
// the ground, by height, by terrain type or by slope class, in blocks of
// 20 x 20 cells culled by the view and thinned with the camera's distance.
#include "entity/terrain/eHeightmap.h"

#include "core/eConsoleVar.h"
#include "core/eRGBAColor.h"
#include "core/eRegistry.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "geometry/eBox.h"
#include "render/eCamera.h"
#include "render/eLineMesh.h"

#include <algorithm>

namespace Terrain {

// Gathers the heightmap grid as line segments in one line mesh and flushes that to the pipeline.
// The first draw creates the overlay's state and fills its two colour tables from the registry;
// later draws reuse both. Each draw picks a level, walks its blocks, drops those out of view or
// too far away, and adds two lines for each cell it visits. The console variables are read anew on
// each draw, while the mode argument decides how a cell is coloured.
Core::eConsoleVarInt v_hmapLod("v_hmapLod", 0, "the heightmap overlay's level");
Core::eConsoleVarInt v_hmapLevel("v_hmapLevel", 1, "the heightmap overlay's slope class drawn blue from (mode 2)");
Core::eConsoleVarInt v_hmapEx("v_hmapEx", 0, "the heightmap overlay draws each cell as its two edges");

namespace {

// At two lines a cell, 40000 lines cover 20000 cells, or 50 whole blocks at step 1.
constexpr int kMeshLines = 40000;
// A multiple of each step StepFor can return (1, 2, 5, 10), so the lines of neighbouring blocks
// meet at the border.
constexpr int kBlock = 20;
constexpr float kLift = 1.5f;
constexpr uint32_t kUnlisted = 0xff606060u;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kGrey = 0xff7f7f7fu;
constexpr uint32_t kBlue = 0xff0000f0u;

// The drawing step in cells for a camera distance; 0 beyond the last band.
int StepFor(float distance)
{
    if (distance < 1000.0f)
        return 1;
    if (distance < 2000.0f)
        return 2;
    if (distance < 4000.0f)
        return 5;
    if (distance < 8000.0f)
        return 10;
    return 0;
}

// Writes just the entries whose name find turns into 0 to 255; the rest keep what the caller
// filled in, as does the whole table when the key is missing.
void ReadColours(const char* key, uint32_t (&table)[256], int (*find)(const std::string&))
{
    const eRegistryKey colours(key);
    if (!colours.Exists())
        return;
    for (size_t i = 0; i < colours.ChildCount(); ++i) {
        const eRegistryNode* child = colours.GetNode()->Child(i);
        const int number = find(child->Name());
        if (number >= 0 && number < 256)
            table[number] = ColorFromText(child->Value().c_str()).AsWord();
    }
}

} // namespace

struct eHeightmap::eDebugOverlay
{
    eRefPtr<eLineMesh> mesh;
    // Indexed by a cell's PP(), as fxColours is by its Fx().
    uint32_t ppColours[256];
    uint32_t fxColours[256];
};

// Here, where the overlay is a complete type.
eHeightmap::eHeightmap() = default;

eHeightmap::~eHeightmap()
{
    m_levels.clear();
    m_debug.reset();
    name.clear();
}

// Mode 1 shows the terrain types, mode 2 the slope classes, any other value the height. Of origin
// only z is used; x and y come from the heightmap's own offsets.
void eHeightmap::DrawDebug(Render::ePipeline* pipeline, const Vector3& origin, int mode)
{
    if (m_levels.empty())
        return;
    if (!m_debug) {
        m_debug = std::make_unique<eDebugOverlay>();
        m_debug->mesh = eRefPtr<eLineMesh>::Adopt(new eLineMesh(kMeshLines));
        // The fill has to come before ReadColours, which leaves unlisted entries alone.
        std::fill(std::begin(m_debug->ppColours), std::end(m_debug->ppColours), kUnlisted);
        std::fill(std::begin(m_debug->fxColours), std::end(m_debug->fxColours), kUnlisted);
        ReadColours(kPassabilityColorsKey, m_debug->ppColours, &Scene::FindPP);
        ReadColours(kEffectColorsKey, m_debug->fxColours, &Scene::FindFx);
    }
    const eCamera* camera = Render::CurrentCamera;
    if (!camera)
        return;
    eLineMesh& lines = *m_debug->mesh;
    // Out-of-range levels are held: 7 with four levels draws level 3.
    const Level& l = m_levels[size_t(std::clamp(v_hmapLod.value, 0, int(m_levels.size()) - 1))];
    if (l.cells.empty())
        return;
    const float c = float(l.cellSize);
    // The small addend keeps the division in colourOf from being by zero on flat ground.
    const float range = maxHeight - minHeight + 0.0001f;
    const bool edges = v_hmapEx.value != 0;
    // Cell to world: column 3 of 10-unit cells with offsetX 100 lies at x = -70.
    auto point = [&](int x, int y, float h) {
        return Vector3(float(x) * c - offsetX, float(y) * c - offsetY, h + kLift + origin.z);
    };
    // Past the last column or row the edge cell's height is used, so the outer lines run out
    // level.
    auto heightAt = [&l](int x, int y) {
        return float(l.At(std::min(x, l.width - 1), std::min(y, l.height - 1)).height);
    };
    auto colourOf = [&](const Cell& cell, int x, int y, int bx, int by) {
        if (mode == 2)
            return cell.Slope() < v_hmapLevel.value ? kGrey : kBlue;
        // A block's first row and column are white, which makes the blocks themselves visible.
        if (x == bx || y == by)
            return kWhite;
        // A quarter of the way up gives t = 0.25, so red 63 and blue 191.
        const float t = (float(cell.height) - minHeight) / range;
        const uint32_t red = uint32_t(std::clamp(t, 0.0f, 1.0f) * 255.0f);
        const uint32_t blue = uint32_t(std::clamp(1.0f - t, 0.0f, 1.0f) * 255.0f);
        return 0xff000000u | red << 16 | blue;
    };

    lines.Lock();
    // Rounded up so a partial block counts: 45 cells make 3 blocks.
    const int blocksX = (l.width + kBlock - 1) / kBlock, blocksY = (l.height + kBlock - 1) / kBlock;
    // Blocks run from the last to the first, so when the mesh fills up the low-numbered ones are
    // missing.
    for (int by = blocksY - 1; by >= 0; --by)
        for (int bx = blocksX - 1; bx >= 0; --bx) {
            const int x0 = bx * kBlock, y0 = by * kBlock;
            const int x1 = std::min(x0 + kBlock, l.width), y1 = std::min(y0 + kBlock, l.height);
            const Vector3 corner = point(x0, y0, 0.0f);
            // The box takes the height range of the whole map, which spares a scan of the block's
            // cells.
            const Box3 box(Vector3(corner.x, corner.y, minHeight), Vector3(corner.x + float(x1 - x0) * c,
                                                                           corner.y + float(y1 - y0) * c, maxHeight));
            if (!camera->GetFrustum().IntersectsBox(box))
                continue;
            const Vector3 eye = camera->GetEye();
            // Measured to the block's low corner, so one step holds for the whole block.
            const int step = StepFor((Vector3(corner.x, corner.y, minHeight) - eye).Length());
            if (step == 0)
                continue;
            for (int y = y0; y < y1; y += step)
                for (int x = x0; x < x1; x += step) {
                    const Cell& cell = l.At(x, y);
                    const float h = cell.height;
                    const Vector3 p = point(x, y, h);
                    bool ok = true;
                    if (mode == 1) {
                        // Two level strokes of half a step each: along x in the fx colour, along y
                        // in the pp colour.
                        const float half = float(step) * c * 0.5f;
                        ok = lines.AddLine(p, p + Vector3(half, 0.0f, 0.0f), m_debug->fxColours[cell.Fx()]) &&
                             lines.AddLine(p, p + Vector3(0.0f, half, 0.0f), m_debug->ppColours[cell.PP()]);
                    } else {
                        const uint32_t colour = colourOf(cell, x, y, x0, y0);
                        // With v_hmapEx both ends keep the cell's height, so cells look like flat
                        // steps; otherwise the line runs to the neighbour's height and follows the
                        // ground.
                        const float hx = edges ? h : heightAt(x + step, y);
                        const float hy = edges ? h : heightAt(x, y + step);
                        ok = lines.AddLine(p, point(x + step, y, hx), colour) &&
                             lines.AddLine(p, point(x, y + step, hy), colour);
                    }
                    if (!ok) {
                        // Full: what there is goes to the frame, and the pass ends.
                        lines.Flush(pipeline);
                        return;
                    }
                }
        }
    lines.Flush(pipeline);
}

} // namespace Terrain
