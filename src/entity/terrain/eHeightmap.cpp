#include "entity/terrain/eHeightmap.h"

#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eFourCC.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "render/eLineMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Terrain {

namespace {

inline int Truncate(float v)
{
    return eHeightmap::Truncate(v);
}

inline int Clamp(int v, int low, int high)
{
    return eHeightmap::Clamp(v, low, high);
}

// The read position for the reports of a block being read.
class eBlockFrame : public Core::eDebugReadFrame
{
public:
    eBlockFrame(const std::string& name, IO::eStream& stream) : eDebugReadFrame(name), m_stream(stream) {}

protected:
    uint64_t GetReadPosition() const override { return m_stream.Tell(); }
    uint64_t GetReadSize() const override { return m_stream.Size(); }

private:
    IO::eStream& m_stream;
};

constexpr int kCodes = 64;

} // namespace


void eHeightmap::Load(const std::string& path)
{
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, IO::STREAM_READ);
    if (!stream)
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__, Core::format("Heightmap \"%1%\" cannot be opened") % path);
    if (name.empty())
        name = path;
    Read(*stream);
}

void eHeightmap::Read(IO::eStream& stream)
{
    const std::string file = name.empty() ? std::string("(heightmap)") : name;
    eBlockFrame frame(file, stream);
    auto bad = [&file](int line, const std::string& what) {
        Core::RaiseFatalErrorFormat(__FILE__, line, Core::format("Heightmap \"%1%\": %2%") % file % what);
    };
    auto need = [&stream, &bad](uint64_t bytes, const char* what) {
        if (stream.Remaining() < bytes)
            bad(__LINE__, (Core::format("%1% runs past the end of the file (%2% bytes left, %3% needed)") % what %
                           stream.Remaining() % bytes)
                              .str());
    };

    m_levels.clear();
    m_walk.stale = true;
    need(14, "the header");
    const int cellSize = stream.ReadU8();
    int version = stream.ReadU8();
    if (version > 1)
        version = 2;
    const int width = int16_t(stream.ReadU16());
    const int height = int16_t(stream.ReadU16());
    offsetX = stream.ReadFloat();
    offsetY = stream.ReadFloat();
    // Every query divides by the cell size; a zero one would loop the pyramid forever too.
    if (cellSize == 0)
        bad(__LINE__, "cell size 0");
    if (width < 0 || height < 0)
        bad(__LINE__, (Core::format("negative grid size %1% x %2%") % width % height).str());
    if (width > kMaxSide || height > kMaxSide)
        bad(__LINE__, (Core::format("grid of %1% x %2% cells; at most %3% a side") % width % height % kMaxSide).str());
    if (!std::isfinite(offsetX) || !std::isfinite(offsetY))
        bad(__LINE__, "offset is not a finite number");

    Level level;
    level.cellSize = cellSize;
    level.halfCell = float(cellSize) * 0.5f;
    level.width = width;
    level.height = height;
    extentX = cellSize * width;
    extentY = cellSize * height;

    // Code -> type number; all 0 until the maps fill them.
    int ppTable[kCodes] = {}, fxTable[kCodes] = {};
    if (version == 2) {
        const uint32_t tags[2] = {Core::FourCC("MAP0"), Core::FourCC("MAP1")};
        for (int map = 0; map < 2; ++map) {
            need(5, "a string map");
            if (stream.ReadU32() != tags[map])
                bad(__LINE__, "string map not found");
            const int entries = stream.ReadU8();
            for (int e = 0; e < entries; ++e) {
                need(2, "a string map entry");
                const int code = stream.ReadU8();
                uint32_t nameLength = stream.ReadU8();
                if (nameLength == 255) {
                    need(3, "a string map entry");
                    nameLength = stream.ReadU24();
                }
                need(nameLength, "a string map entry");
                const std::string typeName(reinterpret_cast<const char*>(stream.ReadInPlace(nameLength)), nameLength);
                if (code >= kCodes)
                    bad(__LINE__, (Core::format("string map code %1%; codes are 0 to %2%") % code % (kCodes - 1)).str());
                if (map == 0)
                    ppTable[code] = Scene::GetPPByName(typeName);
                else
                    fxTable[code] = Scene::GetFxByName(typeName);
            }
        }
        need(4, "the grid marker");
        if (stream.ReadU32() != Core::FourCC("GRID"))
            bad(__LINE__, "no GRID marker");
    } else if (version == 1) {
        for (int code = 0; code < kCodes; ++code) {
            ppTable[code] = Scene::V1PPType(code);
            fxTable[code] = Scene::V1FxType(code);
        }
    }

    const uint64_t record = version == 0 ? 3 : 4;
    const uint64_t cells = uint64_t(width) * uint64_t(height);
    need(cells * record, "the grid");
    level.cells.resize(size_t(cells));
    minHeight = 0.0f;
    maxHeight = 0.0f;
    const uint8_t* bytes = nullptr;
    for (uint64_t i = 0; i < cells; ++i) {
        // A row at a time: the window never has to hold the whole grid.
        if (i % uint64_t(width) == 0)
            bytes = stream.ReadInPlace(size_t(uint64_t(width) * record));
        const uint8_t* r = bytes + (i % uint64_t(width)) * record;
        Cell& cell = level.cells[size_t(i)];
        cell.height = int16_t(uint16_t(r[0] | r[1] << 8));
        int pp = 0, fx = 0;
        if (version == 0) {
            Scene::LegacyTypes(r[2], pp, fx);
        } else {
            if (r[2] >= kCodes || r[3] >= kCodes)
                bad(__LINE__, (Core::format("cell %1% has code %2%; codes are 0 to %3%") % i % int(std::max(r[2], r[3])) %
                               (kCodes - 1))
                                  .str());
            pp = ppTable[r[2]];
            fx = fxTable[r[3]];
        }
        cell.word = 0;
        cell.SetTypes(pp, fx);
        NoteHeight(cell.height);
    }
    if (stream.HasError())
        bad(__LINE__, "the grid runs past the end of the file");
    m_levels.push_back(std::move(level));
    RebuildLevels({0, 0}, {0, 0});
    UpdateAllSlopes();
}

void eHeightmap::NoteHeight(int h)
{
    if (float(h) > maxHeight)
        maxHeight = float(h);
    if (h > kNoGround && float(h) < minHeight)
        minHeight = float(h);
}

Point2i eHeightmap::WorldToCell(const Vector3& point, int level) const
{
    if (m_levels.empty())
        return {0, 0};
    const int c = m_levels[size_t(level)].cellSize;
    return {CellIndex(Truncate(point.x + offsetX), c), CellIndex(Truncate(point.y + offsetY), c)};
}

Vector3 eHeightmap::GetNormal(const Vector3& point, int level) const
{
    if (m_levels.empty() || m_levels[size_t(level)].cells.empty() || m_levels[0].cells.empty())
        return Vector3(0.0f, 0.0f, 1.0f);
    const Level& l = m_levels[size_t(level)];
    const Level& base = m_levels[0];
    const float d = l.halfCell;
    // Each sample moves the world point, then takes it to the grid, as a height query does.
    const float gx = point.x + offsetX, gy = point.y + offsetY;
    Vector3 n(Blend(base, (point.x - d) + offsetX, gy) - Blend(base, (point.x + d) + offsetX, gy),
              Blend(base, gx, (point.y - d) + offsetY) - Blend(base, gx, (point.y + d) + offsetY), float(l.cellSize));
    Vector3::Normalize(n);
    return n;
}

void eHeightmap::GetCellTypes(Point2i cell, int& pp, int& fx) const
{
    pp = fx = 0;
    if (m_levels.empty() || m_levels[0].cells.empty())
        return;
    const Level& l = m_levels[0];
    const Cell& c = l.At(Clamp(cell.x, 0, l.width - 1), Clamp(cell.y, 0, l.height - 1));
    pp = c.PP();
    fx = c.Fx();
}

float eHeightmap::CoarseBound(const Level& l, const Vector3& a, const Vector3& b) const
{
    const float ax = a.x + offsetX, ay = a.y + offsetY, bx = b.x + offsetX, by = b.y + offsetY;
    // Within a cell before the first row or column the fine ground extrapolates
    // its first slope, above every stored height.
    const float strip = -float(m_levels[0].cellSize);
    if ((std::min(ax, bx) < 0.0f && std::max(ax, bx) > strip) || (std::min(ay, by) < 0.0f && std::max(ay, by) > strip))
        return std::numeric_limits<float>::infinity();
    // Each coarse height is the largest of the finer ones from it up to the
    // next, so the largest around the cells the step crosses bounds the fine
    // ground under the step.
    const int c = l.cellSize;
    const int x0 = Clamp(CellIndex(Truncate(std::min(ax, bx)), c), 0, l.width - 1);
    const int x1 = Clamp(CellIndex(Truncate(std::max(ax, bx)), c) + 1, 0, l.width - 1);
    const int y0 = Clamp(CellIndex(Truncate(std::min(ay, by)), c), 0, l.height - 1);
    const int y1 = Clamp(CellIndex(Truncate(std::max(ay, by)), c) + 1, 0, l.height - 1);
    int top = kNoGround;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            top = std::max(top, int(l.At(x, y).height));
    return float(top);
}

Vector3 eHeightmap::MeetingPoint(const Vector3& q, const Vector3& p, float t) const
{
    // The blend between the two samples treats the ground as straight; at a
    // cliff edge that point lies far under the ground or in the air above it,
    // so it is narrowed down between the sample above and the one below.
    float above = 0.0f, below = 1.0f;
    Vector3 m = q + (p - q) * t;
    for (int i = 0; i < 24; ++i) {
        const float gap = m.z - GetHeight(m, 0);
        if (std::fabs(gap) <= 0.01f)
            break;
        (gap > 0.0f ? above : below) = t;
        t = 0.5f * (above + below);
        m = q + (p - q) * t;
    }
    return m;
}

void eHeightmap::RefreshWalkBounds() const
{
    const Level& l = m_levels[0];
    const int w = l.width, h = l.height;
    m_walk.tilesX = (w + kWalkTile - 1) / kWalkTile;
    m_walk.tilesY = (h + kWalkTile - 1) / kWalkTile;
    m_walk.tops.assign(size_t(m_walk.tilesX) * size_t(m_walk.tilesY), 0.0f);
    m_walk.width = w;
    m_walk.height = h;
    // A cell's height bounds the blends of the cells left of and below it
    // too: it is their far corner.
    constexpr int kLowest = std::numeric_limits<int16_t>::min();
    std::vector<int> column(size_t(m_walk.tilesX));
    for (int ty = 0; ty < m_walk.tilesY; ++ty) {
        std::fill(column.begin(), column.end(), kLowest);
        const int y1 = std::min(ty * kWalkTile + kWalkTile, h - 1);
        for (int y = ty * kWalkTile; y <= y1; ++y) {
            const Cell* row = &l.cells[size_t(y) * size_t(w)];
            for (int tx = 0; tx < m_walk.tilesX; ++tx) {
                const int x1 = std::min(tx * kWalkTile + kWalkTile, w - 1);
                int top = column[size_t(tx)];
                for (int x = tx * kWalkTile; x <= x1; ++x)
                    top = std::max(top, int(row[x].height));
                column[size_t(tx)] = top;
            }
        }
        // The blend's last step (a + (b - a) x fx) may round a few float
        // steps past its corners' highest height; the margin covers it.
        for (int tx = 0; tx < m_walk.tilesX; ++tx)
            m_walk.tops[size_t(ty) * size_t(m_walk.tilesX) + size_t(tx)] = float(column[size_t(tx)]) + kWalkMargin;
    }
    m_walk.top = -std::numeric_limits<float>::infinity();
    for (float top : m_walk.tops)
        m_walk.top = std::max(m_walk.top, top);
    m_walk.stale = false;
}

namespace {

// Steps from sample i (at p, inside the box) while the samples stay in the
// box: grid coordinates in [x0, x1) x [y0, y1), height at or above top.
// Each coordinate of an accumulated sum with a fixed step moves one way, so
// when the sample eight steps on is inside, so are those between: whole
// runs of eight are taken with one test, then single steps.
inline void Skip(Vector3& p, Vector3& before, int& i, int n, const Vector3& s, float ox, float oy, float top,
                 float x0, float x1, float y0, float y1)
{
    constexpr int kRun = 8;
    auto inside = [&](const Vector3& v) {
        const float gx = v.x + ox, gy = v.y + oy;
        return v.z >= top && gx >= x0 && gx < x1 && gy >= y0 && gy < y1;
    };
    while (n - i >= kRun) {
        Vector3 q = p, last = p;
        for (int k = 0; k < kRun; ++k) {
            last = q;
            q = q + s;
        }
        if (!inside(q))
            break;
        before = last;
        p = q;
        i += kRun;
    }
    do {
        before = p;
        p = p + s;
        ++i;
    } while (i <= n && inside(p));
}

} // namespace

bool eHeightmap::WalkGround(const Vector3& from, const Vector3& s, int n, Vector3* out) const
{
    const Level& l = m_levels[0];
    if (l.cells.empty()) {
        // No cells: every height is 0.
        Vector3 p = from + s;
        for (int i = 0; i <= n; ++i, p = p + s)
            if (p.z < 0.0f) {
                const Vector3 q = p - s;
                if (out)
                    *out = 0.0f < q.z ? MeetingPoint(q, p, q.z / (q.z + (0.0f - p.z))) : q;
                return true;
            }
        return false;
    }
    if (m_walk.stale || m_walk.width != l.width || m_walk.height != l.height)
        RefreshWalkBounds();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const float ox = offsetX, oy = offsetY;
    const int cellSize = l.cellSize;
    const float span = float(kWalkTile * cellSize);
    const float highest = m_walk.top;
    Vector3 p = from + s;
    // The sample before p (the start before the first).
    Vector3 before = from;
    // The blended height at `before`, when it was taken.
    float previous = 0.0f;
    bool known = false;
    for (int i = 0; i <= n;) {
        const float gx = p.x + ox, gy = p.y + oy;
        // Before the first row or column a blend extrapolates, so no bound
        // holds there; elsewhere a blend inside a block is at most its top.
        if (gx >= 0.0f && gy >= 0.0f) {
            if (p.z >= highest) {
                Skip(p, before, i, n, s, ox, oy, highest, 0.0f, kInfinity, 0.0f, kInfinity);
                known = false;
                continue;
            }
            const int tx = std::min(CellIndex(Truncate(gx), cellSize) / kWalkTile, m_walk.tilesX - 1);
            const int ty = std::min(CellIndex(Truncate(gy), cellSize) / kWalkTile, m_walk.tilesY - 1);
            const float top = m_walk.tops[size_t(ty) * size_t(m_walk.tilesX) + size_t(tx)];
            if (p.z >= top) {
                // The block's cells are those whose grid coordinates lie in
                // [x0, x1) x [y0, y1); the last row and column of blocks take
                // everything beyond the grid, where the edge continues.
                const float x0 = float(tx) * span, y0 = float(ty) * span;
                const float x1 = tx == m_walk.tilesX - 1 ? kInfinity : x0 + span;
                const float y1 = ty == m_walk.tilesY - 1 ? kInfinity : y0 + span;
                Skip(p, before, i, n, s, ox, oy, top, x0, x1, y0, y1);
                known = false;
                continue;
            }
        }
        const float h = Blend(l, gx, gy);
        if (p.z < h) {
            if (out) {
                const Vector3 q = p - s;
                if (!known)
                    previous = GetHeight(before, 0);
                *out = previous < q.z ? MeetingPoint(q, p, (q.z - previous) / ((q.z - previous) + (h - p.z))) : q;
            }
            return true;
        }
        previous = h;
        known = true;
        before = p;
        p = p + s;
        ++i;
    }
    return false;
}

bool eHeightmap::Intersect(const Vector3& from, const Vector3& to, Vector3* out, int level) const
{
    if (m_levels.empty() || level < 0 || level >= int(m_levels.size()))
        return false;
    Vector3 d = to - from;
    const float length = Vector3::Normalize(d);
    // A zero-length (or non-finite) segment meets nothing; the logarithm and
    // the step count below need a positive length.
    if (!(length > 0.0f) || !std::isfinite(length))
        return false;
    const int last = int(m_levels.size()) - 1;
    // With level 0 alone the start can only be level 0.
    if (level == last && last > 0) {
        const float start = std::log(length / float(m_levels[0].cellSize));
        level = Clamp(Truncate(start), 0, last);
    }
    const Level& l = m_levels[size_t(level)];
    const float c = float(l.cellSize);
    const float step = c < length ? c : length;
    const Vector3 s = d * step;
    const int n = Truncate(length / step);
    if (level == 0)
        return WalkGround(from, s, n, out);
    Vector3 p = from + s;
    for (int i = 0; i <= n; ++i) {
        const Vector3 q = p - s;
        // A coarse level's blend can lie below the fine ground between its
        // samples (a narrow ridge): the step goes down a level wherever its
        // lower end is under the highest coarse sample around it.
        if (std::min(q.z, p.z) < CoarseBound(l, q, p) && Intersect(q, p, out, level - 1))
            return true;
        p = p + s;
    }
    return false;
}

void eHeightmap::ClearLevels(bool all)
{
    m_walk.stale = true;
    if (all)
        m_levels.clear();
    else if (m_levels.size() > 1)
        m_levels.resize(1);
}

} // namespace Terrain
