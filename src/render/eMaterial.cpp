#include "render/eMaterial.h"

#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/eOperation.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eSimplePrograms.h"
#include "render/eSurface.h"
#include "render/eTextureFilter.h"
#include "render/eVertexDeclarations.h"

#include "core/eConsoleVar.h"

#include <algorithm>

namespace Render {

namespace {
float g_colourSaturation = 1.0f;

constexpr uint32_t kBlack = 0xFF000000;

// Lights a lit primitive's pass carries (the sun counting as one).
int LightsOfPass(int pass, const ePrimitive& primitive, int vertexType)
{
    if (!(primitive.flags & ePrimitive::Lit))
        return 0;
    int count = 1;
    const bool shadowReceiving = primitive.stateKey & eMaterial::KeyShadowReceiving;
    if (primitive.lights && (!shadowReceiving || pass > 0)) {
        const int per = vertexType == eMaterial::VertexSkin ? 2 : 4;
        const int group = shadowReceiving ? pass - 1 : pass;
        const int remaining = int(primitive.lights[0]) - group * per;
        count = 1 + std::clamp(remaining, 0, per);
    }
    return count;
}
} // namespace

void SetColourSaturation(float saturation)
{
    g_colourSaturation = saturation;
}

float GetColourSaturation()
{
    return g_colourSaturation;
}

eMaterial::eMaterial() = default;

eMaterial::~eMaterial()
{
    SetDiffuseSurface(nullptr);
}

eResource* eMaterial::CreateEmpty() const
{
    return new eMaterial();
}

eResource* eMaterial::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    if (const eMaterial* material = dynamic_cast<const eMaterial*>(&source)) {
        m_flags = material->m_flags;
        m_alphaRef = material->m_alphaRef;
        SetDiffuseSurface(material->m_diffuse);
    }
    return this;
}

void eMaterial::SetBlendMode(int mode)
{
    m_flags = (m_flags & ~BlendModeMask) | (uint32_t(mode) & 0xF) << BlendModeShift;
}

void eMaterial::SetVertexType(int type)
{
    m_flags = (m_flags & ~VertexTypeMask) | (uint32_t(type) & 7) << VertexTypeShift;
}

void eMaterial::SetDiffuseSurface(eSurface* surface)
{
    eRefPtr<eSurface>::Assign(m_diffuse, surface);
}

uint16_t eMaterial::StateKey(uint32_t request) const
{
    uint16_t bits = uint16_t(request & (KeyTranslucent | KeyTextureFactor | KeyBoundaryHaze));
    if (request & 0x40)
        bits |= KeyFogOfWar;
    if (request & 0x04)
        bits |= KeyVertexColor;
    if ((request & 0x20) && !IsAdditiveMode(GetBlendMode()))
        bits |= KeyShadowReceiving;
    return uint16_t(kTechniqueSimple << 8 | bits);
}

eSurface* eMaterial::GetSurface(int layer) const
{
    return layer == 0 ? m_diffuse : nullptr;
}

void eMaterial::ApplyBlendMode(bool force)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    const int own = GetBlendMode();
    int mode = own;
    if (r_noAlphaTest.value && (mode == BlendTestEqual || mode == BlendTest))
        mode = BlendNone;
    if (force && mode <= BlendTest)
        mode = BlendBlend;
    auto blend = [&](uint32_t source, uint32_t destination, uint32_t operation) {
        device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 1);
        device->SetRenderState(Gfx::RS_SRCBLEND, source);
        device->SetRenderState(Gfx::RS_DESTBLEND, destination);
        device->SetRenderState(Gfx::RS_BLENDOP, operation);
    };
    switch (mode) {
    case BlendNone:
        device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
        device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
        return;
    case BlendTestEqual:
    case BlendTest:
        device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
        device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 1);
        device->SetRenderState(Gfx::RS_ALPHAFUNC, mode == BlendTestEqual ? Gfx::CMP_EQUAL : Gfx::CMP_GREATER);
        return;
    case BlendBlend: blend(Gfx::BLEND_SRCALPHA, Gfx::BLEND_INVSRCALPHA, Gfx::BLENDOP_ADD); break;
    case BlendAdd: blend(Gfx::BLEND_ONE, Gfx::BLEND_INVSRCCOLOR, Gfx::BLENDOP_ADD); break;
    case BlendSub: blend(Gfx::BLEND_ONE, Gfx::BLEND_ONE, Gfx::BLENDOP_REVSUBTRACT); break;
    case BlendMod2x: blend(Gfx::BLEND_DESTCOLOR, Gfx::BLEND_SRCCOLOR, Gfx::BLENDOP_ADD); break;
    case BlendMultiply: blend(Gfx::BLEND_DESTCOLOR, Gfx::BLEND_ZERO, Gfx::BLENDOP_ADD); break;
    case BlendMin:
    case BlendMax:
        blend(Gfx::BLEND_SRCALPHA, Gfx::BLEND_DESTALPHA, mode == BlendMin ? Gfx::BLENDOP_MIN : Gfx::BLENDOP_MAX);
        device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
        return;
    default:
        return;
    }
    // Modes 3 to 7: test against 0, off where the material's own mode adds or multiplies.
    device->SetRenderState(Gfx::RS_ALPHAFUNC, Gfx::CMP_GREATER);
    device->SetRenderState(Gfx::RS_ALPHAREF, 0);
    device->SetRenderState(Gfx::RS_ALPHATESTENABLE, IsAdditiveMode(own) ? 0 : 1);
}

void eMaterial::BeginPass(uint16_t stateKey)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    const int type = GetVertexType();
    const uint32_t address = type == VertexSprite || type == VertexDecal ? Gfx::TADDRESS_CLAMP : Gfx::TADDRESS_WRAP;
    device->SetSamplerState(0, Gfx::SAMP_ADDRESSU, address);
    device->SetSamplerState(0, Gfx::SAMP_ADDRESSV, address);
    device->SetTextureStageState(0, Gfx::TSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    // The pixel programs do the stage work.
    device->SetTextureStageState(0, Gfx::TSS_COLOROP, Gfx::TOP_DISABLE);
    device->SetTextureStageState(0, Gfx::TSS_ALPHAOP, Gfx::TOP_DISABLE);
    if (m_flags & FlagAlphaOnly)
        device->SetRenderState(Gfx::RS_COLORWRITEENABLE, Gfx::COLORWRITE_ALPHA);
    ApplyBlendMode(stateKey & KeyTranslucent);
    ApplyTextureFilter(0, m_flags & FlagFiltered);
}

void eMaterial::EndPass(uint16_t stateKey)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    if (m_flags & FlagAlphaOnly)
        device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);
    device->SetTexture(0, nullptr);
    device->SetPixelShader(nullptr);
    if (stateKey & KeyFogOfWar)
        device->SetTexture(2, nullptr);
}

void eMaterial::Apply(int pass, ePrimitive& primitive)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    if (pass == 0) {
        // Texture matrix columns (the identity), then the world matrix transposed.
        const float texture[8] = {1, 0, 0, 0, 0, 1, 0, 0};
        device->SetVertexShaderConstants(7, texture, 2);
        const Matrix34& w = primitive.world;
        const float world[12] = {w.X.x, w.Y.x, w.Z.x, w.T.x, w.X.y, w.Y.y, w.Z.y, w.T.y,
                                 w.X.z, w.Y.z, w.Z.z, w.T.z};
        device->SetVertexShaderConstants(13, world, 3);
        Vector3 eye = CurrentCamera->GetEye();
        if (primitive.flags & ePrimitive::ObjectSpace) {
            Matrix34 inverse;
            if (Matrix34::Invert(inverse, w))
                eye = inverse.TransformPoint(eye);
        }
        const float camera[4] = {eye.x, eye.y, eye.z, 1.0f};
        if (!IsDepthOnlyDrawing())
            device->SetVertexShaderConstants(6, camera, 1);
        device->SetTexture(0, m_diffuse ? m_diffuse->GetDXTexture() : nullptr);
        const int mode = GetBlendMode();
        if (mode == BlendTestEqual || mode == BlendTest)
            device->SetRenderState(Gfx::RS_ALPHAREF,
                                   (primitive.stateKey & KeyTranslucent) ? 0 : uint32_t(m_alphaRef));
    }
    const int lights = LightsOfPass(pass, primitive, GetVertexType());
    if (pass > 0) {
        if (pass == 1) {
            // Further passes add light without adding fog.
            device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 1);
            device->SetRenderState(Gfx::RS_BLENDOP, Gfx::BLENDOP_ADD);
            device->SetRenderState(Gfx::RS_SRCBLEND, Gfx::BLEND_ONE);
            device->SetRenderState(Gfx::RS_DESTBLEND, Gfx::BLEND_INVSRCCOLOR);
            device->SetRenderState(Gfx::RS_FOGCOLOR, kBlack);
        }
        device->SetVertexShader(VertexShaderFor(pass, primitive, lights));
    }
    device->SetPixelShader(PixelShaderFor(pass, primitive));
    if (primitive.stateKey & KeyTextureFactor) {
        const eColorFloats f = UnpackColor(primitive.textureFactor);
        const float factor[4] = {f.r, f.g, f.b, f.a};
        device->SetPixelShaderConstants(2, factor, 1);
    }
    const int mode = GetBlendMode();
    float saturation = 1.0f;
    if (primitive.opacity != 0.0f && primitive.layer >= 1 && primitive.layer <= 15 && !IsAdditiveMode(mode))
        saturation = primitive.opacity * g_colourSaturation;
    const float c10[4] = {saturation, 0, 0, 0};
    device->SetPixelShaderConstants(10, c10, 1);
}

void eMaterial::AfterPass(int pass, ePrimitive& primitive)
{
    if (pass > 0 && primitive.passCount == pass + 1)
        ApplyBlendMode(primitive.stateKey & KeyTranslucent);
}

void eMaterial::PreparePrimitive(ePrimitive& primitive)
{
    if (primitive.layer > LayerDebug) {
        if (m_flags & FlagObjectSpaceLighting)
            primitive.flags |= ePrimitive::ObjectSpace;
        primitive.vertexShader = VertexShaderFor(0, primitive, 0);
        return;
    }
    int lights = 0;
    if (primitive.flags & ePrimitive::Lit) {
        lights = 1;
        if (primitive.lights) {
            const int n = primitive.lights[0];
            const int per = GetVertexType() == VertexSkin ? 2 : 4;
            if (n > per) {
                primitive.passCount = uint16_t(primitive.passCount + (n - per + per - 1) / per);
                lights = per + 1;
            } else {
                lights = n + 1;
            }
            if (primitive.stateKey & KeyShadowReceiving) {
                primitive.passCount = uint16_t(primitive.passCount + 1);
                lights = 1;
            }
        }
    }
    primitive.vertexShader = VertexShaderFor(0, primitive, lights);
}

int eMaterial::FogOfWarMode(int, const ePrimitive& primitive) const
{
    if (GetVertexType() == VertexSkin)
        return 2;
    switch (primitive.layer) {
    case 1: case 2: case 4: case 12: case 14: return 2;
    case 3: case 5: case 6: case 7: return 1;
    default: return 0;
    }
}

Gfx::eVertexShader* eMaterial::VertexShaderFor(int, const ePrimitive& primitive, int)
{
    int sets = 1;
    bool indexed = false;
    if (!(primitive.flags & ePrimitive::Declaration)) {
        sets = int(primitive.vertexFormat >> 8 & 0xF);
        // A position with blend weights whose last one carries the bone indices.
        const uint32_t position = primitive.vertexFormat & Gfx::FVF_POSITION_MASK;
        indexed = position >= Gfx::FVF_XYZB1 && position <= Gfx::FVF_XYZB5 &&
                  (primitive.vertexFormat & (Gfx::FVF_LASTBETA_UBYTE4 | Gfx::FVF_LASTBETA_D3DCOLOR)) != 0;
    } else if (const Gfx::eVertexElement* element = VertexKindElements(primitive.GetVertexKind())) {
        for (; !Gfx::IsDeclEnd(*element); ++element)
            indexed = indexed || element->Usage == Gfx::DECLUSAGE_BLENDINDICES;
    }
    const bool skinned = indexed && GetVertexType() == VertexSkin;
    return SimpleVertexProgram(SimpleVertexKey(primitive.stateKey & KeyVertexColor, sets, skinned));
}

Gfx::ePixelShader* eMaterial::PixelShaderFor(int pass, const ePrimitive& primitive)
{
    // The modulation doubles only where the material asks for it: without
    // scene lighting nothing halves the colour first.
    return SimplePixelProgram(SimplePixelKey(m_diffuse != nullptr, primitive.stateKey & KeyTextureFactor,
                                             m_flags & FlagModulate2x, pass > 0));
}

} // namespace Render
