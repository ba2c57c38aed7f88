/*
 * Draws the opaque entity layer's queue into the depth buffer before that layer draws itself.
 * Render sorts the queue it borrows, then gives each primitive the shared depth-only material for
 * one draw and puts its own material and layer number back, so the operations are ready for their
 * own layer. SetViewProj has to run before the first draw, since it sets the states the whole pass
 * relies on.
 */
#include "render/eZPass.h"

#include "core/eReferenced.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "render/eMaterialVariants.h"
#include "render/eOperation.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eShaderRegisters.h"
#include "render/eTextureFilter.h"

namespace Render {

namespace {
// Untextured, doubling, no fog or shadow.
constexpr uint32_t kPlainPixelKey = 2u << 1;
} // namespace

eZPassMaterial::eZPassMaterial()
{
    SetFlags(GetFlags() & ~BlendModeMask);
}

uint16_t eZPassMaterial::StateKey(uint32_t) const
{
    // The technique sits in the high byte, 10 << 8 = 2560, and the request is ignored, so every
    // primitive gets the same key whatever is asked for.
    return uint16_t(kTechnique << 8);
}

void eZPassMaterial::BeginPass(uint16_t)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    device->SetTextureStageState(0, Gfx::TSS_COLOROP, Gfx::TOP_DISABLE);
    device->SetTextureStageState(0, Gfx::TSS_ALPHAOP, Gfx::TOP_DISABLE);
    device->SetTextureStageState(0, Gfx::TSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    // The device draws only with both stages programmed; with colour writes
    // off the plainest pixel variant does.
    device->SetPixelShader(SimplePixelShader(kPlainPixelKey));
}

void eZPassMaterial::Apply(int pass, ePrimitive& primitive)
{
    if (pass == 0)
        SetWorldConstants(primitive.world);
}

eZPassMaterial& ZPassMaterial()
{
    // Counted like every material: the instance keeps its own reference.
    static eZPassMaterial* material = [] {
        auto* m = new eZPassMaterial();
        m->AddRef();
        return m;
    }();
    return *material;
}

void e_LAYER_ZPASS::SetViewProj()
{
    if (m_camera)
        m_camera->SetProjectionBias(0.0f);
    eLayer3d::SetViewProj();
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // Set after the base class's setup so that these values are the ones that hold while the queue
    // draws.
    device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
    device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
    device->SetRenderState(Gfx::RS_ZENABLE, 1);
    device->SetRenderState(Gfx::RS_ZWRITEENABLE, 1);
    device->SetRenderState(Gfx::RS_ZFUNC, Gfx::CMP_LESS);
    device->SetRenderState(Gfx::RS_STENCILENABLE, 0);
    device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 0);
}

void e_LAYER_ZPASS::PrepareOp(eOperation& operation)
{
    eLayer3d::PrepareOp(operation);
    DisableFog();
}

void e_LAYER_ZPASS::Render()
{
    eRenderDevice* device = RenderDevice();
    if (!device || !m_pipeline)
        return;
    const bool depthOnly = IsDepthOnlyDrawing();
    SetDepthOnlyDrawing(true);
    m_pipeline->Activate(false);
    eLayer* opaque = m_pipeline->FindLayer(LayerEntityOpaque);
    if (auto* layer = dynamic_cast<eLayer3d*>(opaque))
        layer->Sort(true);
    device->BeginScene();
    SetViewProj();
    if (opaque)
        for (eOperation* operation : opaque->Queue()) {
            // An operation that is not a primitive has no material to swap here, so it draws as it
            // is and relies on the colour writes being off.
            if (operation->Kind() != eOperation::KindPrimitive) {
                PrepareOp(*operation);
                operation->Execute(*m_pipeline);
                continue;
            }
            auto& primitive = static_cast<ePrimitive&>(*operation);
            // Holds the primitive's material through the swap: SetMaterial may drop the last other
            // reference to it before it is put back.
            eRefPtr<eMaterial> own(primitive.GetMaterial());
            primitive.SetMaterial(&ZPassMaterial());
            primitive.layer = LayerNone;
            PrepareOp(primitive);
            primitive.Execute(*m_pipeline);
            primitive.layer = LayerEntityOpaque;
            primitive.SetMaterial(own.Get());
        }
    device->EndScene();
    SetDepthOnlyDrawing(depthOnly);
}

} // namespace Render
