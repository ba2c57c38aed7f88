// The settings of the render options, their setters and the readers of the
// video options.
#include "render/eRenderOptions.h"

#include "core/eDebugStack.h"
#include "data/eDDAParameter.h"
#include "render/images/eBitmapManager.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptionSteps.h"
#include "render/eSurface.h"
#include "render/eTextureFilter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace Render {

namespace {

// These values hold until the first read and are not the readers' fallbacks: grass is off here,
// but ReadGrass turns it on when there are no options.
struct eSettings
{
    eMaterialOptions material;
    float mipBias = 0.0f;
    int modelQuality = 0;
    bool grass = false;
    float effectsDensity = 0.0f;
    int waterReflection = 0;
    float clipFactor = 1.0f;
    float bloomStrength = 0.0f;
    bool bloomEnabled = false;
};
eSettings g_settings;
ShadowModeHandler g_shadowModeHandler = nullptr;
// Installed and removed by the scene, so the settings' reset keeps it.
TextureQualityHandler g_textureQualityHandler = nullptr;

// Null both when no accessor is installed and when the accessor has no options to give. It is
// asked again at every read, so nothing here holds on to an options object that may have been
// replaced.
DDA::eServer* UserOptions()
{
    return RenderOptionsServices().userOptions ? RenderOptionsServices().userOptions() : nullptr;
}

template <class T> T Read(DDA::eServer& options, const char* path)
{
    return DDA::eParameter<T>(options, path).Get();
}

} // namespace

// Assigns the values without going through the setters, so the haze, the samplers and the
// reflection target are not brought up to date by it.
void ResetOptionSettings()
{
    g_settings = eSettings();
    g_shadowModeHandler = nullptr;
}

// The filter level stops at 3, but the anisotropy is worked out from the unclamped level: level 5
// asks for 2 x 5 - 4 = 6. The product is taken in 64 bits so that a huge level cannot overflow
// before the device maximum cuts it down. That maximum is 0 until an apply has read the
// capabilities, and the result is then raised to 1.
void SetFiltering(int level)
{
    const int clamped = std::clamp(level, 1, 3);
    SetFilterLevel(clamped);
    eTextureFilters& filters = TextureFilters();
    filters.minification = clamped == 3 ? Gfx::TEXF_ANISOTROPIC : Gfx::TEXF_LINEAR;
    filters.mip = clamped == 1 ? Gfx::TEXF_POINT : Gfx::TEXF_LINEAR;
    filters.maxAnisotropy = 1;
    if (clamped == 3) {
        // The choices 2x and 4x give 2 and 4, 8x gives 6 and 16x 8.
        const int wanted = std::min<int64_t>(int64_t(2) * level - 4, int64_t(GetDeviceMaxAnisotropy()));
        filters.maxAnisotropy = uint32_t(std::max(wanted, 1));
    }
}

void SetBloom(float strength)
{
    g_settings.bloomStrength = strength;
    // A strength within 0.00001 of zero counts as off, so the stored float need not be exactly 0.
    // A negative strength counts as on.
    g_settings.bloomEnabled = !(std::fabs(strength) < 0.00001f);
}

void SetMaterialOptions(bool bump, bool specular, bool environment, bool waterBump)
{
    g_settings.material = {bump, specular, environment, waterBump};
}

void SetModelQuality(int quality)
{
    g_settings.modelQuality = quality;
}

void SetGrass(bool on)
{
    g_settings.grass = on;
}

void SetClipDistance(float factor)
{
    // Stored first, because the haze and the camera are then updated against the new factor.
    // Without a current camera only the haze is updated.
    g_settings.clipFactor = factor;
    Haze().Update();
    Core::eDebugFrame frame("UpdateClipDistance");
    if (CurrentCamera)
        CurrentCamera->Update();
}

void SetFxQuality(float value)
{
    // A value of 0 from a damaged file must not make the density infinite.
    g_settings.effectsDensity = 1.0f / (value > 0.0f ? value : 1.0f);
}

void SetWaterReflection(int mode)
{
    // ReadVideoOptions passes the mode at every apply; an unchanged one must not release the
    // target and make it again.
    if (mode == g_settings.waterReflection)
        return;
    // Stored before the target is made, so that a create step asking GetWaterReflectionMode gets
    // the new mode.
    g_settings.waterReflection = mode;
    RecreateReflectionTarget();
}

void SetMipBias(float bias)
{
    g_settings.mipBias = bias;
    ApplyMipBias();
}

void ApplyMipBias()
{
    eRenderDevice* device = RenderDevice();
    // The bias is not lost without a device: it stays in the settings, and ApplyNow calls this
    // again when there is one.
    if (!device)
        return;
    // Sampler states are 32-bit words, so the float is passed by its bits: 0.5 goes over as
    // 0x3F000000, where a numeric conversion would send 0.
    for (uint32_t sampler : {0u, 1u, 2u})
        device->SetSamplerState(sampler, Gfx::SAMP_MIPMAPLODBIAS, std::bit_cast<uint32_t>(g_settings.mipBias));
}

void SetShadowModeHandler(ShadowModeHandler handler)
{
    g_shadowModeHandler = handler;
}

void SetTextureQualityHandler(TextureQualityHandler handler)
{
    g_textureQualityHandler = handler;
}

TextureQualityHandler GetTextureQualityHandler()
{
    return g_textureQualityHandler;
}

// The mode is not stored. Without a handler it is dropped, and a handler installed later does not
// hear of it.
void SetShadowMode(int mode)
{
    if (g_shadowModeHandler)
        g_shadowModeHandler(mode);
}

// ReadFiltering needs the device's maximum anisotropy, so ApplyNow calls this after reading the
// capabilities. The shadow option is not read here; ReadShadowOption returns it to whoever asks.
void ReadVideoOptions()
{
    ReadFiltering();
    ReadBloom();
    ReadGamma();
    ReadTextureDetail();
    ReadMaterialOptions();
    ReadModelQuality();
    ReadGrass();
    ReadClipDistance();
    ReadFxQuality();
    ReadWaterReflection();
}

void ReadFiltering()
{
    DDA::eServer* options = UserOptions();
    // The stored choice counts from 0 and SetFiltering from 1: a stored 2 becomes level 3, the
    // first anisotropic one.
    SetFiltering(options ? Read<int>(*options, "video/filtering") + 1 : 1);
}

void ReadBloom()
{
    DDA::eServer* options = UserOptions();
    SetBloom(options ? Read<float>(*options, "video/bloom") : 0.0f);
}

void ReadGamma()
{
    DDA::eServer* options = UserOptions();
    if (!options) {
        SetGammaRamp(1.0f, 1.0f, 1.0f);
        return;
    }
    const float gamma = Read<float>(*options, "video/gamma");
    const float brightness = Read<float>(*options, "video/brightness");
    const float contrast = Read<float>(*options, "video/contrast");
    SetGammaRamp(gamma, brightness, contrast);
}

void ReadTextureDetail()
{
    DDA::eServer* options = UserOptions();
    // There is no fallback preset, so the one in force stays.
    if (!options)
        return;
    const BitmapManager::eQualityPreset* before = BitmapManager::GetCurrentPreset();
    // The name is copied before the selection, so the comparison below does not depend on what the
    // old preset's record holds afterwards.
    const std::string was = before ? before->name : std::string();
    BitmapManager::SelectQualityPreset(Read<std::string>(*options, "video/detail"));
    const BitmapManager::eQualityPreset* now = BitmapManager::GetCurrentPreset();
    if (before && now && now->name != was && g_textureQualityHandler)
        g_textureQualityHandler();
}

void ReadMaterialOptions()
{
    DDA::eServer* options = UserOptions();
    if (!options) {
        SetMaterialOptions(true, true, true, true);
        return;
    }
    const bool bump = Read<bool>(*options, "video/bump");
    const bool specular = Read<bool>(*options, "video/specular");
    const bool environment = Read<bool>(*options, "video/environment");
    const bool waterBump = Read<bool>(*options, "video/waterBump");
    SetMaterialOptions(bump, specular, environment, waterBump);
}

void ReadModelQuality()
{
    DDA::eServer* options = UserOptions();
    SetModelQuality(options ? Read<int>(*options, "video/model_quality") : 0);
}

void ReadGrass()
{
    DDA::eServer* options = UserOptions();
    SetGrass(options ? Read<bool>(*options, "video/grass") : true);
}

void ReadClipDistance()
{
    DDA::eServer* options = UserOptions();
    SetClipDistance(options ? Read<float>(*options, "video/clip_distance") : 1.0f);
}

void ReadFxQuality()
{
    DDA::eServer* options = UserOptions();
    // The option is a whole number and the density its inverse: 2 gives 0.5 and 4 gives 0.25.
    SetFxQuality(options ? float(Read<int>(*options, "video/fx_quality")) : 1.0f);
}

void ReadWaterReflection()
{
    // Without options the mode keeps its present value, which is 0 at the start, and no target is
    // made again.
    if (DDA::eServer* options = UserOptions())
        SetWaterReflection(Read<int>(*options, "video/water_reflection"));
}

int ReadShadowOption()
{
    DDA::eServer* options = UserOptions();
    return options ? Read<int>(*options, "video/shadow") : 2;
}

const eMaterialOptions& GetMaterialOptions() { return g_settings.material; }
float GetMipBias() { return g_settings.mipBias; }
int GetModelQuality() { return g_settings.modelQuality; }
bool IsGrassEnabled() { return g_settings.grass; }
float GetEffectsDensity() { return g_settings.effectsDensity; }
int GetWaterReflectionMode() { return g_settings.waterReflection; }
float GetClipFactor() { return g_settings.clipFactor; }
float GetBloomStrength() { return g_settings.bloomStrength; }
bool IsBloomEnabled() { return g_settings.bloomEnabled; }

} // namespace Render
