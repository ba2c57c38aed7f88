#include "render/eMaterialVertexColor.h"

#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eSimplePrograms.h"

namespace Render {

eMaterialVertexColor::eMaterialVertexColor()
{
    SetBlendMode(BlendNone);
}

uint16_t eMaterialVertexColor::StateKey(uint32_t request) const
{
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

Gfx::eVertexShader* eMaterialVertexColor::VertexShaderFor(int, const ePrimitive&, int)
{
    return SimpleVertexProgram(SimpleVertexKey(true, 0));
}

Gfx::ePixelShader* eMaterialVertexColor::PixelShaderFor(int pass, const ePrimitive& primitive)
{
    return SimplePixelProgram(
        SimplePixelKey(false, primitive.stateKey & KeyTextureFactor, GetFlags() & FlagModulate2x, pass > 0));
}

eMaterialVertexColor& SharedVertexColorMaterial()
{
    static eMaterialVertexColor* material = new eMaterialVertexColor();
    return *material;
}

} // namespace Render
