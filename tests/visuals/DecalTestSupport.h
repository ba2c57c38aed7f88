// Small target meshes and sprites for the decal tests: poly meshes of
// vertex format 0x152 built from positions and triangles, hung on a bone,
// and an untextured sprite of a given size with its pivot at a corner.
#pragma once

#include "MeshTestSupport.h"

#include "animation/eBone.h"
#include "geometry/eMatrix.h"
#include "render/sprites/eSprite.h"
#include "visuals/ePolyView.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace DecalTest {

struct eVertex152
{
    Vector3 position;
    Vector3 normal;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(eVertex152) == 36);

// One sub-mesh over all triangles; normals from each vertex's first triangle.
inline MeshTest::MeshRef MakeMesh(const std::vector<Vector3>& positions, const std::vector<uint16_t>& indices)
{
    MeshTest::MeshRef mesh = MeshTest::MeshRef::Adopt(new ePolyMesh(false));
    mesh->Create(0x152, int32_t(positions.size()), int32_t(indices.size()));
    std::vector<eVertex152> vertices(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        vertices[i] = {positions[i], Vector3::UnitZ, 0xFF336699u, positions[i].x, positions[i].y};
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vector3 a = positions[indices[t]], b = positions[indices[t + 1]], c = positions[indices[t + 2]];
        Vector3 n = Vector3::Cross(b - a, c - a);
        Vector3::Normalize(n, 1.0f);
        for (int k = 0; k < 3; ++k)
            vertices[indices[t + size_t(k)]].normal = n;
    }
    std::memcpy(mesh->LockVertices(eVideoMesh::LockWrite, 0, 0), vertices.data(), vertices.size() * 36);
    mesh->UnlockVertices();
    std::memcpy(mesh->LockIndices(eVideoMesh::LockWrite, 0, 0), indices.data(), indices.size() * 2);
    mesh->UnlockIndices();
    eMultiMesh::eSubMesh& subMesh = mesh->AddSubMesh();
    subMesh.info->format = 0x152;
    subMesh.info->triangleCount = int32_t(indices.size() / 3);
    Vector3 lo = positions[0], hi = positions[0];
    for (const Vector3& p : positions) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    mesh->SetBox(lo, hi);
    return mesh;
}

// A grid of n x n square cells of the side from (x0, y0), counter-clockwise
// seen from above (clockwise when flipped); z = height(x, y). Every
// triangle has corners of its own, so each vertex carries its face's normal
// (neighbours are found by position).
template <class Height>
MeshTest::MeshRef MakeGrid(int n, float side, float x0, float y0, Height height, bool flipped = false)
{
    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;
    auto at = [&](int i, int j) {
        const float x = x0 + float(i) * side, y = y0 + float(j) * side;
        return Vector3(x, y, height(x, y));
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const Vector3 a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
            const Vector3 corners[6] = {a, b, d, a, d, c};
            for (int k = 0; k < 6; ++k) {
                positions.push_back(corners[flipped ? (k / 3) * 3 + (2 - k % 3) : k]);
                indices.push_back(uint16_t(positions.size() - 1));
            }
        }
    return MakeMesh(positions, indices);
}

inline MeshTest::MeshRef MakeFlatGrid(int n, float side, float x0, float y0, float z = 0.0f)
{
    return MakeGrid(n, side, x0, y0, [z](float, float) { return z; });
}

// A poly view of the mesh hung on the bone (level 0).
inline ePolyView* Hang(eBone& bone, ePolyMesh& mesh, uint32_t flags = 0)
{
    ePolyView* view = new ePolyView();
    mesh.AddRef();
    view->SetMesh(&mesh);
    view->SetFlag(flags, flags != 0);
    bone.AttachView(view, 0, 1);
    return view;
}

// An untextured sprite of w x h texels, pivot at its top-left corner.
inline eRefPtr<eSprite> MakeSprite(int w, int h)
{
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->SetFlags(0);
    sprite->SetRects({0, 0, w, h}, {0, 0, w, h});
    sprite->SetPivot({0, 0});
    return sprite;
}

// Area of the x-y projection of indexed triangles (absolute values).
template <class Vertex>
double ProjectedArea(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices)
{
    double area = 0.0;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Vector3 a = vertices[indices[t]].position, b = vertices[indices[t + 1]].position,
                      c = vertices[indices[t + 2]].position;
        area += std::fabs(double(b.x - a.x) * double(c.y - a.y) - double(b.y - a.y) * double(c.x - a.x)) * 0.5;
    }
    return area;
}

// The vertices and indices of a mesh read back.
inline std::vector<eVertex152> ReadVertices(eVideoMesh& mesh, int32_t first, int32_t count)
{
    std::vector<eVertex152> out(size_t(std::max(count, 0)));
    if (count <= 0)
        return out;
    const uint8_t* data = static_cast<const uint8_t*>(mesh.LockVertices(eVideoMesh::LockRead, 0, 0));
    std::memcpy(out.data(), data + size_t(first) * 36, size_t(count) * 36);
    mesh.UnlockVertices();
    return out;
}
inline std::vector<uint16_t> ReadIndices(eVideoMesh& mesh, int32_t first, int32_t count)
{
    std::vector<uint16_t> out(size_t(std::max(count, 0)));
    if (count <= 0)
        return out;
    const uint16_t* data = mesh.LockIndices(eVideoMesh::LockRead, 0, 0);
    std::memcpy(out.data(), data + first, size_t(count) * 2);
    mesh.UnlockIndices();
    return out;
}

} // namespace DecalTest
