/*
 * Cuts a big mesh's triangle list into runs that 16-bit indices can address, and gives one such
 * run its own vertices and an index buffer refilled from the visible cells. Partition chooses the
 * runs, Rebuild turns a run into vertices and local indices, and BuildIndices picks from those
 * local indices what the visible cells hold. BuildIndices therefore needs an earlier Rebuild: it
 * reads the sub-mesh copies, first index and local indices left there. All three work in one
 * static scratch object, so none may run inside another or on a second thread.
 */
#include "visuals/eBigMeshPoolItem.h"

#include "geometry/eBoundingVolumes.h"
#include "render/eLineMesh.h"
#include "render/text/eTextRender.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigMeshQuery.h"
#include "visuals/eMeshServices.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// What every rebuild and partition shares: one at a time.
struct eRebuildScratch
{
    std::vector<uint16_t> remap;    // per big-mesh vertex; kUnmapped at rest
    std::vector<uint32_t> mapped;   // big-mesh vertices in local order
    std::vector<uint8_t> staging;   // their bytes
    std::vector<uint32_t> marks;    // per big-mesh vertex: the partition run that last counted it
    // Raised for every run, so marks left by earlier runs differ from it and the table needs no
    // clearing.
    uint32_t generation = 0;
    std::vector<uint16_t> indexData;
};

eRebuildScratch& Scratch()
{
    static eRebuildScratch scratch;
    return scratch;
}

} // namespace

eBigMeshPoolItem::eBigMeshPoolItem(eBigMesh& mesh, int32_t number) : m_number(number), m_bigMesh(&mesh)
{
    m_bigMesh->AddRef();
    m_vertexStride = mesh.GetVertexStride();
    m_indicesPerPrimitive = mesh.GetIndicesPerPrimitive();
    m_vertexFormat = mesh.GetVertexFormat();
    SetBox(mesh.GetBoxMin(), mesh.GetBoxMax());
}

eBigMeshPoolItem::~eBigMeshPoolItem()
{
    // DrawWireframe selects its labels under this item's address, so they are given up before that
    // address can be reused.
    TextRender::Forget(this);
    m_lineMesh.Reset();
    m_bigMesh->Release();
}

std::vector<eBigMeshPoolItem::eRange> eBigMeshPoolItem::Partition(const eBigMesh& mesh, int32_t split)
{
    std::vector<eRange> runs;
    const int32_t triangles = mesh.GetTriangleCount();
    // A split at either end leaves one side empty, and cut adds no run for an empty side.
    split = std::clamp(split, 0, triangles);
    const std::vector<uint32_t>& indices = mesh.GetIndices();
    eRebuildScratch& scratch = Scratch();
    // New entries take the current generation, which the next run steps past before comparing: at
    // generation 7 they hold 7 and the next run is 8, so they count as not yet seen.
    if (scratch.marks.size() < size_t(mesh.GetVertexCount()))
        scratch.marks.resize(size_t(mesh.GetVertexCount()), scratch.generation);
    // Works greedily. If vertices are no limit, 120000 triangles become 0 to 52000, 52000 to
    // 104000 and 104000 to 120000. Because each side of the split has its own call, no run crosses
    // it.
    auto cut = [&](int32_t from, int32_t to) {
        int32_t t = from;
        while (t < to) {
            const uint32_t run = ++scratch.generation;
            const int32_t start = t;
            int32_t vertices = 0;
            while (t < to && t - start < kMaxTriangles) {
                const uint32_t* corners = &indices[size_t(t) * 3];
                // A vertex named twice by one triangle counts twice: the count
                // only has to stay at or above what the rebuild maps.
                int fresh = 0;
                for (int k = 0; k < 3; ++k)
                    fresh += scratch.marks[corners[k]] != run;
                // The triangle that does not fit is not consumed; it opens the next run under a
                // new number. A run starts with no vertices and a triangle adds at most three, so
                // each run takes at least one triangle and the loop ends.
                if (vertices + fresh > kMaxVertices)
                    break;
                for (int k = 0; k < 3; ++k)
                    scratch.marks[corners[k]] = run;
                vertices += fresh;
                ++t;
            }
            runs.push_back({start, t});
        }
    };
    cut(0, split);
    cut(split, triangles);
    if (runs.empty())
        runs.push_back({0, 0});
    return runs;
}

void eBigMeshPoolItem::CopySubMeshes()
{
    // The info records are raw allocations that clearing the vector would not free, so each record
    // is handed to DropSubMesh first.
    for (eSubMesh& subMesh : m_subMeshes)
        DropSubMesh(subMesh);
    m_subMeshes.clear();
    for (const eSubMesh& from : m_bigMesh->GetSubMeshes()) {
        eSubMesh to;
        // Each item needs its own info because BuildIndices writes its visible ranges there. It
        // also uses the pointer unchecked, so a source without info still gets a default one.
        to.info = from.info ? new eSMInfo(*from.info) : new eSMInfo();
        SetSubMeshMaterial(to, from.material);
        m_subMeshes.push_back(to);
    }
    m_flags = (m_flags & ~FlagNoVertexColour) | (m_bigMesh->GetFlags() & FlagNoVertexColour);
}

void eBigMeshPoolItem::Rebuild(const eRange& range)
{
    CopySubMeshes();
    const eBigMesh& mesh = *m_bigMesh;
    const int32_t triangles = mesh.GetTriangleCount();
    const int32_t first = std::clamp(range.start, 0, triangles);
    const int32_t end = std::clamp(range.end, first, triangles);
    m_localIndices.clear();
    // The vertex buffer and count stay as they were. A start of 300 gives first index 900 and both
    // FirstTriangle and EndTriangle 300, so BuildIndices finds nothing to draw.
    if (first >= end) {
        m_firstIndex = first * 3;
        return;
    }

    eRebuildScratch& scratch = Scratch();
    const size_t stride = size_t(mesh.GetVertexStride());
    if (scratch.remap.size() < size_t(mesh.GetVertexCount()))
        scratch.remap.resize(size_t(mesh.GetVertexCount()), kUnmapped);
    if (scratch.staging.capacity() < size_t(kMaxTriangles) * stride)
        scratch.staging.reserve(size_t(kMaxTriangles) * stride);
    scratch.staging.clear();
    scratch.mapped.clear();
    m_localIndices.reserve(size_t(end - first) * 3);
    const std::vector<uint32_t>& indices = mesh.GetIndices();
    const uint8_t* vertices = mesh.GetVertexBytes().data();
    for (int32_t t = first; t < end; ++t) {
        const uint32_t* corners = &indices[size_t(t) * 3];
        int fresh = 0;
        for (int k = 0; k < 3; ++k)
            fresh += scratch.remap[corners[k]] == kUnmapped;
        // The partition keeps a run below the limit; never wrap if it did not.
        if (int32_t(scratch.mapped.size()) + fresh > kMaxVertices)
            break;
        // Local numbers follow first use: triangles (900, 40, 7) and (7, 40, 512) give 0, 1, 2, 2,
        // 1, 3, and staging holds vertices 900, 40, 7, 512 in that order.
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = corners[k];
            if (scratch.remap[v] == kUnmapped) {
                scratch.remap[v] = uint16_t(scratch.mapped.size());
                scratch.mapped.push_back(v);
                scratch.staging.insert(scratch.staging.end(), vertices + size_t(v) * stride,
                                       vertices + size_t(v) * stride + stride);
            }
            m_localIndices.push_back(scratch.remap[v]);
        }
    }
    // Resets just the touched entries, so the cost follows the run and not the mesh. An entry left
    // behind would make the next rebuild reuse a stale local number.
    for (uint32_t v : scratch.mapped)
        scratch.remap[v] = kUnmapped;

    m_vertexStride = int32_t(stride);
    m_vertexFormat = mesh.GetVertexFormat();
    m_vertexCount = int32_t(scratch.mapped.size());
    SetBox(mesh.GetBoxMin(), mesh.GetBoxMax());
    CreateVertexBuffer(CopyVertices);
    if (void* data = LockVertices(LockReplace, 0, 0)) {
        std::memcpy(data, scratch.staging.data(), scratch.staging.size());
        UnlockVertices();
    }
    m_firstIndex = first * 3;
}

void eBigMeshPoolItem::ReserveIndices(int32_t n)
{
    // The count is set before CreateIndexBuffer, which is passed no size. If no buffer results,
    // the capacity stays 0 and the next call tries again.
    if (n > m_indexCapacity || !GetIndexBuffer()) {
        m_indexCount = n;
        if (n > 0)
            CreateIndexBuffer(CopyIndices);
        m_indexCapacity = GetIndexBuffer() ? n : 0;
    }
    m_indexCount = n;
}

void eBigMeshPoolItem::BuildIndices(const eBigMeshQuery& cells, const Matrix34& world)
{
    const size_t subMeshes = m_subMeshes.size();
    m_triangleLists.resize(subMeshes);
    for (std::vector<eVisible>& list : m_triangleLists)
        list.clear();
    m_runs.resize(subMeshes);
    for (std::vector<eRun>& runs : m_runs)
        runs.clear();
    // Grown before the loop, so references taken inside it stay valid. Entries beyond those used
    // are left over from earlier calls and are not reached through m_sorted.
    if (m_lightSets.size() < cells.Cells().size())
        m_lightSets.resize(cells.Cells().size());

    // The light set of every visible cell that holds triangles of this item.
    const eBigMesh::eGrid& grid = m_bigMesh->GetGrid();
    const int32_t firstTriangle = FirstTriangle();
    const int32_t endTriangle = EndTriangle();
    size_t used = 0;
    eBoundingBox3 worldBox;
    for (const eBigMeshQuery::eCellCoord& at : cells.Cells()) {
        const eBigMesh::eCell& cell = grid.Cell(at.x, at.y);
        // Cell lists ascend: triangles are filed in increasing order and removal keeps the order.
        const int32_t* begin = cell.triangles.data();
        const int32_t* stop = begin + cell.triangles.size();
        // For a cell list of 3, 10, 17, 40 and an item covering 10 to 39, the span holds 10 and
        // 17. It points into the cell's own list, so it holds only while that list is unchanged.
        const int32_t* from = std::lower_bound(begin, stop, firstTriangle);
        const int32_t* to = std::lower_bound(from, stop, endTriangle);
        if (from == to)
            continue;
        eLightSet& set = m_lightSets[used++];
        set.x = at.x;
        set.y = at.y;
        set.first = from;
        set.last = to;
        worldBox.SetTransformed(cell.box, world);
        Render::SelectLights(worldBox, set.lights, -1);
        set.checksum = Render::LightListChecksum(set.lights);
        set.outside = Visuals::IsOutsideMapArea(worldBox);
    }
    m_sorted.resize(used);
    std::iota(m_sorted.begin(), m_sorted.end(), 0);
    // Sorts positions instead of the sets themselves, so the light lists are not moved.
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [&](int32_t a, int32_t b) {
        const eLightSet& l = m_lightSets[size_t(a)];
        const eLightSet& r = m_lightSets[size_t(b)];
        if (l.checksum != r.checksum)
            return l.checksum < r.checksum;
        return l.outside < r.outside;
    });

    // Triangles by sub-mesh, each with the position of its light group.
    const std::vector<uint16_t>& groups = grid.groups;
    // A group is named by the position of its first member: sorted checksums 5, 5, 9 with equal
    // outside flags give positions 0, 0, 2. Render later reads the lights of that first member for
    // the whole group.
    int32_t groupPosition = 0;
    for (int32_t position = 0; position < int32_t(used); ++position) {
        const eLightSet& set = m_lightSets[size_t(m_sorted[size_t(position)])];
        const eLightSet& lead = m_lightSets[size_t(m_sorted[size_t(groupPosition)])];
        if (set.checksum != lead.checksum || set.outside != lead.outside)
            groupPosition = position;
        for (const int32_t* t = set.first; t != set.last; ++t) {
            // A triangle without a group entry goes to sub-mesh 0; one whose group has no sub-mesh
            // is left out.
            const size_t subMesh = size_t(*t) < groups.size() ? groups[size_t(*t)] & eBigMesh::kGroupMask : 0;
            if (subMesh < subMeshes)
                m_triangleLists[subMesh].push_back({groupPosition, *t});
        }
    }

    // Runs and the index data, sub-mesh by sub-mesh.
    std::vector<uint16_t>& data = Scratch().indexData;
    data.clear();
    int32_t running = 0;
    for (size_t s = 0; s < subMeshes; ++s) {
        eSMInfo* info = m_subMeshes[s].info;
        const std::vector<eVisible>& list = m_triangleLists[s];
        // Counts triangles within this item's index buffer, not the big mesh: lists of 4, 0 and 6
        // start at 0, 4 and 4.
        info->firstTriangle = running;
        info->triangleCount = int32_t(list.size());
        running += int32_t(list.size());
        uint16_t lowest = 0xFFFF, highest = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            // Group positions rise along the list, so each group forms one unbroken run and the
            // runs add up to triangleCount.
            if (i == 0 || list[i].lightSet != list[i - 1].lightSet)
                m_runs[s].push_back({list[i].lightSet, 0});
            ++m_runs[s].back().triangles;
            for (int k = 0; k < 3; ++k) {
                const uint16_t local = LocalIndex(list[i].triangle, k);
                data.push_back(local);
                lowest = std::min(lowest, local);
                highest = std::max(highest, local);
            }
        }
        info->firstVertex = list.empty() ? 0 : lowest;
        // Local indices end at 65534, so even the full span of 65535 fits 16 bits. Indices from 12
        // to 30 give 19.
        info->vertexSpan = list.empty() ? 0 : uint16_t(highest - lowest + 1);
    }
    // Called for empty data too, as the resulting count of 0 is what makes Render return early.
    ReserveIndices(int32_t(data.size()));
    if (!data.empty())
        if (uint16_t* indices = LockIndices(LockReplace, 0, int32_t(data.size()))) {
            std::memcpy(indices, data.data(), data.size() * 2);
            UnlockIndices();
        }
}
