/*
 * Answers height, normal, ray and water questions about the scene's one territory, held in
 * g_territory. SetGroundMesh copies the mesh's triangles into world space and files them in a grid
 * of square cells; height and normal queries search one cell through Under, while IntersectRay
 * walks the cells along a segment. The free functions at the end wrap the territory for other
 * modules and give neutral answers while there is none. An empty m_cellStart marks a territory
 * without ground; Under and IntersectRay test it before touching the grid.
 */
#include "entity/eTerritory.h"

#include "entity/eTerrainServices.h"
#include "render/eShadows.h"
#include "visuals/eBigMesh.h"
#include "visuals/eViewServices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace Terrain {

namespace {

std::unique_ptr<eTerritory> g_territory;

// Cells per side at most; a bigger map gets bigger cells.
constexpr int kMaxSide = 1024;
constexpr float kEpsilon = 1e-6f;

// Where a segment from + t (to - from) meets the triangle, t in [0, 1].
bool SegmentTriangle(const Vector3& from, const Vector3& d, const Vector3& a, const Vector3& b, const Vector3& c,
                     float& t)
{
    // Solves for the barycentric weights u (of b) and v (of c) by cross products
    // (Möller-Trumbore). A determinant near zero means the segment runs parallel to the plane or
    // the triangle has no area. Its sign is not tested, so a hit counts from above and from below.
    const Vector3 e1 = b - a, e2 = c - a;
    const Vector3 p = Vector3::Cross(d, e2);
    const float det = Vector3::Dot(e1, p);
    if (std::fabs(det) < kEpsilon)
        return false;
    const float inv = 1.0f / det;
    const Vector3 s = from - a;
    const float u = Vector3::Dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3 q = Vector3::Cross(s, e1);
    const float v = Vector3::Dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    t = Vector3::Dot(e2, q) * inv;
    return t >= 0.0f && t <= 1.0f;
}

} // namespace

eTerritory::eTerritory() = default;
eTerritory::~eTerritory() = default;

void eTerritory::SetGroundMesh(eBigMesh* mesh, const Matrix34& world)
{
    // The triangles are copied and the mesh is not kept, so a mesh that changes or moves needs
    // another call. Clearing first means a null mesh, or one without usable triangles, leaves the
    // territory without a heightmap.
    m_triangles.clear();
    m_cellStart.clear();
    m_cellItems.clear();
    m_columns = m_rows = 0;
    if (!mesh)
        return;
    // The live triangles are the ones the mesh's grid files, in index order.
    const int32_t triangleCount = std::max<int32_t>(0, mesh->GetTriangleCount());
    // One mark per index, so a triangle listed in several cells is taken once.
    std::vector<uint8_t> live(size_t(triangleCount), 0);
    for (const eBigMesh::eCell& cell : mesh->GetGrid().cells)
        for (int32_t index : cell.triangles)
            if (index >= 0 && index < triangleCount)
                live[size_t(index)] = 1;

    m_triangles.reserve(size_t(std::count(live.begin(), live.end(), uint8_t(1))));
    Box3 extent;
    bool first = true;
    for (int32_t index = 0; index < triangleCount; ++index) {
        if (!live[size_t(index)])
            continue;
        Vector3 corners[3];
        mesh->GetTriangle(index, corners);
        eTriangle t;
        t.a = world.TransformPoint(corners[0]);
        t.b = world.TransformPoint(corners[1]);
        t.c = world.TransformPoint(corners[2]);
        // Taken from the placed corners, so scaling in the world matrix cannot skew it.
        t.normal = Vector3::Cross(t.b - t.a, t.c - t.a);
        if (Vector3::Normalize(t.normal) <= kEpsilon)
            continue; // no plane: it holds no ground
        if (t.normal.z < 0.0f)
            t.normal = Vector3(-t.normal.x, -t.normal.y, -t.normal.z);
        for (const Vector3& p : {t.a, t.b, t.c}) {
            if (first)
                extent = Box3(p, p);
            else
                extent.AddPoint(p);
            first = false;
        }
        m_triangles.push_back(t);
    }
    if (m_triangles.empty())
        return;
    m_low = extent.min.z;
    m_high = extent.max.z;
    m_origin = Vector2(extent.min.x, extent.min.y);
    const float side = std::max(extent.max.x - extent.min.x, extent.max.y - extent.min.y);
    // Cells are at least 64 units wide. An extent of 1000 by 500 gives size 64, 17 columns and 9
    // rows. The one added to each count gives the far edge a cell: with a width of 128, x = 128
    // falls in column 2 of 3.
    m_cellSize = std::max(64.0f, side / float(kMaxSide));
    m_columns = std::max(1, int(std::ceil((extent.max.x - extent.min.x) / m_cellSize)) + 1);
    m_rows = std::max(1, int(std::ceil((extent.max.y - extent.min.y) / m_cellSize)) + 1);
    // Two passes over the triangles' cell rectangles: the counts, then the
    // items in triangle order, all cells in one array.
    const size_t cells = size_t(m_columns) * size_t(m_rows);
    // Counts go one slot up, so the running sum turns them into start offsets: counts 2, 0, 1
    // become 0, 2, 2, 3. The extra last entry is the total and closes the last cell's range.
    m_cellStart.assign(cells + 1, 0);
    auto forEachCell = [this](const eTriangle& t, auto&& visit) {
        const int x0 = Column(std::min({t.a.x, t.b.x, t.c.x})), x1 = Column(std::max({t.a.x, t.b.x, t.c.x}));
        const int y0 = Row(std::min({t.a.y, t.b.y, t.c.y})), y1 = Row(std::max({t.a.y, t.b.y, t.c.y}));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                visit(size_t(CellIndex(x, y)));
    };
    for (const eTriangle& t : m_triangles)
        forEachCell(t, [this](size_t cell) { ++m_cellStart[cell + 1]; });
    for (size_t cell = 0; cell < cells; ++cell)
        m_cellStart[cell + 1] += m_cellStart[cell];
    m_cellItems.resize(size_t(m_cellStart[cells]));
    // A moving write position per cell; m_cellStart itself must stay as it is for Cell.
    std::vector<int32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (size_t i = 0; i < m_triangles.size(); ++i)
        forEachCell(m_triangles[i], [&](size_t cell) { m_cellItems[size_t(fill[cell]++)] = int32_t(i); });
}

int eTerritory::Column(float x) const
{
    // Places before the grid give column 0 and places past it the last column, so Under needs no
    // bounds test; its triangle test rejects points outside.
    const float f = (x - m_origin.x) / m_cellSize;
    return f > 0.0f ? std::min(int(f), m_columns - 1) : 0;
}

int eTerritory::Row(float y) const
{
    const float f = (y - m_origin.y) / m_cellSize;
    return f > 0.0f ? std::min(int(f), m_rows - 1) : 0;
}

const eTerritory::eTriangle* eTerritory::Under(float x, float y, float& z) const
{
    if (m_cellStart.empty())
        return nullptr;
    const eTriangle* best = nullptr;
    for (int32_t index : Cell(CellIndex(Column(x), Row(y)))) {
        const eTriangle& t = m_triangles[size_t(index)];
        // The point's barycentric place in the triangle's plane projection.
        const float d = (t.b.y - t.c.y) * (t.a.x - t.c.x) + (t.c.x - t.b.x) * (t.a.y - t.c.y);
        // Near zero the triangle stands upright and covers no ground in the plane.
        if (std::fabs(d) < kEpsilon)
            continue;
        const float u = ((t.b.y - t.c.y) * (x - t.c.x) + (t.c.x - t.b.x) * (y - t.c.y)) / d;
        const float v = ((t.c.y - t.a.y) * (x - t.c.x) + (t.a.x - t.c.x) * (y - t.c.y)) / d;
        const float w = 1.0f - u - v;
        // The small tolerance keeps a point on an edge shared by two triangles from falling
        // between them.
        if (u < -kEpsilon || v < -kEpsilon || w < -kEpsilon)
            continue;
        const float h = u * t.a.z + v * t.b.z + w * t.c.z;
        // z is read only once best is set, so the caller's value does not matter; with no triangle
        // it stays untouched.
        if (!best || h > z) {
            best = &t;
            z = h;
        }
    }
    return best;
}

float eTerritory::GetHeight(float x, float y) const
{
    float z = 0.0f;
    return Under(x, y, z) ? z : 0.0f;
}

Vector3 eTerritory::GetNormal(float x, float y) const
{
    float z = 0.0f;
    const eTriangle* t = Under(x, y, z);
    return t ? t->normal : Vector3(0.0f, 0.0f, 1.0f);
}

bool eTerritory::IntersectRay(const Vector3& from, const Vector3& to, Vector3& hit) const
{
    if (m_cellStart.empty())
        return false;
    const Vector3 d = to - from;
    // The part of the segment over the grid's rectangle.
    float t0 = 0.0f, t1 = 1.0f;
    const float lo[2] = {m_origin.x, m_origin.y};
    const float hi[2] = {m_origin.x + float(m_columns) * m_cellSize, m_origin.y + float(m_rows) * m_cellSize};
    const float start[2] = {from.x, from.y}, delta[2] = {d.x, d.y};
    // Clips t to the grid on both axes. A segment that does not move on an axis must already lie
    // inside it, which also avoids a division by zero.
    for (int axis = 0; axis < 2; ++axis) {
        if (std::fabs(delta[axis]) < kEpsilon) {
            if (start[axis] < lo[axis] || start[axis] > hi[axis])
                return false;
            continue;
        }
        float a = (lo[axis] - start[axis]) / delta[axis], b = (hi[axis] - start[axis]) / delta[axis];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    if (t0 > t1)
        return false;

    // Cell by cell along the segment; a hit is final once the walk has passed it.
    const Vector3 entry = from + d * t0;
    int cx = Column(entry.x), cy = Row(entry.y);
    const int stepX = d.x > 0.0f ? 1 : -1, stepY = d.y > 0.0f ? 1 : -1;
    auto boundary = [this](int cell, int step, float origin) {
        return origin + float(cell + (step > 0 ? 1 : 0)) * m_cellSize;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // nextX and nextY are the t at which the segment leaves the current cell on each axis. With
    // origin 0, cells of 64, from.x 10 and d.x 100, nextX is (64 - 10) / 100 = 0.54 and each
    // further column adds 0.64. An axis without movement gets infinity and is never stepped.
    float nextX = std::fabs(d.x) < kEpsilon ? inf : (boundary(cx, stepX, m_origin.x) - from.x) / d.x;
    float nextY = std::fabs(d.y) < kEpsilon ? inf : (boundary(cy, stepY, m_origin.y) - from.y) / d.y;
    const float stepTX = std::fabs(d.x) < kEpsilon ? inf : m_cellSize / std::fabs(d.x);
    const float stepTY = std::fabs(d.y) < kEpsilon ? inf : m_cellSize / std::fabs(d.y);
    float best = inf;
    for (;;) {
        for (int32_t index : Cell(CellIndex(cx, cy))) {
            const eTriangle& t = m_triangles[size_t(index)];
            float at = 0.0f;
            if (SegmentTriangle(from, d, t.a, t.b, t.c, at) && at < best)
                best = at;
        }
        const float cellExit = std::min(nextX, nextY);
        // A large triangle is filed in several cells, so a hit found here may lie beyond this
        // cell, with a nearer one in a later cell. A hit therefore ends the walk only when it
        // falls within the current cell.
        if (best <= cellExit || cellExit > t1)
            break;
        if (nextX < nextY) {
            cx += stepX;
            nextX += stepTX;
        } else {
            cy += stepY;
            nextY += stepTY;
        }
        if (cx < 0 || cy < 0 || cx >= m_columns || cy >= m_rows)
            break;
    }
    if (best == inf)
        return false;
    hit = from + d * best;
    return true;
}

bool eTerritory::GetHeightRange(float& low, float& high) const
{
    if (!HasHeightmap())
        return false;
    low = m_low;
    high = m_high;
    return true;
}

bool eTerritory::GetWaterSurface(Vector3& point) const
{
    const int type = GetTerrainType(point);
    if (type < 3 || type > 5)
        return false;
    point.z = std::max(point.z, waterLevel);
    return true;
}

int eTerritory::GetTerrainType(const Vector3&) const
{
    return 0;
}

eTerritory* GetTerritory()
{
    return g_territory.get();
}

void CreateTerritory()
{
    // Replaces and destroys any territory already there, so pointers from GetTerritory must not be
    // kept across this call or ReleaseTerritory.
    g_territory = std::make_unique<eTerritory>();
}

void ReleaseTerritory()
{
    g_territory.reset();
}

namespace {

float TerrainHeightAt(float x, float y)
{
    return g_territory ? g_territory->GetHeight(x, y) : 0.0f;
}

bool WaterSurfaceAt(Vector3& point)
{
    return g_territory && g_territory->GetWaterSurface(point);
}

bool UnderWater(const Vector3& point)
{
    if (!g_territory)
        return false;
    const int type = g_territory->GetTerrainType(point);
    // For a water type, a point less than one unit above the level counts as under water: with
    // level 5, z 5.9 does and z 6 does not.
    return type >= 3 && type <= 5 && g_territory->waterLevel + 1.0f > point.z;
}

bool HasTerritory()
{
    return g_territory != nullptr;
}

bool GroundHeights(float& low, float& high)
{
    return g_territory && g_territory->GetHeightRange(low, high);
}

} // namespace

void InstallTerritoryServices()
{
    // The services hold functions, not the territory, so one installation serves each territory
    // created later.
    Visuals::ViewServices().hasTerrain = &HasTerritory;
    Visuals::ViewServices().terrainNormal = &Scene::GetTerrainNormal;
    Visuals::ViewServices().terrainHeight = &TerrainHeightAt;
    Visuals::ViewServices().waterSurface = &WaterSurfaceAt;
    Visuals::ViewServices().isUnderWater = &UnderWater;
    Render::Shadow::ShadowServices().hasTerritory = &HasTerritory;
    Render::Shadow::ShadowServices().groundHeights = &GroundHeights;
}

} // namespace Terrain

namespace Scene {

float GetTerrainHeight(const Vector3& point)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    return territory ? territory->GetHeight(point.x, point.y) : 0.0f;
}

Vector3 GetTerrainNormal(const Vector3& point)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    return territory ? territory->GetNormal(point.x, point.y) : Vector3(0.0f, 0.0f, 1.0f);
}

int GetTerrainType(const Vector3& point)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    return territory ? territory->GetTerrainType(point) : 0;
}

} // namespace Scene
