// A skeleton's wireframe box and a debug line, drawn from a line mesh on the
// real headless OpenGL device and read back.
#include "animation/eView.h"
#include "entity/eEntity.h"
#include "entity/eSkeleton.h"
#include "geometry/spatial/eViewPyramid.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eGfxFormats.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eRenderDevice.h"
#include "render/eLineMesh.h"
#include "render/ePrimitiveSubmit.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Gfx;

namespace {

// A mesh-like view with a box of its own.
class BoxView : public eView
{
public:
    BoxView() { SetFlag(FlagHasBox, true); }
    int GetBoundingBox(Box3& box, const Matrix34&) const override
    {
        box = Box3({-3.875f, -3.125f, 0.0f}, {4.125f, 2.875f, 1.0f});
        return BoxLocal;
    }
};

int g_flushedLines = 0;
void KeepFlushedCount(Render::ePipeline*, eLineMesh&, int lines)
{
    g_flushedLines = lines;
}

} // namespace

TEST(LineMeshDraw, ASkeletonsBoxReachesThePixels)
{
    Platform::SetHeadless(true);
    eSystem* system = CreateSystem();
    ASSERT_NE(system, nullptr) << LastSystemError();
    ePresentParameters parameters = DefaultPresentParameters(64, 64);
    eDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &parameters, &device), RESULT_OK);
    SpatialPyramid::ResetViewPyramid();
    {
        // The skeleton stands at x = 1; its view's box reaches from x -2.875
        // to 5.125 and y -3.125 to 2.875 in the world.
        // Boxes follow an owner: a live entity's skeleton.
        eRefPtr<eEntity> prototype = eRefPtr<eEntity>::Adopt(new eEntity());
        eRefPtr<eEntity> owner = eRefPtr<eEntity>::Adopt(prototype->CreateInstance());
        owner->CopyFrom(*prototype, eResource::AcquireCopy);
        eSkeleton* skeleton = owner->GetSkeleton();
        owner->Placement().T = Vector3(1, 0, 0);
        owner->UpdatePlacementAll();
        skeleton->AttachView(new BoxView());
        ASSERT_TRUE(skeleton->Refit(true));

        eRenderDevice wrapper(device, nullptr);
        SetRenderDevice(&wrapper);
        eRefPtr<eLineMesh> lines = eRefPtr<eLineMesh>::Adopt(new eLineMesh(64, 18));
        ASSERT_TRUE(eLineMesh::AddBoundingBox(skeleton->GetWorldBox(), Matrix34::Identity, 0xFFFF0000u, lines.Get()));
        ASSERT_TRUE(lines->AddLine(Vector3(-7, 5.375f, 0.5f), Vector3(7, 5.375f, 0.5f), 0xFF00FF00u));
        Visuals::PrimitiveSubmitter().submitLines = &KeepFlushedCount;
        lines->Flush(nullptr);
        Visuals::PrimitiveSubmitter() = Visuals::ePrimitiveSubmitter();
        ASSERT_EQ(g_flushedLines, 13);

        ASSERT_EQ(wrapper.Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000040u, 1.0f, 0), RESULT_OK);
        wrapper.SetRenderState(RS_LIGHTING, 0);
        wrapper.SetRenderState(RS_ZENABLE, 0);
        wrapper.SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        wrapper.SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        // Looking down the z axis at x and y from -8 to 8: pixel = 4 x + 32, row = 32 - 4 y.
        eMatrix projection = eMatrix::Identity();
        projection.m[0][0] = 0.125f;
        projection.m[1][1] = 0.125f;
        projection.m[2][2] = 0.01f;
        projection.m[3][2] = 0.5f;
        wrapper.SetTransform(TS_WORLD, eMatrix::Identity());
        wrapper.SetTransform(TS_VIEW, eMatrix::Identity());
        wrapper.SetTransform(TS_PROJECTION, projection);
        // The primitive's count, as the flush gave it.
        Render::ePrimitiveRange range;
        range.primitiveCount = g_flushedLines;
        lines->Draw(nullptr, range);

        eSurface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
        eSurface* copy = nullptr;
        ASSERT_EQ(wrapper.CreateOffscreenSurface(64, 64, FMT_X8R8G8B8, &copy), RESULT_OK);
        ASSERT_EQ(wrapper.CopySurfaceRect(back, {0, 0, 64, 64}, copy, {0, 0}), RESULT_OK);
        eLockedRect locked{};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, LOCK_READONLY), RESULT_OK);
        auto pixel = [&](int x, int y) {
            uint32_t value = 0;
            std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            return value | 0xFF000000u;
        };
        // The four sides of the box.
        EXPECT_EQ(pixel(20, 32), 0xFFFF0000u);
        EXPECT_EQ(pixel(52, 32), 0xFFFF0000u);
        EXPECT_EQ(pixel(36, 20), 0xFFFF0000u);
        EXPECT_EQ(pixel(36, 44), 0xFFFF0000u);
        // Inside and outside stay clear; the debug line crosses above the box.
        EXPECT_EQ(pixel(36, 32), 0xFF000040u);
        EXPECT_EQ(pixel(10, 56), 0xFF000040u);
        EXPECT_EQ(pixel(36, 10), 0xFF00FF00u);
        EXPECT_EQ(pixel(36, 15), 0xFF000040u);
        copy->UnlockRect();
        copy->Release();
        back->Release();
        lines.Reset();
        SetRenderDevice(nullptr);
    }
    SpatialPyramid::ResetViewPyramid();
    device->Release();
    system->Release();
    Platform::ResetHeadless();
}
