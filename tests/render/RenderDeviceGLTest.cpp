// The render device over the real headless OpenGL device: cached states reach the pixels.
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eRenderDevice.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Gfx;

// Draws one green triangle over a blue clear and reads two pixels back, so states set through the
// wrapper are judged by the picture and not by recorded calls. The wrapper lives in an inner scope
// and is destroyed before the device it wraps is released, and the device goes before the system.
TEST(RenderDeviceGL, ClearsAndDrawsATriangleThroughTheStateCache)
{
    // Has to come before CreateSystem, so that the system is created in headless mode.
    Platform::SetHeadless(true);
    eSystem* system = CreateSystem();
    ASSERT_NE(system, nullptr) << LastSystemError();
    ePresentParameters parameters = DefaultPresentParameters(32, 32);
    eDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, &parameters, &device), RESULT_OK);
    {
        eRenderDevice wrapper(device, nullptr);
        EXPECT_GT(wrapper.GetMeasuredVideoMemory(), 0u);
        struct eVertex
        {
            float x, y, z, rhw;
            uint32_t color;
        };
        // The vertices are already in screen pixels, so no transform applies. The triangle covers
        // the upper left half of the 32 x 32 target, where x + y is below 32.
        const eVertex triangle[3] = {{0, 0, 0.5f, 1, 0xFF00FF00u}, {32, 0, 0.5f, 1, 0xFF00FF00u},
                                     {0, 32, 0.5f, 1, 0xFF00FF00u}};
        eVertexBuffer* vb = nullptr;
        wrapper.CreateVertexBuffer(sizeof triangle, USAGE_WRITEONLY, 0, POOL_MANAGED, &vb);
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), RESULT_OK);
        std::memcpy(data, triangle, sizeof triangle);
        vb->Unlock();

        ASSERT_EQ(wrapper.Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000080u, 1.0f, 0), RESULT_OK);
        wrapper.SetRenderState(RS_LIGHTING, 0);
        // Stage 0 passes on the vertex colour alone, so no texture has to be bound.
        wrapper.SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        wrapper.SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        wrapper.SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
        wrapper.SetStreamSource(vb, sizeof(eVertex), 0);
        ASSERT_EQ(wrapper.DrawPrimitive(PT_TRIANGLELIST, 0, 1), RESULT_OK);

        eSurface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
        eSurface* copy = nullptr;
        ASSERT_EQ(wrapper.CreateOffscreenSurface(32, 32, FMT_X8R8G8B8, &copy), RESULT_OK);
        // The back buffer is copied to an offscreen surface, which can then be locked for reading.
        ASSERT_EQ(wrapper.CopySurfaceRect(back, {0, 0, 32, 32}, copy, {0, 0}), RESULT_OK);
        eLockedRect locked{};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, LOCK_READONLY), RESULT_OK);
        auto pixel = [&](int x, int y) {
            uint32_t value = 0;
            std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            // The format's top byte carries no alpha, so it is set to 255 before comparing.
            return value | 0xFF000000u;
        };
        // At (3, 3) the sum 6 lies inside the triangle; at (28, 28) the sum 56 lies outside and
        // shows the clear colour.
        EXPECT_EQ(pixel(3, 3), 0xFF00FF00u);
        EXPECT_EQ(pixel(28, 28), 0xFF000080u);
        copy->UnlockRect();
        copy->Release();
        back->Release();
        vb->Release();
    }
    device->Release();
    system->Release();
    Platform::ResetHeadless();
}
