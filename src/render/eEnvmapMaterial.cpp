/*
 * Draws a diffuse texture with a cube reflection and falls back to the base material when the
 * reflection is off. SpecialPath decides this anew at each call, and StateKey, BeginPass, Apply,
 * EndPass and PixelShaderFor branch on it, so its answer must not change between them within a
 * run. BeginPass sets up the stages a run shares, Apply binds a primitive's own textures or
 * amount, and EndPass unbinds them. Shader variants sit in two static tables shared by the
 * materials of this kind; VertexKey and PixelKey pack the choices into a number that the table
 * callbacks unpack into macros.
 */
#include "render/eEnvmapMaterial.h"

#include "data/eSDLReader.h"
#include "render/eMaterialKeywords.h"
#include "render/eMaterialServices.h"
#include "render/eMaterialVariants.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eShaderRegisters.h"

#include <cmath>

namespace Render {

namespace {
// Sized for six vertex types of 8192 keys, 49152 in all, so VertexKey stays in range while the
// vertex type is 0 to 5.
eShaderTable<Gfx::eVertexShader>& VertexTable()
{
    static eShaderTable<Gfx::eVertexShader> table("simple_vs (envmap)", eEnvmapMaterial::kVertexKeysPerType * 6);
    return table;
}

eShaderTable<Gfx::ePixelShader>& PixelTable()
{
    static eShaderTable<Gfx::ePixelShader> table("envmap_ps", 128);
    return table;
}
} // namespace

// The shared map is in use until LoadBlock or SetTexture gives the material a cube of its own and
// clears the flag.
eEnvmapMaterial::eEnvmapMaterial()
{
    SetFlags(GetFlags() | FlagSharedEnvironment);
}

eEnvmapMaterial::~eEnvmapMaterial()
{
    m_environment.Clear();
    m_mask.Clear();
}

void eEnvmapMaterial::LoadBlock(int phase, eSDLReader& reader)
{
    LoadKindBlock(phase, reader, EnvmapKeywords(), [](eMaterial& m, int32_t id, int, eSDLReader& r) {
        auto& self = static_cast<eEnvmapMaterial&>(m);
        switch (id) {
        case KeyEnvmap:
            if (self.m_environment.IsSet())
                r.RaiseError(__FILE__, __LINE__, "Environment map was already defined");
            self.m_environment.ReadFromBlock(r, kUsageClass, kTextureMode, nullptr);
            self.SetFlags(self.GetFlags() & ~FlagSharedEnvironment);
            return true;
        case KeyMask:
            if (self.m_mask.IsSet())
                r.RaiseError(__FILE__, __LINE__, "Mask map was already defined");
            self.m_mask.ReadFromBlock(r, kUsageClass, kTextureMode, nullptr);
            return true;
        case KeyAmount: {
            // Rounded, then clamped to a byte: 0.5 gives 127.5 and so 128, 1.2 gives 306 and so
            // 255, and a negative amount gives 0.
            const float amount = std::round(r.ReadFloat() * 255.0f);
            self.m_amount = uint8_t(amount < 0 ? 0 : amount > 255 ? 255 : amount);
            return true;
        }
        default:
            return false;
        }
    });
}

eResource* eEnvmapMaterial::CreateEmpty() const
{
    return new eEnvmapMaterial();
}

eResource* eEnvmapMaterial::CopyFrom(const eResource& source, int flags)
{
    eMaterial::CopyFrom(source, flags);
    // A source of another kind hands over just the base part; the own cube, mask and amount here
    // stay.
    if (const auto* other = dynamic_cast<const eEnvmapMaterial*>(&source)) {
        m_environment.ReplaceWith(other->m_environment);
        m_mask.ReplaceWith(other->m_mask);
        m_amount = other->m_amount;
    }
    return this;
}

// The flag wins over an own cube that is also set. Callers test the pointer alone, because an
// empty slot comes back as null too.
eMaterialTexture* eEnvmapMaterial::Environment() const
{
    eMaterialTexture* slot =
        (GetFlags() & FlagSharedEnvironment) ? SharedEnvironmentMap() : const_cast<eMaterialTexture*>(&m_environment);
    return slot && slot->IsSet() ? slot : nullptr;
}

bool eEnvmapMaterial::SpecialPath() const
{
    return GetMaterialOptions().environment && Environment();
}

uint16_t eEnvmapMaterial::StateKey(uint32_t request) const
{
    if (!SpecialPath())
        return eMaterial::StateKey(request);
    // The base's low byte is kept and its high byte replaced by the technique: low bits 0x05
    // without a mask give 0x0705.
    uint16_t bits = eMaterial::StateKey(request) & 0xFF;
    if (HasMask())
        bits |= KeyKind1;
    return uint16_t(kTechnique << 8 | bits);
}

void eEnvmapMaterial::SetTexture(int layer, const std::string& name)
{
    if (layer == 1) {
        m_environment.SetByName(name, kUsageClass, eMaterialTexture::ModeDeferLoad);
        SetFlags(GetFlags() & ~FlagSharedEnvironment);
    } else if (layer == 2) {
        m_mask.SetByName(name, kUsageClass, eMaterialTexture::ModeDeferLoad);
    } else {
        eMaterial::SetTexture(layer, name);
    }
}

eBitmap* eEnvmapMaterial::GetBitmap(int layer) const
{
    // Layers close up when there is no cube: the mask then answers for layer 1, which agrees with
    // TextureCount giving 2 for diffuse and mask.
    if (layer == 1) {
        const eMaterialTexture* environment = Environment();
        return environment ? environment->GetBitmap() : m_mask.GetBitmap();
    }
    if (layer == 2)
        return m_mask.GetBitmap();
    return eMaterial::GetBitmap(layer);
}

eSurface* eEnvmapMaterial::GetSurface(int layer) const
{
    eMaterialTexture* mask = const_cast<eMaterialTexture*>(&m_mask);
    if (layer == 1) {
        eMaterialTexture* environment = Environment();
        return (environment ? environment : mask)->GetLoadedSurface();
    }
    if (layer == 2)
        return mask->GetLoadedSurface();
    return eMaterial::GetSurface(layer);
}

int eEnvmapMaterial::TextureCount() const
{
    return 1 + (Environment() ? 1 : 0) + (HasMask() ? 1 : 0);
}

void eEnvmapMaterial::BeginPass(uint16_t stateKey)
{
    if (!SpecialPath()) {
        eMaterial::BeginPass(stateKey);
        return;
    }
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    SetUpStage(0, 0);
    SetUpStage(1, 1);
    // The cube is looked up by direction: clamped on every axis.
    device->SetSamplerState(1, Gfx::SAMP_ADDRESSU, Gfx::TADDRESS_CLAMP);
    device->SetSamplerState(1, Gfx::SAMP_ADDRESSV, Gfx::TADDRESS_CLAMP);
    device->SetSamplerState(1, Gfx::SAMP_ADDRESSW, Gfx::TADDRESS_CLAMP);
    // A mask takes stage 2; without one the strength goes through the constant, matching the MASK
    // macro that PixelKey selects.
    if (HasMask())
        SetUpStage(2, 2);
    else
        SetAmountConstant();
    DisableStageOperations();
    ApplyBlendMode(stateKey & KeyTranslucent);
    // False sends the fog constants without binding the fog map, because ApplyFogMap would put it
    // on stage 2, where the mask is.
    if ((stateKey & KeyFogOfWar) && MaterialServices().applyFogMap)
        MaterialServices().applyFogMap(false);
}

// Uses the device unchecked, so BeginPass and Apply test it first. An amount of 128 becomes about
// 0.502 in the four components.
void eEnvmapMaterial::SetAmountConstant() const
{
    const float amount = float(m_amount) / 255.0f;
    const float constant[4] = {amount, amount, amount, amount};
    RenderDevice()->SetPixelShaderConstants(Registers::PSMorphFirst, constant, 1);
}

void eEnvmapMaterial::EndPass(uint16_t stateKey)
{
    if (!SpecialPath()) {
        eMaterial::EndPass(stateKey);
        return;
    }
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    if (HasMask())
        device->SetTexture(2, nullptr);
    device->SetPixelShader(nullptr);
}

void eEnvmapMaterial::Apply(int pass, ePrimitive& primitive)
{
    eMaterial::Apply(pass, primitive);
    if (pass != 0 || !SpecialPath())
        return;
    BindSlot(1, Environment());
    if (HasMask())
        BindSlot(2, &m_mask);
    else if (RenderDevice())
        // Materials of one state key share a run and its BeginPass: each
        // primitive brings its own material's amount.
        SetAmountConstant();
}

void eEnvmapMaterial::UpdateTextures()
{
    eMaterial::UpdateTextures();
    if (eMaterialTexture* environment = Environment())
        environment->Update();
    m_mask.Update();
}

void eEnvmapMaterial::LoadTextures()
{
    eMaterial::LoadTextures();
    if (eMaterialTexture* environment = Environment())
        environment->Load();
    m_mask.Load();
}

// Packs the variant into bits 0 to 11, then adds 8192 for each vertex type. Type 1 with a mask and
// one light gives 2 + 8 + 16 + 8192 = 8218; the table callback gets the type back by division and
// the bits by remainder.
uint32_t eEnvmapMaterial::VertexKey(const ePrimitive& primitive, int lightCount) const
{
    const uint32_t flags = GetFlags();
    uint32_t key = (primitive.stateKey & KeyVertexColor) ? 1u : 0u;
    key |= HasMask() ? 2u : 0u;
    key |= (flags & FlagCompressedNormals) ? 4u : 0u;
    key |= lightCount > 0 ? 8u : 0u;
    key |= (uint32_t(lightCount) & 7u) << 4;
    key |= (flags & FlagUVFromPosition) ? 1u << 7 : 0u;
    key |= (primitive.stateKey & KeyBoundaryHaze) ? 1u << 8 : 0u;
    if (primitive.stateKey & KeyShadowReceiving)
        key |= uint32_t(ShadowLevelKey()) << 9;
    key |= (primitive.stateKey & KeyFogOfWar) ? 1u << 11 : 0u;
    return key + uint32_t(GetVertexType()) * kVertexKeysPerType;
}

Gfx::eVertexShader* eEnvmapMaterial::VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount)
{
    if (pass > 0)
        return eMaterial::VertexShaderFor(pass, primitive, lightCount);
    // The callback captures nothing and sees just the key, so a new choice needs a bit in
    // VertexKey and its decoding here; otherwise two different shaders would share one entry.
    return VertexTable().Get(VertexKey(primitive, lightCount), [](uint32_t key) {
        const uint32_t bits = key % kVertexKeysPerType;
        eMacroList macros;
        macros.AddNumber("LIGHTS", int(bits >> 4 & 7));
        macros.Add("UV_FROM_POSITION", (bits >> 7 & 1) ? "1" : "0");
        macros.Add(VertexTypeMacro(int(key / kVertexKeysPerType)));
        macros.AddIf(bits & 1, "VCOLOR");
        macros.AddIf(bits >> 8 & 1, "BOUNDARY_HAZE");
        macros.AddIf(bits & 2, "REFLECTION_MASK");
        macros.AddIf(bits & 4, "COMPRESSED_NORMAL");
        macros.AddIf(bits & 8, "PARALLEL_LIGHT");
        macros.Add("TEXCOORDS", "1");
        macros.Add("REFLECTION_CUBE");
        macros.AddIf(bits >> 11 & 3, "FOG_OF_WAR");
        macros.AddShadow(int(bits >> 9 & 3));
        return Shader::FindVertexShader("simple_vs", "VS", macros.Get());
    });
}

// Mask, fog of war and shadow level 1 in pass 0 give 2 + 4 + 8 = 14, which PixelShaderFor turns
// back into the macros.
uint32_t eEnvmapMaterial::PixelKey(int pass, const ePrimitive& primitive) const
{
    uint32_t key = (primitive.stateKey & KeyTextureFactor) ? 1u : 0u;
    key |= HasMask() ? 2u : 0u;
    key |= pass == 0 && (primitive.stateKey & KeyFogOfWar) ? 4u : 0u;
    if (pass == 0 && (primitive.stateKey & KeyShadowReceiving))
        key |= uint32_t(ShadowLevelKey()) << 3;
    return key;
}

Gfx::ePixelShader* eEnvmapMaterial::PixelShaderFor(int pass, const ePrimitive& primitive)
{
    if (pass > 0 || !SpecialPath())
        return eMaterial::PixelShaderFor(pass, primitive);
    return PixelTable().Get(PixelKey(pass, primitive), [](uint32_t key) {
        eMacroList macros;
        macros.AddIf(key & 1, "TFACTOR");
        macros.AddIf(key & 2, "MASK");
        macros.AddIf(key & 4, "FOG_OF_WAR");
        macros.AddShadow(int(key >> 3 & 3));
        return Shader::FindPixelShader("envmap_ps", "PS", macros.Get());
    });
}

// Drops the shaders when the device goes; once it is ready nothing is built here, since drawing
// asks the tables by key.
void eEnvmapMaterial::DeviceCallback(bool ready)
{
    if (ready)
        return;
    VertexTable().Release();
    PixelTable().Release();
}

} // namespace Render
