/*
 * Draws surfaces with a normal map and a specular map, and draws as the base material when neither
 * is in use. StateKey makes that choice and writes the technique into the high byte;
 * PreparePrimitive, BeginPass, Apply and EndPass test that byte and not the options, so a
 * primitive stays on one path while its key stands. VariantKey packs the state and the pass into a
 * number that selects from two shared shader tables, and VariantMacros unpacks it into the macros
 * the shaders are looked up with.
 */
#include "render/eBumpMaterial.h"

#include "core/eRGBAColor.h"
#include "data/eSDLReader.h"
#include "geometry/eMatrix.h"
#include "render/eMaterialKeywords.h"
#include "render/eMaterialServices.h"
#include "render/eMaterialVariants.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderEnvironment.h"
#include "render/eRenderOptions.h"
#include "render/eShaderRegisters.h"

namespace Render {

namespace {
// Built on the first call and shared by all materials of this kind. The pixel table takes the same
// keys, so one VariantKey value names a matching pair of shaders.
eShaderTable<Gfx::eVertexShader>& VertexTable()
{
    static eShaderTable<Gfx::eVertexShader> table("bump_gloss_vs", eBumpSpecularMaterial::kVariantKeys);
    return table;
}

eShaderTable<Gfx::ePixelShader>& PixelTable()
{
    static eShaderTable<Gfx::ePixelShader> table("bump_gloss_ps", eBumpSpecularMaterial::kVariantKeys);
    return table;
}

// The light of a further pass: the (pass - 1)-th of the primitive's list, the fake light when missing.
const Gfx::eLight& PassLight(int pass, const ePrimitive& primitive)
{
    // The list holds its length at index 0 and the light ids from index 1, so the pass number is
    // also the index. With a length of 2, passes 1 and 2 read entries 1 and 2, while pass 3 fails
    // the test and gets the fake light.
    const Gfx::eLight* light = nullptr;
    if (primitive.lights && pass - 1 < int(primitive.lights[0]))
        light = GetActiveLight(int(primitive.lights[pass]));
    return light ? *light : GetFakeLight();
}
} // namespace

eBumpSpecularMaterial::~eBumpSpecularMaterial()
{
    m_bump.Clear();
    m_specular.Clear();
}

eBumpSpecularMaterial* eBumpSpecularMaterial::Create(const std::string& diffuse, const std::string& bump,
                                                     const std::string& specular, uint32_t colour)
{
    // Held while the textures are looked up: a fatal error there may unwind.
    auto material = eRefPtr<eBumpSpecularMaterial>::Adopt(new eBumpSpecularMaterial());
    material->SetDiffuse(diffuse, kUsageClass, kTextureMode);
    if (!bump.empty())
        material->SetTexture(1, bump);
    if (!specular.empty())
        material->SetTexture(2, specular);
    material->SetFlags(material->GetFlags() | FlagObjectSpaceLighting);
    material->m_colour = colour;
    // SetTexture does this for a named bump map. Without a name it was not called for layer 1, and
    // the tangent flag still has to match the empty slot.
    material->SetBumpFlag();
    return material.Detach();
}

// Keeps the tangent flag in step with the bump slot, so it has to run after the slot changes. The
// slot may have no bitmap to mark, and then only the flag is touched.
void eBumpSpecularMaterial::SetBumpFlag()
{
    SetFlags(m_bump.IsSet() ? GetFlags() | FlagTangents : GetFlags() & ~FlagTangents);
    if (eBitmap* bitmap = m_bump.GetBitmap())
        bitmap->SetFlags(bitmap->GetFlags() | eBitmap::ReportUncompressed); // the normal-map mark
}

void eBumpSpecularMaterial::LoadBlock(int phase, eSDLReader& reader)
{
    // The duplicate tests look at the slot and not at the block, so a slot filled earlier by
    // Create or SetTexture also counts as defined. The lambda returns true for a keyword it
    // consumed and false for one it does not know.
    LoadKindBlock(phase, reader, BumpKeywords(), [](eMaterial& m, int32_t id, int, eSDLReader& r) {
        auto& self = static_cast<eBumpSpecularMaterial&>(m);
        switch (id) {
        case KeyBumpDiffuse:
            if (self.Diffuse().IsSet())
                r.RaiseError(__FILE__, __LINE__, "Diffuse was already defined");
            // Without per-pixel bumps a pre-lit copy of the texture stands in when there is one.
            self.Diffuse().ReadFromBlock(r, kUsageClass, kTextureMode, GetMaterialOptions().bump ? nullptr : "_lit");
            return true;
        case KeyBump:
            if (self.m_bump.IsSet())
                r.RaiseError(__FILE__, __LINE__, "Bump was already defined");
            self.m_bump.ReadFromBlock(r, kUsageClass, kTextureMode, nullptr);
            self.SetBumpFlag();
            // Sets the tangent flag even when the read left the slot unset, a case in which
            // SetBumpFlag has just cleared it.
            self.SetFlags(self.GetFlags() | FlagTangents | FlagObjectSpaceLighting);
            return true;
        case KeySpecular:
            if (self.m_specular.IsSet())
                r.RaiseError(__FILE__, __LINE__, "Specular was already defined");
            self.m_specular.ReadFromBlock(r, kUsageClass, kTextureMode, nullptr);
            self.SetFlags(self.GetFlags() | FlagObjectSpaceLighting);
            return true;
        case KeyBumpColor: {
            eRGBAColor colour = ColorFromText(r.ReadString().c_str());
            // A colour read from a block never keeps a zero alpha: 0 is stored as 1.
            if (colour.a == 0)
                colour.a = 1;
            self.m_colour = colour.AsWord();
            return true;
        }
        default:
            return false;
        }
    });
}

bool eBumpSpecularMaterial::IsAnimated(uint32_t flags) const
{
    if (eMaterial::IsAnimated(flags))
        return true;
    // A map animates when its bitmap has at least two frames; a slot without a bitmap counts as
    // still.
    for (const eMaterialTexture* slot : {&m_bump, &m_specular})
        if (const eBitmap* bitmap = slot->GetBitmap(); bitmap && bitmap->GetFrames().size() > 1)
            return true;
    return false;
}

eResource* eBumpSpecularMaterial::CreateEmpty() const
{
    return new eBumpSpecularMaterial();
}

eResource* eBumpSpecularMaterial::CopyFrom(const eResource& source, int flags)
{
    eMaterial::CopyFrom(source, flags);
    // A source of another material kind gives only its base part, and the two slots and the colour
    // here stay as they were.
    if (const auto* other = dynamic_cast<const eBumpSpecularMaterial*>(&source)) {
        m_bump.ReplaceWith(other->m_bump);
        m_specular.ReplaceWith(other->m_specular);
        m_colour = other->m_colour;
    }
    return this;
}

// Each map counts only together with its own option: a material with just a bump map draws as the
// base kind while the bump option is off, even if the specular option is on.
bool eBumpSpecularMaterial::SpecialPath() const
{
    const int type = GetVertexType();
    if (type != VertexPlain && type != VertexSkin)
        return false;
    const eMaterialOptions& options = GetMaterialOptions();
    return (m_bump.IsSet() && options.bump) || (m_specular.IsSet() && options.specular);
}

uint16_t eBumpSpecularMaterial::StateKey(uint32_t request) const
{
    if (!SpecialPath())
        return eMaterial::StateKey(request);
    const eMaterialOptions& options = GetMaterialOptions();
    // Only the low byte of the base key is kept, because the high byte must hold the technique
    // alone for the later tests. A low byte of 0x05 becomes 0x0305 before the kind bits are added.
    uint16_t bits = eMaterial::StateKey(request) & 0xFF;
    if (m_bump.IsSet() && options.bump)
        bits |= KeyKind1;
    if (m_specular.IsSet() && options.specular)
        bits |= KeyKind2;
    return uint16_t(kTechnique << 8 | bits);
}

// Writes to fixed slots, while Layer closes the gap of a missing bump map when reading. With no
// bump map, a texture set as layer 2 is read back as layer 1.
void eBumpSpecularMaterial::SetTexture(int layer, const std::string& name)
{
    if (layer == 1) {
        m_bump.SetByName(name, kUsageClass, eMaterialTexture::ModeDeferLoad);
        SetBumpFlag();
    } else if (layer == 2) {
        m_specular.SetByName(name, kUsageClass, eMaterialTexture::ModeDeferLoad);
    } else {
        eMaterial::SetTexture(layer, name);
    }
}

// Numbers the maps without gaps, in line with TextureCount: with only a specular map, layer 1 is
// that map, layer 2 is null and the count is 2.
const eMaterialTexture* eBumpSpecularMaterial::Layer(int layer) const
{
    if (layer == 1)
        return m_bump.IsSet() ? &m_bump : &m_specular;
    if (layer == 2)
        return m_bump.IsSet() ? &m_specular : nullptr;
    return nullptr;
}

eBitmap* eBumpSpecularMaterial::GetBitmap(int layer) const
{
    if (layer == 1 || layer == 2) {
        const eMaterialTexture* slot = Layer(layer);
        return slot ? slot->GetBitmap() : nullptr;
    }
    return eMaterial::GetBitmap(layer);
}

eSurface* eBumpSpecularMaterial::GetSurface(int layer) const
{
    if (layer == 1 || layer == 2) {
        const eMaterialTexture* slot = Layer(layer);
        return slot ? const_cast<eMaterialTexture*>(slot)->GetLoadedSurface() : nullptr;
    }
    return eMaterial::GetSurface(layer);
}

// The diffuse layer is counted even when its slot is unset.
int eBumpSpecularMaterial::TextureCount() const
{
    return 1 + (m_bump.IsSet() ? 1 : 0) + (m_specular.IsSet() ? 1 : 0);
}

void eBumpSpecularMaterial::PreparePrimitive(ePrimitive& primitive)
{
    if ((primitive.stateKey >> 8) != kTechnique) {
        eMaterial::PreparePrimitive(primitive);
        return;
    }
    // Apply sends the sun direction in object space for this path.
    primitive.flags |= ePrimitive::ObjectSpace;
    // One additive pass per listed light, lit or not; shadows add none.
    if (primitive.lights)
        primitive.passCount = uint16_t(primitive.passCount + primitive.lights[0]);
    // Only the shader of pass 0 is stored in the primitive; Apply sets those of the later passes
    // itself.
    primitive.vertexShader = PassVertexShader(0, primitive);
}

void eBumpSpecularMaterial::BeginPass(uint16_t stateKey)
{
    if ((stateKey >> 8) != kTechnique) {
        eMaterial::BeginPass(stateKey);
        return;
    }
    if (!RenderDevice())
        return;
    // The stages are fixed, unlike the layer numbers of Layer: the specular map uses stage 2 even
    // without a bump map. BindSlot in Apply and the unbinding in EndPass rely on the same numbers.
    SetUpStage(0, 0);
    if (stateKey & KeyKind1)
        SetUpStage(1, 1);
    if (stateKey & KeyKind2)
        SetUpStage(2, 2);
    DisableStageOperations();
    ApplyBlendMode(stateKey & KeyTranslucent);
    if ((stateKey & KeyFogOfWar) && MaterialServices().applyFogMap)
        MaterialServices().applyFogMap(false);
}

void eBumpSpecularMaterial::EndPass(uint16_t stateKey)
{
    if ((stateKey >> 8) != kTechnique) {
        eMaterial::EndPass(stateKey);
        return;
    }
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    if (stateKey & KeyKind1)
        device->SetTexture(1, nullptr);
    if (stateKey & KeyKind2)
        device->SetTexture(2, nullptr);
    // Matches the bind in pass 0 of Apply, which is made under the same key bit.
    if ((stateKey & KeyShadowReceiving) && MaterialServices().unbindShadowMap)
        MaterialServices().unbindShadowMap();
}

// Needs a device, which Apply has checked before calling. The colour is the material's own times
// the light's, channel by channel.
void eBumpSpecularMaterial::SetSpecularConstant(const Gfx::eColorValue& light) const
{
    eRenderDevice* device = RenderDevice();
    const eColorFloats own = UnpackColor(m_colour);
    // The top byte of the colour is scaled from 0..255 to 0..100: 0x80 gives 128 * 100 / 255,
    // about 50.2.
    SetShaderConstant(*device, false, Registers::PSSpecular, own.r * light.r, own.g * light.g, own.b * light.b,
                      float(m_colour >> 24) * 100.0f / 255.0f);
}

// Passes must run in order from 0. Pass 0 binds the textures and sends constants that later passes
// reuse, and pass 1 switches to additive blending, which pass 2 and up inherit.
void eBumpSpecularMaterial::Apply(int pass, ePrimitive& primitive)
{
    if ((primitive.stateKey >> 8) != kTechnique) {
        eMaterial::Apply(pass, primitive);
        return;
    }
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    const uint16_t key = primitive.stateKey;
    if (pass == 0) {
        UpdateTextures();
        ApplyObjectConstants(primitive);
        // Skinned vertices also get the inverse world matrix, as three registers of four floats. A
        // world matrix that cannot be inverted is replaced by the identity.
        if (GetVertexType() == VertexSkin) {
            Matrix34 inverse;
            if (!Matrix34::Invert(inverse, primitive.world))
                inverse = Matrix34::Identity;
            float rows[12];
            Matrix34::TransposeToRows(rows, inverse);
            device->SetVertexShaderConstants(Registers::VSInverseWorld, rows, 3);
        }
        const Gfx::eLight& record = GetEnvironmentSlot(primitive.shadowSlot);
        SetShaderConstant(*device, false, Registers::PSSunColour, record.Diffuse.r, record.Diffuse.g,
                          record.Diffuse.b, record.Diffuse.a);
        if (!(key & KeyVertexColor))
            SetShaderConstant(*device, false, Registers::PSAmbient, record.Ambient.r, record.Ambient.g,
                              record.Ambient.b, record.Ambient.a);
        // Without a bump map the pixel shader gets the direction to the sun in object space. The
        // record holds the direction the light travels, hence the signs: (0, 0, -1) becomes (0, 0,
        // 1). If the world matrix has no inverse, the world direction is used.
        if (!(key & KeyKind1)) {
            Vector3 toSun{-record.Direction.x, -record.Direction.y, -record.Direction.z};
            Matrix34 inverse;
            if (Matrix34::Invert(inverse, primitive.world)) {
                Vector3 local;
                Matrix34::RotateVector(local, toSun, inverse);
                toSun = local;
            }
            // Has to follow the rotation, since a scale in the world matrix changes the length of
            // the vector.
            Vector3::Normalize(toSun);
            SetShaderConstant(*device, false, Registers::PSSunDirection, toSun.x, toSun.y, toSun.z, 1.0f);
        }
        SetSpecularConstant(record.Specular);
        // Without a texture factor, white is sent, which leaves a product unchanged and replaces
        // the factor of an earlier primitive.
        const eColorFloats factor = (key & KeyTextureFactor) ? UnpackColor(primitive.textureFactor)
                                                             : eColorFloats{1.0f, 1.0f, 1.0f, 1.0f};
        SetShaderConstant(*device, false, Registers::PSTextureFactor, factor.r, factor.g, factor.b, factor.a);
        if ((key & KeyShadowReceiving) && MaterialServices().bindShadowMap)
            MaterialServices().bindShadowMap(primitive);
        if (key & KeyKind1)
            BindSlot(1, &m_bump);
        if (key & KeyKind2)
            BindSlot(2, &m_specular);
        SetSaturationConstant(primitive);
        const int mode = GetBlendMode();
        // For translucent drawing the reference drops to 0, and the material's own value applies
        // otherwise.
        if (mode == BlendTestEqual || mode == BlendTest)
            device->SetRenderState(Gfx::RS_ALPHAREF, (key & KeyTranslucent) ? 0 : uint32_t(GetAlphaRef()));
    } else {
        const Gfx::eLight& light = PassLight(pass, primitive);
        // In a light pass the ambient register carries the diffuse colour of the light, and the
        // same colour also tints the specular constant below.
        if (!(key & KeyVertexColor))
            SetShaderConstant(*device, false, Registers::PSAmbient, light.Diffuse.r, light.Diffuse.g, light.Diffuse.b,
                              light.Diffuse.a);
        SetSpecularConstant(light.Diffuse);
    }
    device->SetPixelShader(PassPixelShader(pass, primitive));
    const int sunFlags = pass == 0 ? kSunPass0 | ((GetFlags() & FlagTurnSun) ? kSunTurned : 0) : 0;
    // Pass 0 hands over light index -1 and 0, as it has only the sun; pass 2 hands over index 1
    // and 1.
    SetLightConstants(primitive, sunFlags, pass - 1, pass > 0 ? 1 : 0, GetVertexType());
    if (pass == 1) {
        // The lights add up over what the first pass drew, without fog.
        device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 1);
        device->SetRenderState(Gfx::RS_BLENDOP, Gfx::BLENDOP_ADD);
        device->SetRenderState(Gfx::RS_SRCBLEND, Gfx::BLEND_ONE);
        device->SetRenderState(Gfx::RS_DESTBLEND, Gfx::BLEND_ONE);
        device->SetRenderState(Gfx::RS_FOGCOLOR, 0xFF000000u);
    }
    if (pass > 0)
        device->SetVertexShader(PassVertexShader(pass, primitive));
}

void eBumpSpecularMaterial::UpdateTextures()
{
    eMaterial::UpdateTextures();
    m_bump.Update();
    m_specular.Update();
}

void eBumpSpecularMaterial::LoadTextures()
{
    eMaterial::LoadTextures();
    m_bump.Load();
    m_specular.Load();
}

// Bit 0 is vertex colour, 1 bump, 2 specular, 3 haze, 4 additive pass, 5-6 light kind, 7-8 shadow
// level, 9-10 fog of war, and the vertex type starts at 11. Apart from the vertex type, a bumped
// spot light pass gives 2 + 16 + 32 = 50. The layout must agree with VariantMacros.
uint32_t eBumpSpecularMaterial::VariantKey(int pass, const ePrimitive& primitive) const
{
    const uint16_t state = primitive.stateKey;
    uint32_t key = 0;
    key |= (state & KeyVertexColor) ? 1u : 0u;
    key |= (state & KeyKind1) ? 2u : 0u;
    key |= (state & KeyKind2) ? 4u : 0u;
    key |= (state & KeyBoundaryHaze) ? 8u : 0u;
    if (pass > 0) {
        key |= 1u << 4;
        const Gfx::eLight& light = PassLight(pass, primitive);
        const uint32_t kind = light.Type == Gfx::LIGHT_SPOT ? 1u : light.Type == Gfx::LIGHT_DIRECTIONAL ? 2u : 0u;
        key |= kind << 5;
    } else {
        key |= 1u << 6; // the sun is parallel
        if (state & KeyShadowReceiving)
            key |= uint32_t(ShadowLevelKey()) << 7;
        // This is the upper bit of a two-bit field, so VariantMacros reads fog of war as 2.
        // Shadows and fog are left out of light passes, which therefore need fewer variants.
        key |= (state & KeyFogOfWar) ? 1u << 10 : 0u;
    }
    key |= uint32_t(GetVertexType()) << 11;
    return key;
}

void eBumpSpecularMaterial::VariantMacros(uint32_t key, eMacroList& macros)
{
    macros.Add(VertexTypeMacro(int(key >> 11 & 0xF)));
    macros.AddIf(key & 2, "BUMP");
    macros.AddIf(key & 4, "SPEC");
    macros.AddIf(key & 1, "VCOLOR");
    macros.AddIf(key & 8, "BOUNDARY_HAZE");
    const uint32_t kind = key >> 5 & 3;
    // Kind 2 is a parallel light, either the sun or a directional one. Point lights (0) and spot
    // lights (1) both give "0"; VariantKey does not produce 3.
    macros.Add("LIGHT_PARALLEL", kind == 2 ? "1" : kind == 3 ? nullptr : "0");
    macros.AddIf(key >> 4 & 1, "ADDITIVE_PASS");
    macros.Add(FogOfWarMacro(int(key >> 9 & 3)));
    macros.AddShadow(int(key >> 7 & 3));
}

Gfx::eVertexShader* eBumpSpecularMaterial::PassVertexShader(int pass, const ePrimitive& primitive)
{
    // The shader is made from the key alone, so whatever changes the macros has to be part of
    // VariantKey.
    return VertexTable().Get(VariantKey(pass, primitive), [](uint32_t key) {
        eMacroList macros;
        VariantMacros(key, macros);
        return Shader::FindVertexShader("bump_gloss/bump_gloss_vs", "VS", macros.Get());
    });
}

Gfx::ePixelShader* eBumpSpecularMaterial::PassPixelShader(int pass, const ePrimitive& primitive)
{
    return PixelTable().Get(VariantKey(pass, primitive), [](uint32_t key) {
        eMacroList macros;
        VariantMacros(key, macros);
        return Shader::FindPixelShader("bump_gloss/bump_gloss_ps", "PS", macros.Get());
    });
}

// Acts only when the device is not ready: both tables let go of their shaders, and later lookups
// go through Get again.
void eBumpSpecularMaterial::DeviceCallback(bool ready)
{
    if (ready)
        return;
    VertexTable().Release();
    PixelTable().Release();
}

} // namespace Render
