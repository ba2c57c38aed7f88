// The demo map on the real headless device: drawn through the big poly view
// from one camera, once with the cells the camera sees and once with every
// cell of the grid, the two frames read back pixel for pixel.
#include "MeshGLFixture.h"

#include "visuals/eBigMesh.h"
#include "visuals/eBigMeshPoolItem.h"
#include "visuals/eBigMeshQuery.h"
#include "visuals/eBigPolyView.h"

using namespace MeshTest;

namespace {

class BigPolyViewGL : public eMeshGLFixture
{
};

} // namespace

TEST_F(BigPolyViewGL, CellCullingChangesNoPixel)
{
    MountDemo();
    eRefPtr<eResource> made = eRefPtr<eResource>::Adopt(eResource::Create("/map/demo/land.ply"));
    eBigPolyView* view = dynamic_cast<eBigPolyView*>(made.Get());
    ASSERT_NE(view, nullptr);
    view->SetFlag(eView::FlagGround, true);
    // Over the map's south-west quarter, looking north-east and down.
    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(kSide, kSide);
    camera.SetFov(0.8f);
    camera.SetNearOverride(10);
    camera.SetFarOverride(4000);
    camera.LookAt({1200, 900, 700}, {2600, 2400, 0}, 0, true);

    Render::PrepareFramePipeline();
    view->Render(&Render::GetFramePipeline(), Matrix34::Identity);
    const size_t culled = view->GetVisibleCells().Cells().size();
    Render::DrawFramePipeline();
    const std::vector<uint32_t> withCulling = ReadBack();

    // Every cell of the grid, gathered and drawn by the same items.
    eBigMesh& mesh = *view->GetBigMesh();
    eBigMeshQuery all;
    all.SetMesh(&mesh);
    all.CollectRect(Box2(mesh.GetBoxMin().XY(), mesh.GetBoxMax().XY()));
    ASSERT_GT(all.Cells().size(), 4 * culled);
    Render::PrepareFramePipeline();
    for (eBigMeshPoolItem* item : view->GetPoolItems()) {
        item->BuildIndices(all, Matrix34::Identity);
        item->Render(&Render::GetFramePipeline(), Matrix34::Identity, true, view->GetLayer(), 0x300);
    }
    Render::DrawFramePipeline();
    const std::vector<uint32_t> everything = ReadBack();

    // The ground fills the picture below its horizon.
    const uint32_t background = withCulling[0];
    int covered = 0;
    for (uint32_t p : withCulling)
        covered += p != background;
    EXPECT_GT(covered, kSide * kSide / 2);
    size_t differing = 0;
    for (size_t i = 0; i < withCulling.size(); ++i)
        differing += withCulling[i] != everything[i];
    EXPECT_EQ(differing, 0u);
}
