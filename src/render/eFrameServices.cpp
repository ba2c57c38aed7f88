#include "render/eFrameServices.h"

#include "core/eConsoleVar.h"
#include "render/eBatchSubmit.h"
#include "render/eBloom.h"
#include "render/eCamera.h"
#include "render/eFogOfWar.h"
#include "render/eFrameQueries.h"
#include "render/eHaze.h"
#include "render/eLayer.h"
#include "render/eOcclusionQuery.h"
#include "render/eSceneLights.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/ePrimitivePool.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eMaterial.h"
#include "render/ePostProcess.h"
#include "render/eShaders.h"
#include "render/eSilhouette.h"
#include "render/eShadows.h"
#include "render/eSpriteMesh.h"
#include "render/eTarget.h"
#include "render/eTextureFilter.h"
#include "render/eVertexDeclarations.h"
#include "render/eWaterReflection.h"

namespace Render {

namespace {
// While the haze is on it refreshes its distances and limits the far plane.
bool HazeFarLimit(float& far)
{
    if (!Haze().IsOn())
        return false;
    Haze().Update();
    far = Haze().GetCameraFar();
    return true;
}
} // namespace

void PrepareFramePipeline()
{
    InstallFrameQueries();
    GetFramePipeline();
    // Last frame's occlusion answers, before anything of this frame asks;
    // the scene lights that shine in it.
    Occlusion::ResolveQueries();
    RebuildActiveLights();
}

void DrawFramePipeline()
{
    ResetSpriteBatches();
    ePipeline& pipeline = GetFramePipeline();
    if (!RenderDevice()) {
        pipeline.ClearLayers();
        return;
    }
    if (IsBloomEnabled())
        DrawFrameWithBloom(pipeline);
    else
        DrawPlainFrame(pipeline);
}

void DrawPlainFrame(ePipeline& pipeline)
{
    pipeline.SetTarget(ScreenBackBuffer(), ScreenDepthBuffer());
    pipeline.Activate(true);
    pipeline.Clear();
    // Drawing stays on the main thread, so the queues are emptied at once.
    pipeline.RenderLayers(true);
}

void RegisterPipeline()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &r_noAlphaTest, &r_modeSimple, &r_wireframe, &r_sortEntity, &r_alwaysSortByMaterial, &r_useZPassLayer,
             &r_groundMIPBias, &r_occlusionCulling, &r_hazeBoundaryDistance, &r_hazeForScreenshots, &r_shadowMIP})
        variable->Register();
    RegisterLayerFactories();
    RegisterMaterialKinds();
    RegisterBloom();
    // The target manager hears the device's first event 104, which makes the atlas.
    TargetManager();
    Occlusion::RegisterOcclusion();
    Shadow::RegisterShadows();
    RegisterWaterReflection();
    Fog::Register();
    eCamera::SetHazeFarLimit(&HazeFarLimit);
    InstallBatchSubmitters();
}

void ReleasePipeline()
{
    Shadow::RemoveShadows();
    RemoveBatchSubmitters();
    eCamera::SetHazeFarLimit(nullptr);
    DestroyFramePipeline();
    ReleaseDeviceBoundObjects();
    ResetBloom();
    ReleasePostProcessShaders();
    ReleaseSilhouetteMaterials();
    ReleaseRenderTargets();
    ReleaseWaterReflection();
    Fog::Release();
    ReleaseMaterialKinds();
    Occlusion::ReleaseOcclusion();
    ReleasePrimitivePool();
}

void ReleaseDeviceBoundObjects()
{
    // The pipeline's target is the screen's surface about to go.
    if (HasFramePipeline())
        GetFramePipeline().SetTarget(nullptr, nullptr);
    ReleaseFrameQueries();
    ReleaseSilhouetteShaders();
    Occlusion::ReleaseResources();
    ReleaseReflectionTarget();
    NotifyMaterialKinds(false);
    ReleaseMaterialShaders();
    Shader::Release();
}

} // namespace Render
