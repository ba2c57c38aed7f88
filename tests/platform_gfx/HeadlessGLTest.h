// A fixture base for tests on the headless OpenGL system (EGL surfaceless on Mesa).
#pragma once

#include "platform/gfx/eGfxDevice.h"
#include "platform/system/eDesktop.h"

#include <gtest/gtest.h>

#include <cstdint>

// A vertex in screen pixels with its colour, drawn with FVF_XYZRHW | FVF_DIFFUSE.
struct eScreenVertex
{
    float x, y, z, rhw;
    uint32_t color;
};

class HeadlessGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::SetHeadless(true);
        system = Gfx::CreateSystem();
        ASSERT_NE(system, nullptr) << Gfx::LastSystemError();
    }
    void TearDown() override
    {
        if (device)
            device->Release();
        if (system)
            system->Release();
        Platform::ResetHeadless();
    }

    Gfx::eSystem* system = nullptr;
    Gfx::eDevice* device = nullptr;
};
