// The heightmap's derived data (the level pyramid and the slope classes) and
// the composition of the landscape from pieces (growth, wiping, merging).
#include "entity/terrain/eHeightmap.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/eMatrix.h"
#include "scene/ePlaneFit.h"
#include "scene/eSceneState.h"

#include <algorithm>
#include <cmath>

namespace Terrain {

namespace {

// Derives coarser levels and slope classes from level 0, and composes the landscape by laying
// pieces into that level. Merge finds a piece's bounds in landscape cells, grows the grid to hold
// them, samples the piece for the cells it covers, then refreshes the levels and the slopes of
// that rectangle. Coarse cells take the highest of the finer ones, so levels are refreshed from
// fine to coarse. Work that changes level 0's heights or size marks m_walk stale. World and cell
// coordinates are tied by the offsets, which must move whenever cells are shifted.
inline int Clamp(int v, int low, int high)
{
    return v < low ? low : (v > high ? high : v);
}

// Rounded away from zero; held inside the range a grid index can take.
inline int RoundAway(float v)
{
    // 2.1 becomes 3 and -2.1 becomes -3, so bounds below zero on the low side and above zero on
    // the high side move outward.
    const float r = v > 0.0f ? std::ceil(v) : std::floor(v);
    return int(std::clamp(r, -1.0e9f, 1.0e9f));
}

inline int TruncateIndex(float v)
{
    // Held first, because converting a float outside int's range is undefined. The cast drops the
    // fraction towards zero: -2.7 gives -2.
    return int(std::clamp(v, -1.0e9f, 1.0e9f));
}

// The largest height of the landscape (int16); pieces high above are held there.
inline int16_t StoredHeight(float h)
{
    // 12.9 is stored as 12, and 40000 as 32767.
    return int16_t(std::clamp(TruncateIndex(h), -32768, 32767));
}

// The slope fit's neighbours, in the fit's order.
constexpr int kSlopeOffsets[9][2] = {{-3, 0}, {-2, 2}, {0, 3}, {2, 2}, {3, 0}, {2, -2}, {0, -3}, {-2, -2}, {0, 0}};
constexpr float kDegreesPerStep = 9.549296f; // degrees per radian over the 6 degrees of a class
constexpr int kTopCellSize = 160;

} // namespace

// Both corners are inclusive, and two zero corners stand for the whole grid. A whole rebuild drops
// and remakes the coarse levels; a rectangle refreshes the cells above it in the levels that
// exist.
void eHeightmap::RebuildLevels(Point2i first, Point2i last)
{
    if (m_levels.empty())
        return;
    // Level 0 changed (and below its floor is raised here).
    m_walk.stale = true;
    // A rectangle of just cell (0, 0) looks the same and so costs a full rebuild.
    const bool whole = first == Point2i(0, 0) && last == Point2i(0, 0);
    Level& base = m_levels[0];
    int x0 = 0, y0 = 0, x1 = base.width, y1 = base.height;
    if (whole) {
        m_levels.resize(1);
    } else {
        // From here x1 and y1 are exclusive, hence the added one.
        x0 = std::max(first.x, 0);
        y0 = std::max(first.y, 0);
        x1 = std::min(last.x + 1, base.width);
        y1 = std::min(last.y + 1, base.height);
    }
    // Cells below the lowest real ground (those without ground among them) take it.
    const int floorHeight = int(minHeight);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Cell& cell = base.At(x, y);
            if (cell.height < floorHeight)
                cell.height = int16_t(floorHeight);
        }
    // Until the scene has started, just level 0 is kept up to date.
    if (!Scene::IsStarted())
        return;
    // Doubling goes on while the cell size is below this, so the last level may pass it. An extent
    // of 100 x 300 gives 50, and 10-unit cells lead to levels of 20, 40 and 80.
    const int top = std::min({kTopCellSize, extentX / 2, extentY / 2});
    int c = base.cellSize;
    for (size_t k = 0; c > 0 && c < top; ++k) {
        c *= 2;
        if (whole) {
            const Level& finer = m_levels[k];
            Level coarse;
            coarse.cellSize = c;
            coarse.halfCell = float(c) * 0.5f;
            // Rounded up so that an odd last column keeps a coarse cell: 5 columns become 3.
            coarse.width = (finer.width + 1) / 2;
            coarse.height = (finer.height + 1) / 2;
            coarse.cells.resize(size_t(coarse.width) * size_t(coarse.height));
            m_levels.push_back(std::move(coarse));
        } else if (k + 1 >= m_levels.size()) {
            // The coarse levels were never built (the scene had not started):
            // a rectangle refresh has only level 0 to touch.
            break;
        }
        // Taken after push_back, which may move the levels and leave earlier references dangling.
        const Level& coarse = m_levels[k + 1];
        // Level 0 cells become cells of size c. With 10-unit land cells and c = 40, columns 7 up
        // to but not including 12 become 1 up to 4; the added one takes in a coarse cell covered
        // in part.
        RefreshLevel(k, x0 * kLandCell / c, y0 * kLandCell / c, std::min(coarse.width, x1 * kLandCell / c + 1),
                     std::min(coarse.height, y1 * kLandCell / c + 1));
    }
}

// Gives each coarse cell the highest of the 2 x 2 finer cells under it, so 3, 7, -2 and 5 give 7.
// The coarse ground is then nowhere below the finer ground it was refreshed from. Types and slopes
// of the coarse cells are not written.
void eHeightmap::RefreshLevel(size_t k, int x0, int y0, int x1, int y1)
{
    const Level& finer = m_levels[k];
    Level& coarse = m_levels[k + 1];
    if (finer.cells.empty())
        return;
    for (int j = std::max(y0, 0); j < y1; ++j)
        for (int i = std::max(x0, 0); i < x1; ++i) {
            int h = kNoGround;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    // At an odd edge the last column or row is read twice: with 5 finer columns,
                    // coarse column 2 reads column 4 for both.
                    const int fx = Clamp(2 * i + dx, 0, finer.width - 1), fy = Clamp(2 * j + dy, 0, finer.height - 1);
                    h = std::max(h, int(finer.At(fx, fy).height));
                }
            coarse.At(i, j).height = int16_t(h);
        }
}

// Fits a plane through the cell and eight neighbours, and stores its tilt as a class of 6 degrees.
// Reads level 0's heights, so those must be final before the call.
void eHeightmap::UpdateSlopes(Point2i first, Point2i last)
{
    if (m_levels.empty() || m_levels[0].cells.empty())
        return;
    Level& l = m_levels[0];
    // Widened by 3 because the fit reaches 3 cells away: a changed height alters the slope of
    // cells that far off.
    const int x0 = Clamp(first.x - 3, 0, l.width - 1), x1 = Clamp(last.x + 3, 0, l.width - 1);
    const int y0 = Clamp(first.y - 3, 0, l.height - 1), y1 = Clamp(last.y + 3, 0, l.height - 1);
    const float c = float(l.cellSize);
    Scene::ePlaneFit fit;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            Cell& cell = l.At(x, y);
            if (cell.Excluded()) {
                cell.SetSlope(0);
                continue;
            }
            fit.Reset();
            for (const auto& o : kSlopeOffsets) {
                // Outside the grid the border cell stands in, but its offset stays the unclamped
                // one, so ground is taken to run on level past the edge.
                const Cell& n = l.At(Clamp(x + o[0], 0, l.width - 1), Clamp(y + o[1], 0, l.height - 1));
                // The rise is measured from the centre cell and in cell sizes, the same unit as
                // the offsets, so the fitted a and b are plain rise over run.
                if (!n.Excluded())
                    fit.Add(float(o[0]), float(o[1]), float(n.height - cell.height) / c);
            }
            float nz = 1.0f;
            float a = 0.0f, b = 0.0f, e = 0.0f;
            // Fewer than three points fix no plane; the normal then stays upright and the class is
            // 0.
            if (fit.Count() >= 3 && fit.Solve(a, b, e)) {
                const float q = 1.0f + a * a + b * b;
                nz = q > 1e-10f ? 1.0f / std::sqrt(q) : 1.0f;
            }
            // A rise of one cell per cell along x gives a = 1, q = 2 and nz = 0.707, an angle of
            // 0.785 radians; times 9.549 that is 7.5, so class 7.
            const float angle = std::acos(std::clamp(nz, -1.0f, 1.0f));
            // 90 degrees would come to 15; the last class, 14, takes in everything from 84 degrees
            // up.
            cell.SetSlope(Clamp(int(angle * kDegreesPerStep), 0, 14));
        }
}

void eHeightmap::UpdateAllSlopes()
{
    if (m_levels.empty())
        return;
    // The far corner is one past the grid, which UpdateSlopes clamps back.
    UpdateSlopes({0, 0}, {m_levels[0].width, m_levels[0].height});
}

// ---- composition

void eHeightmap::CheckGrowth(int64_t width, int64_t height, const std::string& owner) const
{
    // The sides come as 64-bit values so that a piece very far away cannot overflow int before
    // this test. A side of exactly kMaxSide passes.
    if (width <= kMaxSide && height <= kMaxSide)
        return;
    Core::RaiseFatalErrorFormat(
        __FILE__, __LINE__,
        Core::format("Land piece of %1% would grow the landscape to %2% x %3% cells; at most %4% a side (is it far "
                     "from the others?)") %
            (owner.empty() ? std::string("an unnamed entity") : owner) % width % height % kMaxSide);
}

// Moves level 0 into a new grid: old cell (x, y) goes to (x + shift.x, y + shift.y), cells pushed
// outside are lost, and the rest of the grid holds fill. Level 0 must exist and the sizes must not
// be negative. Offsets and extents are left to the caller.
void eHeightmap::Resize(int width, int height, Point2i shift, Cell fill)
{
    m_walk.stale = true;
    Level& l = m_levels[0];
    std::vector<Cell> cells(size_t(width) * size_t(height), fill);
    for (int y = 0; y < l.height; ++y) {
        const int ny = y + shift.y;
        if (ny < 0 || ny >= height)
            continue;
        for (int x = 0; x < l.width; ++x) {
            const int nx = x + shift.x;
            if (nx >= 0 && nx < width)
                cells[size_t(ny) * size_t(width) + size_t(nx)] = l.At(x, y);
        }
    }
    l.cells.swap(cells);
    l.width = width;
    l.height = height;
}

// Adds size to the grid's sides, making level 0 if there is none; a negative size shrinks it, down
// to zero. A caller with more changes to make passes rebuild as false and rebuilds later itself.
void eHeightmap::Grow(Point2i size, Point2i shift, bool rebuild)
{
    m_walk.stale = true;
    if (m_levels.empty()) {
        Level l;
        l.cellSize = kLandCell;
        l.halfCell = float(kLandCell) * 0.5f;
        m_levels.push_back(std::move(l));
    }
    Level& l = m_levels[0];
    const int64_t width = int64_t(l.width) + size.x, height = int64_t(l.height) + size.y;
    CheckGrowth(width, height, name);
    Cell grow;
    grow.SetTypes(1, 1);
    Resize(int(std::max<int64_t>(width, 0)), int(std::max<int64_t>(height, 0)), shift, grow);
    extentX = l.cellSize * l.width;
    extentY = l.cellSize * l.height;
    // Keeps the old ground in place in the world: a shift of 2 cells of 10 units raises indices by
    // 2 and the offset by 20, which cancel out.
    offsetX += float(l.cellSize * shift.x);
    offsetY += float(l.cellSize * shift.y);
    if (rebuild)
        RebuildLevels({0, 0}, {0, 0});
}

// World rectangle to cells, one cell wider on each side and held to the grid. With offsetX 100 and
// 10-unit cells, x from -30 to 25 gives 6 to 13.
eAreaRect eHeightmap::CellsUnder(const eAreaRect& rect) const
{
    if (m_levels.empty())
        return {};
    const Level& l = m_levels[0];
    const int ox = TruncateIndex(offsetX), oy = TruncateIndex(offsetY);
    return {std::max(0, (rect.x0 + ox) / kLandCell - 1), std::max(0, (rect.y0 + oy) / kLandCell - 1),
            std::min(l.width - 1, (rect.x1 + ox) / kLandCell + 1), std::min(l.height - 1, (rect.y1 + oy) / kLandCell + 1)};
}

// Overwrites whole cells, types and slope included. Coarse levels and the slopes around the
// rectangle stay as they were until the caller refreshes them.
void eHeightmap::FillRect(const eAreaRect& rect, Cell cell)
{
    if (m_levels.empty())
        return;
    m_walk.stale = true;
    const eAreaRect cells = CellsUnder(rect);
    for (int y = cells.y0; y < cells.y1; ++y)
        for (int x = cells.x0; x < cells.x1; ++x)
            m_levels[0].At(x, y) = cell;
}

// Lays a turned and moved piece into the landscape, limited to rect if one is given. The first
// piece sets heights and types outright; later ones change a cell just where they are higher.
void eHeightmap::Merge(const eHeightmap& piece, const Vector3& position, const Matrix34& placement,
                       const eAreaRect* rect, const std::string& owner)
{
    if (piece.m_levels.empty())
        return;
    m_walk.stale = true;
    // Noted before Grow, which creates level 0 and would make the test false.
    const bool first = m_levels.empty();
    if (first) {
        Grow({2, 2}, {0, 0}, false);
        offsetX = -position.x;
        offsetY = -position.y;
        // The piece's cells fall on the landscape's 10-unit grid.
        offsetX -= std::floor(piece.offsetX * 0.1f + 0.5f) * 10.0f - piece.offsetX;
        // An offset of 34 rounds to 30, so the landscape's offset rises by 4, and row k of an
        // unturned piece falls exactly on row k - 3.
        offsetY -= std::floor(piece.offsetY * 0.1f + 0.5f) * 10.0f - piece.offsetY;
    }
    const Level& source = piece.m_levels[0];
    if (m_levels[0].cellSize != source.cellSize) {
        auto named = [](const std::string& text, const char* otherwise) {
            return text.empty() ? std::string(otherwise) : "\"" + text + "\"";
        };
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                    Core::format("Different grid cell sizes! %1% has %2%-unit cells, %3% (of %4%) %5%") %
                                        named(name, "the landscape") % m_levels[0].cellSize %
                                        named(piece.name, "an unnamed heightmap") %
                                        (owner.empty() ? std::string("an unnamed entity") : owner) % source.cellSize);
    }
    const float c = float(m_levels[0].cellSize);

    // The piece's corners in landscape cells.
    const float pox = piece.offsetX, poy = piece.offsetY;
    const float pex = float(piece.extentX), pey = float(piece.extentY);
    const Vector3 corners[4] = {{-pox, -poy, 0.0f}, {pex - pox, pey - poy, 0.0f}, {pex - pox, -poy, 0.0f},
                                {-pox, pey - poy, 0.0f}};
    float rx0 = 0, ry0 = 0, rx1 = 0, ry1 = 0;
    // A turn can make any corner the outermost, so all four are measured.
    for (int k = 0; k < 4; ++k) {
        Vector3 turned;
        Matrix34::RotateVector(turned, corners[k], placement);
        const float gx = (turned.x + position.x + offsetX) / c, gy = (turned.y + position.y + offsetY) / c;
        rx0 = k ? std::min(rx0, gx) : gx;
        rx1 = k ? std::max(rx1, gx) : gx;
        ry0 = k ? std::min(ry0, gy) : gy;
        ry1 = k ? std::max(ry1, gy) : gy;
    }
    // Infinite or NaN bounds cannot become cell indices, so the merge ends before resizing.
    if (!std::isfinite(rx0) || !std::isfinite(rx1) || !std::isfinite(ry0) || !std::isfinite(ry1))
        return;

    // Grow to hold the piece.
    {
        Level& l = m_levels[0];
        // f and b are zero or negative: the cells to add on the low sides. With 50 columns and a
        // piece from -3.2 to 20, f is -4 and a is 50, so the grid gets 54 columns and old cells
        // move up by 4.
        const int f = std::min(RoundAway(rx0), 0), a = std::max(RoundAway(rx1), l.width);
        const int b = std::min(RoundAway(ry0), 0), cc = std::max(RoundAway(ry1), l.height);
        if (f != 0 || b != 0 || a - f != l.width || cc - b != l.height) {
            CheckGrowth(int64_t(a) - f, int64_t(cc) - b, owner);
            Cell grow;
            grow.SetTypes(1, 1);
            Resize(a - f, cc - b, {-f, -b}, grow);
        }
        // The rectangle moves with the cells; the extents stay those of the first merge.
        if (rx0 < 0.0f) {
            // Offset and bounds follow the shift: in the example above, rx0 goes from -3.2 to 0.8.
            offsetX += float(-f) * c;
            rx0 -= float(f);
            rx1 -= float(f);
        }
        if (ry0 < 0.0f) {
            offsetY += float(-b) * c;
            ry0 -= float(b);
            ry1 -= float(b);
        }
    }

    Level& l = m_levels[0];
    int vx0 = 0, vy0 = 0, vx1 = l.width - 1, vy1 = l.height - 1;
    if (rect) {
        const eAreaRect cells = CellsUnder(*rect);
        vx0 = cells.x0, vy0 = cells.y0, vx1 = cells.x1, vy1 = cells.y1;
    }
    // Cut down to the piece's bounds, so cells out of its reach are not sampled.
    vx0 = std::max(vx0, TruncateIndex(rx0));
    vy0 = std::max(vy0, TruncateIndex(ry0));
    vx1 = std::min({vx1, RoundAway(rx1), l.width});
    vy1 = std::min({vy1, RoundAway(ry1), l.height});

    Matrix34 inverse;
    // A placement without an inverse is treated as unturned.
    if (!Matrix34::Invert(inverse, placement))
        inverse = Matrix34::Identity;
    // The position is already taken off when q is made, so the inverse has just the turn to undo.
    inverse.T = Vector3(0.0f, 0.0f, 0.0f);
    const float pc = float(source.cellSize);
    const float lastColumn = float(source.width - 1), lastRow = float(source.height - 1);
    // Walks landscape cells and looks each up in the piece. Going from piece cells to landscape
    // cells instead would leave holes when the piece is turned.
    for (int j = vy0; j < vy1; ++j)
        for (int i = vx0; i < vx1; ++i) {
            const Vector3 q(c * float(i) - position.x - offsetX, c * float(j) - position.y - offsetY, 0.0f);
            Vector3 local;
            Matrix34::RotateVector(local, q, inverse);
            float u = (pox + local.x) / pc, v = (poy + local.y) / pc;
            // Up to half a cell outside still counts as the edge, which absorbs rounding: -0.3
            // becomes 0, while -0.6 is skipped below.
            if (u >= -0.5f && u <= 0.0f)
                u = 0.0f;
            else if (u > lastColumn && u <= lastColumn + 0.5f)
                u = lastColumn;
            if (v >= -0.5f && v <= 0.0f)
                v = 0.0f;
            else if (v > lastRow && v <= lastRow + 0.5f)
                v = lastRow;
            // Written as a negated range so that NaN, which fails each comparison, is skipped as
            // well.
            if (!(u >= 0.0f && u <= lastColumn && v >= 0.0f && v <= lastRow))
                continue;
            const float h = piece.GetHeight(local, 0) + position.z;
            const Cell& from = source.At(int(u), int(v));
            Cell& cell = l.At(i, j);
            if (first) {
                cell.SetTypes(from.PP(), from.Fx());
                cell.height = StoredHeight(h);
            } else if (h > float(cell.height)) {
                // A piece with both types 0 raises the ground but leaves the types already there.
                if (from.PP() != 0 || from.Fx() != 0)
                    cell.SetTypes(from.PP(), from.Fx());
                cell.height = StoredHeight(h);
            }
            NoteHeight(cell.height);
        }
    // Levels before slopes: RebuildLevels may still raise cells to the floor, and the slope fit
    // reads those heights.
    RebuildLevels({vx0, vy0}, {vx1, vy1});
    UpdateSlopes({vx0, vy0}, {vx1, vy1});
}

} // namespace Terrain
