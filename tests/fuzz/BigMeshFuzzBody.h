// What the big-mesh fuzz target does with one input; the regular tests
// replay the inputs a run found through the same function. The bytes (a
// ".ply" file, its "BPLY" tag first, or bare chunks) are read into a big
// mesh and its grid built; a mesh that loads is then used as the map uses
// it: the grid's promises checked, cells and triangles queried, pool items
// built, gathered and queued, a polygon cut into it, and the mesh saved,
// read back and compacted. Every bad file must end as the fatal handler's
// exception, never a crash, an overrun or a hang.
#pragma once

#include "MeshFuzzBody.h"

#include "geometry/ePolygon2.h"
#include "geometry/eTriangleClipper2.h"
#include "io/eIOStreamMemory.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigMeshPoolItem.h"
#include "visuals/eBigMeshQuery.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace BigMeshFuzz {

// The process is the mesh reader's: a recording device (the pool items'
// buffers) and the checker texture for every texture name an input makes up.
using MeshFuzz::SetUp;

inline eRefPtr<eBigMesh> Read(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    const size_t skip = size >= 4 && std::memcmp(data, "BPLY", 4) == 0 ? 4 : 0;
    eRefPtr<eBigMesh> mesh = eRefPtr<eBigMesh>::Adopt(new eBigMesh());
    IO::eBufferStream stream(bytes.data() + skip, uint32_t(bytes.size() - skip), int64_t(bytes.size() - skip));
    mesh->ReadChunks(stream, "/fuzz/input.ply");
    return mesh;
}

// What the reader and the grid promise.
inline void Check(const eBigMesh& mesh)
{
    const int32_t triangles = mesh.GetTriangleCount();
    for (uint32_t i : mesh.GetIndices())
        if (i >= uint32_t(mesh.GetVertexCount()))
            __builtin_trap();
    const eBigMesh::eGrid& grid = mesh.GetGrid();
    if (grid.groups.size() != size_t(triangles))
        __builtin_trap();
    std::vector<uint8_t> listed(size_t(triangles), 0);
    for (const eBigMesh::eCell& cell : grid.cells)
        for (int32_t t : cell.triangles) {
            if (t < 0 || t >= triangles || listed[size_t(t)]++ || (grid.groups[size_t(t)] & eBigMesh::kRemoved) ||
                (grid.groups[size_t(t)] & eBigMesh::kGroupMask) >= mesh.GetSubMeshes().size())
                __builtin_trap();
        }
}

// True when the mesh loaded; false when it was refused with an error.
inline bool Run(const uint8_t* data, size_t size)
{
    eRefPtr<eBigMesh> mesh;
    try {
        mesh = Read(data, size);
    } catch (const std::exception&) {
        return false;
    }
    Check(*mesh);
    const Box2 plane(mesh->GetBoxMin().XY(), mesh->GetBoxMax().XY());
    eBigMeshQuery all;
    all.SetMesh(mesh.Get());
    all.CollectRect(plane);
    {
        const eBigMeshFaceSet faces(all);
        const eBigMeshVertexSet vertices(faces);
        if (vertices.Count() > mesh->GetVertexCount())
            __builtin_trap();
    }

    const std::vector<eBigMeshPoolItem::eRange> runs = eBigMeshPoolItem::Partition(*mesh, mesh->GetTriangleCount());
    for (size_t k = 0; k < runs.size(); ++k) {
        eRefPtr<eBigMeshPoolItem> item = eRefPtr<eBigMeshPoolItem>::Adopt(new eBigMeshPoolItem(*mesh, int32_t(k)));
        item->Rebuild(runs[k]);
        if (item->GetVertexCount() > eBigMeshPoolItem::kMaxVertices)
            __builtin_trap();
        item->BuildIndices(all, Matrix34::Identity);
        item->Render(nullptr, Matrix34::Identity, true, -1, 0x300);
    }

    // A square hole at the middle of the mesh.
    const Vector2 c = plane.Center();
    const float r = 1.0f + (plane.max.x - plane.min.x) * 0.1f;
    ePolygonEdges hole;
    hole.Build(std::vector<Vector2>{{c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r}, {c.x - r, c.y + r}}, c);
    TriangleClipper2 clipper;
    std::vector<int32_t> inside;
    CollectGeometryInPolygon(*mesh, clipper, inside, hole);
    clipper.Clip(hole, TriangleClipper2::KeepOutside);
    mesh->ApplyCut(clipper, inside);
    Check(*mesh);

    // What the mesh saves it reads back; then compacted.
    IO::eMemoryStream saved;
    mesh->Save(saved);
    eRefPtr<eBigMesh> again = Read(saved.GetData(), size_t(saved.GetLength()));
    Check(*again);
    IO::eMemoryStream compact;
    again->SaveCompact(compact);
    Check(*again);
    Check(*Read(compact.GetData(), size_t(compact.GetLength())));
    return true;
}

} // namespace BigMeshFuzz
