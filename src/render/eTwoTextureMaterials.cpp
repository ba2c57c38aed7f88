/*
 * Draws materials that combine two textures, in three kinds: blend, morph and multiply. The shared
 * base keeps the second texture and answers for it as layer 1. StateKey packs technique and
 * options, BeginPass sets up the stages, Apply binds the second texture and sets constants,
 * PixelShaderFor picks a twotex_ps variant by a small bit key, and EndPass empties the stages. The
 * shader tables are shared by the materials of a kind and released when the device goes. Morph
 * without a second texture, and multiply with r_noLightmapMtl on, fall back to the base material's
 * pass and shader.
 */
#include "render/eTwoTextureMaterials.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "render/eMaterialKeywords.h"
#include "render/eMaterialServices.h"
#include "render/eMaterialVariants.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderEnvironment.h"
#include "render/eShaderRegisters.h"
#include "render/eSurface.h"

namespace Render {

Core::eConsoleVarBool r_noLightmapMtl("r_noLightmapMtl", false, "multiply materials draw without their lightmap");

namespace {
// One slot per PixelKey value: three single bits and a shadow level of 0 to 3 shifted by 3 give at
// most 7 + 24 = 31, hence 32.
eShaderTable<Gfx::ePixelShader>& BlendTable()
{
    static eShaderTable<Gfx::ePixelShader> table("twotex_ps (blend)", 32);
    return table;
}

eShaderTable<Gfx::ePixelShader>& MorphTable()
{
    // Two single bits and a shadow level shifted by 2 give at most 3 + 12 = 15, hence 16.
    static eShaderTable<Gfx::ePixelShader> table("twotex_ps (morph)", 16);
    return table;
}

eShaderTable<Gfx::ePixelShader>& MultiplyTable()
{
    static eShaderTable<Gfx::ePixelShader> table("twotex_ps (multiply)", 128);
    return table;
}

Gfx::ePixelShader* TwoTextureShader(eMacroList& macros)
{
    return Shader::FindPixelShader("twotex_ps", "PS", macros.Get());
}

// Shadows, like the fog below, belong to the first pass alone; later passes get neither in their
// shader key.
bool ShadowPass(int pass, const ePrimitive& primitive)
{
    return pass == 0 && (primitive.stateKey & eMaterial::KeyShadowReceiving);
}

bool FogPass(int pass, const ePrimitive& primitive)
{
    return pass == 0 && (primitive.stateKey & eMaterial::KeyFogOfWar);
}

uint32_t ShadowKey(int pass, const ePrimitive& primitive)
{
    return ShadowPass(pass, primitive) ? uint32_t(ShadowLevelKey()) : 0u;
}

// The service is a hook that may not be installed, so it is tested before the call.
void ApplyFogConstants(uint16_t stateKey)
{
    if ((stateKey & eMaterial::KeyFogOfWar) && MaterialServices().applyFogMap)
        MaterialServices().applyFogMap(false);
}
} // namespace

// --- Shared -------------------------------------------------------------------

eTwoTextureMaterial::~eTwoTextureMaterial()
{
    m_second.Clear();
}

void eTwoTextureMaterial::LoadBlock(int phase, eSDLReader& reader)
{
    // Blend and morph share this loader, and KindKeywords decides which keyword list applies. The
    // handler returns false for an id it does not take. It captures nothing, so the material comes
    // in as a parameter and is cast back to its own type.
    LoadKindBlock(phase, reader, KindKeywords(), [](eMaterial& m, int32_t id, int, eSDLReader& r) {
        if (id != KeyMorphDiffuse1 && id != KeyBlendDiffuse1)
            return false;
        auto& self = static_cast<eTwoTextureMaterial&>(m);
        self.ReadSecond(r);
        self.UpdateSecondFlag();
        return true;
    });
}

eResource* eTwoTextureMaterial::CopyFrom(const eResource& source, int flags)
{
    eMaterial::CopyFrom(source, flags);
    // A source of another kind has no second texture to give, so this material's own one stays.
    // The flag is worked out again afterwards in either case, because the base copy knows nothing
    // of m_second.
    if (const auto* other = dynamic_cast<const eTwoTextureMaterial*>(&source)) {
        m_second.ReplaceWith(other->m_second);
    }
    UpdateSecondFlag();
    return this;
}

void eTwoTextureMaterial::SetTexture(int layer, const std::string& name)
{
    if (layer != 1) {
        eMaterial::SetTexture(layer, name);
        return;
    }
    // Layer 1 is set with deferred loading, unlike SetTextures and ReadSecond, which use
    // kTextureMode.
    m_second.SetByName(name, kUsageClass, eMaterialTexture::ModeDeferLoad);
    UpdateSecondFlag();
}

void eTwoTextureMaterial::SetTextures(const std::string& first, const std::string& second)
{
    SetDiffuse(first, kUsageClass, kTextureMode);
    m_second.SetByName(second, kUsageClass, kTextureMode);
    UpdateSecondFlag();
}

eBitmap* eTwoTextureMaterial::GetBitmap(int layer) const
{
    return layer == 1 ? m_second.GetBitmap() : eMaterial::GetBitmap(layer);
}

eSurface* eTwoTextureMaterial::GetSurface(int layer) const
{
    // The cast is needed because GetLoadedSurface is called on a member that is const here.
    if (layer == 1)
        return const_cast<eMaterialTexture&>(m_second).GetLoadedSurface();
    return eMaterial::GetSurface(layer);
}

void eTwoTextureMaterial::UpdateTextures()
{
    eMaterial::UpdateTextures();
    m_second.Update();
}

void eTwoTextureMaterial::LoadTextures()
{
    eMaterial::LoadTextures();
    m_second.Load();
}

void eTwoTextureMaterial::UpdateSecondFlag()
{
    // Keeps FlagSecondTexture equal to whether m_second is set, for kinds that have m_marksSecond
    // on; the others leave their flags alone. It has to run after each change to m_second, which
    // is why the setters, the copy and the loader end with it.
    if (m_marksSecond)
        SetFlags(m_second.IsSet() ? GetFlags() | FlagSecondTexture : GetFlags() & ~FlagSecondTexture);
}

void eTwoTextureMaterial::ReadSecond(eSDLReader& reader)
{
    // A second definition in the same block is an error instead of a silent replacement.
    if (m_second.IsSet())
        reader.RaiseError(__FILE__, __LINE__, "Diffuse1 was already defined");
    m_second.ReadFromBlock(reader, kUsageClass, kTextureMode, nullptr);
}

void eTwoTextureMaterial::SetUpBothStages()
{
    // Stage and layer numbers match here: the first texture on stage 0, the second on stage 1.
    SetUpStage(0, 0);
    SetUpStage(1, 1);
    DisableStageOperations();
}

void eTwoTextureMaterial::ReleaseStages(bool second)
{
    if (eRenderDevice* device = RenderDevice()) {
        device->SetTexture(0, nullptr);
        if (second)
            device->SetTexture(1, nullptr);
    }
}

// --- Blend --------------------------------------------------------------------

eTwoTextureBlendMaterial::eTwoTextureBlendMaterial() : eTwoTextureMaterial(true)
{
    SetBlendMode(BlendNone);
}

eTwoTextureBlendMaterial* eTwoTextureBlendMaterial::Create(const std::string& first, const std::string& second)
{
    // Held while the textures are looked up: a fatal error there may unwind.
    auto material = eRefPtr<eTwoTextureBlendMaterial>::Adopt(new eTwoTextureBlendMaterial());
    material->SetTextures(first, second);
    // With only one texture the material blends with what is behind it; with two, the second fills
    // the transparent parts and the result is opaque. BeginPass applies this mode only in the
    // one-texture case.
    material->SetBlendMode(second.empty() ? BlendBlend : BlendNone);
    // Detach gives the reference up to the caller, who then owns the material.
    return material.Detach();
}

eSDLKeywordList eTwoTextureBlendMaterial::KindKeywords() const
{
    return BlendKeywords();
}

eResource* eTwoTextureBlendMaterial::CreateEmpty() const
{
    return new eTwoTextureBlendMaterial();
}

uint16_t eTwoTextureBlendMaterial::StateKey(uint32_t request) const
{
    // Only the low byte of the base key is kept, because the high byte carries this kind's
    // technique: a base key of 0x0215 contributes 0x15. KeyKind1 separates materials with a second
    // texture from those without, as BeginPass sets different states for them.
    uint16_t bits = eMaterial::StateKey(request) & 0xFF;
    if (HasSecond())
        bits |= KeyKind1;
    return uint16_t(kTechnique << 8 | bits);
}

void eTwoTextureBlendMaterial::BeginPass(uint16_t stateKey)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    if (HasSecond()) {
        // The second texture shows where the first is transparent: no blending, no test.
        device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
        device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
        SetUpBothStages();
    } else {
        SetUpStage(0, 0);
        DisableStageOperations();
        ApplyBlendMode(false);
    }
    if ((stateKey & KeyFogOfWar) && MaterialServices().applyFogMap)
        MaterialServices().applyFogMap(true);
}

void eTwoTextureBlendMaterial::EndPass(uint16_t stateKey)
{
    ReleaseStages(HasSecond());
    // Stage 2 is emptied under the same fog bit that made BeginPass call the fog service, so both
    // need the same state key.
    if (stateKey & KeyFogOfWar)
        if (eRenderDevice* device = RenderDevice())
            device->SetTexture(2, nullptr);
}

void eTwoTextureBlendMaterial::Apply(int pass, ePrimitive& primitive)
{
    eMaterial::Apply(pass, primitive);
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    const Gfx::eColorValue& sun = GetEnvironmentSlot(ePrimitive::kSunSlot).Diffuse;
    // The sun's colour is halved and its alpha kept: (0.8, 0.6, 0.4, 1) becomes (0.4, 0.3, 0.2,
    // 1). The shadow-receiving first pass takes it as a pixel shader constant, the other cases as
    // a vertex shader constant.
    const float half[4] = {sun.r * 0.5f, sun.g * 0.5f, sun.b * 0.5f, sun.a};
    if (ShadowPass(pass, primitive))
        device->SetPixelShaderConstants(Registers::PSSunColour, half, 1);
    else
        device->SetVertexShaderConstants(Registers::VSSunColour, half, 1);
    if (pass > 0)
        return;
    BindSlot(1, &m_second);
}

uint32_t eTwoTextureBlendMaterial::PixelKey(int pass, const ePrimitive& primitive) const
{
    // Bit 0 is a later pass, bit 1 the second texture, bit 2 fog, and bits 3 and 4 the shadow
    // level. A first pass with two textures, fog and level 2 gives 2 + 4 + 16 = 22, and
    // PixelShaderFor reads the level back as 22 >> 3 & 3 = 2.
    uint32_t key = pass > 0 ? 1u : 0u;
    key |= HasSecond() ? 2u : 0u;
    key |= FogPass(pass, primitive) ? 4u : 0u;
    key |= ShadowKey(pass, primitive) << 3;
    return key;
}

Gfx::ePixelShader* eTwoTextureBlendMaterial::PixelShaderFor(int pass, const ePrimitive& primitive)
{
    // The maker sees only the key, so whatever changes the macros has to be a bit of PixelKey, and
    // both must agree on the bit positions.
    return BlendTable().Get(PixelKey(pass, primitive), [](uint32_t key) {
        eMacroList macros;
        macros.AddIf(key & 1, "ADDITIVE_PASS");
        macros.Add("TEX_COUNT", (key & 2) ? "2" : "1");
        macros.AddIf(key & 4, "FOGMAP");
        macros.AddShadow(int(key >> 3 & 3));
        return TwoTextureShader(macros);
    });
}

void eTwoTextureBlendMaterial::DeviceCallback(bool ready)
{
    // Nothing is done when the device is ready, since PixelShaderFor hands the table a maker with
    // each request.
    if (!ready)
        BlendTable().Release();
}

// --- Morph --------------------------------------------------------------------

eTwoTextureMorphMaterial* eTwoTextureMorphMaterial::Create(const std::string& first, const std::string& second)
{
    auto material = eRefPtr<eTwoTextureMorphMaterial>::Adopt(new eTwoTextureMorphMaterial());
    material->SetTextures(first, second);
    return material.Detach();
}

eSDLKeywordList eTwoTextureMorphMaterial::KindKeywords() const
{
    return MorphKeywords();
}

eResource* eTwoTextureMorphMaterial::CreateEmpty() const
{
    return new eTwoTextureMorphMaterial();
}

uint16_t eTwoTextureMorphMaterial::StateKey(uint32_t request) const
{
    const uint16_t key = eMaterial::StateKey(request);
    // Without a second texture the base key passes through whole, technique included. BeginPass,
    // EndPass and PixelShaderFor branch on the same test, so the key and the states set for it
    // stay together.
    return HasSecond() ? uint16_t(kTechnique << 8 | (key & 0xFF)) : key;
}

void eTwoTextureMorphMaterial::BeginPass(uint16_t stateKey)
{
    if (!HasSecond()) {
        eMaterial::BeginPass(stateKey);
        return;
    }
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // Stage setup comes first so that the wrap addressing set below has the last word.
    SetUpBothStages();
    // Both textures wrap whatever the vertex type.
    for (uint32_t stage : {0u, 1u}) {
        device->SetSamplerState(stage, Gfx::SAMP_ADDRESSU, Gfx::TADDRESS_WRAP);
        device->SetSamplerState(stage, Gfx::SAMP_ADDRESSV, Gfx::TADDRESS_WRAP);
    }
    ApplyBlendMode(stateKey & KeyTranslucent);
}

void eTwoTextureMorphMaterial::EndPass(uint16_t stateKey)
{
    if (!HasSecond()) {
        eMaterial::EndPass(stateKey);
        return;
    }
    ReleaseStages(true);
    if (eRenderDevice* device = RenderDevice())
        device->SetPixelShader(nullptr);
}

void eTwoTextureMorphMaterial::Apply(int pass, ePrimitive& primitive)
{
    eMaterial::Apply(pass, primitive);
    eRenderDevice* device = RenderDevice();
    if (!device || pass != 0)
        return;
    // The parameter is the first texture's share out of 255, and the two weights sum to 1. A
    // parameter of 204 gives 0.8 for the first texture and 0.2 for the second.
    const float w = float(primitive.materialParam) / 255.0f;
    const float first[4] = {w, w, w, w};
    const float second[4] = {1 - w, 1 - w, 1 - w, 1 - w};
    device->SetPixelShaderConstants(Registers::PSMorphFirst, first, 1);
    device->SetPixelShaderConstants(Registers::PSMorphSecond, second, 1);
    BindSlot(1, &m_second);
}

void eTwoTextureMorphMaterial::PreparePrimitive(ePrimitive& primitive)
{
    eMaterial::PreparePrimitive(primitive);
    // The amount is stored turned round, so 0 shows only the first texture and 255 only the
    // second; an amount of 51 stores 204. Each primitive carries its own value, so Apply does not
    // depend on the morph amount current when it runs.
    primitive.materialParam = int16_t(255 - CurrentMorphAmount());
}

uint32_t eTwoTextureMorphMaterial::PixelKey(int pass, const ePrimitive& primitive) const
{
    uint32_t key = pass > 0 ? 1u : 0u;
    key |= (primitive.stateKey & KeyTextureFactor) ? 2u : 0u;
    // The shadow level starts at bit 2 here, as this kind has no fog bit; the maker below shifts
    // by the same 2.
    key |= ShadowKey(pass, primitive) << 2;
    return key;
}

Gfx::ePixelShader* eTwoTextureMorphMaterial::PixelShaderFor(int pass, const ePrimitive& primitive)
{
    if (!HasSecond())
        return eMaterial::PixelShaderFor(pass, primitive);
    return MorphTable().Get(PixelKey(pass, primitive), [](uint32_t key) {
        eMacroList macros;
        macros.AddIf(key & 1, "ADDITIVE_PASS");
        macros.AddIf(key & 2, "TFACTOR");
        macros.Add("TEXMORPH");
        macros.AddShadow(int(key >> 2 & 3));
        return TwoTextureShader(macros);
    });
}

void eTwoTextureMorphMaterial::DeviceCallback(bool ready)
{
    if (!ready)
        MorphTable().Release();
}

// --- Multiply -----------------------------------------------------------------

void eTwoTextureMultiplyMaterial::LoadBlock(int phase, eSDLReader& reader)
{
    LoadKindBlock(phase, reader, MultiplyKeywords(), [](eMaterial& m, int32_t id, int phase, eSDLReader& r) {
        auto& self = static_cast<eTwoTextureMultiplyMaterial&>(m);
        // The second texture is required, which can be judged only once the block has ended. This
        // test stands before the keyword tests because it depends on the phase, not on the id.
        if (phase == PhaseEnd && !self.HasSecond())
            r.RaiseError(__FILE__, __LINE__, "Diffuse1 MUST be defined");
        if (id == KeyMultiplyDiffuse1) {
            self.ReadSecond(r);
            return true;
        }
        if (id == KeyModulate2x) {
            self.m_modulate2x = 1;
            return true;
        }
        return false;
    });
}

eSDLKeywordList eTwoTextureMultiplyMaterial::KindKeywords() const
{
    return MultiplyKeywords();
}

eResource* eTwoTextureMultiplyMaterial::CreateEmpty() const
{
    return new eTwoTextureMultiplyMaterial();
}

eResource* eTwoTextureMultiplyMaterial::CopyFrom(const eResource& source, int flags)
{
    eTwoTextureMaterial::CopyFrom(source, flags);
    // The doubling is copied only from another multiply material; any other source leaves it as it
    // was.
    if (const auto* other = dynamic_cast<const eTwoTextureMultiplyMaterial*>(&source))
        m_modulate2x = other->m_modulate2x;
    return this;
}

uint16_t eTwoTextureMultiplyMaterial::StateKey(uint32_t request) const
{
    // StateKey, BeginPass, EndPass and PixelShaderFor each read this variable, so it must keep its
    // value from the key's making to the end of the pass, or base and two-texture states would
    // mix.
    if (r_noLightmapMtl.value)
        return eMaterial::StateKey(request);
    uint16_t bits = eMaterial::StateKey(request) & 0xFF;
    // Doubling is part of the state key as well as the shader key, so materials that differ only
    // in it do not share a key.
    if (m_modulate2x)
        bits |= KeyKind1;
    return uint16_t(kTechnique << 8 | bits);
}

void eTwoTextureMultiplyMaterial::SetTexture(int layer, const std::string& name)
{
    // An empty name is fatal for either layer, so a texture of this kind cannot be removed by
    // setting it to nothing.
    if (name.empty())
        RAISE_FATAL("Bitmap should NOT be empty");
    eTwoTextureMaterial::SetTexture(layer, name);
}

void eTwoTextureMultiplyMaterial::BeginPass(uint16_t stateKey)
{
    if (r_noLightmapMtl.value) {
        eMaterial::BeginPass(stateKey);
        return;
    }
    SetUpBothStages();
    ApplyBlendMode(stateKey & KeyTranslucent);
    ApplyFogConstants(stateKey);
}

void eTwoTextureMultiplyMaterial::EndPass(uint16_t stateKey)
{
    if (r_noLightmapMtl.value) {
        eMaterial::EndPass(stateKey);
        return;
    }
    ReleaseStages(true);
    if (eRenderDevice* device = RenderDevice())
        device->SetPixelShader(nullptr);
}

void eTwoTextureMultiplyMaterial::Apply(int pass, ePrimitive& primitive)
{
    eMaterial::Apply(pass, primitive);
    if (pass == 0)
        BindSlot(1, &m_second);
}

uint32_t eTwoTextureMultiplyMaterial::PixelKey(int pass, const ePrimitive& primitive) const
{
    uint32_t key = pass > 0 ? 1u : 0u;
    // Bits 0 to 3 are later pass, texture factor, doubling and fog; the shadow level follows from
    // bit 4. A first pass with texture factor, doubling and shadow level 1 gives 2 + 4 + 16 = 22.
    key |= (primitive.stateKey & KeyTextureFactor) ? 2u : 0u;
    key |= m_modulate2x ? 4u : 0u;
    key |= FogPass(pass, primitive) ? 8u : 0u;
    key |= ShadowKey(pass, primitive) << 4;
    return key;
}

Gfx::ePixelShader* eTwoTextureMultiplyMaterial::PixelShaderFor(int pass, const ePrimitive& primitive)
{
    if (r_noLightmapMtl.value)
        return eMaterial::PixelShaderFor(pass, primitive);
    return MultiplyTable().Get(PixelKey(pass, primitive), [](uint32_t key) {
        eMacroList macros;
        macros.AddIf(key & 1, "ADDITIVE_PASS");
        macros.AddIf(key & 2, "TFACTOR");
        // TEXMUL is defined in each variant, and its value alone tells plain multiplying (1) from
        // doubled (2).
        macros.Add("TEXMUL", (key & 4) ? "2" : "1");
        macros.AddIf(key & 8, "FOG_OF_WAR");
        macros.AddShadow(int(key >> 4 & 3));
        return TwoTextureShader(macros);
    });
}

void eTwoTextureMultiplyMaterial::DeviceCallback(bool ready)
{
    if (!ready)
        MultiplyTable().Release();
}

} // namespace Render
