// Big meshes for the tests: grids of quads laid out vertex by vertex, each
// file written chunk by chunk so that a malformed case changes one thing,
// read back through the mesh's own reader, and brute-force answers over all
// triangles to hold the grid's answers against.
#pragma once

#include "MeshTestSupport.h"

#include "core/eVector.h"
#include "visuals/eBigMesh.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace MeshTest {

using BigRef = eRefPtr<eBigMesh>;

// Format 0x152 vertices (position, normal up, colour, uv) and their triangles.
struct eBigSpec
{
    std::vector<Vector3> positions;
    std::vector<uint32_t> colours; // one per vertex; white when missing
    std::vector<uint32_t> indices;
    std::vector<uint32_t> counts;  // triangles per sub-mesh, in order
    std::vector<std::string> textures;
    bool basis = true;
    // The grid chunk, when given.
    bool grid = false;
    int32_t rectangle[4] = {0, 0, 0, 0};
    std::vector<uint16_t> groups;

    std::string Chunks() const
    {
        MeshFile::eWriter w;
        Box3 box;
        for (size_t i = 0; i < positions.size(); ++i) {
            if (i == 0)
                box = Box3(positions[i], positions[i]);
            else
                box.AddPoint(positions[i]);
        }
        const float min[3] = {box.min.x, box.min.y, box.min.z}, max[3] = {box.max.x, box.max.y, box.max.z};
        w.Bounds(min, max);
        uint32_t first = 0;
        for (size_t s = 0; s < counts.size(); ++s) {
            w.SubMesh(Record(0x152, first, counts[s], 0, {s < textures.size() ? textures[s] : "/t/ground"}));
            first += counts[s] == 0xFFFFFFFFu ? 0 : counts[s];
        }
        if (basis) {
            const float values[12] = {0, 0, 64, 0, 0, 64, 0, 0, 1, 0, 0, 1};
            w.Basis(values);
        }
        eVertexBytes v(36);
        for (size_t i = 0; i < positions.size(); ++i) {
            const Vector3& p = positions[i];
            const uint32_t colour = i < colours.size() ? colours[i] : 0xFFFFFFFFu;
            v.Vertex({p.x, p.y, p.z, 0, 0, 1}, {colour}, {p.x / 64.0f, p.y / 64.0f});
        }
        w.BigVertices(v.count, v.stride, v.bytes.data()).WideIndices(indices);
        if (grid)
            w.GridInfo(rectangle, 0.0f, 0.0f, groups);
        return w.bytes;
    }
};

// columns x rows quads of the spacing from the origin, two triangles each,
// row by row; heights from the function (flat without one); every quad's
// triangles in sub-mesh (quad index % subMeshes) but filed in order, so
// sub-mesh s holds a run of whole rows when subMeshes divides the rows.
inline eBigSpec GridSpec(int columns, int rows, float spacing, Vector2 origin = {}, int subMeshes = 1,
                         const std::function<float(float, float)>& height = nullptr)
{
    eBigSpec spec;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            const float x = origin.x + float(i) * spacing, y = origin.y + float(j) * spacing;
            spec.positions.push_back({x, y, height ? height(x, y) : 0.0f});
        }
    const int perSubMesh = rows / subMeshes;
    for (int s = 0; s < subMeshes; ++s) {
        const int firstRow = s * perSubMesh, endRow = s + 1 == subMeshes ? rows : firstRow + perSubMesh;
        for (int j = firstRow; j < endRow; ++j)
            for (int i = 0; i < columns; ++i) {
                const uint32_t v00 = uint32_t(j * (columns + 1) + i), v10 = v00 + 1;
                const uint32_t v01 = v00 + uint32_t(columns + 1), v11 = v01 + 1;
                // Counter-clockwise seen from above: the ground's front faces.
                spec.indices.insert(spec.indices.end(), {v00, v10, v11, v00, v11, v01});
            }
        spec.counts.push_back(uint32_t((endRow - firstRow) * columns * 2));
    }
    return spec;
}

// A big mesh read from chunks (the bytes after the tag), its grid built.
inline BigRef ReadBig(const std::string& chunks, const std::string& name = "/t/land.ply")
{
    BigRef mesh = BigRef::Adopt(new eBigMesh());
    std::string copy = chunks;
    IO::eBufferStream stream(copy.data(), uint32_t(copy.size()), -1);
    mesh->ReadChunks(stream, name);
    return mesh;
}

// The cell a point falls in, clamped into the grid as the mesh files it.
inline std::pair<int32_t, int32_t> CellOfPoint(const eBigMesh& mesh, const Vector3& p)
{
    const eBigMesh::eGrid& grid = mesh.GetGrid();
    const int32_t x = std::clamp(int32_t(std::floor(p.x * grid.reciprocal)), grid.x0, grid.x1 - 1);
    const int32_t y = std::clamp(int32_t(std::floor(p.y * grid.reciprocal)), grid.y0, grid.y1 - 1);
    return {x, y};
}

inline Vector3 CentroidOf(const eBigMesh& mesh, int32_t t)
{
    Vector3 corners[3];
    mesh.GetTriangle(t, corners);
    return eBigMesh::Centroid(corners);
}

inline bool IsLive(const eBigMesh& mesh, int32_t t)
{
    const std::vector<uint16_t>& groups = mesh.GetGrid().groups;
    return size_t(t) < groups.size() && !(groups[size_t(t)] & eBigMesh::kRemoved);
}

// Every live triangle whose centroid cell satisfies the test, by brute force.
inline std::vector<int32_t> TrianglesWhere(const eBigMesh& mesh, const std::function<bool(int32_t, int32_t)>& cell)
{
    std::vector<int32_t> out;
    for (int32_t t = 0; t < mesh.GetTriangleCount(); ++t) {
        if (!IsLive(mesh, t))
            continue;
        const auto [x, y] = CellOfPoint(mesh, CentroidOf(mesh, t));
        if (cell(x, y))
            out.push_back(t);
    }
    return out;
}

} // namespace MeshTest
