/*
 * Draws primitives from their vertex colours by narrowing the base kind's shader keys to what an
 * untextured surface needs. The state key forces the vertex colour request, BeginPass clears
 * texture stage 0 and sets blending, and the shader getters turn the masked keys into variants
 * from the shared base tables. Device calls are skipped when there is no render device.
 */
#include "render/eMaterialVertexColor.h"

#include "render/eMaterialVariants.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"

namespace Render {

eMaterialVertexColor::eMaterialVertexColor()
{
    SetBlendMode(BlendNone);
}

eResource* eMaterialVertexColor::CreateEmpty() const
{
    return new eMaterialVertexColor();
}

uint16_t eMaterialVertexColor::StateKey(uint32_t request) const
{
    // The low byte comes from the base and the high byte is replaced by the technique: a base low
    // byte of 0x05 gives 0x0205.
    const uint16_t key = eMaterial::StateKey(request | 0x04);
    return uint16_t(kTechnique << 8 | (key & 0xFF));
}

void eMaterialVertexColor::BeginPass(uint16_t stateKey)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, Gfx::TSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    device->SetTextureStageState(0, Gfx::TSS_COLOROP, Gfx::TOP_DISABLE);
    device->SetTextureStageState(0, Gfx::TSS_ALPHAOP, Gfx::TOP_DISABLE);
    // Without the translucent bit, modes up to and including BlendTest draw with blending and
    // alpha test both off.
    if ((stateKey & KeyTranslucent) || GetBlendMode() > BlendTest) {
        ApplyBlendMode(stateKey & KeyTranslucent);
    } else {
        device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
        device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
    }
}

void eMaterialVertexColor::EndPass(uint16_t)
{
    if (eRenderDevice* device = RenderDevice())
        device->SetPixelShader(nullptr);
}

uint32_t eMaterialVertexColor::VertexKey(int pass, const ePrimitive& primitive, int lightCount) const
{
    // No texture sets, no coordinates from positions, no fog, no second set.
    constexpr uint32_t kDropped = 1u | 3u << 7 | 1u << 9 | 3u << 13;
    // The base key 32920 (skinned, one light, one texture set) loses 128 for the set and gains 2
    // for vertex colour: 32794.
    return (SimpleVertexKey(*this, pass, primitive, lightCount) & ~kDropped) | 2u;
}

uint32_t eMaterialVertexColor::PixelKey(int pass, const ePrimitive& primitive) const
{
    // Built afresh because the base picks its modulation from vertex type and blend mode too,
    // while here the 2x flag alone decides. With that flag on pass 1 and no shadow or texture
    // factor, the key is 4 + 32 = 36.
    uint32_t key = (primitive.stateKey & KeyTextureFactor) ? 1u : 0u;
    key |= ((GetFlags() & FlagModulate2x) ? 2u : 1u) << 1;
    key |= pass > 0 ? 1u << 5 : 0u;
    // The shadow inputs as the base forms them; texture count and fog stay 0.
    key |= SimplePixelKey(*this, pass, primitive) & (3u << 6);
    return key;
}

Gfx::eVertexShader* eMaterialVertexColor::VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount)
{
    return SimpleVertexShader(VertexKey(pass, primitive, lightCount));
}

Gfx::ePixelShader* eMaterialVertexColor::PixelShaderFor(int pass, const ePrimitive& primitive)
{
    return SimplePixelShader(PixelKey(pass, primitive));
}

eMaterialVertexColor& SharedVertexColorMaterial()
{
    // Created on the first call; all callers share it, so a changed blend mode or flag affects
    // each of them.
    static eMaterialVertexColor* material = new eMaterialVertexColor();
    return *material;
}

} // namespace Render
