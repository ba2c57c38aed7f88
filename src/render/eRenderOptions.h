// The render options: the player's video options and the device's
// capabilities turned into the process-wide render settings that materials,
// layers, particles and meshes read, and the renderer's duties that need a
// live device.
//
// Once installed, the screen's ApplyRenderOptions (after every device
// creation and reset) sets the default device states, runs the hardware
// checks (a pixel shader below 2.0 is refused and ends the program; less
// than 40,000,000 bytes of video memory asks whether to go on), reads the
// video options again and makes the renderer's device objects in a fixed
// order; ReleaseDeviceObjects (before every reset and at release) lets them
// go in the release order, the render targets among them. Each module that
// owns device objects installs its steps by owner; a step nobody installed
// is skipped. The settings live for
// the process: the base gamma ramps, the MIP level bias and the clip factor
// survive resets, everything else is read again at every apply. Without a
// user options record every reader takes its built-in fallback.
// Main thread (the thread that renders); plain globals, no locks.
#pragma once

#include "platform/gfx/eGfxEnums.h"

#include <cstdint>

class eSurface;

namespace Core {
template <class T> class eConsoleVarOf;
}
namespace DDA {
class eServer;
}
namespace Gfx {
class eSystem;
}

namespace Render {

// The owners of device objects, in the order their objects are made.
enum class eDeviceObjectOwner : int {
    ShaderCache,
    Shadows,
    Bloom,
    PostProcess,
    FogOfWar,
    MaterialKinds,
    OcclusionQueries,
    ReflectionTarget,
    Count
};
// Null entries: that half does nothing.
void SetDeviceObjectSteps(eDeviceObjectOwner owner, void (*create)(), void (*release)());

// What the render options read of the modules above the renderer.
struct eRenderOptionsServices
{
    // The live user options, whose video section is read by path; null while none exist.
    DDA::eServer* (*userOptions)() = nullptr;
    // The graphics system and the current display format, for the depth-texture check.
    Gfx::eSystem* (*system)() = nullptr;
    Gfx::eFormat (*displayFormat)() = nullptr;
};
eRenderOptionsServices& RenderOptionsServices();

// Makes the screen's ApplyRenderOptions and ReleaseDeviceObjects run the
// render options; Remove puts the empty handlers back.
void InstallRenderOptions();
void RemoveRenderOptions();

// Setters: each stores its value and does what it implies at once.
// Level 1 bilinear, 2 trilinear, 3 and more anisotropic (2 x level - 4, at
// most the device's maximum); 0 or less counts as 1.
void SetFiltering(int level);
void SetBloom(float strength);
// Builds the ramps from the base ones and sets them on the display.
void SetGammaRamp(float gamma, float brightness, float contrast);
// The base ramps back on the display when a ramp was set.
void RestoreGammaRamp();
void SetMaterialOptions(bool bump, bool specular, bool environment, bool waterBump);
void SetModelQuality(int quality);
void SetGrass(bool on);
// Scales the haze distances; the haze and the current camera follow.
void SetClipDistance(float factor);
// Effects density = 1 / value; a value that is not positive counts as 1.
void SetFxQuality(float value);
// A new mode makes the reflection target again while the device objects exist.
void SetWaterReflection(int mode);
void SetMipBias(float bias);
// MIPMAPLODBIAS of samplers 0, 1 and 2 to the bias.
void ApplyMipBias();
// "video/shadow" goes to the shadow system, which installs its handler.
using ShadowModeHandler = void (*)(int mode);
void SetShadowModeHandler(ShadowModeHandler handler);
void SetShadowMode(int mode);

// What runs when a read of the options selects another texture quality
// preset than the one in force (the scene reloads its entities' bitmaps);
// the first selection and a read that keeps the preset run nothing.
using TextureQualityHandler = void (*)();
void SetTextureQualityHandler(TextureQualityHandler handler);
TextureQualityHandler GetTextureQualityHandler();

// Readers: the option paths from the user options into the setters, or the fallbacks.
void ReadVideoOptions();
void ReadFiltering();
void ReadBloom();
void ReadGamma();
void ReadTextureDetail();
void ReadMaterialOptions();
void ReadModelQuality();
void ReadGrass();
void ReadClipDistance();
void ReadFxQuality();
void ReadWaterReflection();
// The stored value of "video/shadow" (the mode itself); 2 without options.
int ReadShadowOption();

// The settings. The material switches stay off until the first read
// (which turns them all on when there are no options).
struct eMaterialOptions
{
    bool bump = false;
    bool specular = false;
    bool environment = false;
    bool waterBump = false;
};
const eMaterialOptions& GetMaterialOptions();
float GetMipBias();
int GetModelQuality();
bool IsGrassEnabled();
float GetEffectsDensity();
int GetWaterReflectionMode();
float GetClipFactor();
float GetBloomStrength();
bool IsBloomEnabled();
// 10 x major + minor of the device's pixel shader (or r_shaderVersion).
int GetPixelShaderVersion();
// 20 once an apply passed the checks; the compiled-shader cache reads it.
int GetShaderModel();
bool HasHardwareShadowMaps();
// The device's maximum anisotropy as the last apply read it (0 before).
uint32_t GetDeviceMaxAnisotropy();
bool IsGammaRampChanged();
// The surface of the dummy texture, a material texture slot made from
// "/texture/common/dummy" while a device exists.
eSurface* GetDummyTexture();

// One ramp set from base ramps: red, green and blue, 256 entries each.
using eGammaRamps = uint16_t[3][256];
const eGammaRamps& GetBaseGammaRamps();
void BuildGammaRamp(const eGammaRamps& base, float gamma, float brightness, float contrast, eGammaRamps& out);

extern Core::eConsoleVarOf<int> r_shaderVersion;
extern Core::eConsoleVarOf<int> r_allowNVShadows;
// Links the render options' console variables into the console list.
void RegisterRenderOptionsVariables();
// Every setting back to its start value, the steps and handlers removed (tests).
void ResetRenderOptions();

} // namespace Render
