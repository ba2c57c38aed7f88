// Big-mesh pool items: the drawable pieces of a big mesh.
//
// An item is a poly mesh with its own vertex and index buffers holding the
// distinct vertices of a run of consecutive big-mesh triangles, at most
// kMaxTriangles of them and at most kMaxVertices distinct vertices, so its
// 16-bit local indices never wrap. Which run an item holds is decided by
// its view (Partition); the vertex buffer and local indices change only on
// Rebuild. Every frame BuildIndices gathers the item's triangles of the
// visible cells, grouped by sub-mesh and by the lights reaching each cell,
// into its index buffer, and Render queues one primitive per run of cells
// that share a light list. The item holds a counted reference on the mesh;
// its sub-mesh records are its own copies sharing the mesh's materials.
// Rebuilds share one remapping table and staging buffer: one at a time,
// drawing thread only.
#pragma once

#include "core/eConsoleVar.h"
#include "render/eLightSelection.h"
#include "visuals/eMultiMesh.h"

#include <cstdint>
#include <vector>

class eBigMesh;
class eBigMeshQuery;
class eLineMesh;

namespace Visuals {
extern Core::eConsoleVarOf<bool> r_allowMultipleLightsGround;
extern Core::eConsoleVarOf<bool> v_bigmeshColorWireframe;
extern Core::eConsoleVarOf<bool> v_bigmeshFaces;
} // namespace Visuals

class eBigMeshPoolItem : public ePolyMesh
{
public:
    static constexpr int32_t kMaxTriangles = 52000;
    // 0xFFFF marks an unmapped vertex in the remapping table.
    static constexpr int32_t kMaxVertices = 65535;
    static constexpr uint16_t kUnmapped = 0xFFFF;
    static constexpr int32_t kWireframeLines = 20000;

    // Triangles start to end - 1 of the big mesh.
    struct eRange
    {
        int32_t start = 0, end = 0;
        bool IsEmpty() const { return start >= end; }
    };

    struct eLightSet
    {
        int32_t x = 0, y = 0;
        Render::eLightIndexList lights;
        uint32_t checksum = 0;
        bool outside = false;
        // This frame's triangles of the item in the cell (a span of the cell's list).
        const int32_t* first = nullptr;
        const int32_t* last = nullptr;
    };

    struct eRun
    {
        int32_t lightSet = 0; // position in the sorted light sets
        int32_t triangles = 0;
    };

    struct eVisible
    {
        int32_t lightSet = 0; // position in the sorted light sets
        int32_t triangle = 0;
    };

    eBigMeshPoolItem(eBigMesh& mesh, int32_t number);
    ~eBigMeshPoolItem() override;

    // The runs of the triangles before the split (regular items) and from it
    // on (tail items), in item order: each closed at kMaxTriangles triangles
    // or before the vertex that would pass kMaxVertices. At least one run.
    static std::vector<eRange> Partition(const eBigMesh& mesh, int32_t split);

    // The item's sub-meshes anew, its vertices and local indices for the
    // triangles of the range (an empty range keeps only its start as the
    // first index and drops the local indices).
    void Rebuild(const eRange& range);
    // This frame's triangles of the visible cells, by sub-mesh and light set.
    void BuildIndices(const eBigMeshQuery& cells, const Matrix34& world);
    void Render(Render::ePipeline* queue, const Matrix34& world, bool ground, int layer, uint32_t options) override;
    // Room for n indices in the index buffer (made anew only to grow); the index count becomes n.
    void ReserveIndices(int32_t n);
    void CopySubMeshes();

    int32_t GetNumber() const { return m_number; }
    int32_t GetFirstIndex() const { return m_firstIndex; }
    // Triangles first to end - 1 that the local indices cover.
    int32_t FirstTriangle() const { return m_firstIndex / 3; }
    int32_t EndTriangle() const { return (m_firstIndex + int32_t(m_localIndices.size())) / 3; }
    const std::vector<uint16_t>& GetLocalIndices() const { return m_localIndices; }
    // Local index k (0 to 2) of big-mesh triangle t, which the item must hold.
    uint16_t LocalIndex(int32_t triangle, int k) const
    {
        return m_localIndices[size_t(triangle * 3 + k - m_firstIndex)];
    }
    const std::vector<std::vector<eVisible>>& GetTriangleLists() const { return m_triangleLists; }
    const std::vector<std::vector<eRun>>& GetRuns() const { return m_runs; }
    // Light set at a sorted position.
    const eLightSet& GetLightSet(int32_t position) const { return m_lightSets[size_t(m_sorted[size_t(position)])]; }
    int32_t GetLightSetCount() const { return int32_t(m_sorted.size()); }
    eBigMesh& GetBigMesh() const { return *m_bigMesh; }
    eLineMesh* GetLineMesh() const { return m_lineMesh.Get(); }

private:
    void DrawWireframe(Render::ePipeline* queue, const Matrix34& world);

    int32_t m_number;
    std::vector<std::vector<eVisible>> m_triangleLists;
    std::vector<std::vector<eRun>> m_runs;
    std::vector<eLightSet> m_lightSets;
    std::vector<int32_t> m_sorted; // this frame's light sets, by checksum then outside flag
    eBigMesh* m_bigMesh;
    eRefPtr<eLineMesh> m_lineMesh; // queued primitives keep it alive
    std::vector<uint16_t> m_localIndices;
    int32_t m_firstIndex = -1;
    int32_t m_indexCapacity = 0;
};

namespace Visuals {

// r_allowMultipleLightsGround, v_bigmeshColorWireframe, v_bigmeshFaces.
void RegisterBigMeshPoolVariables();

} // namespace Visuals
