// The big poly view: the view (type 5) of the map's ground entity that
// shows a big mesh ("BPLY" files).
//
// It owns the big mesh (a counted reference, shared with its copies) and
// its own pool items, which it rebuilds whenever the mesh's rebuild mark is
// set: the items cover the triangles before the split in runs (regular
// items) and those appended since (tail items). Every frame it lists the
// cells in the camera frustum, lets each item gather their triangles and
// draws the items; the shadow pass reads the visible cells' world boxes,
// recomputed once per camera change, and projected decals gather the
// triangles under their volume. Items are removed only when the view takes
// a copy of a shared mesh to edit it (OwnMesh). Drawing thread only.
#pragma once

#include "core/eConsoleVar.h"
#include "geometry/eBox.h"
#include "render/eShadowGround.h"
#include "visuals/eBigMeshQuery.h"
#include "visuals/ePolyView.h"

#include <cstdint>
#include <string>
#include <vector>

class eBigMesh;
class eBigMeshPoolItem;

namespace Visuals {
extern Core::eConsoleVarOf<int> v_bigMesh;
}

class eBigPolyView : public ePolyView, public Render::Shadow::eShadowGround
{
public:
    explicit eBigPolyView(const std::string& name);
    ~eBigPolyView() override;

    void Read(IO::eStream& stream) override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    // The big mesh has no skin.
    void BindToSkeleton(eBone*) override {}
    void Refresh() override;
    void ReleaseDeviceResources() override;
    void RestoreDeviceResources() override;
    int GetBoundingBox(Box3& box, const Matrix34& world) const override;
    bool IsBigView() const override { return true; }
    // A new big mesh read from the chunks after the tag, its grid built.
    void ReadMesh(IO::eStream& stream) override;
    // Culls, gathers and queues the pool items; with v_bigMesh the visible
    // cells' boxes are outlined in the debug lines.
    void Render(Render::ePipeline* queue, const Matrix34& world) override;
    // Animations do not write the big mesh.
    eAnimatedMesh* GetAnimatedMesh() override { return nullptr; }
    // Ground views only: one record per pool item with triangles under the
    // volume, naming the local indices gathered (valid until the next gathering).
    void CollectDecalTargets(eDecalTargets& targets, const Matrix34& world) override;

    // World boxes of the cells the current camera sees, for the shadow pass.
    const std::vector<Box3>& GetVisibleCellBoxes() override;

    void BuildPoolItems();
    void PrepareFrame(const Matrix34& world);
    // The source's mesh with a reference; own items; the mesh marked so both views rebuild.
    void ShareMesh(const eBigPolyView& source);
    // Before an edit (a land cut or refit): a mesh shared with another view
    // or the resource cache becomes this view's own copy, so the edit stays
    // in this scene. The mesh, or null without one.
    eBigMesh* OwnMesh();

    eBigMesh* GetBigMesh() const { return m_mesh; }
    const std::vector<eBigMeshPoolItem*>& GetPoolItems() const { return m_items; }
    // The item holding a triangle, or -1.
    int32_t ItemOf(int32_t triangle) const;
    int32_t GetSplitCount() const { return m_split; }
    int16_t GetFrameStamp() const { return m_frameStamp; }
    const eBigMeshQuery& GetVisibleCells() const { return m_visible; }

private:
    std::vector<eBigMeshPoolItem*> m_items; // counted
    eBigMesh* m_mesh = nullptr;             // counted
    int16_t m_frameStamp = 0;
    std::vector<std::vector<uint16_t>> m_volumeIndices;
    eBigMeshQuery m_visible;
    std::vector<Box3> m_visibleBoxes;
    int32_t m_split = 0;
    int32_t m_regularItems = 0; // items before the split
};

namespace Visuals {

// The view's maker for "BPLY" files.
eResource* MakeBigPolyView(const std::string& name, int kind);
// v_bigMesh and the big mesh's and pool items' variables; the release
// forgets the labels of the wireframe overlay.
void RegisterBigMeshModule();
void ReleaseBigMeshModule();

} // namespace Visuals
