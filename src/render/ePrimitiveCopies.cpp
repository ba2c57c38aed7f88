#include "render/ePrimitiveCopies.h"

#include "render/eCollectState.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderOptions.h"

namespace Render {

namespace {

void QueueCopy(ePipeline& pipeline, const ePrimitive& primitive, int32_t layer)
{
    if (!pipeline.FindLayer(layer))
        return;
    ePrimitive* copy = new ePrimitive(primitive);
    copy->layer = layer;
    copy->Submit(pipeline);
}

} // namespace

void QueueFogOfWarCopy(ePipeline& pipeline, const ePrimitive& primitive)
{
    QueueCopy(pipeline, primitive, LayerFogOfWar);
}

void QueueReflectedCopy(ePipeline& pipeline, const ePrimitive& primitive)
{
    if (GetWaterReflectionMode() != 2 || !CollectState().waterReflection)
        return;
    // The water itself, and what draws over the scene, stays out of its own reflection.
    const int32_t layer = primitive.layer;
    if (layer < LayerBackground || layer > LayerHalo || layer == LayerWaterScissor || layer == LayerWater)
        return;
    eLayer* reflection = pipeline.FindLayer(LayerWaterReflection);
    if (!reflection)
        return;
    // Mirrored, the winding turns round: the culling flags swap.
    ePrimitive* copy = new ePrimitive(primitive);
    const uint16_t cull = ePrimitive::CullCounterClockwise | ePrimitive::CullClockwise;
    const uint16_t swapped = (primitive.flags & ePrimitive::CullCounterClockwise) ? ePrimitive::CullClockwise
                             : (primitive.flags & ePrimitive::CullClockwise)      ? ePrimitive::CullCounterClockwise
                                                                                  : 0;
    copy->flags = uint16_t((copy->flags & ~cull) | swapped);
    reflection->Add(copy);
}

} // namespace Render
