/*
 * Fills, edits and squeezes the map mesh's arrays and the cell grid over them. A triangle is known
 * by its position in the index array, and the same number is its place in the grid's group list
 * and its entry in a cell, so the three must grow in step. Loading ends in BuildGrid, which boxes
 * the vertices, files the live triangles by centroid and then fits the cell boxes. Removing a
 * triangle from the grid leaves its indices in place; Compact later drops them, renumbers
 * triangles and vertices, and runs BuildGrid again on a cleared grid.
 */
#include "visuals/eBigMesh.h"

#include "core/eFormat.h"
#include "render/eLineMesh.h"
#include "render/eMeshMaterials.h"
#include "visuals/eBigMeshQuery.h"

#include <algorithm>
#include <cmath>

namespace Visuals {

// Read when a grid is constructed; an existing grid keeps the size it took then, and Clear leaves
// that size alone.
Core::eConsoleVarInt r_bigMeshCellSize("r_bigMeshCellSize", 256, "edge of a big-mesh grid cell in map units");

void RegisterBigMeshVariables()
{
    r_bigMeshCellSize.Register();
}

} // namespace Visuals

namespace {

// Cell coordinates stay well inside the int range, so a margin of one cell never overflows.
constexpr float kCoordinateLimit = 1e9f;

} // namespace

// ---- grid

eBigMesh::eGrid::eGrid()
{
    // The lower bound also catches zero and negative settings, which would give an infinite
    // reciprocal or mirrored cell coordinates.
    cellSize = float(std::max(1, Visuals::r_bigMeshCellSize.value));
    reciprocal = 1.0f / cellSize;
}

void eBigMesh::eGrid::Clear()
{
    x0 = y0 = x1 = y1 = 0;
    cells.clear();
    groups.clear();
}

int32_t eBigMesh::eGrid::Coordinate(float v) const
{
    // Floor rather than truncation: with 256-unit cells, -1 falls in cell -1 and 1 in cell 0,
    // where truncation would put both in cell 0 and make it twice as wide.
    const float cell = std::floor(v * reciprocal);
    // NaN goes to the low end with the first test.
    if (!(cell >= -kCoordinateLimit))
        return -int32_t(kCoordinateLimit);
    // The clamp comes before the cast because converting a float outside the int range is
    // undefined in C++.
    if (!(cell <= kCoordinateLimit))
        return int32_t(kCoordinateLimit);
    return int32_t(cell);
}

// Replaces the cells but not the group list, so triangles listed earlier are in no cell until they
// are inserted again.
bool eBigMesh::eGrid::SetExtent(const Box3& box)
{
    cells.clear();
    x0 = y0 = x1 = y1 = 0;
    if (box.IsPoint())
        return true;
    // The far edge is exclusive, hence the + 1. With 256-unit cells, x from -300 to 500 gives
    // coordinates -2 and 1, so x0 = -2, x1 = 2 and there are four columns.
    const int32_t cx0 = Coordinate(box.min.x), cy0 = Coordinate(box.min.y);
    const int32_t cx1 = Coordinate(box.max.x) + 1, cy1 = Coordinate(box.max.y) + 1;
    // Coordinates lie within 1e9 of zero, so the differences fit 32 bits and their 64-bit product
    // cannot overflow.
    if (int64_t(cx1 - cx0) * int64_t(cy1 - cy0) > kMaxCells)
        return false;
    SetRectangle(cx0, cy0, cx1, cy1);
    return true;
}

// Needs x1 >= x0 and y1 >= y0; equal ends on an axis give no cells, which is the empty grid.
void eBigMesh::eGrid::SetRectangle(int32_t rx0, int32_t ry0, int32_t rx1, int32_t ry1)
{
    x0 = rx0;
    y0 = ry0;
    x1 = rx1;
    y1 = ry1;
    cells.assign(size_t(int64_t(x1 - x0) * int64_t(y1 - y0)), eCell());
}

eBigMesh::eCell* eBigMesh::eGrid::CellOf(const Vector3& point)
{
    if (cells.empty())
        return nullptr;
    // x1 is exclusive, so the last column is x1 - 1. The test for empty cells above also ensures
    // that x1 > x0, without which the clamp bounds would be out of order.
    const int32_t x = std::clamp(Coordinate(point.x), x0, x1 - 1);
    const int32_t y = std::clamp(Coordinate(point.y), y0, y1 - 1);
    return &Cell(x, y);
}

// The triangle's number is the length of the group list before the push, so calls must follow the
// index array with no triangle left out. On an empty grid the group is still recorded, which keeps
// the numbering in step.
void eBigMesh::eGrid::AddTriangle(const Vector3 corners[3], uint16_t group)
{
    const int32_t triangle = int32_t(groups.size());
    groups.push_back(uint16_t(group & kGroupMask));
    if (eCell* cell = CellOf(eBigMesh::Centroid(corners)))
        cell->triangles.push_back(triangle);
}

// For a triangle that already has its group entry. A second call for the same triangle would list
// it twice.
void eBigMesh::eGrid::InsertTriangle(const Vector3 corners[3], int32_t triangle)
{
    if (eCell* cell = CellOf(eBigMesh::Centroid(corners)))
        cell->triangles.push_back(triangle);
}

// The corners must be those the triangle was filed with: a different centroid may lead to another
// cell, and the number would stay behind in the old one. Setting the top bit keeps the sub-mesh
// number below it readable.
void eBigMesh::eGrid::RemoveTriangle(const Vector3 corners[3], int32_t triangle)
{
    if (triangle >= 0 && size_t(triangle) < groups.size())
        groups[size_t(triangle)] |= kRemoved;
    if (eCell* cell = CellOf(eBigMesh::Centroid(corners))) {
        auto at = std::find(cell->triangles.begin(), cell->triangles.end(), triangle);
        if (at != cell->triangles.end())
            cell->triangles.erase(at);
    }
}

eBigMesh::eCellRect eBigMesh::eGrid::GetCellRange(const Box2& box) const
{
    // Each end is held on its own side only: a box beyond the grid's margin
    // gives an inverted rectangle, as an empty grid does.
    eCellRect rect;
    // A triangle is filed under one cell though its corners may lie in others, so the search
    // reaches one cell further. With 256-unit cells, x from 300 to 600 covers cells 1 to 2 and
    // becomes 0 to 3 before the grid's ends cut it.
    rect.x0 = std::max(Coordinate(box.min.x) - 1, x0);
    rect.x1 = std::min(Coordinate(box.max.x) + 1, x1 - 1);
    rect.y0 = std::max(Coordinate(box.min.y) - 1, y0);
    rect.y1 = std::min(Coordinate(box.max.y) + 1, y1 - 1);
    return rect;
}

// ---- basis

bool eBigMesh::eBasis::IsValid() const
{
    auto zero = [](const Vector2& v) { return std::fabs(v.x) <= 0.00001f && std::fabs(v.y) <= 0.00001f; };
    return !zero(axisA) && !zero(axisB);
}

void eBigMesh::eBasis::Reset()
{
    // axisA is flattened last because the origin and axisB both need its old y. From origin (0, 0)
    // and A = (100, 50) come origin (0, 50), B = (0, -50) and A = (100, 0).
    origin.y += axisA.y;
    axisB = Vector2(0.0f, -axisA.y);
    axisA = Vector2(axisA.x, 0.0f);
    textureOrigin.y += textureA.y;
    textureB = Vector2(0.0f, -textureA.y);
    textureA = Vector2(textureA.x, 0.0f);
}

// ---- mesh

eBigMesh::eBigMesh()
{
    SetMeshFlags(uint8_t(GetMeshFlags() | SystemMemory));
}

eBigMesh::~eBigMesh() = default;

eResource* eBigMesh::CreateEmpty() const
{
    return new eBigMesh();
}

eResource* eBigMesh::CopyFrom(const eResource& source, int flags)
{
    eMultiMesh::CopyFrom(source, flags);
    // A source of another mesh type gets the base copy alone; the arrays, grid and basis here stay
    // as they were.
    if (const eBigMesh* mesh = dynamic_cast<const eBigMesh*>(&source)) {
        m_indices = mesh->m_indices;
        m_vertices = mesh->m_vertices;
        m_grid = mesh->m_grid;
        m_basis = mesh->m_basis;
        removedTriangles = mesh->removedTriangles;
        addedTriangles = mesh->addedTriangles;
        // Set whatever the source's own mark says, since the arrays here have just been replaced.
        rebuildMark = true;
    }
    return this;
}

// Points straight into the vertex array, so the pointer is stale after a resize. Mode and count
// are ignored: the caller must itself stay below m_vertexCount.
void* eBigMesh::LockVertices(int, int32_t firstVertex, int32_t)
{
    if (m_vertices.empty() || firstVertex < 0 || firstVertex >= m_vertexCount)
        return nullptr;
    return m_vertices.data() + size_t(firstVertex) * size_t(m_vertexStride);
}

void eBigMesh::GetTriangle(int32_t triangle, const eLocker& lock, Vector3 out[3]) const
{
    for (int k = 0; k < 3; ++k) {
        const float* p = lock.Position(int32_t(m_indices[size_t(triangle) * 3 + size_t(k)]));
        out[k] = p ? Vector3(p[0], p[1], p[2]) : Vector3();
    }
}

void eBigMesh::GetTriangle(int32_t triangle, Vector3 out[3]) const
{
    for (int k = 0; k < 3; ++k)
        out[k] = Position(int32_t(m_indices[size_t(triangle) * 3 + size_t(k)]));
}

void eBigMesh::AddVertices(int32_t n)
{
    if (n <= 0)
        return;
    // Growing moves the array: a live lock would go on writing where it was.
    if (GetLockCount() != 0)
        Bad(__LINE__, "Big-mesh vertices added while the vertices are locked");
    m_vertexCount += n;
    // New vertices sit at the origin until written, so a BuildGrid run before that would stretch
    // the mesh's box to the origin.
    m_vertices.resize(size_t(m_vertexCount) * size_t(m_vertexStride), 0);
}

// New indices name vertex 0 until filled in. GetTriangleCount includes them at once, while the
// grid learns of them through AddTriangle.
void eBigMesh::AddIndices(int32_t n)
{
    if (n <= 0)
        return;
    m_indexCount += n;
    m_indices.resize(size_t(m_indexCount), 0);
}

void eBigMesh::BoxVertices()
{
    Box3 box;
    for (int32_t v = 0; v < m_vertexCount; ++v) {
        const Vector3 p = Position(v);
        // Stopped here because Coordinate would quietly clamp such a position to an end of its
        // range.
        if (!p.IsFinite())
            Bad(__LINE__, (Core::format("Big-mesh vertex %1% lies at no finite position in .PLY file") % v).str());
        // Starting from the first vertex keeps the origin out of the box unless the mesh reaches
        // it.
        if (v == 0)
            box = Box3(p, p);
        else
            box.AddPoint(p);
    }
    SetBox(box.min, box.max);
}

void eBigMesh::BuildGrid()
{
    BoxVertices();
    const Box3 box(m_boxMin, m_boxMax);
    // Whatever grid a file stored, its compaction sizes one to the vertices: both must fit.
    const int64_t columns = int64_t(m_grid.Coordinate(box.max.x)) - m_grid.Coordinate(box.min.x) + 1;
    const int64_t rows = int64_t(m_grid.Coordinate(box.max.y)) - m_grid.Coordinate(box.min.y) + 1;
    if (columns * rows > kMaxCells)
        Bad(__LINE__, (Core::format("Big mesh spans %1% x %2% cells of %3% units; at most %4% cells fit") % columns %
                       rows % m_grid.cellSize % kMaxCells)
                          .str());
    const int32_t triangles = GetTriangleCount();
    Vector3 corners[3];
    // An existing group list decides: the cells keep their rectangle and are refilled from it.
    // Without one, the sub-mesh ranges are walked and a new list is made.
    if (!m_grid.groups.empty()) {
        for (eCell& cell : m_grid.cells)
            cell.triangles.clear();
        const int32_t listed = std::min(triangles, int32_t(m_grid.groups.size()));
        for (int32_t t = 0; t < listed; ++t) {
            if (m_grid.groups[size_t(t)] & kRemoved)
                continue;
            GetTriangle(t, corners);
            m_grid.InsertTriangle(corners, t);
        }
    } else {
        // The result can be ignored, as SetExtent counts the same cells that were checked above.
        m_grid.SetExtent(box);
        for (size_t s = 0; s < m_subMeshes.size(); ++s) {
            const eSMInfo* info = m_subMeshes[s].info;
            if (!info)
                continue;
            const int32_t end = std::min(triangles, info->firstTriangle + std::max(info->triangleCount, 0));
            for (int32_t t = std::max(info->firstTriangle, 0); t < end; ++t) {
                GetTriangle(t, corners);
                // AddTriangle numbers by list length, so its number equals t only while the ranges
                // follow one another from 0 without gaps. FinishReading checks this for a file
                // that has no group list.
                m_grid.AddTriangle(corners, uint16_t(s));
            }
        }
    }
    UpdateCellBoxes(Box2(box.min.XY(), box.max.XY()));
    rebuildMark = true;
}

void eBigMesh::UpdateCellBoxes(const Box2& box)
{
    const eCellRect rect = m_grid.GetCellRange(box);
    // The heights start over from the cells of this box alone; if none of them holds a triangle,
    // lowest stays above highest.
    m_grid.lowest = 1e38f;
    m_grid.highest = -1e38f;
    Vector3 corners[3];
    for (int32_t y = rect.y0; y <= rect.y1; ++y) {
        for (int32_t x = rect.x0; x <= rect.x1; ++x) {
            eCell& cell = m_grid.Cell(x, y);
            if (cell.triangles.empty()) {
                cell.box = Box3();
                continue;
            }
            GetTriangle(cell.triangles.front(), corners);
            Box3 cellBox(corners[0], corners[0]);
            for (int32_t t : cell.triangles) {
                GetTriangle(t, corners);
                // Whole triangles are boxed, so a cell's box can reach past the cell's own square.
                for (const Vector3& corner : corners)
                    cellBox.AddPoint(corner);
            }
            cell.box = cellBox;
            m_grid.lowest = std::min(m_grid.lowest, cellBox.min.z);
            m_grid.highest = std::max(m_grid.highest, cellBox.max.z);
        }
    }
}

void eBigMesh::DrawCellBoxes(const eBigMeshQuery& cells, const Matrix34& world) const
{
    for (const eBigMeshQuery::eCellCoord& at : cells.Cells()) {
        const Box3& box = m_grid.GetCellBox(at.x, at.y);
        const Vector3 half = box.HalfSize();
        Matrix34 placed = Matrix34::Identity;
        placed.T = box.Center();
        Matrix34 matrix;
        Matrix34::Multiply(matrix, placed, world);
        // The extra half unit gives a flat cell some height: a half height of 0 becomes 0.5.
        eLineMesh::AddBox(Vector3(half.x, half.y, half.z + 0.5f), matrix, 0xFFFFFFFFu);
    }
}

// ---- compaction

void eBigMesh::Compact()
{
    const int32_t triangles = GetTriangleCount();
    const size_t subMeshes = m_subMeshes.size();
    // This is a reference, so the grid must not be cleared before the last call of groupOf.
    const std::vector<uint16_t>& groups = m_grid.groups;
    // -1 means the triangle is dropped: it is removed, has no group entry, or names a sub-mesh
    // that does not exist.
    auto groupOf = [&](int32_t t) -> int32_t {
        if (size_t(t) >= groups.size() || (groups[size_t(t)] & kRemoved))
            return -1;
        const size_t group = groups[size_t(t)] & kGroupMask;
        return group < subMeshes ? int32_t(group) : -1;
    };

    // Live triangles per sub-mesh.
    std::vector<int32_t> live(subMeshes, 0);
    for (int32_t t = 0; t < triangles; ++t)
        if (const int32_t g = groupOf(t); g >= 0)
            ++live[size_t(g)];
    for (size_t s = 0; s < subMeshes; ++s)
        if (m_subMeshes[s].info)
            m_subMeshes[s].info->triangleCount = live[s];

    // Survivors in list order; a later sub-mesh of the same textures joins the first.
    auto textures = [&](size_t s) {
        const Render::eMaterial* material = m_subMeshes[s].material;
        return material ? std::pair(Render::MaterialTextureIdentity(*material, 0),
                                    Render::MaterialTextureIdentity(*material, 1))
                        : std::pair(uintptr_t(0), uintptr_t(0));
    };
    // renumbered maps an old sub-mesh to its new place, and kept holds the old places of the
    // survivors. If three live sub-meshes have textures P, Q and P, renumbered becomes 0, 1, 0 and
    // kept becomes 0, 1.
    std::vector<int32_t> renumbered(subMeshes, -1);
    std::vector<size_t> kept;
    for (size_t s = 0; s < subMeshes; ++s) {
        if (live[s] == 0)
            continue;
        const auto mine = textures(s);
        for (size_t k : kept)
            if (textures(k) == mine) {
                renumbered[s] = renumbered[k];
                break;
            }
        if (renumbered[s] < 0) {
            renumbered[s] = int32_t(kept.size());
            kept.push_back(s);
        }
    }

    // Corner lists per new sub-mesh and the vertices still used.
    const size_t newCount = kept.empty() ? std::min<size_t>(subMeshes, 1) : kept.size();
    std::vector<std::vector<uint32_t>> corners(newCount);
    std::vector<uint8_t> used(size_t(m_vertexCount), 0);
    for (int32_t t = 0; t < triangles; ++t) {
        const int32_t g = groupOf(t);
        if (g < 0)
            continue;
        std::vector<uint32_t>& list = corners[size_t(renumbered[size_t(g)])];
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = m_indices[size_t(t) * 3 + size_t(k)];
            // These are still old vertex numbers; remap translates them once the vertices have
            // moved.
            list.push_back(v);
            used[v] = 1;
        }
    }

    // The sub-mesh list: the survivors, or the first entry alone.
    std::vector<eSubMesh> list;
    if (kept.empty()) {
        for (size_t s = 0; s < subMeshes; ++s) {
            if (s == 0)
                list.push_back(m_subMeshes[s]);
            else
                DropSubMesh(m_subMeshes[s]);
        }
    } else {
        // A sub-mesh merged into an earlier one is dropped as well, its triangles being in that
        // one's corner list already.
        std::vector<uint8_t> survives(subMeshes, 0);
        for (size_t k : kept)
            survives[k] = 1;
        for (size_t k : kept)
            list.push_back(m_subMeshes[k]);
        for (size_t s = 0; s < subMeshes; ++s)
            if (!survives[s])
                DropSubMesh(m_subMeshes[s]);
    }
    m_subMeshes = std::move(list);

    // Holes filled from the end; vertices not moved keep their index.
    std::vector<uint32_t> remap(static_cast<size_t>(m_vertexCount));
    for (size_t v = 0; v < remap.size(); ++v)
        remap[v] = uint32_t(v);
    const size_t stride = size_t(m_vertexStride);
    int64_t low = 0;
    int64_t high = int64_t(m_vertexCount) - 1;
    int32_t usedCount = 0;
    for (uint8_t u : used)
        usedCount += u;
    // low looks for the first hole, high for the last used vertex. With used = 1 0 1 0 1, vertex 4
    // moves into slot 1; then both ends meet at 3, leaving 0 to 2 in use, which matches usedCount.
    for (;;) {
        while (low < m_vertexCount && used[size_t(low)])
            ++low;
        while (high > low && !used[size_t(high)])
            --high;
        if (high <= low)
            break;
        std::memcpy(m_vertices.data() + size_t(low) * stride, m_vertices.data() + size_t(high) * stride, stride);
        remap[size_t(high)] = uint32_t(low);
        used[size_t(low)] = 1;
        used[size_t(high)] = 0;
    }
    m_vertexCount = usedCount;
    m_vertices.resize(size_t(usedCount) * stride);

    // Indices sub-mesh by sub-mesh.
    m_indices.clear();
    int32_t running = 0;
    for (size_t s = 0; s < m_subMeshes.size(); ++s) {
        eSMInfo* info = m_subMeshes[s].info;
        const std::vector<uint32_t>& list = corners[s];
        if (info) {
            info->firstTriangle = running;
            info->triangleCount = int32_t(list.size() / 3);
        }
        running += int32_t(list.size() / 3);
        for (uint32_t v : list)
            m_indices.push_back(remap[v]);
    }
    m_indexCount = int32_t(m_indices.size());

    // Clearing empties the group list, which makes BuildGrid derive a new one from the sub-mesh
    // ranges just written. Triangle and vertex numbers held from before this call no longer apply.
    m_grid.Clear();
    BuildGrid();
}
