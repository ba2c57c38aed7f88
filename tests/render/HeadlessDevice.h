// A real headless OpenGL device with the render device over it, for the
// tests that draw and read pixels back. One per test; the render device is
// the process's RenderDevice() while it lives.
#pragma once

#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "render/eFrameServices.h"
#include "render/eRenderDevice.h"
#include "ShaderSources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace RenderTest {

class eHeadlessDevice
{
public:
    explicit eHeadlessDevice(int side)
    {
        Platform::SetHeadless(true);
        m_system = Gfx::CreateSystem();
        if (!m_system) {
            ADD_FAILURE() << Gfx::LastSystemError();
            return;
        }
        Gfx::ePresentParameters parameters = Gfx::DefaultPresentParameters(uint32_t(side), uint32_t(side));
        if (m_system->CreateDevice(0, Gfx::DEVTYPE_HAL, nullptr, Gfx::CREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                   &device) != Gfx::RESULT_OK) {
            ADD_FAILURE() << "no headless device";
            return;
        }
        wrapper = new eRenderDevice(device, nullptr);
        SetRenderDevice(wrapper);
        MountShaderSources();
    }
    ~eHeadlessDevice()
    {
        // Shader variants of this device go with it.
        if (wrapper)
            Render::ReleaseDeviceBoundObjects();
        SetRenderDevice(nullptr);
        delete wrapper;
        if (device)
            device->Release();
        if (m_system)
            m_system->Release();
        Platform::ResetHeadless();
    }
    eHeadlessDevice(const eHeadlessDevice&) = delete;
    eHeadlessDevice& operator=(const eHeadlessDevice&) = delete;

    bool IsReady() const { return wrapper != nullptr; }
    // The graphics system the device came from (the render options' depth-texture check).
    Gfx::eSystem* System() const { return m_system; }

    // Clears colour and depth and draws unlit, the colour from stage 0's argument.
    void Begin(uint32_t clearColour, uint32_t colourArgument)
    {
        wrapper->Clear(0, nullptr, Gfx::CLEAR_TARGET | Gfx::CLEAR_ZBUFFER, clearColour, 1.0f, 0);
        wrapper->SetRenderState(Gfx::RS_LIGHTING, 0);
        wrapper->SetRenderState(Gfx::RS_CULLMODE, Gfx::CULL_NONE);
        wrapper->SetTextureStageState(0, Gfx::TSS_COLOROP, Gfx::TOP_SELECTARG1);
        wrapper->SetTextureStageState(0, Gfx::TSS_COLORARG1, colourArgument);
    }

    // The texture over the whole back buffer (u and v 0 to 1) with the
    // sampler states the caller set; stage 0 is left empty again.
    void DrawTexture(Gfx::eBaseTexture* texture, int side)
    {
        struct eVertex
        {
            float x, y, z, rhw, u, v;
        };
        const float s = float(side);
        const eVertex quad[4] = {{0, 0, 0.5f, 1, 0, 0}, {s, 0, 0.5f, 1, 1, 0}, {0, s, 0.5f, 1, 0, 1}, {s, s, 0.5f, 1, 1, 1}};
        wrapper->SetTexture(0, texture);
        wrapper->SetFVF(Gfx::FVF_XYZRHW | Gfx::FVF_TEX1);
        EXPECT_EQ(wrapper->DrawPrimitiveUP(Gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(eVertex)), Gfx::RESULT_OK);
        wrapper->SetTexture(0, nullptr);
    }

    // The back buffer's pixel, alpha forced as X8R8G8B8 stores it.
    uint32_t Pixel(int x, int y)
    {
        Gfx::eSurface* back = nullptr;
        device->GetBackBuffer(0, 0, Gfx::BACKBUFFER_TYPE_MONO, &back);
        Gfx::eLockedRect locked{};
        const Gfx::eRect one{x, y, x + 1, y + 1};
        uint32_t value = 0;
        if (back->LockRect(&locked, &one, Gfx::LOCK_READONLY) == Gfx::RESULT_OK) {
            std::memcpy(&value, locked.pBits, 4);
            back->UnlockRect();
        }
        back->Release();
        return value | 0xFF000000u;
    }

    Gfx::eDevice* device = nullptr;
    eRenderDevice* wrapper = nullptr;

private:
    Gfx::eSystem* m_system = nullptr;
};

} // namespace RenderTest
