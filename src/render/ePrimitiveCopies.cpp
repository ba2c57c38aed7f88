#include "render/ePrimitiveCopies.h"

#include "render/eCollectState.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderOptions.h"

namespace Render {

namespace {

void QueueCopy(ePipeline& pipeline, const ePrimitive& primitive, int32_t layer, uint16_t clearFlags = 0)
{
    if (!pipeline.FindLayer(layer))
        return;
    ePrimitive* copy = new ePrimitive(primitive);
    copy->layer = layer;
    copy->flags = uint16_t(copy->flags & ~clearFlags);
    copy->Submit(pipeline);
}

} // namespace

void QueueFogOfWarCopy(ePipeline& pipeline, const ePrimitive& primitive)
{
    // The fog camera looks down on the map, and whichever way a sector's
    // triangles wind there they open the fog: no culling.
    QueueCopy(pipeline, primitive, LayerFogOfWar, ePrimitive::CullCounterClockwise | ePrimitive::CullClockwise);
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
