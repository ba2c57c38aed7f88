// Triangle adjacency: the neighbour across each edge, found by matching
// edge positions within a tolerance, so that vertices split for their
// texture coordinates still join their triangles. The edges are filed in a
// map ordered by EdgeCompare; where closeness within the tolerance groups
// the positions cleanly (nearly always), the positions are numbered by
// their groups first and the edges found by number, with the same results
// at a fraction of the cost.
#include "visuals/eMultiMesh.h"

#include "visuals/eMeshAdjacency.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory_resource>

namespace {
constexpr float kTolerance = 0.00001f;
} // namespace

namespace Visuals {

int EdgeCompare(const Vector3& a, const Vector3& b)
{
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

namespace {

using Visuals::eAdjacencyInput;
using Visuals::eAdjacencyRange;

constexpr uint32_t kNoPoint = 0xFFFFFFFFu;

// The corners of the triangles that take part: their indices exist and name vertices.
class eCorners
{
public:
    explicit eCorners(const eAdjacencyInput& input) : m_input(input), m_stored(input.indexCount / 3) {}

    bool Valid(int64_t t) const
    {
        if (t < 0 || t >= m_stored)
            return false;
        const uint16_t* i = m_input.indices + size_t(t) * 3;
        return i[0] < m_input.vertexCount && i[1] < m_input.vertexCount && i[2] < m_input.vertexCount;
    }
    uint16_t Index(int64_t t, int k) const { return m_input.indices[size_t(t) * 3 + size_t(k)]; }
    const float* Position(uint32_t vertex) const
    {
        return reinterpret_cast<const float*>(m_input.vertices + size_t(vertex) * size_t(m_input.stride));
    }

private:
    const eAdjacencyInput& m_input;
    int64_t m_stored;
};

// Every triangle the build looks at: those of the ranges, then 0 .. total - 1.
template <class F> void ForEachTriangle(const std::vector<eAdjacencyRange>& ranges, int64_t total, F f)
{
    for (const eAdjacencyRange& range : ranges)
        for (int32_t j = 0; j < range.count; ++j)
            f(int64_t(range.first) + j);
    for (int64_t t = 0; t < total; ++t)
        f(t);
}

size_t TableSize(size_t entries)
{
    size_t size = 16;
    while (size < 2 * entries)
        size *= 2;
    return size;
}

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

uint64_t Mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

// Numbers the positions of the used vertices so that two get the same
// number exactly when EdgeCompare calls them equal. Exactly equal positions
// are merged first. Then the points are cut into runs axis by axis, as
// EdgeCompare looks at them: by x; within a run of x by y; within a run of
// x and y by z; a run ends where the next value lies more than the
// tolerance above the last. When every run spans at most the tolerance,
// "within the tolerance" is an equivalence at each step, EdgeCompare orders
// points by their runs, and the edge map finds for a key what a search by
// run numbers finds. False when some values chain closer than the
// tolerance across a wider span, or are not finite: then only the map
// itself says what it finds. Returns the number of points.
bool NumberPoints(const eCorners& corners, const std::vector<uint32_t>& usedVertices, std::vector<uint32_t>& pointOf,
                  uint32_t& points)
{
    std::vector<uint32_t> unique; // the first vertex of each distinct position
    std::vector<uint32_t> table(TableSize(usedVertices.size()), kNoPoint);
    const size_t mask = table.size() - 1;
    for (uint32_t v : usedVertices) {
        const float* p = corners.Position(v);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
        const uint32_t b[3] = {Bits(p[0]), Bits(p[1]), Bits(p[2])};
        size_t slot = size_t(Mix((uint64_t(b[0]) << 32 | b[1]) * 31 + b[2])) & mask;
        while (true) {
            const uint32_t at = table[slot];
            if (at == kNoPoint) {
                table[slot] = uint32_t(unique.size());
                pointOf[v] = uint32_t(unique.size());
                unique.push_back(v);
                break;
            }
            if (std::memcmp(corners.Position(unique[at]), p, 12) == 0) {
                pointOf[v] = at;
                break;
            }
            slot = (slot + 1) & mask;
        }
    }

    // After each axis the entries of one run lie together, so the next axis
    // sorts within runs only.
    struct eEntry
    {
        float value;
        uint32_t position;
    };
    std::vector<eEntry> entries(unique.size());
    for (size_t u = 0; u < unique.size(); ++u)
        entries[u].position = uint32_t(u);
    std::vector<uint32_t> starts = {0}; // where each run begins
    std::vector<uint32_t> next;
    for (int axis = 0; axis < 3; ++axis) {
        for (eEntry& entry : entries)
            entry.value = corners.Position(unique[entry.position])[axis];
        next.clear();
        for (size_t r = 0; r < starts.size(); ++r) {
            eEntry* first = entries.data() + starts[r];
            eEntry* last = entries.data() + (r + 1 < starts.size() ? starts[r + 1] : entries.size());
            std::sort(first, last, [](const eEntry& x, const eEntry& y) { return x.value < y.value; });
            float runStart = 0.0f;
            for (eEntry* e = first; e < last; ++e) {
                // The same float subtractions as EdgeCompare's.
                if (e == first || e->value - (e - 1)->value > kTolerance) {
                    next.push_back(uint32_t(e - entries.data()));
                    runStart = e->value;
                } else if (e->value - runStart > kTolerance) {
                    return false;
                }
            }
        }
        starts.swap(next);
    }
    std::vector<uint32_t> run(unique.size());
    for (size_t r = 0; r < starts.size(); ++r) {
        const size_t end = r + 1 < starts.size() ? starts[r + 1] : entries.size();
        for (size_t i = starts[r]; i < end; ++i)
            run[entries[i].position] = uint32_t(r);
    }
    const uint32_t runs = unique.empty() ? 0 : uint32_t(starts.size());
    for (uint32_t v : usedVertices)
        pointOf[v] = run[pointOf[v]];
    points = runs;
    return true;
}

// The build over point numbers. An edge's key is its two numbers, greater
// first; the triangles recorded under a key are kept per greater point in
// recording order, sorted by the lesser one, so a lookup is a short search.
void BuildByNumbers(const eCorners& corners, const std::vector<eAdjacencyRange>& ranges, int64_t total,
                    const std::vector<uint32_t>& pointOf, uint32_t points, std::vector<uint16_t>& neighbours)
{
    struct eRecord
    {
        uint32_t lesser;
        uint32_t triangle;
    };
    auto point = [&](int64_t t, int k) { return pointOf[corners.Index(t, k)]; };

    std::vector<uint32_t> start(size_t(points) + 1, 0);
    for (const eAdjacencyRange& range : ranges)
        for (int32_t j = 0; j < range.count; ++j) {
            const int64_t t = int64_t(range.first) + j;
            if (corners.Valid(t))
                for (int k = 0; k < 3; ++k)
                    ++start[std::max(point(t, k), point(t, (k + 1) % 3)) + 1];
        }
    for (uint32_t p = 0; p < points; ++p)
        start[p + 1] += start[p];
    std::vector<eRecord> records(start[points]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (const eAdjacencyRange& range : ranges)
        for (int32_t j = 0; j < range.count; ++j) {
            const int64_t t = int64_t(range.first) + j;
            if (!corners.Valid(t))
                continue;
            for (int k = 0; k < 3; ++k) {
                const uint32_t a = point(t, k), b = point(t, (k + 1) % 3);
                records[fill[std::max(a, b)]++] = {std::min(a, b), uint32_t(t)};
            }
        }
    // Stable, so the triangles of one key stay in recording order.
    for (uint32_t p = 0; p < points; ++p) {
        eRecord* first = records.data() + start[p];
        eRecord* last = records.data() + start[p + 1];
        if (last - first > 16) {
            std::stable_sort(first, last, [](const eRecord& x, const eRecord& y) { return x.lesser < y.lesser; });
        } else {
            for (eRecord* i = first + 1; i < last; ++i)
                for (eRecord* j = i; j > first && (j - 1)->lesser > j->lesser; --j)
                    std::swap(*(j - 1), *j);
        }
    }

    for (int64_t t = 0; t < total; ++t) {
        if (!corners.Valid(t))
            continue;
        const uint32_t p[3] = {point(t, 0), point(t, 1), point(t, 2)};
        for (int k = 0; k < 3; ++k) {
            const uint32_t from = p[k], to = p[(k + 1) % 3];
            const uint32_t greater = std::max(from, to), lesser = std::min(from, to);
            const eRecord* first = records.data() + start[greater];
            const eRecord* last = records.data() + start[greater + 1];
            first = std::lower_bound(first, last, lesser,
                                     [](const eRecord& r, uint32_t value) { return r.lesser < value; });
            // The map keeps two triangles a key; the key with its points
            // swapped is the same key when both points are one.
            uint32_t candidates[4];
            int gathered = 0;
            for (const eRecord* r = first; r < last && r->lesser == lesser && gathered < 2; ++r)
                candidates[gathered++] = r->triangle;
            if (from == to)
                for (int i = 0, n = gathered; i < n; ++i)
                    candidates[gathered++] = candidates[i];
            if (gathered > 2)
                continue;
            for (int c = gathered; c-- > 0;) {
                const uint32_t h = candidates[c];
                if (int64_t(h) == t)
                    continue;
                const uint32_t q[3] = {point(h, 0), point(h, 1), point(h, 2)};
                if (!((q[0] == to && q[1] == from) || (q[1] == to && q[2] == from) || (q[2] == to && q[0] == from)))
                    continue;
                // Beyond 16 bits a neighbour cannot be told; it stays none.
                if (h < eMultiMesh::eAdjacency::kNone)
                    neighbours[size_t(t) * 3 + size_t(k)] = uint16_t(h);
                break;
            }
        }
    }
}

// The build over the ordered edge map itself, for positions whose closeness
// is not an equivalence.
void BuildByMap(const eCorners& corners, const std::vector<eAdjacencyRange>& ranges, int64_t total,
                std::vector<uint16_t>& neighbours)
{
    auto at = [&](int64_t t, Vector3 (&p)[3]) {
        if (!corners.Valid(t))
            return false;
        for (int k = 0; k < 3; ++k) {
            const float* f = corners.Position(corners.Index(t, k));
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
            if (!at(t, p))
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
        if (!at(t, p))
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
                if (int64_t(h) == t || !at(h, q))
                    continue;
                bool joined = false;
                for (int m = 0; m < 3 && !joined; ++m)
                    joined = Same(q[m], to) && Same(q[(m + 1) % 3], from);
                if (!joined)
                    continue;
                if (h < eMultiMesh::eAdjacency::kNone)
                    neighbours[size_t(t) * 3 + size_t(k)] = uint16_t(h);
                break;
            }
        }
    }
}

} // namespace

namespace Visuals {

void BuildAdjacency(const eAdjacencyInput& input, const std::vector<eAdjacencyRange>& ranges,
                    std::vector<uint16_t>& neighbours, int32_t& triangleCount)
{
    int64_t total = 0;
    for (const eAdjacencyRange& range : ranges)
        total += range.count > 0 ? range.count : 0;
    triangleCount = int32_t(total);
    neighbours.assign(size_t(total) * 3, eMultiMesh::eAdjacency::kNone);

    const eCorners corners(input);
    std::vector<uint32_t> pointOf(size_t(std::max(input.vertexCount, 0)), kNoPoint);
    std::vector<uint32_t> usedVertices;
    ForEachTriangle(ranges, total, [&](int64_t t) {
        if (!corners.Valid(t))
            return;
        for (int k = 0; k < 3; ++k) {
            uint32_t& mark = pointOf[corners.Index(t, k)];
            if (mark == kNoPoint) {
                mark = 0;
                usedVertices.push_back(corners.Index(t, k));
            }
        }
    });
    uint32_t points = 0;
    if (NumberPoints(corners, usedVertices, pointOf, points)) {
        BuildByNumbers(corners, ranges, total, pointOf, points, neighbours);
    } else {
        BuildByMap(corners, ranges, total, neighbours);
    }
}

} // namespace Visuals
