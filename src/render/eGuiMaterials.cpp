#include "render/eGuiMaterials.h"

#include "platform/gfx/eGfxDevice.h"
#include "render/eRenderDevice.h"
#include "render/eShaders.h"
#include "render/eSurface.h"
#include "render/eTextureFilter.h"

namespace Render {

namespace {
constexpr const char* kEffect = "gui";
constexpr uint32_t kProgressRegister = 1;
constexpr uint32_t kToneStage = 1;

enum eShaderIndex { ShaderProgress, ShaderGrayscale, ShaderSepia, ShaderMinimap, ShaderCount };
constexpr const char* kEntries[ShaderCount] = {"ProgressPS", "GrayscalePS", "SepiaPS", "MinimapPS"};
Gfx::ePixelShader* g_shaders[ShaderCount] = {};
bool g_ready[ShaderCount] = {};

// Lets the kind's shader go; with ready, the next draw loads it again. The
// load waits for that draw so that a device made before the resource tree
// is mounted (tests, tools) asks nothing of it. Both twice in a row are harmless.
void ShaderCallback(int index, bool ready)
{
    if (Gfx::ePixelShader*& shader = g_shaders[index]) {
        shader->Release();
        shader = nullptr;
    }
    g_ready[index] = ready;
}

void SetShader(int index)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    if (!g_shaders[index] && g_ready[index]) {
        const Shader::ShaderMacro none[] = {{nullptr, nullptr}};
        g_shaders[index] = Shader::FindPixelShader(kEffect, kEntries[index], none);
        // A variant that does not compile was reported once: not asked again until the next device.
        g_ready[index] = g_shaders[index] != nullptr;
    }
    device->SetPixelShader(g_shaders[index]);
}

void ClearShader()
{
    if (eRenderDevice* device = RenderDevice())
        device->SetPixelShader(nullptr);
}
} // namespace

Gfx::ePixelShader* GuiPixelShader(int index)
{
    return index >= 0 && index < ShaderCount ? g_shaders[index] : nullptr;
}

// --- Progress -------------------------------------------------------------------

eResource* eMaterialProgress::CreateEmpty() const
{
    return new eMaterialProgress();
}

void eMaterialProgress::Apply(int pass, ePrimitive& primitive)
{
    eMaterial::Apply(pass, primitive);
    SetShader(ShaderProgress);
    if (eRenderDevice* device = RenderDevice()) {
        const float reference[4] = {0, 0, 0, float(GetAlphaRef()) * (1.0f / 255.0f)};
        device->SetPixelShaderConstants(kProgressRegister, reference, 1);
    }
}

void eMaterialProgress::AfterPass(int pass, ePrimitive& primitive)
{
    eMaterial::AfterPass(pass, primitive);
    ClearShader();
}

void eMaterialProgress::DeviceCallback(bool ready)
{
    ShaderCallback(ShaderProgress, ready);
}

// --- Grayscale ------------------------------------------------------------------

eResource* eMaterialGrayscale::CreateEmpty() const
{
    return new eMaterialGrayscale();
}

void eMaterialGrayscale::Apply(int pass, ePrimitive& primitive)
{
    eMaterial::Apply(pass, primitive);
    SetShader(ShaderGrayscale);
}

void eMaterialGrayscale::AfterPass(int pass, ePrimitive& primitive)
{
    eMaterial::AfterPass(pass, primitive);
    ClearShader();
}

void eMaterialGrayscale::DeviceCallback(bool ready)
{
    ShaderCallback(ShaderGrayscale, ready);
}

// --- Sepia ----------------------------------------------------------------------

eMaterial* eMaterialSepia::Create()
{
    // Held while the picture is looked up: a fatal error there may unwind.
    auto material = eRefPtr<eMaterialSepia>::Adopt(new eMaterialSepia());
    // An interface picture: no mip levels, so filtering never reads a level that was not made.
    material->m_tone.SetByName(kTonePicture, eMaterialTexture::kNoMipUsage, eMaterialTexture::ModeDeferLoad);
    return material.Detach();
}

eMaterialSepia::~eMaterialSepia()
{
    m_tone.Clear();
}

eResource* eMaterialSepia::CreateEmpty() const
{
    return new eMaterialSepia();
}

eResource* eMaterialSepia::CopyFrom(const eResource& source, int flags)
{
    eMaterial::CopyFrom(source, flags);
    if (const auto* other = dynamic_cast<const eMaterialSepia*>(&source); other && other != this)
        m_tone.ReplaceWith(other->m_tone);
    return this;
}

eBitmap* eMaterialSepia::GetBitmap(int layer) const
{
    return layer == 1 ? m_tone.GetBitmap() : eMaterial::GetBitmap(layer);
}

eSurface* eMaterialSepia::GetSurface(int layer) const
{
    // Loading on demand changes the slot, not what the material is.
    return layer == 1 ? const_cast<eMaterialTexture&>(m_tone).GetLoadedSurface() : eMaterial::GetSurface(layer);
}

void eMaterialSepia::LoadTextures()
{
    eMaterial::LoadTextures();
    m_tone.Load();
}

void eMaterialSepia::ReleaseTextures()
{
    eMaterial::ReleaseTextures();
    m_tone.Unload();
}

void eMaterialSepia::Apply(int pass, ePrimitive& primitive)
{
    eMaterial::Apply(pass, primitive);
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    eSurface* tone = m_tone.GetLoadedSurface();
    device->SetTexture(kToneStage, tone ? tone->GetDXTexture() : nullptr);
    ApplyTextureFilter(kToneStage, true);
    device->SetSamplerState(kToneStage, Gfx::SAMP_ADDRESSU, Gfx::TADDRESS_CLAMP);
    device->SetSamplerState(kToneStage, Gfx::SAMP_ADDRESSV, Gfx::TADDRESS_CLAMP);
    SetShader(ShaderSepia);
}

void eMaterialSepia::AfterPass(int pass, ePrimitive& primitive)
{
    eMaterial::AfterPass(pass, primitive);
    ClearShader();
    if (eRenderDevice* device = RenderDevice())
        device->SetTexture(kToneStage, nullptr);
}

void eMaterialSepia::DeviceCallback(bool ready)
{
    ShaderCallback(ShaderSepia, ready);
}

// --- Minimap -------------------------------------------------------------------

namespace {
eMaterial* MakeMinimap()
{
    return new eMaterialMinimap();
}
MaterialFactory g_minimapKind{"gui.minimap", &MakeMinimap, &eMaterialMinimap::DeviceCallback, nullptr};
} // namespace

eResource* eMaterialMinimap::CreateEmpty() const
{
    return new eMaterialMinimap();
}

void eMaterialMinimap::Apply(int pass, ePrimitive& primitive)
{
    eMaterial::Apply(pass, primitive);
    SetShader(ShaderMinimap);
}

void eMaterialMinimap::AfterPass(int pass, ePrimitive& primitive)
{
    eMaterial::AfterPass(pass, primitive);
    ClearShader();
}

void eMaterialMinimap::DeviceCallback(bool ready)
{
    ShaderCallback(ShaderMinimap, ready);
}

void RegisterMinimapMaterial()
{
    MaterialFactory::Register(g_minimapKind);
    // Registered after the device came: the kind missed the callback.
    if (RenderDevice())
        ShaderCallback(ShaderMinimap, true);
}

void ReleaseMinimapMaterial()
{
    // The kind's shader goes with it: no callback reaches an unlisted kind.
    ShaderCallback(ShaderMinimap, false);
    MaterialFactory::Unregister(g_minimapKind);
}

} // namespace Render
