// Questions to a big mesh's cell grid: the cells under a box, a bounding
// object or the camera frustum (eBigMeshQuery), the live triangles filed in
// those cells (eBigMeshFaceSet) and the vertices they use
// (eBigMeshVertexSet), and the geometry a land patch's polygon cuts.
//
// Queries only read the mesh and do not hold it: the mesh must outlive
// them and stay unedited while a face set is read. A box query visits only
// the cells of one rectangle (one cell of margin on every side, clamped to
// the grid); the frustum query tests the box of every non-empty cell. Face
// and vertex sets are bit sets and iterate in increasing order. A vertex
// set keeps its mesh's vertices locked while it lives. Main thread.
#pragma once

#include "core/eBitArray.h"
#include "geometry/eBox.h"
#include "geometry/eMatrix.h"
#include "render/eVideoMesh.h"

#include <cstdint>
#include <string>
#include <vector>

class eBigMesh;
class eBoundingObject;
class eCamera;
class TriangleClipper2;
struct ePolygonEdges;

class eBigMeshQuery
{
public:
    struct eCellCoord
    {
        int32_t x = 0, y = 0;
    };

    eBigMeshQuery() = default;
    // The cells under the object's box brought into the mesh's space.
    eBigMeshQuery(eBigMesh& mesh, const eBoundingObject& object, const Matrix34& world);

    // The non-empty cells that the current camera sees (and, while the water
    // reflection is drawn, those the reflection camera sees), in storage order.
    void FromFrustum(eBigMesh& mesh, const Matrix34& world);
    // The cells of one camera alone (the same test, for one frustum).
    void FromCamera(eBigMesh& mesh, const Matrix34& world, const eCamera& camera);
    // Every cell of the box's cell range, empty ones too, row by row; the count.
    int CollectRect(const Box2& box);
    void SetMesh(eBigMesh* mesh) { m_mesh = mesh; }
    void Clear() { m_cells.clear(); }
    // World boxes of the listed cells' boxes, in list order.
    void GetWorldBoxes(std::vector<Box3>& out, const Matrix34& world) const;

    eBigMesh* GetMesh() const { return m_mesh; }
    const std::vector<eCellCoord>& Cells() const { return m_cells; }

private:
    void Collect(const Matrix34& world, const eCamera* first, const eCamera* second);

    std::vector<eCellCoord> m_cells;
    eBigMesh* m_mesh = nullptr;
};

class eBigMeshFaceSet
{
public:
    eBigMeshFaceSet() = default;
    eBigMeshFaceSet(eBigMesh& mesh, const eBoundingObject& object, const Matrix34& world);
    explicit eBigMeshFaceSet(const eBigMeshQuery& query);

    // The set starts over, sized to the query mesh's triangles.
    void AddCells(const eBigMeshQuery& query);

    // The first and the next triangle of the set; -1 ends.
    int First() const { return m_bits.Size() ? eBitArray::Begin(&m_bits, 0) : -1; }
    int Next(int triangle) const { return m_bits.FindNextSet(triangle); }
    int Count() const { return m_bits.Count(); }
    bool Contains(int triangle) const { return m_bits.Get(triangle); }
    eBigMesh* GetMesh() const { return m_mesh; }

private:
    eBitArray m_bits;
    eBigMesh* m_mesh = nullptr;
};

class eBigMeshVertexSet
{
public:
    explicit eBigMeshVertexSet(const eBigMeshFaceSet& faces);
    eBigMeshVertexSet(const eBigMeshVertexSet&) = delete;
    eBigMeshVertexSet& operator=(const eBigMeshVertexSet&) = delete;

    int First() const { return m_bits.Size() ? eBitArray::Begin(&m_bits, 0) : -1; }
    int Next(int vertex) const { return m_bits.FindNextSet(vertex); }
    int Count() const { return m_bits.Count(); }
    bool Contains(int vertex) const { return m_bits.Get(vertex); }
    // The lock over the mesh's vertices (data null without a mesh or vertices).
    const eVideoMesh::eLocker& Lock() const { return m_lock; }

private:
    eVideoMesh::eLocker m_lock;
    eBitArray m_bits;
};

// The triangles a land patch's polygon may cut: every live triangle of the
// cells under the polygon's box with a corner within reach of its first
// point goes into the clipper (tagged with its number, its corners in the
// clockwise order the clipper takes), and those whose centroid lies inside
// the polygon into the output list. The reach is the polygon's largest
// distance from its first point, and at least 200. A clockwise polygon is
// turned round; one that is not convex is refused with a warning naming its
// origin: false, and nothing is collected (the cut must not go on).
bool CollectGeometryInPolygon(eBigMesh& mesh, TriangleClipper2& triangles, std::vector<int32_t>& inside,
                              const ePolygonEdges& polygon, const std::string& origin = std::string());
