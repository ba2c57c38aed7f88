/*
 * Reads, keys, binds and shades a water surface drawn in a single technique of its own, and hands
 * everything else to the base material. StateKey decides between the two by writing the technique
 * into the key's upper byte; preparing, beginning, applying and ending a pass then follow that
 * byte, not the current options. BeginPass sets the sampler states that all primitives of the pass
 * share, Apply adds constants and textures for one primitive, and EndPass unbinds them. Shaders
 * come from two tables shared by all water materials, which DeviceCallback empties.
 */
#include "render/eWaterMaterial.h"

#include "core/eQuantControl.h"
#include "core/eRGBAColor.h"
#include "data/eSDLReader.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "render/eMaterialKeywords.h"
#include "render/eMaterialServices.h"
#include "render/eMaterialVariants.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderEnvironment.h"
#include "render/eRenderOptions.h"
#include "render/eShaderRegisters.h"
#include "render/eSurface.h"
#include "render/eTextureFilter.h"
#include "render/eWaterReflection.h"

#include <cmath>
#include <cstdlib>

namespace Render {

namespace {
eShaderTable<Gfx::eVertexShader>& VertexTable()
{
    static eShaderTable<Gfx::eVertexShader> table("bem_vs", 8);
    return table;
}

eShaderTable<Gfx::ePixelShader>& PixelTable()
{
    static eShaderTable<Gfx::ePixelShader> table("bem_ps", 4);
    return table;
}

// Haze takes the highest bit because only vertex shaders vary with it: vertex keys run from 0 to
// 7, while pixel keys, built from the lower two bits, stay within 0 to 3.
constexpr uint32_t kKeyBump = 1, kKeyReal = 2, kKeyHaze = 4;

const char* EffectOf(uint32_t key)
{
    return (key & kKeyReal) ? "bump_gloss/bem_refl" : "bump_gloss/bem";
}

// The false picks the pixel shader's registers; Apply passes true for the vertex shader's.
void SetColourConstant(eRenderDevice& device, uint32_t reg, uint32_t argb)
{
    const eColorFloats f = UnpackColor(argb);
    SetShaderConstant(device, false, reg, f.r, f.g, f.b, f.a);
}
} // namespace

eWaterMaterial::eWaterMaterial()
{
    // A new material starts on the shared map and leaves it when it is given a map of its own, by
    // LoadBlock or SetTexture.
    SetFlags(GetFlags() | FlagSharedEnvironment);
}

eWaterMaterial::~eWaterMaterial()
{
    m_bumpVolume.Clear();
    m_environment.Clear();
}

void eWaterMaterial::LoadBlock(int phase, eSDLReader& reader)
{
    // The lambda captures nothing, so it gets the material as a parameter and casts it back; that
    // holds because LoadBlock runs on a water material.
    LoadKindBlock(phase, reader, WaterKeywords(), [](eMaterial& m, int32_t id, int phase, eSDLReader& r) {
        auto& self = static_cast<eWaterMaterial&>(m);
        // Phase -2 only sets flags and returns before the keyword id is looked at.
        if (phase == -2) {
            self.SetFlags(self.GetFlags() | FlagTangents | FlagObjectSpaceLighting);
            return true;
        }
        switch (id) {
        case KeyBumpVolume:
            if (self.m_bumpVolume.IsSet())
                r.RaiseError(__FILE__, __LINE__, "Bump was already defined");
            self.m_bumpVolume.ReadFromBlock(r, kUsageClass, kTextureMode, nullptr);
            return true;
        case KeySimple:
            if (self.Diffuse().IsSet())
                r.RaiseError(__FILE__, __LINE__, "Simple was already defined");
            self.Diffuse().ReadFromBlock(r, kUsageClass, kTextureMode, nullptr);
            return true;
        case KeyEnvironment:
            if (self.m_environment.IsSet())
                r.RaiseError(__FILE__, __LINE__, "Environment map was already defined");
            self.m_environment.ReadFromBlock(r, kUsageClass, kTextureMode, nullptr);
            // Without this the map just read would be ignored, as Environment() looks at the flag
            // before it looks at m_environment.
            self.SetFlags(self.GetFlags() & ~FlagSharedEnvironment);
            return true;
        case KeyEnvAmount:
            self.m_envAmount = r.ReadFloat();
            return true;
        case KeyWaterColor:
            // The colour may be a plain number or a string. With base 0 strtoul also takes a
            // leading 0 as octal, so "010" gives 8, and text without a leading number gives 0.
            if (r.Peek(SDL::kNumber))
                self.m_colour = uint32_t(r.ReadInteger());
            else
                self.m_colour = uint32_t(std::strtoul(r.ReadString().c_str(), nullptr, 0)); // "0x" reads hexadecimal
            return true;
        case KeyPeriod:
            self.m_period = r.ReadFloat();
            return true;
        case KeyFakeReflection:
            self.m_fakeReflection = 1;
            return true;
        case KeyHeightScale:
        case KeyHeightmap:
            return true;
        default:
            return false;
        }
    });
}

eResource* eWaterMaterial::CreateEmpty() const
{
    return new eWaterMaterial();
}

// The base part is copied first. A source that is no water material leaves the water fields as
// they were, and m_stage0Used is not copied because it belongs to an open pass.
eResource* eWaterMaterial::CopyFrom(const eResource& source, int flags)
{
    eMaterial::CopyFrom(source, flags);
    if (const auto* other = dynamic_cast<const eWaterMaterial*>(&source)) {
        m_bumpVolume.ReplaceWith(other->m_bumpVolume);
        m_environment.ReplaceWith(other->m_environment);
        m_envAmount = other->m_envAmount;
        // Only the shared-map bit is taken over here: it is cleared, then set again if the source
        // has it, so the other flags stay as the base copy left them.
        SetFlags((GetFlags() & ~FlagSharedEnvironment) | (other->GetFlags() & FlagSharedEnvironment));
        m_colour = other->m_colour;
        m_period = other->m_period;
        m_fakeReflection = other->m_fakeReflection;
    }
    return this;
}

// Null covers both a missing shared slot and a slot with no texture set, so callers need one test
// only.
eMaterialTexture* eWaterMaterial::Environment() const
{
    eMaterialTexture* slot =
        (GetFlags() & FlagSharedEnvironment) ? SharedEnvironmentMap() : const_cast<eMaterialTexture*>(&m_environment);
    return slot && slot->IsSet() ? slot : nullptr;
}

// True implies that Environment() is not null, which is why the methods below use its result
// without a test of their own once this has passed.
bool eWaterMaterial::SpecialPath() const
{
    return GetWaterReflectionMode() != 0 && Environment();
}

// A material with its own cube map never takes the drawn picture, whatever the mode.
bool eWaterMaterial::RealReflection() const
{
    return !m_fakeReflection && (GetFlags() & FlagSharedEnvironment) && GetWaterReflectionMode() == 2;
}

bool eWaterMaterial::HasBump() const
{
    return GetMaterialOptions().waterBump && m_bumpVolume.IsSet();
}

float eWaterMaterial::Phase() const
{
    // Written as a negated comparison so that a period that is not a number ends here along with
    // zero and negative ones.
    if (!(m_period > 0.0f))
        return 0.0f;
    // With game time 5500 and period 2, 5.5 / 2 is 2.75 cycles and the phase is 0.75. Doubles keep
    // the fraction fine when game time has grown large.
    const double cycles = double(GetGameTime()) / 1000.0 / double(m_period);
    return float(cycles - std::floor(cycles));
}

uint16_t eWaterMaterial::StateKey(uint32_t request) const
{
    const uint16_t key = eMaterial::StateKey(request);
    if (!SpecialPath())
        return key;
    // The technique replaces the upper byte and the base key's lower byte stays: 0x0123 becomes
    // 0x0F23. The lower byte has to survive because the haze bit is read from the key later.
    return uint16_t(kTechnique << 8 | (key & 0xFF));
}

void eWaterMaterial::SetTexture(int layer, const std::string& name)
{
    if (layer == 0) {
        // The path is tested before the flag is cleared below. The other way round, a material
        // living on the shared map alone would leave the special path first and the name would go
        // to the base texture.
        if (SpecialPath())
            m_environment.SetByName(name, kUsageClass, eMaterialTexture::ModeDeferLoad);
        else
            eMaterial::SetTexture(0, name);
        SetFlags(GetFlags() & ~FlagSharedEnvironment);
    } else if (layer == 1) {
        m_bumpVolume.SetByName(name, kUsageClass, eMaterialTexture::ModeDeferLoad);
    }
}

eBitmap* eWaterMaterial::GetBitmap(int layer) const
{
    // Off the special path only layer 0 exists, and it is the base texture; the surface lookup
    // below follows the same numbering.
    if (!SpecialPath())
        return layer == 0 ? eMaterial::GetBitmap(0) : nullptr;
    if (layer == 0)
        return Environment()->GetBitmap();
    return layer == 1 ? m_bumpVolume.GetBitmap() : nullptr;
}

eSurface* eWaterMaterial::GetSurface(int layer) const
{
    if (!SpecialPath())
        return layer == 0 ? eMaterial::GetSurface(0) : nullptr;
    if (layer == 0)
        return Environment()->GetLoadedSurface();
    return layer == 1 ? const_cast<eMaterialTexture&>(m_bumpVolume).GetLoadedSurface() : nullptr;
}

int eWaterMaterial::TextureCount() const
{
    if (!SpecialPath())
        return 1;
    // The switch alone counts here, so layer 1 is counted even while no bump texture is set;
    // HasBump asks for both.
    return GetMaterialOptions().waterBump ? 2 : 1;
}

void eWaterMaterial::UpdateTextures()
{
    if (!SpecialPath()) {
        eMaterial::UpdateTextures();
        return;
    }
    // The cube map is kept up to date even when the real reflection is drawn instead, since the
    // special path depends on it being set.
    Environment()->Update();
    m_bumpVolume.Update();
}

void eWaterMaterial::LoadTextures()
{
    if (!SpecialPath()) {
        eMaterial::LoadTextures();
        return;
    }
    Environment()->Load();
    m_bumpVolume.Load();
}

void eWaterMaterial::PreparePrimitive(ePrimitive& primitive)
{
    if ((primitive.stateKey >> 8) != kTechnique) {
        eMaterial::PreparePrimitive(primitive);
        return;
    }
    primitive.flags |= ePrimitive::ObjectSpace;
    // The water shaders use no light count, hence 0. The key is already in the primitive and must
    // be, since the choice of shader reads it.
    primitive.vertexShader = VertexShaderFor(0, primitive, 0);
}

void eWaterMaterial::BeginPass(uint16_t stateKey)
{
    if ((stateKey >> 8) != kTechnique) {
        eMaterial::BeginPass(stateKey);
        return;
    }
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // Recorded afresh for each pass so that EndPass unbinds stage 0 only if this pass set it up.
    m_stage0Used = false;
    // Bump wins over the "Simple" texture, in the same order as Apply binds them; the two must
    // agree or the filter set here would serve the other texture.
    if (HasBump()) {
        device->SetSamplerState(0, Gfx::SAMP_MAGFILTER, Gfx::TEXF_LINEAR);
        device->SetSamplerState(0, Gfx::SAMP_MINFILTER, Gfx::TEXF_LINEAR);
        device->SetSamplerState(0, Gfx::SAMP_MIPFILTER, Gfx::TEXF_LINEAR);
        m_stage0Used = true;
    } else if (Diffuse().IsSet()) {
        ApplyTextureFilter(0, GetFlags() & FlagFiltered);
        m_stage0Used = true;
    }
    if (m_stage0Used) {
        for (Gfx::eSamplerState address : {Gfx::SAMP_ADDRESSU, Gfx::SAMP_ADDRESSV, Gfx::SAMP_ADDRESSW})
            device->SetSamplerState(0, address, Gfx::TADDRESS_WRAP);
        device->SetTextureStageState(0, Gfx::TSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(0, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    }
    // Stage 3 carries the reflection, cube map or drawn picture. Clamping keeps filtering at an
    // edge from mixing in texels of the opposite side.
    ApplyTextureFilter(3, GetFlags() & FlagFiltered);
    for (Gfx::eSamplerState address : {Gfx::SAMP_ADDRESSU, Gfx::SAMP_ADDRESSV, Gfx::SAMP_ADDRESSW})
        device->SetSamplerState(3, address, Gfx::TADDRESS_CLAMP);
    for (uint32_t stage : {1u, 2u, 3u}) {
        device->SetTextureStageState(stage, Gfx::TSS_TEXCOORDINDEX, stage);
        device->SetTextureStageState(stage, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    }
    DisableStageOperations();
    ApplyBlendMode(false);
}

void eWaterMaterial::EndPass(uint16_t stateKey)
{
    if ((stateKey >> 8) != kTechnique) {
        eMaterial::EndPass(stateKey);
        return;
    }
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    if (m_stage0Used)
        device->SetTexture(0, nullptr);
    // The reflection target may be bound here, and a surface must not be sampled while it is being
    // drawn into, so the stage is emptied before the layer can draw again.
    device->SetTexture(3, nullptr);
    device->SetPixelShader(nullptr);
}

void eWaterMaterial::Apply(int pass, ePrimitive& primitive)
{
    // The base goes first; the water's constants and textures are added for pass 0 alone.
    eMaterial::Apply(pass, primitive);
    if (pass != 0 || (primitive.stateKey >> 8) != kTechnique)
        return;
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    SetColourConstant(*device, Registers::PSWaterColour, m_colour);
    SetColourConstant(*device, Registers::PSWaterFactor, primitive.textureFactor);
    const Gfx::eLight& sun = GetEnvironmentSlot(primitive.shadowSlot);
    // The light's direction points away from the sun, so it is negated to point towards it. The
    // animation phase rides in the unused fourth component.
    SetShaderConstant(*device, true, Registers::VSWaterSun, -sun.Direction.x, -sun.Direction.y, -sun.Direction.z,
                      Phase());
    SetShaderConstant(*device, false, Registers::PSEnvAmount, m_envAmount, m_envAmount, m_envAmount, 1.0f);
    const bool real = RealReflection();
    if (real) {
        // Needs a current camera. The matrix is transposed so that each register holds one column:
        // m[1] goes to rows[4].
        const float* m = CurrentCamera->GetViewProjection().m;
        float rows[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                rows[r * 4 + c] = m[c * 4 + r];
        device->SetPixelShaderConstants(Registers::PSReflectionProjection, rows, 4);
    } else {
        // The cube's axes: z up in the world is y in the cube, x mirrored.
        const Matrix34 turn({-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 0});
        Matrix34 toCube;
        // World first, then the turn into the cube's axes: a world direction (1, 2, 3) ends as
        // (-1, 3, -2).
        Matrix34::Multiply(toCube, primitive.world, turn);
        float rows[12];
        Matrix34::TransposeToRows(rows, toCube);
        device->SetVertexShaderConstants(Registers::VSEnvironment, rows, 3);
    }
    BindSlot(0, HasBump() ? &m_bumpVolume : &Diffuse());
    if (real) {
        eSurface* target = ReflectionTargetSurface();
        // The target can be absent, for instance after its release; the stage is then left without
        // a texture.
        device->SetTexture(3, target ? target->GetDXTexture() : nullptr);
    } else {
        BindSlot(3, Environment());
    }
}

Gfx::eVertexShader* eWaterMaterial::VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount)
{
    if ((primitive.stateKey >> 8) != kTechnique)
        return eMaterial::VertexShaderFor(pass, primitive, lightCount);
    // Bump with haze but no real reflection gives 1 + 4 = 5, which selects the plain effect with
    // BUMP and BOUNDARY_HAZE defined.
    uint32_t key = HasBump() ? kKeyBump : 0u;
    key |= RealReflection() ? kKeyReal : 0u;
    key |= (primitive.stateKey & KeyBoundaryHaze) ? kKeyHaze : 0u;
    return VertexTable().Get(key, [](uint32_t k) {
        eMacroList macros;
        macros.AddIf(k & kKeyBump, "BUMP");
        macros.AddIf(k & kKeyHaze, "BOUNDARY_HAZE");
        macros.AddIf(k & kKeyReal, "REAL_REFLECTION");
        return Shader::FindVertexShader(EffectOf(k), "VS", macros.Get());
    });
}

Gfx::ePixelShader* eWaterMaterial::PixelShaderFor(int pass, const ePrimitive& primitive)
{
    if ((primitive.stateKey >> 8) != kTechnique)
        return eMaterial::PixelShaderFor(pass, primitive);
    // These two bits must be worked out as in VertexShaderFor, so that both shaders come from the
    // same effect with matching macros.
    uint32_t key = HasBump() ? kKeyBump : 0u;
    key |= RealReflection() ? kKeyReal : 0u;
    return PixelTable().Get(key, [](uint32_t k) {
        eMacroList macros;
        macros.AddIf(k & kKeyBump, "BUMP");
        macros.AddIf(k & kKeyReal, "REAL_REFLECTION");
        return Shader::FindPixelShader(EffectOf(k), "PS", macros.Get());
    });
}

void eWaterMaterial::DeviceCallback(bool ready)
{
    // Nothing to do when the device is ready: shaders are fetched through the tables when a
    // primitive asks for them.
    if (ready)
        return;
    VertexTable().Release();
    PixelTable().Release();
}

} // namespace Render
