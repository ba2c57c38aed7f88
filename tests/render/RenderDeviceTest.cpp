// The render device's state cache against the recording device.
#include "core/eConsoleVar.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Gfx;
using Lines = std::vector<std::string>;

namespace {
// The last diagonal element stays 1, so Scale(2) is recorded as 2,0,0,0,0,2,0,0,0,0,2,0,0,0,0,1.
eMatrix Scale(float s)
{
    eMatrix m = eMatrix::Identity();
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
}

class RenderDeviceCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Caching must be on for the setters to be held back until a draw. The one test that needs
        // it off switches it itself.
        Render::r_stateOptimize.value = 1;
        device.SetVideoMemoryBudget(0); // nothing to measure
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        // The resources are made on the device, past the wrapper, so its cache starts out knowing
        // nothing of them.
        device.CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &vb, nullptr);
        device.CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture, nullptr);
        device.CreateVertexShader("vs", &vs);
        device.CreatePixelShader("ps", &ps);
        const eVertexElement elements[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0}, DeclEnd()};
        device.CreateVertexDeclaration(elements, &declaration);
        device.TakeCalls();
    }
    void TearDown() override
    {
        wrapper.reset();
        device.SetTexture(0, nullptr);
        for (eObject* object : std::initializer_list<eObject*>{vb, texture, vs, ps, declaration})
            object->Release();
        // Console variables are global, so values changed by one test would carry over into the
        // next.
        Render::r_stateOptimize.value = 1;
        Render::r_useDepthBias.value = 0;
        Render::r_scaleBias.value = 1.0f;
    }
    // A draw is what makes the wrapper send its recorded changes. Taking the calls empties the
    // recording, so a second Draw shows only what was sent again.
    Lines Draw()
    {
        wrapper->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
        return device.TakeCalls();
    }
    // The lines of a draw without its stream bindings and the draw itself.
    Lines DrawStates()
    {
        Lines lines = Draw();
        // The last three lines are the bindings of streams 0 and 1 and the draw. Use this only
        // while caching is on: without it a draw binds no streams, there are fewer than three
        // lines, and the unsigned subtraction would wrap.
        lines.resize(lines.size() - 3);
        return lines;
    }
    std::string L(const void* object) const { return device.Label(object); }

    eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
    eVertexBuffer* vb = nullptr;
    eTexture* texture = nullptr;
    eVertexShader* vs = nullptr;
    ePixelShader* ps = nullptr;
    eVertexDeclaration* declaration = nullptr;
};
} // namespace

// The setters are called in a mixed order on purpose, with some values that change nothing, so the
// expected list shows both the order of sending and what is left out.
TEST_F(RenderDeviceCache, FlushSendsOnlyChangedValuesInTheFixedOrder)
{
    const eMatrix world = Scale(2);
    eLight sun{};
    sun.Type = LIGHT_DIRECTIONAL;
    sun.Diffuse = {1, 1, 1, 1};
    eLight lamp = sun;
    lamp.Type = LIGHT_POINT;
    const float constants[8] = {1, 2, 3, 4, 0, 0, 0, 0};

    wrapper->SetRenderState(RS_ZENABLE, 1);
    // Overwrites the 1 before anything is sent, so the device gets a single line for state 7, with
    // 0.
    wrapper->SetRenderState(RS_ZENABLE, 0);
    wrapper->SetRenderState(RS_ZWRITEENABLE, 1);
    wrapper->SetRenderState(RS_CULLMODE, 0xFFFFFFFFu); // what the device is taken to hold already
    wrapper->SetTransform(TS_WORLD, world);
    // The cache starts with identity transforms, so this is no change and the list has no line for
    // it.
    wrapper->SetTransform(TS_VIEW, eMatrix::Identity());
    wrapper->SetPixelShader(ps);
    wrapper->SetPixelShaderConstants(0, constants, 2); // register 1 is zero: no change
    wrapper->SetTexture(1, texture);
    wrapper->SetTexture(0, nullptr);
    wrapper->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    wrapper->SetTextureStageState(3, TSS_COLOROP, TOP_SELECTARG1);
    wrapper->SetSamplerState(3, SAMP_MAGFILTER, TEXF_LINEAR);
    wrapper->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
    // Enabled before its record is set, so both the enable and the record go out with the draw.
    wrapper->LightEnable(0, 1);
    wrapper->SetLight(0, sun);
    wrapper->SetLight(1, lamp); // not enabled: kept, not sent
    wrapper->SetFVF(0x152);
    wrapper->SetVertexShader(nullptr);
    wrapper->SetStreamSource(vb, 36, 0);
    // Nothing may reach the device before a draw.
    EXPECT_TRUE(device.calls.empty());

    // State 14 goes out before state 7 and stage 3 before stage 0, though they were set the other
    // way round. Each stage's sampler states follow its texture stage states, and shaders and
    // vertex input come after all of these.
    const Lines expected = {
        "SetTransform 256 2,0,0,0,0,2,0,0,0,0,2,0,0,0,0,1",
        "SetPixelShaderConstantF 0 1 1,2,3,4",
        "SetTexture 1 " + L(texture),
        "SetRenderState 14 1",
        "SetRenderState 7 0",
        "SetTextureStageState 3 1 2",
        "SetSamplerState 3 5 2",
        "SetTextureStageState 0 1 4",
        "SetSamplerState 0 5 2",
        "LightEnable 0 1",
        "SetLight 0 3:1,1,1,1",
        "SetFVF 0x152",
        "SetPixelShader " + L(ps),
        "SetStreamSource 0 " + L(vb) + " 0 36",
        "SetStreamSource 1 null 0 0",
        "DrawPrimitive 4 0 1",
    };
    EXPECT_EQ(Draw(), expected);
    // Nothing changed: only the stream bindings and the draw again.
    EXPECT_EQ(Draw(), (Lines{"SetStreamSource 0 " + L(vb) + " 0 36", "SetStreamSource 1 null 0 0", "DrawPrimitive 4 0 1"}));
    // Light 1's record counted as applied while it was off, so enabling it now sends only the
    // enable: callers enable a light before they set it.
    wrapper->LightEnable(1, 1);
    EXPECT_EQ(DrawStates(), (Lines{"LightEnable 1 1"}));
}

TEST_F(RenderDeviceCache, RepeatedAndUndoneChangesSendOnceOrNothing)
{
    wrapper->SetRenderState(RS_ALPHAREF, 5);
    wrapper->SetRenderState(RS_ALPHAREF, 7);
    EXPECT_EQ(DrawStates(), (Lines{"SetRenderState 24 7"}));
    wrapper->SetRenderState(RS_ALPHAREF, 3);
    wrapper->SetRenderState(RS_ALPHAREF, 7);
    // Changes are judged at the draw against the value last sent, not in the setter. Going from 7
    // to 3 and back to 7 therefore sends nothing.
    EXPECT_EQ(DrawStates(), Lines{});

    // NaN never equals itself: such a constant is sent every time.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float value[4] = {nan, 0, 0, 0};
    wrapper->SetPixelShader(ps);
    wrapper->SetPixelShaderConstants(2, value, 1);
    EXPECT_EQ(DrawStates(), (Lines{"SetPixelShaderConstantF 2 1 nan,0,0,0", "SetPixelShader " + L(ps)}));
    wrapper->SetPixelShaderConstants(2, value, 1);
    // The shader is unchanged and stays away; the constant alone is repeated.
    EXPECT_EQ(DrawStates(), (Lines{"SetPixelShaderConstantF 2 1 nan,0,0,0"}));
}

TEST_F(RenderDeviceCache, AfterAResetTheDeviceDefaultsSendNothing)
{
    wrapper->SetRenderState(RS_FOGENABLE, 1);
    wrapper->ResetStateCache(); // a recorded change before the reset is dropped
    EXPECT_EQ(DrawStates(), Lines{});

    const float zero[4] = {0, 0, 0, 0};
    // The one real change here, so the draw has something to send while the values below are held
    // back.
    wrapper->SetPixelShader(ps);
    // 0xFFFFFFFF is what the cache holds for a state after a reset, so setting it counts as no
    // change. The same goes for the null texture, the disabled light, the identity matrix and the
    // zero constant below.
    wrapper->SetRenderState(RS_FOGENABLE, 0xFFFFFFFFu);
    wrapper->SetTextureStageState(2, TSS_ALPHAOP, 0xFFFFFFFFu);
    wrapper->SetSamplerState(5, SAMP_ADDRESSU, 0xFFFFFFFFu);
    wrapper->SetTexture(4, nullptr);
    wrapper->LightEnable(3, 0);
    wrapper->SetTransform(TS_PROJECTION, eMatrix::Identity());
    wrapper->SetPixelShaderConstants(9, zero, 1);
    EXPECT_EQ(DrawStates(), (Lines{"SetPixelShader " + L(ps)}));
    // Zero differs from the reset value 0xFFFFFFFF, so it is sent even though no other value was
    // sent before it.
    wrapper->SetRenderState(RS_FOGENABLE, 0);
    EXPECT_EQ(DrawStates(), (Lines{"SetRenderState 28 0"}));
}

TEST_F(RenderDeviceCache, TransformsWaitWhileAVertexShaderIsPending)
{
    wrapper->SetVertexShader(vs);
    wrapper->SetTransform(TS_VIEW, Scale(3));
    // Vertex shaders do not use the fixed-function transforms, so the view matrix is held back.
    EXPECT_EQ(DrawStates(), (Lines{"SetVertexShader " + L(vs)}));
    EXPECT_EQ(DrawStates(), Lines{});
    wrapper->SetVertexShader(nullptr);
    // The matrix survived two draws unsent and goes out as soon as the shader is cleared, ahead of
    // the shader line.
    EXPECT_EQ(DrawStates(), (Lines{"SetTransform 2 3,0,0,0,0,3,0,0,0,0,3,0,0,0,0,1", "SetVertexShader null"}));
}

TEST_F(RenderDeviceCache, AnFVFAndADeclarationReplaceEachOther)
{
    wrapper->SetFVF(0x42);
    EXPECT_EQ(DrawStates(), (Lines{"SetFVF 0x42"}));
    wrapper->SetVertexDeclaration(declaration);
    EXPECT_EQ(DrawStates(), (Lines{"SetVertexDeclaration " + L(declaration)}));
    // The same FVF as the last one sent, but the declaration has replaced it on the device, so it
    // must be sent again. Only the repeat below, with nothing in between, is dropped.
    wrapper->SetFVF(0x42);
    EXPECT_EQ(DrawStates(), (Lines{"SetFVF 0x42"}));
    wrapper->SetFVF(0x42);
    EXPECT_EQ(DrawStates(), Lines{});
}

TEST_F(RenderDeviceCache, WithoutOptimisationSettersReachTheDeviceAtOnce)
{
    wrapper->SetVertexShader(vs); // recorded while caching
    Render::r_stateOptimize.value = 0;
    wrapper->SetRenderState(RS_ZENABLE, 1);
    wrapper->SetStreamSource(vb, 16, 5);
    wrapper->SetIndices(nullptr, 7);
    // The shader recorded earlier is missing: switching caching off drops pending changes instead
    // of sending them. The 7 given to SetIndices is missing too, since it belongs to the draw
    // call.
    EXPECT_EQ(device.TakeCalls(), (Lines{"SetRenderState 7 1", "SetStreamSource 1 " + L(vb) + " 0 16", "SetIndices null"}));
    wrapper->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 3, 0, 1);
    // No stream rebinding; the stored base vertex index is passed.
    EXPECT_EQ(device.TakeCalls(), (Lines{"DrawIndexedPrimitive 4 7 0 3 0 1"}));

    // The pending shader made the cache reset: switched on again, it starts from the reset values.
    Render::r_stateOptimize.value = 1;
    // This equals the reset value and sends nothing. Had the cache kept the 1 that went straight
    // to the device, it would count as a change and be sent.
    wrapper->SetRenderState(RS_ZENABLE, 0xFFFFFFFFu);
    wrapper->SetVertexShader(vs);
    EXPECT_EQ(DrawStates(), (Lines{"SetVertexShader " + L(vs)}));
}

TEST_F(RenderDeviceCache, DrawingFromMemoryLeavesTheStreamsToTheNextCachedDraw)
{
    wrapper->SetStreamSource(vb, 20, 0);
    wrapper->SetIndices(nullptr, 2);
    // 15 floats are 60 bytes: three vertices of 20 bytes, one triangle.
    const float vertices[15] = {};
    wrapper->DrawPrimitiveUP(PT_TRIANGLELIST, 1, vertices, 20);
    // The vertices come from memory, so the stream and index bindings stay pending and are not
    // spent on this draw.
    EXPECT_EQ(device.TakeCalls(), (Lines{"DrawPrimitiveUP 4 1 20"}));
    wrapper->DrawIndexedPrimitive(PT_TRIANGLESTRIP, 0, 4, 6, 2);
    // Indices are bound before the streams. The 2 after the primitive type is the base vertex
    // index given to SetIndices above.
    EXPECT_EQ(device.TakeCalls(), (Lines{"SetIndices null", "SetStreamSource 0 " + L(vb) + " 0 20",
                                         "SetStreamSource 1 null 0 0", "DrawIndexedPrimitive 5 2 0 4 6 2"}));
}

TEST_F(RenderDeviceCache, SoftwareVertexProcessingSendsShadersAndInputAgain)
{
    wrapper->SetVertexShader(vs);
    wrapper->SetPixelShader(ps);
    // Sends both shaders once, so that their return below can only be a second sending.
    DrawStates();
    wrapper->SetSoftwareVertexProcessing(true);
    EXPECT_EQ(device.TakeCalls(), (Lines{"SetSoftwareVertexProcessing 1"}));
    // The switch makes the cache forget which shaders and vertex input the device has. No input
    // was ever set, so it goes out as FVF 0.
    EXPECT_EQ(DrawStates(), (Lines{"SetFVF 0x0", "SetVertexShader " + L(vs), "SetPixelShader " + L(ps)}));
}

TEST_F(RenderDeviceCache, ValidationFlushesAndSendsShaderAndInputAgain)
{
    wrapper->SetVertexShader(vs);
    wrapper->SetVertexDeclaration(declaration);
    EXPECT_TRUE(wrapper->ValidateDevice(nullptr));
    // The first two lines are the flush, input before shader. The next two send them again in the
    // opposite order, and only then is the device asked.
    EXPECT_EQ(device.TakeCalls(), (Lines{"SetVertexDeclaration " + L(declaration), "SetVertexShader " + L(vs),
                                         "SetVertexShader " + L(vs), "SetVertexDeclaration " + L(declaration),
                                         "ValidateDevice"}));
    device.validateResult = ERR_INVALIDCALL;
    wrapper->SetFVF(0x102);
    uint32_t passes = 0;
    EXPECT_FALSE(wrapper->ValidateDevice(&passes));
    // Only the FVF had changed, so the flush is one line. The repeat then sends the cached shader
    // and the new FVF, not the declaration it replaced.
    EXPECT_EQ(device.TakeCalls(), (Lines{"SetFVF 0x102", "SetVertexShader " + L(vs), "SetFVF 0x102", "ValidateDevice"}));
}

TEST_F(RenderDeviceCache, DepthBiasAndRenderTargetsGoStraightToTheDevice)
{
    wrapper->SetDepthBias(1);
    // With r_useDepthBias at 0 the call does nothing at all.
    EXPECT_TRUE(device.TakeCalls().empty());
    Render::r_useDepthBias.value = 1;
    Render::r_scaleBias.value = 2.0f;
    wrapper->SetDepthBias(1);
    // A step of 1 is 1/65535 of the depth range, times the scale of 2. Render states are 32-bit
    // integers, so the float's bits are copied unchanged and compared as an integer.
    const float bias = 2.0f * (1.0f / 65535.0f);
    uint32_t bits = 0;
    std::memcpy(&bits, &bias, 4);
    EXPECT_EQ(device.TakeCalls(), (Lines{"SetRenderState 195 " + std::to_string(bits)}));

    eSurface* back = nullptr;
    device.GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back);
    wrapper->SetRenderTarget(nullptr, nullptr);
    wrapper->SetRenderTarget(back, nullptr);
    // A null colour target leaves the current one alone, so the first call yields only the depth
    // line. The second sends the null depth surface again: render targets are not cached.
    EXPECT_EQ(device.TakeCalls(), (Lines{"SetDepthStencilSurface null", "SetRenderTarget 0 " + L(back),
                                         "SetDepthStencilSurface null"}));
    // GetBackBuffer handed out a reference, which the caller has to give back.
    back->Release();
}
