/*
 * Draws shadow casters into the shadow map with one shared material, and binds the finished map
 * for the surfaces that receive shadows. LoadShaders fills a static table of variants whose macros
 * depend on the mode and on whether a hardware depth texture exists, so the table must be released
 * and refilled when either changes. In a caster pass Begin sets the common states; BindRecord and
 * then ApplyRecord follow for a record, and ApplyRecord relies on states Begin left behind.
 * BindShadowMap and UnbindShadowMap bracket a receiver's use of texture stage 3.
 */
#include "render/eShadowMaterial.h"

#include "core/eConsoleVar.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/eMaterialVariants.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderEnvironment.h"
#include "render/eShaderRegisters.h"
#include "render/eShaders.h"
#include "render/eShadows.h"
#include "render/eSurface.h"
#include "render/eTarget.h"
#include "render/eTextureFilter.h"

#include <cmath>

namespace Render {
namespace Shadow {

// Begin translates the map's clip depth by value / 65535, so the default of 100 moves a caster by
// about 0.0015 of the depth range.
Core::eConsoleVarFloat r_texelLengthScale("r_texelLengthScale", 100.0f,
                                          "how far casters move away from the light, in 1/65535 of the map's depth");

namespace {

constexpr const char* kEffect = "shadow/sm";
constexpr uint32_t kTextureProjected = 0x100;

struct eShaderTables
{
    Gfx::ePixelShader* pixel[kPixelShaders] = {};
    Gfx::eVertexShader* vertex[kVertexShaders] = {};
};

eShaderTables& Tables()
{
    static eShaderTables tables;
    return tables;
}

// Entries 5 to 7: the mode's and the map's macros; modes below 3 end the list before them.
void AddModeMacros(eMacroList& macros)
{
    const int mode = GetMode();
    if (mode < ModeCross)
        return;
    // A hardware depth texture brings both NV and SOFT, even in mode 3; without one, SOFT depends
    // on mode 4, and mode 3 gets CROSS alone.
    const bool hardware = UsesHardwareShadowMap();
    macros.Add("CROSS");
    macros.AddIf(hardware, "NV");
    macros.AddIf(hardware || mode == ModeCrossFilter, "SOFT");
}

// The engine's matrices are laid out for row vectors, while the shader registers take the
// transpose. It is made in a copy, so the caller's matrix stays unchanged.
void SetVertexMatrix(eRenderDevice& device, uint32_t first, const Matrix44& m)
{
    float rows[16];
    for (int i = 0; i < 16; ++i)
        rows[i] = m.m[i];
    TransposeInPlace4(rows);
    device.SetVertexShaderConstants(first, rows, 4);
}

Gfx::eBaseTexture* MapTexture()
{
    if (Gfx::eTexture* depth = GetHardwareDepthTexture())
        return depth;
    eTarget* target = GetShadowTarget();
    eSurface* surface = target ? target->GetSurface() : nullptr;
    return surface ? surface->GetDXTexture() : nullptr;
}

} // namespace

// The empty first entry stands where the vertex lists have the vertex type. SMOOTH and
// COMPRESSED_NORMAL are fixed here, so a pixel variant differs by opacity alone.
void PixelShaderMacros(int opaque, eMacroList& macros)
{
    macros.Add("");
    macros.AddIf(opaque != 0, "OPAQUE");
    macros.Add("SMOOTH");
    macros.Add("COMPRESSED_NORMAL");
    AddModeMacros(macros);
}

// Undoes VertexShaderIndex: index 22 gives k = 2, o = 1, s = 1, c = 0, since 8 * 2 + 4 + 2 = 22.
// Change the packing in both places together.
void VertexShaderMacros(int index, eMacroList& macros)
{
    const int k = index >> 3 & 3, o = index >> 2 & 1, s = index >> 1 & 1, c = index & 1;
    macros.Add(VertexTypeMacro(k));
    macros.AddIf(o != 0, "OPAQUE");
    macros.AddIf(s != 0, "SMOOTH");
    macros.AddIf(c != 0, "COMPRESSED_NORMAL");
    AddModeMacros(macros);
}

// Filled slots are kept even if the mode has changed since. A caller that changes the mode or the
// depth texture must call ReleaseShaders and publish the new state first, because the macro lists
// read both.
void LoadShaders()
{
    eShaderTables& tables = Tables();
    for (int o = 0; o < kPixelShaders; ++o) {
        eMacroList pixel;
        PixelShaderMacros(o, pixel);
        if (!tables.pixel[o])
            tables.pixel[o] = Shader::FindPixelShader(kEffect, "PS", pixel.Get());
        for (int k = 0; k < 4; ++k)
            for (int s = 0; s < 2; ++s)
                for (int c = 0; c < 2; ++c) {
                    const int index = VertexShaderIndex(k, o, s, c);
                    eMacroList vertex;
                    VertexShaderMacros(index, vertex);
                    if (!tables.vertex[index])
                        tables.vertex[index] = Shader::FindVertexShader(kEffect, "VS", vertex.Get());
                }
    }
}

void ReleaseShaders()
{
    eShaderTables& tables = Tables();
    for (Gfx::ePixelShader*& shader : tables.pixel)
        if (shader) {
            shader->Release();
            shader = nullptr;
        }
    for (Gfx::eVertexShader*& shader : tables.vertex)
        if (shader) {
            shader->Release();
            shader = nullptr;
        }
}

Gfx::ePixelShader* GetPixelShader(int opaque)
{
    return opaque >= 0 && opaque < kPixelShaders ? Tables().pixel[opaque] : nullptr;
}

Gfx::eVertexShader* GetVertexShader(int index)
{
    return index >= 0 && index < kVertexShaders ? Tables().vertex[index] : nullptr;
}

bool IsReceiver(const ePrimitive& primitive)
{
    if (!ShadowsEnabled() || !(primitive.flags & 0x200) || (primitive.textureFactor >> 24) <= 50)
        return false;
    const int layer = primitive.layer;
    return GetMode() >= ModeCross || layer == 2 || layer == 3 || layer == 5 || layer == 6 || layer == 7;
}

void BindShadowMap()
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    device->SetTexture(3, MapTexture());
    // Blending neighbouring float depths would give a depth that belongs to neither surface and
    // spoil the comparison, so the float map is read texel by texel.
    const uint32_t filter = UsesFloatDepth() ? Gfx::TEXF_POINT : Gfx::TEXF_LINEAR;
    device->SetSamplerState(3, Gfx::SAMP_MAGFILTER, filter);
    device->SetSamplerState(3, Gfx::SAMP_MINFILTER, filter);
    device->SetSamplerState(3, Gfx::SAMP_MIPFILTER, Gfx::TEXF_NONE);
    device->SetSamplerState(3, Gfx::SAMP_ADDRESSU, Gfx::TADDRESS_CLAMP);
    device->SetSamplerState(3, Gfx::SAMP_ADDRESSV, Gfx::TADDRESS_CLAMP);
    device->SetTextureStageState(3, Gfx::TSS_TEXCOORDINDEX, 3);
    device->SetTextureStageState(3, Gfx::TSS_TEXTURETRANSFORMFLAGS, kTextureProjected);
    // SetShadowMatrix has already transposed this matrix for the registers; passing it through
    // SetVertexMatrix would turn it back.
    device->SetVertexShaderConstants(Registers::VSShadowMatrix, GetTextureMatrix().m, 4);
}

// The map has to leave stage 3 before it is drawn into again, as a texture cannot be sampled and
// rendered to at once.
void UnbindShadowMap()
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    device->SetTexture(3, nullptr);
    device->SetTextureStageState(3, Gfx::TSS_TEXCOORDINDEX, 3);
    device->SetTextureStageState(3, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
}

namespace Single {

eShadowRenderMaterial::eShadowRenderMaterial()
{
    SetFlags(GetFlags() | 0x10000);
}

eShadowRenderMaterial::~eShadowRenderMaterial() = default;

uint16_t eShadowRenderMaterial::StateKey(uint32_t) const
{
    return uint16_t(16 << 8);
}

void eShadowRenderMaterial::Begin()
{
    m_record = nullptr;
    m_source = nullptr;
    // Must agree with the alpha test switched on below: ApplyRecord changes that state just when
    // opacity differs from the last record, so a mismatch would leave the first caster with the
    // wrong test.
    m_lastOpaque = false;
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    device->SetRenderState(Gfx::RS_ZENABLE, 1);
    device->SetRenderState(Gfx::RS_ZWRITEENABLE, 1);
    device->SetRenderState(Gfx::RS_ZFUNC, Gfx::CMP_LESS);
    Matrix44 viewProjection;
    // Row-vector order, view before projection. ShadowMapCamera must be placed and fitted by now,
    // since its matrices are read here for the whole pass.
    Matrix44::Multiply(viewProjection, ShadowMapCamera.GetView44(), ShadowMapCamera.GetProjection());
    SetVertexMatrix(*device, Registers::VSViewProjection, viewProjection);
    device->SetRenderState(Gfx::RS_COLORWRITEENABLE, UsesHardwareShadowMap() ? 0 : 15);
    device->SetRenderState(Gfx::RS_FOGENABLE, 0);
    for (uint32_t light = 0; light < 8; ++light)
        device->LightEnable(light, 0);
    device->SetRenderState(Gfx::RS_LIGHTING, 0);
    device->SetTexture(1, nullptr);
    device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
    device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 1);
    // With the reference of 127 set below, a texel alpha of 128 casts and 127 is dropped.
    device->SetRenderState(Gfx::RS_ALPHAFUNC, Gfx::CMP_GREATER);
    device->SetRenderState(Gfx::RS_ALPHAREF, 127);
    device->SetSamplerState(0, Gfx::SAMP_ADDRESSU, Gfx::TADDRESS_WRAP);
    device->SetSamplerState(0, Gfx::SAMP_ADDRESSV, Gfx::TADDRESS_WRAP);
    device->SetTextureStageState(0, Gfx::TSS_COLOROP, Gfx::TOP_DISABLE);
    device->SetTextureStageState(0, Gfx::TSS_ALPHAOP, Gfx::TOP_DISABLE);
    device->SetTextureStageState(0, Gfx::TSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    ApplyTextureFilter(0, true);
    if (GetMode() < ModeCross)
        return;

    Vector3 sun(GetEnvironmentSlot(9).Direction.x, GetEnvironmentSlot(9).Direction.y,
                GetEnvironmentSlot(9).Direction.z);
    Vector3::Normalize(sun);
    const float sunConstant[4] = {sun.x, sun.y, sun.z, 1.0f};
    device->SetVertexShaderConstants(Registers::VSSunDirection, sunConstant, 1);
    r_texelLengthScale.Register();
    // S, then a push along the map's depth, then back to the world: casters
    // move away from the light by a fixed share of the depth range.
    const Matrix44& s = ShadowMapCamera.GetViewProjection();
    Matrix44 push;
    push.m[14] = r_texelLengthScale.value / 65535.0f;
    Matrix44 inverse;
    if (!Matrix44::Invert(inverse, s))
        inverse = Matrix44::Identity, push = Matrix44::Identity;
    Matrix44 moved;
    Matrix44::Multiply(moved, s, push);
    Matrix44::Multiply(moved, moved, inverse);
    SetVertexMatrix(*device, Registers::VSShadowMatrix, moved);
}

// Bind a queued record once: the source material is read from the primitive before this material
// replaces it, and a second bind would find this material as its own source.
void eShadowRenderMaterial::BindRecord(eCasterRecord& record)
{
    m_record = &record;
    ePrimitive& primitive = *record.primitive;
    m_source = primitive.GetMaterial();
    primitive.flags |= 0x10;
    primitive.SetMaterial(this);
    const int k = record.vertexKind;
    const int o = (record.flags & CasterOpaque) ? 1 : 0;
    const int s = (record.flags & CasterNotGround) ? 0 : 1;
    const int c = m_source && (m_source->GetFlags() & FlagCompressedNormals) ? 1 : 0;
    // Sprite and decal vertex types have no variant: such a record draws nothing.
    primitive.vertexShader = k <= 3 ? GetVertexShader(VertexShaderIndex(k, o, s, c)) : nullptr;
}

// Needs BindRecord first. The texture and its matrix come from m_source, because the primitive
// itself now points at this material.
void eShadowRenderMaterial::ApplyRecord()
{
    eRenderDevice* device = RenderDevice();
    if (!device || !m_record)
        return;
    const ePrimitive& primitive = *m_record->primitive;
    const bool opaque = m_record->flags & CasterOpaque;
    eSurface* surface = !opaque && m_source ? m_source->GetSurface(0) : nullptr;
    device->SetTexture(0, surface ? surface->GetDXTexture() : nullptr);
    device->SetPixelShader(GetPixelShader(opaque ? 1 : 0));
    const bool floatDepth = UsesFloatDepth();
    if (opaque != m_lastOpaque && !floatDepth)
        device->SetRenderState(Gfx::RS_ALPHATESTENABLE, opaque ? 0 : 1);
    if (!opaque) {
        SetTextureMatrixConstants(m_source ? m_source->Diffuse().GetMatrix() : nullptr);
    } else {
        device->SetTextureStageState(0, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
        device->SetTextureStageState(0, Gfx::TSS_TEXCOORDINDEX, 0);
    }
    SetWorldConstants(primitive.world);
    if (!floatDepth) {
        device->SetRenderState(Gfx::RS_ALPHAREF, 127);
        // In mode 2 a translucent caster leaves depth alone: alpha 200 draws without depth writes,
        // while 255 writes depth unless it is on the alpha layer.
        const bool writesDepth =
            GetMode() >= ModeCross || (primitive.layer != LayerAlpha && (primitive.textureFactor >> 24) == 255);
        device->SetRenderState(Gfx::RS_ZWRITEENABLE, writesDepth ? 1 : 0);
        // Ground records in mode 2 can write depth but no colour, so they may hide casters behind
        // them without marking the map themselves.
        const bool colour = (m_record->flags & CasterNotGround) && !UsesHardwareShadowMap();
        device->SetRenderState(Gfx::RS_COLORWRITEENABLE, colour ? 15 : 0);
    }
    m_lastOpaque = opaque;
}

eShadowRenderMaterial& Material()
{
    static eShadowRenderMaterial material;
    return material;
}

} // namespace Single
} // namespace Shadow
} // namespace Render
