/*
 * Turns a big mesh into pool items and, for each draw, culls its cell grid and lets every item
 * gather the triangles of the visible cells. Drawing, the shadow pass and decal gathering may each
 * come first after an edit, so each path checks the mesh's rebuild mark and rebuilds the items
 * before relying on them. Rebuilding empties the visible cell list, so culling has to follow it.
 * The mesh is reference counted and may be shared with other views; OwnMesh gives this view a
 * private one before an edit.
 */
#include "visuals/eBigPolyView.h"

#include "animation/eBone.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "render/eCamera.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigMeshPoolItem.h"
#include "visuals/eDecalTargets.h"

#include <algorithm>

namespace Visuals {

Core::eConsoleVarInt v_bigMesh("v_bigMesh", 0, "outlines the big mesh's visible cells");

eResource* MakeBigPolyView(const std::string& name, int)
{
    return new eBigPolyView(name);
}

void RegisterBigMeshModule()
{
    v_bigMesh.Register();
    RegisterBigMeshVariables();
    RegisterBigMeshPoolVariables();
}

void ReleaseBigMeshModule() {}

} // namespace Visuals

eBigPolyView::eBigPolyView(const std::string& name) : ePolyView(name) {}

eBigPolyView::~eBigPolyView()
{
    // The items were built on the mesh, so they are released before the view's own reference to
    // it.
    for (eBigMeshPoolItem* item : m_items)
        item->Release();
    if (m_mesh)
        m_mesh->Release();
}

eResource* eBigPolyView::CreateEmpty() const
{
    return new eBigPolyView(m_resourceName);
}

void eBigPolyView::Read(IO::eStream& stream)
{
    ePolyView::Read(stream);
    m_frameStamp = 0;
}

void eBigPolyView::ReadMesh(IO::eStream& stream)
{
    // The temporary pointer holds the creation reference and drops it at the end of the statement,
    // which leaves the view's reference as the one that keeps the new mesh alive.
    eRefPtr<eBigMesh>::Assign(m_mesh, eRefPtr<eBigMesh>::Adopt(new eBigMesh()).Get());
    m_mesh->ReadChunks(stream, m_resourceName);
}

eResource* eBigPolyView::CopyFrom(const eResource& source, int flags)
{
    ePolyView::CopyFrom(source, flags);
    // A source of another view type passes on only what the base class copies; this view's mesh
    // then stays as it was.
    if (const eBigPolyView* view = dynamic_cast<const eBigPolyView*>(&source))
        ShareMesh(*view);
    return this;
}

void eBigPolyView::ShareMesh(const eBigPolyView& source)
{
    eRefPtr<eBigMesh>::Assign(m_mesh, source.m_mesh);
    if (!m_mesh)
        return;
    BuildPoolItems();
    m_mesh->rebuildMark = true;
    SetFlag(FlagDecalTarget, true);
}

eBigMesh* eBigPolyView::OwnMesh()
{
    // A count of one means that this view is the only holder, so the mesh can be edited in place.
    if (!m_mesh || m_mesh->GetRefCount() <= 1)
        return m_mesh;
    eRefPtr<eBigMesh> copy = eRefPtr<eBigMesh>::Adopt(static_cast<eBigMesh*>(m_mesh->CreateEmpty()));
    copy->CopyFrom(*m_mesh, eVideoMesh::CopyVertices | eVideoMesh::CopyIndices);
    eRefPtr<eBigMesh>::Assign(m_mesh, copy.Get());
    // The items draw the mesh they were made for: new ones for the copy.
    for (eBigMeshPoolItem* item : m_items)
        item->Release();
    m_items.clear();
    // The mark makes BuildPoolItems put the split at the full triangle count, so the copy starts
    // with regular items only.
    m_mesh->rebuildMark = true;
    BuildPoolItems();
    return m_mesh;
}

void eBigPolyView::Refresh()
{
    for (eBigMeshPoolItem* item : m_items)
        item->Refresh();
}

void eBigPolyView::ReleaseDeviceResources()
{
    for (eBigMeshPoolItem* item : m_items)
        item->OnScreenChanging();
}

void eBigPolyView::RestoreDeviceResources()
{
    for (eBigMeshPoolItem* item : m_items)
        item->OnScreenChanged();
}

int eBigPolyView::GetBoundingBox(Box3& box, const Matrix34&) const
{
    // Without a mesh the box is left unwritten, and the return value tells the caller so.
    if (!m_mesh)
        return BoxNone;
    box = Box3(m_mesh->GetBoxMin(), m_mesh->GetBoxMax());
    return BoxLocal;
}

void eBigPolyView::BuildPoolItems()
{
    if (!m_mesh)
        return;
    eBigMesh& mesh = *m_mesh;
    const int32_t triangles = mesh.GetTriangleCount();
    // The split moves to the end when everything is to be rebuilt, when all triangles are new, or
    // when fewer remain than it covered. Otherwise it stays, and the triangles appended behind it
    // form the tail.
    if (mesh.rebuildMark || triangles == mesh.addedTriangles || triangles < m_split)
        m_split = triangles;
    const bool everything = triangles == m_split;
    const std::vector<eBigMeshPoolItem::eRange> runs = eBigMeshPoolItem::Partition(mesh, m_split);
    // Items are added but not dropped here, and each one's number is its position in the list.
    while (m_items.size() < runs.size())
        m_items.push_back(new eBigMeshPoolItem(mesh, int32_t(m_items.size())));
    int32_t regular = 0;
    for (const eBigMeshPoolItem::eRange& run : runs)
        regular += run.start < m_split || run.IsEmpty();
    // Items beyond the runs hold nothing: their range starts past the last triangle.
    const eBigMeshPoolItem::eRange none{triangles, triangles};
    // A partial rebuild leaves the regular items alone. With a split of 1000, 1200 triangles and
    // three regular items before and now, items 0 to 2 are kept and the rebuild starts at item 3.
    const size_t first = everything ? 0 : size_t(std::min<int32_t>(m_regularItems, regular));
    for (size_t k = first; k < m_items.size(); ++k)
        m_items[k]->Rebuild(k < runs.size() ? runs[k] : none);
    m_regularItems = regular;
    // The counters and the mark describe edits since the last rebuild, so they are cleared only
    // after the split and the runs were worked out from them.
    mesh.removedTriangles = 0;
    mesh.addedTriangles = 0;
    mesh.rebuildMark = false;
    m_visible.Clear();
}

int32_t eBigPolyView::ItemOf(int32_t triangle) const
{
    // Items hold ascending runs; the empty ones start past the last triangle.
    auto after = std::upper_bound(m_items.begin(), m_items.end(), triangle,
                                  [](int32_t t, const eBigMeshPoolItem* item) { return t < item->FirstTriangle(); });
    // The search gives the first item that starts after the triangle, so the candidate is the one
    // before it. With starts 0, 300 and 700, triangle 450 finds the item at 700 and steps back to
    // item 1, whose end is then checked.
    if (after == m_items.begin())
        return -1;
    const eBigMeshPoolItem* item = *(after - 1);
    return triangle < item->EndTriangle() ? int32_t(after - 1 - m_items.begin()) : -1;
}

void eBigPolyView::PrepareFrame(const Matrix34& world)
{
    if (!m_mesh)
        return;
    if (m_mesh->rebuildMark)
        BuildPoolItems();
    m_visible.FromFrustum(*m_mesh, world);
    for (eBigMeshPoolItem* item : m_items)
        item->BuildIndices(m_visible, world);
}

void eBigPolyView::Render(Render::ePipeline* queue, const Matrix34& world)
{
    if (!m_mesh)
        return;
    PrepareFrame(world);
    // Only the two shadow flags are passed on to the items.
    const uint32_t shadows = m_flags & (FlagCastsShadows | FlagGetsShadows);
    for (eBigMeshPoolItem* item : m_items)
        item->Render(queue, world, HasFlag(FlagGround), m_layer, shadows);
    if (Visuals::v_bigMesh.value != 0)
        m_mesh->DrawCellBoxes(m_visible, world);
}

const std::vector<Box3>& eBigPolyView::GetVisibleCellBoxes()
{
    const int16_t counter = int16_t(Render::CurrentCamera ? Render::CurrentCamera->GetUpdates() : 0);
    // The boxes of the last culling are returned again while the camera's update count has not
    // changed.
    if (counter == m_frameStamp || !m_mesh)
        return m_visibleBoxes;
    m_frameStamp = counter;
    const Matrix34 world = m_owner ? m_owner->GetWorldMatrix() : Matrix34::Identity;
    PrepareFrame(world);
    m_visible.GetWorldBoxes(m_visibleBoxes, world);
    return m_visibleBoxes;
}

void eBigPolyView::CollectDecalTargets(eDecalTargets& targets, const Matrix34& world)
{
    if (!HasFlag(FlagGround) || !m_mesh || !targets.volume)
        return;
    if (m_mesh->rebuildMark) {
        BuildPoolItems();
        // The rebuild emptied the visible cells, so the stamp is reset to have the boxes culled
        // anew even if the camera has not moved.
        m_frameStamp = -1;
    }
    eBoundingBox3 volumeBox;
    targets.volume->GetBox3(volumeBox);
    eBoundingBox3 viewBox;
    viewBox.SetTransformed(Box3(m_mesh->GetBoxMin(), m_mesh->GetBoxMax()), world);
    if (!viewBox.Intersects(volumeBox))
        return;
    // The cells give a coarse choice that can include triangles outside the volume, so each one's
    // world box is tested below.
    const eBigMeshFaceSet faces(*m_mesh, volumeBox, world);
    m_volumeIndices.resize(m_items.size());
    for (std::vector<uint16_t>& list : m_volumeIndices)
        list.clear();
    Vector3 corners[3];
    for (int t = faces.First(); t >= 0; t = faces.Next(t)) {
        m_mesh->GetTriangle(t, corners);
        Box3 box;
        for (int k = 0; k < 3; ++k) {
            const Vector3 at = world.TransformPoint(corners[k]);
            if (k == 0)
                box = Box3(at, at);
            else
                box.AddPoint(at);
        }
        // Only the plane extents count: a triangle beside the volume in height is gathered.
        box.min.z = box.max.z = volumeBox.min.z;
        if (!box.Intersects(volumeBox))
            continue;
        // Decal indices are local to an item, so each triangle is filed under the item whose run
        // holds it.
        const int32_t item = ItemOf(t);
        if (item < 0)
            continue;
        for (int k = 0; k < 3; ++k)
            m_volumeIndices[size_t(item)].push_back(m_items[size_t(item)]->LocalIndex(t, k));
    }
    // The hits point into the index lists, so they are made only after all lists are filled; a
    // later append could move a list's storage.
    for (size_t k = 0; k < m_items.size(); ++k) {
        if (m_volumeIndices[k].empty())
            continue;
        eDecalTargetHit hit;
        hit.mesh = m_items[k];
        hit.view = this;
        hit.indexCount = int32_t(m_volumeIndices[k].size());
        hit.lockedIndices = m_volumeIndices[k].data();
        hit.subMesh = 0;
        hit.world = world;
        targets.hits.push_back(hit);
    }
}
