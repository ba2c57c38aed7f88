// Triangle adjacency: the neighbour across each edge, found by matching
// edge positions within a tolerance, so that vertices split for their
// texture coordinates still join their triangles.
#include "visuals/eMultiMesh.h"

#include "visuals/eMeshAdjacency.h"

#include <map>
#include <memory_resource>

namespace Visuals {

int EdgeCompare(const Vector3& a, const Vector3& b)
{
    constexpr float kTolerance = 0.00001f;
    const float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    for (float v : d) {
        if (v > kTolerance)
            return -1;
        if (v < -kTolerance)
            return 1;
    }
    return 0;
}

} // namespace Visuals

namespace {

struct eEdgeKey
{
    Vector3 first, second;
};

struct eEdgeLess
{
    bool operator()(const eEdgeKey& l, const eEdgeKey& r) const
    {
        const int c = Visuals::EdgeCompare(l.first, r.first);
        return c != 0 ? c < 0 : Visuals::EdgeCompare(l.second, r.second) < 0;
    }
};

// At most two triangles per edge; a third is not recorded.
struct eEdgeTriangles
{
    uint32_t triangle[2];
    uint32_t count = 0;
};

eEdgeKey Canonical(const Vector3& p, const Vector3& q)
{
    return Visuals::EdgeCompare(p, q) >= 0 ? eEdgeKey{p, q} : eEdgeKey{q, p};
}

bool Same(const Vector3& a, const Vector3& b)
{
    return Visuals::EdgeCompare(a, b) == 0;
}

} // namespace

eMultiMesh::eAdjacency* eMultiMesh::GetAdjacency()
{
    if (m_adjacency)
        return m_adjacency;
    m_adjacency = new eAdjacency();
    std::vector<Visuals::eAdjacencyRange> ranges;
    for (const eSubMesh& subMesh : m_subMeshes)
        if (subMesh.info)
            ranges.push_back({subMesh.info->firstTriangle, subMesh.info->triangleCount});
    const void* vertices = m_vertexCount > 0 ? LockVertices(LockRead, 0, 0) : nullptr;
    const uint16_t* indices = m_indexCount > 0 ? LockIndices(LockRead, 0, 0) : nullptr;
    Visuals::eAdjacencyInput input;
    input.vertices = static_cast<const uint8_t*>(vertices);
    input.vertexCount = vertices ? m_vertexCount : 0;
    input.stride = m_vertexStride;
    input.indices = indices;
    input.indexCount = indices ? m_indexCount : 0;
    Visuals::BuildAdjacency(input, ranges, m_adjacency->neighbours, m_adjacency->triangleCount);
    if (indices)
        UnlockIndices();
    if (vertices)
        UnlockVertices();
    return m_adjacency;
}

namespace Visuals {

void BuildAdjacency(const eAdjacencyInput& input, const std::vector<eAdjacencyRange>& ranges,
                    std::vector<uint16_t>& neighbours, int32_t& triangleCount)
{
    const int64_t storedTriangles = input.indexCount / 3;
    int64_t total = 0;
    for (const eAdjacencyRange& range : ranges)
        total += range.count > 0 ? range.count : 0;
    triangleCount = int32_t(total);
    neighbours.assign(size_t(total) * 3, eMultiMesh::eAdjacency::kNone);

    // A triangle takes part when its indices exist and name vertices.
    auto corners = [&](int64_t t, Vector3 (&p)[3]) {
        if (t < 0 || t >= storedTriangles)
            return false;
        for (int k = 0; k < 3; ++k) {
            const uint16_t index = input.indices[size_t(t) * 3 + size_t(k)];
            if (index >= input.vertexCount)
                return false;
            const float* f = reinterpret_cast<const float*>(input.vertices + size_t(index) * size_t(input.stride));
            p[k] = Vector3(f[0], f[1], f[2]);
        }
        return true;
    };

    std::pmr::monotonic_buffer_resource arena;
    std::pmr::map<eEdgeKey, eEdgeTriangles, eEdgeLess> edges(&arena);
    Vector3 p[3];
    for (const eAdjacencyRange& range : ranges) {
        for (int32_t j = 0; j < range.count; ++j) {
            const int64_t t = int64_t(range.first) + j;
            if (!corners(t, p))
                continue;
            for (int k = 0; k < 3; ++k) {
                eEdgeTriangles& entry = edges[Canonical(p[k], p[(k + 1) % 3])];
                if (entry.count < 2)
                    entry.triangle[entry.count++] = uint32_t(t);
            }
        }
    }

    // The candidates of one edge, reused for every lookup.
    uint32_t candidates[4];
    for (int64_t t = 0; t < total; ++t) {
        if (!corners(t, p))
            continue;
        for (int k = 0; k < 3; ++k) {
            const Vector3& from = p[k];
            const Vector3& to = p[(k + 1) % 3];
            const eEdgeKey key = Canonical(from, to);
            int gathered = 0;
            for (const eEdgeKey& lookup : {key, eEdgeKey{key.second, key.first}}) {
                auto found = edges.find(lookup);
                if (found == edges.end())
                    continue;
                for (uint32_t i = 0; i < found->second.count; ++i)
                    candidates[gathered++] = found->second.triangle[i];
            }
            if (gathered > 2)
                continue;
            for (int c = gathered; c-- > 0;) {
                const uint32_t h = candidates[c];
                Vector3 q[3];
                if (int64_t(h) == t || !corners(h, q))
                    continue;
                bool joined = false;
                for (int m = 0; m < 3 && !joined; ++m)
                    joined = Same(q[m], to) && Same(q[(m + 1) % 3], from);
                if (!joined)
                    continue;
                // Beyond 16 bits a neighbour cannot be told; it stays none.
                if (h < eMultiMesh::eAdjacency::kNone)
                    neighbours[size_t(t) * 3 + size_t(k)] = uint16_t(h);
                break;
            }
        }
    }
}

} // namespace Visuals
