/*
 * Builds a layer list in a fixed drawing order, tracks whose render target is bound, and draws or
 * empties the layers each frame. The constructor fills the list and the destructor frees it.
 * Activate and BindTarget share one state value, which lets repeated activations skip the device.
 * The main view's pipeline lives in a single static slot, created on first request.
 */
#include "render/ePipeline.h"

#include "core/eConsoleVar.h"
#include "core/eLogStream.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eHaze.h"
#include "render/eLayer.h"
#include "render/eOcclusionQuery.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"

#include <algorithm>
#include <memory>
#include <string>

namespace Render {

Core::eConsoleVarBool r_occlusionCulling("r_occlusionCulling", true, "full pipelines test occlusion");

namespace {
std::unique_ptr<ePipeline>& FrameSlot()
{
    static std::unique_ptr<ePipeline> pipeline;
    return pipeline;
}

Gfx::eSurface* DeviceSurface(eSurface* surface)
{
    return surface ? surface->GetDXSurface() : nullptr;
}
} // namespace

ePipelineServices& PipelineServices()
{
    static ePipelineServices services;
    return services;
}

eSurface* ScreenBackBuffer()
{
    return PipelineServices().backBuffer ? PipelineServices().backBuffer() : nullptr;
}

eSurface* ScreenDepthBuffer()
{
    return PipelineServices().backBufferDepth ? PipelineServices().backBufferDepth() : nullptr;
}

ePipeline::ePipeline(bool full)
{
    BuildLayers(full);
}

ePipeline::~ePipeline()
{
    DestroyLayers();
}

// Layers are appended to the existing list, so a second build needs DestroyLayers first. An
// ordinary pipeline without the z-pass gets 4 + 6 + 10 = 20 layers; a full one with both switches
// on and occlusion supported gets 26.
void ePipeline::BuildLayers(bool full)
{
    SetTarget(ScreenBackBuffer(), ScreenDepthBuffer());
    if (full)
        for (int32_t id : {LayerShadowCaster, LayerWaterReflection, LayerFogOfWar})
            AddLayer(id);
    if (r_useZPassLayer.value)
        AddLayer(LayerZPass);
    for (int32_t id : {LayerBackground, LayerEntityOpaque, LayerEntityOpaqueBiased, LayerGround})
        AddLayer(id);
    // The switch is read once here, so changing it later leaves a built pipeline's layers as they
    // are.
    if (full && Occlusion::IsSupported() && r_occlusionCulling.value)
        AddLayer(LayerOcclusionTest);
    for (int32_t id : {LayerEntityAlphaTest, LayerGroundStatic, LayerGroundDecal, LayerGroundDynamic,
                       LayerGroundShadow, LayerSilhouette})
        AddLayer(id);
    if (full)
        AddLayer(LayerShadowReceiver);
    for (int32_t id : {LayerWaterScissor, LayerWater, LayerAlpha, LayerAlphaSort, LayerAlphaZWrite, LayerHighlight,
                       LayerHalo, LayerDebug, LayerInfo, LayerDialog})
        AddLayer(id);
}

void ePipeline::AddLayer(int32_t id)
{
    eLayer* layer = CreateLayer(id);
    layer->SetPipeline(this);
    // The list owns the layer from here on; DestroyLayers deletes it.
    m_layers.push_back(layer);
}

eLayer* ePipeline::FindLayer(int32_t id) const
{
    for (eLayer* layer : m_layers)
        if (layer->GetId() == id)
            return layer;
    return nullptr;
}

// Changes stored values only. While the state is TargetOwn, Activate(false) returns early, so new
// surfaces reach the device only through Activate(true) or after a BindTarget.
void ePipeline::SetTarget(eSurface* target, eSurface* depth)
{
    m_target = target;
    m_depth = depth;
    if (!target) {
        m_viewport = {};
        return;
    }
    const ePipelineServices& services = PipelineServices();
    int32_t x = 0, y = 0, width = 0, height = 0;
    // The scene view gives position and size, the viewport keeps edges: x 100, y 50, 800 by 600
    // becomes {100, 50, 900, 650}.
    if (target == ScreenBackBuffer() && services.sceneViewRect && services.sceneViewRect(x, y, width, height))
        m_viewport = {x, y, x + width, y + height};
    else
        m_viewport = {0, 0, target->GetWidth(), target->GetHeight()};
}

void ePipeline::Activate(bool force)
{
    if (m_targetState == TargetOwn && !force)
        return;
    m_targetState = TargetOwn;
    if (eRenderDevice* device = RenderDevice())
        device->SetRenderTarget(DeviceSurface(m_target), DeviceSurface(m_depth));
    ApplyViewport();
}

void ePipeline::ApplyViewport()
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // Clamped before the casts, since -1 as uint32_t would be 4294967295. A rectangle whose right
    // edge lies left of its left edge gets width 0.
    const Gfx::eViewport viewport{uint32_t(std::max(m_viewport.left, 0)), uint32_t(std::max(m_viewport.top, 0)),
                                  uint32_t(std::max(m_viewport.right - m_viewport.left, 0)),
                                  uint32_t(std::max(m_viewport.bottom - m_viewport.top, 0)), 0.0f, 1.0f};
    device->SetViewport(viewport);
}

void ePipeline::BindTarget(eSurface* surface, eSurface* depth)
{
    // Without this mark the next Activate(false) would return early and leave the other surface
    // bound.
    m_targetState = TargetOther;
    if (eRenderDevice* device = RenderDevice())
        device->SetRenderTarget(DeviceSurface(surface), DeviceSurface(depth));
}

uint32_t ePipeline::GetClearColour() const
{
    return Haze().IsOn() ? Haze().GetColour() : m_clearColour;
}

void ePipeline::ClearTarget(uint32_t flags, uint32_t colour, float depth, float stencil)
{
    // Converting a negative float to an unsigned integer is undefined, so anything not above zero
    // becomes 0. Fractions are cut: 2.7 gives 2.
    if (eRenderDevice* device = RenderDevice())
        device->Clear(0, nullptr, flags, colour, depth, stencil > 0.0f ? uint32_t(stencil) : 0u);
}

void ePipeline::Clear()
{
    ClearTarget(Gfx::CLEAR_TARGET | Gfx::CLEAR_ZBUFFER, GetClearColour(), 1.0f, 0.0f);
}

void ePipeline::RenderLayers(bool clearAfterwards)
{
    const ePipelineServices& services = PipelineServices();
    // The first frame after a reset is dropped undrawn.
    if (services.screenJustReset && services.screenJustReset()) {
        // Done even when clearAfterwards is false, so the dropped frame's work is not carried into
        // the next one.
        ClearLayers();
        return;
    }
    for (eLayer* layer : m_layers)
        if (IsLayerVisible(layer->GetId()) && layer->HasWork())
            layer->Render();
    if (clearAfterwards)
        ClearLayers();
}

void ePipeline::ClearLayers()
{
    for (eLayer* layer : m_layers)
        layer->Clear();
}

void ePipeline::DestroyLayers()
{
    for (eLayer* layer : m_layers) {
        layer->Clear();
        delete layer;
    }
    // Emptying the list leaves no dangling pointers and makes a second call, such as the
    // destructor's, do nothing.
    m_layers.clear();
}

// The reference holds until DestroyFramePipeline; a call after that builds a new pipeline.
ePipeline& GetFramePipeline()
{
    std::unique_ptr<ePipeline>& slot = FrameSlot();
    if (!slot) {
        slot = std::make_unique<ePipeline>(true);
        Core::eLogStream log(1);
        log << "Render pipeline: " + std::to_string(slot->Layers().size()) + " layers";
        log.EndLine();
    }
    return *slot;
}

bool HasFramePipeline()
{
    return FrameSlot() != nullptr;
}

void DestroyFramePipeline()
{
    std::unique_ptr<ePipeline>& slot = FrameSlot();
    if (slot)
        slot->DestroyLayers();
    slot.reset();
}

} // namespace Render
