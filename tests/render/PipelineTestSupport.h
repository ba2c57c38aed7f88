// What the operation, layer and pipeline tests share: a recording device
// behind the render device wrapper (no state cache, so every state call is a
// recorded line in order), the layer factories, and a material that notes
// its pass calls.
#pragma once

#include "core/eConsoleVar.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/eHaze.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eOperation.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"
#include "ShaderSources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace PipelineTest {

using Lines = std::vector<std::string>;

// Notes "<name> begin <key>", "<name> end <key>", "<name> apply <pass>" and
// "<name> after <pass>"; otherwise the simple material.
class eNotingMaterial : public Render::eMaterial
{
public:
    eNotingMaterial(std::string name, Lines& notes, uint32_t flags = kDefaultFlags)
        : m_name(std::move(name)), m_notes(notes)
    {
        SetFlags(flags);
    }
    void BeginPass(uint16_t key) override
    {
        m_notes.push_back(m_name + " begin " + std::to_string(key));
        eMaterial::BeginPass(key);
    }
    void EndPass(uint16_t key) override
    {
        m_notes.push_back(m_name + " end " + std::to_string(key));
        eMaterial::EndPass(key);
    }
    void Apply(int pass, Render::ePrimitive& primitive) override
    {
        m_notes.push_back(m_name + " apply " + std::to_string(pass));
        eMaterial::Apply(pass, primitive);
    }
    void AfterPass(int pass, Render::ePrimitive& primitive) override
    {
        m_notes.push_back(m_name + " after " + std::to_string(pass));
        eMaterial::AfterPass(pass, primitive);
    }

private:
    std::string m_name;
    Lines& m_notes;
};

// The screen's frame surfaces as the screen holds them (engine surfaces over
// the device's), installed as the pipelines' back buffer and depth while it lives.
class eFrameSurfaces
{
public:
    explicit eFrameSurfaces(Gfx::eDevice& device)
    {
        Gfx::eSurface* back = nullptr;
        Gfx::eSurface* depth = nullptr;
        device.GetBackBuffer(0, 0, Gfx::BACKBUFFER_TYPE_MONO, &back);
        device.GetDepthStencilSurface(&depth);
        m_back = eSurface::FromDXSurface(back, eSurface::BackBufferFormat);
        m_depth = eSurface::FromDXSurface(depth, eSurface::BackBufferFormat);
        Current() = this;
        Render::PipelineServices().backBuffer = [] { return Current()->m_back; };
        Render::PipelineServices().backBufferDepth = [] { return Current()->m_depth; };
    }
    ~eFrameSurfaces()
    {
        Render::PipelineServices().backBuffer = nullptr;
        Render::PipelineServices().backBufferDepth = nullptr;
        Current() = nullptr;
        m_back->Release();
        m_depth->Release();
    }
    eFrameSurfaces(const eFrameSurfaces&) = delete;
    eFrameSurfaces& operator=(const eFrameSurfaces&) = delete;

    eSurface* Back() const { return m_back; }
    eSurface* Depth() const { return m_depth; }

private:
    static eFrameSurfaces*& Current()
    {
        static eFrameSurfaces* current = nullptr;
        return current;
    }
    eSurface* m_back = nullptr;
    eSurface* m_depth = nullptr;
};

// The perspective camera straight down on the origin from 100 units, 90
// degrees wide, near 1 and far 1000; the parallel camera on the target's
// pixels (y down). Both for a square target of the side.
inline void LookStraightDown(int side)
{
    constexpr float kPi = 3.14159265f;
    eCamera& camera = Render::PerspectiveCamera;
    camera.SetViewportSize(side, side);
    camera.SetFov(kPi / 2);
    camera.SetNearOverride(1);
    camera.SetFarOverride(1000);
    camera.LookAt({0, 0, 100}, {0, 0, 0}, 0, true);
    eCamera& parallel = Render::ParallelCamera;
    parallel.SetFov(0);
    parallel.SetPitch(kPi / 2);
    parallel.SetViewportSize(side, side);
    parallel.SetPosition({side / 2.0f, side / 2.0f, 0});
}

// The console variables of this module back at their defaults.
inline void ResetPipelineVariables()
{
    auto reset = [](auto& variable) { variable.value = variable.Default(); };
    reset(Render::r_noAlphaTest);
    reset(Render::r_modeSimple);
    reset(Render::SkipPass0Variable());
    reset(Render::r_wireframe);
    reset(Render::r_sortEntity);
    reset(Render::r_alwaysSortByMaterial);
    reset(Render::r_useZPassLayer);
    reset(Render::r_groundMIPBias);
    reset(Render::r_occlusionCulling);
    reset(Render::r_stateOptimize);
}

class RecordingPipeline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetPipelineVariables();
        Render::r_stateOptimize.value = 0;
        RenderTest::MountShaderSources();
        Render::RegisterLayerFactories();
        Render::ResetLayerVisibility();
        Render::ResetCameras();
        Render::Haze().Reset();
        Render::PipelineServices() = Render::ePipelineServices();
        Render::ResetDroppedOperationWarnings();
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        device.TakeCalls();
    }
    void TearDown() override
    {
        Render::DestroyFramePipeline();
        Render::ReleaseDeviceBoundObjects();
        SetRenderDevice(nullptr);
        wrapper.reset();
        Render::PipelineServices() = Render::ePipelineServices();
        Render::ResetLayerVisibility();
        Render::ResetCameras();
        Render::Haze().Reset();
        ResetPipelineVariables();
    }

    // The render device wrapper made anew with a reset callback (null: none),
    // as the screen installs one.
    void UseResetCallback(eRenderDevice::ResetCallback callback)
    {
        SetRenderDevice(nullptr);
        wrapper = std::make_unique<eRenderDevice>(&device, callback);
        SetRenderDevice(wrapper.get());
    }

    // A pool primitive of the layer with the material and keys.
    static Render::ePrimitive* Primitive(int32_t layer, Render::eMaterial* material, uint16_t stateKey = 0x100,
                                         uint16_t depthKey = 65535)
    {
        Render::ePrimitive* primitive = new Render::ePrimitive();
        primitive->layer = layer;
        primitive->SetMaterial(material);
        primitive->stateKey = stateKey;
        primitive->depthKey = depthKey;
        return primitive;
    }

    // The recorded lines that start with the prefix.
    Lines Calls(const std::string& prefix)
    {
        Lines found;
        for (const std::string& line : device.calls)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

} // namespace PipelineTest
