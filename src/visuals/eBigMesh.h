// The map's big mesh: the static geometry of a whole battle map as one
// multi-mesh, kept in system memory (one vertex array, one 32-bit index
// array) with a texture basis and a grid of square cells that files every
// live triangle under the cell of its centroid.
//
// The mesh owns no device buffers and is never drawn itself: the big poly
// view cuts it into pool items that draw it, culls it cell by cell and
// rebuilds the items when the rebuild mark is set. The land patches edit it
// (append vertices, indices and triangles, remove triangles, move vertices)
// and set the mark. The reader checks every count, index, group and the
// cell rectangle against what the file and the mesh hold; a bad file is a
// fatal data error naming it. A centroid outside the grid is filed in the
// nearest cell of the grid, so no edit reaches outside the cell array; an
// empty grid (a mesh without extent) files nothing. Adding vertices moves
// the vertex array: no vertex lock may be live across AddVertices.
// Main thread; shared by counted references with the view and its items.
#pragma once

#include "core/eConsoleVar.h"
#include "geometry/eBox.h"
#include "visuals/eMultiMesh.h"

#include <cstdint>
#include <cstring>
#include <vector>

class eBigMeshQuery;
class TriangleClipper2;

namespace Visuals {
extern Core::eConsoleVarOf<int> r_bigMeshCellSize;
}

class eBigMesh : public eMultiMesh
{
public:
    // Group-list entries: the sub-mesh in bits 0-14, bit 15 removed.
    static constexpr uint16_t kGroupMask = 0x7FFF;
    static constexpr uint16_t kRemoved = 0x8000;
    // The most cells a grid may have, read or sized from the vertices.
    static constexpr int64_t kMaxCells = int64_t(1) << 20;

    struct eCell
    {
        Box3 box;                       // both corners at the origin while empty
        std::vector<int32_t> triangles; // in order of insertion
    };

    // An inclusive rectangle of cell coordinates; x1 < x0 when empty.
    struct eCellRect
    {
        int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    };

    class eGrid
    {
    public:
        // The cell size of r_bigMeshCellSize (at least 1).
        eGrid();

        // No cells, no groups, rectangle all zero.
        void Clear();
        // Cells over the plane extent of the box, all empty; false (and an
        // empty grid) when the extent exceeds kMaxCells. A box whose two
        // corners are equal leaves the grid empty.
        bool SetExtent(const Box3& box);
        // The rectangle as read; the cells all empty.
        void SetRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
        void AddTriangle(const Vector3 corners[3], uint16_t group);
        void InsertTriangle(const Vector3 corners[3], int32_t triangle);
        void RemoveTriangle(const Vector3 corners[3], int32_t triangle);
        // The cells of the box with one cell of margin, each end held inside the grid.
        eCellRect GetCellRange(const Box2& box) const;
        const Box3& GetCellBox(int32_t x, int32_t y) const { return Cell(x, y).box; }

        const eCell& Cell(int32_t x, int32_t y) const { return cells[size_t(y - y0) * size_t(x1 - x0) + size_t(x - x0)]; }
        eCell& Cell(int32_t x, int32_t y) { return cells[size_t(y - y0) * size_t(x1 - x0) + size_t(x - x0)]; }
        bool IsEmpty() const { return cells.empty(); }
        // The cell a point is filed under, clamped into the grid; null for an empty grid.
        eCell* CellOf(const Vector3& point);
        // Cell coordinate of a map coordinate, floor(v x r), kept in int range.
        int32_t Coordinate(float v) const;

        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float cellSize = 256.0f;
        float reciprocal = 1.0f / 256.0f;
        std::vector<eCell> cells;
        std::vector<uint16_t> groups;
        float lowest = 0.0f, highest = 0.0f;
    };

    // Map-plane positions tied to texture coordinates: origin + a A + b B
    // has texture origin + a tA + b tB.
    struct eBasis
    {
        Vector2 origin, axisA, axisB;
        Vector2 textureOrigin, textureA, textureB;

        // Neither position axis is within 0.00001 of zero in both components.
        bool IsValid() const;
        // Axis A along x and axis B along -y, keeping A.x (and the texture part alike).
        void Reset();
    };

    eBigMesh();
    ~eBigMesh() override;

    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    // Never drawn itself; its pool items are.
    void Draw(Render::ePipeline*, const Render::ePrimitiveRange&) override {}
    void* LockVertices(int mode, int32_t firstVertex, int32_t vertexCount) override;
    void UnlockVertices() override {}
    uint16_t* LockIndices(int, int32_t, int32_t) override { return nullptr; }
    void UnlockIndices() override {}
    // The compact form (SaveCompact without the tag).
    void WriteChunks(IO::eStream& stream) override;
    bool ReadChunk(IO::eStream& stream, uint32_t id) override;
    // The grid is built as the file's last step.
    void FinishRead() override { BuildGrid(); }

    // "BPLY" and every chunk, the grid's rectangle and group list included.
    virtual void Save(IO::eStream& stream);
    using eMultiMesh::Save; // the resource's text form stays reachable
    // Compact, then "BPLY" and the chunks without the grid.
    void SaveCompact(IO::eStream& stream);
    // Removed triangles and unused vertices squeezed out, sub-meshes of the
    // same textures merged, triangles in sub-mesh order; the grid rebuilt.
    void Compact();
    // The box around the vertices, the cells filled and boxed, the mark set.
    void BuildGrid();
    // Cell boxes and the grid's heights over the cells of the box.
    void UpdateCellBoxes(const Box2& box);

    // The mean of three corners, their sum times 0.33333334.
    static Vector3 Centroid(const Vector3 corners[3]) { return (corners[0] + corners[1] + corners[2]) * 0.33333334f; }
    // Triangle t's corner positions through a lock of this mesh.
    void GetTriangle(int32_t triangle, const eLocker& lock, Vector3 out[3]) const;
    // The positions of triangle t read straight from the arrays.
    void GetTriangle(int32_t triangle, Vector3 out[3]) const;
    // Vertex v's position (every big-mesh format starts with it).
    Vector3 Position(int32_t vertex) const
    {
        Vector3 p;
        std::memcpy(&p, m_vertices.data() + size_t(vertex) * size_t(m_vertexStride), sizeof p);
        return p;
    }
    // Zero-filled room at the end.
    void AddVertices(int32_t n);
    void AddIndices(int32_t n);
    // The land cut: the clipper's pieces of this mesh's triangles become new
    // triangles (with new vertices where a piece's corner is none of its
    // source triangle's corners), their sources and the listed triangles
    // leave the grid; the edit counters grow and the mark is set.
    void ApplyCut(const TriangleClipper2& clipper, const std::vector<int32_t>& removals);
    // Every visible cell's box in white in the default debug line mesh.
    void DrawCellBoxes(const eBigMeshQuery& cells, const Matrix34& world) const;

    int32_t GetTriangleCount() const { return m_indexCount / 3; }
    const std::vector<uint32_t>& GetIndices() const { return m_indices; }
    std::vector<uint32_t>& GetIndices() { return m_indices; }
    const std::vector<uint8_t>& GetVertexBytes() const { return m_vertices; }
    eGrid& GetGrid() { return m_grid; }
    const eGrid& GetGrid() const { return m_grid; }
    eBasis& GetBasis() { return m_basis; }
    const eBasis& GetBasis() const { return m_basis; }

    int32_t removedTriangles = 0;
    int32_t addedTriangles = 0;
    bool rebuildMark = true;

protected:
    bool KeepsEmptySubMeshes() const override { return true; }
    bool WidensForNormals() const override { return false; }

private:
    void ReadVertices(IO::eStream& stream);
    void ReadIndices(IO::eStream& stream, bool wide);
    void ReadGrid(IO::eStream& stream);
    void FinishReading();
    void ConvertObsoleteVertices();
    void CheckStride() const;
    void WriteSubMeshes(IO::eStream& stream);
    void WriteGeometry(IO::eStream& stream) const;
    void BoxVertices();

    std::vector<uint32_t> m_indices;
    std::vector<uint8_t> m_vertices;
    eGrid m_grid;
    eBasis m_basis;
};

namespace Visuals {

// r_bigMeshCellSize.
void RegisterBigMeshVariables();

} // namespace Visuals
