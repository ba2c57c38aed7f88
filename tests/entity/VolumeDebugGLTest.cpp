// The demo crate as a game entity on the real headless device: its volume's
// debug view, drawn into the scene's debug lines, covers the same part of
// the picture as the crate's mesh and traces its outline.
#include "tests/visuals/MeshGLFixture.h"

#include "entity/eColliderProfiles.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eMaterials.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingObject.h"
#include "io/resource/eResource.h"
#include "render/eBatchSubmit.h"
#include "render/eLineMesh.h"
#include "scene/eSceneDebugLines.h"
#include "visuals/eViewFactory.h"

#include <filesystem>

using namespace MeshTest;

namespace {

// Draws one crate twice through the same camera, first its mesh and then only the debug lines of
// its volume, and compares the two pictures pixel by pixel. SetUp registers the keywords and
// modules, mounts the demo files and then loads the entity data that depends on both. TearDown
// releases all of it again, starting with the debug lines and the entity data. Covered turns a
// picture into a mask by taking its first pixel as the background, so the camera must leave that
// corner empty.
class VolumeDebugGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        RegisterResourceKeywords();
        RegisterBoundingObjectKeywords();
        Bone::RegisterBoneKeywords();
        Visuals::RegisterViewFactory();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        Entity::RegisterGameEntityModule();
        Render::InstallBatchSubmitters();
        MountDemo();
        MountShippedFiles({"entity/demo/crate.def", "set/level_of_detail.set", "set/colliders.set", "set/material.set"});
        Entity::LoadEntityData();
        Scene::CreateDebugLines();
    }
    void TearDown() override
    {
        Scene::DestroyDebugLines();
        Entity::ReleaseEntityData();
        Entity::ReleaseGameEntityModule();
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseBoneKeywords();
        ReleaseBoundingObjectKeywords();
        ReleaseResourceKeywords();
        Render::RemoveBatchSubmitters();
        Entity::ResetEntityServices();
        eMeshGLFixture::TearDown();
    }
    static int Covered(const std::vector<uint32_t>& pixels, size_t i) { return pixels[i] != pixels[0]; }
};

// Bounds of the covered pixels, both ends included. It starts inside out, so the first Add sets
// all four sides: Add(5, 7) gives left = right = 5 and top = bottom = 7. With nothing added the
// width is negative and the size check in the test fails.
struct eRect
{
    int left = kSide, top = kSide, right = -1, bottom = -1;
    void Add(int x, int y)
    {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

} // namespace

TEST_F(VolumeDebugGL, TheVolumesWireframeFallsOnTheCratesSilhouette)
{
    eGameEntity* prototype = dynamic_cast<eGameEntity*>(Entity::FindRawEntity("crate"));
    ASSERT_NE(prototype, nullptr);
    // Adopt takes over the reference that comes with the new instance instead of adding another.
    // The instance gets its content only from CopyFrom on the next line.
    eRefPtr<eGameEntity> crate = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
    crate->CopyFrom(*prototype, eResource::AcquireCopy);
    // Turned and moved off the origin, so a wireframe that ignored the entity's placement would
    // not fall on the mesh.
    Matrix34::SetRotationZ(crate->Placement(), 0.5f);
    crate->Placement().T = Vector3(3, -2, 0);
    crate->UpdatePlacement(3, 0);
    crate->GetSkeleton()->NotifyViews();
    ASSERT_EQ(crate->GetVolumes().Items().size(), 1u);

    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(kSide, kSide);
    // A quarter of pi, so the view angle is 45 degrees.
    camera.SetFov(0.785398f);
    camera.SetNearOverride(1);
    camera.SetFarOverride(500);
    // The target lies 7 units above the crate's origin at (3, -2, 0). The eye is about 44 units
    // away, well between the near and far distances of 1 and 500.
    camera.LookAt({33, -26, 28}, {3, -2, 7}, 0, true);

    Render::PrepareFramePipeline();
    crate->Render(&Render::GetFramePipeline());
    Render::DrawFramePipeline();
    const std::vector<uint32_t> mesh = ReadBack();

    // A new frame, so the second picture holds the lines without the mesh.
    Render::PrepareFramePipeline();
    crate->GetVolumes().DrawDebug(&Render::GetFramePipeline());
    // DrawDebug only collects lines; Flush hands them to the pipeline. Twelve is the number of
    // edges of one box.
    ASSERT_EQ(Scene::GetDebugLines()->GetLineCount(), 12);
    Scene::GetDebugLines()->Flush(&Render::GetFramePipeline());
    Render::DrawFramePipeline();
    const std::vector<uint32_t> wire = ReadBack();

    eRect meshRect, wireRect;
    int wirePixels = 0, strays = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const size_t i = size_t(y) * kSide + size_t(x);
            if (Covered(mesh, i))
                meshRect.Add(x, y);
            if (!Covered(wire, i))
                continue;
            wireRect.Add(x, y);
            ++wirePixels;
            // Every line pixel lies on the crate or right at its edge.
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // The range tests come first in the condition, so a neighbour outside the
                    // picture never becomes an index.
                    near = near || (nx >= 0 && ny >= 0 && nx < kSide && ny < kSide &&
                                    Covered(mesh, size_t(ny) * kSide + size_t(nx)));
                }
            strays += !near;
        }
    // Without this lower limit an empty wire picture would pass the stray check with 0 strays.
    EXPECT_GT(wirePixels, 60);
    EXPECT_EQ(strays, 0);
    EXPECT_GT(meshRect.right - meshRect.left, kSide / 3);
    EXPECT_NEAR(wireRect.left, meshRect.left, 2);
    EXPECT_NEAR(wireRect.right, meshRect.right, 2);
    EXPECT_NEAR(wireRect.top, meshRect.top, 2);
    EXPECT_NEAR(wireRect.bottom, meshRect.bottom, 2);
    // The outline: at every row of the crate its first and last pixels have a line beside them.
    for (int y = meshRect.top; y <= meshRect.bottom; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < kSide; ++x)
            if (Covered(mesh, size_t(y) * kSide + size_t(x))) {
                first = first < 0 ? x : first;
                last = x;
            }
        // Looks up to two pixels to either side within the same row; for x = 1 that leaves columns
        // 0 to 3. The stray check asks whether lines lie on the crate, this one whether the
        // crate's edge has lines.
        auto lineNear = [&](int x) {
            for (int dx = -2; dx <= 2; ++dx)
                if (x + dx >= 0 && x + dx < kSide && Covered(wire, size_t(y) * kSide + size_t(x + dx)))
                    return true;
            return false;
        };
        EXPECT_TRUE(lineNear(first)) << "row " << y;
        EXPECT_TRUE(lineNear(last)) << "row " << y;
    }
}
