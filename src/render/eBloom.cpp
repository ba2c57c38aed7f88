#include "render/eBloom.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "io/eRepository.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eFrameServices.h"
#include "render/eHaze.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/ePostProcess.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eShaders.h"
#include "render/eSurface.h"

#include <limits>
#include <memory>
#include <string>

namespace Render {

Core::eConsoleVarFloat r_bloomScale("r_bloomScale", 4.0f, "divisor of the screen size for the bloom's work area");
Core::eConsoleVarFloat r_bloomGlow("r_bloomGlow", 0.0f, "0: soft bloom; other values: glow (threshold, additive)");
Core::eConsoleVarInt r_bloomSaveMini("r_bloomSaveMini", 0, "the next bloomed frame writes bloomMini.bmp");

namespace {

constexpr const char* kBloomEffect = "postprocess/bloom";
constexpr int kGlowThreshold = 100;

std::unique_ptr<ePostProcess> g_workArea;
Gfx::eVertexShader* g_vertexShader = nullptr;
Gfx::ePixelShader* g_pixelShader = nullptr;
bool g_warnedMissing = false;
bool g_warnedBlur = false;
// Counts the bloom's makings: one a device reset ran in the middle of another is told by it.
unsigned g_made = 0;

template <class T> void ReleaseObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

bool Glow()
{
    return r_bloomGlow.value != 0.0f;
}

// What the chosen bloom draws with; the blur's own shaders may be missing.
bool Ready()
{
    if (!g_workArea || !g_workArea->IsComplete())
        return false;
    return Glow() ? LuminancePixelShader() != nullptr : g_vertexShader && g_pixelShader;
}

void Warn(bool& warned, const char* text)
{
    if (warned)
        return;
    warned = true;
    Core::LogWarning(__FILE__, __LINE__, text);
}

void ActivateBackBuffer(ePipeline& pipeline)
{
    pipeline.SetTarget(ScreenBackBuffer(), nullptr);
    pipeline.Activate(true);
}

void BlurWorkArea()
{
    if (!g_workArea->BlurBoth())
        Warn(g_warnedBlur, "Bloom draws without its blur: the blur shaders are missing");
}

} // namespace

Core::eConsoleVarInt& BloomSecondBlurVariable()
{
    static Core::eConsoleVarInt variable("r_bloomSecondBlur", 1, "", Core::eConsoleVar::Now);
    return variable;
}

int BloomDivisor()
{
    // Truncated as an integer; what no integer holds is kept in range first
    // (below 1 and NaN divide by 1, beyond the range leaves no work area).
    const float scale = r_bloomScale.value;
    if (!(scale >= 1.0f))
        return 1;
    if (scale >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(scale);
}

void CreateBloom()
{
    if (!IsBloomEnabled() || !RenderDevice())
        return;
    ReleaseBloom();
    // The work area's quad resets the device when it cannot be made at first,
    // and the reset makes the bloom anew: that making stands, this one goes.
    const unsigned made = ++g_made;
    auto area = std::make_unique<ePostProcess>(BloomDivisor(), eSurface::ColorFormat(eSurface::BackBufferFormat), 2);
    if (g_made != made)
        return;
    g_workArea = std::move(area);
    // Without the effect the frames are drawn plainly (with a warning) instead of the game ending.
    if (!IO::Repository::Exists(std::string("/shader/") + kBloomEffect + ".fx"))
        return;
    g_pixelShader = Shader::FindPixelShader(kBloomEffect, "BloomPS", nullptr);
    g_vertexShader = Shader::FindVertexShader(kBloomEffect, "BloomVS", nullptr);
}

void ReleaseBloom()
{
    g_workArea.reset();
    ReleaseObject(g_pixelShader);
    ReleaseObject(g_vertexShader);
}

ePostProcess* BloomWorkArea()
{
    return g_workArea.get();
}

Gfx::eVertexShader* BloomVertexShader()
{
    return g_vertexShader;
}

Gfx::ePixelShader* BloomPixelShader()
{
    return g_pixelShader;
}

void DrawFrameWithBloom(ePipeline& pipeline)
{
    eRenderDevice* device = RenderDevice();
    if (!g_workArea && IsBloomEnabled())
        CreateBloom();
    eSurface* back = ScreenBackBuffer();
    if (!device || !back || !Ready()) {
        Warn(g_warnedMissing, "Bloom is on but its work area or shaders could not be made: frames are drawn "
                              "without it");
        DrawPlainFrame(pipeline);
        return;
    }
    // The pass's own switches join the console with its first run.
    BloomSecondBlurVariable();
    r_bloomSaveMini.Register();

    pipeline.SetTarget(back, ScreenDepthBuffer());
    pipeline.Activate(true);
    pipeline.Clear();
    const bool dialogVisible = IsLayerVisible(LayerDialog);
    SetLayerVisible(LayerDialog, false);
    // Drawing runs on the main thread: the queues may go at once unless the
    // dialog layer's is still to be drawn.
    pipeline.RenderLayers(!dialogVisible);

    device->BeginScene();
    DisableFog();
    g_workArea->CopyFrom(*back);
    if (!Glow()) {
        BlurWorkArea();
        ActivateBackBuffer(pipeline);
        g_workArea->BlendWithShaders(g_vertexShader, g_pixelShader, GetBloomStrength());
    } else {
        g_workArea->Threshold(kGlowThreshold);
        BlurWorkArea();
        ActivateBackBuffer(pipeline);
        g_workArea->AddScaled(GetBloomStrength());
    }
    if (r_bloomSaveMini.value != 0) {
        g_workArea->Current()->SaveImage("bloomMini.bmp");
        r_bloomSaveMini.value = 0;
    }
    device->EndScene();

    if (dialogVisible) {
        ActivateBackBuffer(pipeline);
        SetLayerVisible(LayerDialog, true);
        if (eLayer* dialog = pipeline.FindLayer(LayerDialog); dialog && dialog->HasWork())
            dialog->Render();
        pipeline.ClearLayers();
    }
}

void RegisterBloom()
{
    for (Core::eConsoleVar* variable :
         std::initializer_list<Core::eConsoleVar*>{&r_bloomScale, &r_bloomGlow})
        variable->Register();
    SetDeviceObjectSteps(eDeviceObjectOwner::Bloom, &CreateBloom, &ReleaseBloom);
    SetDeviceObjectSteps(eDeviceObjectOwner::PostProcess, &LoadPostProcessShaders, &ReleasePostProcessShaders);
}

void ResetBloom()
{
    ReleaseBloom();
    g_warnedMissing = false;
    g_warnedBlur = false;
}

} // namespace Render
