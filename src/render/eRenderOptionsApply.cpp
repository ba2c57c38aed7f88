// The render options' duties on a live device: states, hardware checks and
// the device objects in their order.
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eLogStream.h"
#include "data/eText.h"
#include "io/eStorage.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/system/eMessageBox.h"
#include "render/eDeviceObjects.h"
#include "render/eFrameServices.h"
#include "render/eFrameQueries.h"
#include "render/eMaterialTexture.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptionSteps.h"
#include "render/eRenderOptions.h"
#include "render/eSpriteMesh.h"
#include "render/eSurface.h"
#include "render/eTarget.h"
#include "render/eTextureFilter.h"

#include <string>

namespace Render {

Core::eConsoleVarInt r_shaderVersion("r_shaderVersion", 0,
                                     "pixel shader version (10 x major + minor); 0 takes the device's");
Core::eConsoleVarInt r_allowNVShadows("r_allowNVShadows", 1, "0: no hardware shadow maps");

namespace {

constexpr int kMinimumShaderVersion = 20;
constexpr uint64_t kMinimumVideoMemory = 40000000;
constexpr const char* kDummyTexture = "/texture/common/dummy";

struct eSteps
{
    void (*create)() = nullptr;
    void (*release)() = nullptr;
};
// Indexed by the owner's enum value. Count only gives the size, so it has to stay last in the enum
// and is not an owner to pass in.
eSteps g_steps[int(eDeviceObjectOwner::Count)];
eRenderOptionsServices g_services;

int g_pixelShaderVersion = 0;
int g_shaderModel = 0;
bool g_hardwareShadowMaps = false;
uint32_t g_deviceMaxAnisotropy = 0;
// Owned here: CreateDummyTexture makes it and ReleaseDummyTexture deletes it. It stays null when
// the texture's file does not resolve.
eMaterialTexture* g_dummy = nullptr;
// From the end of the creations of an apply to the next release: a new water
// reflection mode makes the target again only then, since an apply's own
// creations make it in its place.
bool g_objectsMade = false;

void Create(eDeviceObjectOwner owner)
{
    if (void (*create)() = g_steps[int(owner)].create)
        create();
}

void Release(eDeviceObjectOwner owner)
{
    if (void (*release)() = g_steps[int(owner)].release)
        release();
}

void Notice(const std::string& text)
{
    Core::eLogStream log(3);
    log << text;
    log.EndLine();
}

// The refusal and the question are the player's to read; they are logged too,
// so an unattended run tells why it ended.
[[noreturn]] void RefuseHardware(const char* key)
{
    const char* text = Lang::GetText(key);
    Notice(std::string("Render options: ") + text);
    Platform::ShowMessageBox("Error", text, Platform::eMessageBoxIcon::Error);
    Core::EmergencyExit();
}

// Any answer other than Yes ends the program, and the answer is logged before that happens.
// Nothing remembers a Yes, so the next apply asks again if the measured memory is still too small.
void AskAboutVideoMemory(uint64_t bytes)
{
    const char* text = Lang::GetText("fail_minimum_memory");
    const bool yes =
        Platform::AskYesNo("Warning", text, Platform::eMessageBoxIcon::Warning) == Platform::eMessageBoxAnswer::Yes;
    Notice(std::string("Render options: ") + text + " (" + std::to_string(bytes) + " bytes): " +
           (yes ? "Yes" : "No"));
    if (!yes)
        Core::EmergencyExit();
}

// Asks whether a D24X8 texture can serve as a depth buffer on adapter 0 with the current display
// format. A switched-off console variable, a service that is not installed or a missing graphics
// system all count as no.
bool DepthTexturesUsable()
{
    if (r_allowNVShadows.value == 0 || !g_services.system || !g_services.displayFormat)
        return false;
    Gfx::eSystem* system = g_services.system();
    return system && Gfx::Succeeded(system->CheckDeviceFormat(0, Gfx::DEVTYPE_HAL, g_services.displayFormat(),
                                                              Gfx::USAGE_DEPTHSTENCIL, Gfx::RTYPE_TEXTURE,
                                                              Gfx::FMT_D24X8));
}

// Expects g_dummy to be null, which ReleaseNow leaves behind before a reset.
void CreateDummyTexture()
{
    if (!IO::ResolveFileName(kDummyTexture))
        return;
    g_dummy = new eMaterialTexture();
    g_dummy->SetByName(kDummyTexture, 1, 0);
    SetSimpleModeTexture(g_dummy->GetSurface());
}

void ReleaseDummyTexture()
{
    // The simple mode lets go of the surface before the texture that owns it is deleted. This is
    // done even when there is no dummy.
    SetSimpleModeTexture(nullptr);
    if (!g_dummy)
        return;
    g_dummy->Unload();
    g_dummy->Clear();
    delete g_dummy;
    g_dummy = nullptr;
}

// The order matters. The capabilities come first, because the checks and the filtering option use
// them; the options are read before the creations, so that create steps find the current settings.
void ApplyNow()
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    device->SetRenderState(Gfx::RS_LOCALVIEWER, 1);
    device->SetRenderState(Gfx::RS_NORMALIZENORMALS, 1);

    Gfx::eCaps caps{};
    device->GetDevice()->GetDeviceCaps(&caps);
    g_deviceMaxAnisotropy = caps.MaxAnisotropy;

    ApplyMipBias();
    for (uint32_t sampler : {0u, 1u})
        device->SetSamplerState(sampler, Gfx::SAMP_MAXANISOTROPY, caps.MaxAnisotropy);
    device->SetRenderState(Gfx::RS_DITHERENABLE, 1);

    Gfx::eMaterial material{};
    material.Diffuse = material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(material);

    // Major counts tens and minor ones: shader 3.0 gives 30, and 1.4 gives 14, which is below the
    // minimum of 20 and is refused.
    g_pixelShaderVersion =
        int(Gfx::ShaderMinorVersion(caps.PixelShaderVersion) + 10 * Gfx::ShaderMajorVersion(caps.PixelShaderVersion));
    // A console value other than 0 replaces the device's version, also for the check below.
    // Otherwise the device's version is written into the variable, so later applies find it set
    // and keep it.
    if (r_shaderVersion.value != 0)
        g_pixelShaderVersion = r_shaderVersion.value;
    else
        r_shaderVersion.value = g_pixelShaderVersion;
    if (g_pixelShaderVersion < kMinimumShaderVersion)
        RefuseHardware("fail_minimum_reqirements");
    const uint64_t videoMemory = device->GetMeasuredVideoMemory();
    if (videoMemory < kMinimumVideoMemory)
        AskAboutVideoMemory(videoMemory);
    // Fixed at 20 even when the version above is higher. It is set only after the checks and
    // before the creations, so the shader cache's create step can read it.
    g_shaderModel = 20;
    g_hardwareShadowMaps = DepthTexturesUsable();
    // The result is not needed here. The call stands before ReadVideoOptions because ReadGamma
    // sets a ramp that is built from the base ones.
    GetBaseGammaRamps();

    ReadVideoOptions();

    // The owners are listed by hand, here and in ReleaseNow. A new owner has to be added to both,
    // or its installed steps are never run.
    for (eDeviceObjectOwner owner :
         {eDeviceObjectOwner::ShaderCache, eDeviceObjectOwner::Shadows, eDeviceObjectOwner::Bloom,
          eDeviceObjectOwner::PostProcess, eDeviceObjectOwner::FogOfWar, eDeviceObjectOwner::MaterialKinds,
          eDeviceObjectOwner::OcclusionQueries, eDeviceObjectOwner::ReflectionTarget})
        Create(owner);
    g_objectsMade = true;
    CreateSpriteMeshes();
    CreateDummyTexture();
    InstallFrameQueries();
}

// This is not the plain reverse of the creation order: the fog of war goes before bloom and post
// processing, and the shader cache goes last of the owners, after the render targets are shut
// down.
void ReleaseNow()
{
    // Cleared first, so a water reflection mode that changes during the release cannot make a new
    // target.
    g_objectsMade = false;
    Release(eDeviceObjectOwner::ReflectionTarget);
    Release(eDeviceObjectOwner::OcclusionQueries);
    Release(eDeviceObjectOwner::FogOfWar);
    Release(eDeviceObjectOwner::Bloom);
    Release(eDeviceObjectOwner::PostProcess);
    RestoreGammaRamp();
    Release(eDeviceObjectOwner::MaterialKinds);
    Release(eDeviceObjectOwner::Shadows);
    ShutdownRenderTargets();
    Release(eDeviceObjectOwner::ShaderCache);
    ReleaseSpriteMeshes();
    ReleaseDummyTexture();
    // The frame queries, and what the pipeline makes again on demand.
    ReleaseDeviceBoundObjects();
}

} // namespace

void RecreateReflectionTarget()
{
    // The new mode is already stored by then, and the next apply makes the target for it.
    if (!g_objectsMade)
        return;
    Release(eDeviceObjectOwner::ReflectionTarget);
    Create(eDeviceObjectOwner::ReflectionTarget);
}

void SetDeviceObjectSteps(eDeviceObjectOwner owner, void (*create)(), void (*release)())
{
    // Replaces both halves at once; a pair of nulls takes the owner's steps out again.
    g_steps[int(owner)] = {create, release};
}

eRenderOptionsServices& RenderOptionsServices()
{
    return g_services;
}

void InstallRenderOptions()
{
    SetDeviceObjectHandlers({&ReleaseNow, &ApplyNow});
}

void RemoveRenderOptions()
{
    SetDeviceObjectHandlers({});
}

int GetPixelShaderVersion() { return g_pixelShaderVersion; }
int GetShaderModel() { return g_shaderModel; }
bool HasHardwareShadowMaps() { return g_hardwareShadowMaps; }
uint32_t GetDeviceMaxAnisotropy() { return g_deviceMaxAnisotropy; }
// The surface belongs to the dummy, so the pointer must not be kept beyond a release of the device
// objects.
eSurface* GetDummyTexture() { return g_dummy ? g_dummy->GetSurface() : nullptr; }

void RegisterRenderOptionsVariables()
{
    r_shaderVersion.Register();
    r_allowNVShadows.Register();
}

// The steps are dropped without being run, so device objects must have been released before. With
// the services emptied, the readers take their fallbacks. The two console variables keep their
// values.
void ResetRenderOptions()
{
    ReleaseDummyTexture();
    for (eSteps& steps : g_steps)
        steps = eSteps();
    g_services = eRenderOptionsServices();
    g_pixelShaderVersion = 0;
    g_shaderModel = 0;
    g_hardwareShadowMaps = false;
    g_deviceMaxAnisotropy = 0;
    g_objectsMade = false;
    ResetOptionSettings();
    ResetGammaRamps();
    // The filter state lives outside the option settings, so ResetOptionSettings does not reach
    // it. Level 0 is one that SetFiltering never sets, as it clamps to 1 to 3.
    SetFilterLevel(0);
    TextureFilters() = eTextureFilters();
}

} // namespace Render
