/*
 * Narrows a big mesh down to the parts a box, a camera or a polygon touches. A query collects grid
 * cells, a face set turns them into one bit per triangle, and a vertex set turns those into one
 * bit per vertex. Each stage takes the mesh pointer from the one before, and a null mesh gives an
 * empty result. Cells are kept as coordinates and looked up again later, so a query should be used
 * before the mesh's grid changes.
 */
#include "visuals/eBigMeshQuery.h"

#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/ePolygon2.h"
#include "geometry/eTriangleClipper2.h"
#include "geometry/eViewFrustum.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "visuals/eBigMesh.h"

#include <algorithm>

// ---- cells

eBigMeshQuery::eBigMeshQuery(eBigMesh& mesh, const eBoundingObject& object, const Matrix34& world) : m_mesh(&mesh)
{
    eBoundingBox3 box;
    object.GetBox3(box);
    Matrix34 inverse;
    // A world matrix that cannot be inverted leaves the query with its mesh but no cells.
    if (!Matrix34::Invert(inverse, world))
        return;
    const Box3 local = Box3::TransformCorners(box, inverse);
    // Height is dropped, because cells are chosen in the ground plane only. The box around the
    // turned corners can be larger than the object, so extra cells may be included.
    CollectRect(Box2(local.min.XY(), local.max.XY()));
}

int eBigMeshQuery::CollectRect(const Box2& box)
{
    m_cells.clear();
    if (!m_mesh)
        return 0;
    const eBigMesh::eCellRect rect = m_mesh->GetGrid().GetCellRange(box);
    // Both ends are included here: x0 = 1 and x1 = 3 visit three columns. The grid's own limits in
    // Collect exclude the upper end. Cells without triangles are kept too.
    for (int32_t y = rect.y0; y <= rect.y1; ++y)
        for (int32_t x = rect.x0; x <= rect.x1; ++x)
            m_cells.push_back({x, y});
    return int(m_cells.size());
}

void eBigMeshQuery::FromFrustum(eBigMesh& mesh, const Matrix34& world)
{
    m_mesh = &mesh;
    const eCamera* reflection = Render::CollectState().waterReflection ? &Render::ReflectionCamera : nullptr;
    Collect(world, Render::CurrentCamera, reflection);
}

void eBigMeshQuery::FromCamera(eBigMesh& mesh, const Matrix34& world, const eCamera& camera)
{
    m_mesh = &mesh;
    Collect(world, &camera, nullptr);
}

void eBigMeshQuery::Collect(const Matrix34& world, const eCamera* first, const eCamera* second)
{
    m_cells.clear();
    if (!m_mesh || !first)
        return;
    // The frusta in the mesh's space: the cameras' matrices after the world matrix.
    const Matrix44 world44 = Matrix44::FromMatrix34(world);
    // Index 0 of each pair is the mesh-to-clip matrix and index 1 its inverse. The count moves on
    // only after a successful inversion, so a camera that fails leaves its slot to the next one.
    Matrix44 matrices[2][2];
    eViewFrustum frusta[2];
    int count = 0;
    for (const eCamera* camera : {first, second}) {
        if (!camera)
            continue;
        Matrix44::Multiply(matrices[count][0], world44, camera->GetViewProjection());
        if (!Matrix44::Invert(matrices[count][1], matrices[count][0]))
            continue;
        frusta[count].Build(matrices[count][0], matrices[count][1]);
        ++count;
    }
    const eBigMesh::eGrid& grid = m_mesh->GetGrid();
    for (int32_t y = grid.y0; y < grid.y1; ++y)
        for (int32_t x = grid.x0; x < grid.x1; ++x) {
            const eBigMesh::eCell& cell = grid.Cell(x, y);
            if (cell.triangles.empty())
                continue;
            // Stops at the first frustum that sees the cell, so a cell visible to both cameras is
            // listed once.
            for (int i = 0; i < count; ++i)
                if (frusta[i].IntersectsBox(cell.box)) {
                    m_cells.push_back({x, y});
                    break;
                }
        }
}

void eBigMeshQuery::GetWorldBoxes(std::vector<Box3>& out, const Matrix34& world) const
{
    out.clear();
    if (!m_mesh)
        return;
    out.reserve(m_cells.size());
    eBoundingBox3 box;
    for (const eCellCoord& at : m_cells) {
        box.SetTransformed(m_mesh->GetGrid().GetCellBox(at.x, at.y), world);
        out.push_back(box);
    }
}

// ---- triangles and vertices

eBigMeshFaceSet::eBigMeshFaceSet(eBigMesh& mesh, const eBoundingObject& object, const Matrix34& world)
{
    // The temporary query lasts until AddCells returns, which is enough because only its mesh
    // pointer and the resulting bits are kept.
    AddCells(eBigMeshQuery(mesh, object, world));
}

eBigMeshFaceSet::eBigMeshFaceSet(const eBigMeshQuery& query)
{
    AddCells(query);
}

void eBigMeshFaceSet::AddCells(const eBigMeshQuery& query)
{
    m_mesh = query.GetMesh();
    const int triangles = m_mesh ? m_mesh->GetTriangleCount() : 0;
    m_bits.Init(triangles);
    if (!m_mesh)
        return;
    const eBigMesh::eGrid& grid = m_mesh->GetGrid();
    // Setting bits merges repeats: a triangle listed in several cells is still visited once by
    // First and Next.
    for (const eBigMeshQuery::eCellCoord& at : query.Cells())
        for (int32_t t : grid.Cell(at.x, at.y).triangles)
            if (t >= 0 && t < triangles)
                m_bits.Set(t, true);
}

namespace {

eVideoMesh::eLocker LockOf(eBigMesh* mesh)
{
    // The lock is a member built in the initializer list, so a null mesh needs a locker as well.
    return mesh ? eVideoMesh::eLocker(*mesh) : eVideoMesh::eLocker(nullptr, 0, eVertexLayout());
}

} // namespace

eBigMeshVertexSet::eBigMeshVertexSet(const eBigMeshFaceSet& faces) : m_lock(LockOf(faces.GetMesh()))
{
    m_bits.Init(m_lock.vertexCount);
    const eBigMesh* mesh = faces.GetMesh();
    if (!mesh)
        return;
    const std::vector<uint32_t>& indices = mesh->GetIndices();
    for (int t = faces.First(); t >= 0; t = faces.Next(t))
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = indices[size_t(t) * 3 + size_t(k)];
            // The unsigned comparison keeps indices beyond the locked vertices out of the bit set.
            if (v < uint32_t(m_lock.vertexCount))
                m_bits.Set(int(v), true);
        }
}

// ---- geometry under a polygon

bool CollectGeometryInPolygon(eBigMesh& mesh, TriangleClipper2& triangles, std::vector<int32_t>& inside,
                              const ePolygonEdges& outline, const std::string& origin)
{
    // An empty outline counts as success with nothing collected; only a refused one returns false.
    if (outline.edges.empty())
        return true;
    // The inside test holds for a convex counter-clockwise outline only.
    ePolygonEdges turned;
    const ePolygon2::eCutOutline checked = ePolygon2::PrepareCutOutline(outline, turned);
    if (checked == ePolygon2::eCutOutline::Refused) {
        WarnRefusedCutOutline(origin);
        return false;
    }
    const ePolygonEdges& polygon = checked == ePolygon2::eCutOutline::TurnedRound ? turned : outline;
    const Vector2 first = polygon.Corner(0);
    Box2 plane(first, first);
    float reach = 0.0f;
    for (const ePolygonEdge& edge : polygon.edges) {
        Box2::AddPoint(plane, edge.start);
        // The distance from the first corner to the farthest one: corners (0,0), (300,0),
        // (300,400), (0,400) give 500. Small outlines are raised to 200 below.
        reach = std::max(reach, Vector2::Distance(first, edge.start));
    }
    reach = std::max(reach, 200.0f);
    eBoundingBox3 box;
    // The outline is flat, so the box takes the mesh's full height. The identity matrix below
    // means the outline is read in the mesh's own space.
    box.min = Vector3(plane.min.x, plane.min.y, mesh.GetBoxMin().z);
    box.max = Vector3(plane.max.x, plane.max.y, mesh.GetBoxMax().z);
    const eBigMeshFaceSet faces(mesh, box, Matrix34::Identity);
    const float reachSq = reach * reach;
    Vector3 corners[3];
    for (int t = faces.First(); t >= 0; t = faces.Next(t)) {
        mesh.GetTriangle(t, corners);
        bool near = false;
        for (const Vector3& corner : corners) {
            const Vector2 d = corner.XY() - first;
            // One corner within reach is enough to keep the triangle; comparing squares avoids a
            // root per corner.
            near = near || Vector2::Dot(d, d) <= reachSq;
        }
        if (!near)
            continue;
        // The clipper takes its triangles clockwise seen from above.
        const Vector2 a = corners[0].XY(), b = corners[1].XY(), c = corners[2].XY();
        // A positive cross product means counter-clockwise, so b and c change places: (0,0),
        // (1,0), (0,1) gives 1 and is passed as a, c, b.
        if (Vector2::Cross(b - a, c - a) > 0.0f)
            triangles.AddTriangle(a, c, b, t);
        else
            triangles.AddTriangle(a, b, c, t);
        // The centroid alone decides, and a point on the border counts as inside. A triangle that
        // merely overlaps the edge can thus reach the clipper without being listed. Numbers are
        // appended to what the caller's vector already holds.
        if (ePolygon2::DistanceToPoint(polygon, eBigMesh::Centroid(corners).XY()) <= 0.0f)
            inside.push_back(t);
    }
    return true;
}
