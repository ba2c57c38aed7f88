// Terrain and bush cover: heightmap cells behind a crest give lying places,
// vegetation cells dense and tall enough for a pose give bush places; and
// the two measurements the evaluation and the checks read: the vegetation
// height at a point and how much terrain lifts a viewer's sight line.
#include "ai/paths/eCoverRequest.h"
#include "core/eConsoleVar.h"
#include "entity/terrain/eTerritory.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Cover {

// AddTerrainCover adds these three straight to raw cell heights, so they are in the heightmap's
// own height units: how far a neighbour must stand above a cell, how high the eye lies over it,
// and how much above the highest ground must stay hidden.
Core::eConsoleVarInt& TerrainReject();
Core::eConsoleVarInt& TerrainUplift();
Core::eConsoleVarInt& TerrainEnemy();

namespace {

constexpr float kU = LengthUnit;

// Null means no usable ground. The map pointer may already be set by then, so callers test the
// level, not the map.
const Terrain::eHeightmap::Level* GroundLevel(const Terrain::eHeightmap** map)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!territory || !territory->HasHeightmap())
        return nullptr;
    *map = &territory->GetHeightmap();
    const Terrain::eHeightmap::Level& level = (*map)->GetLevel(0);
    return level.width > 0 && level.height > 0 && level.cellSize > 0 ? &level : nullptr;
}

Vector2 CellWorld(const Terrain::eHeightmap& map, const Terrain::eHeightmap::Level& level, int32_t x, int32_t y)
{
    return {float(x * level.cellSize) - map.offsetX, float(y * level.cellSize) - map.offsetY};
}

// Inverse of CellWorld, held to the grid: a point off the map reads as a border cell, so the
// indices can go to At unchecked.
void CellOf(const Terrain::eHeightmap& map, const Terrain::eHeightmap::Level& level, const Vector2& p, int32_t& x, int32_t& y)
{
    x = std::clamp(Terrain::eHeightmap::Truncate((p.x + map.offsetX) / float(level.cellSize)), 0, level.width - 1);
    y = std::clamp(Terrain::eHeightmap::Truncate((p.y + map.offsetY) / float(level.cellSize)), 0, level.height - 1);
}

float VegetationAt(const eVisibilityHeightmap& grid, int32_t cx, int32_t cy)
{
    return grid.LevelHeight(float(grid.Level(cx, cy))) - grid.GroundHeight(cx, cy);
}

} // namespace

// ---- grid line

eGridLine::eGridLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) : x(x0), y(y0)
{
    // The longer axis moves on every step, the shorter one when its error fills up. From (0,0) to
    // (5,2) major is 5 and minor 2: the error runs 2, 4, 6, so y rises at x 3, then 3, 5, so it
    // rises again at x 5 and the line finishes on its end cell.
    const int32_t dx = x1 - x0, dy = y1 - y0;
    sx = dx < 0 ? -1 : 1;
    sy = dy < 0 ? -1 : 1;
    xMajor = std::abs(dx) >= std::abs(dy);
    major = xMajor ? std::abs(dx) : std::abs(dy);
    minor = xMajor ? std::abs(dy) : std::abs(dx);
    steps = major;
}

bool eGridLine::Step()
{
    if (taken >= steps)
        return false;
    ++taken;
    if (xMajor)
        x += sx;
    else
        y += sy;
    error += minor;
    if (error >= major && major > 0) {
        error -= major;
        if (xMajor)
            y += sy;
        else
            x += sx;
    }
    return true;
}

// ---- measurements

float VegetationHeight(const Vector2& point)
{
    const eVisibilityHeightmap& grid = eVisibilityHeightmap::Instance();
    if (grid.IsEmpty())
        return 0.0f;
    const int32_t cx = std::clamp(int32_t((point.x - grid.OriginX()) / eVisibilityHeightmap::kCell), 0, grid.Width() - 1);
    const int32_t cy = std::clamp(int32_t((point.y - grid.OriginY()) / eVisibilityHeightmap::kCell), 0, grid.Height() - 1);
    return VegetationAt(grid, cx, cy);
}

float BushDensity(int32_t cx, int32_t cy, int32_t r, float h)
{
    const eVisibilityHeightmap& grid = eVisibilityHeightmap::Instance();
    if (grid.IsEmpty())
        return 0.0f;
    // The bar is set from the middle cell's ground for the whole square, so on a slope uphill
    // cells clear it more easily.
    const float need = grid.GroundHeight(cx, cy) + h;
    int32_t total = 0, dense = 0;
    for (int32_t y = std::max(0, cy - r); y <= std::min(grid.Height() - 1, cy + r); ++y)
        for (int32_t x = std::max(0, cx - r); x <= std::min(grid.Width() - 1, cx + r); ++x) {
            // Cells beyond the map edge are not counted: with r 1 an inner cell looks at 9 cells
            // and a corner at 4. Eight dense cells of 9 give 0.89, seven give 0.78.
            ++total;
            if (grid.LevelHeight(float(grid.Level(x, y))) >= need)
                ++dense;
        }
    return total ? float(dense) / float(total) : 0.0f;
}

float TerrainLineTest(const Vector3& viewer, const Vector2& place, float tolerance)
{
    const Terrain::eHeightmap* map = nullptr;
    const Terrain::eHeightmap::Level* level = GroundLevel(&map);
    if (!level)
        return 0.0f;
    int32_t px, py, vx, vy;
    CellOf(*map, *level, place, px, py);
    CellOf(*map, *level, Vector2(viewer.x, viewer.y), vx, vy);
    const Vector2 pc = CellWorld(*map, *level, px, py), vc = CellWorld(*map, *level, vx, vy);
    const float g = float(level->At(px, py).height);
    const float d = Vector2::Distance(vc, pc);
    // The height over the place that the ground still hides from the viewer. Each near cell's top
    // is carried along the sight line to the place: a viewer at height 200, 100 away, looking over
    // a top of 60 that is 80 from him gives 200 - 140 * 1.25 = 25. With ground 0 and tolerance 50
    // the result is 0.5.
    float best = g;
    eGridLine line(px, py, vx, vy);
    // At most five cells are read, from the place towards the viewer, so a ridge farther off does
    // not count.
    for (int step = 0; step < 5 && line.Step(); ++step) {
        const Vector2 w = CellWorld(*map, *level, line.x, line.y);
        const float h = float(level->At(line.x, line.y).height);
        const float along = Vector2::Distance(w, vc);
        if (along > 0.00001f)
            best = std::max(best, viewer.z + (h - viewer.z) * d / along);
    }
    return std::clamp((best - g) / tolerance, 0.0f, 1.0f);
}

// ---- passes

void eRequest::AddTerrainCover()
{
    const Terrain::eHeightmap* map = nullptr;
    const Terrain::eHeightmap::Level* level = GroundLevel(&map);
    if (!level)
        return;
    const int reject = TerrainReject().value, uplift = TerrainUplift().value, enemy = TerrainEnemy().value;
    int32_t x0, y0, x1, y1;
    CellOf(*map, *level, Vector2::Subtract(centre, Vector2(radius, radius)), x0, y0);
    CellOf(*map, *level, Vector2::Add(centre, Vector2(radius, radius)), x1, y1);
    // Widened by 4 cells, then cut by one, so the reads of direct neighbours below stay on the map
    // even at its edge.
    x0 = std::max(0, x0 - 4) + 1;
    y0 = std::max(0, y0 - 4) + 1;
    x1 = std::min(level->width - 1, x1 + 4) - 1;
    y1 = std::min(level->height - 1, y1 + 4) - 1;
    auto height = [level](int32_t x, int32_t y) { return float(level->At(x, y).height); };
    static const int kDirections[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const float h0 = height(x, y);
            const float rise = h0 + float(reject);
            if (!(height(x + 1, y) > rise || height(x, y + 1) > rise || height(x - 1, y) > rise || height(x, y - 1) > rise))
                continue;
            const float eye = h0 + float(uplift);
            for (int k = 0; k < 8; ++k) {
                // Three diagonal steps span about 4.2 cells, close to the four of a straight look.
                const int n = k < 4 ? 4 : 3;
                const int32_t ex = x + kDirections[k][0] * n, ey = y + kDirections[k][1] * n;
                if (ex < 0 || ey < 0 || ex >= level->width || ey >= level->height)
                    continue;
                float maxH = height(ex, ey);
                float crest = -1e38f;
                for (int i = 1; i < n; ++i) {
                    const float hi = height(x + kDirections[k][0] * i, y + kDirections[k][1] * i);
                    maxH = std::max(maxH, hi);
                    // Carries the line from the eye over cell i out to the end cell. With the eye
                    // at 10 and the next cell at 30, that is 10 + 20 * 4 = 90; if 30 is also the
                    // highest ground and enemy is 50, then 80 lies below 90 and the cell is
                    // covered.
                    crest = std::max(crest, eye + (hi - eye) * float(n) / float(i));
                }
                if (!(maxH + float(enemy) < crest))
                    continue;
                const Vector2 p = CellWorld(*map, *level, x, y);
                if (IsPlaceFree(p, PoseLying) && !IsNearResult(p) && IsClearOfObstacles(p)) {
                    ePlace place;
                    place.MakeAt(p, TypeTerrainLie);
                    results.push_back(place);
                }
                // One covered direction is enough. It leaves even when the place was dropped,
                // because the other directions would test the same position again.
                break;
            }
        }
}

void eRequest::AddBushCover()
{
    const eVisibilityHeightmap& grid = eVisibilityHeightmap::Instance();
    if (grid.IsEmpty())
        return;
    auto cell = [&grid](float v, float origin, int32_t count) {
        return std::clamp(int32_t((v - origin) / eVisibilityHeightmap::kCell), 0, count - 1);
    };
    const int32_t x0 = cell(centre.x - radius, grid.OriginX(), grid.Width());
    const int32_t x1 = cell(centre.x + radius, grid.OriginX(), grid.Width());
    const int32_t y0 = cell(centre.y - radius, grid.OriginY(), grid.Height());
    const int32_t y1 = cell(centre.y + radius, grid.OriginY(), grid.Height());
    struct eTrial
    {
        float height;
        int32_t r;
        int32_t pose;
    };
    const eTrial standing{1.64f * kU, int32_t(0.3f * kU / 7.0f), PoseStanding};
    const eTrial squat{1.31f * kU, int32_t(0.3f * kU / 7.0f), PoseSquat};
    const eTrial lying{0.7f * kU, int32_t(0.7f * kU / 7.0f), PoseLying};
    // The first trial that passes wins, so this order sets the pose: a bush that would pass them
    // all gives a standing place by default and a lying one with bush_low_first.
    std::vector<eTrial> trials;
    if (bush_lying_only)
        trials = {lying};
    else if (bush_low_first)
        trials = {lying, squat, standing};
    else
        trials = {standing, squat, lying};
    for (int32_t cy = y0; cy <= y1; ++cy)
        for (int32_t cx = x0; cx <= x1; ++cx) {
            // 0.7 U is the lowest trial height, and the middle cell must reach it itself, however
            // dense its neighbours are.
            if (grid.Kind(cx, cy) != 2 || VegetationAt(grid, cx, cy) < 0.7f * kU)
                continue;
            const eTrial* chosen = nullptr;
            float density = 0.0f;
            for (const eTrial& trial : trials) {
                density = BushDensity(cx, cy, trial.r, trial.height);
                if (density >= 0.8f) {
                    chosen = &trial;
                    break;
                }
            }
            if (!chosen)
                continue;
            const Vector2 p(grid.OriginX() + 7.0f * float(cx), grid.OriginY() + 7.0f * float(cy));
            if (!IsPlaceFree(p, chosen->pose) || IsNearResult(p))
                continue;
            ePlace place;
            place.MakeAt(p, chosen->pose == PoseLying ? TypeBushLie : chosen->pose == PoseSquat ? TypeBushSquat : TypeBushStand);
            place.density = density;
            results.push_back(place);
        }
}

} // namespace Cover
