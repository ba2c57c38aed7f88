// Pipelines: one complete drawing pass into one target.
//
// A pipeline holds the target and depth surfaces (not owned), the viewport,
// the clear colour and its layers in drawing order, built once at
// construction: a full pipeline (the main view, the save-game thumbnail)
// adds the shadow, water-reflection, fog-of-war, occlusion-test and
// shadow-receiver layers to the ordinary ones. Operations reach the layers
// through eOperation::Submit. RenderLayers draws every visible layer with
// work in list order; after a device reset the first frame is dropped
// undrawn. Every user calls DestroyLayers before the pipeline goes. The
// screen and the scene view, which lie above the renderer, are reached
// through ePipelineServices. Drawing thread only; no locks.
#pragma once

#include <cstdint>
#include <vector>

class eSurface;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

class eLayer;

class ePipeline
{
public:
    enum eTargetState { TargetNone = 0, TargetOwn = 1, TargetOther = 2 };

    struct eViewportRect
    {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        friend bool operator==(const eViewportRect&, const eViewportRect&) = default;
    };

    explicit ePipeline(bool full);
    ~ePipeline();
    ePipeline(const ePipeline&) = delete;
    ePipeline& operator=(const ePipeline&) = delete;

    // The screen's back buffer and depth as the target, then the layers in
    // the fixed order (r_useZPassLayer and r_occlusionCulling read now).
    void BuildLayers(bool full);
    void AddLayer(int32_t id);
    eLayer* FindLayer(int32_t id) const;
    const std::vector<eLayer*>& Layers() const { return m_layers; }

    // The viewport becomes the scene view's rectangle on the back buffer
    // while a scene view exists, else the target's whole size ((0,0,0,0)
    // without a target). The target state is left alone.
    void SetTarget(eSurface* target, eSurface* depth);
    void SetViewport(const eViewportRect& rect) { m_viewport = rect; }
    // Makes the target current unless it already is (force: always).
    void Activate(bool force);
    void ApplyViewport();
    // For layers that draw into surfaces of their own; the next layer makes
    // the pipeline's target current again.
    void BindTarget(eSurface* surface, eSurface* depth);
    // The haze's colour while the haze is on, else the clear colour.
    uint32_t GetClearColour() const;
    void SetClearColour(uint32_t colour) { m_clearColour = colour; }
    void ClearTarget(uint32_t flags, uint32_t colour, float depth, float stencil);
    // Target and depth with GetClearColour, depth 1, stencil 0.
    void Clear();
    void RenderLayers(bool clearAfterwards);
    void ClearLayers();
    void DestroyLayers();

    eSurface* GetTarget() const { return m_target; }
    eSurface* GetDepth() const { return m_depth; }
    const eViewportRect& GetViewport() const { return m_viewport; }
    eTargetState GetTargetState() const { return m_targetState; }

private:
    eViewportRect m_viewport;
    eTargetState m_targetState = TargetNone;
    std::vector<eLayer*> m_layers;
    eSurface* m_target = nullptr;
    eSurface* m_depth = nullptr;
    uint32_t m_clearColour = 0xFF000000;
};

// What the pipelines ask of their neighbours above the renderer; each is
// installed by its owner and a null entry answers "none".
struct ePipelineServices
{
    eSurface* (*backBuffer)() = nullptr;
    eSurface* (*backBufferDepth)() = nullptr;
    // The screen was reset since the last present.
    bool (*screenJustReset)() = nullptr;
    // The in-game scene view's rectangle, false while none exists.
    bool (*sceneViewRect)(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = nullptr;
};
ePipelineServices& PipelineServices();

// The screen's frame surfaces; null while the screen has none.
eSurface* ScreenBackBuffer();
eSurface* ScreenDepthBuffer();

extern Core::eConsoleVarOf<bool> r_occlusionCulling;

// The main view's pipeline: a full pipeline built on the first frame.
ePipeline& GetFramePipeline();
bool HasFramePipeline();
// Clears and destroys the main view's pipeline (exit, and tests).
void DestroyFramePipeline();

} // namespace Render
